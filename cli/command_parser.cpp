#include "cli/command_parser.h"

#include <algorithm>
#include <cstring>
#include <cwctype>
#include <sstream>
#include <vector>

#include "cli/command_table.h"
#include "cli/input_checks.h"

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

// UTF-8 of the characters taken for a dash at the start of a word: hyphen-minus, hyphen,
// non-breaking hyphen, figure dash, en dash, em dash, horizontal bar, minus sign, small and
// full-width hyphen-minus.
constexpr const char* kDashes[] = {"-",           "\xE2\x80\x90", "\xE2\x80\x91", "\xE2\x80\x92", "\xE2\x80\x93",
                                   "\xE2\x80\x94", "\xE2\x80\x95", "\xE2\x88\x92", "\xEF\xB9\xA3", "\xEF\xBC\x8D"};

// The trace switch, taken out of any command's words before they are read (TakeTraceSwitch).
constexpr const char* kDebugWord = "-debug";

bool StartsWithDash(const std::string& word) {
  for (const char* dash : kDashes)
    if (word.rfind(dash, 0) == 0) return true;
  return false;
}

// Whether the lower-cased word is the name of an option of any command, or of the trace switch,
// without its dash.
bool UndashedOptionName(const std::string& lower) {
  if (lower == kDebugWord + 1) return true;
  std::size_t count = 0;
  const CommandSpec* table = CommandTable(count);
  for (std::size_t i = 0; i < count; ++i) {
    const OptionSet* set = table[i].options;
    for (std::size_t o = 0; set && o < set->count; ++o)
      if (lower == set->options[o].name + 1) return true;
  }
  return false;
}

const OptionSpec* FindOption(const OptionSet* set, const std::string& word) {
  const std::string lower = toLowerCaseArgv(word);
  for (std::size_t o = 0; set && o < set->count; ++o)
    if (lower == set->options[o].name) return &set->options[o];
  return nullptr;
}

// The number of the first word after the row's keywords, and of the value words it cannot do
// without (the words its argument count asks for).
int FirstFreeWord(const CommandSpec& row) { return static_cast<int>(SplitWords(row.words).size()) + 1; }
int RequiredValueWords(const CommandSpec& row) {
  const int first = FirstFreeWord(row);
  const int matchCount = row.matchCount ? row.matchCount : first;
  const int argCount = row.argCount ? row.argCount : matchCount;
  return std::max(0, std::max(matchCount, argCount) - first);
}

}  // namespace

bool LooksLikeOption(const std::string& word) {
  return StartsWithDash(word) || UndashedOptionName(toLowerCaseArgv(word));
}

bool TakeTraceSwitch(int& argc, char** argv) {
  int kept = argc > 0 ? 1 : 0;  // the program's name stays
  for (int i = kept; i < argc; ++i)
    if (std::strcmp(argv[i], kDebugWord) != 0) argv[kept++] = argv[i];
  const bool given = kept != argc;
  argc = kept;
  argv[argc] = nullptr;
  return given;
}

WordRefusal RefusedWord(const CommandSpec& command, int argc, char** argv) {
  if (!command.words) return {};
  const int required = RequiredValueWords(command);
  int values = 0, options = 0, owned = 0;
  for (int i = FirstFreeWord(command); i < argc; ++i) {
    const std::string word = argv[i];
    const bool optionLike = LooksLikeOption(word);
    if (owned > 0 && !optionLike) {
      --owned;
      continue;
    }
    owned = 0;
    if (optionLike) {
      const OptionSpec* option = FindOption(command.options, word);
      if (!option) return {i, command.options ? command.options->notOne : kMsgNotAnOption};
      // Before the value words the command needs, an option would stand in for one of them.
      if (values < required) return {i, kMsgOptionForValue};
      if (command.options->oneOnly && options > 0) return {i, kMsgFurtherWord};
      ++options;
      owned = option->ownWords;
      continue;
    }
    if (options == 0 && (command.valueWords == kAnyNumberOfWords || values < command.valueWords)) {
      ++values;
      continue;
    }
    // A further word: dropped where it changes nothing (-about extra), else refused.
    if (command.changes) return {i, kMsgFurtherWord};
  }
  return {};
}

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
