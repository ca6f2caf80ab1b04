// One program for the compiled stand-ins: it acts as the tool it is started as (the others are
// links to it), so they share one static binary.
#include <cstring>

#include "tools.h"

int main(int argc, char** argv) {
  const char* slash = std::strrchr(argv[0], '/');
  const char* name = slash ? slash + 1 : argv[0];
  if (std::strcmp(name, "modprobe") == 0) return standin::ModprobeMain(argc, argv);
  if (std::strcmp(name, "chkconfig") == 0) return standin::ChkconfigMain(argc, argv);
  if (std::strcmp(name, "service") == 0) return standin::ServiceMain(argc, argv);
  if (std::strcmp(name, "ifconfig") == 0) return standin::IfconfigMain(argc, argv);
  if (std::strcmp(name, "init") == 0) return standin::InitMain(argc, argv);
  if (std::strcmp(name, "ethtool") == 0) return standin::EthtoolMain(argc, argv);
  return standin::ModinfoMain(argc, argv);
}
