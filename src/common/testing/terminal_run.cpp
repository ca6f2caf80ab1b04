#include "src/common/testing/terminal_run.h"

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace qvutest {

TerminalRun RunInTerminal(const ChildProgram& setup, const std::vector<TerminalStep>& steps) {
  TerminalRun result;
  const ExecPlan plan(setup);
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid < 0) return result;
  if (pid == 0) plan.RunInChild();
  const auto echoing = [&] {
    termios t{};
    return tcgetattr(master, &t) == 0 && (t.c_lflag & ECHO) != 0;
  };
  // Reads what the program shows until `wanted` appears after `from`, the program ends or
  // nothing comes for a long while.
  const auto readUntil = [&](const std::string& wanted, std::size_t from) {
    char buffer[4096];
    for (int idle = 0; idle < 300;) {
      if (!wanted.empty() && result.transcript.find(wanted, from) != std::string::npos) return true;
      pollfd p{master, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) {
        ++idle;
        continue;
      }
      const ssize_t n = read(master, buffer, sizeof buffer);
      if (n <= 0) return false;  // the program closed the terminal
      result.transcript.append(buffer, static_cast<std::size_t>(n));
    }
    return false;
  };
  std::size_t from = 0;
  result.complete = true;
  for (const TerminalStep& step : steps) {
    if (!step.prompt.empty()) {
      if (!readUntil(step.prompt, from)) {
        result.complete = false;
        break;
      }
      from = result.transcript.find(step.prompt, from) + step.prompt.size();
    }
    if (step.beforeAnswer) step.beforeAnswer();
    // A secret is typed only once the program has switched the echo off.
    for (int wait = 0; step.secret && echoing() && wait < 300; ++wait)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    result.echoAtStep.push_back(echoing());
    const std::string typed = step.asTyped || step.answer == "\x04" ? step.answer : step.answer + "\n";
    (void)!write(master, typed.data(), typed.size());
  }
  readUntil("", from);
  int status = 0;
  // A program still running half a minute after the terminal fell silent is not waited for
  // without end.
  pid_t reaped = 0;
  for (int wait = 0; (reaped = waitpid(pid, &status, WNOHANG)) == 0 && wait < 3000; ++wait)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (reaped == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  result.echoAtEnd = echoing();
  close(master);
  result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

}  // namespace qvutest
