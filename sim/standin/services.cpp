// Stand-ins of chkconfig and service for simulated hosts: a service is known when the simulated
// root has its init script; nothing is changed, started or stopped.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "sim/standin/tools.h"

namespace standin {
namespace {

bool KnownService(const std::string& name) {
  const char* root = std::getenv("QVU_SYSROOT");
  const std::string script = std::string(root ? root : "") + "/etc/init.d/" + name;
  struct stat st;
  return name.find('/') == std::string::npos && ::stat(script.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

// usage: chkconfig [--level LEVELS] NAME [on|off|reset]
int ChkconfigMain(int argc, char** argv) {
  int i = 1;
  if (i < argc && !std::strcmp(argv[i], "--level")) i += 2;
  if (i >= argc || argv[i][0] == '-') {
    std::fputs("usage: chkconfig [--level <levels>] <name> <on|off|reset>\n", stderr);
    return 2;
  }
  if (!KnownService(argv[i])) {
    std::fprintf(stderr, "error reading information on service %s: No such file or directory\n", argv[i]);
    return 1;
  }
  return 0;
}

// usage: service NAME ACTION
int ServiceMain(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("Usage: service < option > | --status-all | [ service_name [ command | --full-restart ] ]\n",
               stderr);
    return 1;
  }
  LogCall("service", argc, argv);
  const char* name = argv[1];
  const std::string action = argc > 2 ? argv[2] : "";
  if (!KnownService(name)) {
    std::fprintf(stderr, "%s: unrecognized service\n", name);
    return 1;
  }
  if (action == "start" || action == "restart") {
    if (action == "restart") std::printf("Stopping %s: [  OK  ]\n", name);
    std::printf("Starting %s: [  OK  ]\n", name);
  } else if (action == "stop") {
    std::printf("Stopping %s: [  OK  ]\n", name);
  } else if (action == "status") {
    std::printf("%s is running...\n", name);
  } else {
    std::fprintf(stderr, "Usage: %s {start|stop|restart|status}\n", name);
    return 2;
  }
  return 0;
}

}  // namespace standin
