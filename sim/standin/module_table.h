#pragma once
// The kernel modules a simulated host uses, for the stand-ins of the module tools.
//
// hxsim gen-root writes each module as lib/modules/simulated/NAME.ko under the simulated root,
// holding its modinfo fields as "key=value" lines (what a real module keeps in its .modinfo
// section), so that a tool answers from one small file the way the real ones read the module,
// instead of parsing the whole host.xml at every start. When there is no such root, or it was
// made from another host.xml than QVU_SIM_HOST (or before the file last changed), the tools read
// QVU_SIM_HOST itself.
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host_model.h"

namespace standin {

// A module's modinfo fields after "filename", in modinfo's order.
using ModuleFields = std::vector<std::pair<std::string, std::string>>;

// Module name -> fields. The first function using a module names its version.
std::map<std::string, ModuleFields> ModulesOf(const hxsim::Host& host);

// The module file's text, and its fields read back (nullopt: not a module file).
std::string ModuleFileText(const ModuleFields& fields);
std::optional<ModuleFields> ParseModuleFile(const std::string& text);

// The fields of MODULE on the simulated host; nullopt when the host does not use it, or no host
// can be read (the tools then know no module, like a machine without the drivers).
std::optional<ModuleFields> FindModule(const std::string& module);

// The path a module file has on the host ("/lib/modules/simulated/NAME.ko").
std::string ModuleFile(const std::string& module);

}  // namespace standin
