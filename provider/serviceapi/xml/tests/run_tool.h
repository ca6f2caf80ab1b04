// Runs a real Debian tool for a test (no shell): its exit code, or -1 when it cannot run.
#pragma once

#include <string>
#include <vector>

namespace qvu::serviceapi::test {

// With `stdoutPath`, the tool's standard output goes to that file.
int RunTool(const std::vector<std::string>& args, const std::string& stdoutPath = "");

// Whether `xmllint --noout` accepts every document (each written to a file of a private folder).
bool XmllintAccepts(const std::vector<std::string>& documents);

}  // namespace qvu::serviceapi::test
