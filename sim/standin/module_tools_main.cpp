// The full stand-ins of the host tools in one program, which links the host reader: it acts as
// the tool it is started as. Simulated runs start the small program of bare/ first, which answers
// the frequent calls itself and hands the rest here with the same arguments.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "sim/standin/tools.h"
#include "src/common/sysroot/qvu_sysroot.h"

namespace {

struct Tool {
  const char* name;
  int (*main)(int, char**);
};

constexpr Tool kTools[] = {
    {"modprobe", standin::ModprobeMain}, {"chkconfig", standin::ChkconfigMain},
    {"service", standin::ServiceMain},   {"ifconfig", standin::IfconfigMain},
    {"init", standin::InitMain},         {"ethtool", standin::EthtoolMain},
};

}  // namespace

int main(int argc, char** argv) {
  const char* slash = std::strrchr(argv[0], '/');
  const char* name = slash ? slash + 1 : argv[0];
  // A root that is no place for a simulated one (relative, in the source tree) is refused before
  // any tool reads or writes below it.
  if (const char* root = std::getenv("QVU_SYSROOT"))
    if (const std::string fault = qvu::RootFault(root); !fault.empty()) {
      std::fprintf(stderr, "%s: %s\n", name, fault.c_str());
      return 1;
    }
  for (const Tool& tool : kTools)
    if (std::strcmp(name, tool.name) == 0) return tool.main(argc, argv);
  return standin::ModinfoMain(argc, argv);
}
