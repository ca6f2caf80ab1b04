// Standard base64 (RFC 4648 alphabet, "=" padding): the alphabet, the value of a character and
// the encoder, shared by every reader and writer of base64 in the tree. The decoders differ in
// what their callers need on bad input (the HTTP Basic header refuses it, the ServiceAPI
// documents stop at it, the management records pass over it, the XML parser reports an error
// code), so each keeps its own loop over these.
#pragma once

#include <cstddef>
#include <string>

namespace qvu {

inline constexpr char kBase64Alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The character's value (0 to 63), or -1 for any character outside the alphabet ("=" included).
constexpr int Base64Value(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Encodes into `out` (appended), padded with "=" to a multiple of four, without line breaks.
inline void Base64Append(const unsigned char* bytes, size_t length, std::string& out) {
    out.reserve(out.size() + (length + 2) / 3 * 4);
    for (size_t i = 0; i < length; i += 3) {
        const size_t n = length - i < 3 ? length - i : 3;
        const unsigned v = unsigned{bytes[i]} << 16 | (n > 1 ? unsigned{bytes[i + 1]} << 8 : 0u) |
                           (n > 2 ? unsigned{bytes[i + 2]} : 0u);
        out += kBase64Alphabet[(v >> 18) & 63];
        out += kBase64Alphabet[(v >> 12) & 63];
        out += n > 1 ? kBase64Alphabet[(v >> 6) & 63] : '=';
        out += n > 2 ? kBase64Alphabet[v & 63] : '=';
    }
}

inline std::string Base64Encode(const unsigned char* bytes, size_t length) {
    std::string out;
    if (bytes) Base64Append(bytes, length, out);
    return out;
}

}  // namespace qvu
