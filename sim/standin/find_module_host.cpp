// FindModule of the program that links the host reader: the root's files when they hold the
// host, else host.xml itself.
#include <cstdlib>
#include <exception>

#include "sim/standin/module_table.h"

namespace standin {

std::optional<ModuleFields> FindModule(const std::string& module) {
  if (!ModuleLookupApplies(module)) return std::nullopt;
  if (!ModulesNeedHostXml()) return FindModuleInRoot(module);
  static std::optional<std::map<std::string, ModuleFields>> modules;  // read once per start
  if (!modules) {
    try {
      modules = ModulesOf(hxsim::ParseHostXml(std::getenv("QVU_SIM_HOST")));
    } catch (const std::exception&) {
      modules.emplace();
    }
  }
  const auto found = modules->find(module);
  if (found == modules->end()) return std::nullopt;
  return found->second;
}

}  // namespace standin
