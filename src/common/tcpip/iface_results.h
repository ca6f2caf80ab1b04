#pragma once
// The per-iface results of the iSCSI configuration request (ServiceAPI 199) and of the CIM
// configuration job besides 0 (changed) and 2006 (iscsiadm refused the change), by their
// meaning here; their codes are in the one list of the provider's codes (request_codes.h).
#include <cstdint>

#include "src/common/serviceapi/request_codes.h"

namespace ifaceresult {

// A session holds the iface: it is in use, or its sessions must log out first.
inline constexpr std::uint32_t kInUse = requestcode::kIfaceInUse;
inline constexpr std::uint32_t kSessionsMustLogOut = requestcode::kIfaceSessionsMustLogOut;
// The network interface's driver refused the MTU; the iface was left as it was.
inline constexpr std::uint32_t kMtuRefused = requestcode::kIfaceMtuRefused;
// The host program that sets the interface's MTU (kMtuProgram) is not there to start: the
// interface was not asked, and the iface was left as it was.
inline constexpr std::uint32_t kMtuProgramMissing = requestcode::kIfaceMtuProgramMissing;

// The host program that sets a network interface's MTU.
inline constexpr const char* kMtuProgram = "ifconfig";

// The host program that writes open-iscsi's iface records (kIfaceProgram) is not there to start:
// the iface was left as it was.
inline constexpr std::uint32_t kIfaceProgramMissing = requestcode::kIfaceProgramMissing;
inline constexpr const char* kIfaceProgram = "iscsiadm";

}  // namespace ifaceresult
