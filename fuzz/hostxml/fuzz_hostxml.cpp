// host.xml parser: any input either yields a host or a HostXmlError, never a crash or a hang.
#include <cstddef>
#include <cstdint>
#include <string>

#include "host_model.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    const hxsim::Host host =
        hxsim::ParseHostXmlText(std::string(reinterpret_cast<const char*>(data), size), "/nonexistent");
    for (uint32_t h : hxsim::PhysicalHandles(host)) {
      auto ref = hxsim::FindHandle(host, h);
      if (ref) (void)hxsim::PnpId(*ref);
    }
  } catch (const hxsim::HostXmlError&) {
  }
  return 0;
}
