// Stand-in of net-tools' ifconfig for simulated hosts: shows an interface, and sets its MTU in the
// simulated sysfs. It refuses to run without a simulated root, so no real interface changes. As a
// real driver does, the interface takes an MTU from 68 to its largest (host.xml's maxMtu of its
// function); the kernel's refusal of any other is what ifconfig prints and exits on.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "platform/hxapi/src/host_model.h"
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

// The largest MTU of the host's interface `name`; the default of a 10 Gbit/s NIC for an interface
// the host file does not describe.
uint32_t LargestMtu(const std::string& name) {
  const char* hostFile = std::getenv("QVU_SIM_HOST");
  if (!hostFile || !*hostFile) return hxsim::kDefaultMaxMtu;
  try {
    const hxsim::Host host = hxsim::ParseHostXml(hostFile);
    for (const hxsim::Adapter& adapter : host.adapters)
      for (const hxsim::Port& port : adapter.ports)
        for (const hxsim::Function& function : port.functions)
          if (function.interface == name) return function.maxMtu;
  } catch (const std::exception&) {
  }
  return hxsim::kDefaultMaxMtu;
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
  if (!*argv[3] || *end || value < hxsim::kSmallestMtu || value > LargestMtu(name)) {
    std::fputs("SIOCSIFMTU: Invalid argument\n", stderr);
    return 1;
  }
  FILE* out = std::fopen((dir + "/mtu").c_str(), "we");
  if (!out) return 1;
  const bool written = std::fprintf(out, "%lu\n", value) > 0;
  return std::fclose(out) == 0 && written ? 0 : 1;
}

}  // namespace standin
