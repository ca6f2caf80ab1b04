#pragma once
// The optional port-number word of -portal -add and -target -login. A word of digits that is no
// TCP port is refused before anything is sent; any other word may be a login option standing
// there, so the default port is kept and the user is told which port is used.
#include <string>

#include "cli/input_checks.h"
#include "cli/operation_call.h"

namespace qvucli {

inline constexpr const char* kDefaultIscsiPort = "3260";

// Sets `port` from `word`; false (after the message) when the word is refused.
inline bool TakePortWord(const std::string& word, std::string& port) {
  if (IsTcpPort(word)) {
    port = word;
    return true;
  }
  ShowMessage(0x700C);
  if (isValidPortNumber(word) == 0) return false;
  port = kDefaultIscsiPort;
  ShowMessage(0x701B);
  return true;
}

}  // namespace qvucli
