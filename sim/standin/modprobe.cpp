// Stand-in of modprobe for simulated hosts: a module the host uses counts as loaded; nothing is
// loaded or changed. Unknown modules fail as modprobe does.
#include <cstdio>
#include <cstring>

#include "sim/standin/module_file.h"
#include "sim/standin/tools.h"

namespace standin {

int ModprobeMain(int argc, char** argv) {
  bool quiet = false;
  int i = 1;
  for (; i < argc && argv[i][0] == '-'; ++i)
    if (!std::strcmp(argv[i], "-q") || !std::strcmp(argv[i], "--quiet")) quiet = true;
  if (i >= argc) {
    std::fputs("modprobe: ERROR: missing module name.\n", stderr);
    return 1;
  }
  if (FindModule(argv[i])) return 0;
  if (!quiet) std::fprintf(stderr, "modprobe: FATAL: Module %s not found.\n", argv[i]);
  return 1;
}

}  // namespace standin
