#pragma once
// A parse that keeps only part of a document: readers of large answers that look at a few
// fields skip building the rest. The whole text is still read as XMLNode::parseString reads it,
// so a document gives the same error, line and column, and the same element for `tag`.
#include "src/common/xmlParser/xmlParser.h"

namespace xmlparser {

// Depths kept whole: the top-level elements and their children, which is as deep as the
// lookup of `tag` goes (a declaration at the top level does not count as a level).
inline constexpr int kKeptWholeDepth = 2;

// Below kKeptWholeDepth an element is kept when its parent is and its name is one of `names`
// (a list closed by a null entry; compared as getChildNode compares names). A kept element
// keeps its attributes, texts and clear sections, and its kept children stay in document order.
XMLNode parseStringKeeping(XMLCSTR text, XMLCSTR tag, const XMLCSTR* names, XMLResults* results = nullptr);

}  // namespace xmlparser
