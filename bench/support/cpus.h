#pragma once
// The CPUs a benchmark may run on (taskset narrows them) and pinning to one of them: a server and
// its clients on CPUs of their own, so that a wake-up across CPUs or another program's work on a
// shared one does not swing the figures.
#include <sched.h>
#include <sys/types.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace benchcpus {

// The CPUs this process may run on, in order.
inline std::vector<int> AllowedCpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  std::vector<int> cpus;
  if (sched_getaffinity(0, sizeof set, &set) != 0) return cpus;
  for (int c = 0; c < CPU_SETSIZE; ++c)
    if (CPU_ISSET(c, &set)) cpus.push_back(c);
  return cpus;
}

// Pins a process (0: the calling thread) to one CPU; threads and children started later inherit it.
inline void PinTo(pid_t who, int cpu) {
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(cpu, &set);
  if (sched_setaffinity(who, sizeof set, &set) != 0) {
    std::perror("sched_setaffinity");
    std::exit(1);
  }
}

}  // namespace benchcpus
