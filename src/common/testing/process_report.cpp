/*
 * Gathers text for hang reports: file tails, gdb thread stacks and the logs of servers registered
 * by pid. WatchServer and UnwatchServer edit one process-wide map under a mutex;
 * WatchedServersReport copies that map and builds a ServerReport for each pid that still answers.
 */
#include "src/common/testing/process_report.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "src/common/process/run_program.h"

namespace qvutest {

namespace {

std::mutex gWatchedMu;
std::map<pid_t, std::string>& Watched() {
  static auto* servers = new std::map<pid_t, std::string>;  // outlives static servers' destructors
  return *servers;
}

}  // namespace

// The marker comes on top of `max`: ten bytes with a max of 4 give "[... 6 bytes before]", a
// newline and the last four bytes.
std::string Tail(const std::string& text, std::size_t max) {
  return text.size() <= max ? text
                            : "[... " + std::to_string(text.size() - max) + " bytes before]\n" + text.substr(text.size() - max);
}

std::string Seconds(std::chrono::milliseconds ms) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f s", static_cast<double>(ms.count()) / 1000);
  return text;
}

// A file that cannot be opened reads as empty text, so a report still gets built.
std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string ThreadStacks(pid_t pid) {
  if (access("/usr/bin/gdb", X_OK) != 0) return "(no /usr/bin/gdb to show the threads)\n";
  qvu::RunOptions options;
  // Bounds gdb itself, so that a report about a hang does not hang in turn.
  options.timeoutMs = 60000;
  options.mergeStderr = true;
  return qvu::RunProgramOutsideSimulation({"/usr/bin/gdb", "-batch", "-nx", "-p", std::to_string(pid), "-ex", "thread apply all bt"},
                         options)
      .output;
}

void WatchServer(pid_t pid, const std::string& log) {
  std::lock_guard<std::mutex> lock(gWatchedMu);
  Watched()[pid] = log;
}

void UnwatchServer(pid_t pid) {
  std::lock_guard<std::mutex> lock(gWatchedMu);
  Watched().erase(pid);
}

std::string ServerReport(pid_t pid, const std::string& log, bool threads) {
  std::string text = "--- cimserver " + std::to_string(pid) + ", log " + log + ":\n" + Tail(ReadWholeFile(log), 256 * 1024);
  if (threads) text += "--- its threads:\n" + ThreadStacks(pid);
  return text;
}

std::string WatchedServersReport(bool threads) {
  std::map<pid_t, std::string> servers;
  {
    // The lock covers the copy alone: reading logs and running gdb can take minutes, and servers
    // must be able to register meanwhile.
    std::lock_guard<std::mutex> lock(gWatchedMu);
    servers = Watched();
  }
  std::string text;
  for (const auto& [pid, log] : servers)
    if (kill(pid, 0) == 0) text += ServerReport(pid, log, threads);
  return text;
}

}  // namespace qvutest
