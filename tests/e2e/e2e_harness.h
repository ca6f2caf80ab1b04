#pragma once
// End-to-end harness: runs the real qvucli in a temporary working directory against a simulated
// host, optionally with a cimserver on a private socket. The processes, hosts and servers are the
// test fixture's (src/common/testing); this adds qvucli's working directory and namespaces.

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "src/common/testing/cim_server.h"
#include "src/common/testing/temp_dir.h"
#include "src/common/testing/terminal_run.h"

namespace qvue2e {

struct RunResult {
  int exitStatus = -1;
  std::string output;  // standard output and standard error, in order
};

// A simulated host of sim/hosts/<name>: its description and its file-system view, generated once
// per test program into a temporary folder unless a private root is given.
struct SimHost {
  SimHost(std::string hostName, std::string privateRoot = {})
      : name(std::move(hostName)), root(std::move(privateRoot)) {}
  std::string name;
  std::string root;  // a private copy of the generated root to use instead, when not empty
  std::string xml;   // a host description to use instead of the host's own, when not empty
  std::string simBin;  // QVU_SIM_BIN to use instead of the build's stand-ins, when not empty
  std::string hostXml() const;
  std::string sysroot() const;
  std::string hostname() const;  // the system host name that host.xml declares
};

// A fresh working directory holding the localization files, removed at destruction.
class WorkDir {
 public:
  WorkDir();
  std::filesystem::path path() const { return dir_.path(); }

 private:
  qvutest::TempDir dir_{"qvu-e2e"};
};

// cimserver serving the provider for one simulated host on a private socket; `wrapper` (a tracer
// with its arguments) runs the server when given; `provider`, another build's provider library
// (a benchmark's tree before a change), instead of this build's.
class CimServer {
 public:
  CimServer(const SimHost& host, const std::filesystem::path& socket,
            std::vector<std::string> wrapper = {}, std::string provider = {});
  bool ready() const { return server_->ready(); }
  std::string log() const { return server_->log(); }
  pid_t pid() const { return server_->pid(); }
  // Ends it with `signal`; a socket it leaves behind stays.
  void Stop(int signal = 15 /* SIGTERM */) { server_->Stop(signal); }

 private:
  std::unique_ptr<qvutest::CimServer> server_;
};

struct QvucliRun {
  SimHost host{"empty"};
  std::string cimSocket;  // QVU_CIM_SOCKET; a path where nothing listens when no server runs
  // Private mount and host-name namespace: hba.conf bound over /etc/hba.conf and the host name
  // of host.xml, so that output is the same on every machine. Needs the right to unshare.
  bool isolate = true;
  std::string input;  // standard input of the program (empty: none)
};

// A private root of the host generated under `dir` (dir/root), for runs that write to it.
std::filesystem::path PrivateRoot(const std::string& hostName, const std::filesystem::path& dir);

// A folder `folder` of links to the build's stand-ins, all but those named: the programs of a host
// that lacks them.
std::filesystem::path StandInsWithout(const std::filesystem::path& folder, const std::vector<std::string>& lacking);

// A private root of a host under `dir`, served by its own cimserver: runs through `run`
// may write to the host's files without touching the generated root. `simBin`, when given, is the
// host's programs (QVU_SIM_BIN) for the server and every run.
struct PrivateHost {
  PrivateHost(const WorkDir& dir, const std::string& hostName, const std::string& simBin = {});
  std::filesystem::path root;
  QvucliRun run;
  std::unique_ptr<CimServer> server;
};

// The whole file at path, byte for byte; empty when it cannot be read.
std::string ReadAll(const std::filesystem::path& path);

// `host` described with `script` (the elements of a <script> of library answers: a delay that
// holds a call, say) added, the description written into `folder` beside the host's images
// (linked), for a server whose library answers as a test needs.
SimHost WithScript(const SimHost& host, const std::filesystem::path& folder, const std::string& script);

// The block the first port of the default host's 10 Gbit/s adapter holds (in IPv6 mode), as the
// library serves it from a private root `root`: its written copy, else the host's image.
std::filesystem::path WrittenIscsiBootBlock(const std::filesystem::path& root);
std::string IscsiBootBlock(const std::filesystem::path& root);
// The bytes of every address a 2048-byte iSCSI boot block holds (the initiator's, its DNS
// servers' and the two targets'), in block order.
std::string IscsiBootAddresses(const std::string& block);

// open-iscsi's node, send-targets and iSNS records under `root`, byte for byte: every file with its
// content and every link with its target, in path order. Two equal answers mean that nothing of
// those records changed.
std::string IscsiRecords(const std::filesystem::path& root);

// True when this process may create the private namespaces (tests that need them skip else).
bool CanIsolate();
// argv (argv[0] a full path) as a program on the host, in the working directory; with a private
// mount and host-name namespace when the run is isolated. For a test that starts it beside itself.
qvutest::ChildProgram HostProgram(const WorkDir& dir, const QvucliRun& how, std::vector<std::string> argv);
// Runs argv (argv[0] a full path) in the host's environment, in the working directory.
RunResult RunProgram(const WorkDir& dir, const QvucliRun& how, std::vector<std::string> argv);
RunResult RunQvucli(const WorkDir& dir, const QvucliRun& how, const std::vector<std::string>& args);

using qvutest::TerminalRun;
using qvutest::TerminalStep;

// Runs qvucli on a pseudo-terminal and answers its prompts in order.
TerminalRun RunQvucliInTerminal(const WorkDir& dir, const QvucliRun& how, const std::vector<std::string>& args,
                                const std::vector<TerminalStep>& steps);

// Compares text with tests/e2e/testdata/<name>; QVU_UPDATE_GOLDEN=1 rewrites the file instead.
std::string GoldenMismatch(const std::string& name, const std::string& actual);

}  // namespace qvue2e
