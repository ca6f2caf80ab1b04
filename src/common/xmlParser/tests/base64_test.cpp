// Base64 tool: the documented cases and agreement with coreutils base64.
#include <random>

#include "src/common/xmlParser/tests/xml_test_util.h"

namespace xmltest {
namespace {

// Checks the Base64 tool first against fixed tables, covering encoding, length calculation, size
// prediction and decoding into a caller's buffer or one the tool supplies. The second test
// compares it with the coreutils program in both directions. Error variables start at a code no
// table row expects, so a matching result shows that the call wrote it.
TEST_F(XmlTest, Base64DocumentedCases) {
  XMLParserBase64Tool tool;
  const auto enc = [&](const std::string& bytes, char formatted) {
    return std::wstring(tool.encode(reinterpret_cast<const unsigned char*>(bytes.data()),
                                    static_cast<int>(bytes.size()), formatted));
  };
  EXPECT_EQ(enc("abc", 0), L"YWJj");
  EXPECT_EQ(enc("a", 0), L"YQ==");
  EXPECT_EQ(enc("ab", 0), L"YWI=");
  EXPECT_EQ(enc("", 0), L"");
  // 54 bytes are 18 groups of three, which become 72 characters. That is a full line, so the
  // formatted text ends in a line feed and has 73 characters.
  const std::wstring f54 = enc(std::string(54, 'x'), 1);
  EXPECT_EQ(f54.size(), 73u);
  EXPECT_EQ(f54.back(), L'\n');
  // The length counts the terminator: 3 bytes need 4 + 1, and 54 formatted bytes need 72 + 1 line
  // feed + 1. Zero bytes still give 5, room for one group, although the encoded text is empty.
  EXPECT_EQ(XMLParserBase64Tool::encodeLength(0, 0), 5);
  EXPECT_EQ(XMLParserBase64Tool::encodeLength(3, 0), 5);
  EXPECT_EQ(XMLParserBase64Tool::encodeLength(4, 0), 9);
  EXPECT_EQ(XMLParserBase64Tool::encodeLength(54, 1), 74);

  struct SizeCase {
    const wchar_t* text;
    int size;
    XMLError error;
  };
  // White space does not count towards the size: "YW Jj\n" has four significant characters and
  // gives 3. Five characters give the size of the whole group, 3, along with a length error, while
  // an illegal character gives 0.
  const SizeCase sizes[] = {
      {L"YQ==", 1, eXMLErrorNone},         {L"YWJj", 3, eXMLErrorNone},
      {L"YQ==\n", 1, eXMLErrorNone},       {L"YWI= \r\n", 2, eXMLErrorNone},
      {L"YW Jj\n", 3, eXMLErrorNone},      {L"YWJjZ", 3, eXMLErrorBase64LengthNotMultipleOf4},
      {L"YW*j", 0, eXMLErrorBase64IllegalCharacter}, {L"YW\x4E2Dj", 0, eXMLErrorBase64IllegalCharacter},
      {L"", 0, eXMLErrorNone},             {nullptr, 0, eXMLErrorNone},
  };
  for (const auto& s : sizes) {
    XMLError e = eXMLErrorCharConversion;
    EXPECT_EQ(XMLParserBase64Tool::decodeSize(s.text, &e), s.size);
    EXPECT_EQ(e, s.error);
  }

  struct DecodeCase {
    const wchar_t* text;
    int bufferSize;
    int answer;
    XMLError error;
    std::string bytes;
  };
  // The answer is 2 when the text fills the buffer exactly, 1 when it ends early and 0 on an
  // error. The buffer size must therefore match the decoded size: "YQ==" succeeds with 1 byte but
  // counts as truncated with 3.
  const DecodeCase decodes[] = {
      {L"YQ==", 1, 2, eXMLErrorNone, "a"},
      {L"YWJj", 2, 0, eXMLErrorBase64BufferTooSmall, "ab"},
      {L"YWJj", 3, 2, eXMLErrorNone, "abc"},
      {L"YQ==", 3, 1, eXMLErrorBase64Truncated, "a"},
      {L"YWJ", 3, 1, eXMLErrorBase64Truncated, "ab"},
      {L"Y", 3, 1, eXMLErrorBase64Truncated, ""},
      {L"YW!j", 3, 0, eXMLErrorBase64IllegalCharacter, "a"},
      {L" Y W\tJ j \n", 3, 2, eXMLErrorNone, "abc"},
  };
  for (const auto& d : decodes) {
    unsigned char out[8] = {};
    XMLError e = eXMLErrorCharConversion;
    EXPECT_EQ(XMLParserBase64Tool::decode(d.text, out, d.bufferSize, &e), d.answer) << utf8(d.text);
    EXPECT_EQ(e, d.error) << utf8(d.text);
    // Only the listed bytes are compared. They include what a failing call had already written,
    // such as "ab" when the third byte of "YWJj" does not fit in two.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), d.bytes.size()), d.bytes);
  }

  int size = -1;
  XMLError e;
  unsigned char* bytes = tool.decode(L"YWJj", &size, &e);
  ASSERT_NE(bytes, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 3), "abc");
  EXPECT_EQ(size, 3);
  EXPECT_EQ(tool.decode(L"Y*==", &size, &e), nullptr);
  EXPECT_EQ(e, eXMLErrorBase64IllegalCharacter);
  // A null text decodes to zero bytes and still returns a pointer, so a null result means an error
  // and not empty input.
  EXPECT_NE(tool.decode(nullptr, &size), nullptr);
  EXPECT_EQ(size, 0);
}

// Our encoder and decoder against coreutils on random data of awkward lengths.
TEST_F(XmlTest, Base64AgreesWithCoreutils) {
  TempDir dir;
  // The fixed seed gives the same bytes on each run, so a failure can be repeated.
  std::mt19937 rng(12345);
  XMLParserBase64Tool tool;
  // The lengths cover each remainder of three and both sides of one and two full lines of 54
  // bytes.
  for (int length : {0, 1, 2, 3, 4, 53, 54, 55, 107, 108, 109, 1000}) {
    std::string data(static_cast<size_t>(length), '\0');
    for (auto& c : data) c = static_cast<char>(rng());
    const std::string path = dir.write("data.bin", data);
    const auto* raw = reinterpret_cast<const unsigned char*>(data.data());

    const RunResult plain = run({"base64", "-w0", path});
    ASSERT_EQ(plain.status, 0);
    EXPECT_EQ(utf8(tool.encode(raw, length, 0)), plain.out) << length;

    // Formatted: a line feed after every 72 characters; coreutils also ends a partial line.
    const RunResult lines = run({"base64", "-w72", path});
    std::string ours = utf8(tool.encode(raw, length, 1));
    // For 55 bytes ours ends after the four characters of the second line, where coreutils adds a
    // line feed. Empty output stays empty, because coreutils prints nothing for it either.
    if (!ours.empty() && ours.back() != '\n') ours += '\n';
    EXPECT_EQ(ours, lines.out) << length;

    // Decoding coreutils' output, line breaks included, gives the bytes back.
    int size = -1;
    XMLError e;
    unsigned char* back = tool.decode(wide(lines.out).c_str(), &size, &e);
    // This must stop the test on a mismatch, since the comparison below reads `size` bytes from
    // the returned pointer.
    ASSERT_EQ(size, length);
    if (length) {
      ASSERT_NE(back, nullptr);
      EXPECT_EQ(std::string(reinterpret_cast<char*>(back), static_cast<size_t>(size)), data);
      EXPECT_EQ(e, eXMLErrorNone);
    }
  }
  // And coreutils decodes ours.
  const std::string text = "any bytes \x01\x02\xff";
  const std::string encoded =
      dir.write("enc.txt", utf8(tool.encode(reinterpret_cast<const unsigned char*>(text.data()),
                                            static_cast<int>(text.size()), 1)));
  EXPECT_EQ(run({"base64", "-d", encoded}).out, text);
}

}  // namespace
}  // namespace xmltest
