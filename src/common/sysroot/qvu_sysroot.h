#pragma once
// Every absolute system path that the product reads or writes goes through SysPath, so that a
// simulated host (QVU_SYSROOT) can stand in for the machine's own file system.
//
// One rule says what a simulated run is, for files and programs alike (run_program.h): a run
// serves a simulated host when any of the simulation's variables is set (QVU_SIM_HOST,
// QVU_SIM_BIN, QVU_HBA_VENDOR_LIB, QVU_SIM_HOSTNAME) or QVU_SYSROOT names a root other than "/".
// Such a run has a simulated root; one without a root is refused (SimulationFault), and until it
// stops, every system path of it names nothing at all, so that nothing of the machine is read,
// written or started.
#include <string>
#include <string_view>

namespace qvu {

// The root prefix from QVU_SYSROOT without a trailing slash; empty for the real root ("/"). In a
// refused simulation (SimulationFault) it is kNoSimulatedRoot.
std::string SysRoot();

// Maps an absolute path such as "/sys/class/fc_host" under the root. Relative paths are returned
// unchanged: they name files of the caller's working directory, not system files.
std::string SysPath(std::string_view absPath);

// True when the run serves a simulated host (a simulation variable, or QVU_SYSROOT other than "/").
bool SimulatedRun();

// Empty when the run may go on; otherwise the reason it may not, for its user: a simulated run
// without a simulated root (QVU_SYSROOT).
std::string SimulationFault();

// The root of a refused simulation: a device, never a folder, so that no path below it can be
// opened, made or started.
inline constexpr const char* kNoSimulatedRoot = "/dev/null";

}  // namespace qvu
