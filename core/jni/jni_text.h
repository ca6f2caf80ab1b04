#pragma once
// Text conversions at the Java boundary. Java strings are UTF-16; the core's narrow texts are
// UTF-8 bytes from adapters and files (not always valid), its error texts are UTF-32.
#include <string>
#include <string_view>

namespace qvujni {

// UTF-8 to UTF-16: an invalid or truncated sequence becomes U+FFFD (one per bad byte), a
// character above U+FFFF a surrogate pair.
std::u16string Utf8ToUtf16(std::string_view text);

// UTF-32 to UTF-16: a value that is no character (a surrogate, above U+10FFFF) becomes U+FFFD.
std::u16string Utf32ToUtf16(std::wstring_view text);

// The JVM's modified UTF-8 (NUL as C0 80, supplementary characters as two encoded surrogates)
// to UTF-32. False for a malformed sequence or an unpaired surrogate.
bool ModifiedUtf8ToWide(std::string_view text, std::wstring& out);

}  // namespace qvujni
