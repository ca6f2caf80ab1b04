// The word checks of qvucli's commands: every check reads the same word, and what they accept
// must hold together (an accepted address has a canonical form that is accepted again and keeps
// its form; an accepted port word is a number 1-65535; an accepted name has no blank or "/").
// The input's lines are also a command line for the parser and its word rule: a refused word is
// one after the command's keywords; a word read for display is no longer than its bytes. The trace
// switch is taken out of them first, as qvucli takes it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <vector>

#include "cli/command_parser.h"
#include "cli/command_table.h"
#include "cli/console_output.h"
#include "cli/input_checks.h"

namespace {

// The lines of the input as the words of a command line after the program name (a few).
void CheckCommandLine(const std::string& input) {
  std::vector<std::string> words{"qvucli"};
  std::string::size_type start = 0;
  while (words.size() < 16 && start <= input.size()) {
    const std::string::size_type end = input.find('\n', start);
    words.push_back(input.substr(start, end == std::string::npos ? std::string::npos : end - start).c_str());
    if (end == std::string::npos) break;
    start = end + 1;
  }
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  // The trace switch leaves, as main takes it, every other word in its order and nothing else.
  int argc = static_cast<int>(words.size());
  const bool traced = qvucli::TakeTraceSwitch(argc, argv.data());
  std::vector<std::string> others{words.front()};
  for (size_t i = 1; i < words.size(); ++i)
    if (words[i] != "-debug") others.push_back(words[i]);
  if (traced != (others.size() != words.size()) || argc != static_cast<int>(others.size()) || argv[argc] != nullptr)
    std::abort();
  for (int i = 0; i < argc; ++i)
    if (others[static_cast<size_t>(i)] != argv[static_cast<size_t>(i)]) std::abort();
  const qvucli::CommandSpec* command = qvucli::FindCommand(checkCommand(argc, argv.data()));
  if (!command) std::abort();
  const qvucli::WordRefusal refusal = qvucli::RefusedWord(*command, argc, argv.data());
  if (refusal.word != 0 && (refusal.word < 2 || refusal.word >= argc || !command->words)) std::abort();
  if (refusal.word != 0 && refusal.message == 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string word(reinterpret_cast<const char*>(data), size);
  const std::string terminated = word.c_str();  // what a command-line word can hold
  isValidDigit(terminated.c_str());
  isValidSessionIDList(word);
  isValidPortNumber(word);
  isValidValue(word, 0, 4094);

  const std::string canonical = qvucli::CanonicalIP(word);
  if (!canonical.empty() && (qvucli::CanonicalIP(canonical) != canonical || isValidIP(canonical) != isValidIP(word)))
    std::abort();
  if (qvucli::IsTcpPort(word)) {
    const long port = std::strtol(word.c_str(), nullptr, 10);
    if (port < 1 || port > 65535) std::abort();
  }
  const std::wstring shown = CLI_TypedToWstring(word);
  if (shown.size() > word.size()) std::abort();
  for (wchar_t c : shown)
    if (static_cast<unsigned long>(c) > 0x10FFFF) std::abort();
  qvucli::LooksLikeOption(terminated);
  CheckCommandLine(word);

  std::string name = word;
  if (qvucli::IsIscsiName(name) &&
      (name.size() > 223 || name.find_first_of(" /\t\n") != std::string::npos))
    std::abort();
  return 0;
}
