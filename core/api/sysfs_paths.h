#pragma once
// Walking sysfs below the system root (QVU_SYSROOT). Paths in and out are the host's own
// absolute paths, without the root prefix.
#include <string>
#include <vector>

namespace qvu {

// The target of a sysfs link as a host path, or empty when it cannot be resolved inside the root.
std::string ResolveSysLink(const std::string& hostPath);

// First directory ".../<className>/<name>" below /sys/devices (links not followed), or empty.
std::string FindSysDevice(const std::string& className, const std::string& name);

// Entry names of a host directory in byte order; empty when it cannot be read.
bool ListSysDirectory(const std::string& hostPath, std::vector<std::string>& names);

}  // namespace qvu
