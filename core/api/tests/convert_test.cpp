// Conversion helpers, version comparison and the statistics restore-point arithmetic.
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/api/tests/core_test_support.h"
#include "core/api/qvu_convert.h"
#include "core/api/qvu_localization.h"
#include "core/api/qvu_log.h"
#include "core/api/statistics_mgmnt.h"

namespace {

TEST(ConvertTest, BinaryValuesToTexts) {
  const uint8_t wwn[8] = {0x20, 0x00, 0x02, 0xA7, 0xC3, 0x0A, 0xBC, 0xDE};
  EXPECT_EQ(QVU_WWNtoString(wwn), "20:00:02:A7:C3:0A:BC:DE");
  const uint8_t mac[6] = {0x02, 0x1A, 0x2B, 0x3C, 0x4D, 0xFE};
  EXPECT_EQ(QVU_MACtoString(mac), "02-1A-2B-3C-4D-FE");
  // The IPv6 text keeps its zeros: eight groups of four digits, with no "::".
  uint8_t loopback[16] = {0};
  loopback[15] = 1;
  EXPECT_EQ(QVU_IPv6ArrayToString(loopback), "0000:0000:0000:0000:0000:0000:0000:0001");
  const uint8_t zeros[32] = {0};
  std::string fc4;
  // A byte becomes a space and two hex digits, so the whole text starts with a space.
  for (int i = 0; i < 32; ++i) fc4 += " 00";
  EXPECT_EQ(QVU_SFC4TypesString(zeros), fc4);
  // Each wchar_t holds an octet's number, not a digit character.
  const wchar_t ip[4] = {192, 168, 0, 10};
  EXPECT_EQ(QVU_IPtoStringW(ip), "192.168.0.10");

  // -1 is the mark of a missing counter, while -2 prints as an ordinary negative number.
  const struct {
    int64_t counter;
    const char* text;
  } stats[] = {{-1, "NOT AVAILABLE"}, {-2, "-2"}, {0, "0"}, {123456789012LL, "123456789012"}};
  for (const auto& c : stats) EXPECT_EQ(QVU_PortStatisticsToString(c.counter), c.text);

  // Four decoders get the same value, and trailing spaces belong to the expected texts. The class
  // text is built from bits: 5 is 1 + 4, giving Class F and Class 2; 21 adds 16, which names no
  // class; 2 and 0x8000 match no class and come out in decimal. The speed text names one speed
  // even when several bits are set: 5, 12 and 21 all contain 4 and give 10 Gbps.
  const struct {
    uint32_t value;
    std::string state, type, cos, speed;
  } codes[] = {
      {0, "Unknown", "Unrecognized Type", "0", "Not Established "},
      {2, "Up", "Other", "2", "2 Gbps "},
      {5, "In diagnostics mode", "N_Port", "Class F Class 2 ", "10 Gbps "},
      {8, "Loopback", "F_Port", "Class 3 ", "4 Gbps "},
      {0xC, "Up", "Unrecognized Type", "Class 2 Class 3 ", "10 Gbps "},
      {12, "Up", "Unrecognized Type", "Class 2 Class 3 ", "10 Gbps "},
      {21, "Unknown", "Point-to-Point", "Class F Class 2 ", "10 Gbps "},
      {0x8000, "Loopback", "Unrecognized Type", "32768", "Not Established "},
      {0x101, "Port Error", "Unrecognized Type", "Class F ", "40 Gbps "},
  };
  for (const auto& c : codes) {
    EXPECT_EQ(QVU_PortStateString(c.value), c.state) << c.value;
    EXPECT_EQ(QVU_PortTypeString(c.value), c.type) << c.value;
    EXPECT_EQ(QVU_SCOSString(c.value), c.cos) << c.value;
    EXPECT_EQ(QVU_PortSpeedString(c.value), c.speed) << c.value;
  }

  // Units step by 1024 and show six significant digits: 123456789 / 1048576 = 117.7375..., shown
  // as 117.738. The last row stays in GB although it could be divided once more.
  const struct {
    double bytes;
    const char* text;
  } units[] = {{1023, "1023 Bytes"}, {1024, "1 KB"}, {1536, "1.5 KB"}, {1048576, "1 MB"},
               {123456789, "117.738 MB"}, {2048.0 * 1024 * 1024 * 1024, "2048 GB"}};
  for (const auto& c : units) EXPECT_EQ(ConvertUnitBytesString(c.bytes), c.text);

  // Zero is the edge case: it must give one digit, not an empty text.
  EXPECT_EQ(DecToBinaryString(0), "0");
  EXPECT_EQ(DecToBinaryString(5), "101");
  EXPECT_EQ(getDeviceType(0), "Disk Device");
  EXPECT_EQ(getDeviceType(31), "Unknown Device");
  EXPECT_EQ(getDeviceType(9), "Undefined");
  EXPECT_EQ(QVU_NumerictoString(255, true), "ff");
  EXPECT_EQ(QVU_Numeric64toWString(-5, false), L"-5");
}

TEST(ConvertTest, TextsToBinaryAndTags) {
  uint8_t mac[6];
  // A group keeps the low byte of its value, so 1FF gives FF, and groups missing from the text
  // must come out as 0. One buffer serves all rows: the first row fills it with nonzero bytes, so
  // a group left unwritten in the second would show.
  const struct {
    const char* text;
    char sep;
    uint8_t bytes[6];
  } macs[] = {{"02-A7-C3-AB-CD-EF", '-', {0x02, 0xA7, 0xC3, 0xAB, 0xCD, 0xEF}},
              {"2:a7:c3", ':', {0x02, 0xA7, 0xC3, 0, 0, 0}},
              {"1FF-2", '-', {0xFF, 0x02, 0, 0, 0, 0}}};
  for (const auto& c : macs) {
    QVU_StringtoMAC(c.text, mac, c.sep);
    EXPECT_EQ(0, memcmp(mac, c.bytes, 6)) << c.text;
  }
  // Trimming takes spaces off both ends and leaves those in the middle; a tab does not count as a
  // space and stays.
  std::string padded = "  a b  ";
  trim(padded);
  EXPECT_EQ(padded, "a b");
  std::string blanks = "   ";
  trim(blanks);
  EXPECT_EQ(blanks, "");
  std::string tab = "\ta ";
  trim(tab);
  EXPECT_EQ(tab, "\ta");

  // A leading XML is dropped from the command's name; a name without it is used whole.
  EXPECT_EQ(GetTagNameFromCmd(L"XMLHxapiGetIscsiCfg", L"_INPUT"), L"HxapiGetIscsiCfg_INPUT");
  EXPECT_EQ(GetTagNameFromCmd(L"HxapiGetIscsiCfg", L"_OUTPUT"), L"HxapiGetIscsiCfg_OUTPUT");
  EXPECT_EQ(StartTag(L"A", L"_INPUT") + EndTag(L"A", L"_INPUT"), L"<A_INPUT></A_INPUT>");
  // Sixteen bare digits are split into pairs, while a text that already has colons comes back
  // unchanged.
  EXPECT_EQ(StrToWWNFormat(L"200002A7C30ABCDE"), L"20:00:02:A7:C3:0A:BC:DE");
  EXPECT_EQ(StrToWWNFormat(L"20:00:02:A7"), L"20:00:02:A7");
  EXPECT_EQ(XMLEscapeText(L"a<b>&c"), L"a&lt;b&gt;&amp;c");

  uint8_t bytes[3] = {1, 2, 3};
  QVU_BigEndianToLittleEndian(bytes, 3);
  EXPECT_EQ(bytes[0], 3);
  EXPECT_EQ(bytes[2], 1);
  // The second member counts milliseconds: 2 s minus 800 ms is 1.2 s, so a later time with the
  // smaller millisecond part must still come out right.
  time_now a{10, 900}, b{12, 100};
  EXPECT_DOUBLE_EQ(QVU_DiffTime(b, a), 1.2);
}

TEST(ConvertTest, Utf8BothWays) {
  // The samples cover sequences of two, three and four bytes; U+1F600 fits one wchar_t because
  // that type has 32 bits on Linux.
  const std::string narrow = "Caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80";
  const std::wstring wide = L"Caf\u00E9 \u65E5\u672C \U0001F600";
  EXPECT_EQ(QVU_ConvertToWstring(narrow), wide);
  EXPECT_EQ(QVU_ConvertToString(wide), narrow);
  // The C-style converters hand over a buffer to be released with free. The widening one answers
  // null for null input and for an invalid sequence, such as 0xC3 without its continuation byte.
  wchar_t* w = QVU_MultiByteToWideChar(narrow.c_str());
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(std::wstring(w), wide);
  free(w);
  char* n = QVU_WideCharToMultiByte(wide.c_str());
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(std::string(n), narrow);
  free(n);
  EXPECT_EQ(QVU_MultiByteToWideChar("bad \xC3 byte"), nullptr);
  EXPECT_EQ(QVU_MultiByteToWideChar(nullptr), nullptr);
  // The std::wstring converter is lenient instead: the stray byte 0xFF survives as U+00FF.
  EXPECT_EQ(QVU_ConvertToWstring("bad \xFF"), std::wstring(L"bad \u00FF"));
}

// Long texts are widened sixteen ASCII bytes at a time: a multi-byte or invalid sequence at any
// place around those blocks still decodes as on its own.
TEST(ConvertTest, Utf8AroundAsciiBlocks) {
  // Leads of 0 to 39 move the two-byte character across every offset of two sixteen-byte blocks
  // and into a third. The 17 b's are one more than a block, the c's vary from 0 to 16, and the 16
  // d's make exactly one block after the invalid byte.
  for (size_t lead = 0; lead < 40; ++lead) {
    const std::string narrow = std::string(lead, 'a') + "\xC3\xA9" + std::string(17, 'b') + "\xE6\x97\xA5" +
                               std::string(lead % 17, 'c') + "\xFF" + std::string(16, 'd');
    const std::wstring wide = std::wstring(lead, L'a') + L"\u00E9" + std::wstring(17, L'b') + L"\u65E5" +
                              std::wstring(lead % 17, L'c') + L"\u00FF" + std::wstring(16, L'd');
    EXPECT_EQ(QVU_ConvertToWstring(narrow), wide) << lead;
    wchar_t* strict = QVU_MultiByteToWideChar(narrow.c_str());
    EXPECT_EQ(strict, nullptr) << lead;  // the lone 0xFF
    // free accepts null, and a buffer returned against the expectation is still released.
    free(strict);
    // Narrowed in place while ASCII: what follows the first other character is still encoded,
    // a value that is no scalar value included.
    const std::wstring back = std::wstring(lead, L'a') + L"\u00E9" + std::wstring(17, L'b') +
                              static_cast<wchar_t>(0xD800) + std::wstring(lead % 17, L'c');
    EXPECT_EQ(QVU_ConvertToString(back), std::string(lead, 'a') + "\xC3\xA9" + std::string(17, 'b') +
                                             "\xEF\xBF\xBD" + std::string(lead % 17, 'c'))
        << lead;
  }
}

// As a member, work_ exists before SetUp opens the log and outlives TearDown, which closes it.
// Log() reads the file by its relative name, so the working directory must not change during a
// test.
class ParseTest : public ::testing::Test {
 protected:
  void SetUp() override { Localization::Instance(L"en"); }  // opens qvucore.log here
  void TearDown() override {
    Localization::DeleteInstance();
    CloseLog();
  }
  std::string Log() { return coretest::ReadFile("qvucore.log"); }
  coretest::TempWorkDir work_;
};

TEST_F(ParseTest, NumbersWithLoggedOverflow) {
  EXPECT_EQ(QVU_GetLongValue("1d", 16), 29);
  // Parsing stops at the first character that is no digit, so the trailing x is ignored.
  EXPECT_EQ(QVU_GetLongValue("-12x", 10), -12);
  EXPECT_EQ(QVU_GetLongValue("", 16), 0);
  EXPECT_EQ(QVU_GetLongValue(nullptr, 16), 0);
  // This check must precede the overflow cases, since log lines accumulate: empty and null input
  // give 0 without an entry.
  EXPECT_EQ(Log().find("Failed for"), std::string::npos);
  // The type's limit itself already counts as overflow: 7fffffff gives 0 and a log line. The same
  // holds below for the unsigned types, where 4294967294 passes and ffffffff, one more, does not.
  EXPECT_EQ(QVU_GetLongValue("7fffffff", 16), 0);
  EXPECT_NE(Log().find("QVU_GetLongValue Failed for 7fffffff - OverFlow Error."), std::string::npos);
  EXPECT_EQ(QVU_GetLongValueW(L"-80000000", 16), 0);
  EXPECT_NE(Log().find("QVU_GetLongValueW Failed for -80000000 - UnderFlow Error."), std::string::npos);
  EXPECT_EQ(QVU_GetULongValue("4294967294", 10), 4294967294u);
  EXPECT_EQ(QVU_GetULongValueW(L"ffffffff", 16), 0u);
  EXPECT_NE(Log().find("QVU_GetULongValueW Failed for ffffffff - OverFlow Error."), std::string::npos);
  EXPECT_EQ(QVU_GetULongValueW(L"0x8005", 16), 0x8005u);
  EXPECT_EQ(QVU_GetULongLongValueW(L"18446744073709551614", 10), 18446744073709551614ull);
  EXPECT_EQ(QVU_GetULongLongValueW(L"18446744073709551615", 10), 0u);
  EXPECT_NE(Log().find("QVU_GetULongLongValueW Failed for 18446744073709551615 - OverFlow Error."),
            std::string::npos);
}

TEST_F(ParseTest, UnencodableLogLineDoesNotSilenceTheLog) {
  // The surrogate 0xD800 cannot be encoded and reaches the log as U+FFFD, the bytes EF BF BD. The
  // second line shows that logging goes on after it.
  QVU_Log(std::wstring(L"bad ") + static_cast<wchar_t>(0xD800) + L" \u00E9");
  QVU_Log(L"after");
  const std::string log = Log();
  EXPECT_NE(log.find("bad \xEF\xBF\xBD \xC3\xA9"), std::string::npos);
  EXPECT_NE(log.find(" :after\n"), std::string::npos);
}

TEST_F(ParseTest, VersionComparison) {
  // Result 1 means below the minimum, 0 at or above it, and 2 not comparable. Components compare
  // as numbers, so 10 is not below 9; letters up to f act as digits, so 1c is below 1d. A missing
  // component counts as 0: 7.10 is below 7.10.1, yet an empty version equals 0.
  const struct {
    const char* version;
    const char* minimum;
    int result;
  } cases[] = {
      {"2.7.8.1c", "2.7.8.1d", 1}, {"2.7.9", "2.7.8.1d", 0},    {"7.10.1", "7.10.1", 0},
      {"2.7.8.1d", "2.7.8.1d", 0}, {"2.7.0", "2.7.8.1d", 1},    {"7.10.1.5", "7.10.1", 0},
      {"7.10", "7.10.1", 1},       {"10", "9", 0},              {"", "0", 0},
      {"7.x", "7.1", 2},           {"NOT AVAILABLE", "1.0", 2}, {"1.A", "1.9", 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(QVU_VersionCompare(c.version, c.minimum), c.result) << c.version << " vs " << c.minimum;
  EXPECT_NE(Log().find("Input version field has invalid characters"), std::string::npos);
}

TEST(StatisticsTest, RestorePointArithmetic) {
  // Starting from 5 makes an untouched value visible: the mark must match in exact case, so the
  // lower-case text fails to parse and leaves 5.
  uint64_t u = 5;
  StatisticsMgmnt::Set("NOT AVAILABLE", u);
  EXPECT_EQ(u, UINT64_MAX);
  u = 5;
  StatisticsMgmnt::Set("not available", u);
  EXPECT_EQ(u, 5u);
  int64_t s = 5;
  StatisticsMgmnt::Set("NOT AVAILABLE", s);
  EXPECT_EQ(s, -1);
  StatisticsMgmnt::Set(" -42", s);
  EXPECT_EQ(s, -42);

  // 100 - 150 wraps to 2^64 - 50, which reads as -50 when signed. The mark minus 0 is still all
  // ones and prints as the mark again, while the mark minus itself gives 0.
  const struct {
    const char* text;
    uint64_t snapshot;
    const char* result;
  } cases[] = {{"150", 100, "50"},
               {"100", 150, "-50"},
               {"42", 0, "42"},
               {"NOT AVAILABLE", 0, "NOT AVAILABLE"},
               {"", 10, "-10"},
               {"NOT AVAILABLE", UINT64_MAX, "0"}};
  for (const auto& c : cases) {
    std::string unsignedText = c.text;
    StatisticsMgmnt::Get(unsignedText, c.snapshot);
    EXPECT_EQ(unsignedText, c.result) << c.text;
    std::string signedText = c.text;
    // The cast turns UINT64_MAX into -1, the signed form of the mark, so both overloads must give
    // the same text.
    StatisticsMgmnt::Get(signedText, static_cast<int64_t>(c.snapshot));
    EXPECT_EQ(signedText, c.result) << c.text;
  }

  // The base is abstract and its marking method protected, so a small subclass is needed to reach
  // them. The copy must carry both the flag and the feature type.
  struct Snapshot : StatisticsMgmnt {
    Snapshot() : StatisticsMgmnt(CNA_FEATURE_FCOE) {}
    void CreateRestorePoint(void*) override { MarkRestoreIssued(); }
    void GetDataAfterReset(void*) override {}
  } point;
  EXPECT_FALSE(point.iSRestoreIssued());
  point.CreateRestorePoint(nullptr);
  const Snapshot copy = point;
  EXPECT_TRUE(copy.iSRestoreIssued());
  EXPECT_EQ(copy.GetFeatureType(), CNA_FEATURE_FCOE);
}

}  // namespace
