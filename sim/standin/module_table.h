#pragma once
// The kernel modules a simulated host uses, read from its host.xml with the simulated library's
// own reader, for the stand-ins of the module tools.
#include <map>
#include <string>

namespace standin {

// Module name -> version. The first function using a module names its version. Empty when
// QVU_SIM_HOST is unset or the host cannot be read (the tools then know no module, like a
// machine without the drivers).
std::map<std::string, std::string> HostModules();

// The path a module file would have on the host.
std::string ModuleFile(const std::string& module);

// The tools, each as its program's main.
int ModinfoMain(int argc, char** argv);
int ModprobeMain(int argc, char** argv);

}  // namespace standin
