// Programs that the end-to-end tests start: a run with exactly the given environment and its
// output, the exec of a forked child, and the CIM servers the tests talk to.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace cimtest {

struct Outcome {
    int rc = -1;
    std::string out;  // standard output, then standard error
};

// How long one program may run: far more than any takes in a sanitizer build on two loaded
// cores, far less than ctest's time-out, so that a hang is reported while its server still runs.
inline constexpr std::chrono::milliseconds kExecLimit{120000};

// In a forked child: runs the program with exactly this environment.
[[noreturn]] void ExecOrExit(std::vector<std::string>& args, std::vector<std::string>& env);
// Runs the program and waits for it; the input, when given, is its standard input. A program
// still running after `limit` is killed (rc -1) and the test fails with the command, how long it
// ran, its output so far, and the logs and threads of the running servers (ServerReport).
Outcome Exec(std::vector<std::string> args, std::vector<std::string> env, const std::string& input = "",
             std::chrono::milliseconds limit = kExecLimit);

// A fresh server folder from the template (mkdtemp): a copy of the default host's generated root
// in root/ (device nodes do not copy; no class reads them) and a password file giving each user
// the password "pw", hashed cheaply (the tests log in many times). Empty when a step failed.
std::string MakeServerDir(const std::string& tmpl, const std::vector<std::string>& users);

// Starts cimserver with the provider on dir/root (the default host's description, or `hostXml`
// when given), named `host` in a host-name namespace of its own and leading its own process group,
// its verbose log in dir/server.out. Answers the server's pid; `port` is its HTTP port once it
// listens (empty when it did not within a minute).
int StartCimServer(const std::string& dir, const std::string& host, std::string& port,
                   const std::string& hostXml = "");
// Stops a server that StartCimServer started and reaps it. One that has not ended after `limit`
// fails the test with its log and threads, and is killed.
void StopCimServer(pid_t server, std::chrono::milliseconds limit = kExecLimit);
// Each running server's log and, when gdb is installed and `threads`, its threads' stacks.
std::string ServerReport(bool threads);

}  // namespace cimtest
