/*
 * Parses sign and magnitude once in 64 bits, then lets each public conversion apply its own rule
 * for range, sign and missing digits. A null text counts as one without digits.
 */
#include "provider/serviceapi/structs/text_number.h"

#include <cstring>

namespace qvu::structs {
namespace {

bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

struct Parsed {
    bool digits = false;
    bool negative = false;
    bool overflow = false;  // magnitude beyond 64 bits
    uint64_t magnitude = 0;
};

Parsed ParseDecimal(const char* text) {
    Parsed p;
    if (text == nullptr) return p;
    while (IsBlank(*text)) ++text;
    if (*text == '+' || *text == '-') p.negative = *text++ == '-';
    for (; *text >= '0' && *text <= '9'; ++text) {
        p.digits = true;
        uint64_t digit = static_cast<uint64_t>(*text - '0');
        // Tested before multiplying, so the magnitude never wraps: after 1844674407370955161 a
        // digit 5 still fits and a 6 does not. Later digits are consumed without changing the
        // value.
        if (p.magnitude > (UINT64_MAX - digit) / 10) p.overflow = true;
        if (!p.overflow) p.magnitude = p.magnitude * 10 + digit;
    }
    return p;
}

uint64_t MaxOf(unsigned bits) { return bits >= 64 ? UINT64_MAX : (uint64_t{1} << bits) - 1; }

uint64_t Unsigned(const Parsed& p, unsigned bits) {
    uint64_t max = MaxOf(bits);
    if (p.overflow || p.magnitude > max) return max;
    // For "-1" in 32 bits, 0 - 1 masked gives 4294967295.
    return p.negative ? (0 - p.magnitude) & max : p.magnitude;
}

}  // namespace

std::optional<uint64_t> ScanUnsigned(const char* text, unsigned bits) {
    Parsed p = ParseDecimal(text);
    if (!p.digits) return std::nullopt;
    return Unsigned(p, bits);
}

uint32_t DecimalUnsigned(const char* text) {
    return static_cast<uint32_t>(Unsigned(ParseDecimal(text), 32));
}

int32_t DecimalSigned(const char* text) {
    Parsed p = ParseDecimal(text);
    // Read wide, keep the low 32 bits: "4294967295" is the pattern of -1 and reads back as -1.
    uint64_t wide = p.overflow ? UINT64_MAX : p.magnitude;
    if (p.negative) wide = 0 - wide;
    return static_cast<int32_t>(static_cast<uint32_t>(wide));
}

std::optional<uint64_t> WholeNumber(const char* text, unsigned bits) {
    // Turns away blanks and signs first, because ParseDecimal would accept them.
    if (text == nullptr || *text < '0' || *text > '9') return std::nullopt;
    Parsed p = ParseDecimal(text);
    const size_t digits = std::strspn(text, "0123456789");
    if (text[digits] != '\0' || p.overflow || p.magnitude > MaxOf(bits)) return std::nullopt;
    return p.magnitude;
}

}  // namespace qvu::structs
