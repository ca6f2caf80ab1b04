#pragma once
// The memory a process holds now (its resident set, from /proc/PID/status): what a benchmark
// watches to tell whether a server hands back what a load made it take.
#include <sys/types.h>

#include <fstream>
#include <string>

namespace benchcpus {

// Resident set in MB; 0 when the process is gone or its status cannot be read.
inline double RssMbOf(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;  // kB
  return 0;
}

}  // namespace benchcpus
