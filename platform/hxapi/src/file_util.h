#pragma once
// Whole-file reads and atomic replacement of the simulation's writable files.
#include <cstdint>
#include <string>
#include <vector>

namespace hxsim {

bool ReadFile(const std::string& path, std::vector<uint8_t>& bytes);
// The size of a regular file that could be read, without reading it.
bool ReadableSize(const std::string& path, uint64_t& size);
bool ReadText(const std::string& path, std::string& text);
// Writes a temporary file beside `path`, flushes it and renames it over `path`.
bool WriteFileAtomic(const std::string& path, const std::vector<uint8_t>& bytes);
bool WriteTextAtomic(const std::string& path, const std::string& text);
// mkdir -p.
bool MakeDirs(const std::string& path);

}  // namespace hxsim
