// Well-formed documents: our tree must match an independent parser (python3's ElementTree),
// and what our writer makes of it must be well-formed (xmllint) and parse back the same.
#include "src/common/xmlParser/tests/xml_test_util.h"

namespace xmltest {
namespace {

// The same picture as xml_canon.py: texts and CDATA stripped, comments left out.
std::wstring canon(const XMLNode& n) {
  // Needs a named element, since a null name cannot be made into a string. The caller ensures this
  // by parsing with an expected root tag.
  std::wstring out = n.getName();
  if (n.nAttribute()) {
    out += L'[';
    for (int i = 0; i < n.nAttribute(); i++) {
      if (i) out += L',';
      // The value must not be null either. Well-formed XML has no attribute without a value, so
      // documents fit for this test meet that.
      out += std::wstring(n.getAttributeName(i)) + L"=" + n.getAttributeValue(i);
    }
    out += L']';
  }
  std::vector<std::wstring> items;
  const int total = n.nChildNode() + n.nText() + n.nClear();
  for (int i = 0; i < total; i++) {
    // enumContents numbers the attributes first, so the offset skips them and i runs over
    // children, texts and clear sections together, in their mixed order.
    XMLNodeContents c = n.enumContents(n.nAttribute() + i);
    if (c.type == eNodeChild) items.push_back(canon(c.child));
    if (c.type == eNodeText) items.push_back(std::wstring(L"\"") + c.text + L"\"");
    // Comments and the doctype are clear sections too, and the open tag tells them from CDATA.
    // CDATA is drawn like a text after trimming, so " a <b> & c " becomes "a <b> & c", and a
    // section of white space alone adds no item.
    if (c.type == eNodeClear && std::wstring(c.clear.openTag) == L"<![CDATA[") {
      std::wstring v = c.clear.value;
      const auto b = v.find_first_not_of(L" \t\r\n"), e = v.find_last_not_of(L" \t\r\n");
      if (b != std::wstring::npos) items.push_back(L"\"" + v.substr(b, e - b + 1) + L"\"");
    }
  }
  if (!items.empty()) {
    out += L'{';
    for (size_t i = 0; i < items.size(); i++) out += (i ? L"|" : L"") + items[i];
    out += L'}';
  }
  return out;
}

// The label also names the files written for the case, so it must be unique and fit for a file
// name. The root is the tag the parser is asked to find, which makes the result that element and
// not the nameless container.
struct OracleCase {
  const char* label;
  const char* root;
  const char* document;  // UTF-8
};

// Each document must be well-formed, as ElementTree and xmllint reject anything else. ElementTree
// joins character data across CDATA and comments, while canon lists each piece as its own item, so
// CDATA stands alone in its element here and comments stand between elements.
const OracleCase kDocuments[] = {
    {"service_response", "GetFCoEDevice_OUTPUT",
     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
     "<GetFCoEDevice_OUTPUT>\n  <RetVal>0</RetVal>\n  <XML_FCOE_R_INFO_OUTPUT>\n"
     "    <PhyPnpId>UENJXFZFTl9GMUE2JkRFVl8yNzkx</PhyPnpId>\n    <target_0>20:00:02:a7:d5:c2:b4:81</target_0>\n"
     "    <target_1>20:00:02:a7:d5:c2:b4:82</target_1>\n  </XML_FCOE_R_INFO_OUTPUT>\n</GetFCoEDevice_OUTPUT>\n"},
    {"attributes_and_entities", "r",
     "<r a=\"1 &amp; 2\" b='say &quot;hi&quot;' c=\"&lt;&gt;&apos;\"><x>&lt;tag&gt; &amp; more</x></r>"},
    {"numeric_references", "r", "<r>&#65;&#x42;&#x4E2D;&#x1F600; end</r>"},
    {"localization_japanese", "localization",
     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<localization>\n"
     "  <msg id=\"8001\" message=\"\xE6\x93\x8D\xE4\xBD\x9C\xE7\x95\xAA\xE5\x8F\xB7\xE3\x81\x8C\xE4\xB8\x8D\xE6\x98\x8E\xE3\x81\xA7\xE3\x81\x99\" action=\"\" detail=\"\xE8\xA9\xB3\xE7\xB4\xB0\"/>\n"
     "  <msg id=\"8005\" message=\"\xE3\x83\x9D\xE3\x83\xBC\xE3\x83\x88\" action=\"\xE7\xA2\xBA\xE8\xAA\x8D\" detail=\"x\"/>\n"
     "</localization>\n"},
    {"cdata_alone", "r", "<r><s><![CDATA[ a <b> & c ]]></s><t/></r>"},
    {"comments_between_elements", "r", "<r><!-- one --><a>1</a>\n<!-- two -->\n<b>2</b></r>"},
    {"doctype_with_subset", "r", "<!DOCTYPE r [\n<!ELEMENT r ANY>\n]>\n<r><s>t</s></r>"},
    {"mixed_content", "p", "<p>before <b>bold</b> middle <i>it</i> after</p>"},
    {"settings_file", "cnadiscovery",
     "<?xml version=\"1.0\"?>\n<cnadiscovery>\n\t<adapter mac=\"02:A7:D5:00:00:01\">\n"
     "\t\t<iscsi initiator=\"iqn.2026-12.com.example:host\" chap='yes'/>\n\t</adapter>\n</cnadiscovery>\n"},
    {"deep_and_wide", "a", "<a><b><c><d><e><f>deep</f></e></d></c></b><g/><g/><g>3</g></a>"},
    {"quotes_in_text", "q", "<q>it's \"quoted\" &gt; text</q>"},
};

// Splits at line feeds and drops whatever follows the last one: "a\nb\n" gives "a" and "b", but
// "a\nb" gives only "a". An empty line is kept as an empty string, so positions still match the
// order of the files.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
    out.push_back(text.substr(start, nl - start));
  return out;
}

// One run of each outside tool for the whole table: python3 pictures every original and every
// document our writer made of it (compact and indented); xmllint checks the written ones.
TEST_F(XmlTest, TreesAgreeWithAnIndependentParser) {
  TempDir dir;
  std::vector<std::string> originals, written, labels;
  std::vector<std::wstring> ours;
  for (const OracleCase& c : kDocuments) {
    const std::string original = dir.write(std::string(c.label) + ".xml", c.document);
    const std::wstring root = wide(c.root);
    XMLResults r{};
    XMLNode n = XMLNode::parseString(wide(c.document).c_str(), root.c_str(), &r);
    ASSERT_EQ(r.error, eXMLErrorNone) << c.label;
    // parseFile (UTF-8 bytes converted under the locale) gives the same tree.
    XMLNode fromFile = XMLNode::parseFile(wide(original).c_str(), root.c_str(), &r);
    ASSERT_EQ(r.error, eXMLErrorNone) << c.label;
    EXPECT_EQ(dump(fromFile), dump(n)) << c.label;
    originals.push_back(original);
    labels.push_back(c.label);
    ours.push_back(canon(n));
    // Compact is written before indented for each document, so document i has its two files at 2 *
    // i and 2 * i + 1 of `written`. The comparison below relies on this order.
    for (int format : {0, 1})
      written.push_back(dir.write(std::string(c.label) + "." + std::to_string(format) + ".out.xml",
                                  utf8(take(n.createXMLString(format)))));
  }
  std::vector<std::string> args = {pythonProgram(), canonScript()};
  // The script's output is matched to files by position only, so the originals must come first and
  // the written files after them.
  args.insert(args.end(), originals.begin(), originals.end());
  args.insert(args.end(), written.begin(), written.end());
  const RunResult oracle = run(args);
  ASSERT_EQ(oracle.status, 0);
  const std::vector<std::string> pictures = lines(oracle.out);
  // One line is expected for each file. The test has to stop on any other count, since the indexes
  // below would otherwise point at the wrong picture or past the end.
  ASSERT_EQ(pictures.size(), originals.size() + written.size());
  // With 11 documents, document 2 has its original at 2, its compact form at 11 + 4 = 15 and its
  // indented form at 16. The first check compares our tree with Python's. The other two compare
  // Python's own readings before and after our writer, so a fault in our parser cannot hide one in
  // the writer.
  for (size_t i = 0; i < originals.size(); i++) {
    EXPECT_EQ(utf8(ours[i]), pictures[i]) << labels[i];
    EXPECT_EQ(pictures[originals.size() + 2 * i], pictures[i]) << labels[i] << " compact";
    EXPECT_EQ(pictures[originals.size() + 2 * i + 1], pictures[i]) << labels[i] << " indented";
  }
  // With --noout xmllint prints no document, and its exit status is nonzero if any of the files
  // fails to parse, so one run answers for them all.
  std::vector<std::string> lint = {"xmllint", "--noout"};
  lint.insert(lint.end(), written.begin(), written.end());
  EXPECT_EQ(run(lint).status, 0);
}

}  // namespace
}  // namespace xmltest
