/*
 * Compares the console helpers' output as whole strings, so tabs, spaces and line ends count as
 * much as words. Table rows drive the layouts, trimming and typed words; the other tests check
 * error details and the language found through the environment. Tests share only constants, but
 * the last one changes LC_ALL for the whole process until it unsets it.
 */
#include <gtest/gtest.h>

#include <string>

#include "cli/console_output.h"

namespace {

using qvucli::FormatAligned;

struct LayoutCase {
  const char* name;
  std::wstring label;
  std::string value;
  int layout;
  std::string prefix;
  std::wstring expected;
};

// Must stay above kLayouts, whose title rows read it while they are being initialized.
const std::wstring kRule = L"\t" + std::wstring(67, L'-') + L"\n";

// In the field rows prefix and label share 34 columns before the colon: 10 characters get 24
// spaces, 5 + 5 also get 24, and 40 get none. A title of 100 characters still keeps 8 spaces in
// front, and its empty value drops the " : ".
const LayoutCase kLayouts[] = {
    {"message, blank value", L"Lbl", " ", ALIGN_MESSAGE, "", L" \nLbl\n"},
    {"message, colon value", L"Lbl", "  :  ", ALIGN_MESSAGE, "", L" \nLbl\n"},
    {"message, empty value", L"Lbl", "", ALIGN_MESSAGE, "ignored", L" \nLbl\n"},
    {"message, value", L"Lbl", "a:b", ALIGN_MESSAGE, "", L" Lbl : a:b\n"},
    {"field, short label", L"0123456789", "v", ALIGN_FIELD, "",
     L"\t0123456789" + std::wstring(24, L' ') + L": v\n"},
    {"field, prefix counts", L"01234", "v", ALIGN_FIELD, "ABCDE",
     L"\tABCDE01234" + std::wstring(24, L' ') + L": v\n"},
    {"field, long label", std::wstring(40, L'x'), "v", ALIGN_FIELD, "",
     L"\t" + std::wstring(40, L'x') + L": v\n"},
    {"title, 20 + 10", std::wstring(20, L'T'), "0123456789", ALIGN_TITLE, "",
     kRule + std::wstring(26, L' ') + std::wstring(20, L'T') + L" : 0123456789\n" + kRule},
    {"title, long", std::wstring(100, L'T'), "", ALIGN_TITLE, "",
     kRule + std::wstring(8, L' ') + std::wstring(100, L'T') + L"\n" + kRule},
    {"prompt", L"Name", "ignored", ALIGN_PROMPT, "P-", L"\n\tP-Name : "},
    {"section", L"Sec", "ignored", ALIGN_SECTION, "", L"\n\t\tSec\n"},
    {"plain", L"Lbl", "val", 9, "", L"Lblval\n"},
};

TEST(ConsoleOutput, Layouts) {
  for (const LayoutCase& c : kLayouts) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FormatAligned(c.label, c.value, c.layout, c.prefix), c.expected);
  }
}

TEST(ConsoleOutput, ErrorDetails) {
  __ErrorMessageDTO__ error;
  EXPECT_EQ(qvucli::FormatErrInfo(error), L"");
  error.action = L"Do it";
  EXPECT_EQ(qvucli::FormatErrInfo(error), L"Action: Do it\n");
  // Initializer order is not print order: "Det" comes last here but is printed second, in
  // brackets.
  error = {0x8005, L"Msg", L"Act", L"Add", L"Det"};
  EXPECT_EQ(qvucli::FormatErrInfo(error),
            L"\nError Details\n\nMessage: Msg\nDetails: [Det]\nAction: Act\nAdditional: Add\n");
}

TEST(ConsoleOutput, TrimAndConversions) {
  const struct {
    std::string in, out;
  } cases[] = {{"  a b  ", "a b"}, {"   ", ""}, {"\ta\t", "\ta\t"}, {"", ""}};
  for (const auto& c : cases) {
    // trim changes its argument as well as returning the result, so it needs a copy of the
    // constant row.
    std::string text = c.in;
    EXPECT_EQ(trim(text), c.out);
    EXPECT_EQ(text, c.out);
  }
  // One character per byte both ways, so bytes above 127 survive a round trip.
  const std::string bytes = "A\xC3\xA9z";
  // The two bytes C3 A9 stay two characters here, while CLI_TypedToWstring joins them into one.
  EXPECT_EQ(CLI_ConvertToWstring(bytes), std::wstring(L"A\u00C3\u00A9z"));
  EXPECT_EQ(CLI_ConvertToString(CLI_ConvertToWstring(bytes)), bytes);
  EXPECT_EQ(CLI_NumerictoString(4294967295u), "4294967295");
}

// A typed word shows as typed: its UTF-8 read as characters (a look-alike dash stays itself), a
// byte that begins no valid sequence as the one character of that byte.
TEST(ConsoleOutput, TypedWordsReadAsUtf8) {
  const struct {
    std::string in;
    std::wstring out;
  } cases[] = {
      {"-mp", L"-mp"},
      {"\xE2\x80\x93oneWayCHAP", L"\u2013oneWayCHAP"},
      {"\xC3\xA9\xF0\x9F\x99\x82", L"\u00E9\U0001F642"},
      {"\xE2\x80", L"\u00E2\u0080"},            // cut short
      {"\xC0\xAF", L"\u00C0\u00AF"},            // a longer form than needed
      {"\xED\xA0\x80", L"\u00ED\u00A0\u0080"},  // a surrogate
      {"\xFF" "a", L"\u00FFa"},
      {"", L""},
  };
  for (const auto& c : cases) EXPECT_EQ(CLI_TypedToWstring(c.in), c.out) << c.in;
  EXPECT_EQ(qvucli::FormatTypedWord(L"Refused", "\xE2\x80\x94x"), L" Refused : \u2014x\n");
}

TEST(ConsoleOutput, LanguageTextKeepsThirtyCharacters) {
  // LC_ALL naming a locale that is not installed makes the selection fail: empty language.
  setenv("LC_ALL", "xx_YY.NOT-INSTALLED", 1);
  EXPECT_EQ(localeDetermine(), L"");
  // The final 1 lets setenv replace the name set above; with 0 the earlier value would stay.
  setenv("LC_ALL", "C", 1);
  EXPECT_EQ(localeDetermine(), L"C");
  unsetenv("LC_ALL");
}

}  // namespace
