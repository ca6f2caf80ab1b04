#pragma once
// The stand-in tools, each as its program's main; module_tools_main.cpp picks one by the name the
// program was started as.

namespace standin {

int ModinfoMain(int argc, char** argv);
int ModprobeMain(int argc, char** argv);
int ChkconfigMain(int argc, char** argv);
int ServiceMain(int argc, char** argv);
int IfconfigMain(int argc, char** argv);
int InitMain(int argc, char** argv);
int EthtoolMain(int argc, char** argv);

// QVU_SYSROOT when it names a simulated root (not empty, not "/", none that qvu::RootFault
// refuses); null otherwise.
const char* SimulatedRoot();
// Appends "TOOL ARG..." to var/log/hxsim/TOOL.calls under the simulated root.
void LogCall(const char* tool, int argc, char** argv);

}  // namespace standin
