// Reload of the management agent: SIGHUP to the process named in its pid file, sent only to a
// verified process. The pid file must be a regular file owned by root that no group or other
// user can change (opened without following links); the pid must lie in 2..pid_max; the live
// process must carry the agent's name; the signal goes through a process descriptor taken before
// the name is checked, so a recycled pid is never signalled.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "hxcfg_setting.h"
#include "src/common/sysroot/host_file.h"
#include "provider/mgmtcfg/hxctrl.h"
#include "src/common/sysroot/qvu_sysroot.h"

namespace {

constexpr char kPidFile[] = "/var/run/qarnMgmtAgent.pid";

int RealSignal(int pidfd, int, int signal) {
  return static_cast<int>(syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0));
}

HxctrlSignalHook g_signal = RealSignal;

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

// Reads a small text file of the live system; false when it cannot be read.
bool ReadLive(const std::string& path, char* out, size_t size) {
  Fd fd(qvu::OpenHostFile(path));
  if (fd.get() < 0) return false;
  const ssize_t n = read(fd.get(), out, size - 1);
  if (n < 0) return false;
  out[n] = '\0';
  return true;
}

long PidMax() {
  char text[32];
  if (!ReadLive("/proc/sys/kernel/pid_max", text, sizeof text)) return 32768;
  return std::strtol(text, nullptr, 10);
}

}  // namespace

void HxctrlSetSignalHook(HxctrlSignalHook hook) { g_signal = hook ? hook : RealSignal; }

extern "C" int hxctrlRecycleAgent(void) {
  Fd file(open(qvu::SysPath(kPidFile).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  if (file.get() < 0) return -2;
  struct stat st;
  if (fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != 0 ||
      (st.st_mode & (S_IWGRP | S_IWOTH)))
    return -1;
  char text[32];
  const ssize_t n = read(file.get(), text, sizeof text - 1);
  if (n < 0) return -2;
  if (n == 0) return -1;  // the file opened but holds no number
  text[n] = '\0';
  unsigned pid = 0;
  if (std::sscanf(text, "%u", &pid) != 1) return -1;
  if (pid < 2 || pid > static_cast<unsigned long>(PidMax())) return -1;
  Fd pidfd(static_cast<int>(syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0)));
  if (pidfd.get() < 0) return -1;
  char comm[64];
  if (!ReadLive("/proc/" + std::to_string(pid) + "/comm", comm, sizeof comm)) return -1;
  comm[std::strcspn(comm, "\n")] = '\0';
  if (std::strcmp(comm, HXCTRL_AGENT_NAME) != 0) return -1;
  return g_signal(pidfd.get(), static_cast<int>(pid), SIGHUP) == 0 ? 0 : -1;
}
