#pragma once
// What a test shows when a program it started hangs: the tail of a log, the stacks of a process's
// threads, and the logs of the long-running programs (servers) that are up at that moment.
#include <sys/types.h>

#include <chrono>
#include <string>

namespace qvutest {

// The last `max` bytes of a text, marked as cut when it was longer.
std::string Tail(const std::string& text, std::size_t max);
// "12.3 s"
std::string Seconds(std::chrono::milliseconds ms);
std::string ReadWholeFile(const std::string& path);
// The stacks of every thread of a process, when gdb is installed to read them.
std::string ThreadStacks(pid_t pid);

// Servers register while they run, so that any hang report shows where they stand.
void WatchServer(pid_t pid, const std::string& log);
void UnwatchServer(pid_t pid);
// One server's log (and threads): "--- cimserver PID, log PATH:" and the log's tail.
std::string ServerReport(pid_t pid, const std::string& log, bool threads);
// Every watched server that still runs, as ServerReport shows it.
std::string WatchedServersReport(bool threads);

}  // namespace qvutest
