#include "src/common/sysroot/qvu_sysroot.h"

#include <cstdlib>

namespace qvu {
namespace {

std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

std::string RootFromEnvironment() {
  std::string root = Variable("QVU_SYSROOT");
  while (!root.empty() && root.back() == '/') root.pop_back();
  return root;
}

// The variables that only a simulation sets. Any one of them makes the run a simulated one: a run
// that has some of them and not a root would start the simulation's programs while it writes
// this machine's files.
constexpr const char* kSimulationVariables[] = {"QVU_SIM_HOST", "QVU_SIM_BIN", "QVU_HBA_VENDOR_LIB",
                                                "QVU_SIM_HOSTNAME"};

// The first simulation variable that is set, or nullptr.
const char* SimulationVariableSet() {
  for (const char* name : kSimulationVariables)
    if (!Variable(name).empty()) return name;
  return nullptr;
}

}  // namespace

std::string SimulationFault() {
  const char* named = SimulationVariableSet();
  if (!named || !RootFromEnvironment().empty()) return {};
  return std::string(named) + " is set, so this is a simulated run, but QVU_SYSROOT names no simulated "
         "root for it: refused, so that nothing of this machine is read, written or started";
}

bool SimulatedRun() { return SimulationVariableSet() || !RootFromEnvironment().empty(); }

std::string SysRoot() {
  std::string root = RootFromEnvironment();
  if (root.empty() && SimulationVariableSet()) return kNoSimulatedRoot;
  return root;
}

std::string SysPath(std::string_view absPath) {
  if (absPath.empty() || absPath.front() != '/') return std::string(absPath);
  return SysRoot() + std::string(absPath);
}

}  // namespace qvu
