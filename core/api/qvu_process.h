#pragma once
// Runs an outside program without a shell: arguments are separate texts, the program is found
// on PATH, its standard output is captured through a pipe (no work files), its standard error
// is discarded.
#include <string>
#include <vector>

namespace qvu {

struct ProcessResult {
  bool started = false;  // false when the program could not be run at all
  int exitStatus = -1;   // exit code, or -1 when it did not exit normally
  std::string output;    // everything it wrote to standard output
};

ProcessResult RunProgram(const std::vector<std::string>& argv);

// Splits captured output into lines without their line ends.
std::vector<std::string> SplitLines(const std::string& text);

}  // namespace qvu
