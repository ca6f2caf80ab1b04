#pragma once
// Helpers shared by the exported calls.
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/hxapi/src/file_util.h"
#include "platform/hxapi/src/record_fill.h"
#include "platform/hxapi/src/sim_state.h"

namespace hxsim {

// A call on one function: refuses handle 0 and unknown handles before the body runs.
template <class Body>
uint32_t OnHandle(const char* call, uint32_t handle, Body body) {
  return Sim::Instance().Call(call, handle, true, [&](Ctx& ctx) -> uint32_t {
    auto ref = ctx.Find(handle);
    if (!ref) return HXAPI_INVALID_HANDLE;
    return body(ctx, *ref);
  });
}

// A call without a handle that needs the library initialized.
template <class Body>
uint32_t OnLibrary(const char* call, Body body) {
  return Sim::Instance().Call(call, 0, true, body);
}

// The MTU of network interface `name` in the simulated root's sysfs, which gen-root wrote from
// the host file and the ifconfig stand-in rewrites: the host keeps one MTU, that both the
// library and the interface show. None without an interface, a simulated root or the file.
inline std::optional<uint32_t> InterfaceMtu(const std::string& name) {
  const std::string root = qvu::SysRoot();
  if (name.empty() || root.empty() || root == qvu::kNoSimulatedRoot) return std::nullopt;
  std::string text;
  if (!ReadText(root + "/sys/class/net/" + name + "/mtu", text)) return std::nullopt;
  char* end = nullptr;
  const unsigned long mtu = std::strtoul(text.c_str(), &end, 10);
  if (end == text.c_str() || (*end != '\0' && *end != '\n') || mtu == 0 || mtu > 0xFFFF) return std::nullopt;
  return static_cast<uint32_t>(mtu);
}

// The device state of a handle: as host.xml describes it until HxapiEnableDevice changes it.
inline Runtime RuntimeOf(Ctx& ctx, uint32_t handle) {
  Runtime rt;
  if (auto ref = ctx.Find(handle)) {
    rt.enabled = ref->function->enabled;
    rt.mtu = InterfaceMtu(ref->function->interface);
  }
  auto it = ctx.sim().enabled.find(handle);
  if (it != ctx.sim().enabled.end()) rt.enabled = it->second;
  return rt;
}

// Size-first answer of a byte block: with no buffer the size needed, with a buffer at most its
// size. A buffer smaller than the block answers HXAPI_BUFFER_TOO_SMALL with the size needed.
inline uint32_t AnswerBlock(Ctx& ctx, uint32_t handle, const std::string& block, void* buffer,
                            uint32_t* size) {
  if (!size) return HXAPI_INVALID_PARAMETER;
  const uint32_t need = ctx.SizeFor(handle, static_cast<uint32_t>(block.size()));
  if (!buffer) {
    *size = need;
    return HXAPI_SUCCESS;
  }
  if (*size < block.size()) {
    *size = need;
    return HXAPI_BUFFER_TOO_SMALL;
  }
  std::memcpy(buffer, block.data(), block.size());
  *size = static_cast<uint32_t>(block.size()) + ctx.OverReportFor(handle);
  return HXAPI_SUCCESS;
}

inline bool IsOffloadFamily(const Adapter& a) { return a.nicType == 4 || a.nicType == 5; }

}  // namespace hxsim
