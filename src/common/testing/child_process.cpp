/*
 * Starts a program for a test, waits for it with a bound, stops it and reaps it. The ChildProcess
 * constructor takes one of two roads: posix_spawn for a plain program, or fork and
 * ExecPlan::RunInChild when a host name or binds ask for private namespaces. Wait and Kill do the
 * reaping and set ended_ and status_ together; exit code, signal and shell status are derived from
 * those. RunChild builds a whole run on top and, on a hang, collects stacks before it kills.
 */
#include "src/common/testing/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>

#include "src/common/testing/process_report.h"

extern char** environ;

namespace qvutest {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Uses bare write calls and _exit, so that stdio buffers and exit handlers copied from the parent
// by fork are not run a second time. The reason is taken first, since a write may change errno.
[[noreturn]] void ChildFail(const char* what) {
  const char* reason = std::strerror(errno);
  for (const char* part : {"test child: ", what, ": ", reason, "\n"}) (void)!write(STDERR_FILENO, part, std::strlen(part));
  _exit(127);
}

// The input in an anonymous file: a child that never reads it cannot block the test.
int InputFile(const std::string& input) {
  // With -1 the constructor connects /dev/null instead, so empty input reads as an immediate end
  // of file.
  if (input.empty()) return -1;
  const int fd = memfd_create("qvu-test-input", MFD_CLOEXEC);
  if (fd < 0) return -1;
  // The child's descriptor shares this file offset: without the rewind it would start at the end
  // and read nothing.
  if (write(fd, input.data(), input.size()) != static_cast<ssize_t>(input.size()) || lseek(fd, 0, SEEK_SET) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

std::string Joined(const std::vector<std::string>& words) {
  std::string line;
  for (const std::string& word : words) line += (line.empty() ? "" : " ") + word;
  return line;
}

}  // namespace

// argv_ and envp_ point into the strings of args_ and env_, so they are filled only once those
// vectors are complete, and neither vector may change afterwards.
ExecPlan::ExecPlan(const ChildProgram& setup)
    : args_(setup.argv), ownEnv_(setup.env.has_value()), dir_(setup.dir), hostname_(setup.hostname), binds_(setup.binds) {
  if (ownEnv_) env_ = *setup.env;
  for (std::string& a : args_) argv_.push_back(a.data());
  argv_.push_back(nullptr);
  for (std::string& e : env_) envp_.push_back(e.data());
  envp_.push_back(nullptr);
}

void ExecPlan::RunInChild() const {
  // The directory changes first, so relative bind paths below resolve from it.
  if (!dir_.empty() && chdir(dir_.c_str()) != 0) ChildFail("chdir");
  if (!binds_.empty()) {
    if (unshare(CLONE_NEWNS) != 0) ChildFail("unshare mounts");
    // A new mount namespace can still share mount events with the caller's; making the tree
    // private keeps the binds below from spreading there.
    if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) ChildFail("mount private");
    for (const auto& [file, target] : binds_)
      if (access(target.c_str(), F_OK) == 0 && mount(file.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) != 0)
        ChildFail("bind");
  }
  if (!hostname_.empty()) {
    if (unshare(CLONE_NEWUTS) != 0) ChildFail("unshare host name");
    if (sethostname(hostname_.data(), hostname_.size()) != 0) ChildFail("sethostname");
  }
  // The constructor adds a closing null, so size 1 means an empty argument vector.
  if (argv_.size() < 2) {
    errno = EINVAL;
    ChildFail("no program");
  }
  // execve does no PATH search and returns only on failure.
  execve(argv_[0], argv_.data(), ownEnv_ ? const_cast<char**>(envp_.data()) : environ);
  ChildFail(argv_[0]);
}

ChildProcess::ChildProcess(ChildProgram setup) : setup_(std::move(setup)) {
  if (setup_.argv.empty()) return;
  const ExecPlan plan(setup_);
  // A given descriptor wins over the input bytes, which are then ignored.
  const int input = setup_.inputFd >= 0 ? setup_.inputFd : InputFile(setup_.input);
  const int outFlags = O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC;
  if (!setup_.isolated()) {
    // posix_spawn, not fork: copying the page tables of a large sanitized test for every short
    // program cost more than the program itself.
    posix_spawn_file_actions_t actions;
    // File actions run in the order added: standard output must be open before standard error is
    // duplicated from it, and the directory changes last, so relative output paths resolve from
    // the caller's directory.
    posix_spawn_file_actions_init(&actions);
    if (input >= 0)
      posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
    else
      posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, setup_.output.empty() ? "/dev/null" : setup_.output.c_str(),
                                     outFlags & ~O_CLOEXEC, 0600);
    if (setup_.mergeStderr)
      posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    else if (!setup_.errorOutput.empty())
      posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, setup_.errorOutput.c_str(), outFlags & ~O_CLOEXEC, 0600);
    if (!setup_.dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, setup_.dir.c_str());
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // A signal mask survives exec; the empty one lets a SIGTERM from Stop reach the program.
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    // Default handling of every signal, whatever the test runner left ignored.
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigdefault(&attr, &all);
    // Group 0 means a new group whose id is the child's pid, which is why the other methods can
    // signal it as -pid_. It takes effect only with POSIX_SPAWN_SETPGROUP below.
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF |
                                        (setup_.ownGroup ? POSIX_SPAWN_SETPGROUP : 0));
    std::vector<std::string> args = setup_.argv, env = setup_.env.value_or(std::vector<std::string>{});
    std::vector<char*> argv, envp;
    for (std::string& a : args) argv.push_back(a.data());
    for (std::string& e : env) envp.push_back(e.data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawn returns its error instead of setting errno; on failure pid_ stays -1 and
    // started() is false.
    if (posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), setup_.env ? envp.data() : environ) == 0) pid_ = pid;
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  } else {
    // The parent opens the files, so a failed open travels to the child as -1; the child reports
    // it and exits with 127.
    const int out = open(setup_.output.empty() ? "/dev/null" : setup_.output.c_str(), outFlags, 0600);
    const int err = setup_.mergeStderr ? out : setup_.errorOutput.empty() ? -1 : open(setup_.errorOutput.c_str(), outFlags, 0600);
    const pid_t pid = fork();
    if (pid == 0) {
      // Ignored signals would stay ignored across exec. The calls for SIGKILL and SIGSTOP fail and
      // change nothing.
      for (int signal = 1; signal < NSIG; ++signal) ::signal(signal, SIG_DFL);
      sigset_t none;
      sigemptyset(&none);
      sigprocmask(SIG_SETMASK, &none, nullptr);
      if (setup_.ownGroup) setpgid(0, 0);
      const int in = input >= 0 ? input : open("/dev/null", O_RDONLY);
      if (in < 0 || dup2(in, STDIN_FILENO) < 0) ChildFail("stdin");
      if (out < 0 || dup2(out, STDOUT_FILENO) < 0) ChildFail("output");
      if (!setup_.mergeStderr && !setup_.errorOutput.empty() && err < 0) ChildFail("standard error");
      if (err >= 0 && dup2(err, STDERR_FILENO) < 0) ChildFail("standard error");
      plan.RunInChild();
    }
    if (out >= 0) close(out);
    // With merged output err is the same descriptor as out and must not be closed twice.
    if (err >= 0 && err != out) close(err);
    if (pid > 0) pid_ = pid;
  }
  // Only the anonymous file made here is closed; the caller keeps its own inputFd.
  if (input >= 0 && input != setup_.inputFd) close(input);
}

ChildProcess::~ChildProcess() {
  if (started() && !ended_) Stop(SIGTERM, milliseconds(10000));
}

bool ChildProcess::running() { return started() && !Wait(milliseconds(0)); }

bool ChildProcess::Wait(milliseconds limit) {
  // A program that did not start counts as ended, so no caller waits for it; exitCode() is then
  // -1.
  if (!started()) return true;
  if (ended_) return true;
  const Clock::time_point end = Clock::now() + limit;
  // A pidfd wakes the wait the moment the child ends: polling would add its period to every run.
  const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
  for (;;) {
    siginfo_t info{};
    // WNOWAIT leaves the dead leader unreaped, so its pid and group id cannot be reused before the
    // group is killed. A child still running gives r == 0 with si_pid 0.
    const int r = waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT);
    if ((r == 0 && info.si_pid == pid_) || (r < 0 && errno != EINTR)) {
      // The group outlives its leader only while the leader is not reaped: kill what is left first.
      if (r == 0 && setup_.ownGroup) kill(-pid_, SIGKILL);
      if (r < 0 || waitpid(pid_, &status_, 0) != pid_) status_ = -1;
      ended_ = true;
      break;
    }
    // The child has been checked once by now, so a limit of 0 is a plain poll.
    const long long left = std::chrono::duration_cast<milliseconds>(end - Clock::now()).count();
    if (left <= 0) break;
    if (pidfd >= 0) {
      pollfd p{pidfd, POLLIN, 0};
      poll(&p, 1, static_cast<int>(std::min<long long>(left, INT_MAX)));
    } else {
      // Without a pidfd it sleeps in steps of at most 5 ms: 3 ms left gives 3000 microseconds, 200
      // ms left gives 5000.
      usleep(static_cast<useconds_t>(std::min<long long>(left, 5)) * 1000);
    }
  }
  if (pidfd >= 0) close(pidfd);
  return ended_;
}

bool ChildProcess::Stop(int signal, milliseconds limit) {
  if (!started() || Wait(milliseconds(0))) return true;
  kill(setup_.ownGroup ? -pid_ : pid_, signal);
  if (Wait(limit)) return true;
  Kill();
  return false;
}

void ChildProcess::Kill() {
  if (!started() || ended_) return;
  kill(setup_.ownGroup ? -pid_ : pid_, SIGKILL);
  // A forked child creates its group itself, so right after the fork the group may not exist yet;
  // the direct signal reaches the child even then.
  kill(pid_, SIGKILL);
  if (waitpid(pid_, &status_, 0) != pid_) status_ = -1;
  ended_ = true;
}

// A status_ of -1 marks a failed wait and must not reach the wait macros. An exit with 3 gives
// exit code 3 and signal 0; death by SIGKILL gives -1 and 9, and a shell status of 128 + 9 = 137.
int ChildProcess::exitCode() const { return ended_ && status_ >= 0 && WIFEXITED(status_) ? WEXITSTATUS(status_) : -1; }
int ChildProcess::termSignal() const { return ended_ && status_ >= 0 && WIFSIGNALED(status_) ? WTERMSIG(status_) : 0; }
int ChildProcess::shellStatus() const { return termSignal() ? 128 + termSignal() : exitCode(); }

std::string ChildProcess::Output() const { return setup_.output.empty() ? "" : ReadWholeFile(setup_.output); }

ChildOutcome RunChild(ChildProgram setup, milliseconds limit) {
  // The pid separates processes and the counter separates runs within one; being atomic, it gives
  // parallel threads different file names.
  static std::atomic<unsigned> runs{0};
  const bool ownOutput = setup.output.empty();
  if (ownOutput)
    setup.output = (std::filesystem::temp_directory_path() /
                   ("qvu-run-" + std::to_string(getpid()) + "-" + std::to_string(runs++) + ".out"))
                      .string();
  ChildOutcome outcome;
  const Clock::time_point start = Clock::now();
  {
    // The inner scope destroys the child before its temporary output file is removed.
    ChildProcess child(setup);
    outcome.started = child.started();
    // A failed start also answers true here: finished is then true, started false and exitCode -1.
    outcome.finished = child.Wait(limit);
    if (!outcome.finished) {
      const auto ran = std::chrono::duration_cast<milliseconds>(Clock::now() - start);
      // The stacks first: the hung program and the servers as they stand.
      const std::string threads = ThreadStacks(child.pid()), servers = WatchedServersReport(true);
      child.Kill();
      outcome.hang = Joined(setup.argv) + "\nstill running after " + Seconds(ran) + ": killed\n--- its output:\n" +
                     child.Output() + "--- its threads:\n" + threads + servers;
    }
    // A run killed for its hang reports -1 twice, not the 137 of its SIGKILL.
    outcome.exitCode = outcome.finished ? child.exitCode() : -1;
    outcome.shellStatus = outcome.finished ? child.shellStatus() : -1;
    outcome.output = child.Output();
  }
  if (ownOutput) std::filesystem::remove(setup.output);
  return outcome;
}

bool CanIsolate() {
  ChildProgram probe;
  probe.argv = {"/bin/true"};
  probe.hostname = "qvu-probe";
  // With no such target RunInChild skips the bind itself, but still creates the mount namespace
  // and makes it private. A refused step ends the probe with 127.
  probe.binds = {{"/dev/null", "/nonexistent/qvu-probe"}};
  ChildProcess child(probe);
  return child.Wait() && child.exitCode() == 0;
}

}  // namespace qvutest
