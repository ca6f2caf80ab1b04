// Programs that the end-to-end tests start: a run with exactly the given environment and its
// output, and the exec of a forked child.
#pragma once

#include <string>
#include <vector>

namespace cimtest {

struct Outcome {
    int rc = -1;
    std::string out;  // standard output, then standard error
};

// In a forked child: runs the program with exactly this environment.
[[noreturn]] void ExecOrExit(std::vector<std::string>& args, std::vector<std::string>& env);
// Runs the program and waits for it; the input, when given, is its standard input.
Outcome Exec(std::vector<std::string> args, std::vector<std::string> env, const std::string& input = "");

// A fresh server folder from the template (mkdtemp): a copy of the default host's generated root
// in root/ (device nodes do not copy; no class reads them) and a password file giving each user
// the password "pw", hashed cheaply (the tests log in many times). Empty when a step failed.
std::string MakeServerDir(const std::string& tmpl, const std::vector<std::string>& users);

// Starts cimserver with the provider on dir/root (sim/hosts/<simHost>'s description), named `host`
// in a host-name namespace of its own and leading its own process group, its output in
// dir/server.out. Answers the server's pid; `port` is its HTTP port once it listens (empty when
// it did not within a minute).
int StartCimServer(const std::string& dir, const std::string& host, std::string& port,
                   const std::string& simHost = "default");

}  // namespace cimtest
