/*
 * Checks hand-built element text against libxml2, which serves as the reference at two levels.
 * Single strings are compared with the library's escaping function, then whole documents are built
 * twice, once through the writer's element calls and once by appending elements to a string and
 * writing it raw. Both documents come from the same helper, so a difference can only stem from the
 * body passed to it.
 */
#include "provider/serviceapi/xml/element_text.h"

#include <gtest/gtest.h>
#include <libxml/entities.h>
#include <libxml/xmlwriter.h>

#include <functional>
#include <string>

namespace {

using qvu::serviceapi::AppendEscapedContent;
using qvu::serviceapi::AppendTextElement;
using qvu::serviceapi::WriteRawText;

// Text that already looks escaped must be escaped again: "&amp; already" becomes "&amp;amp;
// already".
const char* const kTexts[] = {
    "",        "plain",     "a&b<c>d\"e'f", "line\r\nnext\ttab", "&amp; already",
    "\x01\x1f", "caf\xc3\xa9", "\xff\xfe broken", "]]>",             "<<>>&&\"\"\r\r",
};

// The writer's own escaping is the reference.
TEST(ElementText, EscapesAsTheWriter) {
    for (const char* text : kTexts) {
        xmlChar* expected = xmlEncodeSpecialChars(nullptr, BAD_CAST text);
        std::string got;
        AppendEscapedContent(got, text);
        EXPECT_EQ(got, reinterpret_cast<const char*>(expected)) << text;
        xmlFree(expected);
    }
}

std::string Document(const std::function<void(xmlTextWriter*)>& body) {
    xmlBuffer* buffer = xmlBufferCreate();
    xmlTextWriter* w = xmlNewTextWriterMemory(buffer, 0);
    xmlTextWriterStartDocument(w, nullptr, "UTF-8", nullptr);
    xmlTextWriterStartElement(w, BAD_CAST "Root");
    body(w);
    xmlTextWriterEndElement(w);
    xmlTextWriterEndDocument(w);
    // Freeing the writer flushes what it still holds, so the buffer is read only afterwards. The
    // writer does not own the buffer, which is freed separately once its text is copied.
    xmlFreeTextWriter(w);
    std::string text(reinterpret_cast<const char*>(xmlBufferContent(buffer)));
    xmlBufferFree(buffer);
    return text;
}

// Raw-written elements give the document the writer's own calls give, nested ones and an
// element left empty included.
TEST(ElementText, RawElementsMatchTheWriter) {
    const std::string expected = Document([](xmlTextWriter* w) {
        for (const char* text : kTexts) xmlTextWriterWriteElement(w, BAD_CAST "E", BAD_CAST text);
        xmlTextWriterStartElement(w, BAD_CAST "Empty");
        xmlTextWriterEndElement(w);
        xmlTextWriterStartElement(w, BAD_CAST "Outer");
        xmlTextWriterWriteElement(w, BAD_CAST "In", BAD_CAST "1");
        xmlTextWriterEndElement(w);
    });
    const std::string got = Document([](xmlTextWriter* w) {
        std::string text;
        for (const char* t : kTexts) AppendTextElement(text, "E", t);
        EXPECT_TRUE(WriteRawText(w, text));
        xmlTextWriterStartElement(w, BAD_CAST "Empty");
        // An empty raw write must not close the pending start tag, or the element would end as
        // <Empty></Empty> instead of <Empty/>.
        EXPECT_TRUE(WriteRawText(w, ""));
        xmlTextWriterEndElement(w);
        xmlTextWriterStartElement(w, BAD_CAST "Outer");
        text.clear();
        AppendTextElement(text, "In", "1");
        EXPECT_TRUE(WriteRawText(w, text));
        xmlTextWriterEndElement(w);
    });
    EXPECT_EQ(got, expected);
    EXPECT_NE(got.find("<Empty/>"), std::string::npos);
    EXPECT_FALSE(WriteRawText(nullptr, "<a/>"));
}

}  // namespace
