// One program for the module tools' stand-ins: it acts as the tool it is started as (modprobe is
// a link to it), so both share one static binary.
#include <cstring>

#include "module_table.h"

int main(int argc, char** argv) {
  const char* slash = std::strrchr(argv[0], '/');
  const char* name = slash ? slash + 1 : argv[0];
  return std::strcmp(name, "modprobe") == 0 ? standin::ModprobeMain(argc, argv)
                                            : standin::ModinfoMain(argc, argv);
}
