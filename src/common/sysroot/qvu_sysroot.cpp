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

}  // namespace

std::string SimulationFault() {
  if (Variable("QVU_SIM_HOST").empty() || !RootFromEnvironment().empty()) return {};
  return "QVU_SIM_HOST names a simulated host but QVU_SYSROOT names no simulated root for it: "
         "refused, so that nothing of this machine is read, written or started";
}

bool SimulatedRun() { return !Variable("QVU_SIM_HOST").empty() || !RootFromEnvironment().empty(); }

std::string SysRoot() {
  std::string root = RootFromEnvironment();
  if (root.empty() && !Variable("QVU_SIM_HOST").empty()) return kNoSimulatedRoot;
  return root;
}

std::string SysPath(std::string_view absPath) {
  if (absPath.empty() || absPath.front() != '/') return std::string(absPath);
  return SysRoot() + std::string(absPath);
}

}  // namespace qvu
