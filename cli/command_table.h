#pragma once
// The command table of qvucli: one row per command code (0 to 43), with the words that select
// it, the number of words it needs and its handler.
#include <string>

namespace qvucli {

struct CommandSpec;

// What a handler gets: main's arguments, unchanged, and the port id the parser took from them.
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
};

inline constexpr int kUnknownCommand = 0;
inline constexpr int kWrongArgumentCount = 1;
inline constexpr int kCommandCodes = 44;

// All rows, in matching order (the first row whose keywords match decides).
const CommandSpec* CommandTable(std::size_t& count);
const CommandSpec* FindCommand(int code);

}  // namespace qvucli
