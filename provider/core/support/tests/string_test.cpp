/*
 * Pins down the char string class through its public methods, from formatting and tokenizing to
 * searching, cutting and editing. Two conventions recur: searches answer -1 when nothing matches,
 * and a start position past the end makes Mid, Substr, Delete and Insert throw std::out_of_range.
 * A string carries its own length and may hold zero bytes, which count for equality, while a
 * formatted piece ends at one.
 */
#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>

#include "provider/core/support/QarnStringT.h"

using String = QarnStringT<char>;

TEST(QarnString, FormatCutsEachPieceAt1024) {
    const std::string longText(2000, 'x');
    String s;
    s.Format("%s", longText.c_str());
    EXPECT_EQ(s.GetLength(), 1024);
    EXPECT_EQ(s.str(), std::string(1024, 'x'));

    // The limit holds for one formatted piece, not for the string: 1024 kept plus 1024 added gives
    // 2048.
    s.AppendFormat("%s", longText.c_str());
    EXPECT_EQ(s.GetLength(), 2048);

    s.Format("%d-%s", 42, "ok");
    EXPECT_EQ(s, "42-ok");
    // A formatted zero byte ends the piece.
    s.Format("a%cb", 0);
    EXPECT_EQ(s.GetLength(), 1);
}

TEST(QarnString, TrimRemovesSpacesOnly) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"   ", ""},
        {"\t a b \n", "\t a b \n"},
        {"  a b  ", "a b"},
        {"", ""},
        {"x", "x"},
    };
    for (const auto& c : cases) {
        String s(c.in);
        EXPECT_EQ(s.Trim(), c.out) << '"' << c.in << '"';
    }
}

TEST(QarnString, TokenizeTakesADelimiterSet) {
    struct Step {
        const char* token;
        int pos;
    };
    // pos is both input and output and ends one past the delimiter that closed the token. For
    // "a,,b" the first call returns a and sets 2; the second skips the comma at 2, takes b up to
    // the end at 4 and sets 5. From 5 the empty token comes back and pos stays.
    const struct {
        const char* text;
        const char* set;
        std::vector<Step> steps;  // the last step yields the empty token
    } cases[] = {
        {"a,,b", ",", {{"a", 2}, {"b", 5}, {"", 5}}},
        {"a,", ",", {{"a", 2}, {"", 2}}},
        {"   ", " ", {{"", 0}}},
        {"k=v; x = y", "=; ", {{"k", 2}, {"v", 4}, {"x", 7}, {"y", 11}, {"", 11}}},
        {",,lead", ",", {{"lead", 7}, {"", 7}}},
    };
    for (const auto& c : cases) {
        const String s(c.text);
        int pos = 0;
        for (const Step& step : c.steps) {
            EXPECT_EQ(s.Tokenize(c.set, pos), step.token) << c.text;
            EXPECT_EQ(pos, step.pos) << c.text;
        }
    }
    int negative = -1;
    EXPECT_THROW(String("a").Tokenize(",", negative), std::out_of_range);
}

TEST(QarnString, OrderIsUnsignedBytesOfTheZeroTerminatedText) {
    EXPECT_TRUE(String("B") < String("a"));
    EXPECT_FALSE(String("a") < String("B"));
    EXPECT_TRUE(String("ab") < String("abc"));  // a prefix first
    EXPECT_TRUE(String("z") < String("\xE9"));  // bytes above 0x7F sort last
    EXPECT_FALSE(String("") < String(""));

    // The map sorts with operator<, so joining the keys shows the byte order: 0x42, 0x61, 0x62,
    // 0xC3.
    std::map<String, int> keys{{"b", 1}, {"B", 2}, {"a", 3}, {"\xC3", 4}};
    std::string order;
    for (const auto& [k, v] : keys) order += k.c_str();
    EXPECT_EQ(order, "Bab\xC3");
}

TEST(QarnString, SearchesAnswerMinusOneWhenNothingIsFound) {
    const String s("abcabc");
    EXPECT_EQ(s.Find('b'), 1);
    EXPECT_EQ(s.Find('b', 2), 4);
    EXPECT_EQ(s.Find('b', 6), -1);
    EXPECT_EQ(s.Find('b', -1), -1);
    EXPECT_EQ(s.Find("ca"), 2);
    EXPECT_EQ(s.Find("ca", 3), -1);
    EXPECT_EQ(s.Find("a", 99), -1);
    EXPECT_EQ(s.ReverseFind('a'), 3);
    EXPECT_EQ(s.ReverseFind('q'), -1);
    EXPECT_EQ(s.ReverseFind("bc"), 4);
    EXPECT_EQ(String("abc").FindOneOf("xyz"), -1);
    // The earliest place in the text wins, not the first letter of the set: b at 1 comes before c
    // at 2.
    EXPECT_EQ(String("abc").FindOneOf("xcb"), 1);
}

TEST(QarnString, ExtractionBounds) {
    const String s("abc");
    EXPECT_EQ(s.Left(5), "abc");
    // A negative or too large count gives the whole text here, whereas Right throws for both.
    EXPECT_EQ(s.Left(-1), "abc");
    EXPECT_EQ(s.Left(2), "ab");
    EXPECT_EQ(s.Right(3), "abc");
    EXPECT_EQ(s.Right(1), "c");
    EXPECT_THROW(s.Right(5), std::out_of_range);
    EXPECT_THROW(s.Right(-1), std::out_of_range);
    // A start equal to the length is allowed and gives an empty text; one more throws.
    EXPECT_EQ(s.Mid(3, 2), "");
    EXPECT_EQ(s.Mid(1, 9), "bc");
    EXPECT_THROW(s.Mid(4, 1), std::out_of_range);
    EXPECT_EQ(s.Substr(1, -1), "bc");
    EXPECT_EQ(s.Substr(0, 2), "ab");
    EXPECT_THROW(s.Substr(4, 1), std::out_of_range);
}

TEST(QarnString, EditingInPlace) {
    String s("aaa");
    // The search goes on after the inserted text; otherwise the new letters would match again
    // without end.
    EXPECT_EQ(s.Replace("a", "aa"), 3);
    EXPECT_EQ(s, "aaaaaa");
    EXPECT_EQ(s.Replace("", "x"), 0);
    EXPECT_EQ(s.Replace(nullptr, "x"), 0);
    EXPECT_EQ(s, "aaaaaa");
    // A null replacement deletes: six letters hold three pairs.
    EXPECT_EQ(s.Replace("aa", nullptr), 3);
    EXPECT_EQ(s, "");

    String r("a-b-c-");
    EXPECT_EQ(r.Remove('-'), 3);
    EXPECT_EQ(r, "abc");

    String d("abcdef");
    EXPECT_EQ(d.Delete(1, 2), 4);
    EXPECT_EQ(d, "adef");
    // The count is cut to what is left, so 99 removes the two letters from index 2, and the new
    // length 2 comes back.
    EXPECT_EQ(d.Delete(2, 99), 2);
    EXPECT_EQ(d, "ad");
    EXPECT_THROW(d.Delete(3, 1), std::out_of_range);

    String i("ac");
    EXPECT_EQ(i.Insert(1, "b"), 3);
    EXPECT_EQ(i.Insert(3, "d"), 4);
    EXPECT_EQ(i, "abcd");
    EXPECT_THROW(i.Insert(5, "x"), std::out_of_range);

    EXPECT_EQ(String("abcd").Truncate(2), "ab");
    EXPECT_EQ(String("abcd").Truncate(9), "abcd");
    EXPECT_EQ(String("abcd").Truncate(-1), "abcd");
}

TEST(QarnString, CaseFoldingIsAsciiOnly) {
    EXPECT_EQ(String("ABC").CompareNoCase("abc"), 0);
    EXPECT_LT(String("abc").CompareNoCase("ABD"), 0);
    EXPECT_GT(String("b").CompareNoCase("A"), 0);
    EXPECT_EQ(String("a\xE9z").MakeUpper(), "A\xE9Z");
    EXPECT_EQ(String("A\xC3Z").MakeLower(), "a\xC3z");
}

TEST(QarnString, CountedBytesKeepEmbeddedZeros) {
    const char bytes[] = {0x01, 0x00, 0x02, 0x00};
    String a("x");
    a.Append(bytes, 4);
    EXPECT_EQ(a.GetLength(), 5);
    String b("x");
    b.Append(bytes, 3);
    b.AppendChar('\0');
    EXPECT_EQ(a, b);
    String c("x");
    c.Append(bytes, 3).AppendChar('\x01');
    EXPECT_NE(a, c);  // differs only after a zero byte
    // Copying goes by the stored length; a copy that stopped at the first zero byte would have
    // length 2.
    EXPECT_EQ(String(a).GetLength(), 5);
    String d;
    d += a;
    EXPECT_EQ(d.GetLength(), 5);
}

TEST(QarnString, NullTextsAreEmpty) {
    // The casts pick one constructor each, since a bare nullptr would fit both pointer types.
    EXPECT_TRUE(String(static_cast<const char*>(nullptr)).IsEmpty());
    EXPECT_TRUE(String(static_cast<const unsigned char*>(nullptr)).IsEmpty());
    String s("x");
    s = static_cast<const unsigned char*>(nullptr);
    EXPECT_TRUE(s.IsEmpty());
    const String base("ab");
    EXPECT_EQ(base + "cd", "abcd");
    EXPECT_EQ(base, "ab");
    EXPECT_TRUE("ab" == base);
    EXPECT_TRUE("ax" != base);
}
