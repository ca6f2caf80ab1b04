#pragma once
// Every program answers "--help" as its first argument with its usage on standard output and
// status 0, before it reads, writes or starts anything.
#include <cstdio>
#include <cstring>

namespace qvu {

inline bool AsksForHelp(int argc, char** argv) { return argc > 1 && std::strcmp(argv[1], "--help") == 0; }

// Prints `usage` to standard output when the first argument is "--help"; true when it did.
inline bool AnswerHelp(int argc, char** argv, const char* usage) {
  if (!AsksForHelp(argc, argv)) return false;
  std::fputs(usage, stdout);
  return true;
}

}  // namespace qvu
