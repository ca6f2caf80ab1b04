#include "cli/command_parser.h"

#include <cwctype>
#include <sstream>
#include <vector>

#include "cli/command_table.h"

namespace qvucli {

std::string mac;
std::string portWWN;

namespace {

std::vector<std::string> SplitWords(const char* words) {
  std::istringstream in(words);
  std::vector<std::string> out;
  for (std::string word; in >> word;) out.push_back(word);
  return out;
}

enum class Match { kNo, kYes, kTooFewWords };

Match MatchRow(const CommandSpec& row, int argc, char** argv) {
  const std::vector<std::string> keywords = SplitWords(row.words);
  const int keywordCount = static_cast<int>(keywords.size()) + 1;
  const int matchCount = row.matchCount ? row.matchCount : keywordCount;
  if (argc < std::max(matchCount, keywordCount)) return Match::kNo;
  for (std::size_t i = 0; i < keywords.size(); ++i) {
    if (keywords[i] != "*" && toLowerCaseArgv(argv[i + 1]) != keywords[i]) return Match::kNo;
  }
  const int argCount = row.argCount ? row.argCount : matchCount;
  return argc < argCount ? Match::kTooFewWords : Match::kYes;
}

// The port id word is taken before the subcommand is known, so it is set even when the
// subcommand turns out to be unknown.
void TakePortId(int argc, char** argv) {
  if (argc < 4) return;
  const std::string family = toLowerCaseArgv(argv[1]);
  const std::string second = toLowerCaseArgv(argv[2]);
  if (family == "-iscsi" && second != "-getinitiator" && second != "-setinitiator") {
    mac = argv[2];
  } else if (family == "-fcoe") {
    portWWN = argv[2];
  }
}

}  // namespace

}  // namespace qvucli

std::string toLowerCaseArgv(std::string word) {
  std::string out;
  out.reserve(word.size());
  for (char c : word) {
    const wint_t wide = static_cast<unsigned char>(c);
    out.push_back(static_cast<char>(std::towlower(wide)));
  }
  return out;
}

int checkCommand(int argc, char** argv) {
  using namespace qvucli;
  if (argc <= 1) return kUnknownCommand;
  TakePortId(argc, argv);
  std::size_t count = 0;
  const CommandSpec* table = CommandTable(count);
  for (std::size_t i = 0; i < count; ++i) {
    if (!table[i].words) continue;
    switch (MatchRow(table[i], argc, argv)) {
      case Match::kYes:
        return table[i].code;
      case Match::kTooFewWords:
        return kWrongArgumentCount;
      case Match::kNo:
        break;
    }
  }
  return kUnknownCommand;
}
