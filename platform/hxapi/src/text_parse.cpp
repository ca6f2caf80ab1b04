/*
 * Turns the text of host.xml values into numbers, bytes and addresses of one fixed form.
 * ParseDigits does the overflow-checked arithmetic for ParseNumber, which ParseNumberList calls
 * for each item. ParseHexBytes feeds HexOf, the shared core of NormalizeMac and NormalizeWwn;
 * these answer a bad text with an empty string where the parsers return false. Nothing is kept
 * between calls.
 */
#include "platform/hxapi/src/text_parse.h"

#include <cctype>

namespace hxsim {
namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string_view Trim(std::string_view t) {
  while (!t.empty() && std::isspace(static_cast<unsigned char>(t.front()))) t.remove_prefix(1);
  while (!t.empty() && std::isspace(static_cast<unsigned char>(t.back()))) t.remove_suffix(1);
  return t;
}

}  // namespace

bool ParseDigits(std::string_view text, unsigned base, uint64_t& value) {
  if (text.empty()) return false;
  uint64_t v = 0;
  for (char c : text) {
    const int d = HexDigit(c);
    if (d < 0 || static_cast<unsigned>(d) >= base) return false;
    // Tested before the multiplication, since unsigned overflow would wrap unseen. In base 10 with
    // v at 1844674407370955161, a digit 5 gives exactly UINT64_MAX and passes, while a 6 lowers
    // the bound to 1844674407370955160 and fails.
    if (v > (UINT64_MAX - static_cast<unsigned>(d)) / base) return false;
    v = v * base + static_cast<unsigned>(d);
  }
  value = v;
  return true;
}

bool ParseNumber(std::string_view text, uint64_t& value) {
  text = Trim(text);
  unsigned base = 10;
  // A bare "0x" is too short for this branch, stays decimal and fails at the x.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  return ParseDigits(text, base, value);
}

bool ParseHexBytes(std::string_view text, std::vector<uint8_t>& bytes) {
  bytes.clear();
  int high = -1;
  for (char c : text) {
    if (c == ':' || c == '-' || c == '.' || std::isspace(static_cast<unsigned char>(c))) {
      if (high >= 0) return false;  // separators only between pairs
      continue;
    }
    const int d = HexDigit(c);
    if (d < 0) return false;
    if (high < 0) {
      high = d;
    } else {
      bytes.push_back(static_cast<uint8_t>(high << 4 | d));
      high = -1;
    }
  }
  // A digit still waiting for its partner makes the text invalid.
  return high < 0;
}

bool ParseNumberList(std::string_view text, std::vector<uint64_t>& values) {
  values.clear();
  if (Trim(text).empty()) return true;
  size_t start = 0;
  while (true) {
    const size_t comma = text.find(',', start);
    uint64_t v = 0;
    // For the last item comma is npos, and substr cuts the huge count to what is left. An empty
    // item, as after the comma of "1,", fails the list with the earlier values still in it.
    if (!ParseNumber(text.substr(start, comma - start), v)) return false;
    values.push_back(v);
    if (comma == std::string_view::npos) return true;
    start = comma + 1;
  }
}

namespace {
std::string HexOf(std::string_view text, size_t bytes, bool upper) {
  std::vector<uint8_t> b;
  if (!ParseHexBytes(text, b) || b.size() != bytes) return {};
  static const char* kUpper = "0123456789ABCDEF";
  static const char* kLower = "0123456789abcdef";
  const char* digits = upper ? kUpper : kLower;
  std::string out;
  for (uint8_t x : b) {
    out += digits[x >> 4];
    out += digits[x & 15];
  }
  return out;
}
}  // namespace

std::string NormalizeMac(std::string_view text) { return HexOf(text, 6, true); }
std::string NormalizeWwn(std::string_view text) {
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text.remove_prefix(2);
  return HexOf(text, 8, false);
}

std::string ColonPairs(std::string_view hex) {
  std::string out;
  for (size_t i = 0; i < hex.size(); i += 2) {
    if (i) out += ':';
    out += hex.substr(i, 2);
  }
  return out;
}

std::string ToLower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace hxsim
