// The call log of the stand-ins that change something: one line per call under the simulated
// root, for tests to read.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "src/common/sysroot/qvu_sysroot.h"
#include "sim/standin/tools.h"

namespace standin {

const char* SimulatedRoot() {
  const char* root = std::getenv("QVU_SYSROOT");
  if (!root || !*root || std::string(root) == "/" || !qvu::RootFault(root).empty()) return nullptr;
  return root;
}

void LogCall(const char* tool, int argc, char** argv) {
  const char* root = SimulatedRoot();
  if (!root) return;
  // mkdir, not std::filesystem: the stand-ins stay free of what costs page faults at every start.
  std::string dir = root;
  for (const char* part : {"/var", "/log", "/hxsim"}) ::mkdir((dir += part).c_str(), 0755);
  FILE* f = std::fopen((dir + "/" + tool + ".calls").c_str(), "a");
  if (!f) return;
  std::fputs(tool, f);
  for (int i = 1; i < argc; ++i) std::fprintf(f, " %s", argv[i]);
  std::fputc('\n', f);
  std::fclose(f);
}

}  // namespace standin
