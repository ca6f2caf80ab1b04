#pragma once
// Names of the functions a shared library exports, read from its dynamic symbol table. The
// provider host finds the classes a library serves by its MI factory names.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cmpihost {

// Defined global or weak function symbols of a 64-bit little-endian ELF image; nullopt when
// the bytes are not such an image or its tables point outside it.
std::optional<std::vector<std::string>> ExportedFunctions(std::string_view image);

// Reads the file and scans it; nullopt when it cannot be read or scanned.
std::optional<std::vector<std::string>> ExportedFunctionsOfFile(const std::string& path);

}  // namespace cmpihost
