#pragma once
// End-to-end harness: runs the real qvucli in a temporary working directory against a simulated
// host, optionally with a cimserver on a private socket.
#include <sys/types.h>

#include <filesystem>
#include <memory>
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
  std::string xml;   // a host description to use instead of the host's own, when not empty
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
  std::string input;  // standard input of the program (empty: none)
};

// A private copy of the host's generated root under `dir` (dir/root), for runs that write to it;
// device nodes do not copy, so /dev links to the original's nodes, which nothing writes.
std::filesystem::path PrivateRootCopy(const std::string& hostName, const std::filesystem::path& dir);

// A private copy of a host's root under `dir`, served by its own cimserver: runs through `run`
// may write to the host's files without touching the generated root.
struct PrivateHost {
  PrivateHost(const WorkDir& dir, const std::string& hostName);
  std::filesystem::path root;
  QvucliRun run;
  std::unique_ptr<CimServer> server;
};

// The block the first port of the default host's 10 Gbit/s adapter holds, as the library serves it
// from a private root `root`: its written copy, else the host's image.
std::filesystem::path WrittenIscsiBootBlock(const std::filesystem::path& root);
std::string IscsiBootBlock(const std::filesystem::path& root);
// Writes that block's settings in IPv4 mode as its written copy (the host's own block is in IPv6
// mode, which the IPv4 boot record cannot change).
void UseIpv4IscsiBootBlock(const std::filesystem::path& root);

// True when this process may create the private namespaces (tests that need them skip else).
bool CanIsolate();
// Runs argv (argv[0] a full path) in the host's environment, in the working directory.
RunResult RunProgram(const WorkDir& dir, const QvucliRun& how, std::vector<std::string> argv);
RunResult RunQvucli(const WorkDir& dir, const QvucliRun& how, const std::vector<std::string>& args);

// One exchange of a terminal dialogue: wait for `prompt` in the output (for a secret, also until
// the terminal stops echoing, within a few seconds), note whether it echoes, then type `answer`
// ("\x04" alone: end of input).
struct TerminalStep {
  std::string prompt;
  std::string answer;
  bool secret = false;
};

struct TerminalRun {
  int exitStatus = -1;
  std::string transcript;         // what the terminal showed
  std::vector<bool> echoAtStep;   // echo state when each answer was typed
  bool echoAtEnd = false;         // echo state once the program ended
  bool complete = false;          // every prompt appeared
};

// Runs qvucli on a pseudo-terminal and answers its prompts in order.
TerminalRun RunQvucliInTerminal(const WorkDir& dir, const QvucliRun& how, const std::vector<std::string>& args,
                                const std::vector<TerminalStep>& steps);

// Compares text with tests/e2e/testdata/<name>; QVU_UPDATE_GOLDEN=1 rewrites the file instead.
std::string GoldenMismatch(const std::string& name, const std::string& actual);

}  // namespace qvue2e
