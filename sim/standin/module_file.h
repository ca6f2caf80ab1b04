#pragma once
// The module files of a simulated root, for the stand-ins of the module tools.
//
// hxsim gen-root writes each module as lib/modules/simulated/NAME.ko under the simulated root,
// holding its modinfo fields as "key=value" lines (what a real module keeps in its .modinfo
// section), so that a tool answers from one small file the way the real ones read the module,
// instead of parsing the whole host.xml at every start. When there is no such root, or it was
// made from another host.xml than QVU_SIM_HOST (or before the file last changed), the tools read
// QVU_SIM_HOST itself: the small stand-in program hands such runs to the one that links the host
// reader (module_table.h).
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace standin {

// A module's modinfo fields after "filename", in modinfo's order.
using ModuleFields = std::vector<std::pair<std::string, std::string>>;

// The module file's text, and its fields read back (nullopt: not a module file).
std::string ModuleFileText(const ModuleFields& fields);
std::optional<ModuleFields> ParseModuleFile(const std::string& text);

// The path a module file has on the host ("/lib/modules/simulated/NAME.ko").
std::string ModuleFile(const std::string& module);

// True when QVU_SIM_HOST names a host whose modules the simulated root's files do not hold.
bool ModulesNeedHostXml();

// Whether a module is asked for at all: QVU_SIM_HOST set and a plain module name. Without a host
// the tools know no module, like a machine without the drivers.
bool ModuleLookupApplies(const std::string& module);

// The fields of MODULE in the simulated root's module file (nullopt: the host does not use it).
std::optional<ModuleFields> FindModuleInRoot(const std::string& module);

// The fields of MODULE on the simulated host: from the root's files, or from host.xml in the
// program that reads it (module_table.cpp).
std::optional<ModuleFields> FindModule(const std::string& module);

}  // namespace standin
