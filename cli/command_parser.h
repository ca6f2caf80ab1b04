#pragma once
// The command-line grammar: turns the argument vector into one command code.
#include <string>

namespace qvucli {

// Port ids of the command, exactly as typed (never lower-cased).
extern std::string mac;
extern std::string portWWN;

struct CommandSpec;

// A word of the command line that its command does not take: its number and the message that
// refuses it (word 0: every word is taken).
struct WordRefusal {
  int word = 0;
  unsigned long message = 0;
};

// The first word after the command's keywords that it does not take, by the command table's
// rules: a word that looks like an option (LooksLikeOption) and is none of the command's options,
// or stands in the place of a value word the command needs; and a further word after the value
// words and options of a command that changes something. The words that an option owns (the CHAP
// names and secrets the help shows) are left as they are.
WordRefusal RefusedWord(const CommandSpec& command, int argc, char** argv);

// Takes the trace switch "-debug" (exactly so, wherever it stands) out of the argument vector,
// the words after it moving up and argv[argc] staying the null pointer; true when it was given.
// The switch only turns the trace on: the parser and every handler read the words without it, so
// that a command does with it what it does without it.
bool TakeTraceSwitch(int& argc, char** argv);

// Whether a word looks like an option: it begins with a dash or a character that looks like one
// (en and em dash, minus sign, ...: what a word processor or a web page makes of "-"), or it is
// the name of an option of any command without its dash ("oneWayCHAP").
bool LooksLikeOption(const std::string& word);

}  // namespace qvucli

std::string toLowerCaseArgv(std::string word);
// Returns the command code 0 to 43 and sets mac or portWWN for port commands.
int checkCommand(int argc, char** argv);
