/*
 * Builds, searches and serialises small libxml2 trees. The public add overloads turn their value
 * into text and meet in one helper that creates the element, which a second helper links under its
 * parent, so cleanup after a failure is in one place. Added nodes belong to the parent's tree and
 * go with its document, while lookups return pointers into that tree. New documents are made by
 * parsing a filled-in template, which leaves the check of the root name to the parser.
 */
#include "provider/serviceapi/xml/xml_tree.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include <libxml/parser.h>

namespace qvu::serviceapi {
namespace {

// Links `element` (with an optional text child) under `parent`, or frees everything on failure.
xmlNode* Attach(xmlNode* parent, xmlNode* element, const char* text) {
    // Null text gives no child at all, while "" still adds an empty text node. The text is stored
    // unescaped; "<" and "&" are escaped when the document is serialised.
    if (text != nullptr) {
        xmlNode* textNode = xmlNewText(BAD_CAST text);
        if (textNode == nullptr || xmlAddChild(element, textNode) == nullptr) {
            xmlFreeNode(textNode);
            xmlFreeNode(element);
            return nullptr;
        }
    }
    // Until this link succeeds the element belongs to no tree, so it must be freed here, together
    // with its text child.
    if (parent == nullptr || xmlAddChild(parent, element) == nullptr) {
        xmlFreeNode(element);
        return nullptr;
    }
    return element;
}

xmlNode* AddElement(xmlNode* parent, const char* name, const char* text) {
    if (name == nullptr) return nullptr;
    xmlNode* element = xmlNewNode(nullptr, BAD_CAST name);
    if (element == nullptr) return nullptr;
    return Attach(parent, element, text);
}

xmlNode* AddUnsigned(xmlNode* parent, const char* name, uint32_t value) {
    // Room for 32-bit values only: 4294967295 takes 10 digits and the end byte. A 64-bit maximum
    // has 20 digits and would be cut, hence the larger buffer in the uint64_t overload.
    char text[20] = {};
    std::snprintf(text, sizeof text, "%u", value);
    return AddElement(parent, name, text);
}

}  // namespace

xmlNode* GetChildNode(const xmlNode* parent, const char* name) {
    if (parent == nullptr || name == nullptr) return nullptr;
    for (xmlNode* child = parent->children; child != nullptr; child = child->next) {
        if (child->name != nullptr && std::strcmp(reinterpret_cast<const char*>(child->name), name) == 0)
            return child;
    }
    return nullptr;
}

// The type is checked as well because a text node carries the name "text" and would otherwise pass
// for an element <text>.
bool IsElementNamed(const xmlNode* node, const char* name) {
    return node && node->type == XML_ELEMENT_NODE && std::strcmp(reinterpret_cast<const char*>(node->name), name) == 0;
}

FieldContent ReadFieldText(const xmlNode* element, const char*& text) {
    text = nullptr;
    const xmlNode* child = element != nullptr ? element->children : nullptr;
    if (child == nullptr) return FieldContent::kNone;
    // A single text or CDATA child is required, so text followed by a comment or by a CDATA
    // section counts as nested, even though its first piece could be read.
    if (child->next != nullptr || (child->type != XML_TEXT_NODE && child->type != XML_CDATA_SECTION_NODE))
        return FieldContent::kNested;
    const char* content = reinterpret_cast<const char*>(child->content);
    if (content == nullptr || *content == '\0') return FieldContent::kNone;
    // This points into the tree and is valid only while the node and its content remain.
    text = content;
    return FieldContent::kText;
}

// Covers `node`, its following siblings and, by recursion, everything below them. <a>x<b/></a> is
// mixed; <a> <b/></a> is not, because blank text used as indentation is ignored.
bool HoldsMixedContent(const xmlNode* node) {
    for (; node != nullptr; node = node->next) {
        if (node->type != XML_ELEMENT_NODE) continue;
        bool text = false, element = false;
        for (const xmlNode* child = node->children; child != nullptr; child = child->next) {
            if (child->type == XML_ELEMENT_NODE) element = true;
            if ((child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) && !xmlIsBlankNode(child))
                text = true;
        }
        if ((text && element) || HoldsMixedContent(node->children)) return true;
    }
    return false;
}

xmlNode* AddChildNode(xmlNode* parent, const char* name, uint64_t value) {
    char text[40] = {};
    std::snprintf(text, sizeof text, "%" PRIu64, value);
    return AddElement(parent, name, text);
}

xmlNode* AddChildNode(xmlNode* parent, const char* name, uint32_t value) {
    return AddUnsigned(parent, name, value);
}

xmlNode* AddChildNode(xmlNode* parent, const char* name, uint16_t value) {
    return AddUnsigned(parent, name, value);
}

xmlNode* AddChildNode(xmlNode* parent, const char* name, uint8_t value) {
    return AddUnsigned(parent, name, value);
}

xmlNode* AddChildNode(xmlNode* parent, const char* name, const char* text) {
    return AddElement(parent, name, text != nullptr ? text : "");
}

xmlNode* AddChildNode(xmlNode* parent, const char* name) {
    return AddElement(parent, name, nullptr);
}

xmlDoc* CreateXmlDoc(const char* root) {
    if (root == nullptr) return nullptr;
    char text[1024] = {};
    int n = std::snprintf(text, sizeof text, "<?xml version=\"1.0\" encoding=\"utf-8\" ?><%s></%s>",
                          root, root);
    // snprintf returns the length the full text needs. The fixed part is 44 characters and the
    // name appears twice: 489 letters need 1022 and fit, 490 need 1024 and leave no room for the
    // end byte.
    if (n < 0 || static_cast<size_t>(n) >= sizeof text) return nullptr;  // the template must fit
    // No blank text nodes, no CDATA nodes, no error or warning output.
    return xmlReadMemory(text, n, nullptr, nullptr,
                         XML_PARSE_NOBLANKS | XML_PARSE_NOCDATA | XML_PARSE_NOERROR |
                             XML_PARSE_NOWARNING);
}

bool SerializeXmlDoc(xmlDoc* doc, QarnStringT<char>& out) {
    if (doc == nullptr) return false;
    xmlChar* text = nullptr;
    int size = 0;
    xmlDocDumpMemory(doc, &text, &size);
    if (text == nullptr || size <= 0) {
        xmlFree(text);
        return false;
    }
    // `out` is assigned only after the dump is known to hold text, and the copy is made before
    // libxml2's buffer is released.
    out = QarnStringT<char>(std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(size)));
    xmlFree(text);
    return true;
}

}  // namespace qvu::serviceapi
