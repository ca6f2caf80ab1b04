// The CIM end-to-end tests' names for the test fixture (src/common/testing): a run with exactly
// the given environment and its output, and the CIM servers the tests talk to, known by pid.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include "src/common/testing/child_process.h"

namespace cimtest {

struct Outcome {
    int rc = -1;
    std::string out;  // standard output, then standard error
};

inline constexpr std::chrono::milliseconds kExecLimit = qvutest::kRunLimit;

// Runs the program with exactly this environment and waits for it; the input, when given, is its
// standard input. A program still running after `limit` is killed (rc -1) and the test fails with
// the command, how long it ran, its output so far, and the logs and threads of the running servers.
Outcome Exec(std::vector<std::string> args, std::vector<std::string> env, const std::string& input = "",
             std::chrono::milliseconds limit = kExecLimit);

// A fresh server folder from the template (mkdtemp): the default host's root generated into
// root/, and a password file giving each user the password "pw". Empty when a step failed.
std::string MakeServerDir(const std::string& tmpl, const std::vector<std::string>& users);

// Starts cimserver with the provider on dir/root (the default host's description, or `hostXml`
// when given), named `host` in a host-name namespace of its own, its verbose log in
// dir/server.out. Answers the server's pid; `port` is its HTTP port once it listens (empty when it
// did not within a minute).
pid_t StartCimServer(const std::string& dir, const std::string& host, std::string& port,
                     const std::string& hostXml = "");
// Stops a server that StartCimServer started. One that has not ended after `limit` fails the test
// with its log and threads, and is killed.
void StopCimServer(pid_t server, std::chrono::milliseconds limit = kExecLimit);

}  // namespace cimtest
