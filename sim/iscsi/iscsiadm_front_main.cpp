// The iscsiadm that simulated runs start: a small static program that answers the host listing
// ("iscsiadm -m host [-P level]", asked at every discovery) itself, and hands every other call,
// unchanged, to the full stand-in (STANDIN_FULL_ISCSIADM), which links the host reader.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host_listing.h"

namespace {

// "-m host", then at most one "-P LEVEL" or "-PLEVEL", as the full stand-in reads them.
bool HostListingArgs(int argc, char** argv, std::string& print) {
  if (argc < 3 || std::strcmp(argv[1], "-m") != 0 || std::strcmp(argv[2], "host") != 0) return false;
  if (argc == 3) return true;
  if (argc == 4 && std::strncmp(argv[3], "-P", 2) == 0 && argv[3][2]) {
    print = argv[3] + 2;
    return true;
  }
  if (argc == 5 && std::strcmp(argv[3], "-P") == 0) {
    print = argv[4];
    return true;
  }
  return false;
}

// The full stand-in's call log line (these arguments carry no secret to mask).
void LogCall(const std::string& root, int argc, char** argv) {
  std::string dir = root;
  for (const char* part : {"/var", "/log", "/hxsim"}) ::mkdir((dir += part).c_str(), 0755);
  std::string line = "iscsiadm";
  for (int i = 1; i < argc; ++i) line += *argv[i] ? std::string(" ") + argv[i] : std::string(" ''");
  FILE* f = std::fopen((dir + "/iscsiadm.calls").c_str(), "a");
  if (!f) return;
  std::fprintf(f, "%s\n", line.c_str());
  std::fclose(f);
}

}  // namespace

int main(int argc, char** argv) {
  const char* root = std::getenv("QVU_SYSROOT");
  std::string print;
  if (root && *root && std::strcmp(root, "/") != 0 && HostListingArgs(argc, argv, print)) {
    LogCall(root, argc, argv);
    return simiscsi::ListHosts(root, print);
  }
  ::execv(STANDIN_FULL_ISCSIADM, argv);
  std::fprintf(stderr, "iscsiadm: cannot start %s\n", STANDIN_FULL_ISCSIADM);
  return 7;
}
