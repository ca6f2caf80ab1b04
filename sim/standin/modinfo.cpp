// Stand-in of modinfo for simulated hosts: the modules of the host's functions, in modinfo's own
// layout and exit status. usage: modinfo [-F field] MODULE...
#include <cstdio>
#include <cstring>
#include <string>

#include "sim/standin/module_file.h"
#include "sim/standin/tools.h"

namespace standin {

int ModinfoMain(int argc, char** argv) {
  std::string field;
  int i = 1;
  for (; i < argc && argv[i][0] == '-'; ++i) {
    if ((!std::strcmp(argv[i], "-F") || !std::strcmp(argv[i], "--field")) && i + 1 < argc)
      field = argv[++i];
    else if (!std::strncmp(argv[i], "--field=", 8))
      field = argv[i] + 8;
  }
  if (i >= argc) {
    std::fputs("modinfo: ERROR: missing module or filename.\n", stderr);
    return 1;
  }
  int status = 0;
  for (; i < argc; ++i) {
    const std::string module = argv[i];
    const auto found = FindModule(module);
    if (!found) {
      std::fprintf(stderr, "modinfo: ERROR: Module %s not found.\n", module.c_str());
      status = 1;
      continue;
    }
    ModuleFields fields = {{"filename", ModuleFile(module)}};
    fields.insert(fields.end(), found->begin(), found->end());
    for (const auto& [name, value] : fields) {
      if (field.empty())
        std::printf("%-16s%s\n", (std::string(name) + ":").c_str(), value.c_str());
      else if (field == name)
        std::printf("%s\n", value.c_str());
    }
  }
  return status;
}

}  // namespace standin
