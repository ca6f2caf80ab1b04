// Node model: sharing and release, navigation, and the editing operations with their order.
#include "src/common/xmlParser/tests/xml_test_util.h"

namespace xmltest {
namespace {

// Checks the tree that callers hold and edit after a parse. An XMLNode is a handle on a shared
// record, so tests take several handles on one tree, edit or drop some of them, and look at what
// the others see. Most results are compared through dump(), which follows the order of contents
// and so also catches an edit that lands in the wrong place. This helper supplies the starting
// trees and expects a parse without errors or warnings; it uses EXPECT because ASSERT cannot be
// used in a function that returns a value.
XMLNode parse(const wchar_t* text) {
  XMLResults r{};
  XMLNode n = XMLNode::parseString(text, nullptr, &r);
  EXPECT_EQ(r.error, eXMLErrorNone) << utf8(text);
  return n;
}

TEST_F(XmlTest, HandlesShareAndOutliveTheirParents) {
  // Declared outside the block so that it outlives root and copy, which both end there.
  XMLNode child;
  {
    XMLNode root = parse(L"<r><a><b>t</b></a><c/></r>");
    XMLNode copy = root;
    // Gives up one handle only. The record lives on through copy, so the tree is still whole in
    // the next check.
    root = XMLNode();
    EXPECT_EQ(dump(copy), L"r{a{b{\"t\"}}|c}");
    child = copy.getChildNode(L"a");
    XMLNode& same = copy;  // through a reference: clang rejects a literal self-assignment
    copy = same;           // self-assignment keeps the record
    EXPECT_EQ(copy.nChildNode(), 2);
  }
  // The last handle of the root is gone: the child survives without a parent.
  EXPECT_TRUE(child.getParentNode().isEmpty());
  EXPECT_EQ(dump(child), L"a{b{\"t\"}}");
  // Only the link up to the lost root is gone. Links inside the surviving subtree still lead from
  // b back to a.
  EXPECT_EQ(dump(child.getChildNode(0).getParentNode()), dump(child));
}

// A parsed element edited after its document's other handles are gone: the strings it had from
// the parse and the ones the edits gave it are each released once, by whoever owns them.
TEST_F(XmlTest, ParsedElementEditedAfterItsDocument) {
  // Ends up as the only handle on this part of the document once the block closes, before the
  // first edit.
  XMLNode a;
  {
    XMLNode root = parse(L"<r><a k='v' f>t<!--c--><b/>u</a><z/></r>");
    a = root.getChildNode(L"a");
  }
  // The arguments are the new value, the new name and the name to look for. A null new name keeps
  // the old one, so k='v' becomes k='w'.
  a.updateAttribute(L"w", nullptr, L"k");
  a.updateText(L"T", 0);
  // Indexes count texts only: "t" is 0 and "u" is 1, whatever stands between them.
  a.deleteText(1);
  a.updateName(L"a2");
  a.addChild(L"n");
  // Taken before a is dropped below, so that b alone must then keep the memory of the parse alive.
  XMLNode b = a.getChildNode(L"b");
  a.deleteClear(0);
  EXPECT_EQ(dump(a), L"a2[k=w,f]{\"T\"|b|n}");
  a = XMLNode();
  EXPECT_EQ(dump(b), L"b");  // the last handle on the parse's memory
  // Adding to an element that had no attributes, after its parent and its document are gone, must
  // not depend on either of them.
  b.addAttribute(L"x", L"1");
  EXPECT_EQ(dump(b), L"b[x=1]");
}

// A parse larger than one block of its memory, with a text larger than a block by itself.
TEST_F(XmlTest, LargeDocumentsSpanSeveralBlocks) {
  std::wstring text = L"<r>";
  for (int i = 0; i < 3000; ++i) text += L"<e n='" + std::to_wstring(i) + L"'>v" + std::to_wstring(i) + L"</e>";
  // One text this long cannot share a block with the small strings before it, so it takes a
  // different path from the 3000 short elements.
  const std::wstring big(100000, L'x');
  text += L"<big>" + big + L"</big></r>";
  XMLNode last;
  {
    XMLNode r = parse(text.c_str());
    // ASSERT stops the test here, because the lines below index up to 2999 and would otherwise
    // work on empty nodes. The count is the 3000 <e> elements plus <big>.
    ASSERT_EQ(r.nChildNode(), 3001);
    EXPECT_STREQ(r.getChildNode(2999).getAttribute(L"n"), L"2999");
    EXPECT_EQ(std::wstring(r.getChildNode(L"big").getText()), big);
    last = r.getChildNode(2999);
  }
  // Replaces only the text. The attribute n still comes from the parse, so the dump shows that old
  // and new strings can live in one element.
  last.updateText(L"w", 0);
  EXPECT_EQ(dump(last), L"e[n=2999]{\"w\"}");
}

TEST_F(XmlTest, DeleteNodeContentEmptiesEveryHandle) {
  XMLNode root = parse(L"<r><a x='1'><b/>t</a><c/></r>");
  XMLNode a = root.getChildNode(L"a");
  // A second handle on the same record, not a copy, so it must see the deletion made through a.
  XMLNode alias = a;
  XMLNode b = a.getChildNode(0);
  a.deleteNodeContent();
  EXPECT_EQ(dump(root), L"r{c}");
  // After the deletion a handle still has a record, only without name or contents. isEmpty()
  // therefore stays false while getName() is null, and code that holds such a handle has to allow
  // for both.
  EXPECT_FALSE(alias.isEmpty());
  EXPECT_EQ(alias.getName(), nullptr);
  EXPECT_EQ(alias.nElement(), 0);
  EXPECT_EQ(b.getName(), nullptr);  // forced down the subtree
  EXPECT_TRUE(XMLNode().isEmpty());
  XMLNode().deleteNodeContent();  // harmless on the empty node
}

TEST_F(XmlTest, LookupsByName) {
  XMLNode r = parse(L"<r><a i='1'/><b/><A i='2'/><b id='abc'/><b id='x'/><b key/></r>");
  // The cursor is the index among the children at which the search starts, and a match moves it
  // one past itself. Here A is found at 0 and then at 2, which leaves 3, and the failed third
  // search does not change it.
  int cursor = 0;
  std::vector<std::wstring> seen;
  for (XMLNode n; !(n = r.getChildNode(L"A", &cursor)).isEmpty();) seen.push_back(n.getAttribute(L"i"));
  EXPECT_EQ(seen, (std::vector<std::wstring>{L"1", L"2"}));
  EXPECT_EQ(cursor, 3);
  // An index of -1 picks the last match. Attribute names are compared without case too, so "I"
  // finds i.
  EXPECT_STREQ(r.getChildNode(L"a", -1).getAttribute(L"I"), L"2");
  // The number counts matches from 0, not children: 1 is the second a, which is child 2.
  EXPECT_STREQ(r.getChildNode(L"a", 1).getAttribute(L"i"), L"2");
  EXPECT_TRUE(r.getChildNode(L"a", 2).isEmpty());
  EXPECT_EQ(r.nChildNode(L"B"), 4);
  EXPECT_TRUE(r.getChildNode(5).isDeclaration() == 0);
  EXPECT_TRUE(r.getChildNode(6).isEmpty());
  EXPECT_TRUE(r.getChildNode(-1).isEmpty());

  int c2 = 0;
  // The value is compared without case as well, so "ABC" finds abc. The match is child 3, hence a
  // cursor of 4.
  XMLNode match = r.getChildNodeWithAttribute(L"b", L"id", L"ABC", &c2);
  EXPECT_STREQ(match.getAttribute(L"id"), L"abc");
  EXPECT_EQ(c2, 4);
  EXPECT_STREQ(r.getChildNodeWithAttribute(L"b", L"id", L"x").getAttribute(L"id"), L"x");
  EXPECT_TRUE(r.getChildNodeWithAttribute(L"b", L"id", L"none").isEmpty());
  // With no value given it is enough that the attribute is there, so <b key/> is found although
  // key has no value.
  EXPECT_EQ(r.getChildNodeWithAttribute(L"B", L"KEY").nAttribute(), 1);

  // Names that differ only in case count as the same attribute, and both are kept. The cursor
  // walks them as it does for children and stays at 2 when nothing more is found.
  XMLNode dup = parse(L"<d k='1' K='2' v/>");
  int ac = 0;
  EXPECT_STREQ(dup.getAttribute(L"k", &ac), L"1");
  EXPECT_STREQ(dup.getAttribute(L"k", &ac), L"2");
  EXPECT_EQ(dup.getAttribute(L"k", &ac), nullptr);
  EXPECT_EQ(ac, 2);
  EXPECT_STREQ(dup.getAttribute(L"k", 1), L"2");
  EXPECT_EQ(dup.getAttribute(L"v"), nullptr);  // set, but without value
  EXPECT_TRUE(dup.isAttributeSet(L"V"));
  EXPECT_FALSE(dup.isAttributeSet(L"w"));
}

TEST_F(XmlTest, ReadAccessOnTheEmptyNode) {
  XMLNode e;
  EXPECT_EQ(e.getName(), nullptr);
  // Counts cannot be negative, so a sum of 0 means that each of them is 0.
  EXPECT_EQ(e.nChildNode() + e.nText() + e.nClear() + e.nAttribute() + e.nElement(), 0);
  EXPECT_EQ(e.getText(0), nullptr);
  EXPECT_EQ(e.getAttribute(L"x"), nullptr);
  EXPECT_EQ(e.getClear().value, nullptr);
  EXPECT_EQ(e.enumContents(0).type, eNodeNULL);
  EXPECT_EQ(e.positionOfText(0), -1);
  // A null text gives -1 here, but 0 on a node that has texts, as EnumContentsAndPositions checks.
  EXPECT_EQ(e.indexText(nullptr), -1);
  EXPECT_EQ(e.createXMLString(1), nullptr);
  EXPECT_EQ(e.addText(L"x"), nullptr);
  EXPECT_TRUE(e.addChild(L"x").isEmpty());
  EXPECT_EQ(e.updateText(L"x", 0), nullptr);
  EXPECT_EQ(e.updateAttribute(L"v", L"n", 0), nullptr);
  // _WOSD forms take the strings even when they cannot store them (ASan checks the leak).
  EXPECT_EQ(e.addText_WOSD(stringDup(L"x")), nullptr);
  // The strings belong to the call from the moment they are passed, so a caller must not free them
  // even when nothing was added.
  EXPECT_TRUE(e.addChild_WOSD(stringDup(L"x")).isEmpty());
  EXPECT_EQ(e.addAttribute_WOSD(stringDup(L"n"), stringDup(L"v")), nullptr);
  EXPECT_EQ(e.updateName_WOSD(stringDup(L"n")), nullptr);
  EXPECT_EQ(e.updateClear_WOSD(stringDup(L"c"), 0), nullptr);
}

TEST_F(XmlTest, EnumContentsAndPositions) {
  XMLNode r = parse(L"<r a='1' b='2'>t0<c/><![CDATA[k]]>t1<d/></r>");
  // Attributes come first, then the contents in document order. The last entry is the answer to an
  // index past the end.
  const XMLElementType expected[] = {eNodeAttribute, eNodeAttribute, eNodeText, eNodeChild,
                                     eNodeClear,     eNodeText,      eNodeChild, eNodeNULL};
  for (int i = 0; i < 8; i++) EXPECT_EQ(r.enumContents(i).type, expected[i]) << i;
  EXPECT_STREQ(r.enumContents(5).text, L"t1");
  EXPECT_EQ(r.nElement(), 7);
  // Positions leave attributes out, unlike the enumContents index: t1 is at position 3 but is item
  // 5, after the two attributes.
  EXPECT_EQ(r.positionOfText(1), 3);
  EXPECT_EQ(r.positionOfText(9), 3);  // beyond the count: the last one
  EXPECT_EQ(r.positionOfChildNode(0), 1);
  EXPECT_EQ(r.positionOfChildNode(r.getChildNode(L"d")), 4);
  // A separately parsed <d/> looks the same but has a record of its own, and the search goes by
  // record.
  EXPECT_EQ(r.positionOfChildNode(parse(L"<d/>")), -1);
  EXPECT_EQ(r.positionOfChildNode(L"D", 0), 4);
  EXPECT_EQ(r.positionOfChildNode(L"d", 1), -1);
  EXPECT_EQ(r.positionOfClear(0), 2);
  EXPECT_EQ(r.positionOfText(r.getText(1)), 3);
  std::wstring sameContent = r.getText(1);
  EXPECT_EQ(r.indexText(sameContent.c_str()), -1);  // identity, not content
  EXPECT_EQ(r.indexText(r.getText(1)), 1);
  EXPECT_EQ(r.indexText(nullptr), 0);
  // This is a local copy, so the lookup cannot go by the address of the struct and has to use what
  // the copy holds.
  XMLClear clear = r.getClear(0);
  EXPECT_EQ(r.positionOfClear(&clear), 2);
}

// Each edit is checked through the order of contents (dump follows order).
TEST_F(XmlTest, AddingAtPositionsKeepsOrder) {
  struct EditCase {
    const char* label;
    const wchar_t* start;
    // A plain function pointer, so the lambdas in the table must not capture anything.
    void (*edit)(XMLNode&);
    const wchar_t* tree;
  };
  // Positions count texts, children and clear sections together. In <r><a/>t<b/></r> position 2 is
  // therefore between "t" and b, and a position past the end, such as 99, appends.
  const EditCase cases[] = {
      {"text at 0 before child and text", L"<r><c/>old</r>", [](XMLNode& r) { r.addText(L"new", 0); },
       L"r{\"new\"|c|\"old\"}"},
      {"child in the middle", L"<r><a/>t<b/></r>", [](XMLNode& r) { r.addChild(L"m", 0, 2); }, L"r{a|\"t\"|m|b}"},
      {"child at the end", L"<r><a/></r>", [](XMLNode& r) { r.addChild(L"z", 0, 99); }, L"r{a|z}"},
      // Parsed elements keep their arrays and strings in the parse's memory until edited.
      {"texts around a parsed text", L"<r>t</r>", [](XMLNode& r) { r.addText(L"u", 0), r.addText(L"v"); },
       L"r{\"u\"|\"t\"|\"v\"}"},
      {"parsed text deleted, another added", L"<r>t</r>", [](XMLNode& r) { r.deleteText(0), r.addText(L"w"); },
       L"r{\"w\"}"},
      {"parsed element renamed, child before its text", L"<r>t</r>",
       [](XMLNode& r) { r.updateName(L"renamed"), r.addChild(L"k", 0, 0); }, L"renamed{k|\"t\"}"},
      {"clear with default tags", L"<r>t</r>", [](XMLNode& r) { r.addClear(L"raw", nullptr, nullptr, 0); },
       L"r{<![CDATA[raw]]>|\"t\"}"},
      {"clear with own tags", L"<r/>", [](XMLNode& r) { r.addClear(L" c ", L"<!--", L"-->"); }, L"r{<!-- c -->}"},
      {"null values add nothing", L"<r/>",
       [](XMLNode& r) {
         EXPECT_EQ(r.addText(nullptr), nullptr);
         EXPECT_TRUE(r.addChild(static_cast<XMLCSTR>(nullptr)).isEmpty());
         // Adding a null attribute or clear section returns the address of a shared empty object,
         // not null as addText does. A caller that tests only for null would miss the failure.
         EXPECT_EQ(r.addAttribute(nullptr, L"v"), &XMLNode::emptyXMLAttribute);
         EXPECT_EQ(r.addClear(nullptr), &XMLNode::emptyXMLClear);
       },
       L"r"},
      {"attribute without value", L"<r/>", [](XMLNode& r) { r.addAttribute(L"flag", nullptr); }, L"r[flag]"},
      {"delete only text", L"<r>t</r>",
       [](XMLNode& r) {
         r.deleteText(0);
         EXPECT_EQ(r.getText(0), nullptr);
       },
       L"r"},
      {"delete middle text", L"<r>a<x/>b<y/>c</r>", [](XMLNode& r) { r.deleteText(r.getText(1)); },
       L"r{\"a\"|x|y|\"c\"}"},
      {"delete clears", L"<r><![CDATA[1]]><x/><![CDATA[2]]><!--3--></r>",
       [](XMLNode& r) {
         // Copied before any deletion, since indexes shift afterwards. Removing the second and
         // then index 0 leaves just the comment, which was third.
         XMLClear second = r.getClear(1);
         r.deleteClear(&second);
         r.deleteClear(0);
       },
       L"r{x|<!--3-->}"},
      {"delete attributes", L"<r a='1' b='2' c='3'/>",
       [](XMLNode& r) {
         r.deleteAttribute(L"B");
         XMLAttribute a = r.getAttribute(0);
         r.deleteAttribute(&a);
       },
       L"r[c=3]"},
      {"update text by index and append", L"<r>a<x/>b</r>",
       [](XMLNode& r) {
         r.updateText(L"B", 1);
         // An index past the last text appends instead of failing.
         r.updateText(L"C", 5);
       },
       L"r{\"a\"|x|\"B\"|\"C\"}"},
      {"update text by pointer", L"<r>a</r>",
       [](XMLNode& r) {
         r.updateText(L"A", r.getText(0));
         std::wstring other = L"a";
         r.updateText(L"new", other.c_str());  // no such pointer: appended
       },
       L"r{\"A\"|\"new\"}"},
      {"update attribute forms", L"<r a='1' b='2'/>",
       [](XMLNode& r) {
         // A literal 0 is an int, so this picks the index form rather than the one that looks for
         // a name. The null name keeps a.
         r.updateAttribute(L"10", nullptr, 0);
         r.updateAttribute(L"20", L"B2", L"b");
         r.updateAttribute(L"30", nullptr, L"c");
         r.updateAttribute(L"40", L"d", 9);
         // With neither an existing attribute nor a name there is nothing to create, so the call
         // returns null and the tree stays as it is.
         EXPECT_EQ(r.updateAttribute(L"50", nullptr, 9), nullptr);
         XMLAttribute n = {L"e", L"5"};
         r.updateAttribute(&n, nullptr);
         // The old attribute is found by name alone. Its value is null here although a holds "10"
         // by now, and it still becomes a2=11.
         XMLAttribute o = {L"a", nullptr};
         XMLAttribute m = {L"a2", L"11"};
         r.updateAttribute(&m, &o);
       },
       L"r[a2=11,B2=20,c=30,d=40,e=5]"},
      {"update clear forms", L"<r><!--x--><![CDATA[y]]></r>",
       [](XMLNode& r) {
         // Only the content changes. The section keeps its own tags, so the result is <!--X-->.
         r.updateClear(L"X", 0);
         XMLClear old = r.getClear(1);
         XMLClear repl = {L"Y", nullptr, nullptr};
         r.updateClear(&repl, &old);
         r.updateClear(L"Z", 7);
         // A null old section adds nothing, whereas updateAttribute with a null old attribute,
         // used above, appends the new one.
         EXPECT_EQ(r.updateClear(&repl, nullptr), nullptr);
       },
       L"r{<!--X-->|<![CDATA[Y]]>|<![CDATA[Z]]>}"},
      {"rename", L"<r/>", [](XMLNode& r) { EXPECT_STREQ(r.updateName(L"s"), L"s"); }, L"s"},
  };
  for (const auto& c : cases) {
    // A fresh tree for each case, so that one edit cannot influence the next.
    XMLNode r = parse(c.start);
    c.edit(r);
    EXPECT_EQ(dump(r), c.tree) << c.label;
  }
}

TEST_F(XmlTest, PathLookupAndCreation) {
  XMLNode r = XMLNode::createXMLTopNode(L"r");
  // The 1 asks for missing steps to be created, so a, b and c appear in turn and the last one is
  // returned. With 0 a missing step gives an empty node.
  XMLNode c = r.getChildNodeByPath(L"a/b/c", 1);
  EXPECT_STREQ(c.getName(), L"c");
  EXPECT_EQ(dump(r), L"r{a{b{c}}}");
  EXPECT_EQ(dump(r.getChildNodeByPath(L"A/B", 0)), L"b{c}");
  // This form takes a writable buffer. The caller must find the path unchanged afterwards, even
  // when the lookup fails.
  std::wstring path = L"x/y";
  EXPECT_TRUE(r.getChildNodeByPathNonConst(path.data(), 0).isEmpty());
  EXPECT_EQ(path, L"x/y");
  EXPECT_EQ(dump(r.getChildNodeByPath(L"", 0)), dump(r));
  // Both steps exist already, so the create flag adds nothing, and the separator applies to this
  // call only.
  EXPECT_EQ(dump(r.getChildNodeByPath(L"a.b", 1, L'.')), L"b{c}");
  r.getChildNodeByPath(L"a//z", 1);  // separators are not collapsed: an empty name is made
  EXPECT_EQ(dump(r.getChildNode(L"a")), L"a{b{c}|{z}}");
}

TEST_F(XmlTest, MovingElements) {
  XMLNode r = parse(L"<r><a/><b/><c/></r>");
  XMLNode other = parse(L"<o><x/></o>");
  // An element has one parent, so adding it here takes it out of other, which is left as a bare o.
  r.addChild(other.getChildNode(0), 1);
  EXPECT_EQ(dump(r), L"r{a|x|b|c}");
  EXPECT_EQ(dump(other), L"o");
  // The element is taken out before the position is applied: a|x|b|c becomes x|b|c, and inserting
  // at 2 gives x|b|a|c.
  r.addChild(r.getChildNode(L"a"), 2);  // the position is the one it ends at
  EXPECT_EQ(dump(r), L"r{x|b|a|c}");
  // A parsed document with several top-level elements is dissolved into its elements.
  XMLNode many = parse(L"<p/><q/>");
  r.addChild(many, 0);
  EXPECT_EQ(dump(r), L"r{p|q|x|b|a|c}");
  // Moving an element under itself or its descendant would make a cycle: refused.
  XMLNode b = r.getChildNode(L"b");
  b.addChild(L"inner");
  // The tree is r{...|b{inner}|...}, so this would hang r below its own grandchild. The call has
  // to leave the tree untouched, or dump() would never end.
  b.getChildNode(0).addChild(r);
  b.addChild(b);
  EXPECT_EQ(dump(r), L"r{p|q|x|b{inner}|a|c}");
  // A parentless top node gains a parent.
  XMLNode top = XMLNode::createXMLTopNode(L"t", 0);
  r.addChild(top);
  // Drops the caller's handle, so from here on only r keeps the new child alive.
  top = XMLNode();
  EXPECT_EQ(dump(r.getChildNode(-1 + r.nChildNode())), L"t");
}

TEST_F(XmlTest, DeepCopyIsIndependent) {
  XMLNode r = parse(L"<r k='v'>t<a><!--c--><b/></a></r>");
  XMLNode copy = r.getChildNode(L"a").deepCopy();
  EXPECT_TRUE(copy.getParentNode().isEmpty());
  EXPECT_EQ(dump(copy), L"a{<!--c-->|b}");
  copy.addText(L"only in copy");
  // Releases the source after the copy was edited, so the dump below would fail if the copy still
  // leaned on the strings of the original.
  r = XMLNode();
  EXPECT_EQ(dump(copy), L"a{<!--c-->|b|\"only in copy\"}");
  EXPECT_TRUE(XMLNode().deepCopy().isEmpty());
  // The source is a temporary that is gone at the end of this statement. The attribute f has no
  // value, which the copy must keep apart from an empty one.
  XMLNode whole = parse(L"<r k='v' f>t<a/></r>").deepCopy();
  EXPECT_EQ(dump(whole), L"r[k=v,f]{\"t\"|a}");
}

TEST_F(XmlTest, TextsAndConversions) {
  EXPECT_EQ(std::wstring(XMLNode::getError(eXMLErrorUnknownCharacterEntity)), L"Error: Unknown character entity");
  EXPECT_EQ(std::wstring(XMLNode::getError(eXMLErrorBase64BufferTooSmall)),
            L"Error: Base64 decode output buffer is too small");
  // A code without a text of its own gets this fallback instead of a null pointer.
  EXPECT_EQ(std::wstring(XMLNode::getError(static_cast<XMLError>(21))), L"Unknown");
  EXPECT_EQ(std::wstring(XMLNode::getVersion()), L"v2.43");
  EXPECT_EQ(XMLNode::guessCharEncoding(nullptr, 0), eEncodingUnknown);
  EXPECT_EQ(XMLNode::setGlobalOptions(eEncodingUnknown, 1, 1, 1), 0);

  EXPECT_EQ(xmltoi(L"42"), 42);
  EXPECT_EQ(xmltoi(nullptr, 7), 7);
  EXPECT_EQ(xmltol(L"-5"), -5L);
  // Only the low byte is kept: 258 = 256 + 2 gives 2.
  EXPECT_EQ(xmltob(L"258"), 2);
  EXPECT_DOUBLE_EQ(xmltof(L"2.5"), 2.5);
  EXPECT_DOUBLE_EQ(xmltof(L"", 1.5), 1.5);
  // Text that is not a number gives the default, just as empty text does.
  EXPECT_DOUBLE_EQ(xmltof(L"abc", 1.5), 1.5);
  EXPECT_STREQ(xmltoa(nullptr, L"d"), L"d");
  EXPECT_EQ(xmltoc(L"xy"), L'x');
  EXPECT_EQ(xmltoc(L"", L'z'), L'z');
  // The second argument limits the copy to the first three characters.
  EXPECT_EQ(take(stringDup(L"abcdef", 3)), L"abc");
  EXPECT_EQ(stringDup(nullptr), nullptr);
}

}  // namespace
}  // namespace xmltest
