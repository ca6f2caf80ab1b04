// The word checks of qvucli's commands: every check reads the same word, and what they accept
// must hold together (an accepted address has a canonical form that is accepted again and keeps
// its form; an accepted port word is a number 1-65535; an accepted name has no blank or "/").
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "cli/input_checks.h"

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
  std::string name = word;
  if (qvucli::IsIscsiName(name) &&
      (name.size() > 223 || name.find_first_of(" /\t\n") != std::string::npos))
    std::abort();
  return 0;
}
