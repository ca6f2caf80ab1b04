// Tree navigation and building over libxml2 for request and response documents.
#pragma once

#include <cstdint>

#include <libxml/tree.h>

#include "provider/core/support/QarnStringT.h"

namespace qvu::serviceapi {

// First direct child of `parent` whose name equals `name` byte for byte, whatever its node type
// (a text node is named "text"); null when there is none or `parent` is null.
xmlNode* GetChildNode(const xmlNode* parent, const char* name);
// Whether `node` is an element named exactly `name`.
bool IsElementNamed(const xmlNode* node, const char* name);

// What an element given as a field holds: nothing (no child, or an empty text), its whole text
// (`text` then points at it), or more than a text (an element, a comment or a reference inside
// it), which no field's value is and every reader refuses rather than take a part of it.
enum class FieldContent { kNone, kText, kNested };
FieldContent ReadFieldText(const xmlNode* element, const char*& text);

// Whether any element of the tree under `node` holds text beside an element: a value of which
// a field would take one piece (the text before the element) for the whole.
bool HoldsMixedContent(const xmlNode* node);

// Appends an element `name` (no namespace) to `parent`, holding the value as decimal text, the
// given text, or nothing. Null when libxml2 refuses; nothing is left behind then.
xmlNode* AddChildNode(xmlNode* parent, const char* name, uint64_t value);
xmlNode* AddChildNode(xmlNode* parent, const char* name, uint32_t value);
xmlNode* AddChildNode(xmlNode* parent, const char* name, uint16_t value);
xmlNode* AddChildNode(xmlNode* parent, const char* name, uint8_t value);
xmlNode* AddChildNode(xmlNode* parent, const char* name, const char* text);
xmlNode* AddChildNode(xmlNode* parent, const char* name);

// A new document (freed by the caller with xmlFreeDoc) whose root is the empty element `root`;
// null when the name does not make a well-formed document.
xmlDoc* CreateXmlDoc(const char* root);

// The document's text into `out`; false (and `out` untouched) when libxml2 gives no text.
bool SerializeXmlDoc(xmlDoc* doc, QarnStringT<char>& out);

}  // namespace qvu::serviceapi
