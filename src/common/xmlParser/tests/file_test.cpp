// parseFile: narrow files converted under the locale, native wide files, the wide-text guess,
// and the file errors.
#include <cstring>

#include "src/common/xmlParser/xml_internal.h"
#include "src/common/xmlParser/tests/xml_test_util.h"

namespace xmltest {
namespace {

// Lays out each character as four bytes, lowest first, which is how a four-byte little-endian
// wchar_t sits in memory: '<' becomes 3C 00 00 00. The tests below use it to build native wide
// content, which they pass to the guess directly or write to a temporary file for parseFile.
std::string wideBytes(const std::wstring& s) {
  std::string out;
  for (wchar_t c : s) {
    const auto u = static_cast<uint32_t>(c);
    for (int k = 0; k < 4; k++) out += static_cast<char>((u >> (8 * k)) & 0xFF);
  }
  return out;
}

TEST_F(XmlTest, WideTextGuess) {
  struct GuessCase {
    const char* label;
    std::string bytes;
    bool wide;
  };
  const std::string jp = readFile(testdata("localization_jp_long.xml"));
  const std::string cn = readFile(testdata("localization_cn_long.xml"));
  // Texts with zero bytes or a bare mark are given an explicit length, since a C string would end
  // at the first zero. The last two rows show that length comes first: two bytes are too few even
  // with a mark, and 17 bytes are no whole number of four-byte units, though the first 16 are wide
  // text.
  const GuessCase cases[] = {
      {"ascii text", "<a>hello</a>", false},
      {"japanese utf-8", jp, false},
      {"chinese utf-8", cn, false},
      {"native wide", wideBytes(L"<a>hello</a>"), true},
      {"wide japanese", wideBytes(L"<a>\x64CD\x4F5C\x756A\x53F7</a>"), true},
      {"ff fe mark", std::string("\xFF\xFE", 2) + "ab", true},
      {"fe ff mark", std::string("\xFE\xFF", 2) + "ab", true},
      {"zero unit", std::string("abcd\0\0\0\0efgh", 12), true},
      {"too short", std::string("\xFF\xFE", 2), false},
      {"odd length", wideBytes(L"<a/>") + "x", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(myIsTextWideChar(c.bytes.data(), static_cast<int>(c.bytes.size())), c.wide) << c.label;
}

TEST_F(XmlTest, ParseFileEncodings) {
  TempDir dir;
  const std::wstring jpMessage = L"\x64CD\x4F5C\x756A\x53F7\x304C\x4E0D\x660E\x3067\x3059";
  struct FileCase {
    const char* label;
    std::string bytes;
    char guessWide;
    const wchar_t* tag;
    XMLError error;
    std::wstring tree;
  };
  // The rows with guessWide 0 all hold wide bytes, because with the guess off the file is taken as
  // wide whatever it starts with. With the guess on, the content decides. The expected tag is
  // matched without regard to case and may be nested: asking for "S" in <r><s>1</s></r> returns
  // the inner element s.
  const FileCase cases[] = {
      {"utf-8", "<a x='\xC3\xA9'>t</a>", 1, nullptr, eXMLErrorNone, L"a[x=\xE9]{\"t\"}"},
      {"utf-8 with mark", "\xEF\xBB\xBF<a>t</a>", 1, nullptr, eXMLErrorNone, L"a{\"t\"}"},
      {"wide with ff fe", "\xFF\xFE" + wideBytes(L"<a>\x4E2D</a>"), 1, nullptr, eXMLErrorNone, L"a{\"\x4E2D\"}"},
      {"wide with ef ff", "\xEF\xFF" + wideBytes(L"<a/>"), 0, nullptr, eXMLErrorNone, L"a"},
      {"wide without mark", wideBytes(L"<a>b</a>"), 1, nullptr, eXMLErrorNone, L"a{\"b\"}"},
      {"always wide: utf-8 mark skipped", "\xEF\xBB\xBF" + wideBytes(L"<a/>"), 0, nullptr, eXMLErrorNone, L"a"},
      {"utf-8 after a tab, line ends and DEL", "<a>\t\r\n\x7F\xC3\xA9</a>", 1, nullptr, eXMLErrorNone, L"a{\"\x7F\xE9\"}"},
      {"utf-8 after a word of plain bytes", "<a>0123456789\xC3\xA9</a>", 1, nullptr, eXMLErrorNone, L"a{\"0123456789\xE9\"}"},
      {"invalid utf-8", "<a>\xFF\xFE\xFD</a>", 1, nullptr, eXMLErrorCharConversion, L"<empty>"},
      {"empty file", "", 1, nullptr, eXMLErrorNoXMLData, L"<empty>"},
      {"expected tag", "<r><s>1</s></r>", 1, L"S", eXMLErrorNone, L"s{\"1\"}"},
      {"expected tag absent", "<r/>", 1, L"s", eXMLErrorFirstTagNotFound, L"<empty>"},
  };
  for (const auto& c : cases) {
    const std::string path = dir.write("f.xml", c.bytes);
    // These options are global to the parser, so each row sets its own guess, and the defaults
    // used by the other tests must be put back after the loop.
    XMLNode::setGlobalOptions(eEncodingLocale, c.guessWide, 1, 1);
    // Line and column start at 9 so that the later check for 0 shows that parseFile wrote the
    // field.
    XMLResults r{eXMLErrorNone, 9, 9};
    XMLNode n = XMLNode::parseFile(wide(path).c_str(), c.tag, &r);
    EXPECT_EQ(r.error, c.error) << c.label;
    EXPECT_EQ(dump(n), c.tree) << c.label;
    if (c.error == eXMLErrorNone) {
      EXPECT_EQ(r.line, 0) << c.label;  // set to 0 up front
    }
  }
  XMLNode::setGlobalOptions(eEncodingLocale, 1, 1, 1);

  // Localization files rich in Japanese or Chinese text are read as UTF-8.
  for (const char* name : {"localization_jp.xml", "localization_jp_long.xml", "localization_cn_long.xml"}) {
    XMLResults r{};
    XMLNode loc = XMLNode::parseFile(wide(testdata(name)).c_str(), L"localization", &r);
    ASSERT_EQ(r.error, eXMLErrorNone) << name;
    XMLNode msg = loc.getChildNode(L"msg");
    EXPECT_STREQ(msg.getAttribute(L"id"), L"8001") << name;
    // Stops here on a missing attribute, because building a std::wstring from a null pointer is
    // undefined.
    ASSERT_NE(msg.getAttribute(L"message"), nullptr);
    // The long Chinese file starts with another message, so for it only the id and the presence of
    // a message are checked.
    if (std::strcmp(name, "localization_cn_long.xml") != 0) {
      EXPECT_EQ(std::wstring(msg.getAttribute(L"message")).substr(0, jpMessage.size()), jpMessage) << name;
    }
  }

  XMLResults r{};
  EXPECT_TRUE(XMLNode::parseFile(wide((dir.path / "absent.xml").string()).c_str(), nullptr, &r).isEmpty());
  EXPECT_EQ(r.error, eXMLErrorFileNotFound);
  EXPECT_TRUE(XMLNode::parseFile(nullptr).isEmpty());

  // Errors in a file carry their line and column.
  const std::string bad = dir.write("bad.xml", "<a>\n  <b>\n  </c>\n</a>");
  XMLNode::parseFile(wide(bad).c_str(), nullptr, &r);
  EXPECT_EQ(r.error, eXMLErrorUnmatchedEndTag);
  EXPECT_EQ(r.line, 3);
  EXPECT_EQ(r.column, 7);
}

TEST_F(XmlTest, OpenFileHelperPrintsDiagnostics) {
  TempDir dir;
  const std::string good = dir.write("good.xml", "<r><s/></r>");
  const std::string bad = dir.write("bad.xml", "<r>&bad;</r>");
  // Capturing starts before the successful call as well, so the exact comparison at the end also
  // proves that a good parse prints nothing.
  testing::internal::CaptureStdout();
  EXPECT_EQ(dump(XMLNode::openFileHelper(wide(good).c_str(), L"r")), L"r{s}");
  EXPECT_TRUE(XMLNode::openFileHelper(wide(bad).c_str()).isEmpty());
  EXPECT_TRUE(XMLNode::openFileHelper(wide(good).c_str(), L"t").isEmpty());
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "XML Parsing error inside file '" + bad + "'.\nError: Unknown character entity\nAt line 1, column 11.\n" +
                     "XML Parsing error inside file '" + good + "'.\nError: First Tag not found\nAt line 0, column 0.\n" +
                     "First Tag should be 't'.\n");
}

}  // namespace
}  // namespace xmltest
