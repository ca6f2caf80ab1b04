// Tree navigation and building, the document template and serialisation.
#include <gtest/gtest.h>

#include <libxml/parser.h>

#include "provider/serviceapi/xml/xml_tree.h"

namespace qvu::serviceapi {
namespace {

using DocPtr = std::unique_ptr<xmlDoc, void (*)(xmlDoc*)>;

// A failed creation gives an empty pointer, for which unique_ptr does not call xmlFreeDoc.
DocPtr Make(const char* root) { return DocPtr(CreateXmlDoc(root), xmlFreeDoc); }

std::string Text(xmlDoc* doc) {
    QarnStringT<char> out;
    EXPECT_TRUE(SerializeXmlDoc(doc, out));
    return out.str();
}

TEST(XmlTree, CreateAndSerialize) {
    DocPtr doc = Make("a");
    ASSERT_TRUE(doc);
    EXPECT_EQ("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<a/>\n", Text(doc.get()));
    // The name goes into both tags as written, and "<a b></a b>" is not well formed, so parsing
    // refuses it.
    EXPECT_FALSE(Make("a b"));
    EXPECT_FALSE(Make(std::string(490, 'r').c_str()));  // the template no longer fits
    EXPECT_TRUE(Make(std::string(489, 'r').c_str()));
    QarnStringT<char> untouched("keep");
    EXPECT_FALSE(SerializeXmlDoc(nullptr, untouched));
    EXPECT_EQ("keep", untouched);
}

TEST(XmlTree, AddChildNodeOverloads) {
    DocPtr doc = Make("HxapiGetX_OUTPUT");
    xmlNode* root = xmlDocGetRootElement(doc.get());
    ASSERT_NE(nullptr, AddChildNode(root, "u64", UINT64_MAX));
    ASSERT_NE(nullptr, AddChildNode(root, "u32", UINT32_MAX));
    // The casts select the 16-bit and 8-bit overloads; a plain literal would be an int and match
    // no integer overload exactly.
    ASSERT_NE(nullptr, AddChildNode(root, "u16", static_cast<uint16_t>(65535)));
    ASSERT_NE(nullptr, AddChildNode(root, "u8", static_cast<uint8_t>(255)));
    ASSERT_NE(nullptr, AddChildNode(root, "text", "a<b&c"));
    ASSERT_NE(nullptr, AddChildNode(root, "none"));
    // The element is created before the missing parent is noticed, so this also runs the path that
    // frees it again.
    EXPECT_EQ(nullptr, AddChildNode(nullptr, "orphan", "x"));
    EXPECT_EQ("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<HxapiGetX_OUTPUT><u64>18446744073709551615</u64>"
              "<u32>4294967295</u32><u16>65535</u16><u8>255</u8><text>a&lt;b&amp;c</text><none/>"
              "</HxapiGetX_OUTPUT>\n",
              Text(doc.get()));
}

TEST(XmlTree, GetChildNodeLooksAtDirectChildrenOfEveryKind) {
    const char text[] = "<r>hello<a><b/></a><b>1</b><b>2</b></r>";
    DocPtr doc(xmlReadMemory(text, sizeof text - 1, nullptr, nullptr, 0), xmlFreeDoc);
    xmlNode* root = xmlDocGetRootElement(doc.get());
    // The first "b" in document order sits inside <a>. Getting "1" shows that the search skips
    // grandchildren and takes the first of two equal siblings.
    xmlNode* b = GetChildNode(root, "b");
    ASSERT_NE(nullptr, b);
    EXPECT_STREQ("1", reinterpret_cast<const char*>(b->children->content));
    xmlNode* t = GetChildNode(root, "text");
    ASSERT_NE(nullptr, t);
    EXPECT_EQ(XML_TEXT_NODE, t->type);
    // The inner <b/> is found but has an empty child list, so the last lookup ends at once with
    // null.
    EXPECT_EQ(nullptr, GetChildNode(GetChildNode(GetChildNode(root, "a"), "b"), "c"));  // no children
    EXPECT_EQ(nullptr, GetChildNode(root, "c"));
    EXPECT_EQ(nullptr, GetChildNode(nullptr, "a"));
}

}  // namespace
}  // namespace qvu::serviceapi
