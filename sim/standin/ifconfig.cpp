// Stand-in of net-tools' ifconfig for simulated hosts: shows an interface, and sets its MTU in the
// simulated sysfs. It refuses to run without a simulated root, so no real interface changes.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "sim/standin/tools.h"

namespace standin {
namespace {

bool ValidInterface(const std::string& name) {
  return !name.empty() && name.size() < 16 && name != "." && name != ".." &&
         name.find_first_of("/ \t\r\n") == std::string::npos;
}

// stdio rather than streams: the stand-ins keep iostreams' start-up cost out of every start.
std::string ReadFirstLine(const std::string& path) {
  std::string line;
  FILE* f = std::fopen(path.c_str(), "re");
  if (!f) return line;
  for (int c; (c = std::fgetc(f)) != EOF && c != '\n';) line += static_cast<char>(c);
  std::fclose(f);
  return line;
}

}  // namespace

// usage: ifconfig INTERFACE [mtu N]
int IfconfigMain(int argc, char** argv) {
  const char* root = SimulatedRoot();
  if (!root) {
    std::fputs("ifconfig: this stand-in runs only on a simulated host (QVU_SYSROOT)\n", stderr);
    return 1;
  }
  LogCall("ifconfig", argc, argv);
  if (argc < 2) {
    std::fputs("Usage:\n  ifconfig [-a] [-v] [-s] <interface> [[<AF>] <address>]\n", stderr);
    return 1;
  }
  const std::string name = argv[1];
  const std::string dir = std::string(root) + "/sys/class/net/" + name;
  const std::string mtu = ReadFirstLine(dir + "/mtu");
  if (!ValidInterface(name) || mtu.empty()) {
    std::fprintf(stderr, "%s: error fetching interface information: Device not found\n", name.c_str());
    return 1;
  }
  if (argc == 2) {
    std::printf("%s: flags=4163<UP,BROADCAST,RUNNING,MULTICAST>  mtu %s\n        ether %s\n\n", name.c_str(),
                mtu.c_str(), ReadFirstLine(dir + "/address").c_str());
    return 0;
  }
  if (argc != 4 || std::strcmp(argv[2], "mtu") != 0) {
    std::fprintf(stderr, "%s: unknown host\nifconfig: `--help' gives usage information.\n", argv[2]);
    return 1;
  }
  char* end = nullptr;
  const unsigned long value = std::strtoul(argv[3], &end, 10);
  if (!*argv[3] || *end || value < 68 || value > 65535) {
    std::fputs("SIOCSIFMTU: Invalid argument\n", stderr);
    return 1;
  }
  FILE* out = std::fopen((dir + "/mtu").c_str(), "we");
  if (!out) return 1;
  const bool written = std::fprintf(out, "%lu\n", value) > 0;
  return std::fclose(out) == 0 && written ? 0 : 1;
}

}  // namespace standin
