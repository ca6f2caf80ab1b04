#pragma once
// The element tree the CIM-XML readers walk: names, attributes, the direct text of each element.
// Documents in the plain form that CIM-XML peers write (UTF-8 declaration or none, ASCII, no
// DOCTYPE, comments, CDATA or processing instructions) are read in one pass here; anything else,
// malformed input included, goes through libxml2, so both roads accept and refuse the same
// documents and give the same tree.
#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace cimxml::tree {

struct Attribute {
  std::string_view name;
  std::string value;  // references decoded, white space normalized as XML requires
};

struct Document;

struct Element {
  const Document* document = nullptr;  // holds the attributes
  std::string_view name;
  size_t firstAttribute = 0;  // index into Document::attributes
  size_t attributeCount = 0;
  std::string text;  // the element's own character data, in document order
  const Element* firstChild = nullptr;
  const Element* next = nullptr;  // next sibling element
};

struct Document {
  std::vector<Element> elements;  // elements[0] is the root; reserved once, addresses stay put
  std::vector<Attribute> attributes;
  std::deque<std::string> names;  // names copied out of libxml2's tree

  const Element* Root() const { return elements.empty() ? nullptr : &elements.front(); }
};

// Reads `xml` into `doc` when it is in the plain form and nested at most maxDepth deep; answers
// false (doc left unspecified) otherwise. The views in doc point into `xml`.
bool ReadPlain(std::string_view xml, int maxDepth, Document& doc);

// Reads any document through libxml2 into an empty `doc`; throws MalformedMessage for what is
// not well-formed, has internal DTD declarations or nests deeper than maxDepth.
void ReadLibxml(std::string_view xml, int maxDepth, Document& doc);

}  // namespace cimxml::tree
