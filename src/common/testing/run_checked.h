#pragma once
// Tests start programs through the product's runner as well: an argument vector and no shell, and
// a time-out, so that a hung tool fails its test with its command instead of holding the test
// until ctest's limit.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "src/common/process/run_program.h"

namespace qvutest {

// Far above any tool's normal time, also for sanitized programs on a loaded machine.
constexpr int kTimeoutMs = 120000;

// Standard error goes with the output unless the test reads standard output alone.
inline qvu::RunOptions Options(bool mergeStderr = true, std::string input = {}) {
  qvu::RunOptions options;
  options.timeoutMs = kTimeoutMs;
  options.mergeStderr = mergeStderr;
  options.input = std::move(input);
  return options;
}

// One of the machine's tools that a test uses as an oracle or a helper (xmllint, base64, python3),
// or a program given by its path: found in the system directories and started outside the
// simulation, whatever seams the calling shell exported. A test's own helpers are never looked
// for among the stand-ins.
inline qvu::ProcessResult RunMachineTool(std::vector<std::string> argv, const qvu::RunOptions& options = Options()) {
  if (argv.empty()) return {};
  if (argv[0].find('/') == std::string::npos) argv[0] = qvu::FindMachineProgram(argv[0]);
  if (argv[0].empty()) return {};
  return qvu::RunProgramOutsideSimulation(argv, options);
}

// A program the product would start (a stand-in on a simulated host) runs as the product would
// run it; any other is one of the machine's tools that the test uses as an oracle.
inline qvu::ProcessResult Run(const std::vector<std::string>& argv, const qvu::RunOptions& options = Options()) {
  if (argv.empty() || !qvu::FindProgram(argv[0]).empty()) return qvu::RunProgram(argv, options);
  return RunMachineTool(argv, options);
}

// The command as one line, words with blanks or quotes in single quotes.
inline std::string CommandLine(const std::vector<std::string>& argv) {
  std::string line;
  for (const std::string& word : argv) {
    if (!line.empty()) line += ' ';
    if (!word.empty() && word.find_first_of(" \t\n'\"\\$`|&;<>()*?") == std::string::npos) {
      line += word;
      continue;
    }
    line += '\'';
    for (char c : word) line += c == '\'' ? std::string("'\\''") : std::string(1, c);
    line += '\'';
  }
  return line;
}

// The command, how it ended and what it printed.
inline std::string Describe(const std::vector<std::string>& argv, const qvu::ProcessResult& r) {
  std::string how;
  if (!r.started)
    how = "did not start";
  else if (r.timedOut)
    how = "was killed after " + std::to_string(kTimeoutMs / 1000) + " s";
  else if (r.outputTooLarge)
    how = "printed more than the runner keeps";
  else if (r.exitStatus < 0)
    how = "ended by a signal";
  else
    how = "exited with " + std::to_string(r.exitStatus);
  return CommandLine(argv) + " " + how + (r.output.empty() ? "" : ":\n" + r.output);
}

// A run whose output and status the test reads itself: one that did not start, was killed at the
// time-out or printed past the cap fails the test, naming the command.
inline qvu::ProcessResult RunToEnd(const std::vector<std::string>& argv, const qvu::RunOptions& options = Options()) {
  qvu::ProcessResult r = Run(argv, options);
  EXPECT_TRUE(r.started && !r.timedOut && !r.outputTooLarge) << Describe(argv, r);
  return r;
}

// Succeeds when the program ran and exited with 0.
inline ::testing::AssertionResult Succeeds(const std::vector<std::string>& argv,
                                           const qvu::RunOptions& options = Options()) {
  const qvu::ProcessResult r = Run(argv, options);
  return (r.ok() ? ::testing::AssertionSuccess() : ::testing::AssertionFailure()) << Describe(argv, r);
}

// Succeeds when the program ran to its end and exited with a status other than 0.
inline ::testing::AssertionResult Fails(const std::vector<std::string>& argv,
                                        const qvu::RunOptions& options = Options()) {
  const qvu::ProcessResult r = Run(argv, options);
  const bool failed = r.started && !r.timedOut && !r.outputTooLarge && r.exitStatus > 0;
  return (failed ? ::testing::AssertionSuccess() : ::testing::AssertionFailure()) << Describe(argv, r);
}

// A test's command line split at blanks, for helpers whose callers write one line of words (file
// names of the tests' own folders hold no blank). Nothing of a shell is understood: quotes,
// redirections or pipes in a line are a fault of the test.
inline std::vector<std::string> Words(const std::string& line) {
  if (line.find_first_of("'\"<>|&;$`") != std::string::npos)
    ADD_FAILURE() << "shell syntax in a command line that no shell reads: " << line;
  std::vector<std::string> words;
  std::string word;
  for (char c : line + ' ') {
    if (c != ' ' && c != '\t' && c != '\n') {
      word += c;
    } else if (!word.empty()) {
      words.push_back(word);
      word.clear();
    }
  }
  return words;
}

}  // namespace qvutest
