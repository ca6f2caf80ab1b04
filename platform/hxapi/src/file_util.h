#pragma once
// Whole-file reads and atomic replacement of the simulation's writable files.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "src/common/sysroot/qvu_sysroot.h"

namespace hxsim {

bool ReadFile(const std::string& path, std::vector<uint8_t>& bytes);
// The size of a regular file that could be read, without reading it.
bool ReadableSize(const std::string& path, uint64_t& size);
bool ReadText(const std::string& path, std::string& text);
// Writes a temporary file beside `path` (path.tmp.PID, locked while this writer holds it),
// flushes it and renames it over `path`. `beforeRename` runs between the flush and the rename
// (a scripted delay that holds a write half done).
bool WriteFileAtomic(const std::string& path, const std::vector<uint8_t>& bytes,
                     const std::function<void()>& beforeRename = {});
bool WriteTextAtomic(const std::string& path, const std::string& text);
// Removes from `dir` the temporaries of writes cut short (their writer ended before the rename:
// no lock held on them); a live writer's, of any process, stay. Answers how many went.
size_t ClearCutWrites(const std::string& dir);
// mkdir -p.
bool MakeDirs(const std::string& path);

// The marker `hxsim gen-root` leaves at the top of a simulated root.
inline constexpr const char* kRootMarker = qvu::kGeneratedRootMarker;
// True when ROOT was generated from HOST_XML (the same path) after its last change, so what
// gen-root derived from the host (module files, the HBA fabric) says what host.xml says.
bool RootMadeFrom(const std::string& root, const std::string& hostXml);

}  // namespace hxsim
