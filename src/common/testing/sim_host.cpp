/*
 * Sets up simulated hosts for tests. A SimHost picks its host.xml and has the hxsim program
 * generate a root from it; HostEnvironment then builds the variables that point a program at both.
 * A failed generation is kept as text in the object, and ReadOnlyHost, which shares one host per
 * name, turns it into an exception.
 */
#include "src/common/testing/sim_host.h"

#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "src/common/testing/process_report.h"
#include "src/common/process/run_program.h"

namespace qvutest {

std::string SourceDir() { return QVU_SOURCE_DIR; }
std::string BuildDir() { return QVU_BINARY_DIR; }
std::string HostXml(const std::string& hostName) { return SourceDir() + "/sim/hosts/" + hostName + "/host.xml"; }
std::string SimBinDirs() { return BuildDir() + "/sim/bin"; }

// A plain text search, not an XML parse: the first double-quoted hostname attribute after
// "<system" counts. A missing file, element or attribute gives "qvu-sim".
std::string DeclaredHostname(const std::string& hostXml) {
  const std::string xml = ReadWholeFile(hostXml);
  const auto system = xml.find("<system");
  const std::string key = " hostname=\"";
  const auto start = system == std::string::npos ? system : xml.find(key, system);
  if (start == std::string::npos) return "qvu-sim";
  const auto first = start + key.size();
  return xml.substr(first, xml.find('"', first) - first);
}

// Returns an empty string on success, otherwise the command, how it failed and its output.
std::string GenerateRoot(const std::string& hostXml, const std::string& root) {
  qvu::RunOptions options;
  options.timeoutMs = 120000;
  options.mergeStderr = true;
  const std::vector<std::string> argv = {BuildDir() + "/bin/hxsim", "gen-root", hostXml, root};
  const qvu::ProcessResult r = qvu::RunProgramOutsideSimulation(argv, options);
  if (r.ok()) return {};
  return argv[0] + " gen-root " + hostXml + " " + root + (r.started ? " failed" : " did not start") +
         (r.timedOut ? " (killed at the time-out)" : "") + ":\n" + r.output;
}

std::vector<std::string> HostEnvironment(const std::string& hostXml, const std::string& root,
                                         const std::string& cimSocket) {
  const char* path = std::getenv("PATH");
  std::vector<std::string> env = {
      "PATH=" + std::string(path ? path : "/usr/bin:/bin"),
      "QVU_SIM_BIN=" + SimBinDirs(),
      "LC_ALL=C",
      "TZ=UTC",
      "QVU_SIM_HOST=" + hostXml,
      "QVU_SYSROOT=" + root,
  };
  if (!cimSocket.empty()) env.push_back("QVU_CIM_SOCKET=" + cimSocket);
  return env;
}

// An empty `hostXml` selects the source tree's file for the name. That path is built from `name_`,
// as `hostName` has been moved from by then.
SimHost::SimHost(std::string hostName, std::string hostXml)
    : name_(std::move(hostName)), xml_(hostXml.empty() ? HostXml(name_) : std::move(hostXml)), dir_("qvu-host") {
  error_ = GenerateRoot(xml_, root());
}

const SimHost& ReadOnlyHost(const std::string& hostName) {
  static std::mutex mu;
  static std::map<std::string, std::unique_ptr<SimHost>> hosts;
  // Held through generation, so two threads asking for one name never build it twice. A failed
  // host stays in the map, and later calls throw its stored error without another try.
  std::lock_guard<std::mutex> lock(mu);
  std::unique_ptr<SimHost>& host = hosts[hostName];
  if (!host) host = std::make_unique<SimHost>(hostName);
  if (!host->ok()) throw std::runtime_error(host->error());
  return *host;
}

std::vector<std::string> SimHost::Environment(const std::string& cimSocket) const {
  return HostEnvironment(xml_, root(), cimSocket);
}

}  // namespace qvutest
