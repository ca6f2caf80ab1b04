#pragma once
// Every absolute system path that the product reads or writes goes through SysPath, so that a
// simulated host (QVU_SYSROOT) can stand in for the machine's own file system.
//
// One rule says what a simulated run is, for files and programs alike (run_program.h): a run
// serves a simulated host when any of the simulation's variables is set (QVU_SIM_HOST,
// QVU_SIM_BIN, QVU_HBA_VENDOR_LIB, QVU_SIM_HOSTNAME) or QVU_SYSROOT names a root other than "/".
// Such a run has a simulated root; one without a root, or whose root is no place for one (RootFault),
// is refused (SimulationFault), and until it stops, every system path of it names nothing at all,
// so that nothing of the machine or of the source tree is read, written or started.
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
// without a simulated root (QVU_SYSROOT), or with a root that RootFault refuses.
std::string SimulationFault();

// Empty when ROOT may serve as a simulated root ("/" and "" are the machine's own); otherwise why
// not: a relative path (its files would follow the working folder), a host's static files
// (hosts/NAME/root beside host.xml, not made by gen-root), or a folder inside a source tree (below
// a checkout's .git entry or the project's top, and not inside a build tree), which a simulated run
// must never write.
std::string RootFault(std::string root);

// The top of the source tree that holds the absolute PATH, or empty. Going up from PATH (links
// resolved), the first folder that is the top of a checkout (a .git entry: a folder, or a
// worktree's file) or of the project's sources (CMakeLists.txt beside sim/hosts) makes it a
// source tree; a build tree met first (CMakeCache.txt) does not: the build's generated roots lie
// in one, even when the build tree lies in a checkout.
std::string SourceTreeHolding(const std::string& path);

// The marker that `hxsim gen-root` leaves at the top of a simulated root it made.
inline constexpr const char* kGeneratedRootMarker = ".hxsim-root";

// The root of a refused simulation: a device, never a folder, so that no path below it can be
// opened, made or started.
inline constexpr const char* kNoSimulatedRoot = "/dev/null";

}  // namespace qvu
