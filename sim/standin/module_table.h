#pragma once
// The kernel modules a simulated host uses, read from its host.xml with the simulated library's
// own reader, for the stand-ins of the module tools.
#include <map>
#include <optional>
#include <string>

#include "host_model.h"

namespace standin {

// The host that QVU_SIM_HOST describes; none when it is unset or cannot be read.
std::optional<hxsim::Host> LoadHost();

// Module name -> version. The first function using a module names its version. Empty when
// QVU_SIM_HOST is unset or the host cannot be read (the tools then know no module, like a
// machine without the drivers).
std::map<std::string, std::string> HostModules();

// The path a module file would have on the host.
std::string ModuleFile(const std::string& module);

}  // namespace standin
