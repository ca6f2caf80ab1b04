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

}  // namespace cimtest
