#include "provider/serviceapi/xml/base64.h"

#include <cstring>

namespace qvu::serviceapi {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Position in the alphabet, or -1 for a character that ends the input.
int SextetOf(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

}  // namespace

std::string base64_encode(const unsigned char* bytes, uint32_t length) {
    std::string out;
    if (bytes == nullptr || length == 0) return out;
    out.reserve((length + 2) / 3 * 4);
    uint32_t i = 0;
    for (; i + 3 <= length; i += 3) {
        uint32_t v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    uint32_t rest = length - i;
    if (rest > 0) {
        uint32_t v = bytes[i] << 16;
        if (rest == 2) v |= bytes[i + 1] << 8;
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

void base64_decode(const std::string& encoded, std::string& out) {
    uint32_t group = 0;
    int filled = 0;
    for (unsigned char c : encoded) {
        int sextet = SextetOf(c);
        if (sextet < 0) break;  // "=", blanks and any other character end the input
        group = (group << 6) | static_cast<uint32_t>(sextet);
        if (++filled == 4) {
            out += static_cast<char>((group >> 16) & 0xFF);
            out += static_cast<char>((group >> 8) & 0xFF);
            out += static_cast<char>(group & 0xFF);
            group = 0;
            filled = 0;
        }
    }
    // A final group of 2 or 3 characters gives 1 or 2 bytes; a lone character gives none.
    if (filled == 2) {
        out += static_cast<char>((group >> 4) & 0xFF);
    } else if (filled == 3) {
        out += static_cast<char>((group >> 10) & 0xFF);
        out += static_cast<char>((group >> 2) & 0xFF);
    }
}

void base64_decode(const std::string& encoded, unsigned char*& out, uint32_t& length) {
    std::string bytes;
    base64_decode(encoded, bytes);
    out = new unsigned char[bytes.size() + 1];
    std::memcpy(out, bytes.data(), bytes.size());
    out[bytes.size()] = 0;
    length = static_cast<uint32_t>(bytes.size() + 1);
}

}  // namespace qvu::serviceapi
