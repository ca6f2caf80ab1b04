// Writer output (compact and indented), escaping, and files written with writeToFile.
#include "src/common/xmlParser/xml_internal.h"
#include "src/common/xmlParser/tests/xml_test_util.h"

namespace xmltest {
namespace {

// Checks the text the writer produces from parsed and hand-built trees, in memory and on disk. A
// table pairs each input with its expected compact and indented forms. One parameterized test
// writes both, compares them and then parses them back, so a form that looks right but changes the
// tree still fails. The other tests cover the global options, the escaping tool, the agreement of
// measuring and writing, and files compared byte for byte with stored ones. The fixture resets the
// process-wide parser options around each test, and strings from the writer go through take, which
// frees them.
struct WriteCase {
  const char* label;
  const wchar_t* input;
  const wchar_t* compact;
  const wchar_t* indented;
};

// An element holding only text stays on one line when indented, as <b>x&amp;y</b> does, while text
// beside a child gets a line of its own. A declaration adds no depth: its root starts at column 0.
const WriteCase kWrites[] = {
    {"root with text child and empty child", L"<root a=\"1\"><b>x&amp;y</b><c/></root>",
     L"<root a=\"1\"><b>x&amp;y</b><c/></root>", L"<root a=\"1\">\n\t<b>x&amp;y</b>\n\t<c/>\n</root>\n"},
    {"five special characters", L"<t v=\"&lt;&amp;&gt;&quot;&apos;\">&lt;&amp;&gt;&quot;&apos;</t>",
     L"<t v=\"&lt;&amp;&gt;&quot;&apos;\">&lt;&amp;&gt;&quot;&apos;</t>",
     L"<t v=\"&lt;&amp;&gt;&quot;&apos;\">&lt;&amp;&gt;&quot;&apos;</t>\n"},
    {"attribute without value", L"<r flag x='1'/>", L"<r flag x=\"1\"/>", L"<r flag x=\"1\"/>\n"},
    {"text beside a child", L"<r>t<c/></r>", L"<r>t<c/></r>", L"<r>\n\tt\n\t<c/>\n</r>\n"},
    {"clear sections unescaped", L"<r><!-- <a> & --><![CDATA[<x>&amp;]]></r>",
     L"<r><!-- <a> & --><![CDATA[<x>&amp;]]></r>", L"<r>\n\t<!-- <a> & -->\n\t<![CDATA[<x>&amp;]]>\n</r>\n"},
    {"doctype with internal subset", L"<!DOCTYPE r [<!ELEMENT r ANY>]><r/>",
     L"<!DOCTYPE r [<!ELEMENT r ANY>]><r/>", L"\t<!DOCTYPE r [<!ELEMENT r ANY>]>\n<r/>\n"},
    {"declaration holding root", L"<?xml version=\"1.0\"?><root><a>1</a></root>",
     L"<?xml version=\"1.0\"?><root><a>1</a></root>",
     L"<?xml version=\"1.0\"?>\n<root>\n\t<a>1</a>\n</root>\n"},
    {"nested levels", L"<a><b><c>x</c></b></a>", L"<a><b><c>x</c></b></a>",
     L"<a>\n\t<b>\n\t\t<c>x</c>\n\t</b>\n</a>\n"},
};

class WriterOutput : public XmlTest, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(WriterOutput, CompactAndIndented) {
  const WriteCase& c = GetParam();
  XMLNode n = XMLNode::parseString(c.input);
  // Starts at a value no length can have, so a writer that leaves size alone fails the check
  // below.
  int size = -1;
  const std::wstring compact = take(n.createXMLString(0, &size));
  EXPECT_EQ(compact, c.compact);
  // The reported size counts characters without the closing NUL.
  EXPECT_EQ(size, static_cast<int>(compact.size()));
  EXPECT_EQ(take(n.createXMLString(1)), c.indented);
  // Both forms parse back to the same tree.
  EXPECT_EQ(dump(XMLNode::parseString(c.compact)), dump(n));
  // This holds only while dropWhiteSpace is on, as the fixture sets it: the added tabs and line
  // breaks must not come back as text.
  EXPECT_EQ(dump(XMLNode::parseString(c.indented)), dump(n));
}

INSTANTIATE_TEST_SUITE_P(XmlWrite, WriterOutput, ::testing::ValuesIn(kWrites), [](const auto& info) {
  std::string name;
  // GoogleTest accepts only letters, digits and underscores here, and names must be unique, so
  // labels must still differ after the replacement. "nested levels" becomes nested_levels. The
  // cast keeps isalnum from receiving a negative value.
  for (const char* p = info.param.label; *p; p++) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return name;
});

TEST_F(XmlTest, WriterOptionsAndEdgeForms) {
  XMLNode n = XMLNode::parseString(L"<r><a>x</a></r>");
  // The tree is already parsed, so turning dropWhiteSpace off here affects the writer alone.
  XMLNode::setGlobalOptions(eEncodingLocale, 1, 0, 1);
  EXPECT_EQ(take(n.createXMLString(1)), L"<r><a>x</a></r>");  // compact without dropWhiteSpace
  // The options are global, so they are restored before the remaining checks rather than left to
  // TearDown.
  XMLNode::setGlobalOptions(eEncodingLocale, 1, 1, 1);

  // Empty text runs and empty-named attributes write nothing.
  XMLNode built = XMLNode::createXMLTopNode(L"e");
  built.addText(L"");
  built.addAttribute(L"", L"v");
  // The empty text run still makes the writer use a tag pair, where an element without content is
  // written as <c/>.
  EXPECT_EQ(take(built.createXMLString(0)), L"<e></e>");
  // A top-level declaration built by hand.
  XMLNode decl = XMLNode::createXMLTopNode(L"xml", 1);
  decl.addAttribute(L"version", L"1.0");
  EXPECT_EQ(take(decl.createXMLString(1)), L"<?xml version=\"1.0\"?>\n");

  // The measuring pass and the writing pass agree.
  XMLNode big = XMLNode::parseString(L"<r a='&amp;'><b>1</b>t<![CDATA[c]]></r>");
  EXPECT_EQ(XMLNode::CreateXMLStringR(nullptr, nullptr, 0), 0);
  // Filled with a marker and longer than the output, so the first untouched position can be seen.
  std::wstring buf(200, L'#');
  XMLNode::XMLNodeData* data = XMLNodeAccess::data(big);
  const int measured = XMLNode::CreateXMLStringR(data, nullptr, 0);
  EXPECT_EQ(XMLNode::CreateXMLStringR(data, buf.data(), 0), measured);
  // The marker right after the last character survives: the writing pass stops at the measured
  // count and adds no NUL.
  EXPECT_EQ(buf[measured], L'#');
}

TEST_F(XmlTest, EscapingTool) {
  ToXMLStringTool tool;
  EXPECT_EQ(std::wstring(tool.toXML(L"a<b>&\"c'")), L"a&lt;b&gt;&amp;&quot;c&apos;");
  EXPECT_EQ(std::wstring(tool.toXML(nullptr)), L"");
  EXPECT_EQ(std::wstring(tool.toXML(L"plain")), L"plain");
  // 4 for &lt;, 5 for &amp; and 1 for x make 10.
  EXPECT_EQ(ToXMLStringTool::lengthXMLString(L"<&x"), 10);
  EXPECT_EQ(ToXMLStringTool::lengthXMLString(nullptr), 0);
  // Two &apos; of 6 and one &amp; of 5 make 17, and the NUL makes 18.
  wchar_t out[18];  // exactly lengthXMLString + 1
  EXPECT_EQ(std::wstring(ToXMLStringTool::toXMLUnSafe(out, L"'&'")), L"&apos;&amp;&apos;");
  tool.freeBuffer();
  // After freeBuffer the tool must allocate again on the next call.
  EXPECT_EQ(std::wstring(tool.toXML(L">")), L"&gt;");
}

// writeToFile: FF FE, the utf-16 header unless the tree starts with a declaration, 32-bit units.
TEST_F(XmlTest, WriteToFileGoldenAndReadBack) {
  struct FileCase {
    const wchar_t* input;
    char format;
    const char* golden;
  };
  // Each golden name also names the file written in the temporary directory, so the names must
  // differ. The character 4E2D does not fit in one byte and so exercises the wide units.
  const FileCase cases[] = {
      {L"<root a=\"1\"><b>x&amp;y \x4E2D</b><c/></root>", 1, "written_indented.xml"},
      {L"<?xml version=\"1.0\"?><root a=\"1\"><b>x&amp;y \x4E2D</b><c/></root>", 0, "written_declared_compact.xml"},
  };
  TempDir dir;
  for (const auto& c : cases) {
    XMLNode n = XMLNode::parseString(c.input);
    const std::string path = (dir.path / c.golden).string();
    ASSERT_EQ(n.writeToFile(wide(path).c_str(), "ignored", c.format), eXMLErrorNone);
    EXPECT_EQ(readFile(path), readFile(testdata(c.golden))) << c.golden;
    XMLResults r{};
    XMLNode back = XMLNode::parseFile(wide(path).c_str(), nullptr, &r);
    EXPECT_EQ(r.error, eXMLErrorNone);
    // The header written ahead of a plain root is read back as a declaration holding it.
    EXPECT_EQ(dump(n.isDeclaration() ? back : back.getChildNode(0)), dump(n));
  }
  // Rewriting replaces the file whole; no temporary files are left beside it.
  XMLNode small = XMLNode::parseString(L"<s/>");
  const std::string path = (dir.path / "written_indented.xml").string();
  ASSERT_EQ(small.writeToFile(wide(path).c_str()), eXMLErrorNone);
  EXPECT_EQ(dump(XMLNode::parseFile(wide(path).c_str(), L"s")), L"s");
  // The loop wrote two files and the rewrite reused one of their names, so a third entry could
  // only be a leftover.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path), std::filesystem::directory_iterator()), 2);

  // Writing the empty node succeeds but creates no file.
  EXPECT_EQ(XMLNode().writeToFile(wide((dir.path / "none.xml").string()).c_str()), eXMLErrorNone);
  EXPECT_FALSE(std::filesystem::exists(dir.path / "none.xml"));
  EXPECT_EQ(small.writeToFile(wide((dir.path / "missing" / "x.xml").string()).c_str()),
            eXMLErrorCannotOpenFileForWriting);
}

}  // namespace
}  // namespace xmltest
