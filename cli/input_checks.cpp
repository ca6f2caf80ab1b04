/*
 * Checks words from the command line and from prompts, and reads the prompted ones, secrets with
 * the echo off. Numeric checks go through InRange, and lists and addresses are first cut up by
 * Pieces. Results differ in sense: isValidDigit, isValidIP and isValidSessionIDList return 1 for
 * good text, isValidPortNumber and isValidValue return 0. Reading throws InputEnded once input
 * fails, which is what ends the loops that ask again. setLoginOptions changes only what its words
 * name, so setDefaultLoginOptions has to come before it.
 */
#include "cli/input_checks.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <iostream>
#include <sstream>
#include <vector>

#include "cli/command_parser.h"
#include "cli/console_output.h"
#include "src/common/iscsiadm/login_chap.h"
#include "src/common/text/iscsi_name.h"

namespace qvucli {

namespace {

// Pieces between `separator`s, empty ones skipped (as the C library's tokenizer does).
std::vector<std::string> Pieces(const std::string& text, char separator) {
  std::vector<std::string> out;
  std::string piece;
  std::istringstream in(text);
  while (std::getline(in, piece, separator))
    if (!piece.empty()) out.push_back(piece);
  return out;
}

// A decimal number in [lowest, highest]; leading zeros count for nothing.
bool InRange(const std::string& text, long lowest, long highest) {
  if (text.empty() || !isValidDigit(text.c_str())) return false;
  long value = 0;
  for (char c : text) {
    // The digit check above stops at an embedded NUL; the rest of the text must be digits too.
    if (c < '0' || c > '9') return false;
    const int digit = c - '0';
    // With highest 255 and value 25, a digit 5 passes (25 > 25 is false) and a digit 6 is refused
    // (25 > 24).
    if (value > (highest - digit) / 10) return false;  // past highest, before it can overflow
    value = value * 10 + digit;
  }
  // The upper bound is still needed: with highest 3, a first digit 5 gives (3 - 5) / 10 = 0, so
  // the test in the loop lets it through.
  return value >= lowest && value <= highest;
}

// Terminal echo switched off for the life of the object, restored on every path out and, if a
// signal ends the program meanwhile, before the signal takes effect.
class EchoOff {
 public:
  EchoOff() {
    // When input is not a terminal, active_ stays null and the destructor has nothing to undo.
    if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &saved_) != 0) return;
    termios quiet = saved_;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    // Set after saved_ is filled and before the handlers go in, because Restore reaches saved_
    // through it. Echo goes off last, when a signal can already be handled.
    active_ = this;
    for (int sig : kSignals) {
      struct sigaction action {};
      action.sa_handler = Restore;
      sigemptyset(&action.sa_mask);
      sigaction(sig, &action, &previous_[Index(sig)]);
    }
    tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
  }
  ~EchoOff() {
    if (active_ != this) return;
    // The reverse order: echo returns while the handlers are still installed, and active_ is
    // cleared last.
    tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
    for (int sig : kSignals) sigaction(sig, &previous_[Index(sig)], nullptr);
    active_ = nullptr;
  }
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;

 private:
  static constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
  static std::size_t Index(int sig) { return sig == SIGINT ? 0 : sig == SIGTERM ? 1 : 2; }
  // With the default action back in place, the raised signal takes effect when this handler
  // returns, so the program ends by that signal. Handlers saved in previous_ are not run.
  static void Restore(int sig) {
    if (active_) tcsetattr(STDIN_FILENO, TCSANOW, &active_->saved_);
    signal(sig, SIG_DFL);
    raise(sig);
  }
  // Static because a signal handler receives only the signal number. It holds one object, so two
  // must not be active at once.
  static inline EchoOff* volatile active_ = nullptr;
  termios saved_{};
  struct sigaction previous_[3] {};
};

void AskCredentials(unsigned long namePrompt, unsigned long secretPrompt, std::string& name,
                    std::string& secret) {
  // Asked again, as a secret is, for a name the login would refuse: the bounds are the login's own.
  AlignedDisplayForString(namePrompt, "", ALIGN_PROMPT, "");
  name = ReadWord();
  while (name.size() > qvu::loginchap::kLongestName) {
    AlignedDisplayForString(kMsgChapNameTooLong, "", ALIGN_PROMPT, "");
    name = ReadWord();
  }
  AlignedDisplayForString(secretPrompt, "", ALIGN_PROMPT, "");
  secret = validatePassword();
  while (!qvu::loginchap::IsChapSecret(secret)) {
    AlignedDisplayForString(0x7018, "", ALIGN_PROMPT, "");
    secret = validatePassword();
  }
}

}  // namespace

std::string CanonicalIP(const std::string& text) {
  if (!isValidIP(text)) return {};
  std::string out;
  for (const std::string& piece : Pieces(text, '.')) {
    const auto digit = piece.find_first_not_of('0');
    out += (out.empty() ? "" : ".") + (digit == std::string::npos ? "0" : piece.substr(digit));
  }
  return out;
}

bool IsTcpPort(const std::string& text) { return InRange(text, 1, 65535); }

// Trims the caller's text in place, even when the answer is false.
bool IsIscsiName(std::string& text) {
  const auto first = text.find_first_not_of(' ');
  text = first == std::string::npos ? "" : text.substr(first, text.find_last_not_of(' ') - first + 1);
  return qvu::IsIscsiName(text);
}

std::string ReadWord() {
  std::string word;
  if (!(std::cin >> word)) throw InputEnded();
  return word;
}

}  // namespace qvucli

using namespace qvucli;

// Empty text passes, so a caller that needs a number must test for that itself, as InRange does.
int isValidDigit(const char* text) {
  for (; *text; ++text)
    if (*text < '0' || *text > '9') return 0;
  return 1;
}

int isValidIP(std::string text) {
  const std::vector<std::string> pieces = Pieces(text, '.');
  if (pieces.size() != 4) return 0;
  for (const std::string& piece : pieces)
    if (!InRange(piece, 0, 255)) return 0;
  return 1;
}

int isValidSessionIDList(std::string text) {
  const std::vector<std::string> pieces = Pieces(text, ',');
  if (pieces.empty()) return 0;
  for (const std::string& piece : pieces)
    if (!InRange(piece, 0, 99999)) return 0;
  return 1;
}

// Checks digits only, with no range; IsTcpPort is the check that holds to 1 through 65535.
int isValidPortNumber(std::string text) { return isValidDigit(text.c_str()) ? 0 : 1; }

// Empty text counts as zero, accepted when the range includes 0.
int isValidValue(std::string text, int lowest, int highest) {
  if (text.empty()) return lowest <= 0 && highest >= 0 ? 0 : 1;
  return InRange(text, lowest, highest) ? 0 : 1;
}

// Returns 0 for yes and 1 for no. The caller's answer is overwritten at each new prompt.
int checkInput(std::string& answer) {
  for (;;) {
    if (answer == "y" || answer == "Y") return 0;
    if (answer == "n" || answer == "N") return 1;
    AlignedDisplayForString(kMsgYesOrNo, " ", ALIGN_PROMPT, "");
    answer = ReadWord();
  }
}

std::string validatePassword() {
  std::string word;
  {
    std::wcout << std::flush;
    // Lives only in this inner block, so echo is back before the newline is printed and before
    // InputEnded can be thrown.
    EchoOff quiet;
    if (!(std::cin >> word)) word.clear();
  }
  // The user's Enter was not echoed.
  std::wcout << L"\n" << std::flush;
  if (!std::cin) throw InputEnded();
  return word;
}

void setDefaultLoginOptions(_iScsiLogin_& login) {
  // Replaces the whole structure, so names and secrets from an earlier use are cleared too.
  login = _iScsiLogin_{};
  login.Multipath = "Yes";
  login.HeaderDigest = "No";
  login.DataDigest = "No";
  login.AuthMethod = "None";
}

// Goes through the words in order, so of two CHAP options the later one decides AuthMethod. Mutual
// CHAP asks for the target's name and secret first, then the initiator's.
int setLoginOptions(_iScsiLogin_& login, int argc, char** argv) {
  for (int i = 0; i < argc; ++i) {
    const std::string word = toLowerCaseArgv(argv[i]);
    if (word == "-mp") {
      login.Multipath = "No";
    } else if (word == "-hd") {
      login.HeaderDigest = "CRC32C";
    } else if (word == "-dd") {
      login.DataDigest = "CRC32C";
    } else if (word == "-onewaychap" || word == "-mutualchap") {
      const bool mutual = word == "-mutualchap";
      login.AuthMethod = mutual ? "Mutual CHAP" : "One-way CHAP";
      AskCredentials(0x7014, 0x7015, login.TargetCHAPName, login.TargetSecret);
      if (mutual) AskCredentials(0x7016, 0x7017, login.InitiatorCHAPName, login.InitiatorSecret);
    }
  }
  return 0;
}
