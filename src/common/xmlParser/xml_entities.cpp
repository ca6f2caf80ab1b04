// Entity decoding of text runs and attribute values.
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "src/common/xmlParser/xml_arena.h"
#include "src/common/xmlParser/xml_internal.h"

namespace xmlparser {

namespace {

// Code points a numeric reference may name: no NUL, no surrogate halves, nothing above
// the Unicode range (they would give invalid characters to every later consumer).
bool validCodePoint(uint32_t code) {
  return code != 0 && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF);
}

int hexDigit(XMLCHAR c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  return -1;
}

}  // namespace

int decodeReference(XMLCSTR s, int n, XMLCHAR* out) {
  if (n >= 3 && s[1] == L'#') {
    int i = 2;
    int base = 10;
    if (s[i] == L'x' || s[i] == L'X') {
      base = 16;
      i++;
    }
    const int digitsStart = i;
    uint32_t code = 0;
    for (; i < n && s[i] != L';'; i++) {
      if (!s[i]) return 0;
      const int v = base == 16 ? hexDigit(s[i]) : (s[i] >= L'0' && s[i] <= L'9' ? s[i] - L'0' : -1);
      if (v < 0) return 0;
      if (code <= 0x10FFFF) code = code * base + v;  // stop growing once out of range
    }
    if (i >= n || i == digitsStart || !validCodePoint(code)) return 0;
    *out = static_cast<XMLCHAR>(code);
    return i + 1;
  }
  for (const Entity* e = kEntities; e->text; e++) {
    if (e->length > n) continue;
    int k = 1;
    while (k < e->length && asciiLower(s[k]) == e->text[k]) k++;
    if (k == e->length) {
      *out = e->character;
      return e->length;
    }
  }
  return 0;
}


XMLSTR decodeEntities(XMLArena* a, XMLCSTR text, int len) {
  // Decoding never lengthens the text, so one allocation of the raw length suffices.
  auto* out = static_cast<XMLSTR>(arenaAllocate(a, (static_cast<size_t>(len) + 1) * sizeof(XMLCHAR)));
  XMLSTR w = out;
  int i = 0;
  while (i < len) {
    const XMLCHAR* amp = std::wmemchr(text + i, L'&', len - i);
    const int plain = amp ? static_cast<int>(amp - (text + i)) : len - i;
    std::memcpy(w, text + i, static_cast<size_t>(plain) * sizeof(XMLCHAR));
    w += plain;
    i += plain;
    if (!amp) break;
    const int used = decodeReference(text + i, len - i, w);
    if (!used) return nullptr;  // the arena keeps the partial copy until the parse's memory goes
    w++;
    i += used;
  }
  *w = 0;
  return out;
}

bool entitiesValid(XMLCSTR text, int len) {
  int i = 0;
  while (i < len) {
    const XMLCHAR* amp = std::wmemchr(text + i, L'&', len - i);
    if (!amp) return true;
    i = static_cast<int>(amp - text);
    XMLCHAR decoded;
    const int used = decodeReference(text + i, len - i, &decoded);
    if (!used) return false;
    i += used;
  }
  return true;
}

}  // namespace xmlparser
