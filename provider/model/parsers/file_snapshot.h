#pragma once
// Contents of small configuration files kept between reads while the file is unchanged. A
// request reads the same settings file once per key and once per request; the file is read
// again whenever its identity, size, change or modification time differ from the kept copy.
#include <ctime>
#include <memory>
#include <string>

namespace hxmodel {

// The file's content, or null when it cannot be opened (as much as could be read when reading
// fails). A file changed within the last seconds
// is read every time: its times may not yet tell a later write of the same size apart.
std::shared_ptr<const std::string> ReadFileSnapshot(const std::string& path);

// Tests replace the clock that tells a settled file; null restores the real one.
void SetSnapshotClockForTests(time_t (*now)());

}  // namespace hxmodel
