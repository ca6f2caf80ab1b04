#pragma once
// The one way the product starts another program: an argument vector and no shell, a time-out
// after which the child's whole process group is killed and reaped, and a cap on captured output
// beyond which the call fails rather than cutting the output short.
//
// A program named without a slash is looked up in a fixed list of system directories, never in
// the caller's PATH (the management daemon runs as root for any local user). Simulated hosts name
// their stand-in programs through QVU_SIM_BIN, a colon-separated list of directories, which makes
// a run simulated by itself. A simulated run (SimulatedRun, qvu_sysroot.h) starts stand-ins
// alone: a program named by name or by a path outside those folders (a restart's "/sbin/init") is
// the stand-in of that name, and one without a stand-in does not start, whatever the machine has;
// a refused simulation (SimulationFault) starts nothing.
#include <cstddef>
#include <string>
#include <vector>

#include "src/common/sysroot/qvu_sysroot.h"

namespace qvu {

struct RunOptions {
  int timeoutMs = 30000;            // then SIGKILL to the child's process group, reaped; timedOut
  std::size_t outputCap = 4 << 20;  // more output: outputTooLarge, call fails (never silently cut)
  bool mergeStderr = false;         // stderr into output; otherwise discarded
  std::string input;                // written to stdin (secrets travel here), else /dev/null
};

struct ProcessResult {
  bool started = false;
  // Not started because there is no such program to start: none of the name was found (in a
  // simulated run, no stand-in), or its file could not be executed. A program that started and
  // failed, and a run that a refused simulation kept from starting, are not missing.
  bool missing = false;
  bool timedOut = false;
  bool outputTooLarge = false;
  int exitStatus = -1;  // exit code, -1 when it did not exit normally
  std::string output;
  bool ok() const { return started && !timedOut && !outputTooLarge && exitStatus == 0; }
};

ProcessResult RunProgram(const std::vector<std::string>& argv, const RunOptions& options = {});

// Starts argv[0], given by its path, as it stands whatever the simulation: for tests and build
// tools that start the build's own programs or a machine tool as an oracle. The product never
// starts a program this way.
ProcessResult RunProgramOutsideSimulation(const std::vector<std::string>& argv, const RunOptions& options = {});

// The file that RunProgram would start for `name`; empty when there is none.
std::string FindProgram(const std::string& name);

// The machine's own NAME in the system directories, whatever the simulation: for tests and tools
// that use a real program as an oracle; the product never starts one this way.
std::string FindMachineProgram(const std::string& name);

// The stand-in of NAME in QVU_SIM_BIN, or empty.
std::string FindStandIn(const std::string& name);

}  // namespace qvu
