/*
 * Converts between UTF-8, UTF-16 and UTF-32 one code point at a time. Both UTF-8 readers share one
 * strict decoder, which reports a bad sequence as length 0 and lets surrogates through. The
 * conversions towards Java replace what they can't decode and go on, while the one from the JVM's
 * modified UTF-8 joins surrogate pairs and gives up at the first error.
 */
#include "core/jni/jni_text.h"

#include <cstdint>

namespace qvujni {
namespace {

constexpr char16_t kReplacement = 0xFFFD;

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }
bool IsSurrogate(uint32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// Above U+FFFF a pair is written: U+1F600 leaves 0xF600, whose upper bits give D83D and lower ten
// DE00.
void AppendUtf16(std::u16string& out, uint32_t c) {
  if (c < 0x10000) {
    out += static_cast<char16_t>(c);
  } else {
    c -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (c >> 10));
    out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
  }
}

// Decodes one sequence at text[i]: the code point and its length, or length 0 when the bytes
// are no well-formed sequence. Surrogates decode as themselves (the caller decides on them).
uint32_t DecodeOne(std::string_view text, std::size_t i, std::size_t& length) {
  const auto lead = static_cast<unsigned char>(text[i]);
  length = 0;
  if (lead < 0x80) {
    length = 1;
    return lead;
  }
  std::size_t need;
  uint32_t c, minimum;
  if ((lead & 0xE0) == 0xC0) need = 1, c = lead & 0x1F, minimum = 0x80;
  else if ((lead & 0xF0) == 0xE0) need = 2, c = lead & 0x0F, minimum = 0x800;
  else if ((lead & 0xF8) == 0xF0) need = 3, c = lead & 0x07, minimum = 0x10000;
  else return 0;
  // i + need is the index of the last byte, so a three-byte lead at 0 in a two-byte text stops
  // here.
  if (i + need >= text.size()) return 0;  // truncated at the end
  for (std::size_t k = 1; k <= need; ++k) {
    const auto byte = static_cast<unsigned char>(text[i + k]);
    if (!IsContinuation(byte)) return 0;
    c = (c << 6) | (byte & 0x3F);
  }
  // Refuses overlong forms: C1 81 would give 0x41, below the two-byte minimum of 0x80.
  if (c < minimum || c > 0x10FFFF) return 0;
  length = need + 1;
  return c;
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    std::size_t length;
    const uint32_t c = DecodeOne(text, i, length);
    if (length == 0 || IsSurrogate(c)) {
      out += kReplacement;
      // Only one byte is skipped, so a good character after a broken sequence survives: E2 82 41
      // gives two U+FFFD, then A.
      ++i;
      continue;
    }
    AppendUtf16(out, c);
    i += length;
  }
  return out;
}

std::u16string Utf32ToUtf16(std::wstring_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (wchar_t wc : text) {
    const auto c = static_cast<uint32_t>(wc);
    AppendUtf16(out, (IsSurrogate(c) || c > 0x10FFFF) ? kReplacement : c);
  }
  return out;
}

// On false, out keeps what was decoded before the error.
bool ModifiedUtf8ToWide(std::string_view text, std::wstring& out) {
  out.clear();
  for (std::size_t i = 0; i < text.size();) {
    std::size_t length;
    uint32_t c;
    // NUL travels as the two bytes C0 80, which plain decoding refuses as overlong.
    if (i + 1 < text.size() && static_cast<unsigned char>(text[i]) == 0xC0 &&
        static_cast<unsigned char>(text[i + 1]) == 0x80) {
      c = 0, length = 2;
    } else {
      c = DecodeOne(text, i, length);
      if (length == 0) return false;
    }
    i += length;
    if (c >= 0xDC00 && c <= 0xDFFF) return false;  // a low surrogate without its high one
    if (c >= 0xD800 && c <= 0xDBFF) {
      std::size_t lowLength;
      if (i >= text.size()) return false;
      const uint32_t low = DecodeOne(text, i, lowLength);
      if (lowLength == 0 || low < 0xDC00 || low > 0xDFFF) return false;
      i += lowLength;
      // D83D and DE00 give 0x10000 + 0xF400 + 0x200 = U+1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
    }
    out += static_cast<wchar_t>(c);
  }
  return true;
}

}  // namespace qvujni
