#include "src/common/process/run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string_view>

#include "src/common/sysroot/qvu_sysroot.h"

extern char** environ;

namespace qvu {
namespace {

// Where a root daemon may find the system's programs; the caller's PATH plays no part.
constexpr const char* kSystemDirs[] = {"/usr/local/sbin", "/usr/local/bin", "/usr/sbin",
                                       "/usr/bin",        "/sbin",          "/bin"};

// How long a call first waits for the child's end without reading its output.
constexpr int kQuietWaitMs = 5;

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { Close(); }
  int get() const { return fd_; }
  void Reset(int fd) {
    Close();
    fd_ = fd;
  }
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

bool IsExecutableFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

long long NowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

int WaitStatus(pid_t pid, int flags) {
  int status = 0;
  pid_t got;
  while ((got = ::waitpid(pid, &status, flags)) < 0 && errno == EINTR) {
  }
  if (got == 0) return -2;  // still running
  if (got < 0) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Kills everything the child started in its process group, and reaps the child itself.
int KillGroupAndReap(pid_t pid, bool childReaped, int exitStatus) {
  ::kill(-pid, SIGKILL);
  return childReaped ? exitStatus : WaitStatus(pid, 0);
}

// The child starts with default signal handling and nothing blocked, whatever the calling
// thread of a server had set up. Every signal is named: besides resetting what the caller ignored,
// this spares the child a query of each disposition before setting it.
void PrepareAttributes(posix_spawnattr_t* attr) {
  posix_spawnattr_init(attr);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(attr, &none);
  sigset_t all;
  sigfillset(&all);
  posix_spawnattr_setsigdefault(attr, &all);
  posix_spawnattr_setpgroup(attr, 0);
  posix_spawnattr_setflags(attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK |
                                     POSIX_SPAWN_SETSIGDEF);
}

ProcessResult Start(const std::string& path, const std::vector<std::string>& argv, const RunOptions& options);

}  // namespace

std::string FindStandIn(const std::string& name) {
  if (name.empty() || name.find('/') != std::string::npos) return {};
  // An empty entry would mean the working directory, which a daemon must never search.
  const char* sim = std::getenv("QVU_SIM_BIN");
  std::string_view dirs(sim ? sim : "");
  while (!dirs.empty()) {
    const size_t colon = dirs.find(':');
    const std::string_view dir = dirs.substr(0, colon);
    dirs = colon == std::string_view::npos ? std::string_view() : dirs.substr(colon + 1);
    if (dir.empty()) continue;
    std::string candidate = std::string(dir) + "/" + name;
    if (IsExecutableFile(candidate)) return candidate;
  }
  return {};
}

namespace {

// True when `path` names a file directly inside one of QVU_SIM_BIN's folders.
bool InStandInFolder(const std::string& path) {
  const size_t slash = path.rfind('/');
  std::string_view folder = std::string_view(path).substr(0, slash);
  while (folder.size() > 1 && folder.back() == '/') folder.remove_suffix(1);
  const char* sim = std::getenv("QVU_SIM_BIN");
  std::string_view dirs(sim ? sim : "");
  while (!dirs.empty()) {
    const size_t colon = dirs.find(':');
    std::string_view dir = dirs.substr(0, colon);
    dirs = colon == std::string_view::npos ? std::string_view() : dirs.substr(colon + 1);
    while (dir.size() > 1 && dir.back() == '/') dir.remove_suffix(1);
    if (!dir.empty() && dir == folder) return true;
  }
  return false;
}

}  // namespace

std::string FindProgram(const std::string& name) {
  if (name.empty()) return {};
  const bool byPath = name.find('/') != std::string::npos;
  // Outside a simulation QVU_SIM_BIN is unset (it would make the run a simulated one): the
  // machine's own programs.
  if (!SimulatedRun()) return byPath ? name : FindMachineProgram(name);
  // A simulated run starts the simulation's programs alone, named or given by path (a restart's
  // "/sbin/init" is init's stand-in): the machine's own act on the machine's records, devices
  // and run level. A refused simulation starts nothing.
  if (!SimulationFault().empty()) return {};
  if (!byPath) return FindStandIn(name);
  if (InStandInFolder(name)) return IsExecutableFile(name) ? name : std::string();
  return FindStandIn(name.substr(name.rfind('/') + 1));
}

std::string FindMachineProgram(const std::string& name) {
  if (name.empty() || name.find('/') != std::string::npos) return {};
  for (const char* dir : kSystemDirs) {
    std::string candidate = std::string(dir) + "/" + name;
    if (IsExecutableFile(candidate)) return candidate;
  }
  return {};
}

ProcessResult RunProgram(const std::vector<std::string>& argv, const RunOptions& options) {
  if (argv.empty()) return {};
  const std::string path = FindProgram(argv[0]);
  if (path.empty()) {
    ProcessResult result;
    // A refused simulation starts nothing, whatever the host has: that is its fault, not a
    // missing program's.
    result.missing = !SimulatedRun() || SimulationFault().empty();
    return result;
  }
  return Start(path, argv, options);
}

ProcessResult RunProgramOutsideSimulation(const std::vector<std::string>& argv, const RunOptions& options) {
  if (argv.empty() || argv[0].find('/') == std::string::npos) return {};
  return Start(argv[0], argv, options);
}

namespace {

ProcessResult Start(const std::string& path, const std::vector<std::string>& argv, const RunOptions& options) {
  ProcessResult result;
  if (path.empty()) return result;

  int outPipe[2];
  if (::pipe2(outPipe, O_CLOEXEC) != 0) return result;
  Fd outRead(outPipe[0]), outWrite(outPipe[1]);
  ::fcntl(outRead.get(), F_SETFL, O_NONBLOCK);
  // Input travels over a socket so that a child that stops reading cannot raise SIGPIPE here.
  Fd inParent, inChild;
  if (!options.input.empty()) {
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return result;
    inParent.Reset(pair[0]);
    inChild.Reset(pair[1]);
    ::fcntl(inParent.get(), F_SETFL, O_NONBLOCK);
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (inChild.get() >= 0)
    posix_spawn_file_actions_adddup2(&actions, inChild.get(), STDIN_FILENO);
  else
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, outWrite.get(), STDOUT_FILENO);
  if (options.mergeStderr)
    posix_spawn_file_actions_adddup2(&actions, outWrite.get(), STDERR_FILENO);
  else
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  // Descriptors the caller left inheritable (a server's sockets) stay with the caller.
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  posix_spawnattr_t attr;
  PrepareAttributes(&attr);

  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = ::posix_spawn(&pid, path.c_str(), &actions, &attr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  outWrite.Close();
  inChild.Close();
  if (spawned != 0) {
    // The exec's own refusal: no file there (any more), or none that can be run.
    result.missing = spawned == ENOENT || spawned == EACCES || spawned == ENOEXEC || spawned == ENOTDIR ||
                     spawned == ELOOP;
    return result;
  }
  result.started = true;

  // Without a process descriptor (old kernels) the child's end is polled for.
  Fd exitFd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
  const long long deadline = NowMs() + std::max(options.timeoutMs, 0);
  // Most programs end long before their output could fill the pipe: waiting for the end alone
  // first wakes this thread once instead of at each write, at the pipe's close and at the exit.
  // A child that fills the pipe sooner waits at most this long for its reader.
  if (exitFd.get() >= 0 && inParent.get() < 0) {
    pollfd end = {exitFd.get(), POLLIN, 0};
    const long long left = std::max(deadline - NowMs(), 0LL);
    ::poll(&end, 1, static_cast<int>(std::min<long long>(kQuietWaitMs, left)));
  }
  size_t written = 0;
  bool outputOpen = true, reaped = false;
  char buffer[65536];
  while (outputOpen || !reaped) {
    const long long remaining = deadline - NowMs();
    if (remaining <= 0) {
      result.timedOut = true;
      result.exitStatus = KillGroupAndReap(pid, reaped, result.exitStatus);
      return result;
    }
    pollfd fds[3];
    nfds_t count = 0;
    if (outputOpen) fds[count++] = {outRead.get(), POLLIN, 0};
    if (inParent.get() >= 0) fds[count++] = {inParent.get(), POLLOUT, 0};
    if (!reaped && exitFd.get() >= 0) fds[count++] = {exitFd.get(), POLLIN, 0};
    int wait = static_cast<int>(std::min<long long>(remaining, 1 << 30));
    if (!reaped && exitFd.get() < 0) wait = std::min(wait, 5);
    if (::poll(fds, count, wait) < 0 && errno != EINTR) {
      result.exitStatus = KillGroupAndReap(pid, reaped, result.exitStatus);
      result.started = false;
      return result;
    }
    if (outputOpen) {
      const size_t room = options.outputCap + 1 - result.output.size();
      const ssize_t n = ::read(outRead.get(), buffer, std::min(room, sizeof buffer));
      if (n > 0) {
        result.output.append(buffer, static_cast<size_t>(n));
        if (result.output.size() > options.outputCap) {
          result.outputTooLarge = true;
          result.output.clear();
          result.exitStatus = KillGroupAndReap(pid, reaped, result.exitStatus);
          return result;
        }
      } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        outputOpen = false;
      }
    }
    if (inParent.get() >= 0) {
      const ssize_t n = ::send(inParent.get(), options.input.data() + written,
                               options.input.size() - written, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n > 0) written += static_cast<size_t>(n);
      if ((n < 0 && errno != EAGAIN && errno != EINTR) || written == options.input.size())
        inParent.Close();  // the end of input, or a child that no longer reads
    }
    if (!reaped) {
      const int status = WaitStatus(pid, WNOHANG);
      if (status != -2) {
        reaped = true;
        result.exitStatus = status;
      }
    }
  }
  return result;
}

}  // namespace

}  // namespace qvu
