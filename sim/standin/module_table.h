#pragma once
// The kernel modules of a host.xml: what hxsim gen-root writes as module files, and what the
// module tools answer when the simulated root does not hold them (module_file.h).
#include <map>
#include <string>

#include "platform/hxapi/src/host_model.h"
#include "sim/standin/module_file.h"

namespace standin {

// Module name -> fields. The first function using a module names its version.
std::map<std::string, ModuleFields> ModulesOf(const hxsim::Host& host);

}  // namespace standin
