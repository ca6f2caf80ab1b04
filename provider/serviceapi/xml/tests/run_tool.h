// Runs a real Debian tool for a test (no shell): its exit code, or -1 when it cannot run.
#pragma once

#include <string>
#include <vector>

namespace qvu::serviceapi::test {

// With `stdoutPath`, the tool's standard output goes to that file.
int RunTool(const std::vector<std::string>& args, const std::string& stdoutPath = "");

}  // namespace qvu::serviceapi::test
