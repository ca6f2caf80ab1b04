/*
 * Runs a program with posix_spawnp and, when asked, collects its output. RunCapture builds the
 * argument array and the stream redirections, starts the child, lets Drain empty the pipe to end
 * of file, and only then calls waitpid. Waiting before draining could hang both sides once the
 * pipe is full. A result of true needs a complete read as well as exit status 0.
 */
#include "command_capture.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace hxmodel {
namespace {

// Reads everything from fd; keeps the first size - 1 bytes. False on a read error.
bool Drain(int fd, char* buffer, unsigned size) {
  unsigned kept = 0;
  char scratch[4096];
  for (;;) {
    char* target = scratch;
    size_t room = sizeof scratch;
    // Once size - 1 bytes are kept, reads go to scratch, so the last byte zeroed by RunCapture
    // stays as terminator: a size of 8 keeps 7 bytes.
    if (size > 0 && kept < size - 1) {
      target = buffer + kept;
      room = size - 1 - kept;
    }
    const ssize_t n = read(fd, target, room);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return true;
    if (target != scratch) kept += static_cast<unsigned>(n);
  }
}

}  // namespace

bool RunCapture(const std::vector<std::string>& argv, char* buffer, unsigned size, bool readOutput,
                int* exitStatus) {
  if (exitStatus) *exitStatus = -1;
  if (!buffer) return false;
  if (size > 0) std::memset(buffer, 0, size);
  if (argv.empty() || argv[0].empty()) return false;

  // The pointers borrow the strings in argv, and the closing null marks the end of the array for
  // posix_spawnp.
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  int pipeFds[2] = {-1, -1};
  const bool capture = readOutput && size > 0;
  if (capture && pipe2(pipeFds, O_CLOEXEC) != 0) return false;

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (capture) {
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  }
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);

  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop its write end before Drain, or read would never report end of file.
  if (capture) close(pipeFds[1]);
  if (spawned != 0) {
    if (capture) close(pipeFds[0]);
    return false;
  }

  bool readOk = true;
  if (capture) {
    readOk = Drain(pipeFds[0], buffer, size);
    close(pipeFds[0]);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  if (exitStatus && WIFEXITED(status)) *exitStatus = WEXITSTATUS(status);
  return readOk && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace hxmodel
