// FindModule of the small stand-in program: its main hands every run that needs host.xml to the
// host-reading program first, so the root's files answer here.
#include "module_file.h"

namespace standin {

std::optional<ModuleFields> FindModule(const std::string& module) { return FindModuleInRoot(module); }

}  // namespace standin
