// The fast-boot register of each physical function and the per-function lock that guards it.
// Registers start from host.xml's `fastboot` and live as long as the host is loaded.
#include <cstdio>

#include "platform/hxapi/src/call_gate.h"
#include "hxapi.h"

using namespace hxsim;

namespace {

// A call on a physical function: offload functions have no register of their own.
template <class Body>
uint32_t OnPhysical(const char* call, uint32_t handle, Body body) {
  return OnHandle(call, handle, [&](Ctx& ctx, const FunctionRef& ref) -> uint32_t {
    if (ref.function != ref.l2) return HXAPI_NOT_SUPPORTED;
    return body(ctx, ref);
  });
}

}  // namespace

extern "C" {

uint32_t HxapiLockFunction(uint32_t handle) {
  return OnPhysical("HxapiLockFunction", handle, [&](Ctx& ctx, const FunctionRef&) -> uint32_t {
    return ctx.sim().locked.insert(handle).second ? HXAPI_SUCCESS : HXAPI_BUSY_LOCKED;
  });
}

uint32_t HxapiUnlockFunction(uint32_t handle) {
  return OnPhysical("HxapiUnlockFunction", handle, [&](Ctx& ctx, const FunctionRef&) -> uint32_t {
    return ctx.sim().locked.erase(handle) ? HXAPI_SUCCESS : HXAPI_NOT_SUPPORTED;
  });
}

uint32_t HxapiReadFastbootReg(uint32_t handle, uint32_t* value) {
  return OnPhysical("HxapiReadFastbootReg", handle, [&](Ctx& ctx, const FunctionRef& ref) -> uint32_t {
    if (!value) return HXAPI_INVALID_PARAMETER;
    const auto it = ctx.sim().fastboot.find(handle);
    *value = it != ctx.sim().fastboot.end() ? it->second : ref.function->fastboot;
    return HXAPI_SUCCESS;
  });
}

uint32_t HxapiWriteFastbootReg(uint32_t handle, uint32_t value) {
  return OnPhysical("HxapiWriteFastbootReg", handle, [&](Ctx& ctx, const FunctionRef&) -> uint32_t {
    char text[24];
    std::snprintf(text, sizeof text, "value=0x%08x", value);
    ctx.detail = text;
    if (!ctx.sim().locked.count(handle)) return HXAPI_ACCESS_DENIED;
    ctx.sim().fastboot[handle] = value;
    return HXAPI_SUCCESS;
  });
}

}  // extern "C"
