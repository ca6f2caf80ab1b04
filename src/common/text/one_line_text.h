#pragma once
// A name, realm, community, identity, address or secret a user sets is one line: a line break
// would split the record or file it is kept in (a CHAP secret in a node record), a tab or another
// control character shows as nothing and makes two names that look alike differ, and none is
// typed at a prompt. Every road that writes such a text refuses a control character (any byte
// below 0x20, and 0x7F) before anything is written; only bytes (a key, a certificate) and whole
// documents take them.
#include <cstddef>
#include <string>

namespace qvu {

inline bool IsControlCharacter(unsigned char c) { return c < 0x20 || c == 0x7F; }

inline bool IsOneLine(const char* text, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i)
    if (IsControlCharacter(static_cast<unsigned char>(text[i]))) return false;
  return true;
}
inline bool IsOneLine(const std::string& text) { return IsOneLine(text.data(), text.size()); }

// Why a text that is not one line is refused (after "<setting>: " or "is not valid: ").
inline constexpr const char* kOneLineFault =
    "give one line: no line break, tab or other control character";

// Empty when `text` is one line, else kOneLineFault.
inline std::string OneLineFault(const std::string& text) { return IsOneLine(text) ? std::string() : kOneLineFault; }

}  // namespace qvu
