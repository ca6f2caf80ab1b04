#pragma once
// Checks of the words a user typed, the y/n and secret readers of the dialogues, and the iSCSI
// login options of a command line. The checks print nothing; each handler shows its own message.
#include <cstddef>
#include <stdexcept>
#include <string>

#include "core/include/qvu_records.h"

namespace qvucli {

// Standard input ended before an acceptable answer was read: the dialogue is abandoned and
// nothing is sent.
struct InputEnded : std::runtime_error {
  InputEnded() : std::runtime_error("end of input") {}
};

// The canonical dotted text of an accepted IPv4 word ("010.1.1.1" is 10.1.1.1, "1..2.3.4" is
// 1.2.3.4); empty when isValidIP refuses it.
std::string CanonicalIP(const std::string& text);
// A TCP port word: all digits, 1 to 65535.
bool IsTcpPort(const std::string& text);
// An iSCSI name as every road takes one (src/common/text/iscsi_name.h); `text` comes back with
// its outer blanks trimmed.
bool IsIscsiName(std::string& text);

// Reads one blank-delimited word of standard input; throws InputEnded at its end.
std::string ReadWord();

// Messages of the shared routines.
inline constexpr unsigned long kMsgNotIscsiName = 0x7019;
inline constexpr unsigned long kMsgInputEnded = 0x701A;
// A subnet mask whose one bits are not contiguous from the left (or no address at all).
inline constexpr unsigned long kMsgNotSubnetMask = 0x701C;
// A word in the place of the login options that is none of them (shown with the word).
inline constexpr unsigned long kMsgNotLoginOption = 0x701D;
// A word that looks like an option and is none of the command's (shown with the word).
inline constexpr unsigned long kMsgNotAnOption = 0x7021;
// A word after all the words a command that changes something takes (shown with the word).
inline constexpr unsigned long kMsgFurtherWord = 0x7022;
// An option of the command where a word it needs goes (shown with the option).
inline constexpr unsigned long kMsgOptionForValue = 0x7024;
// The label before the command's usage, after a refused word.
inline constexpr unsigned long kMsgUsage = 0x7023;
// The y/n question asked again after any other answer.
inline constexpr unsigned long kMsgYesOrNo = 0x7012;

// A CHAP name longer than a login keeps, asked again (the bound: qvu::loginchap::kLongestName).
inline constexpr unsigned long kMsgChapNameTooLong = 0x7026;

}  // namespace qvucli

int isValidDigit(const char* text);
int isValidIP(std::string text);
int isValidSessionIDList(std::string text);
int isValidPortNumber(std::string text);
int isValidValue(std::string text, int lowest, int highest);
// 0 for yes, 1 for no, asking again (kMsgYesOrNo) for any other answer; throws InputEnded.
int checkInput(std::string& answer);
// One word read with the terminal echo off (when standard input is a terminal); throws InputEnded.
std::string validatePassword();
void setDefaultLoginOptions(_iScsiLogin_& login);
// Applies the option words of the whole command line, asking for CHAP names and secrets.
int setLoginOptions(_iScsiLogin_& login, int argc, char** argv);
