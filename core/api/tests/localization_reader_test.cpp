// The direct reader of localization files against the XML parser's reading: wherever the direct
// reader takes a file, the table is the parser's; every other file is the parser's alone.
#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

#include "core/api/qvu_localization_reader.h"
#include "core/api/qvu_localization_table.h"

namespace {

namespace loc = qvu::localization;

// Feeds small documents, built as byte strings, to the direct reader, to the parser's reader and
// to the entry point that joins them, and compares the outcomes. A case states only whether the
// direct reader is to take it; the expected tables come from the parser, which serves as the
// reference. The case list runs once per locale, and a last test compares the first two readers on
// the shipped files. The character-type locale belongs to the whole process, so it is set before
// reading and put back afterwards.
const std::string kHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<localization>\n";
const std::string kTail = "</localization>\n";

// Cases that vary the declaration or the root tags write out the whole document instead.
std::string Doc(const std::string& entries) { return kHead + entries + kTail; }

// Both tables hold the same ids with the same texts.
void ExpectSameTable(const LocalizationTable& a, const LocalizationTable& b, const std::string& what) {
  // A fatal assertion leaves only this helper, so the caller goes on to its next case. The ids
  // come first because the loop walks only a's ids and would miss one that b alone holds.
  ASSERT_EQ(a.Ids(), b.Ids()) << what;
  for (uint32_t id : a.Ids()) {
    __ErrorMessageDTO__ x, y;
    ASSERT_TRUE(a.Find(id, x) && b.Find(id, y)) << what;
    EXPECT_EQ(x.errorCode, y.errorCode) << what;
    EXPECT_EQ(x.message, y.message) << what << " id " << std::hex << id;
    EXPECT_EQ(x.action, y.action) << what << " id " << std::hex << id;
    EXPECT_EQ(x.detail, y.detail) << what << " id " << std::hex << id;
  }
}

// The bytes are a std::string because some cases hold NUL bytes. The name is more than a label:
// the test searches it for "non-ASCII" to find the cases whose outcome may depend on the locale.
struct Case {
  const char* what;
  std::string bytes;
  bool direct;  // the direct reader takes it (under either locale)
};

// Literals with a NUL inside need their length spelled out, or the string would end at the NUL: 25
// bytes for the entry with a\0b, 8 for the UTF-16 mark. The literal before "ber" is split because
// a hexadecimal escape takes every hexadecimal digit that follows, so \xBC would swallow the b and
// the e.
std::vector<Case> Cases() {
  // A well-formed entry for cases whose point lies elsewhere. The case cut at kHead.size() + 30
  // depends on its spelling: 30 bytes into it is just after the opening quote of message.
  const std::string e1 = "  <entry id=\"0x8005\" message=\"No port\" action=\"Check id\" detail=\"%ls\"/>\n";
  // A refusal covers the whole document, not one entry: an unknown reference refuses the file even
  // in an attribute that gives no text.
  return {
      {"shipped form", Doc(e1 + "  <entry id=\"0x0001\" message=\"M\" action=\"\" detail=\"\"/>\n"), true},
      {"shipped lines that read otherwise",
       Doc("<entry id=\"1\" message=\"m\" action=\"a\" detail=\"x&#10;y\"/>\n"
           "<entry id=\"2\" message=\"m\" action=\"a\" detail=\"d\" message=\"later\"/>\n"
           "<entry id=\"3\" message=\"m\" action=\"a\" detail=\"d\" />\n"
           "<entry id=\"4\" message=\"m\" detail=\"d\" action=\"a\"/>\n"
           "<entry id='5' message=\"m\" action=\"a\" detail=\"d\"/>\n"
           "<entry id=\"6\" message=\"m\" action=\"a\"/>\n"), true},
      {"shipped line cut short", Doc("<entry id=\"1\" message=\"m\" action=\"a\" detail=\"d\""), false},
      {"no declaration", "<localization>" + e1 + "</localization>", true},
      {"byte order mark", "\xEF\xBB\xBF" + Doc(e1), true},
      {"CRLF and tabs", "<?xml version='1.0'?>\r\n<localization>\r\n\t<e\tid='1'\tmessage='a'/>\r\n</localization>", true},
      {"declaration closed without space", "<?xml version=\"1.0\"?><localization>" + e1 + "</localization>", true},
      {"declaration without attributes", "<?xml?><localization>" + e1 + "</localization>", false},
      {"declaration with space before ?>", "<?xml version=\"1.0\" ?><localization>" + e1 + "</localization>", true},
      {"declaration of white space only", "<?xml ?><localization>" + e1 + "</localization>", true},
      {"element named like a PRE section", Doc("<PRE id=\"1\" message=\"m\"/>"), true},
      {"end tag with a space", "<localization>" + e1 + "</localization >", false},
      {"other declaration name", "<?xmlx a=\"1\"?><localization>" + e1 + "</localization>", false},
      {"space before declaration", " " + Doc(e1), false},
      {"space before root", " <localization>" + e1 + "</localization>", false},
      {"references", Doc("<e id=\"1\" message=\"&lt;a&gt; &amp;&quot;&apos;\" detail=\"x&#10;%ls&#x27;&#X41;\"/>"), true},
      {"references in capitals", Doc("<e id=\"1\" message=\"&LT;&Amp;&QUOT;\"/>"), true},
      {"reference in the id", Doc("<e id=\"&#x38;005\" message=\"m\"/>"), true},
      {"reference in an unused attribute", Doc("<e id=\"1\" other=\"&#65;\" message=\"m\"/>"), true},
      {"unknown reference", Doc("<e id=\"1\" message=\"a &bogus; b\"/>"), false},
      {"bare ampersand", Doc("<e id=\"1\" message=\"a & b\"/>"), false},
      {"bad reference in an unused attribute", Doc("<e id=\"1\" other=\"&x;\" message=\"m\"/>"), false},
      {"NUL reference", Doc("<e id=\"1\" message=\"&#0;\"/>"), false},
      {"surrogate reference", Doc("<e id=\"1\" message=\"&#xD800;\"/>"), false},
      {"reference past Unicode", Doc("<e id=\"1\" message=\"&#x110000;\"/>"), false},
      {"reference without digits", Doc("<e id=\"1\" message=\"&#;&#x;\"/>"), false},
      {"reference without semicolon", Doc("<e id=\"1\" message=\"&#65\"/>"), false},
      {"short reference at the end", Doc("<e id=\"1\" message=\"a&#\"/>"), false},
      {"quotes of the other kind inside", Doc("<e id='1' message='say \"hi\"' action=\"it's\"/>"), true},
      {"markup characters inside", Doc("<e id=\"1\" message=\"a > b /> c = d\"/>"), true},
      {"less-than inside", Doc("<e id=\"1\" message=\"a < b\"/>"), false},
      {"attributes without space", Doc("<e id=\"1\"message=\"m\"action=\"a\"/>"), true},
      {"duplicate and unordered ids", Doc("<e id=\"9\" message=\"nine\"/><e id=\"2\" message=\"two\"/>"
                                          "<e id=\"0x9\" message=\"second nine\"/><e id=\"2\"/>"), true},
      {"names in any case, first counts", Doc("<e ID=\"5\" Message=\"Upper\" MESSAGE=\"later\" action=\"A1\" Action=\"A2\" "
                                              "other=\"x\" id=\"6\"/>"), true},
      {"attribute without value", Doc("<e id=\"8021\" message message=\"later\"/>"), false},
      {"unquoted value", Doc("<e id=8021 message=\"m\"/>"), false},
      {"space around =", Doc("<e id = \"1\" message=\"m\"/>"), false},
      {"entry without attributes", Doc("<e/><e id=\"3\"/>"), true},
      {"entry without id", Doc("<e message=\"no id\"/><e id=\"0\" message=\"zero\"/>"), true},
      {"id forms", Doc("<e id=\"8005\" message=\"a\"/><e id=\"0X8006\" message=\"b\"/><e id=\"0x\" message=\"c\"/>"
                       "<e id=\"\" message=\"d\"/><e id=\"0xFFFFFFFF\" message=\"e\"/><e id=\"0xFFFFFFFE\" message=\"f\"/>"
                       "<e id=\"0x100000001\" message=\"g\"/><e id=\" 0x10\" message=\"h\"/><e id=\"-1\" message=\"i\"/>"
                       "<e id=\"0x00000000011\" message=\"j\"/><e id=\"12zz\" message=\"k\"/><e id=\"zz\" message=\"l\"/>"), true},
      {"element with content", Doc("<e id=\"1\" message=\"m\"></e>"), false},
      {"nested element", Doc("<e id=\"1\" message=\"m\"><x/></e>"), false},
      {"comment between entries", Doc(e1 + "<!-- note -->" + e1), false},
      {"text between entries", Doc(e1 + "junk" + e1), false},
      {"PRE section", Doc("<PRE>x</PRE>" + e1), false},
      {"space before />", Doc("<e id=\"1\" / >"), false},
      {"root with an attribute", "<localization lang=\"en\">" + e1 + "</localization>", false},
      {"root in capitals", "<LOCALIZATION>" + e1 + "</LOCALIZATION>", false},
      {"other root", "<messages>" + e1 + "</messages>", false},
      {"truncated in an entry", Doc(e1).substr(0, kHead.size() + 30), false},
      {"truncated before the end tag", kHead + e1, false},
      {"garbage after the root", Doc(e1) + "<x/>", false},
      {"second root", Doc(e1) + Doc(e1), false},
      {"empty file", "", false},
      {"only white space", " \n", false},
      {"NUL byte", Doc(std::string("<e id=\"1\" message=\"a\0b\"/>", 25)), false},
      {"UTF-16 mark", std::string("\xFF\xFE<\0l\0o\0", 8), false},
      {"non-ASCII texts", Doc("<e id=\"1\" message=\"gr\xC3\xBC\xC3\x9F \xE6\x97\xA5\xE6\x9C\xAC\" detail=\"\xE2\x82\xAC\"/>"), true},
      {"non-ASCII attribute name", Doc("<e id=\"8022\" \xC3\xBC" "ber=\"u\" message=\"wide name\" detail=\"W\" id=\"9\"/>"), false},
      {"invalid UTF-8", Doc("<e id=\"1\" message=\"\xFF\xC3\"/>"), false},
  };
}

// The test parameter is the name of the locale to run under.
class LocalizationReaderTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    // Passing nullptr only asks for the current name. The returned string may be overwritten by
    // the next setlocale call, so it is copied first.
    previous_ = std::setlocale(LC_CTYPE, nullptr);
    // If the locale is not installed, the test body is skipped, but TearDown still runs and finds
    // previous_ already filled.
    ASSERT_NE(std::setlocale(LC_CTYPE, GetParam()), nullptr);
  }
  // Runs after a failed assertion too, so the locale does not leak into later tests.
  void TearDown() override { std::setlocale(LC_CTYPE, previous_.c_str()); }
  std::string previous_;
};

// Under a UTF-8 locale and under C (where the parser refuses non-ASCII bytes).
TEST_P(LocalizationReaderTest, DirectReaderAgreesWithTheParser) {
  // Any parameter other than "C" counts as UTF-8 here.
  const bool utf8 = std::string(GetParam()) != "C";
  for (const Case& c : Cases()) {
    // Fresh tables for each case, so that no entry of an earlier document can hide a missing one.
    LocalizationTable parsed, direct, either;
    const int error = loc::ReadParsedDocument(c.bytes.data(), c.bytes.size(), parsed);
    const bool took = loc::ReadPlainDocument(c.bytes.data(), c.bytes.size(), direct);
    const bool nonAscii = std::string(c.what).find("non-ASCII") != std::string::npos;
    // "non-ASCII texts" is marked direct: under C.UTF-8 this expects true, under C it expects
    // false, since utf8 is false and the name matches. "no declaration" does not match, so it
    // expects true under both.
    EXPECT_EQ(took, c.direct && (utf8 || !nonAscii)) << c.what;
    if (took) {
      EXPECT_EQ(error, 0) << c.what;
      ExpectSameTable(direct, parsed, c.what);
    } else {
      // A refused document may begin with good entries, as in "garbage after the root"; none of
      // them may stay in the table.
      EXPECT_EQ(direct.Size(), 0u) << c.what;
    }
    // The joined reader must return the parser's own code, for failures as well as for success,
    // and leave the same table in both cases.
    EXPECT_EQ(loc::ReadDocument(c.bytes.data(), c.bytes.size(), either), error) << c.what;
    ExpectSameTable(either, parsed, c.what);
  }
}

// A locale that is neither C nor UTF-8 would also need the utf8 test in the body changed.
INSTANTIATE_TEST_SUITE_P(Locales, LocalizationReaderTest, ::testing::Values("C.UTF-8", "C"));

// The files the product ships take the direct path, under the character-type locale the core
// sets before it loads them (the Japanese and Chinese texts are UTF-8).
TEST(LocalizationReaderShippedTest, ShippedFilesTakeTheDirectPath) {
  const std::string previous = std::setlocale(LC_CTYPE, nullptr);
  ASSERT_NE(std::setlocale(LC_CTYPE, "en_US.UTF-8"), nullptr);
  for (const char* lang : {"en", "jp", "cn"}) {
    const std::string path = std::string(QVU_SOURCE_DIR) + "/core/localization/localization_" + lang + ".xml";
    FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr) << path;
    std::string bytes;
    char buffer[4096];
    // Only the n bytes just read are appended, since the last block is usually shorter: 10000
    // bytes arrive as 4096, 4096 and 1808. A count of zero ends the loop.
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) bytes.append(buffer, n);
    std::fclose(f);
    LocalizationTable direct, parsed;
    // The direct reader is asked by itself because ReadDocument gives the same table on either
    // path and would not show that a shipped file had fallen back to the parser.
    ASSERT_TRUE(loc::ReadPlainDocument(bytes.data(), bytes.size(), direct)) << lang;
    ASSERT_EQ(loc::ReadParsedDocument(bytes.data(), bytes.size(), parsed), 0) << lang;
    ExpectSameTable(direct, parsed, lang);
  }
  std::setlocale(LC_CTYPE, previous.c_str());
}

}  // namespace
