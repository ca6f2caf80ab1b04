// The simulated library's reader of a first-generation NVRAM image's firmware versions: any image
// (a host's file, or what an update wrote) yields versions or none, never a read outside it.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/hxapi/src/nvram_versions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> nvram(data, data + size);
  hxsim::Kv1Versions versions;
  hxsim::ReadKv1Versions(nvram, versions);
  return 0;
}
