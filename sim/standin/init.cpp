// Stand-in of init for simulated hosts: a request to change the run level (a restart is "init 6")
// is only recorded in the call log; nothing is restarted. It refuses to run without a simulated
// root, so the machine's own init is never asked.
#include <cstdio>
#include <cstring>

#include "sim/standin/tools.h"

namespace standin {

// usage: init RUNLEVEL (0-6, S, s, q, Q)
int InitMain(int argc, char** argv) {
  if (!SimulatedRoot()) {
    std::fputs("init: this stand-in runs only on a simulated host (QVU_SYSROOT)\n", stderr);
    return 1;
  }
  if (argc != 2 || std::strlen(argv[1]) != 1 || !std::strchr("0123456SsQq", argv[1][0])) {
    std::fputs("Usage: init {0|1|2|3|4|5|6|S|s|Q|q}\n", stderr);
    return 1;
  }
  LogCall("init", argc, argv);
  return 0;
}

}  // namespace standin
