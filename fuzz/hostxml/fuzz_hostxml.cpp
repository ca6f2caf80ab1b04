// host.xml parser: any input either yields a host or a HostXmlError, never a crash or a hang.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/hxapi/src/driver_params.h"
#include "platform/hxapi/src/host_model.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    const hxsim::Host host =
        hxsim::ParseHostXmlText(std::string(reinterpret_cast<const char*>(data), size), "/nonexistent");
    for (uint32_t h : hxsim::PhysicalHandles(host)) {
      auto ref = hxsim::FindHandle(host, h);
      if (!ref) continue;
      (void)hxsim::PnpId(*ref);
      // The texts the parameter calls answer from what the parser accepted.
      for (const auto& p : ref->function->params) {
        (void)hxsim::DescriptionText(p);
        (void)hxsim::EnumerationText(p);
      }
    }
  } catch (const hxsim::HostXmlError&) {
  }
  return 0;
}
