#pragma once
// The place of the login options on a command line (-portal -add, -target -login,
// -setinitiator): a word there that begins with "-" and is no option is refused before anything
// is sent, since dropping it would send something else than the user asked for.
#include <string>

#include "cli/input_checks.h"
#include "cli/operation_call.h"

namespace qvucli {

// False (after the message naming the word) when a word from argv[first] on is refused.
inline bool LoginOptionWordsAccepted(int argc, char** argv, int first) {
  const std::string word = UnknownLoginOption(argc, argv, first);
  if (word.empty()) return true;
  ShowMessage(kMsgNotLoginOption, word);
  return false;
}

}  // namespace qvucli
