#pragma once
// Parsing a document whose bytes the caller has already read (for instance from a descriptor it
// checked): the same encoding guess and results as XMLNode::parseFile.
#include <cstddef>

#include "src/common/xmlParser/xmlParser.h"

namespace xmlparser {

XMLNode parseDocumentBytes(const void* bytes, size_t size, XMLCSTR tag = nullptr, XMLResults* results = nullptr);

}  // namespace xmlparser
