/*
 * Checks the validators of typed input: IP addresses, session lists, ports, ranges, iSCSI names
 * and login option words. The older functions answer with int and do not agree on its meaning,
 * since 1 accepts for isValidIP and isValidSessionIDList while 0 accepts for isValidPortNumber and
 * isValidValue. Some of the functions also rewrite what they accept, so the tests compare the
 * resulting text as well as the verdict.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/input_checks.h"

namespace {

TEST(InputChecks, Addresses) {
  const struct {
    const char* text;
    const char* canonical;  // empty: refused
  } cases[] = {
      {"192.168.1.10", "192.168.1.10"}, {"192.168.1", ""},        {"192.168.1.10.5", ""},
      {"192.168.1.256", ""},            {"1..2.3.4", "1.2.3.4"},  {"010.1.1.1", "10.1.1.1"},
      {"", ""},                         {"1.2.3.-4", ""},         {"0001.2.3.4", "1.2.3.4"},
      {".1.2.3.4.", "1.2.3.4"},         {"a.b.c.d", ""},
  };
  for (const auto& c : cases) {
    // One table serves both functions: an empty canonical text means that isValidIP must give 0
    // and CanonicalIP must give an empty string. Empty parts are skipped and leading zeros
    // dropped, so "1..2.3.4" still has its four numbers.
    EXPECT_EQ(isValidIP(c.text), *c.canonical ? 1 : 0) << c.text;
    EXPECT_EQ(qvucli::CanonicalIP(c.text), c.canonical) << c.text;
  }
}

TEST(InputChecks, NumbersAndLists) {
  EXPECT_EQ(isValidSessionIDList("1,2,3"), 1);
  // Empty entries are skipped, but a list needs at least one number, so "," alone is refused
  // below.
  EXPECT_EQ(isValidSessionIDList("5,,6"), 1);
  EXPECT_EQ(isValidSessionIDList("100000"), 0);
  EXPECT_EQ(isValidSessionIDList(","), 0);
  EXPECT_EQ(isValidSessionIDList("abc"), 0);
  EXPECT_EQ(isValidPortNumber("3260"), 0);
  // This check looks at the characters and not at the range; IsTcpPort below refuses the same
  // 99999.
  EXPECT_EQ(isValidPortNumber("99999"), 0);
  EXPECT_EQ(isValidPortNumber(""), 0);
  EXPECT_EQ(isValidPortNumber("32a"), 1);
  for (const char* ok : {"1", "4094"}) EXPECT_EQ(isValidValue(ok, 1, 4094), 0) << ok;
  for (const char* bad : {"0", "4095", "-1", "", "99999999999"}) EXPECT_EQ(isValidValue(bad, 1, 4094), 1) << bad;
  for (const char* ok : {"1", "3260", "65535"}) EXPECT_TRUE(qvucli::IsTcpPort(ok)) << ok;
  for (const char* bad : {"0", "65536", "99999", "", "abc", "+80"}) EXPECT_FALSE(qvucli::IsTcpPort(bad)) << bad;
  // Everything after an embedded NUL counts too, and a long tail fails without overflowing.
  EXPECT_FALSE(qvucli::IsTcpPort(std::string("80\0" "1", 4)));
  EXPECT_FALSE(qvucli::IsTcpPort(std::string("2\0", 2) + std::string(20, '\x9f')));
}

TEST(InputChecks, IscsiNames) {
  const struct {
    std::string text;
    bool ok;
    std::string trimmed;
  } cases[] = {
      {"iqn.2001-05.com.example:storage.array1", true, "iqn.2001-05.com.example:storage.array1"},
      {"  IQN.2001-05.com.example:x ", true, "IQN.2001-05.com.example:x"},
      {"eui.02004567A425678D", true, "eui.02004567A425678D"},
      {"naa.52004567BA64678D", true, "naa.52004567BA64678D"},
      {"iqn.", false, ""},
      {"target1", false, ""},
      {"iqn.2001-05.com.example:a/../b", false, ""},
      {"iqn.2001-05.com.example:a b", false, ""},
      {"iqn.2001-05.com.example:a\nInitiatorName=x", false, ""},
      {"iqn." + std::string(219, 'a'), true, "iqn." + std::string(219, 'a')},
      {"iqn." + std::string(220, 'a'), false, ""},
  };
  for (const auto& c : cases) {
    // IsIscsiName trims its argument in place, so it gets a copy and the table keeps the untrimmed
    // text for the failure message. The last two cases mark the length limit: 4 + 219 = 223
    // characters pass and 224 do not.
    std::string text = c.text;
    EXPECT_EQ(qvucli::IsIscsiName(text), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(text, c.trimmed);
    }
  }
}

TEST(InputChecks, LoginOptionWordsInAnyCase) {
  std::vector<std::string> words = {"qvucli", "-iscsi", "m", "-portal", "-add", "1.2.3.4", "-MP", "-hd", "-Dd", "x"};
  std::vector<char*> argv;
  // argv points into the buffers of the strings in words, so words must not grow or change while
  // argv is in use.
  for (std::string& w : words) argv.push_back(w.data());
  _iScsiLogin_ login;
  // The defaults come first because setLoginOptions changes just the options it finds: -MP turns
  // Multipath from Yes to No, while AuthMethod stays None.
  setDefaultLoginOptions(login);
  EXPECT_EQ(login.Multipath, "Yes");
  EXPECT_EQ(login.AuthMethod, "None");
  EXPECT_EQ(setLoginOptions(login, static_cast<int>(argv.size()), argv.data()), 0);
  EXPECT_EQ(login.Multipath, "No");
  EXPECT_EQ(login.HeaderDigest, "CRC32C");
  EXPECT_EQ(login.DataDigest, "CRC32C");
  EXPECT_EQ(login.AuthMethod, "None");
  EXPECT_TRUE(login.TargetSecret.empty());
}

}  // namespace
