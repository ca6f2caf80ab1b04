#pragma once
// Strict readers of the values written in host.xml.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace hxsim {

// Digits of `base` (10 or 16) only, without sign or prefix; the whole text must be the number.
bool ParseDigits(std::string_view text, unsigned base, uint64_t& value);
// Decimal, or hexadecimal with "0x"; the whole text must be the number.
bool ParseNumber(std::string_view text, uint64_t& value);
// Hexadecimal bytes; ':', '-', '.' and white space between pairs are ignored.
bool ParseHexBytes(std::string_view text, std::vector<uint8_t>& bytes);
// Numbers separated by ',' (white space allowed around them).
bool ParseNumberList(std::string_view text, std::vector<uint64_t>& values);
// A MAC address of six bytes as 12 upper-case hex digits; empty when the text is not one.
std::string NormalizeMac(std::string_view text);
// A world-wide name of eight bytes as 16 lower-case hex digits; empty when the text is not one.
std::string NormalizeWwn(std::string_view text);
// "aabbccddeeff" -> "aa:bb:cc:dd:ee:ff" (pairs of any hex text).
std::string ColonPairs(std::string_view hex);
std::string ToLower(std::string_view text);

}  // namespace hxsim
