/*
 * Answers lookups by walking adapters, ports and functions in their stored order.
 */
#include "platform/hxapi/src/host_model.h"

namespace hxsim {

std::optional<FunctionRef> FindHandle(const Host& host, uint32_t handle) {
  for (const auto& a : host.adapters)
    for (const auto& p : a.ports) {
      const Function* l2 = nullptr;
      for (const auto& f : p.functions) {
        // Set before the handle test, so a physical function is its own l2 and an offload function
        // gets the one listed before it.
        if (f.kind == FunctionKind::L2) l2 = &f;
        // These pointers lead into host, which must outlive the reference with its vectors
        // unchanged.
        if (f.handle == handle) return FunctionRef{&a, &p, &f, l2};
      }
    }
  return std::nullopt;
}

std::vector<uint32_t> PhysicalHandles(const Host& host) {
  std::vector<uint32_t> out;
  for (const auto& a : host.adapters)
    for (const auto& p : a.ports)
      for (const auto& f : p.functions)
        if (f.kind == FunctionKind::L2) out.push_back(f.handle);
  return out;
}

std::string PnpId(const FunctionRef& ref) {
  return std::to_string(ref.adapter->bus) + ":" + std::to_string(ref.adapter->device) + ":" +
         std::to_string(ref.function->pciFunction) + ":" + ref.function->service;
}

}  // namespace hxsim
