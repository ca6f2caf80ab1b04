#pragma once
// Every absolute system path that the product reads or writes goes through SysPath, so that a
// simulated host (QVU_SYSROOT) can stand in for the machine's own file system.
#include <string>
#include <string_view>

namespace qvu {

// The root prefix from QVU_SYSROOT without a trailing slash; empty for the real root ("/").
std::string SysRoot();

// Maps an absolute path such as "/sys/class/fc_host" under the root. Relative paths are returned
// unchanged: they name files of the caller's working directory, not system files.
std::string SysPath(std::string_view absPath);

}  // namespace qvu
