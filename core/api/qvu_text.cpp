#include "core/api/qvu_text.h"

#include <cstdint>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "src/common/text/utf8_append.h"
#include "src/common/text/widen_bytes.h"

namespace qvu {
namespace {

// Length of the valid UTF-8 sequence at text[i] and its value; 0 when invalid.
size_t DecodeOne(std::string_view text, size_t i, char32_t& out) {
  const auto b0 = static_cast<unsigned char>(text[i]);
  if (b0 < 0x80) {
    out = b0;
    return 1;
  }
  size_t len;
  char32_t min;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2, out = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, out = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, out = b0 & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (i + len > text.size()) return 0;
  for (size_t k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(text[i + k]);
    if ((b & 0xC0) != 0x80) return 0;
    out = (out << 6) | (b & 0x3F);
  }
  if (out < min || out > 0x10FFFF || (out >= 0xD800 && out <= 0xDFFF)) return 0;
  return len;
}

// Widens p[0, 16) into w when all sixteen bytes are ASCII; false (nothing written) otherwise.
inline bool WidenAscii16(const unsigned char* p, wchar_t* w) {
#ifdef __SSE2__
  static_assert(sizeof(wchar_t) == 4);
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  if (_mm_movemask_epi8(v)) return false;
  const __m128i z = _mm_setzero_si128();
  const __m128i lo = _mm_unpacklo_epi8(v, z), hi = _mm_unpackhi_epi8(v, z);
  auto* const o = reinterpret_cast<__m128i*>(w);
  _mm_storeu_si128(o, _mm_unpacklo_epi16(lo, z));
  _mm_storeu_si128(o + 1, _mm_unpackhi_epi16(lo, z));
  _mm_storeu_si128(o + 2, _mm_unpacklo_epi16(hi, z));
  _mm_storeu_si128(o + 3, _mm_unpackhi_epi16(hi, z));
  return true;
#else
  unsigned char high = 0;
  for (size_t k = 0; k < 16; ++k) high |= p[k];
  if (high >= 0x80) return false;
  WidenBytes(reinterpret_cast<const char*>(p), 16, w);
  return true;
#endif
}

std::wstring Decode(std::string_view text, bool strict, bool& ok) {
  // Written in place: answers of many kilobytes pass through here, mostly ASCII.
  std::wstring result(text.size(), L'\0');
  wchar_t* const w = result.data();
  const auto* const p = reinterpret_cast<const unsigned char*>(text.data());
  size_t out = 0;
  ok = true;
  for (size_t i = 0; i < text.size();) {
    // Sixteen ASCII bytes at a time: tested together, then widened together.
    if (text.size() - i >= 16 && WidenAscii16(p + i, w + out)) {
      out += 16;
      i += 16;
      continue;
    }
    const auto b0 = p[i];
    if (b0 < 0x80) {
      w[out++] = static_cast<wchar_t>(b0);
      ++i;
      continue;
    }
    char32_t c;
    const size_t n = DecodeOne(text, i, c);
    if (n == 0) {
      ok = false;
      if (strict) return {};
      w[out++] = static_cast<wchar_t>(b0);
      ++i;
      continue;
    }
    w[out++] = static_cast<wchar_t>(c);
    i += n;
  }
  result.resize(out);
  return result;
}

}  // namespace

std::optional<std::wstring> Utf8ToWideStrict(std::string_view text) {
  bool ok;
  std::wstring w = Decode(text, true, ok);
  if (!ok) return std::nullopt;
  return w;
}

std::wstring Utf8ToWide(std::string_view text) {
  bool ok;
  return Decode(text, false, ok);
}

std::string WideToUtf8(std::wstring_view text) {
  // Request documents are ASCII but for a rare value: narrowed in place up to the first other
  // character, appended by code point from there.
  std::string out(text.size(), '\0');
  size_t ascii = 0;
  while (ascii < text.size() && static_cast<uint32_t>(text[ascii]) < 0x80) {
    out[ascii] = static_cast<char>(text[ascii]);
    ++ascii;
  }
  out.resize(ascii);
  for (wchar_t wc : text.substr(ascii)) {
    auto c = static_cast<uint32_t>(wc);
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    AppendUtf8(out, c);
  }
  return out;
}

}  // namespace qvu
