#include "module_table.h"

#include <cstdlib>
#include <exception>

#include "host_model.h"

namespace standin {

std::map<std::string, std::string> HostModules() {
  std::map<std::string, std::string> modules;
  const char* path = std::getenv("QVU_SIM_HOST");
  if (!path || !*path) return modules;
  try {
    const hxsim::Host host = hxsim::ParseHostXml(path);
    for (const auto& adapter : host.adapters)
      for (const auto& port : adapter.ports)
        for (const auto& function : port.functions)
          if (!function.driver.empty()) modules.emplace(function.driver, function.driverVersion);
  } catch (const std::exception&) {
    modules.clear();
  }
  return modules;
}

std::string ModuleFile(const std::string& module) { return "/lib/modules/simulated/" + module + ".ko"; }

}  // namespace standin
