#pragma once
// The command table of qvucli: one row per command code (0 to 43), with the words that select
// it, the number of words it needs and its handler.
#include <cstddef>
#include <string>

namespace qvucli {

struct CommandSpec;

// An option a command takes after its value words, in any case of its letters.
struct OptionSpec {
  const char* name;  // lower case, with its dash
  int ownWords;      // the words after it that belong to it, at most (CHAP names and secrets, a count)
};

// The options of a command, and the message for a word there that looks like an option and is
// none of them (shown with the word).
struct OptionSet {
  const OptionSpec* options;
  std::size_t count;
  bool oneOnly;         // one option per run: the handler takes none when given two
  unsigned long notOne;  // message id
  const char* usage;    // how they are written, after the command's usage
};

// Value words after a command's keywords (a row's valueWords).
inline constexpr int kAnyNumberOfWords = -1;

// What a handler gets: main's arguments without the trace switch (TakeTraceSwitch), and the
// port id the parser took from them.
struct CommandContext {
  int argc = 0;
  char** argv = nullptr;
  std::string portId;  // mac for -iscsi commands, portWWN for -fcoe commands
  const CommandSpec* command = nullptr;
};

using CommandHandler = int (*)(const CommandContext&);

struct CommandSpec {
  // Lower-case keywords of words 1, 2, ...; "*" stands for the port id word. Null: the row is
  // chosen by the parser's outcome, not by words (codes 0, 1 and the unused 31).
  const char* words;
  int matchCount;  // the row is considered only with at least this many words (0: one per keyword + 1)
  int argCount;    // fewer words than this, the keywords matching, give code 1 (0: matchCount)
  int code;
  CommandHandler handler;  // null: nothing to do
  const char* usage;       // how the command is written, for messages
  // The words after the keywords: value words first (at most valueWords, or kAnyNumberOfWords),
  // then the options. A word that looks like an option and is none of the command's is refused
  // on every command; a further word only where it would change what is done (changes).
  int valueWords;
  const OptionSet* options;  // null: none
  bool changes;              // the command changes something (or a further word would undo an option)
};

inline constexpr int kUnknownCommand = 0;
inline constexpr int kWrongArgumentCount = 1;
inline constexpr int kCommandCodes = 44;

// All rows, in matching order (the first row whose keywords match decides).
const CommandSpec* CommandTable(std::size_t& count);
const CommandSpec* FindCommand(int code);

}  // namespace qvucli
