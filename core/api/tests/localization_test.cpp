// Localization table, exception records and detail formatting. The shipped files are checked
// entry by entry against python3's XML reader.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include "core/api/tests/core_test_support.h"
#include "core/api/tests/message_id_scan.h"
#include "core/api/qvu_exception.h"
#include "core/api/qvu_localization.h"
#include "core/api/qvu_text.h"
#include "src/common/testing/run_checked.h"

namespace {

using coretest::TempWorkDir;
using coretest::WriteFile;

struct Entry {
  std::wstring message, action, detail;
};

// id -> texts, read by an independent XML reader (the system's python3 by its full path, which
// starts quickly and alike on every machine).
std::map<unsigned long, Entry> ReadWithPython(const std::string& file) {
  const std::string script =
      "import sys,xml.etree.ElementTree as E\n"
      "for e in E.parse(sys.argv[1]).getroot():\n"
      " print('\\x1f'.join([e.get('id',''),e.get('message',''),e.get('action',''),"
      "e.get('detail','')]).replace('\\n','\\x1e'))";
  std::map<unsigned long, Entry> entries;
  std::istringstream lines(
      qvutest::RunToEnd({"/usr/bin/python3", "-c", script, file}, qvutest::Options(false)).output);
  std::string line;
  while (std::getline(lines, line)) {
    for (auto& c : line)
      if (c == '\x1e') c = '\n';
    std::vector<std::string> f;
    std::string field;
    std::istringstream fields(line);
    while (std::getline(fields, field, '\x1f')) f.push_back(field);
    f.resize(4);
    entries.emplace(std::stoul(f[0], nullptr, 16),
                    Entry{qvu::Utf8ToWide(f[1]), qvu::Utf8ToWide(f[2]), qvu::Utf8ToWide(f[3])});
  }
  return entries;
}

class LocalizationTest : public ::testing::Test {
 protected:
  void TearDown() override { Localization::DeleteInstance(); }
  TempWorkDir work_;
};

// Each shipped file loads entry for entry; every message id that core or CLI code hands to the
// table, and every code the core raises or returns, has an entry in each language; the three
// files carry the same ids.
TEST_F(LocalizationTest, ShippedFilesLoadEntryForEntryAndCoverEveryIdInUse) {
  const std::filesystem::path source = QVU_SOURCE_DIR;
  std::map<unsigned long, std::string> used =
      coretest::ScanMessageIds({source / "core", source / "cli"});
  // One id of each form of use, so that a scan that finds nothing cannot pass.
  for (unsigned long id : {0x6101ul /* AlignedDisplayForString literal */, 0x6103ul /* ShowFailure */,
                           0x7006ul /* id list */, 0xA001ul /* constexpr name QVUAPI_NO_FCOE_PORTS */,
                           0x9018ul /* constexpr name of one file */, 0x8005ul /* QVU_ERR_ name */,
                           0x9014ul /* an enumerator of the layers' codes */})
    EXPECT_TRUE(used.count(id)) << "the scan misses " << std::hex << id;
  // A code of the core's whose operation is not written yet.
  used.emplace(0xA003ul, "an operation to come");

  // Loaded as the core loads them: under the character-type locale it sets (the Japanese and
  // Chinese texts are UTF-8).
  const std::string previous = std::setlocale(LC_CTYPE, nullptr);
  ASSERT_NE(std::setlocale(LC_CTYPE, "en_US.UTF-8"), nullptr);
  std::set<unsigned long> englishIds;
  for (const std::string lang : {"en", "jp", "cn"}) {
    work_.InstallLocalization(lang);
    const auto expected = ReadWithPython("localization_" + lang + ".xml");
    ASSERT_GT(expected.size(), 100u) << lang;
    Localization::DeleteInstance();
    Localization* table = Localization::Instance(qvu::Utf8ToWide(lang));
    EXPECT_EQ(table->EntryCount(), expected.size()) << lang;
    std::set<unsigned long> ids;
    for (const auto& [id, e] : expected) {
      ids.insert(id);
      const __ErrorMessageDTO__ r = table->GetLocalizedMessage(id);
      EXPECT_EQ(r.errorCode, id);
      EXPECT_EQ(r.message, e.message) << std::hex << id;
      EXPECT_EQ(r.action, e.action) << std::hex << id;
      EXPECT_EQ(r.detail, e.detail) << std::hex << id;
      EXPECT_FALSE(r.message.empty()) << std::hex << id;
    }
    for (const auto& [id, where] : used)
      EXPECT_TRUE(ids.count(id)) << "localization_" << lang << ".xml lacks " << std::hex << id
                                 << " (used at " << where << ")";
    if (lang == "en") englishIds = ids;
    EXPECT_EQ(ids, englishIds) << lang << " carries other ids than en";
  }
  std::setlocale(LC_CTYPE, previous.c_str());
}

// The scan takes an id wherever the source names it: a literal, a constexpr or const name, an
// enumerator; a named value that never reaches a call taking an id is no id, except the core's
// codes, which are all in use.
TEST_F(LocalizationTest, MessageIdScanReadsNamedConstants) {
  WriteFile("src/codes.h",
            "enum Codes : unsigned long {\n  QVU_ERR_DEFINED_ONLY = 0x9A01,\n  kEnumerated = 0x9A02,\n};\n"
            "constexpr unsigned long kNamed = 0x9A03;\nconst int kNeverRaised = 0x9A04;\n");
  WriteFile("src/raise.cpp",
            "#include \"codes.h\"\nvoid F() {\n  throw QVUException(kNamed);\n  ShowFailure(0x9A05);\n"
            "  QVUException e(L\"why\", kEnumerated);\n  int mask = 0x9A06;\n  Use(mask);\n}\n");
  WriteFile("src/tests/ignored.cpp", "void G() { throw QVUException(0x9A07); }\n");
  const std::map<unsigned long, std::string> used = coretest::ScanMessageIds({"src"});
  for (const unsigned long id : {0x9A01ul, 0x9A02ul, 0x9A03ul, 0x9A05ul})
    EXPECT_TRUE(used.count(id)) << std::hex << id;
  for (const unsigned long id : {0x9A04ul, 0x9A06ul, 0x9A07ul}) EXPECT_FALSE(used.count(id)) << std::hex << id;
}

TEST_F(LocalizationTest, ExceptionCarriesTheRecordOfItsCode) {
  WriteFile("localization_en.xml",
            "<?xml version=\"1.0\"?>\n<localization>\n"
            "<e id=\"8005\" message=\"No port\" action=\"Check id\" detail=\"\"/>\n"
            "<e id=\"0x8005\" message=\"second\" action=\"\" detail=\"\"/>\n"
            "<e message=\"no id\"/>\n"
            "<e id=\"8012\" message=\"Low\" action=\"Update\" detail=\"Ports:%ls (%d)\"/>\n"
            "<e id=\"9000\" message=\"M\" action=\"A\" detail=\"plain\"/>\n"
            "</localization>\n");
  Localization::Instance(L"en");
  struct Case {
    QVUException e;
    unsigned long code;
    std::wstring logging;
  } cases[] = {
      {QVUException(0x8005), 0x8005, L"No port [ Action: Check id ] "},
      {QVUException(L"xyz", 0x8005), 0x8005,
       L"No port [ Additional message: xyz ]  [ Action: Check id ] "},
      {QVUException(0x8012, std::wstring(L" a\n b"), 2), 0x8012,
       L"Low [ Details: Ports: a\n b (2) ]  [ Action: Update ] "},
      {QVUException(0x9000, 5, L"ignored"), 0x9000, L"M [ Details: plain ]  [ Action: A ] "},
      {QVUException(0x7777), 0x7777, L"- No localization entry -"},
      {QVUException(L"free text"), 0x8FFD, L"free text"},
      {QVUException(0), 0, L"no id"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.e.GetErrorCode(), c.code);
    EXPECT_EQ(c.e.GetExceptionLoggingMessage(), c.logging);
  }
  EXPECT_EQ(QVUException().GetErrorCode(), 0x8FFEu);

  QVUException original(L"one", 0x8005);
  QVUException copy = original;
  copy.SetAdditionalMsg(L"two");
  EXPECT_EQ(original.GetExceptionMessage().additional, L"one");
  EXPECT_STREQ(original.what(), "No port");
  copy.ClearLastException();
  EXPECT_EQ(copy.GetExceptionLoggingMessage(), L"");
  EXPECT_EQ(copy.GetErrorCode(), 0u);
}

TEST_F(LocalizationTest, LanguageChoiceAndMissingFile) {
  const struct {
    std::wstring given, chosen;
  } cases[] = {{L"jp", L"jp"}, {L"cn", L"cn"}, {L"en", L"en"}, {L"JP", L"en"},
               {L"en_US.UTF-8", L"en"}, {L"", L"en"}};
  for (const auto& c : cases) EXPECT_EQ(GetLanguageSupported(c.given), c.chosen);

  Localization* table = Localization::Instance(L"cn");  // no file in this directory
  EXPECT_EQ(table->EntryCount(), 0u);
  EXPECT_EQ(LocalizeMessage(0x8000, L""), L"- No localization entry -");
  EXPECT_NE(coretest::ReadFile("qvucore.log").find("Could not find localization_cn.xml"),
            std::string::npos);
}

// Attribute names match in any letter case and the first of a name counts, even one written
// without a value; other attributes, ASCII or not, change nothing.
TEST_F(LocalizationTest, EntryAttributesAreFoundAsTheParserNamesThem) {
  WriteFile("localization_en.xml",
            "<?xml version=\"1.0\"?>\n<localization>\n"
            "<e ID=\"8020\" Message=\"Upper\" ACTION=\"Act\" other=\"x\" detail=\"D\"/>\n"
            "<e id=\"8021\" message message=\"later\" action=\"A1\" Action=\"A2\"/>\n"
            "<e id=\"8022\" \xc3\xbc" "ber=\"u\" message=\"wide name\" detail=\"W\" id=\"9\"/>\n"
            "</localization>\n");
  // The file's UTF-8 name is read under the process locale: make that one UTF-8 for the load.
  const std::string previous = std::setlocale(LC_ALL, nullptr);
  ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr);
  Localization* table = Localization::Instance(L"en");
  std::setlocale(LC_ALL, previous.c_str());
  const struct {
    unsigned long id;
    std::wstring message, action, detail;
  } cases[] = {{0x8020, L"Upper", L"Act", L"D"}, {0x8021, L"", L"A1", L""},
               {0x8022, L"wide name", L"", L"W"}};
  EXPECT_EQ(table->EntryCount(), 3u);
  for (const auto& c : cases) {
    const __ErrorMessageDTO__ r = table->GetLocalizedMessage(c.id);
    EXPECT_EQ(r.message, c.message) << std::hex << c.id;
    EXPECT_EQ(r.action, c.action) << std::hex << c.id;
    EXPECT_EQ(r.detail, c.detail) << std::hex << c.id;
  }
}

// A failure before the first initialization makes the table without a language; the language
// that initialization then asks for still decides, and the core log is opened.
TEST_F(LocalizationTest, LanguageOfInitializationHoldsAfterAnEarlierFailure) {
  WriteFile("localization_jp.xml",
            "<?xml version=\"1.0\"?>\n<localization>\n"
            "<e id=\"8005\" message=\"JP-8005\" action=\"\" detail=\"\"/>\n</localization>\n");
  Localization::DeleteInstance();
  EXPECT_EQ(Localization::Instance()->GetLanguage(), L"");
  EXPECT_EQ(Localization::Instance(L"jp")->GetLanguage(), L"jp");
  EXPECT_EQ(LocalizeMessage(0x8005, L""), L"JP-8005");
  EXPECT_EQ(Localization::Instance(L"en")->GetLanguage(), L"jp");  // chosen once
  EXPECT_TRUE(std::filesystem::exists("qvucore.log"));
}

// The detail comes from a data file: conversions the code did not supply stay text.
TEST(DetailFormatTest, ValuesAreSubstitutedNeverInterpreted) {
  using qvu::FormatDetail;
  using qvu::MakeFormatArgs;
  const struct {
    std::wstring format;
    qvu::FormatArgs args;
    std::wstring expected;
  } cases[] = {
      {L"port %ls lun %lld", MakeFormatArgs(std::wstring(L"20:00"), int64_t{7}), L"port 20:00 lun 7"},
      {L"%d%%", MakeFormatArgs(42), L"42%"},
      {L"%5d|%-4ls|%x", MakeFormatArgs(3, std::wstring(L"ab"), 255u), L"    3|ab  |ff"},
      {L"written %n here", MakeFormatArgs(1), L"written %n here"},
      {L"%ls %ls %ls", MakeFormatArgs(std::wstring(L"only")), L"only %ls %ls"},
      {L"%d", MakeFormatArgs(std::wstring(L"text")), L"%d"},
      {L"%s and %p", MakeFormatArgs(std::string("narrow"), 1), L"narrow and %p"},
      {L"no conversions", MakeFormatArgs(1, 2), L"no conversions"},
      {L"tail %", {}, L"tail %"},
      {L"%99999999999d", MakeFormatArgs(1), std::wstring(1023, L' ')},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatDetail(c.format, c.args), c.expected) << c.format.size();
  EXPECT_EQ(FormatDetail(L"%ls", MakeFormatArgs(std::wstring(3000, L'x'))).size(), 1023u);
}

}  // namespace
