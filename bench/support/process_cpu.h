#pragma once
// The processor time a process has used so far, from /proc/PID/stat: what a benchmark divides by
// the calls a server answered to tell what each cost it.
#include <sys/types.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace benchcpus {

struct ProcessCpu {
  double user = 0, system = 0;  // seconds
  double total() const { return user + system; }
};

// Zero when the process is gone or its line cannot be read.
inline ProcessCpu CpuOf(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  const std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const std::size_t name = text.rfind(')');
  ProcessCpu cpu;
  if (name == std::string::npos || name + 2 > text.size()) return cpu;
  // The fields after the command's name, from the third (state): utime is the 14th, stime the 15th.
  std::istringstream fields(text.substr(name + 2));
  std::string field;
  const double hz = static_cast<double>(sysconf(_SC_CLK_TCK));
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) cpu.user = std::stod(field) / hz;
    if (i == 15) cpu.system = std::stod(field) / hz;
  }
  return cpu;
}

}  // namespace benchcpus
