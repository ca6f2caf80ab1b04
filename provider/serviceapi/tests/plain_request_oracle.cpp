/*
 * Reads the same text again with libxml2 and walks that tree in step with the light reading.
 * DiffFromLibxml owns the parsed document, CompareTree pairs the root's children with the plain
 * ones by position, and CompareChild judges one pair. The first difference found ends the walk and
 * is returned as a short phrase; an empty string means agreement.
 */
#include "provider/serviceapi/tests/plain_request_oracle.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include "provider/serviceapi/framework/request_document.h"

namespace {

std::string_view Name(const xmlNode* node) { return reinterpret_cast<const char*>(node->name); }

std::string CompareChild(const xmlNode* node, const PlainRequest::Child& child) {
    if (node->type != XML_ELEMENT_NODE || Name(node) != child.name) return "child name";
    const xmlNode* text = node->children;
    // Both "<b/>" and "<b></b>" give a node without children, so an empty light text must meet a
    // null pointer here.
    if (child.text.empty()) return text ? "content where none was read" : "";
    if (!text || text->type != XML_TEXT_NODE || text->next) return "child content";
    if (reinterpret_cast<const char*>(text->content) != child.text) return "child text";
    return "";
}

std::string CompareTree(const xmlNode* root, const PlainRequest& plain) {
    if (!root) return "no root";
    if (Name(root) != plain.root) return "root name";
    const xmlNode* node = root->children;
    for (const PlainRequest::Child& child : plain.children) {
        if (!node) return "fewer children";
        if (std::string diff = CompareChild(node, child); !diff.empty()) return diff;
        node = node->next;
    }
    return node ? "more children" : "";
}

}  // namespace

std::string DiffFromLibxml(std::string_view text, const PlainRequest& plain) {
    xmlDoc* doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr, kRequestParseOptions);
    if (!doc) return "libxml2 refuses it";
    // The phrase is held in a std::string of its own, so it outlives the tree freed next.
    std::string diff = CompareTree(xmlDocGetRootElement(doc), plain);
    xmlFreeDoc(doc);
    return diff;
}
