// The light reading of plain request documents: what it takes libxml2 reads the same way, and
// everything else is left to libxml2.
#include <gtest/gtest.h>

#include <string>

#include "provider/serviceapi/framework/plain_request.h"
#include "provider/serviceapi/tests/plain_request_oracle.h"
#include "provider/serviceapi/framework/request_document.h"
#include "provider/serviceapi/xml/xml_tree.h"

namespace {

constexpr char kDecl[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

TEST(PlainRequestTest, TakesPlainDocumentsAsLibxml2ReadsThem) {
    // Covers both spellings of an empty element, repeated names, quotes and punctuation in text,
    // and line breaks outside the root. A line break is accepted after the declaration and after
    // the root, while the next test expects a leading blank before the root to be refused.
    const std::string taken[] = {
        std::string(kDecl) + "<HxapiGetAdapterInfoEx_INPUT><PhyPnpId>MjowOjA6dnl4MW5k</PhyPnpId></HxapiGetAdapterInfoEx_INPUT>",
        std::string(kDecl) + "<R><PhyPnpId>NTowOjA6dnl4Mm5k</PhyPnpId><ParamName>SpeedDuplex</ParamName>"
                             "<OutputType>0</OutputType></R>",
        "<R><a>1</a></R>",
        "<?xml version=\"1.0\"?>\n<R><a>x</a></R>\r\n",
        "<R/>",
        "<R></R>",
        "<R><a/><b></b><c>text with spaces \"quoted\" 'too' = ; / ?</c></R>",
        "<R><a>1</a><a>2</a></R>",
        "<_r.x-1><n.2-_>v</n.2-_></_r.x-1>",
    };
    for (const std::string& text : taken) {
        PlainRequest plain;
        // Stops the test at the first refusal, since comparing a reading that was not completed
        // would only add a misleading difference.
        ASSERT_TRUE(ReadPlainRequest(text, plain)) << text;
        EXPECT_EQ(DiffFromLibxml(text, plain), "") << text;
    }
}

TEST(PlainRequestTest, LeavesEverythingElseToLibxml2) {
    // Being listed here does not mean the text is invalid: attributes, references, CDATA, comments
    // and nested elements are good XML that the light reader hands over. The malformed entries are
    // here so that it never accepts something libxml2 might refuse.
    const std::string left[] = {
        "<R a=\"1\"><b>1</b></R>",           // attribute
        "<R><b a=\"1\">1</b></R>",
        "<R><b>a&amp;b</b></R>",              // reference
        "<R><b><![CDATA[x]]></b></R>",
        "<R><!-- c --><b>1</b></R>",
        "<R><b><c>1</c></b></R>",              // deeper than one level
        "<R> <b>1</b></R>",                    // text between elements
        "<R>\n<b>1</b>\n</R>",
        "<R>x</R>",
        "<R><b>a\tb</b></R>",                  // characters libxml2 may change
        "<R><b>a\r\nb</b></R>",
        "<R><b>\xc3\xa9</b></R>",
        "<R><b>   </b></R>",                   // blanks only
        "<p:R><b>1</b></p:R>",                 // prefixed name
        "<R><p:b>1</p:b></R>",
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><R/>",
        "<?xml version=\"1.0\" standalone=\"yes\"?><R/>",
        " <R/>",
        "<R >1</R>",
        "<R><b>1</c></R>",                     // not well-formed
        "<R><b>1</b></S>",
        "<R></<a/></R>",
        "<R><b>1</b>",
        "<R><b>1</b></R><S/>",
        "<R/>x",
        "<1R/>",
        "",
        "<R><" + std::string(2000, 'n') + "/></R>",  // name longer than the light reader's limit
    };
    for (const std::string& text : left) {
        PlainRequest plain;
        EXPECT_FALSE(ReadPlainRequest(text, plain)) << text;
    }
}

// The request document answers alike whichever reader read it.
TEST(PlainRequestTest, RequestDocumentAnswersAlikeOnBothReaders) {
    // No blanks between elements and no references, so this text has the form the light reader
    // takes.
    const std::string plain = std::string(kDecl) +
        "<Q_INPUT><PhyPnpId>MjowOjA6dnl4MW5k</PhyPnpId><Name>SpeedDuplex</Name><N>42</N><E/></Q_INPUT>";
    // Same values in a form it refuses: there are line breaks between the elements, and "&#x44;"
    // stands for "D", so "Speed&#x44;uplex" must come out as "SpeedDuplex".
    const std::string tree = std::string(kDecl) +
        "<Q_INPUT>\n  <PhyPnpId>MjowOjA6dnl4MW5k</PhyPnpId>\n  <Name>Speed&#x44;uplex</Name>\n  <N>42</N><E/>\n</Q_INPUT>";
    for (const std::string* text : {&plain, &tree}) {
        RequestDocument doc;
        ASSERT_EQ(doc.Parse(text->c_str(), "Q_INPUT"), 0) << *text;
        QarnStringT<char> pnp;
        doc.ReadBase64("PhyPnpId", pnp);
        EXPECT_STREQ(pnp.c_str(), "2:0:0:vyx1nd");
        ASSERT_NE(doc.Text("Name"), nullptr);
        EXPECT_STREQ(doc.Text("Name"), "SpeedDuplex");
        std::uint32_t n = 0;
        EXPECT_EQ(doc.ReadUnsigned("N", n), 0);
        EXPECT_EQ(n, 42u);
        // An empty element and a missing one both answer null, so callers cannot tell "<E/>" from
        // no element at all.
        EXPECT_EQ(doc.Text("E"), nullptr);
        EXPECT_EQ(doc.Text("Missing"), nullptr);
        // The tree is there for the readers that walk it, with the same texts.
        ASSERT_NE(doc.Root(), nullptr);
        xmlNode* name = qvu::serviceapi::GetChildNode(doc.Root(), "Name");
        ASSERT_NE(name, nullptr);
        EXPECT_STREQ(reinterpret_cast<const char*>(name->children->content), "SpeedDuplex");
        // A separate object is used so that the failed parse cannot disturb the document checked
        // above. The text itself is fine; the nonzero result comes from a root name other than the
        // expected one.
        RequestDocument other;
        EXPECT_NE(other.Parse(text->c_str(), "Other_INPUT"), 0);
    }
}

TEST(PlainRequestTest, ASecondReadingReplacesTheFirst) {
    RequestDocument doc;
    // The order matters: the line breaks send the first text to libxml2, and the second is plain.
    // A tree kept from the first parse would show up below as root "R" or as the text "tree".
    ASSERT_EQ(doc.Parse("<R>\n<a>tree</a>\n</R>", "R"), 0);
    ASSERT_EQ(doc.Parse("<S><a>plain</a></S>", "S"), 0);
    EXPECT_STREQ(doc.Text("a"), "plain");
    ASSERT_NE(doc.Root(), nullptr);
    EXPECT_STREQ(reinterpret_cast<const char*>(doc.Root()->name), "S");
}

}  // namespace
