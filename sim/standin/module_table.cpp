/*
 * Collects the drivers named by a host's functions into a map sorted by module name, with fields
 * built for each.
 */
#include "sim/standin/module_table.h"

namespace standin {

std::map<std::string, ModuleFields> ModulesOf(const hxsim::Host& host) {
  std::map<std::string, ModuleFields> modules;
  // Functions without a driver are skipped; emplace leaves an existing entry unchanged.
  for (const auto& adapter : host.adapters)
    for (const auto& port : adapter.ports)
      for (const auto& function : port.functions)
        if (!function.driver.empty())
          modules.emplace(function.driver, ModuleFields{{"version", function.driverVersion},
                                                        {"license", "GPL"},
                                                        {"description", function.driver + " driver"}});
  return modules;
}

}  // namespace standin
