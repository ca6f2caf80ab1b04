#pragma once
// A program a test starts beside itself: from an argument vector and an exact environment, in a
// process group of its own, optionally in private namespaces; its output in a file; stopped with
// a bounded wait and always reaped. Programs run to their end with the caller's environment go
// through the product's runner instead (run_checked.h).
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qvutest {

// Far above any program's normal time, also sanitized on two loaded cores; far below ctest's
// time-out, so that a hang is reported while its servers still run.
inline constexpr std::chrono::milliseconds kRunLimit{120000};

struct ChildProgram {
  std::vector<std::string> argv;                // argv[0] a full path
  std::optional<std::vector<std::string>> env;  // exactly this environment; none: the caller's
  std::string dir;                              // working directory; empty: the caller's
  std::string output;                           // file for standard output; empty: /dev/null
  bool mergeStderr = true;                      // standard error into the output, else ...
  std::string errorOutput;                      // ... into this file, or the caller's when empty
  std::string input;                            // standard input's bytes (else /dev/null) ...
  int inputFd = -1;                             // ... or this descriptor (a socket, as inetd passes)
  bool ownGroup = true;                         // a process group of its own, stopped as a whole
  // A host-name namespace with this name; and a private mount namespace with each file bound over
  // its target (a target missing on this machine is left alone).
  std::string hostname;
  std::vector<std::pair<std::string, std::string>> binds;
  bool isolated() const { return !hostname.empty() || !binds.empty(); }
};

class ChildProcess {
 public:
  explicit ChildProcess(ChildProgram setup);
  ~ChildProcess();  // stops it (SIGTERM, then SIGKILL) when it still runs
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  const ChildProgram& setup() const { return setup_; }
  bool running();
  // Waits at most `limit` for its end; false while it still runs. At its end whatever it left in
  // its group is killed, and it is reaped.
  bool Wait(std::chrono::milliseconds limit = kRunLimit);
  // Sends `signal` (to the group when it has one) and waits at most `limit`; one still running
  // then is killed with its group and reaped, and false is answered.
  bool Stop(int signal = 15 /* SIGTERM */, std::chrono::milliseconds limit = kRunLimit);
  void Kill();
  // After its end: the exit code, -1 when a signal ended it; the signal, else 0.
  int exitCode() const;
  int termSignal() const;
  // Exit code, or 128 + the signal, as a shell shows it.
  int shellStatus() const;
  std::string Output() const;  // the output file as it stands

 private:
  ChildProgram setup_;
  pid_t pid_ = -1;
  bool ended_ = false;
  int status_ = 0;
};

// A run to the end in a private environment (ChildProgram): one still running after `limit` is
// killed, and `hang` tells the command, how long it ran, its output so far, its threads and the
// logs and threads of every running server.
struct ChildOutcome {
  bool started = false;
  bool finished = false;
  int exitCode = -1;     // -1: ended by a signal, or did not end
  int shellStatus = -1;  // exit code, or 128 + the signal
  std::string output;
  std::string hang;  // empty when it ended in time
};
ChildOutcome RunChild(ChildProgram setup, std::chrono::milliseconds limit = kRunLimit);

// True when this process may create the private namespaces of ChildProgram.
bool CanIsolate();

// Everything a forked child needs to enter its namespaces and exec, prepared before the fork so
// that the child calls nothing but the system.
class ExecPlan {
 public:
  explicit ExecPlan(const ChildProgram& setup);
  // In the forked child: working directory, namespaces, exec; on failure writes why to standard
  // error and exits with 127.
  [[noreturn]] void RunInChild() const;

 private:
  std::vector<std::string> args_, env_;
  std::vector<char*> argv_, envp_;
  bool ownEnv_ = false;
  std::string dir_, hostname_;
  std::vector<std::pair<std::string, std::string>> binds_;
};

}  // namespace qvutest
