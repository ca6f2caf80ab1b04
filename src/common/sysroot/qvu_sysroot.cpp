#include "src/common/sysroot/qvu_sysroot.h"

#include <sys/stat.h>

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

bool Exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

bool IsFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsFolder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// PATH with its links and dots resolved; a part that does not exist yet is kept as written
// behind the resolved part that does (a root may be named before it is made).
std::string Resolved(const std::string& path) {
  std::string head = path, tail;
  for (;;) {
    if (char* real = ::realpath(head.empty() ? "/" : head.c_str(), nullptr)) {
      std::string resolved = real;
      std::free(real);
      if (resolved == "/" && !tail.empty()) resolved.clear();
      return resolved + tail;
    }
    const size_t slash = head.rfind('/');
    if (slash == std::string::npos) return path;
    tail = head.substr(slash) + tail;
    head.erase(slash);
  }
}

std::string Parent(const std::string& dir) {
  const size_t slash = dir.rfind('/');
  return slash == 0 || slash == std::string::npos ? "/" : dir.substr(0, slash);
}

std::string SourceTreeAbove(const std::string& dir) {
  for (std::string at = dir;; at = Parent(at)) {
    const std::string base = at == "/" ? "" : at;
    if (Exists(base + "/.git") || (IsFile(base + "/CMakeLists.txt") && IsFolder(base + "/sim/hosts"))) return at;
    if (IsFile(base + "/CMakeCache.txt") || at == "/") return {};
  }
}

// True when ROOT is a host's static files: hosts/NAME/root beside hosts/NAME/host.xml, without the
// marker that gen-root leaves in a root it made (gen-root's input, wherever it was copied).
bool IsHostStaticFiles(const std::string& root) {
  if (Exists(root + "/" + kGeneratedRootMarker)) return false;
  const size_t nameAt = root.rfind('/');
  if (nameAt == std::string::npos || root.compare(nameAt, std::string::npos, "/root") != 0) return false;
  const std::string hostDir = root.substr(0, nameAt);
  const size_t hostAt = hostDir.rfind('/');
  if (hostAt == std::string::npos || hostAt < 6 || hostDir.compare(hostAt - 6, 6, "/hosts") != 0) return false;
  return IsFile(hostDir + "/host.xml");
}

// RootFault of the environment's root, kept per thread while QVU_SYSROOT stays the same: every
// system path asks, and the answer costs a walk up the folders.
const std::string& EnvironmentRootFault(const std::string& root) {
  thread_local std::string cachedRoot;
  thread_local std::string cachedFault;
  thread_local bool cached = false;
  if (!cached || cachedRoot != root) {
    cachedFault = RootFault(root);
    cachedRoot = root;
    cached = true;
  }
  return cachedFault;
}

}  // namespace

std::string SourceTreeHolding(const std::string& path) {
  return path.empty() || path.front() != '/' ? std::string() : SourceTreeAbove(Resolved(path));
}

std::string RootFault(std::string root) {
  while (!root.empty() && root.back() == '/') root.pop_back();
  if (root.empty()) return {};
  if (root.front() != '/')
    return "QVU_SYSROOT (" + root + ") is a relative path: a simulated root is named from the top "
           "(/...), so that its files do not change with the working folder";
  const std::string resolved = Resolved(root);
  if (const std::string tree = SourceTreeAbove(resolved); !tree.empty())
    return "QVU_SYSROOT (" + root + ") lies in the source tree at " + tree + ", where a run writes "
           "nothing: use a root that hxsim gen-root made outside it (the build's sim/hosts/NAME/root)";
  if (IsHostStaticFiles(resolved))
    return "QVU_SYSROOT (" + root + ") names a host's static files, which stay as they are: use a "
           "root that hxsim gen-root made from its host.xml";
  return {};
}

std::string SimulationFault() {
  const std::string root = RootFromEnvironment();
  if (!root.empty()) return EnvironmentRootFault(root);
  const char* named = SimulationVariableSet();
  if (!named) return {};
  return std::string(named) + " is set, so this is a simulated run, but QVU_SYSROOT names no simulated "
         "root for it: refused, so that nothing of this machine is read, written or started";
}

bool SimulatedRun() { return SimulationVariableSet() || !RootFromEnvironment().empty(); }

std::string SysRoot() {
  std::string root = RootFromEnvironment();
  if (root.empty() ? SimulationVariableSet() != nullptr : !EnvironmentRootFault(root).empty())
    return kNoSimulatedRoot;
  return root;
}

std::string SysPath(std::string_view absPath) {
  if (absPath.empty() || absPath.front() != '/') return std::string(absPath);
  return SysRoot() + std::string(absPath);
}

}  // namespace qvu
