#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "cli/command_parser.h"
#include "cli/command_table.h"

namespace {

struct ParseCase {
  std::vector<std::string> words;  // without the program name
  int code;
  std::string mac;
  std::string portWWN;
};

int Parse(std::vector<std::string> words) {
  words.insert(words.begin(), "qvucli");
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  qvucli::mac.clear();
  qvucli::portWWN.clear();
  return checkCommand(static_cast<int>(words.size()), argv.data());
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
    // A trailing "-debug" is a word like any other.
    {{"-debug"}, 0, "", ""},
    {{"-about", "-debug"}, 2, "", ""},
    {{"-iscsi", "M", "-debug"}, 0, "M", ""},
    {{"-iscsi", "-setinitiator", "-debug"}, 10, "", ""},
    {{"-iscsi", "M", "-target", "-getinfo", "-debug"}, 16, "M", ""},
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

TEST(CommandParser, LowersOnlyAsciiLetters) {
  const struct {
    std::string in, out;
  } cases[] = {{"-MutualCHAP", "-mutualchap"}, {"AZaz09-_:", "azaz09-_:"}, {"", ""}};
  for (const auto& c : cases) EXPECT_EQ(toLowerCaseArgv(c.in), c.out);
}

}  // namespace
