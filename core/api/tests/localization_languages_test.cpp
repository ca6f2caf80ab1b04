// The shipped Japanese and Chinese tables against the English one: the same ids, the same
// conversions in every text, and texts written in the language rather than English copies or
// numbered placeholders.
#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "core/api/qvu_localization_reader.h"
#include "core/api/qvu_localization_table.h"

namespace {

// Texts that are the same technical token in every language.
const std::set<std::wstring> kUntranslatedTokens = {L"MTU",  L"FC ID", L"LUN",     L"OS LUN", L"FCP LUN",
                                                    L"ISID", L"TSIH",  L"TCP MSS", L"VLAN ID"};

// A conversion as printf reads it (flags, width, precision, length, conversion); a lone '%' at the
// end of a label counts too, so that one added or dropped shows.
const std::wregex kConversion(L"%[-+ #0]*[0-9*]*(?:\\.[0-9*]*)?(?:hh|h|ll|l|L|q|j|z|t)?[A-Za-z%]?");

std::vector<std::wstring> Conversions(const std::wstring& text) {
  std::vector<std::wstring> found;
  for (std::wsregex_iterator it(text.begin(), text.end(), kConversion), end; it != end; ++it)
    found.push_back(it->str());
  return found;
}

bool HasAsciiLetter(const std::wstring& text) {
  for (wchar_t c : text)
    if ((c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z')) return true;
  return false;
}

bool HasNonAscii(const std::wstring& text) {
  for (wchar_t c : text)
    if (static_cast<unsigned long>(c) >= 0x80) return true;
  return false;
}

// The shipped file as the core loads it, under the character-type locale the core sets.
LocalizationTable Load(const std::string& lang) {
  const std::filesystem::path file =
      std::filesystem::path(QVU_SOURCE_DIR) / "core/localization" / ("localization_" + lang + ".xml");
  std::ifstream in(file, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_FALSE(bytes.empty()) << file;
  const std::string previous = std::setlocale(LC_CTYPE, nullptr);
  EXPECT_NE(std::setlocale(LC_CTYPE, "en_US.UTF-8"), nullptr);
  LocalizationTable table;
  EXPECT_EQ(qvu::localization::ReadDocument(bytes.data(), bytes.size(), table), 0) << file;
  std::setlocale(LC_CTYPE, previous.c_str());
  return table;
}

TEST(LocalizationLanguagesTest, EveryEnglishEntryIsTranslatedWithItsConversions) {
  const LocalizationTable english = Load("en");
  ASSERT_GT(english.Size(), 100u);
  const std::wregex placeholder(L"Message [0-9A-Fa-f]+");
  for (const std::string lang : {"jp", "cn"}) {
    SCOPED_TRACE(lang);
    const LocalizationTable table = Load(lang);
    ASSERT_EQ(table.Ids(), english.Ids());
    for (uint32_t id : english.Ids()) {
      __ErrorMessageDTO__ en, tr;
      ASSERT_TRUE(english.Find(id, en) && table.Find(id, tr));
      const struct {
        const char* name;
        const std::wstring& english;
        const std::wstring& translated;
      } texts[] = {{"message", en.message, tr.message},
                   {"action", en.action, tr.action},
                   {"detail", en.detail, tr.detail}};
      for (const auto& t : texts) {
        SCOPED_TRACE(::testing::Message() << "id 0x" << std::hex << id << " " << t.name);
        EXPECT_EQ(Conversions(t.translated), Conversions(t.english));
        EXPECT_EQ(t.translated.empty(), t.english.empty());
        EXPECT_FALSE(std::regex_match(t.translated, placeholder));
        const std::wstring words = std::regex_replace(t.translated, kConversion, L"");
        if (HasAsciiLetter(words) && !kUntranslatedTokens.count(t.translated)) {
          EXPECT_TRUE(HasNonAscii(words)) << "left in English";
        }
      }
    }
  }
}

}  // namespace
