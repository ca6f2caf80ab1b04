// Base64 encoding of bytes into wide text and decoding back.
#include <cstdlib>
#include <initializer_list>

#include "src/common/text/base64.h"
#include "src/common/xmlParser/xml_internal.h"

namespace xmlparser {

namespace {

// Turns bytes into wide Base64 text and back, with one table classifying each character on the way
// in. The buffered decode goes over the text twice: decodeSize works out the byte count, then the
// bounded decode fills a buffer of that size. Encoding and buffered decoding share the tool's
// single buffer, so either one overwrites the previous result. Whitespace is skipped wherever it
// stands, and a truncated text is a warning that keeps the bytes decoded so far.
constexpr const char* base64EncodeTable = qvu::kBase64Alphabet;
// These marks lie above 63, the largest digit value, so one table entry holds either a digit or a
// mark.
constexpr unsigned char kPad = 96, kSkip = 97, kIllegal = 98, kEnd = 99;

struct DecodeTable {
  unsigned char v[256];
  constexpr DecodeTable() : v{} {
    // Everything starts as illegal, and the later assignments open up the alphabet, the padding,
    // the blanks and the NUL.
    for (auto& x : v) x = kIllegal;
    for (int c = 0; c < 256; c++)
      if (qvu::Base64Value(static_cast<unsigned char>(c)) >= 0)
        v[c] = static_cast<unsigned char>(qvu::Base64Value(static_cast<unsigned char>(c)));
    v[static_cast<unsigned char>('=')] = kPad;
    for (unsigned char blank : {'\t', '\n', '\r', ' '}) v[blank] = kSkip;
    v[0] = kEnd;
  }
};
constexpr DecodeTable base64DecodeTable;

inline unsigned char classify(XMLCHAR c) {
  // wchar_t may be signed and wider than a byte, so both ends are checked before it indexes the
  // 256 entries.
  if (c < 0 || c > 255) return kIllegal;
  return base64DecodeTable.v[c];
}

// The next significant character's value (whitespace skipped).
inline unsigned char nextValue(XMLCSTR& p) {
  for (;;) {
    const unsigned char v = classify(*p);
    // The pointer stays on the NUL, so a further call answers kEnd again instead of reading past
    // the text.
    if (v != kEnd) p++;
    if (v != kSkip) return v;
  }
}

void setError(XMLError* error, XMLError value) {
  if (error) *error = value;
}

}  // namespace

int XMLParserBase64Tool::encodeLength(int byteCount, char formatted) {
  // Counts 4 characters per started group of 3 bytes, plus the NUL: 3 bytes give 5, 4 bytes give
  // 9. Zero bytes also give 5, as -1 / 3 is 0.
  int n = ((byteCount - 1) / 3) * 4 + 5;
  // 54 bytes make 18 groups, or 72 characters, which is one line feed.
  if (formatted) n += byteCount / 54;
  return n;
}

XMLSTR XMLParserBase64Tool::encode(const unsigned char* bytes, int byteCount, char formatted) {
  alloc(encodeLength(byteCount, formatted) * static_cast<int>(sizeof(XMLCHAR)));
  auto* out = static_cast<XMLSTR>(buffer);
  int groups = 0;
  int i = 0;
  for (; i + 3 <= byteCount; i += 3) {
    const unsigned b0 = bytes[i], b1 = bytes[i + 1], b2 = bytes[i + 2];
    *out++ = base64EncodeTable[b0 >> 2];
    *out++ = base64EncodeTable[((b0 & 3) << 4) | (b1 >> 4)];
    *out++ = base64EncodeTable[((b1 & 15) << 2) | (b2 >> 6)];
    *out++ = base64EncodeTable[b2 & 63];
    if (formatted && ++groups == 18) {
      *out++ = L'\n';
      groups = 0;
    }
  }
  // Zero, one or two bytes remain. One byte gives two digits and two pads, two bytes give three
  // digits and one pad.
  const int rest = byteCount - i;
  if (rest == 1) {
    const unsigned b0 = bytes[i];
    *out++ = base64EncodeTable[b0 >> 2];
    *out++ = base64EncodeTable[(b0 & 3) << 4];
    *out++ = L'=';
    *out++ = L'=';
  } else if (rest == 2) {
    const unsigned b0 = bytes[i], b1 = bytes[i + 1];
    *out++ = base64EncodeTable[b0 >> 2];
    *out++ = base64EncodeTable[((b0 & 3) << 4) | (b1 >> 4)];
    *out++ = base64EncodeTable[(b1 & 15) << 2];
    *out++ = L'=';
  }
  *out = 0;
  return static_cast<XMLSTR>(buffer);
}

int XMLParserBase64Tool::decodeSize(XMLCSTR text, XMLError* error) {
  setError(error, eXMLErrorNone);
  if (!text) return 0;
  int count = 0;
  XMLCSTR p = text;
  for (; *p; p++) {
    const unsigned char v = classify(*p);
    if (v == kSkip) continue;
    if (v >= 64 && v != kPad) {
      setError(error, eXMLErrorBase64IllegalCharacter);
      return 0;
    }
    count++;
  }
  // Only a warning: the size is still computed and returned.
  if (count % 4) setError(error, eXMLErrorBase64LengthNotMultipleOf4);
  if (count == 0) return 0;
  // Padding at the end is recognised across trailing whitespace too: a text ending "==\n"
  // would otherwise claim bytes that decoding never writes.
  int m = count;
  XMLCSTR q = p;
  while (q > text && classify(q[-1]) == kSkip) q--;
  // For "QQ==" the count of 4 drops to 2, and 3 * 2 / 4 gives 1 byte.
  for (; q > text && q[-1] == L'='; q--) m--;
  return (3 * m) / 4;
}

// Pass the exact decoded size as outSize. At a pad the result is 2 only when that many bytes are
// written; a larger outSize gives the truncation warning.
int XMLParserBase64Tool::decode(XMLCSTR text, unsigned char* out, int outSize, XMLError* error) {
  setError(error, eXMLErrorNone);
  if (!text) return 2;
  XMLCSTR p = text;
  int w = 0;
  auto truncated = [&] {
    setError(error, eXMLErrorBase64Truncated);
    return 1;
  };
  auto illegal = [&] {
    setError(error, eXMLErrorBase64IllegalCharacter);
    return 0;
  };
  auto tooSmall = [&] {
    setError(error, eXMLErrorBase64BufferTooSmall);
    return 0;
  };
  for (;;) {
    const unsigned char c1 = nextValue(p);
    if (c1 == kEnd) return 2;
    if (c1 == kIllegal) return illegal();
    if (c1 == kPad) return w == outSize ? 2 : truncated();

    // Characters two to four each complete one byte with the bits of the one before.
    unsigned char previous = c1;
    for (int k = 1; k <= 3; k++) {
      const unsigned char c = nextValue(p);
      if (c == kIllegal) return illegal();
      // One digit carries 6 bits, too few for a byte, so a pad in second place counts as
      // truncation.
      if (c == kEnd || (c == kPad && k == 1)) return truncated();
      if (c == kPad) return w == outSize ? 2 : truncated();
      if (w == outSize) return tooSmall();
      // "TW" has the values 19 and 22: 19 << 2 is 76, 22 >> 4 is 1, and together they give 77, the
      // letter M. The cast drops the bits already used in the byte before.
      out[w++] = static_cast<unsigned char>((previous << (2 * k)) | (c >> (6 - 2 * k)));
      previous = c;
    }
  }
}

unsigned char* XMLParserBase64Tool::decode(XMLCSTR text, int* size, XMLError* error) {
  // A null text gives a non-null buffer with size 0, while an empty or blank text gives null with
  // no error set.
  if (!text) {
    if (size) *size = 0;
    alloc(1);
    return static_cast<unsigned char*>(buffer);
  }
  const int n = decodeSize(text, error);
  if (size) *size = n;
  if (n == 0) return nullptr;
  alloc(n + 1);
  auto* out = static_cast<unsigned char*>(buffer);
  // This call resets error first, so a length warning from decodeSize is replaced by the outcome
  // of decoding.
  return decode(text, out, n, error) ? out : nullptr;
}

void XMLParserBase64Tool::alloc(int newSize) {
  if (newSize <= 0 && !buffer) return;
  if (!buffer) {
    buffer = std::malloc(static_cast<size_t>(newSize));
    capacity = newSize;
  } else if (capacity < newSize) {
    buffer = std::realloc(buffer, static_cast<size_t>(newSize));
    capacity = newSize;
  }
}

void XMLParserBase64Tool::freeBuffer() {
  std::free(buffer);
  buffer = nullptr;
  capacity = 0;
}

XMLParserBase64Tool::~XMLParserBase64Tool() { freeBuffer(); }

}  // namespace xmlparser
