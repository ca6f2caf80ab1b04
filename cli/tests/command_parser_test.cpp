#include <gtest/gtest.h>

#include <initializer_list>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/command_handlers.h"
#include "cli/command_parser.h"
#include "cli/command_table.h"
#include "cli/input_checks.h"
#include "core/include/qvu_records.h"

namespace {

struct ParseCase {
  std::vector<std::string> words;  // without the program name
  int code;
  std::string mac;
  std::string portWWN;
};

// A command line as main holds it: the program's name, the words, the null pointer; the trace
// switch taken out first, as main takes it.
struct CommandLine {
  explicit CommandLine(std::vector<std::string> typed) : words(std::move(typed)) {
    words.insert(words.begin(), "qvucli");
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    argc = static_cast<int>(words.size());
    traced = qvucli::TakeTraceSwitch(argc, argv.data());
  }
  // The words the parser and the handler read, without the program's name.
  std::vector<std::string> Read() const { return {argv.begin() + 1, argv.begin() + argc}; }

  std::vector<std::string> words;
  std::vector<char*> argv;
  int argc = 0;
  bool traced = false;
};

int Parse(std::vector<std::string> words) {
  CommandLine line(std::move(words));
  qvucli::mac.clear();
  qvucli::portWWN.clear();
  return checkCommand(line.argc, line.argv.data());
}

// Every command at its minimum count, one word short of it, and the grammar's quirks.
const ParseCase kCases[] = {
    {{}, 0, "", ""},
    {{"-bogus"}, 0, "", ""},
    {{"-about"}, 2, "", ""},
    {{"-about", "extra", "words"}, 2, "", ""},
    {{"-help"}, 3, "", ""},
    {{"-import"}, 4, "", ""},
    {{"-showadapter"}, 5, "", ""},
    {{"-iscsi"}, 0, "", ""},
    {{"-iscsi", "M"}, 0, "", ""},
    {{"-iscsi", "M", "-portinfo"}, 6, "M", ""},
    {{"-iscsi", "M", "-portstat"}, 7, "M", ""},
    {{"-iscsi", "M", "-defparam"}, 8, "M", ""},
    {{"-iscsi", "-getinitiator"}, 9, "", ""},
    {{"-iscsi", "-getinitiator", "x", "y"}, 9, "", ""},
    {{"-iscsi", "-setinitiator"}, 1, "", ""},
    {{"-iscsi", "-setinitiator", "iqn.x"}, 10, "", ""},
    {{"-iscsi", "M", "-portal"}, 0, "M", ""},
    {{"-iscsi", "M", "-portal", "-listall"}, 11, "M", ""},
    {{"-iscsi", "M", "-portal", "-add"}, 1, "M", ""},
    {{"-iscsi", "M", "-portal", "-add", "1.2.3.4"}, 12, "M", ""},
    {{"-iscsi", "M", "-portal", "-remove"}, 1, "M", ""},
    {{"-iscsi", "M", "-portal", "-remove", "1.2.3.4"}, 13, "M", ""},
    {{"-iscsi", "M", "-portal", "-bogus"}, 0, "M", ""},
    {{"-iscsi", "M", "-target"}, 0, "M", ""},
    {{"-iscsi", "M", "-target", "-listall"}, 14, "M", ""},
    {{"-iscsi", "M", "-target", "-listactive"}, 15, "M", ""},
    {{"-iscsi", "M", "-target", "-getinfo"}, 1, "M", ""},
    {{"-iscsi", "M", "-target", "-getinfo", "T"}, 16, "M", ""},
    {{"-iscsi", "M", "-target", "-login", "T"}, 1, "M", ""},
    {{"-iscsi", "M", "-target", "-login", "T", "1.2.3.4"}, 17, "M", ""},
    {{"-iscsi", "M", "-target", "-sessioninfo"}, 1, "M", ""},
    {{"-iscsi", "M", "-target", "-sessioninfo", "T"}, 18, "M", ""},
    {{"-iscsi", "M", "-target", "-remove"}, 1, "M", ""},
    {{"-iscsi", "M", "-target", "-remove", "T"}, 19, "M", ""},
    {{"-iscsi", "M", "-target", "-logout"}, 1, "M", ""},
    {{"-iscsi", "M", "-target", "-logout", "T"}, 20, "M", ""},
    {{"-iscsi", "M", "-target", "-lunlist"}, 1, "M", ""},
    {{"-iscsi", "M", "-target", "-lunlist", "T"}, 21, "M", ""},
    {{"-iscsi", "M", "-target", "-bogus", "T"}, 0, "M", ""},
    {{"-iscsi", "M", "-modifytcpip", "-dhcp"}, 0, "M", ""},
    {{"-iscsi", "M", "-modifytcpip", "-dhcp", "5"}, 22, "M", ""},
    {{"-iscsi", "M", "-modifytcpip", "-static"}, 0, "M", ""},
    {{"-iscsi", "M", "-modifytcpip", "-static", "5", "1.2.3.4", "255.0.0.0"}, 1, "M", ""},
    {{"-iscsi", "M", "-modifytcpip", "-static", "5", "1.2.3.4", "255.0.0.0", "1.2.3.1"},
     23, "M", ""},
    {{"-iscsi", "M", "-modifytcpip", "-bogus", "5"}, 0, "M", ""},
    {{"-iscsi", "M", "-isns"}, 0, "M", ""},
    {{"-iscsi", "M", "-isns", "-listall"}, 24, "M", ""},
    {{"-iscsi", "M", "-isns", "-add"}, 1, "M", ""},
    {{"-iscsi", "M", "-isns", "-add", "1.2.3.4"}, 25, "M", ""},
    {{"-iscsi", "M", "-isns", "-remove"}, 1, "M", ""},
    {{"-iscsi", "M", "-isns", "-remove", "1.2.3.4"}, 26, "M", ""},
    {{"-iscsi", "M", "-ping"}, 27, "M", ""},
    {{"-iscsi", "M", "-getbootconfig"}, 28, "M", ""},
    {{"-iscsi", "M", "-setbootconfig"}, 29, "M", ""},
    {{"-iscsi", "M", "-bogus"}, 0, "M", ""},
    {{"-fcoe", "W"}, 0, "", ""},
    {{"-fcoe", "W", "-portinfo"}, 30, "", "W"},
    {{"-fcoe", "W", "-target"}, 0, "", "W"},
    {{"-fcoe", "W", "-target", "-listactive"}, 32, "", "W"},
    {{"-fcoe", "W", "-target", "-getinfo"}, 1, "", "W"},
    {{"-fcoe", "W", "-target", "-getinfo", "T"}, 33, "", "W"},
    {{"-fcoe", "W", "-target", "-pbindinfo"}, 34, "", "W"},
    {{"-fcoe", "W", "-portstat"}, 35, "", "W"},
    {{"-fcoe", "W", "-resetstat"}, 36, "", "W"},
    {{"-fcoe", "W", "-target", "-lunlist"}, 1, "", "W"},
    {{"-fcoe", "W", "-target", "-lunlist", "T"}, 37, "", "W"},
    {{"-fcoe", "W", "-getdcbinfo"}, 38, "", "W"},
    {{"-fcoe", "W", "-getdcbconfig"}, 39, "", "W"},
    {{"-fcoe", "W", "-setdcb"}, 40, "", "W"},
    {{"-fcoe", "W", "-ping"}, 0, "", "W"},
    {{"-fcoe", "W", "-ping", "T"}, 41, "", "W"},
    {{"-fcoe", "W", "-getbootconfig"}, 42, "", "W"},
    {{"-fcoe", "W", "-setbootconfig"}, 43, "", "W"},
    {{"-fcoe", "W", "-bogus"}, 0, "", "W"},
    // Keywords in any case; port ids keep the case typed.
    {{"-ISCSI", "aa:BB:cc", "-PortInfo"}, 6, "aa:BB:cc", ""},
    {{"-Fcoe", "20:00:AB", "-TARGET", "-ListActive"}, 32, "", "20:00:AB"},
    {{"-SHOWADAPTER"}, 5, "", ""},
    // "-debug" is no word of the command, wherever it stands: the words without it are parsed.
    {{"-debug"}, 0, "", ""},
    {{"-about", "-debug"}, 2, "", ""},
    {{"-debug", "-about"}, 2, "", ""},
    {{"-iscsi", "M", "-debug"}, 0, "", ""},
    {{"-iscsi", "-setinitiator", "-debug"}, 1, "", ""},
    {{"-iscsi", "M", "-target", "-getinfo", "-debug"}, 1, "M", ""},
    {{"-iscsi", "M", "-target", "-debug", "-getinfo", "T"}, 16, "M", ""},
    {{"-fcoe", "W", "-ping", "-debug"}, 0, "", "W"},
    {{"-fcoe", "W", "-debug", "-ping", "T", "-debug"}, 41, "", "W"},
};

TEST(CommandParser, MapsEveryCommandAndCount) {
  for (const ParseCase& c : kCases) {
    std::string joined;
    for (const std::string& w : c.words) joined += w + " ";
    SCOPED_TRACE(joined);
    EXPECT_EQ(Parse(c.words), c.code);
    EXPECT_EQ(qvucli::mac, c.mac);
    EXPECT_EQ(qvucli::portWWN, c.portWWN);
  }
}

TEST(CommandParser, TableHoldsEachCodeOnceAndCasesCoverAllReachableCodes) {
  std::size_t count = 0;
  const qvucli::CommandSpec* table = qvucli::CommandTable(count);
  std::set<int> codes;
  for (std::size_t i = 0; i < count; ++i) {
    EXPECT_TRUE(codes.insert(table[i].code).second) << table[i].code;
    EXPECT_EQ(qvucli::FindCommand(table[i].code), &table[i]);
  }
  EXPECT_EQ(codes.size(), 44u);
  EXPECT_EQ(*codes.begin(), 0);
  EXPECT_EQ(*codes.rbegin(), 43);

  std::set<int> parsed;
  for (const ParseCase& c : kCases) parsed.insert(c.code);
  for (int code : codes) {
    if (code != 31) {
      EXPECT_TRUE(parsed.count(code)) << "no case yields code " << code;
    }
  }
  EXPECT_EQ(parsed.count(31), 0u);
}

// The words after a command's keywords, as the parser's word rule sees them.
struct WordCase {
  std::vector<std::string> words;  // without the program name
  int refused;                     // number of the refused word, 0: every word is taken
  unsigned long message = 0;
};

qvucli::WordRefusal Refusal(std::vector<std::string> words) {
  const int code = Parse(words);
  CommandLine line(std::move(words));
  const qvucli::CommandSpec* command = qvucli::FindCommand(code);
  return command ? qvucli::RefusedWord(*command, line.argc, line.argv.data()) : qvucli::WordRefusal{};
}

// Each row of the table with the words it needs: a word typed with a dash-like character, an
// option's name without its dash and an option of another command are refused on every row, a
// further word where the row changes something; its own options, the trace switch and a further
// word on a row that changes nothing are taken.
TEST(CommandParser, EveryRowRefusesTheWordsItDoesNotTake) {
  const std::string dashLike[] = {"\xE2\x80\x93mp", "\xE2\x80\x94hd", "\xE2\x88\x92" "dd", "\xE2\x80\x90option",
                                  "\xEF\xBC\x8Dpcount"};
  std::size_t count = 0;
  const qvucli::CommandSpec* table = qvucli::CommandTable(count);
  int rows = 0;
  for (std::size_t r = 0; r < count; ++r) {
    const qvucli::CommandSpec& row = table[r];
    if (!row.words) continue;
    ++rows;
    std::vector<std::string> base;
    std::istringstream keywords(row.words);
    for (std::string word; keywords >> word;) base.push_back(word == "*" ? "P" : word);
    const int values = row.valueWords == qvucli::kAnyNumberOfWords ? 1 : row.valueWords;
    for (int v = 0; v < values; ++v) base.push_back("v" + std::to_string(v));
    SCOPED_TRACE(row.usage);
    ASSERT_EQ(Parse(base), row.code);
    EXPECT_EQ(Refusal(base).word, 0);
    const int next = static_cast<int>(base.size()) + 1;
    const unsigned long notOne = row.options ? row.options->notOne : qvucli::kMsgNotAnOption;

    // An option of another row's options, or of the login options where the row takes none.
    std::string foreign = "-onewaychap";
    for (std::size_t o = 0; o < count; ++o)
      if (row.options && table[o].options && table[o].options != row.options) foreign = table[o].options->options[0].name;
    std::vector<std::string> refused(std::begin(dashLike), std::end(dashLike));
    refused.insert(refused.end(), {"oneWayCHAP", "MP", "debug", "Timeout", foreign, "-", "-DEBUG"});
    for (const std::string& word : refused) {
      SCOPED_TRACE(word);
      std::vector<std::string> words = base;
      words.push_back(word);
      const qvucli::WordRefusal refusal = Refusal(words);
      EXPECT_EQ(refusal.word, next);
      EXPECT_EQ(refusal.message, notOne);
    }
    std::vector<std::string> further = base;
    further.push_back("extra");
    const bool valueWord = row.valueWords == qvucli::kAnyNumberOfWords;
    EXPECT_EQ(Refusal(further).word, row.changes && !valueWord ? next : 0);
    std::vector<std::string> traced = base;
    traced.push_back("-debug");
    EXPECT_EQ(Refusal(traced).word, 0);
    for (std::size_t o = 0; row.options && o < row.options->count; ++o) {
      std::vector<std::string> words = base;
      words.push_back(row.options->options[o].name);
      for (int w = 0; w < row.options->options[o].ownWords; ++w) words.push_back("own" + std::to_string(w));
      words.push_back("-debug");
      EXPECT_EQ(Refusal(words).word, 0) << row.options->options[o].name;
    }
  }
  EXPECT_EQ(rows, qvucli::kCommandCodes - 3);  // all but 0, 1 and the unused 31
}

// How the words of a command line that takes options are read: value words, then options with
// the words they own; nothing in the place of a value the command needs.
TEST(CommandParser, OptionsAndTheWordsTheyOwn) {
  using qvucli::kMsgFurtherWord;
  using qvucli::kMsgNotAnOption;
  using qvucli::kMsgNotLoginOption;
  const std::vector<std::string> login = {"-iscsi", "M", "-target", "-login", "T", "1.2.3.4"};
  const std::vector<std::string> ping = {"-fcoe", "W", "-ping", "T"};
  const auto with = [](std::vector<std::string> words, std::initializer_list<std::string> more) {
    words.insert(words.end(), more);
    return words;
  };
  const WordCase cases[] = {
      {with(login, {"3260", "-MP", "-hd", "-DD", "-Option", "-oneWayCHAP", "tname", "tsecret"}), 0},
      {with(login, {"-mutualCHAP", "t", "ts", "i", "is", "-debug"}), 0},
      // The port's place may hold an option (the default port is used, and said so).
      {with(login, {"-oneWayCHAP"}), 0},
      {with(login, {"abc"}), 0},
      // A CHAP option owns the names and secrets the help shows, no more.
      {with(login, {"-oneWayCHAP", "tname", "tsecret", "extra"}), 10, kMsgFurtherWord},
      {with(login, {"-mutualCHAP", "t", "ts", "i", "is", "x"}), 12, kMsgFurtherWord},
      // An owned word that looks like an option is no name (issue of "-oneWayCHAP -chap").
      {with(login, {"-oneWayCHAP", "-chap"}), 8, kMsgNotLoginOption},
      {with(login, {"-oneWayCHAP", "mp"}), 8, kMsgNotLoginOption},
      // A value word after the options would be dropped: the port after -mp.
      {with(login, {"-mp", "3261"}), 8, kMsgFurtherWord},
      // The trace switch is none of the command's words, wherever it stands.
      {with(login, {"3260", "-debug", "-mp"}), 0},
      {with(login, {"-debug", "3260", "-mp", "-debug", "-hd"}), 0},
      {with(login, {"-mp", "-debug", "3261"}), 8, kMsgFurtherWord},
      // An option where the address goes.
      {{"-iscsi", "M", "-target", "-login", "T", "-mp"}, 6, qvucli::kMsgOptionForValue},
      {{"-iscsi", "M", "-target", "-login", "T", "-bogus"}, 6, kMsgNotLoginOption},
      {{"-iscsi", "M", "-isns", "-add", "\xE2\x80\x93x"}, 5, kMsgNotAnOption},
      // The ping: one option, with or without its value, in any case (-PCOUNT keeps the
      // default count, as the handler compares exactly).
      {with(ping, {"-pcount", "5"}), 0},
      {with(ping, {"-PCOUNT", "5"}), 0},
      {with(ping, {"-timeout"}), 0},
      {with(ping, {"-pcount", "5", "-timeout", "2"}), 7, kMsgFurtherWord},
      {with(ping, {"-pcount", "5", "extra"}), 7, kMsgFurtherWord},
      {with(ping, {"-count", "5"}), 5, kMsgNotAnOption},
      // Session ids as words of their own are value words; an option after them is not.
      {{"-iscsi", "M", "-target", "-logout", "T", "0", "1", "2"}, 0},
      {{"-iscsi", "M", "-target", "-logout", "T", "0", "-all"}, 7, kMsgNotAnOption},
      // Commands that change nothing keep their further words, never a word like an option.
      {{"-about", "extra", "words"}, 0},
      {{"-about", "\xE2\x80\x94help"}, 2, kMsgNotAnOption},
      {{"-iscsi", "M", "-target", "-getinfo", "T", "more"}, 0},
      {{"-iscsi", "M", "-target", "-getinfo", "T", "dd"}, 6, kMsgNotAnOption},
  };
  for (const WordCase& c : cases) {
    std::string joined;
    for (const std::string& w : c.words) joined += w + " ";
    SCOPED_TRACE(joined);
    const qvucli::WordRefusal refusal = Refusal(c.words);
    EXPECT_EQ(refusal.word, c.refused);
    if (c.refused) {
      EXPECT_EQ(refusal.message, c.message);
    }
  }
}

// "-debug" only turns the trace on: at the end, at the start or between the words of any command,
// the parser, the word rule and the handler read the words typed without it, and the FC ping
// keeps its count and its time-out (the core refuses 999999 seconds as it does without the
// switch). The switch is the exact word only.
TEST(CommandParser, TraceSwitchChangesNoWordOfTheCommand) {
  const std::vector<std::string> ping = {"-fcoe", "20:00:02:A7:C3:5A:31:12", "-ping", "50:2A:7D:20:3B:A0:12:34"};
  const auto with = [](std::vector<std::string> words, std::initializer_list<std::string> more) {
    words.insert(words.end(), more);
    return words;
  };
  const struct {
    std::vector<std::string> typed;
    std::vector<std::string> read;  // the same line without the switch
    std::string count = "", timeout = "";  // of the ping's request, where the line is a ping
  } cases[] = {
      {with(ping, {"-pcount", "2", "-debug"}), with(ping, {"-pcount", "2"}), "2", ""},
      {with(ping, {"-timeout", "999999", "-debug"}), with(ping, {"-timeout", "999999"}), "", "999999"},
      {with(ping, {"-pcount", "-debug", "2"}), with(ping, {"-pcount", "2"}), "2", ""},
      {with(ping, {"-debug", "-timeout", "7"}), with(ping, {"-timeout", "7"}), "", "7"},
      {with(ping, {"-pcount", "-debug"}), with(ping, {"-pcount"}), "3", ""},
      {with(ping, {"-debug"}), ping, "", ""},
      {{"-debug", "-fcoe", "W", "-ping", "T", "-pcount", "2"}, {"-fcoe", "W", "-ping", "T", "-pcount", "2"}, "2", ""},
      {{"-debug", "-debug", "-about"}, {"-about"}},
      {{"-iscsi", "M", "-target", "-logout", "T", "0", "-debug", "1"}, {"-iscsi", "M", "-target", "-logout", "T", "0", "1"}},
      {{"-iscsi", "M", "-portal", "-add", "1.2.3.4", "-debug"}, {"-iscsi", "M", "-portal", "-add", "1.2.3.4"}},
      {{"-iscsi", "-setinitiator", "-debug", "iqn.x"}, {"-iscsi", "-setinitiator", "iqn.x"}},
  };
  for (const auto& c : cases) {
    std::string joined;
    for (const std::string& w : c.typed) joined += w + " ";
    SCOPED_TRACE(joined);
    CommandLine line(c.typed);
    EXPECT_TRUE(line.traced);
    EXPECT_EQ(line.Read(), c.read);
    EXPECT_EQ(line.argv[line.argc], nullptr);
    const int code = Parse(c.typed);
    const std::string mac = qvucli::mac, wwn = qvucli::portWWN;
    EXPECT_EQ(code, Parse(c.read));
    EXPECT_EQ(qvucli::mac, mac);
    EXPECT_EQ(qvucli::portWWN, wwn);
    EXPECT_EQ(Refusal(c.typed).word, Refusal(c.read).word);
    EXPECT_EQ(Refusal(c.typed).message, Refusal(c.read).message);
    if (code == 41) {
      const _FCoEDiagFCPingTestRequestDTO_ request = qvucli::FcPingRequest(line.argc, line.argv.data());
      EXPECT_EQ(request.IterationCount, c.count);
      EXPECT_EQ(request.Timeout, c.timeout);
      EXPECT_EQ(request.TargetWWPN, line.Read().at(3));
    }
  }
  // Another spelling is a word of the command, refused as an option it does not take.
  for (const std::string word : {"-DEBUG", "--debug", "debug"}) {
    CommandLine line(with(ping, {"-pcount", "2", word}));
    EXPECT_FALSE(line.traced) << word;
    EXPECT_EQ(line.argc, 8) << word;
    EXPECT_EQ(Refusal(with(ping, {"-pcount", "2", word})).word, 7) << word;
  }
}

TEST(CommandParser, WordsThatLookLikeOptions) {
  const struct {
    std::string word;
    bool option;
  } cases[] = {
      {"-x", true},
      {"\xE2\x80\x93mutualCHAP", true},  // en dash
      {"\xE2\x80\x94mp", true},          // em dash
      {"\xE2\x88\x92hd", true},          // minus sign
      {"OneWayChap", true},
      {"pcount", true},
      {"option", true},
      {"debug", true},
      {"iqn.2001-05.com.example:t", false},
      {"192.168.50.10", false},
      {"a\xE2\x80\x93" "b", false},
      {"mpx", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(qvucli::LooksLikeOption(c.word), c.option) << c.word;
}

TEST(CommandParser, LowersOnlyAsciiLetters) {
  const struct {
    std::string in, out;
  } cases[] = {{"-MutualCHAP", "-mutualchap"}, {"AZaz09-_:", "azaz09-_:"}, {"", ""}};
  for (const auto& c : cases) EXPECT_EQ(toLowerCaseArgv(c.in), c.out);
}

}  // namespace
