#pragma once
// Runs programs for end-to-end tests: argument vectors (no shell), captured output, a clean
// environment, and a cimserver child that is always stopped.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace cimserver_test {

struct RunResult {
  int exitCode = -1;  // -1: killed by a signal
  std::string out;
  std::string err;
};

inline std::vector<char*> Argv(std::vector<std::string>& args) {
  std::vector<char*> v;
  for (auto& a : args) v.push_back(a.data());
  v.push_back(nullptr);
  return v;
}

// Environment of a child: just PATH, so no proxy or locale setting of the caller leaks in.
inline char** CleanEnv() {
  static std::string path = "PATH=/usr/bin:/bin:/usr/sbin:/sbin";
  static char* env[] = {path.data(), nullptr};
  return env;
}

inline RunResult RunProgram(std::vector<std::string> args, const std::string& input = "") {
  int in[2], out[2], err[2];
  EXPECT_EQ(pipe2(in, O_CLOEXEC) | pipe2(out, O_CLOEXEC) | pipe2(err, O_CLOEXEC), 0);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    auto argv = Argv(args);
    execve(argv[0], argv.data(), CleanEnv());
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  close(err[1]);
  if (!input.empty()) {
    EXPECT_EQ(write(in[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
  }
  close(in[1]);
  RunResult r;
  pollfd p[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  int open = 2;
  while (open) {
    poll(p, 2, -1);
    for (int i = 0; i < 2; ++i) {
      if (p[i].fd < 0 || !(p[i].revents & (POLLIN | POLLHUP))) continue;
      char buf[4096];
      ssize_t n = read(p[i].fd, buf, sizeof buf);
      if (n <= 0) {
        close(p[i].fd);
        p[i].fd = -1;
        --open;
      } else {
        (i ? r.err : r.out).append(buf, static_cast<size_t>(n));
      }
    }
  }
  int status = 0;
  waitpid(pid, &status, 0);
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// A cimserver in the foreground; ready once it printed its "serving on" line.
class ServerProcess {
 public:
  explicit ServerProcess(std::vector<std::string> args) {
    int out[2];
    EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], 1);
      auto argv = Argv(args);
      execve(argv[0], argv.data(), CleanEnv());
      _exit(127);
    }
    close(out[1]);
    out_ = out[0];
    char c;
    while (read(out_, &c, 1) == 1 && c != '\n') ready_ += c;
  }
  ~ServerProcess() { Stop(); }

  const std::string& ReadyLine() const { return ready_; }
  int Port() const {
    size_t colon = ready_.rfind("127.0.0.1:");
    return colon == std::string::npos ? -1 : std::stoi(ready_.substr(colon + 10));
  }
  // SIGTERM; returns the exit code (-1 when it died of a signal).
  int Stop() {
    if (pid_ <= 0) return exit_;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    close(out_);
    pid_ = -1;
    exit_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return exit_;
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  int exit_ = -1;
  std::string ready_;
};

}  // namespace cimserver_test
