// Stand-in of ethtool for simulated hosts: only "ethtool -s IFACE wol g|d", which it records in
// the call log after checking that the interface exists in the simulated sysfs.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "sim/standin/tools.h"

namespace standin {

int EthtoolMain(int argc, char** argv) {
  const char* root = SimulatedRoot();
  if (!root) {
    std::fputs("ethtool: this stand-in runs only on a simulated host (QVU_SYSROOT)\n", stderr);
    return 1;
  }
  LogCall("ethtool", argc, argv);
  if (argc != 5 || std::strcmp(argv[1], "-s") != 0 || std::strcmp(argv[3], "wol") != 0 ||
      (std::strcmp(argv[4], "g") != 0 && std::strcmp(argv[4], "d") != 0)) {
    std::fputs("ethtool: bad command line argument(s)\n", stderr);
    return 1;
  }
  const std::string name = argv[2];
  struct stat st {};
  if (name.empty() || name.find('/') != std::string::npos || name == "." || name == ".." ||
      stat((std::string(root) + "/sys/class/net/" + name).c_str(), &st) != 0) {
    std::fputs("Cannot get current wake-on-lan settings: No such device\n", stderr);
    return 75;
  }
  return 0;
}

}  // namespace standin
