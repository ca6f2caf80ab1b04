/*
 * Converts bytes to base64 text and back, leaving the alphabet to the shared text helpers. The
 * other two decoders run through the lenient one that appends to a string: the strict one checks
 * the whole text first, the array one copies the result into a new buffer. No state is kept
 * between calls.
 */
#include "provider/serviceapi/xml/base64.h"

#include <cstring>

#include "src/common/text/base64.h"

namespace qvu::serviceapi {

std::string base64_encode(const unsigned char* bytes, uint32_t length) { return qvu::Base64Encode(bytes, length); }

void base64_decode(const std::string& encoded, std::string& out) {
    uint32_t group = 0;
    int filled = 0;
    for (unsigned char c : encoded) {
        int sextet = qvu::Base64Value(c);
        if (sextet < 0) break;  // "=", blanks and any other character end the input
        // "TWFu" has the sextets 19, 22, 5 and 46, which build 0x4D616E and come out as "Man".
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
        // Two sextets hold 12 bits and the low 4 are dropped: "TQ" builds 0x4D0 and gives 0x4D,
        // "M".
        out += static_cast<char>((group >> 4) & 0xFF);
    } else if (filled == 3) {
        out += static_cast<char>((group >> 10) & 0xFF);
        out += static_cast<char>((group >> 2) & 0xFF);
    }
}

bool base64_decode_strict(const std::string& encoded, std::string& out) {
    if (encoded.size() % 4 != 0) return false;
    const size_t padding = encoded.size() >= 1 && encoded.back() == '=' ? (encoded.size() >= 2 && encoded[encoded.size() - 2] == '=' ? 2 : 1) : 0;
    // At most two trailing "=" count as padding, so in "A===" the first one is tested here and
    // refused.
    for (size_t i = 0; i < encoded.size() - padding; ++i)
        if (qvu::Base64Value(static_cast<unsigned char>(encoded[i])) < 0) return false;  // a stray "=" too
    base64_decode(encoded, out);
    return true;
}

void base64_decode(const std::string& encoded, unsigned char*& out, uint32_t& length) {
    std::string bytes;
    base64_decode(encoded, bytes);
    // Text that decodes to nothing still gets an array, holding just the zero byte, with a length
    // of 1.
    out = new unsigned char[bytes.size() + 1];
    std::memcpy(out, bytes.data(), bytes.size());
    out[bytes.size()] = 0;
    length = static_cast<uint32_t>(bytes.size() + 1);
}

}  // namespace qvu::serviceapi
