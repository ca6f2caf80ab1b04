#pragma once
// A program on a pseudo-terminal, answering its prompts as a user types.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "src/common/testing/child_process.h"

namespace qvutest {

// One exchange of a terminal dialogue: wait for `prompt` in the output (none: type at once; for a
// secret, also until the terminal stops echoing, within a few seconds), note whether it echoes,
// then type `answer` and Enter ("\x04" alone: end of input; `asTyped`: the answer alone).
struct TerminalStep {
  TerminalStep(std::string p = {}, std::string a = {}, bool s = false, bool t = false)
      : prompt(std::move(p)), answer(std::move(a)), secret(s), asTyped(t) {}
  std::string prompt;
  std::string answer;
  bool secret = false;
  bool asTyped = false;
  // Run once the prompt appeared, before the answer is typed: for a test that changes what the
  // program works on between its question and the answer.
  std::function<void()> beforeAnswer;
};

struct TerminalRun {
  int exitStatus = -1;            // exit code, or 128 + the signal
  std::string transcript;         // what the terminal showed
  std::vector<bool> echoAtStep;   // echo state when each answer was typed
  bool echoAtEnd = false;         // echo state once the program ended
  bool complete = false;          // every prompt appeared
};

// Runs the program of `setup` (its argument vector, environment, folder and namespaces; input and
// output are the terminal) and answers its prompts in order. A program that shows nothing for 30
// seconds while a prompt is awaited, or keeps running that long after the last, is killed.
TerminalRun RunInTerminal(const ChildProgram& setup, const std::vector<TerminalStep>& steps);

}  // namespace qvutest
