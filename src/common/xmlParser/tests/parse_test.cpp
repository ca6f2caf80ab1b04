// Conformance of parseString: structure, entities, clear sections, whitespace options,
// declarations, errors and their positions.
#include "src/common/xmlParser/tests/keep_reference.h"
#include "src/common/xmlParser/xml_keep.h"
#include "src/common/xmlParser/tests/xml_test_util.h"

namespace xmltest {
namespace {

// Runs XMLNode::parseString over a table of documents and compares the dumped tree, the error and
// its position with what each row expects. The same rows then go through parseStringKeeping, where
// the whole parse of the same text serves as the reference instead of the row. Parse options are
// global state, so a test that depends on them sets them before it parses. Later tests build
// documents by hand for limits that a table row cannot express: name units, nesting depth, long
// name lists, and the lifetime of the input and the trees.
struct Options {
  // With 1, text is trimmed at both ends and blank runs vanish, so "  x y  " becomes "x y"; with 0
  // both stay whole.
  char dropWhiteSpace = 1;
  // With 1, a comment goes only where it splits a text: "one<!-- c -->two" becomes "onetwo", while
  // a comment next to an element stays in the tree as a clear section.
  char removeComments = 1;
};

// Rows are filled by position, so the order of the members matters. The options come last so that
// a row happy with the defaults can leave them out.
struct ParseCase {
  // Also the source of the test's name, in which characters other than letters and digits become
  // '_'. Labels must therefore stay distinct after that change.
  const char* label;
  const wchar_t* input;
  // Null asks for the whole result. Otherwise the parse returns the element of this name, compared
  // without case: "ROOT" finds <root/> below its declaration.
  const wchar_t* tag;
  XMLError error;
  // Both count from 1 and point just past what was read. In "<a>\n<b>x" the second line has four
  // characters, so the end is 2, 5. A tab counts as one column.
  int line, column;       // checked when error is not 0
  // Written as name[attributes]{contents}, with contents in document order and split by '|'. A
  // nameless document shows as #doc and an empty node as <empty>. A warning still comes with a
  // tree, so rows with an error do not all expect <empty>.
  const wchar_t* tree;    // dump() of the result
  Options options{};
};

constexpr Options kKeepWhite{0, 1};
constexpr Options kKeepComments{1, 0};

// Errors in text show up only once the text has ended. In "<a>&nbsp;</a>" the text stops after 9
// characters and "</" is read as well, which gives column 12. In an attribute the column is the
// one after the closing quote: "<a v=\"&x;\"" has 10 characters, hence 11. An end tag at top level
// ends the reading, so "<a/></b><c/>" yields just a.
const ParseCase kCases[] = {
    // Structure and leniency.
    {"nested", L"<a><b>x</b><c/></a>", nullptr, eXMLErrorNone, 0, 0, L"a{b{\"x\"}|c}"},
    {"attributes unquoted valueless duplicate", L"<a x=1 y z='2' x=\"3\"/>", nullptr, eXMLErrorNone, 0, 0,
     L"a[x=1,y,z=2,x=3]"},
    {"end tag in other case", L"<A><b></B></a>", nullptr, eXMLErrorNone, 0, 0, L"A{b}"},
    {"several top-level elements", L"<a/><b/>", nullptr, eXMLErrorNone, 0, 0, L"#doc{a|b}"},
    {"text at top level", L"hi<a/>", nullptr, eXMLErrorNone, 0, 0, L"#doc{\"hi\"|a}"},
    {"odd element names", L"<a:b.c-d_e/>", nullptr, eXMLErrorNone, 0, 0, L"a:b.c-d_e"},
    {"tag start followed by blanks", L"< a ></a>", nullptr, eXMLErrorNone, 0, 0, L"a"},
    {"unclosed at end", L"<a>\n<b>x", nullptr, eXMLErrorUnmatchedEndTagWarning, 2, 5, L"a{b{\"x\"}}"},
    {"end tag closes several", L"<a><b><c></a>", nullptr, eXMLErrorUnmatchedEndTagWarning, 1, 14, L"a{b{c}}"},
    {"end tag closes parent", L"<a><b>t</a>", nullptr, eXMLErrorUnmatchedEndTagWarning, 1, 12, L"a{b{\"t\"}}"},
    {"end tag at top level", L"<a/></b><c/>", nullptr, eXMLErrorUnmatchedEndTagWarning, 1, 9, L"a"},
    {"end tag alone", L"</b>", nullptr, eXMLErrorNoXMLTagFound, 1, 5, L"#doc"},
    {"end tag matching nothing", L"<a></b>", nullptr, eXMLErrorUnmatchedEndTag, 1, 8, L"<empty>"},
    {"no element", L"just text", nullptr, eXMLErrorNoXMLTagFound, 1, 10, L"#doc{\"just text\"}"},
    {"empty text", L"", nullptr, eXMLErrorNoXMLTagFound, 1, 1, L"#doc"},

    // Rejected inside a document with an element.
    {"quoted value with lt", L"<a b=\"x<y\"/>", nullptr, eXMLErrorUnexpectedToken, 1, 9, L"<empty>"},
    {"unknown entity", L"<a>&nbsp;</a>", nullptr, eXMLErrorUnknownCharacterEntity, 1, 12, L"<empty>"},
    {"numeric reference without semicolon", L"<a>&#65</a>", nullptr, eXMLErrorUnknownCharacterEntity, 1, 10,
     L"<empty>"},
    {"lt gt", L"<a><></a>", nullptr, eXMLErrorMissingStartTagName, 1, 6, L"<empty>"},
    {"lt gt without element", L"<>", nullptr, eXMLErrorNoXMLTagFound, 1, 3, L"#doc"},
    {"end tag cut off", L"<a></a", nullptr, eXMLErrorMissingEndTagName, 1, 7, L"<empty>"},
    {"comment without closer", L"<a><!-- x</a>", nullptr, eXMLErrorUnmatchedClearTagEnd, 1, 8, L"<empty>"},
    {"equals without name", L"<a =x/>", nullptr, eXMLErrorUnexpectedToken, 1, 5, L"<empty>"},
    {"value missing", L"<a>\n<b>\n\t<c x=></c></b></a>", nullptr, eXMLErrorUnexpectedToken, 3, 8, L"<empty>"},
    {"bad entity in attribute", L"<a v=\"&x;\"/>", nullptr, eXMLErrorUnknownCharacterEntity, 1, 11, L"<empty>"},

    // Entities.
    {"five entities", L"<a>&amp;&lt;&gt;&quot;&apos;</a>", nullptr, eXMLErrorNone, 0, 0, L"a{\"&<>\"'\"}"},
    {"entity names in any case", L"<a>&AMP;&Lt;</a>", nullptr, eXMLErrorNone, 0, 0, L"a{\"&<\"}"},
    {"numeric references", L"<a>&#65;&#x42;&#X43;&#x4E2D;&#x10FFFF;</a>", nullptr, eXMLErrorNone, 0, 0,
     L"a{\"ABC\x4E2D\U0010FFFF\"}"},
    {"entities in attribute", L"<a v='1&amp;2&#33;'/>", nullptr, eXMLErrorNone, 0, 0, L"a[v=1&2!]"},
    // Numeric references must name a valid character.
    {"reference to NUL", L"<a>&#0;</a>", nullptr, eXMLErrorUnknownCharacterEntity, 1, 10, L"<empty>"},
    {"reference without digits", L"<a>&#;</a>", nullptr, eXMLErrorUnknownCharacterEntity, 1, 9, L"<empty>"},
    {"hex reference without digits", L"<a>&#x;</a>", nullptr, eXMLErrorUnknownCharacterEntity, 1, 10, L"<empty>"},
    {"reference above range", L"<a>&#x110000;</a>", nullptr, eXMLErrorUnknownCharacterEntity, 1, 16, L"<empty>"},
    {"decimal above range", L"<a>&#1114112;</a>", nullptr, eXMLErrorUnknownCharacterEntity, 1, 16, L"<empty>"},
    {"huge reference", L"<a>&#99999999999999999999999;</a>", nullptr, eXMLErrorUnknownCharacterEntity, 1, 32,
     L"<empty>"},
    {"high surrogate", L"<a>&#xD800;</a>", nullptr, eXMLErrorUnknownCharacterEntity, 1, 14, L"<empty>"},
    {"low surrogate", L"<a>&#57343;</a>", nullptr, eXMLErrorUnknownCharacterEntity, 1, 14, L"<empty>"},
    {"reference in attribute", L"<a v=\"&#0;\"/>", nullptr, eXMLErrorUnknownCharacterEntity, 1, 12, L"<empty>"},

    // Clear sections.
    {"cdata", L"<a><![CDATA[<b>&amp;</b>]]></a>", nullptr, eXMLErrorNone, 0, 0, L"a{<![CDATA[<b>&amp;</b>]]>}"},
    {"empty cdata", L"<a><![CDATA[]]></a>", nullptr, eXMLErrorNone, 0, 0, L"a"},
    {"cdata without closer", L"<a><![CDATA[x</a>", nullptr, eXMLErrorUnmatchedClearTagEnd, 1, 13, L"<empty>"},
    {"comment merges texts", L"<a>one<!-- c -->two</a>", nullptr, eXMLErrorNone, 0, 0, L"a{\"onetwo\"}"},
    {"comment kept", L"<a>one<!-- c -->two</a>", nullptr, eXMLErrorNone, 0, 0, L"a{\"one\"|<!-- c -->|\"two\"}",
     kKeepComments},
    {"several comments merge", L"<r><a>one<!--1-->two<!--2-->three</a><b>p<!--3-->q</b></r>", nullptr,
     eXMLErrorNone, 0, 0, L"r{a{\"onetwothree\"}|b{\"pq\"}}"},
    {"comment merge around a child", L"<a>x<!--c--><b>in</b>y<!--d-->z</a>", nullptr, eXMLErrorNone, 0, 0,
     L"a{\"x\"|<!--c-->|b{\"in\"}|\"yz\"}"},
    {"comment before element", L"<a><!-- c --><b/></a>", nullptr, eXMLErrorNone, 0, 0, L"a{<!-- c -->|b}"},
    {"empty comment", L"<a><!----></a>", nullptr, eXMLErrorNone, 0, 0, L"a"},
    {"lone comment opener", L"<!-- x", nullptr, eXMLErrorNoXMLTagFound, 1, 5, L"#doc"},
    {"doctype", L"<!DOCTYPE html><a/>", nullptr, eXMLErrorNone, 0, 0, L"#doc{<!DOCTYPE html>|a}"},
    {"doctype internal subset", L"<!DOCTYPE r [<!ELEMENT r ANY>]><r/>", nullptr, eXMLErrorNone, 0, 0,
     L"#doc{<!DOCTYPE r [<!ELEMENT r ANY>]>|r}"},
    {"doctype in lower case", L"<!doctype html><a/>", nullptr, eXMLErrorUnmatchedEndTagWarning, 1, 20,
     L"!doctype[html]{a}"},
    {"pre raw", L"<a><PRE> <b>&x </PRE></a>", nullptr, eXMLErrorNone, 0, 0, L"a{<PRE> <b>&x </PRE>}"},
    {"pre in lower case", L"<a><pre>x</pre></a>", nullptr, eXMLErrorNone, 0, 0, L"a{pre{\"x\"}}"},

    // Whitespace.
    {"trimmed text", L"<a>  x y  </a>", nullptr, eXMLErrorNone, 0, 0, L"a{\"x y\"}"},
    {"blank runs dropped", L"<a>\n\t<b/>\n</a>", nullptr, eXMLErrorNone, 0, 0, L"a{b}"},
    {"text kept whole", L"<a>  x y  </a>", nullptr, eXMLErrorNone, 0, 0, L"a{\"  x y  \"}", kKeepWhite},
    {"blank runs kept", L" <a/> ", nullptr, eXMLErrorNone, 0, 0, L"#doc{\" \"|a|\" \"}", kKeepWhite},

    // Declarations and the expected tag.
    {"declaration holds root", L"<?xml version=\"1.0\"?>\n<root/>", nullptr, eXMLErrorNone, 0, 0,
     L"?xml[version=1.0]{root}"},
    {"expected tag below declaration", L"<?xml version=\"1.0\"?><root/>", L"ROOT", eXMLErrorNone, 0, 0, L"root"},
    {"nested processing instruction", L"<?xml version=\"1.0\"?><r><?pi x?><s/></r>", nullptr, eXMLErrorNone, 0, 0,
     L"?xml[version=1.0]{r{?pi[x]|s}}"},
    {"declarations without attributes", L"<?xml?><r><?pi?><a/></r>", nullptr, eXMLErrorNone, 0, 0,
     L"?xml{r{?pi|a}}"},
    {"unquoted declaration value", L"<?xml version=1.0?><r/>", nullptr, eXMLErrorNone, 0, 0,
     L"?xml[version=1.0]{r}"},
    {"expected tag is the root", L"<a><b/></a>", L"a", eXMLErrorNone, 0, 0, L"a{b}"},
    {"expected tag is a child", L"<a><b/></a>", L"B", eXMLErrorNone, 0, 0, L"b"},
    {"expected tag absent", L"<a><b/></a>", L"c", eXMLErrorFirstTagNotFound, 0, 0, L"<empty>"},
};

// XmlTest supplies the fixture and WithParamInterface adds GetParam(), so both TEST_P bodies below
// run once for every row of kCases.
class ParseConformance : public XmlTest, public ::testing::WithParamInterface<ParseCase> {};

TEST_P(ParseConformance, TreeErrorAndPosition) {
  const ParseCase& c = GetParam();
  // The options are global and outlast a test, so they have to be set before the parse even for
  // rows with the defaults; otherwise the row before would decide the outcome.
  XMLNode::setGlobalOptions(eEncodingLocale, 1, c.options.dropWhiteSpace, c.options.removeComments);
  // No real position is negative, so -7 shows whether the parse wrote to line and column at all.
  XMLResults r{eXMLErrorNone, -7, -7};
  XMLNode n = XMLNode::parseString(c.input, c.tag, &r);
  EXPECT_EQ(dump(n), c.tree);
  EXPECT_EQ(r.error, c.error) << utf8(XMLNode::getError(r.error));
  // Warnings take this branch too, although they come with a tree. A missing expected tag must
  // write 0, 0 here, since the -7 would otherwise still be in place.
  if (c.error != eXMLErrorNone) {
    EXPECT_EQ(r.line, c.line);
    EXPECT_EQ(r.column, c.column);
  } else {
    EXPECT_EQ(r.line, -7);  // left as it was
  }
}

// A keeping parse reads every document as the whole parse does: the same results, and the
// whole tree less the elements it leaves out. The cases run as they are and two levels deeper,
// where the name lists decide.
void expectKeepingAgrees(const std::wstring& text, const XMLCSTR* names, const wchar_t* tag) {
  // Both start from the same marker, so a successful parse, which leaves the position alone, still
  // compares equal below.
  XMLResults whole{eXMLErrorNone, -7, -7}, kept{eXMLErrorNone, -7, -7};
  const XMLNode full = XMLNode::parseString(text.c_str(), tag, &whole);
  const XMLNode part = parseStringKeeping(text.c_str(), tag, names, &kept);
  EXPECT_EQ(kept.error, whole.error);
  EXPECT_EQ(kept.line, whole.line);
  EXPECT_EQ(kept.column, whole.column);
  // With a tag only the name of the returned element is compared, and the contents are left to the
  // calls without one. An empty node has a null name, from which a std::wstring must not be built,
  // hence the isEmpty() checks.
  if (tag) EXPECT_EQ(part.isEmpty() ? L"" : std::wstring(part.getName()), full.isEmpty() ? L"" : full.getName());
  else EXPECT_EQ(dump(part), xmlkeep::keptPicture(full, names));
}

// Name lists end with a null pointer, so this one is empty rather than absent.
const XMLCSTR kNoNames[] = {nullptr};
// "C" is in upper case while the rows write <c/>, so the parse and the reference picture have to
// agree on how case counts. "pi" and "PRE" bring in names that the rows use for a processing
// instruction and a raw section.
const XMLCSTR kSomeNames[] = {L"b", L"C", L"pi", L"e", L"PRE", nullptr};

// The row's expected error and tree are not consulted here. Only agreement between the two parses
// counts, so a new row in kCases is covered without further work.
TEST_P(ParseConformance, KeepingParseAgrees) {
  const ParseCase& c = GetParam();
  XMLNode::setGlobalOptions(eEncodingLocale, 1, c.options.dropWhiteSpace, c.options.removeComments);
  for (const XMLCSTR* names : {kNoNames, kSomeNames}) {
    SCOPED_TRACE(names == kNoNames ? "no names" : "some names");
    expectKeepingAgrees(c.input, names, c.tag);
    // Wrapping can change the outcome: "just text" has no element by itself but is plain content
    // inside <v>. That is fine, because both parses get the same wrapped text. The tag is dropped
    // so that the whole pictures are compared.
    expectKeepingAgrees(std::wstring(L"<w><v>") + c.input + L"</v></w>", names, nullptr);
  }
}

INSTANTIATE_TEST_SUITE_P(XmlParse, ParseConformance, ::testing::ValuesIn(kCases),
                         [](const auto& info) {
                           // GoogleTest accepts only letters, digits and underscores in these
                           // names and needs them unique: "lt gt" becomes lt_gt, and a label
                           // "lt-gt" would clash with it.
                           std::string name;
                           // The cast matters because isalnum is undefined for negative values,
                           // which a plain char can hold.
                           for (const char* p = info.param.label; *p; p++)
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           return name;
                         });

TEST_F(XmlTest, NullTextIsError9) {
  // Starting at 5 proves that the null text case overwrites the position with 0, unlike a
  // successful parse, which leaves it as it was.
  XMLResults r{eXMLErrorNone, 5, 5};
  EXPECT_TRUE(XMLNode::parseString(nullptr, nullptr, &r).isEmpty());
  EXPECT_EQ(r.error, eXMLErrorNoElements);
  EXPECT_EQ(r.line, 0);
  EXPECT_EQ(r.column, 0);
  EXPECT_TRUE(XMLNode::parseString(nullptr).isEmpty());  // results optional
}

TEST_F(XmlTest, TextOnlyHasToLiveForTheCall) {
  std::wstring text = L"<a v='x'>t<b/></a>";
  XMLNode n = XMLNode::parseString(text.c_str());
  // The buffer is overwritten but stays allocated, so a tree that still pointed into it would show
  // '#' in its names or values instead of reading freed memory.
  std::fill(text.begin(), text.end(), L'#');
  EXPECT_EQ(dump(n), L"a[v=x]{\"t\"|b}");
}

// Nesting is bounded so that outside documents cannot exhaust the stack.
// Wide files may carry any 32-bit unit, negative ones included: they are name characters.
TEST_F(XmlTest, UnitsBeyondUnicodeInNames) {
  // Where wchar_t is a signed 32-bit type this value is negative, so a plain comparison such as
  // unit <= L' ' would mistake it for a blank and cut the name short.
  const wchar_t odd = static_cast<wchar_t>(0x80000001u);
  // The unit ends the element name, the attribute name and the end tag, so the three places that
  // read names must agree on it. If the end tag were read differently, it would no longer match
  // and the error check would fail.
  const std::wstring text = std::wstring(L"<a") + odd + L" b" + odd + L"=\"1\">t</a" + odd + L">";
  XMLResults r{};
  const XMLNode n = XMLNode::parseString(text.c_str(), nullptr, &r);
  EXPECT_EQ(r.error, eXMLErrorNone);
  EXPECT_EQ(std::wstring(n.getName()), std::wstring(L"a") + odd);
  EXPECT_EQ(std::wstring(n.getAttributeName(0)), std::wstring(L"b") + odd);
}

TEST_F(XmlTest, NestingDepthLimit) {
  struct DepthCase {
    // The declaration holds the root in the tree but uses up no level: with the prefix,
    // kMaxNestingDepth elements still pass and one more fails.
    const wchar_t* prefix;
    int depth;
    XMLError error;
  };
  const DepthCase cases[] = {
      {L"", kMaxNestingDepth, eXMLErrorNone},
      {L"", kMaxNestingDepth + 1, eXMLErrorUnexpectedToken},
      {L"<?xml version='1.0'?>", kMaxNestingDepth, eXMLErrorNone},
      {L"<?xml version='1.0'?>", kMaxNestingDepth + 1, eXMLErrorUnexpectedToken},
      {L"", 100000, eXMLErrorUnexpectedToken},
  };
  for (const auto& c : cases) {
    std::wstring doc = c.prefix;
    for (int i = 0; i < c.depth; i++) doc += L"<e>";
    for (int i = 0; i < c.depth; i++) doc += L"</e>";
    XMLResults r{};
    XMLNode n = XMLNode::parseString(doc.c_str(), nullptr, &r);
    EXPECT_EQ(r.error, c.error) << c.depth;
    // Going over the limit gives no partial tree, unlike an unmatched end tag warning.
    EXPECT_EQ(n.isEmpty(), c.error != eXMLErrorNone);
    if (c.error != eXMLErrorNone) {
      EXPECT_EQ(r.line, 1);
      // Just after the name of the first element too deep.
      EXPECT_EQ(r.column, static_cast<int>(std::wcslen(c.prefix)) + 3 * kMaxNestingDepth + 3);
    }
  }
  // Unclosed deep documents stop at the limit too.
  std::wstring open;
  for (int i = 0; i < 5000; i++) open += L"<e>";
  XMLResults r{};
  EXPECT_TRUE(XMLNode::parseString(open.c_str(), nullptr, &r).isEmpty());
  // Had the parse reached the end of the text, it would report the unclosed elements as a warning
  // instead. This error shows that it stopped at the limit.
  EXPECT_EQ(r.error, eXMLErrorUnexpectedToken);
}

// Plain elements that a keeping parse moves past at once, and the near misses it must leave to
// the element reading: each document must read as the whole parse reads it.
TEST_F(XmlTest, KeepingParseAtElementsItLeavesOut) {
  // The elements under <s> lie deep enough for the name list to decide, and <b> is the one listed.
  // Several rows differ by one character from an element that can be skipped: "</fg>" begins like
  // the end tag of <f>, and "<xf>" ends like its start tag. Rows cut off at the end check that
  // errors and positions match as well.
  const wchar_t* const documents[] = {
      L"<r><s><f>1</f><g>2</g><b>kept</b><h></h></s></r>",
      L"<r><s><f>1</f>\n <g>2</g> tail</s></r>",
      L"<r><s><f>1</F><g>x</g></s></r>",                   // end tag in other case
      L"<r><s><f>1</g><b>2</b></s></r>",                   // end tag of another element
      L"<r><s><f>1<b>2</b></f></s></r>",                    // not a leaf
      L"<r><s><f>1<xf>2</xf></f><b>k</b></s></r>",
      L"<r><s><f>&amp;</f><g>&bad;</g></s></r>",             // references, one unknown
      L"<r><s><f>a<!--c--></f><PRE>x</PRE><pre>y</pre></s></r>",
      L"<r><s><f >1</f><f/><f x='1'>2</f><g>1</g ></s></r>",
      L"<r><s><f>1</f><g>2</g",                              // cut in the end tag
      L"<r><s><f>1</f><g>2",                                 // cut in the text
      L"<r><s><f>1</f><g",                                   // cut in the name
      L"<r><s><\u00e9>1</\u00e9><b>x</b></s></r>",
      L"<r><s>one<!--c--><f>1</f>two<!--d--><b>x</b>three<!--e-->four<f>2</f></s></r>",
      L"<r><s>one<f>1</f><!--c-->two</s></r>",
      L"<r><s><b>one<!--c--><f>1</f>two</b></s></r>",
      L"<?xml version='1.0'?><r><s><f>1</f><?pi?><b>x</b></s></r>",
      L"<r><s><f><g><h>1</h>\n</g><i>2</i></f><b>k</b></s></r>",
      L"<r><s><f><g><h>1</h></G></f><b>k</b></s></r>",
      L"<r><s><f><g>&amp;&lt;</g><h>&nope;</h></f></s></r>",
      L"<r><s><f><g><!--c--></g></f><b>k</b></s></r>",
      L"<r><s><f><g>1</g></f",
      L"<r><s><f>1</fg><b>k</b></s></r>",
      L"<r><s><f><g>1</gg></f><b>k</b></s></r>",
  };
  const XMLCSTR names[] = {L"b", nullptr};
  // Comment removal joins the texts around a comment, and leaving out an element brings further
  // texts together. In "one<f>1</f><!--c-->two" the parse and the reference must agree on what
  // merges, with either setting.
  for (char removeComments : {1, 0}) {
    XMLNode::setGlobalOptions(eEncodingLocale, 1, 1, removeComments);
    for (const wchar_t* d : documents) {
      SCOPED_TRACE(utf8(d));
      expectKeepingAgrees(d, names, nullptr);
      expectKeepingAgrees(d, names, L"s");
    }
  }
  // Names past the ones the parse measures ahead are compared too.
  std::vector<std::wstring> many;
  for (int i = 0; i < 40; i++) many.push_back(L"n" + std::to_wstring(i));
  // The only listed name that the documents use sits at index 35, behind many that do not match,
  // and in upper case.
  many[35] = L"B";
  std::vector<XMLCSTR> manyNames;
  // The pointers refer to strings inside many, so they are gathered only once it is complete.
  // Growing it afterwards could move the strings and leave the pointers dangling.
  for (const auto& n : many) manyNames.push_back(n.c_str());
  manyNames.push_back(nullptr);
  for (const wchar_t* d : documents) expectKeepingAgrees(d, manyNames.data(), nullptr);
  // Deeper than it follows at once.
  std::wstring deep = L"<r><s>";
  // The <b> after these 70 levels checks that reading resumes at the right place once the skipped
  // subtree ends.
  for (int i = 0; i < 70; i++) deep += L"<f>";
  for (int i = 0; i < 70; i++) deep += L"</f>";
  expectKeepingAgrees(deep + L"<b>k</b></s></r>", names, nullptr);
  // The nesting limit holds for elements left out as for any element.
  for (int depth : {kMaxNestingDepth - 1, kMaxNestingDepth, kMaxNestingDepth + 1}) {
    std::wstring doc;
    for (int i = 0; i < depth; i++) doc += L"<e>";
    // This element is one level below the last <e>. For kMaxNestingDepth - 1 it sits exactly at
    // the limit, for kMaxNestingDepth it is the first one too deep, and for one more the error
    // already falls on an <e>.
    doc += L"<f>1</f>";
    for (int i = 0; i < depth; i++) doc += L"</e>";
    expectKeepingAgrees(doc, kNoNames, nullptr);
  }
}

TEST_F(XmlTest, ResultsAreCheckedAgainstFreshTrees) {
  // Parsing the same text twice gives independent trees.
  XMLNode a = XMLNode::parseString(L"<a><b/></a>");
  XMLNode b = XMLNode::parseString(L"<a><b/></a>");
  // Only the first tree is edited, so a record shared between the two parses would show up as a c
  // in the second dump.
  a.addChild(L"c");
  EXPECT_EQ(dump(a), L"a{b|c}");
  EXPECT_EQ(dump(b), L"a{b}");
}

}  // namespace
}  // namespace xmltest
