#pragma once
// UTF-8 <-> wide conversion without locale state, so that provider texts, documents and logs keep
// every character whatever locale the process runs under.
#include <optional>
#include <string>
#include <string_view>

namespace qvu {

// Decodes UTF-8. Strict mode answers nullopt for an invalid sequence; lenient mode maps each
// byte of an invalid sequence to the wide character of the same value.
std::optional<std::wstring> Utf8ToWideStrict(std::string_view text);
std::wstring Utf8ToWide(std::string_view text);

// Encodes UTF-8; a value that is no Unicode scalar value becomes U+FFFD.
std::string WideToUtf8(std::wstring_view text);

}  // namespace qvu
