/*
 * Looks up one keyword by walking the image resource by resource: the identifier string is stepped
 * over, then the entries of each following resource are compared in order. The first match is
 * rendered and returned; the end tag, a broken entry or the end of the image gives false.
 */
#include "provider/model/parsers/vpd_reader.h"

#include <cstdio>
#include <cstring>

namespace hxmodel {
namespace {

constexpr uint8_t kTagIdString = 0x82;
constexpr uint8_t kTagReadOnly = 0x90;
constexpr uint8_t kTagReadWrite = 0x91;
constexpr uint8_t kTagEnd = 0x78;

// Low byte first: 0x10 0x01 is 272.
size_t ResourceLength(const uint8_t* p) { return p[0] | (static_cast<size_t>(p[1]) << 8); }

// Text stops at its first zero byte, while "YB" keeps zeros: bytes 00 1b give "0x00 0x1b".
std::string Render(const char* keyword, const uint8_t* data, size_t n) {
  if (std::strcmp(keyword, "YB") != 0) {
    std::string text(reinterpret_cast<const char*>(data), n);
    return text.substr(0, text.find('\0'));
  }
  std::string text;
  char piece[8];
  for (size_t i = 0; i < n; ++i) {
    std::snprintf(piece, sizeof piece, i ? " 0x%02x" : "0x%02x", data[i]);
    text += piece;
  }
  return text;
}

}  // namespace

bool ReadVpdKeyword(const uint8_t* image, size_t length, const char* keyword, std::string& value) {
  if (!image || !keyword || std::strlen(keyword) != 2) return false;
  if (length < 3 || image[0] != kTagIdString) return false;
  size_t pos = 3 + ResourceLength(image + 1);
  while (pos + 3 <= length) {
    const uint8_t tag = image[pos];
    if (tag == kTagEnd) return false;
    const size_t resourceEnd = pos + 3 + ResourceLength(image + pos + 1);
    pos += 3;
    // The resource's end keyword tells where the next tag stands, not its stated length.
    const char* endKeyword = tag == kTagReadOnly ? "RV" : tag == kTagReadWrite ? "RW" : nullptr;
    bool ended = false;
    while (pos + 3 <= resourceEnd && pos + 3 <= length) {
      const char kw[3] = {static_cast<char>(image[pos]), static_cast<char>(image[pos + 1]), 0};
      const size_t n = image[pos + 2];
      const size_t data = pos + 3;
      if (data + n > length) return false;
      // Moved on before the comparison, so that after an end keyword `pos` stands on the next tag.
      pos = data + n;
      // Tested before the wanted keyword, so a resource's own end keyword is never returned as a
      // match.
      if (endKeyword && std::strcmp(kw, endKeyword) == 0) {
        ended = true;
        break;
      }
      if (std::strcmp(kw, keyword) == 0) {
        value = Render(keyword, image + data, n);
        return true;
      }
    }
    // Without its end keyword the next tag's place is unknown. Resources with other tags have
    // none, so the search stops after their entries.
    if (!ended) return false;
  }
  return false;
}

}  // namespace hxmodel
