// The provider host reads the dynamic symbol table of whatever file it is told to load: scan
// arbitrary bytes as an ELF image.
#include <cstdint>
#include <string_view>

#include "platform/cmpi/host/elf_symbols.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  cmpihost::ExportedFunctions(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
