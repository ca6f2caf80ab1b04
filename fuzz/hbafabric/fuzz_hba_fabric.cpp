// Fabric file reader: any input is refused or read, never a crash; what it reads, written again,
// reads back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/hbaapi/src/fabric_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto fabric = hbasim::ParseFabricFile(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!fabric) return 0;
  const auto again = hbasim::ParseFabricFile(hbasim::FabricFileText(*fabric));
  if (!again || !(*again == *fabric)) std::abort();
  return 0;
}
