#pragma once
// End-to-end harness: runs the real qvucli in a temporary working directory against a simulated
// host, optionally with a cimserver on a private socket.
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace qvue2e {

struct RunResult {
  int exitStatus = -1;
  std::string output;  // standard output and standard error, in order
};

// A simulated host of sim/hosts/<name>: its description and its generated file-system view.
struct SimHost {
  SimHost(std::string hostName, std::string privateRoot = {})
      : name(std::move(hostName)), root(std::move(privateRoot)) {}
  std::string name;
  std::string root;  // a private copy of the generated root to use instead, when not empty
  std::string hostXml() const;
  std::string sysroot() const;
  std::string hostname() const;  // the system host name that host.xml declares
};

// A fresh working directory holding the localization files, removed at destruction.
class WorkDir {
 public:
  WorkDir();
  ~WorkDir();
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// cimserver serving the provider for one simulated host on a private socket; `wrapper` (a tracer
// with its arguments) runs the server when given.
class CimServer {
 public:
  CimServer(const SimHost& host, const std::filesystem::path& socket,
            std::vector<std::string> wrapper = {});
  ~CimServer();
  bool ready() const { return ready_; }
  const std::string& log() const { return log_; }

 private:
  pid_t pid_ = -1;
  bool ready_ = false;
  std::string log_;
};

struct QvucliRun {
  SimHost host{"empty"};
  std::string cimSocket;  // QVU_CIM_SOCKET; a path where nothing listens when no server runs
  // Private mount and host-name namespace: hba.conf bound over /etc/hba.conf and the host name
  // of host.xml, so that output is the same on every machine. Needs the right to unshare.
  bool isolate = true;
};

// True when this process may create the private namespaces (tests that need them skip else).
bool CanIsolate();
// Runs argv (argv[0] a full path) in the host's environment, in the working directory.
RunResult RunProgram(const WorkDir& dir, const QvucliRun& how, std::vector<std::string> argv);
RunResult RunQvucli(const WorkDir& dir, const QvucliRun& how, const std::vector<std::string>& args);

// Compares text with tests/e2e/testdata/<name>; QVU_UPDATE_GOLDEN=1 rewrites the file instead.
std::string GoldenMismatch(const std::string& name, const std::string& actual);

}  // namespace qvue2e
