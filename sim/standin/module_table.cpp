#include "module_table.h"

#include <cstdlib>
#include <exception>

#include "host_model.h"

namespace standin {

std::optional<hxsim::Host> LoadHost() {
  const char* path = std::getenv("QVU_SIM_HOST");
  if (!path || !*path) return std::nullopt;
  try {
    return hxsim::ParseHostXml(path);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::map<std::string, std::string> HostModules() {
  std::map<std::string, std::string> modules;
  const auto host = LoadHost();
  if (!host) return modules;
  for (const auto& adapter : host->adapters)
    for (const auto& port : adapter.ports)
      for (const auto& function : port.functions)
        if (!function.driver.empty()) modules.emplace(function.driver, function.driverVersion);
  return modules;
}

std::string ModuleFile(const std::string& module) { return "/lib/modules/simulated/" + module + ".ko"; }

}  // namespace standin
