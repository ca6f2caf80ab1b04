#pragma once
// Whole-file reads and atomic replacement of the simulation's writable files.
#include <cstdint>
#include <string>
#include <vector>

#include "src/common/sysroot/qvu_sysroot.h"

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

// The marker `hxsim gen-root` leaves at the top of a simulated root.
inline constexpr const char* kRootMarker = qvu::kGeneratedRootMarker;
// True when ROOT was generated from HOST_XML (the same path) after its last change, so what
// gen-root derived from the host (module files, the HBA fabric) says what host.xml says.
bool RootMadeFrom(const std::string& root, const std::string& hostXml);

}  // namespace hxsim
