// Embedded instances: typed property access on the CIM-XML INSTANCE subset; the rendered text is
// checked by xmllint, an independent XML parser.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

#include "provider/core/embedded_instance.h"
#include "src/common/testing/run_checked.h"
#include "provider/core/tests/test_env.h"

namespace {

using QString = QarnStringT<char>;
using E = VyxCIMEmbeddedInstance;

// Runs xmllint on the text and answers its exit status and output.
std::pair<int, std::string> Xmllint(const QString& text, const char* xpath) {
    char path[] = "/tmp/qvu-embedded-XXXXXX";
    // mkstemp writes the unique name over the XXXXXX in path, so path has to be a writable array
    // and not a pointer to a literal.
    int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    std::string bytes = text.str();
    EXPECT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(fd);
    std::vector<std::string> cmd{"xmllint", "--noout"};
    // With a null xpath xmllint only parses, and its exit status tells whether the text is well
    // formed. With an expression it also prints the result, which the caller compares. The file
    // name has to come after these options.
    if (xpath) cmd.insert(cmd.end(), {"--xpath", xpath});
    cmd.push_back(path);
    const qvu::ProcessResult r = qvutest::RunToEnd(cmd);
    // xmllint opens the file by its name, so the name can go only once RunToEnd has returned.
    unlink(path);
    std::string out = r.output;
    // xmllint ends its result with a line break. Just one is taken off, so a result compares equal
    // to the plain expected text.
    if (!out.empty() && out.back() == '\n') out.pop_back();
    return {r.exitStatus, out};
}

TEST(EmbeddedInstance, BuiltTextIsWellFormedCimXml) {
    E e("CIM_Foo");
    ASSERT_TRUE(e.IsValid());
    EXPECT_EQ(e.ToString(), "<INSTANCE CLASSNAME=\"CIM_Foo\"/>");
    // Holds the three characters that would break the markup if written raw. The Name case below
    // expects the parser to give back exactly this text.
    EXPECT_TRUE(e.setProperty("Name", QString("a<b&\"c\"")));
    EXPECT_TRUE(e.setProperty("Port", static_cast<unsigned short>(7)));
    EXPECT_TRUE(e.setProperty("Enabled", true));
    // The largest 64-bit value, 2^64 - 1. A detour through a signed or floating type would change
    // its digits.
    EXPECT_TRUE(e.setProperty("Big", 18446744073709551615ull));
    // Bytes go out as numbers, one VALUE for each, so the count below is 3.
    EXPECT_TRUE(e.setProperty("Bytes", std::vector<unsigned char>{1, 2, 255}));
    E inner("CIM_Inner");
    inner.setProperty("Id", 5u);
    EXPECT_TRUE(e.setProperty("Child", inner));
    EXPECT_TRUE(e.setProperty("Children", std::vector<E>{inner, inner}));
    const QString text = e.ToString();
    EXPECT_EQ(Xmllint(text, nullptr).first, 0) << text.c_str();
    struct Case {
        const char* xpath;
        const char* expected;
    } cases[] = {
        {"string(/INSTANCE/PROPERTY[@NAME=\"Name\"]/VALUE)", "a<b&\"c\""},
        {"string(/INSTANCE/PROPERTY[@NAME=\"Port\"]/@TYPE)", "uint16"},
        {"string(/INSTANCE/PROPERTY[@NAME=\"Enabled\"]/VALUE)", "true"},
        {"string(/INSTANCE/PROPERTY[@NAME=\"Big\"]/VALUE)", "18446744073709551615"},
        {"count(/INSTANCE/PROPERTY.ARRAY[@NAME=\"Bytes\"]/VALUE.ARRAY/VALUE)", "3"},
        {"string(/INSTANCE/PROPERTY[@NAME=\"Child\"]/VALUE/INSTANCE/@CLASSNAME)", "CIM_Inner"},
        {"count(/INSTANCE/PROPERTY.ARRAY[@NAME=\"Children\"]/VALUE.ARRAY/VALUE/INSTANCE)", "2"},
    };
    // In XPath, string() of a node that does not exist is the empty text, so a property that was
    // not written fails its comparison too.
    for (const Case& c : cases) EXPECT_EQ(Xmllint(text, c.xpath).second, c.expected) << c.xpath;

    // A class name is data: markup in it cannot change the document.
    E odd("X\"><PROPERTY NAME=\"Injected\"");
    ASSERT_TRUE(odd.IsValid());
    // The answer 0 also needs a document that parses, because xmllint evaluates no expression on
    // malformed text.
    EXPECT_EQ(Xmllint(odd.ToString(), "count(//PROPERTY)").second, "0");
}

TEST(EmbeddedInstance, TypedReads) {
    // Written by hand, so that the reads meet forms the typed writers above do not produce: an
    // upper-case boolean, a missing VALUE, text that is no number and an element too big for its
    // type.
    E e(QString("<INSTANCE CLASSNAME=\"C\">"
                "<PROPERTY NAME=\"U16\" TYPE=\"uint16\"><VALUE>7</VALUE></PROPERTY>"
                "<PROPERTY NAME=\"T\" TYPE=\"boolean\"><VALUE>TRUE</VALUE></PROPERTY>"
                "<PROPERTY NAME=\"Y\" TYPE=\"boolean\"><VALUE>yes</VALUE></PROPERTY>"
                "<PROPERTY NAME=\"NoValue\" TYPE=\"uint32\"></PROPERTY>"
                "<PROPERTY NAME=\"Bad\" TYPE=\"uint32\"><VALUE>x</VALUE></PROPERTY>"
                "<PROPERTY.ARRAY NAME=\"A8\" TYPE=\"uint8\"><VALUE.ARRAY><VALUE>1</VALUE><VALUE>300</VALUE></VALUE.ARRAY></PROPERTY.ARRAY>"
                "<PROPERTY.ARRAY NAME=\"A3\" TYPE=\"uint8\"><VALUE.ARRAY><VALUE>1</VALUE><VALUE>2</VALUE><VALUE>3</VALUE></VALUE.ARRAY></PROPERTY.ARRAY>"
                "<PROPERTY.ARRAY NAME=\"Empty\" TYPE=\"string\"></PROPERTY.ARRAY>"
                "</INSTANCE>"));
    ASSERT_TRUE(e.IsValid());
    unsigned short u16 = 0;
    unsigned u32 = 99;
    bool b = false;
    QString s("kept");
    EXPECT_TRUE(e.getProperty("U16", u16));
    EXPECT_EQ(u16, 7);
    EXPECT_FALSE(e.getProperty("U16", u32));  // another TYPE
    EXPECT_TRUE(e.getProperty("T", b));
    EXPECT_TRUE(b);
    // The read succeeds although yes is no boolean word. b is still true from the read of T, so
    // the false below was stored by this call.
    EXPECT_TRUE(e.getProperty("Y", b));
    EXPECT_FALSE(b);
    // The property is a uint32, yet it can be read as text: the TYPE check that refused U16 for a
    // 32-bit number does not stop a string read.
    EXPECT_TRUE(e.getProperty("NoValue", s));  // no VALUE reads as the empty text
    EXPECT_EQ(s, "");
    EXPECT_FALSE(e.getProperty("NoValue", u32));
    EXPECT_FALSE(e.getProperty("Bad", u32));
    EXPECT_FALSE(e.getProperty("Missing", u32));
    std::vector<unsigned char> a8;
    // An array element out of range does not fail the read, unlike the text x in Bad: 300 - 256
    // leaves 44.
    EXPECT_TRUE(e.getProperty("A8", a8));
    EXPECT_EQ(a8, (std::vector<unsigned char>{1, 44}));  // 300 keeps its low 8 bits
    unsigned char buf[3] = {};
    // cap tells how many elements buf can take. Three do not fit in two, so the call is refused
    // instead of filling part of the buffer.
    unsigned cap = 2;
    EXPECT_FALSE(e.getProperty("A3", buf, cap));
    cap = 3;
    EXPECT_TRUE(e.getProperty("A3", buf, cap));
    EXPECT_EQ(buf[2], 3);
    // Starts with one element, so the empty result shows that the read replaces the contents of
    // the vector and does not append.
    std::vector<QString> strings{QString("x")};
    EXPECT_TRUE(e.getProperty("Empty", strings));
    EXPECT_TRUE(strings.empty());
}

TEST(EmbeddedInstance, WritesReplaceAndCopiesAreIndependent) {
    E e("C");
    e.setProperty("A", std::vector<unsigned int>{1, 2});
    // Shorter than the first write, so any element left over from {1, 2} would show in the read.
    e.setProperty("A", std::vector<unsigned int>{3});
    std::vector<unsigned int> a;
    EXPECT_TRUE(e.getProperty("A", a));
    EXPECT_EQ(a, std::vector<unsigned int>{3});
    // A read by name could find one array and miss a second of the same name; counting in the
    // document rules that out.
    EXPECT_EQ(Xmllint(e.ToString(), "count(//VALUE.ARRAY)").second, "1");
    EXPECT_TRUE(e.setProperty("S", QString("one")));
    EXPECT_FALSE(e.setProperty("S", 1u));  // the property keeps its TYPE

    std::unique_ptr<E> source(new E("Outer"));
    E first("Inner1"), second("Inner2");
    source->setProperty("List", std::vector<E>{first, second});
    std::vector<E> read;
    EXPECT_TRUE(source->getProperty("List", read));
    // The outer instance goes before its inner ones are used, so the elements of read must not
    // depend on its document.
    source.reset();
    ASSERT_EQ(read.size(), 2u);
    QString name;
    EXPECT_TRUE(read[1].getClassName(name));
    EXPECT_EQ(name, "Inner2");

    // setContent keeps the old document when the new text is not an instance.
    E target("Old");
    // Well-formed XML is not enough: the root has to be an INSTANCE.
    EXPECT_FALSE(target.setContent(QString("<CLASS NAME=\"X\"/>")));
    EXPECT_TRUE(target.getClassName(name));
    EXPECT_EQ(name, "Old");
    // A QString is parsed as a document, while a char literal, as in E("Old"), names the class of
    // a new instance. A failed parse leaves an object that is not valid but can still be given
    // content.
    E invalid(QString("not xml"));
    EXPECT_FALSE(invalid.IsValid());
    EXPECT_EQ(invalid.ToString(), "");
    EXPECT_TRUE(invalid.setContent(QString("<INSTANCE CLASSNAME=\"New\"/>")));
    EXPECT_TRUE(invalid.IsValid());
    EXPECT_FALSE(E(static_cast<const char*>(nullptr)).IsValid());
}

// An instance inside a string value arrives as markup, or as text escaped like any string (how
// the server writes embedded instances and how clients write strings): both read the same.
TEST(EmbeddedInstance, InnerInstancesAsMarkupOrAsEscapedText) {
    const std::string markup = "<INSTANCE CLASSNAME=\"Inner\"><PROPERTY NAME=\"Id\" TYPE=\"uint32\"><VALUE>5</VALUE></PROPERTY></INSTANCE>";
    const std::string escaped = "&lt;INSTANCE CLASSNAME=&quot;Inner&quot;&gt;&lt;PROPERTY NAME=&quot;Id&quot; "
                                "TYPE=&quot;uint32&quot;&gt;&lt;VALUE&gt;5&lt;/VALUE&gt;&lt;/PROPERTY&gt;&lt;/INSTANCE&gt;";
    struct Case {
        const char* what;
        std::string value;  // the content of the VALUE
        bool valid;
    } const cases[] = {
        {"markup", markup, true},
        {"escaped text", escaped, true},
        {"escaped text between blanks", "\n  " + escaped + "\n", true},
        {"escaped text of no instance", "&lt;CLASS NAME=&quot;Inner&quot;/&gt;", false},
        {"plain text", "Inner", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each value is tried twice, alone in One and as the first element of Many. The second
        // element is good markup throughout.
        const E outer(QString("<INSTANCE CLASSNAME=\"Outer\"><PROPERTY NAME=\"One\" TYPE=\"string\"><VALUE>" + c.value +
                              "</VALUE></PROPERTY><PROPERTY.ARRAY NAME=\"Many\" TYPE=\"string\"><VALUE.ARRAY><VALUE>" +
                              c.value + "</VALUE><VALUE>" + markup + "</VALUE></VALUE.ARRAY></PROPERTY.ARRAY></INSTANCE>"));
        ASSERT_TRUE(outer.IsValid());
        // Named differently from Inner, so the name check below fails if the read leaves this
        // object untouched.
        E one("Unread");
        EXPECT_EQ(outer.getProperty("One", one), c.valid);
        std::vector<E> many;
        // Unlike the single read, the array read succeeds even with a bad element. That element
        // keeps its place as an invalid instance, so the size stays 2 and callers have to check
        // IsValid on the elements.
        ASSERT_TRUE(outer.getProperty("Many", many));
        ASSERT_EQ(many.size(), 2u);
        EXPECT_EQ(many[0].IsValid(), c.valid);
        if (!c.valid) continue;
        for (const E* inner : {&one, &many[0]}) {
            QString name;
            unsigned id = 0;
            EXPECT_TRUE(inner->getClassName(name));
            EXPECT_EQ(name, "Inner");
            EXPECT_TRUE(inner->getProperty("Id", id));
            EXPECT_EQ(id, 5u);
        }
    }
}

}  // namespace
