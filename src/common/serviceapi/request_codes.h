#pragma once
// The codes of the provider's own that leave it for a client to read, beside 0, the management
// library's codes (passed through unchanged) and iscsiadm's refusals (2100 + its exit status):
// "RetVal" of a ServiceAPI request, the return value of a configuration service's method, a job's
// ErrorCode, and the per-iface results of the iSCSI configuration request. The provider answers
// them and the core reads them from here alone. A client tells what happened by the code alone,
// so each means one thing on every request and road; a new meaning takes a new code here, and
// the check below keeps two names from sharing one.
#include <cstddef>
#include <cstdint>

namespace requestcode {

// Per-iface results: a session holds the iface (it is in use, or its sessions must log out).
inline constexpr std::uint32_t kIfaceInUse = 2051;
inline constexpr std::uint32_t kIfaceSessionsMustLogOut = 2052;
// The management library's commit of DCBX settings answered 255.
inline constexpr std::uint32_t kDcbxCommitFailed = 2053;
// A virtual port of that port name exists already: nothing was created.
inline constexpr std::uint32_t kVirtualPortExists = 2054;
// Per-iface result: iscsiadm, which writes open-iscsi's ifaces, is not there to start; the iface
// was left as it was.
inline constexpr std::uint32_t kIfaceProgramMissing = 2055;
// A program of the host that the request, method or job runs is not there to start; the answer's
// document names it (missing_program.h). Nothing was asked of the program's device or records.
inline constexpr std::uint32_t kProgramMissing = 2056;
// Per-iface results: the network interface's driver refused the MTU, or the program that sets
// it is not there to start; either way the iface was left as it was.
inline constexpr std::uint32_t kIfaceMtuRefused = 2057;
inline constexpr std::uint32_t kIfaceMtuProgramMissing = 2058;

inline constexpr std::uint32_t kAll[] = {kIfaceInUse,       kIfaceSessionsMustLogOut, kDcbxCommitFailed,
                                         kVirtualPortExists, kIfaceProgramMissing,    kProgramMissing,
                                         kIfaceMtuRefused,   kIfaceMtuProgramMissing};

constexpr bool AllDistinct() {
  for (std::size_t i = 0; i < sizeof kAll / sizeof kAll[0]; ++i)
    for (std::size_t j = i + 1; j < sizeof kAll / sizeof kAll[0]; ++j)
      if (kAll[i] == kAll[j]) return false;
  return true;
}
// iscsiadm's refusals take 2100 and the 255 above it.
constexpr bool NoneAmongIscsiadmRefusals() {
  for (std::uint32_t code : kAll)
    if (code >= 2100 && code <= 2100 + 255) return false;
  return true;
}
static_assert(AllDistinct(), "two meanings share one request code");
static_assert(NoneAmongIscsiadmRefusals(), "a request code among iscsiadm's refusals");

}  // namespace requestcode
