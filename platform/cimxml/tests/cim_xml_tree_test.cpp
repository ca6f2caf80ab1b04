// The one-pass reader against libxml2: whatever it takes must give libxml2's tree, and whatever
// it leaves must still be read (or refused) by libxml2 as before.
#include <gtest/gtest.h>

#include "platform/cimxml/cim_xml_decode.h"
#include "platform/cimxml/cim_xml_tree.h"

namespace {

using cimxml::tree::Document;
using cimxml::tree::Element;

// Flattens a tree into one string so that two trees can be compared with a single equality check.
// The brackets make empty or blank text visible in a failure message. An element's text is one
// string printed ahead of its children, so the comparison does not show where between the children
// a piece of text stood.
std::string Dump(const Element* e) {
  std::string out = "<" + std::string(e->name);
  // Attributes of all elements sit in one array of the document; an element owns only the range
  // that starts at firstAttribute.
  for (size_t i = e->firstAttribute; i < e->firstAttribute + e->attributeCount; ++i) {
    const auto& a = e->document->attributes[i];
    out += " " + std::string(a.name) + "=[" + a.value + "]";
  }
  out += ">[" + e->text + "]";
  for (const Element* c = e->firstChild; c; c = c->next) out += Dump(c);
  return out + "</>";
}

// "plain", "libxml2" (left to it and read there) or "refused" (by both).
std::string Road(const std::string& xml, std::string* tree = nullptr) {
  Document plain, lib;
  // 48 is the nesting limit, given to both readers so that they are judged by the same rule. The
  // nesting test below builds its documents around this number.
  const bool tookPlain = cimxml::tree::ReadPlain(xml, 48, plain);
  try {
    cimxml::tree::ReadLibxml(xml, 48, lib);
  } catch (const cimxml::MalformedMessage&) {
    // ReadLibxml reports refusal by throwing, ReadPlain by returning false. A document that only
    // the plain reader takes is the worst outcome, so it fails the test whatever road the caller
    // expected.
    EXPECT_FALSE(tookPlain) << "plain reader took what libxml2 refuses";
    return "refused";
  }
  // Filled from libxml2's tree as the reference, and left untouched when the document is refused.
  if (tree) *tree = Dump(lib.Root());
  if (!tookPlain) return "libxml2";
  EXPECT_EQ(Dump(plain.Root()), Dump(lib.Root()));
  return "plain";
}

TEST(CimXmlTree, PlainDocumentsGiveLibxml2sTree) {
  const char* const docs[] = {
      R"(<?xml version="1.0" encoding="utf-8" ?>
<CIM CIMVERSION="2.0" DTDVERSION="2.0"><MESSAGE ID="7" PROTOCOLVERSION="1.0"><SIMPLERSP>)"
      R"(<METHODRESPONSE NAME="ServiceAPI"><RETURNVALUE PARAMTYPE="uint32"><VALUE>0</VALUE></RETURNVALUE>)"
      R"(<PARAMVALUE NAME="ResponseXML" PARAMTYPE="string"><VALUE>&lt;?xml version=&quot;1.0&quot;?&gt;)"
      R"(&lt;A_OUTPUT&gt;&lt;B&gt;x &amp;amp; y&lt;/B&gt;&lt;/A_OUTPUT&gt;</VALUE></PARAMVALUE>)"
      R"(</METHODRESPONSE></SIMPLERSP></MESSAGE></CIM>)",
      "<a/>",
      "<?xml version='1.0'?><a b='1' c=\"2\"/>",
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<a>\n\t<b>one</b> two <c/>three\n</a>\n",
      "<a x=\"tab\tand\nnewline\" y='&lt;&#65;&#x42;&apos;&quot;'>&#x20AC;&#128512;&#9;&#10;]&gt;]</a>",
      "<a>]]</a>",
      "<a  b = \"1\"   ></a   >",
      "<A.B-c_d e.f=\"\"><g_1/></A.B-c_d>",
  };
  for (const char* d : docs) {
    SCOPED_TRACE(d);
    // Road has already compared the two trees by the time it answers "plain", so this line checks
    // both that the plain reader took the document and that it read it correctly.
    EXPECT_EQ(Road(d), "plain");
  }
}

TEST(CimXmlTree, AnythingElseIsLeftToLibxml2) {
  struct Case {
    std::string doc;
    const char* road;
  };
  // The "libxml2" rows are well formed but need more than the plain reader offers. In
  // "line\r\nend", for example, the value holds a single LF, so copying the bytes would be wrong.
  // The "refused" rows break XML itself: "]]>" may not stand in text, though the bare "]]" in the
  // list above may, and &#xD800; names a surrogate, which is not a character.
  const Case cases[] = {
      {"<a><![CDATA[<x>]]></a>", "libxml2"},
      {"<a><!-- note -->text</a>", "libxml2"},
      {"<a><?pi data?></a>", "libxml2"},
      {"<!DOCTYPE a><a/>", "libxml2"},
      {"<a>line\r\nend</a>", "libxml2"},
      {"<a b=\"x\ry\"/>", "libxml2"},
      {"<a>caf\xC3\xA9</a>", "libxml2"},
      {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>caf\xE9</a>", "libxml2"},
      {"<?xml version=\"1.0\" standalone=\"yes\"?><a/>", "libxml2"},
      {"<?xml version=\"1.0\" encoding=\"utf\r8\"?><a/>", "refused"},
      {"<p:a xmlns:p=\"urn:x\"/>", "libxml2"},
      {"<a xmlns=\"urn:x\"/>", "libxml2"},
      {"<a>&#13;</a>", "libxml2"},
      {"<a b=\"&#9;\"/>", "libxml2"},
      {"<a/><!-- after -->", "libxml2"},
      {"<a>x]]>y</a>", "refused"},
      {"<a b=\"1\" b=\"2\"/>", "refused"},
      {"<a b=\"1\"c=\"2\"/>", "refused"},
      {"<a b=\"<\"/>", "refused"},
      {"<a>&unknown;</a>", "refused"},
      {"<a>&#0;</a>", "refused"},
      {"<a>&#xD800;</a>", "refused"},
      {"<a>\x01</a>", "refused"},
      {"<a>&lt</a>", "refused"},
      {"<a></b>", "refused"},
      {"<a><b></a></b>", "refused"},
      {"<a>", "refused"},
      {"<a/><b/>", "refused"},
      {"<a/>text", "refused"},
      {" <?xml version=\"1.0\"?><a/>", "refused"},
      {"<?xml version=\"1.0\"?>", "refused"},
      {"", "refused"},
      {"<1a/>", "refused"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.doc);
    EXPECT_EQ(Road(c.doc), c.road);
  }
}

// Plain runs are copied sixteen bytes at a time with "&lt;" and "&gt;" decoded inside the copy:
// those references at every place in and across such blocks, next to other stops, at the very
// end of a text, and cut short there.
TEST(CimXmlTree, AngleReferencesWhereverTheyFall) {
  const char* const middles[] = {"&lt;b&gt;&gt;", "&lt;&amp;&gt;]&lt;", "&gt;&#65;&lt;/"};
  // Leads of 0 to 19 put the first reference at each offset of a sixteen-byte block and a little
  // beyond. With 13 letters in front, "&lt;" takes bytes 13 to 16 of the text and straddles the
  // first boundary. Seven tails and three middles make 420 texts, each tried as element text and
  // as an attribute value.
  for (size_t lead = 0; lead < 20; ++lead)
    for (size_t tail = 0; tail < 20; tail += 3)
      for (const char* middle : middles) {
        const std::string text = std::string(lead, 'a') + middle + std::string(tail, 'c');
        SCOPED_TRACE(text);
        EXPECT_EQ(Road("<v>" + text + "</v>"), "plain");
        EXPECT_EQ(Road("<v a='" + text + "'/>"), "plain");
      }
  std::string tree;
  // Fifteen letters put the first "&" on the last byte of the first block, with the rest of the
  // reference in the next one. The tree is checked against a literal here, not just against
  // libxml2.
  ASSERT_EQ(Road("<v>" + std::string(15, 'a') + "&lt;&gt;</v>", &tree), "plain");
  EXPECT_EQ(tree, "<v>[" + std::string(15, 'a') + "<>]</>");
  // The missing semicolon makes the reference malformed, and what follows is the closing tag or
  // quote. With 13 letters, "&lt" ends exactly at byte 16, so the cut falls on a block boundary.
  for (size_t lead = 10; lead < 20; ++lead)
    for (const char* cut : {"&", "&l", "&lt", "&g", "&gt"}) {
      const std::string text = std::string(lead, 'a') + cut;
      SCOPED_TRACE(text);
      EXPECT_EQ(Road("<v>" + text + "</v>"), "refused");
      EXPECT_EQ(Road("<v a='" + text + "'/>"), "refused");
    }
}

TEST(CimXmlTree, NestingPastTheLimitIsLibxml2sToRefuse) {
  std::string ok, deep;
  // Each pass wraps one more level around the last, so 48 passes nest exactly to the limit and 49
  // go one past it.
  for (int i = 0; i < 48; ++i) ok = "<v>" + ok + "</v>";
  for (int i = 0; i < 49; ++i) deep = "<v>" + deep + "</v>";
  EXPECT_EQ(Road(ok), "plain");
  EXPECT_EQ(Road(deep), "refused");
}

// The decoder reads the same values whichever road a document takes.
TEST(CimXmlTree, BothRoadsDecodeTheSameInstance) {
  const std::string plain =
      R"(<INSTANCE CLASSNAME="C"><PROPERTY NAME="S" TYPE="string"><VALUE>a &amp; b</VALUE></PROPERTY>)"
      R"(<PROPERTY.ARRAY NAME="N" TYPE="uint8"><VALUE.ARRAY><VALUE>1</VALUE><VALUE>2</VALUE></VALUE.ARRAY></PROPERTY.ARRAY></INSTANCE>)";
  // A leading comment leaves the instance unchanged but is enough to make the plain reader decline
  // the document.
  const std::string viaLibxml2 = "<!-- c -->" + plain;
  // Guards the premise: if the plain reader ever took comments, both decodes below would go the
  // same road and the test would prove nothing.
  ASSERT_EQ(Road(viaLibxml2), "libxml2");
  const cim::Instance a = cimxml::ReadInstanceText(plain, cimxml::Limits());
  const cim::Instance b = cimxml::ReadInstanceText(viaLibxml2, cimxml::Limits());
  // Fatal on a mismatch, because the lines below index into properties.
  ASSERT_EQ(a.properties.size(), 2u);
  EXPECT_EQ(a.properties[0].value.elements.at(0).str, "a & b");
  EXPECT_EQ(a.properties[1].value.elements.size(), 2u);
  ASSERT_EQ(b.properties.size(), 2u);
  EXPECT_EQ(b.properties[0].value.elements.at(0).str, "a & b");
  EXPECT_EQ(b.properties[1].value.elements.size(), 2u);
}

}  // namespace
