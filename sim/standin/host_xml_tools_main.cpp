// The module tools for runs whose simulated root does not hold QVU_SIM_HOST's modules: they read
// host.xml, so this program links the host reader. The small stand-in program starts it.
#include <cstring>

#include "tools.h"

int main(int argc, char** argv) {
  const char* slash = std::strrchr(argv[0], '/');
  const char* name = slash ? slash + 1 : argv[0];
  if (std::strcmp(name, "modprobe") == 0) return standin::ModprobeMain(argc, argv);
  return standin::ModinfoMain(argc, argv);
}
