/*
 * Runs the build's cimserver for a test and finds out when it is ready. The constructor fills in
 * defaults, assembles the command line, starts it through ChildProcess and reads the log until the
 * ready line is complete, the process ends or the limit passes. Both readiness and the port are
 * learned from that log. Stop signals the server's group, keeps a report if it had to kill, and
 * ends the watch the constructor began.
 */
#include "src/common/testing/cim_server.h"

#include <signal.h>

#include <filesystem>
#include <thread>

#include "src/common/testing/process_report.h"
#include "src/common/process/run_program.h"
#include "src/common/testing/sim_host.h"

namespace qvutest {

namespace {

using std::chrono::milliseconds;

// A sanitizer build on a busy two-core machine can take well over ten seconds to start.
constexpr milliseconds kReadyLimit{60000};

}  // namespace

CimServerSetup HostServer(const SimHost& host, const std::string& socket) {
  CimServerSetup setup;
  setup.socket = socket.empty() ? host.dir() + "/cim.socket" : socket;
  setup.env = host.Environment(setup.socket);
  return setup;
}

CimServer::CimServer(CimServerSetup setup) : setup_(std::move(setup)) {
  if (setup_.provider.empty()) setup_.provider = BuildDir() + "/lib/libVyxCmpiProvider.so";
  // A socket at /tmp/t/cim.socket gives the log /tmp/t/cimserver.log.
  if (setup_.log.empty()) setup_.log = (std::filesystem::path(setup_.socket).parent_path() / "cimserver.log").string();
  std::error_code ignored;
  std::filesystem::remove(setup_.log, ignored);  // never read the ready line of an earlier run
  ChildProgram child;
  // A wrapper comes first and so is the program actually started; pid() is then the wrapper's.
  child.argv = setup_.wrapper;
  child.argv.insert(child.argv.end(), {BuildDir() + "/bin/cimserver", "--foreground", "--socket", setup_.socket,
                                       "--provider", setup_.provider});
  // Port 0 lets the system choose a free port; the real number comes from the ready line.
  if (!setup_.passwdFile.empty())
    child.argv.insert(child.argv.end(), {"--http-port", "0", "--passwd-file", setup_.passwdFile});
  child.argv.insert(child.argv.end(), setup_.options.begin(), setup_.options.end());
  child.env = setup_.env;
  child.output = setup_.log;
  child.hostname = setup_.hostname;
  // A group of its own: stopping it reaches the server behind a wrapper too (a tracer that is
  // stopped itself leaves its tracee running).
  child.ownGroup = true;
  child_ = std::make_unique<ChildProcess>(std::move(child));
  if (!child_->started()) return;
  WatchServer(child_->pid(), setup_.log);
  // The server prints its address once it listens: wait for that line, or its end.
  const auto end = std::chrono::steady_clock::now() + kReadyLimit;
  while (std::chrono::steady_clock::now() < end) {
    const std::string text = log();
    const auto at = text.find("serving on ");
    const auto eol = at == std::string::npos ? at : text.find('\n', at);
    // Until its newline is there the line may be half written, and a port cut short would still
    // parse as a number.
    if (eol != std::string::npos) {
      const auto line = text.rfind('\n', at);
      readyLine_ = text.substr(line == std::string::npos ? 0 : line + 1, eol - (line == std::string::npos ? 0 : line + 1));
      const auto tcp = readyLine_.rfind("127.0.0.1:");
      // The searched prefix is 10 characters long, so the digits start at tcp + 10. Without a
      // match port_ stays -1.
      if (tcp != std::string::npos) port_ = std::stoi(readyLine_.substr(tcp + 10));
      break;
    }
    // Also serves as the pause between two reads of the log. A server found ended here leaves
    // ready() false.
    if (child_->Wait(milliseconds(20))) break;
  }
}

CimServer::~CimServer() { Stop(); }

std::string CimServer::log() const { return ReadWholeFile(setup_.log); }

std::string CimServer::Report(bool threads) const { return ServerReport(child_->pid(), setup_.log, threads); }

// ChildProcess::Stop is not used, because the report with the threads must be taken while the
// server still lives, before the kill. A second call, such as the destructor's after an explicit
// one, finds the child ended, sends no signal and returns the same exit code.
int CimServer::Stop(int signal, milliseconds limit) {
  if (!child_ || !child_->started()) return -1;
  if (!child_->Wait(milliseconds(0))) {
    const auto start = std::chrono::steady_clock::now();
    kill(-child_->pid(), signal);
    if (!child_->Wait(limit)) {
      const auto ran = std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - start);
      const std::string report = Report(true);
      child_->Kill();
      stopFailure_ = "cimserver " + std::to_string(child_->pid()) + " still running " + Seconds(ran) + " after signal " +
                     std::to_string(signal) + ": killed\n" + report;
    }
  }
  UnwatchServer(child_->pid());
  return child_->exitCode();
}

std::string SetPassword(const std::string& passwdFile, const std::string& user, const std::string& password) {
  qvu::RunOptions options;
  options.timeoutMs = static_cast<int>(kRunLimit.count());
  options.mergeStderr = true;
  // The password goes through standard input, which keeps it out of the argument list.
  options.input = password + "\n";
  const std::vector<std::string> argv = {BuildDir() + "/bin/cimserver", "--passwd-file", passwdFile, "--set-password",
                                         user, "--hash-cost", "1"};
  const qvu::ProcessResult r = qvu::RunProgramOutsideSimulation(argv, options);
  return r.ok() ? std::string() : "cimserver --set-password " + user + " failed: " + r.output;
}

}  // namespace qvutest
