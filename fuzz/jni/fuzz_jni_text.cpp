// Any bytes decode to well-formed UTF-16 (every surrogate paired); a text that decodes without a
// replacement character re-encodes to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/jni/jni_text.h"

namespace {

// Takes only paired surrogates: a high one makes it read the next unit without a bounds check. The
// caller's loop aborts on unpaired ones before calling it.
std::string EncodeUtf8(const std::u16string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    uint32_t c = text[i];
    // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, which the last branch writes as F0
    // 9F 98 80.
    if (c >= 0xD800 && c <= 0xDBFF) c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6)), out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12)), out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18)), out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F)), out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::u16string text = qvujni::Utf8ToUtf16(bytes);
  bool replaced = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    // A U+FFFD that was itself in the input (EF BF BD) sets this too, so such a text skips the
    // round trip.
    if (c == 0xFFFD) replaced = true;
    if (c >= 0xDC00 && c <= 0xDFFF) std::abort();  // a low surrogate not after a high one
    // The increment steps over the low half of a pair, so the check above meets only low
    // surrogates that no high one precedes.
    if (c >= 0xD800 && c <= 0xDBFF && (++i >= text.size() || text[i] < 0xDC00 || text[i] > 0xDFFF)) std::abort();
  }
  if (!replaced && EncodeUtf8(text) != bytes) std::abort();
  std::wstring wide;
  qvujni::ModifiedUtf8ToWide(bytes, wide);
  return 0;
}
