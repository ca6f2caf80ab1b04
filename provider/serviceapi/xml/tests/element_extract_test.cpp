// Text-level extraction of one element from a request document.
#include <gtest/gtest.h>

#include <string>

#include "provider/serviceapi/xml/element_extract.h"

namespace qvu::serviceapi {
namespace {

constexpr int kBad = kInvalidRequestDocument;

std::string Doc(const std::string& inner) { return "<R_INPUT>" + inner + "</R_INPUT>"; }

TEST(ElementExtract, TextValues) {
    struct Row {
        const char* what;
        std::string document;
        bool base64;
        int rc;
        const char* value;  // the value after the call (it starts as "old")
    };
    // The two length rows pin the limit from both sides: 1023 bytes are taken, 1024 are refused.
    const std::string max(1023, 'x');
    // Failing rows expect "old" because a refused call leaves the output as it was. In the
    // zero-byte row QUIAQ0Q= decodes to A, B, zero, C, D, and the value reads as AB. Garbage that
    // decodes to nothing still succeeds, with an empty value.
    const Row rows[] = {
        {"plain", Doc("<A>hello</A>"), false, 0, "hello"},
        {"first opening tag, next closing tag", Doc("<A>1</A><A>2</A>"), false, 0, "1"},
        {"outside the root still found", Doc("") + "<A>v</A>", false, 0, "v"},
        {"references stay as written", Doc("<A>a&amp;b</A>"), false, 0, "a&amp;b"},
        {"blanks kept", Doc("<A> v </A>"), false, 0, " v "},
        {"1023 bytes", Doc("<A>" + max + "</A>"), false, 0, nullptr},
        {"1024 bytes", Doc("<A>" + max + "x</A>"), false, kBad, "old"},
        {"empty", Doc("<A></A>"), false, kBad, "old"},
        {"empty-element tag", Doc("<A/>"), false, kBad, "old"},
        {"attribute", Doc("<A k=\"1\">v</A>"), false, kBad, "old"},
        {"no root closing tag", "<R_INPUT><A>v</A>", false, kBad, "old"},
        {"no element closing tag", Doc("<A>v"), false, kBad, "old"},
        {"closing tag only before the opening one", Doc("</A><A>v"), false, kBad, "old"},
        {"base64 up to a decoded zero byte", Doc("<A>QUIAQ0Q=</A>"), true, 0, "AB"},
        {"base64 of garbage", Doc("<A>*</A>"), true, 0, ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        QarnStringT<char> value("old");
        EXPECT_EQ(r.rc, ParseInputXML(r.document.c_str(), "R_INPUT", "A", value, r.base64));
        // A null expectation marks the 1023-byte row, whose value is compared with max instead.
        if (r.value != nullptr) EXPECT_STREQ(r.value, value.c_str());
        else EXPECT_EQ(max, value.str());
    }
}

// The document holds tags already cut to 127 characters: "<" plus 126 letters, then "</" plus 125.
// The 200-letter name finds them only if both search tags are cut the same way.
TEST(ElementExtract, TagsAreCutAt127Characters) {
    std::string longName(200, 'n');
    std::string cut = "<" + longName.substr(0, 126);  // the opening tag loses its ">"
    QarnStringT<char> value;
    EXPECT_EQ(0, ParseInputXML((Doc("") + cut + "zz</" + longName.substr(0, 125)).c_str(), "R_INPUT",
                               longName.c_str(), value, false));
    EXPECT_STREQ("zz", value.c_str());
}

TEST(ElementExtract, YesNoAndUnsigned) {
    struct Row {
        const char* text;
        int yesNoRc;
        bool yes;
        int unsignedRc;
        unsigned number;  // after the call (it starts as 77)
    };
    // Only "1" reads as yes; the other texts are a successful no. The number takes leading digits,
    // so "12abc" gives 12, while "true" has none, fails and leaves 77.
    const Row rows[] = {
        {"1", 0, true, 0, 1},
        {"true", 0, false, kBad, 77},
        {"01", 0, false, 0, 1},
        {"2", 0, false, 0, 2},
        {"12abc", 0, false, 0, 12},
        {"4294967295", 0, false, 0, 4294967295u},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        std::string document = Doc(std::string("<A>") + r.text + "</A>");
        // Starting from the opposite answer shows that the call wrote the flag.
        bool yes = !r.yes;
        EXPECT_EQ(r.yesNoRc, ParseInputXML(document.c_str(), "R_INPUT", "A", yes));
        EXPECT_EQ(r.yes, yes);
        unsigned number = 77;
        EXPECT_EQ(r.unsignedRc, ParseInputXML(document.c_str(), "R_INPUT", "A", number));
        EXPECT_EQ(r.number, number);
    }
    // A missing element is an error, unlike an unexpected text, and the flag keeps its value.
    bool yes = true;
    EXPECT_EQ(kBad, ParseInputXML(Doc("").c_str(), "R_INPUT", "A", yes));
    EXPECT_TRUE(yes);
}

}  // namespace
}  // namespace qvu::serviceapi
