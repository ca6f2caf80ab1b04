// One small static program for the compiled stand-ins: it acts as the tool it is started as (the
// others are links to it). It links no host reader, so it starts like an empty program; the rare
// module lookup that must read host.xml itself is handed to the program that does
// (STANDIN_HOST_XML_TOOLS, started with the same arguments).
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "module_file.h"
#include "tools.h"

namespace {

struct Tool {
  const char* name;
  int (*main)(int, char**);
  bool readsModules;
};

constexpr Tool kTools[] = {
    {"modinfo", standin::ModinfoMain, true},     {"modprobe", standin::ModprobeMain, true},
    {"chkconfig", standin::ChkconfigMain, false}, {"service", standin::ServiceMain, false},
    {"ifconfig", standin::IfconfigMain, false},   {"init", standin::InitMain, false},
    {"ethtool", standin::EthtoolMain, false},
};

}  // namespace

int main(int argc, char** argv) {
  const char* slash = std::strrchr(argv[0], '/');
  const char* name = slash ? slash + 1 : argv[0];
  const Tool* tool = &kTools[0];  // any other name acts as modinfo
  for (const Tool& t : kTools)
    if (std::strcmp(name, t.name) == 0) tool = &t;
  if (tool->readsModules && standin::ModulesNeedHostXml()) {
    ::execv(STANDIN_HOST_XML_TOOLS, argv);
    std::fprintf(stderr, "%s: cannot start %s\n", tool->name, STANDIN_HOST_XML_TOOLS);
    return 1;
  }
  return tool->main(argc, argv);
}
