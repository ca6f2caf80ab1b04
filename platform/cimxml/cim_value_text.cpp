/*
 * Turns CIM scalars into their CIM-XML text and back, with one table of type names for both
 * directions. ScalarText writes a value by its own type, ScalarFromText reads text as a requested
 * type and throws on what does not fit, and Retype chains the two to move a value to another type.
 * Integers go through one magnitude parser, and the range of the wanted type is applied
 * afterwards.
 */
#include "platform/cimxml/cim_value_text.h"

#include <strings.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace cimxml {
namespace {

struct TypeRow {
  cim::Type type;
  const char* name;
};

// Order matters: TypeFromName takes the first row whose name fits, so the Instance row must stay
// behind String, or "string" would read as Instance.
constexpr TypeRow kTypes[] = {
    {cim::Type::Boolean, "boolean"},   {cim::Type::Uint8, "uint8"},
    {cim::Type::Sint8, "sint8"},       {cim::Type::Uint16, "uint16"},
    {cim::Type::Sint16, "sint16"},     {cim::Type::Uint32, "uint32"},
    {cim::Type::Sint32, "sint32"},     {cim::Type::Uint64, "uint64"},
    {cim::Type::Sint64, "sint64"},     {cim::Type::Real32, "real32"},
    {cim::Type::Real64, "real64"},     {cim::Type::Char16, "char16"},
    {cim::Type::String, "string"},     {cim::Type::DateTime, "datetime"},
    {cim::Type::Reference, "reference"}, {cim::Type::Instance, "string"},
};

// Since it never returns, callers can end a branch with it without a value to give back. The text
// is cut to 64 bytes so that a huge VALUE does not end up whole in the error.
[[noreturn]] void Mismatch(cim::Type type, std::string_view text) {
  std::string shown(text.substr(0, 64));
  throw cim::Error(cim::kErrTypeMismatch,
                   "value \"" + shown + "\" is not a valid " + TypeName(type));
}

std::string_view Trim(std::string_view t) {
  while (!t.empty() && (t.front() == ' ' || t.front() == '\t' || t.front() == '\n' || t.front() == '\r'))
    t.remove_prefix(1);
  while (!t.empty() && (t.back() == ' ' || t.back() == '\t' || t.back() == '\n' || t.back() == '\r'))
    t.remove_suffix(1);
  return t;
}

// Decimal or 0x-hexadecimal magnitude with an optional sign; false on any stray character. A
// blank around the digits is one: CIM-XML writes a number as its digits alone, and a number read
// here must be read as every other road of the product reads it (they refuse " 623").
bool ParseInteger(std::string_view t, bool& negative, uint64_t& magnitude) {
  negative = false;
  if (!t.empty() && (t.front() == '+' || t.front() == '-')) {
    negative = t.front() == '-';
    t.remove_prefix(1);
  }
  int base = 10;
  // The sign is already off, so "-0x10" gives 16 with `negative` set. A lone "0x" has no digit
  // after the prefix, stays decimal and fails at the 'x'.
  if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
    base = 16;
    t.remove_prefix(2);
  }
  if (t.empty()) return false;
  uint64_t n = 0;
  for (char c : t) {
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return false;
    // Tested before the multiplication, since unsigned overflow wraps silently. In the last step
    // of 18446744073709551615, n is 1844674407370955161 and d is 5; the bound (max - 5) / 10
    // equals n, so it passes. A final 6 lowers the bound by one and is refused.
    if (n > (std::numeric_limits<uint64_t>::max() - d) / base) return false;
    n = n * base + d;
  }
  magnitude = n;
  return true;
}

uint64_t UnsignedMax(cim::Type t) {
  switch (t) {
    case cim::Type::Uint8: return 0xff;
    case cim::Type::Uint16: return 0xffff;
    case cim::Type::Uint32: return 0xffffffffu;
    default: return std::numeric_limits<uint64_t>::max();
  }
}

int64_t SignedMax(cim::Type t) {
  switch (t) {
    case cim::Type::Sint8: return 0x7f;
    case cim::Type::Sint16: return 0x7fff;
    case cim::Type::Sint32: return 0x7fffffff;
    default: return std::numeric_limits<int64_t>::max();
  }
}

// Covers code points up to 0xFFFF, all that ScalarText passes in, as one, two or three bytes: 0xE9
// becomes C3 A9.
void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// One UTF-8 character of the basic plane, the whole text; nullopt otherwise.
std::optional<uint32_t> DecodeOneUtf8(std::string_view t) {
  if (t.empty()) return std::nullopt;
  auto b = [&](size_t i) { return static_cast<unsigned char>(t[i]); };
  if (t.size() == 1 && b(0) < 0x80) return b(0);
  if (t.size() == 2 && (b(0) & 0xE0) == 0xC0 && (b(1) & 0xC0) == 0x80) {
    uint32_t cp = ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
    // Overlong forms are refused: C1 81 would decode to 0x41, which has a one-byte form.
    return cp >= 0x80 ? std::optional<uint32_t>(cp) : std::nullopt;
  }
  if (t.size() == 3 && (b(0) & 0xF0) == 0xE0 && (b(1) & 0xC0) == 0x80 && (b(2) & 0xC0) == 0x80) {
    uint32_t cp = ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
    return cp >= 0x800 ? std::optional<uint32_t>(cp) : std::nullopt;
  }
  return std::nullopt;
}

// `digits` counts significant digits: 9 for a float and 17 for a double bring the same value back
// when the text is read again.
std::string FormatReal(double r, int digits) {
  if (std::isnan(r)) return "NaN";
  if (std::isinf(r)) return r > 0 ? "INF" : "-INF";
  char buf[40];
  snprintf(buf, sizeof buf, "%.*g", digits, r);
  return buf;
}

}  // namespace

const char* TypeName(cim::Type type) {
  for (const auto& row : kTypes)
    if (row.type == type) return row.name;
  return "string";
}

std::optional<cim::Type> TypeFromName(std::string_view name) {
  for (const auto& row : kTypes)
    if (name == row.name) return row.type;  // "string" finds String first
  return std::nullopt;
}

bool IsUnsigned(cim::Type t) {
  return t == cim::Type::Uint8 || t == cim::Type::Uint16 || t == cim::Type::Uint32 ||
         t == cim::Type::Uint64;
}
bool IsSigned(cim::Type t) {
  return t == cim::Type::Sint8 || t == cim::Type::Sint16 || t == cim::Type::Sint32 ||
         t == cim::Type::Sint64;
}
bool IsNumeric(cim::Type t) {
  return IsUnsigned(t) || IsSigned(t) || t == cim::Type::Real32 || t == cim::Type::Real64;
}

std::string ScalarText(const cim::Scalar& s) {
  switch (s.type) {
    case cim::Type::Boolean: return s.b ? "TRUE" : "FALSE";
    case cim::Type::Uint8: case cim::Type::Uint16: case cim::Type::Uint32: case cim::Type::Uint64:
      return std::to_string(s.u);
    case cim::Type::Sint8: case cim::Type::Sint16: case cim::Type::Sint32: case cim::Type::Sint64:
      return std::to_string(s.s);
    case cim::Type::Real32: return FormatReal(s.r, 9);
    case cim::Type::Real64: return FormatReal(s.r, 17);
    case cim::Type::Char16: {
      std::string out;
      AppendUtf8(out, static_cast<uint32_t>(s.u & 0xFFFF));
      return out;
    }
    case cim::Type::String: case cim::Type::DateTime: return s.str;
    case cim::Type::Reference: case cim::Type::Instance: break;
  }
  return std::string();
}

cim::Scalar ScalarFromText(cim::Type type, std::string_view text) {
  cim::Scalar s;
  s.type = type;
  if (IsUnsigned(type) || IsSigned(type)) {
    bool neg;
    uint64_t mag;
    if (!ParseInteger(text, neg, mag)) Mismatch(type, text);
    if (IsUnsigned(type)) {
      // "-0" passes as 0 for an unsigned type; other negative numbers are refused.
      if ((neg && mag != 0) || mag > UnsignedMax(type)) Mismatch(type, text);
      s.u = mag;
    } else {
      // Two's complement has one more negative value than positive ones: for Sint8 the limit is
      // 127, or 128 after a minus. The negation is done in uint64_t, where 0 - mag wraps without
      // the signed overflow that the lowest Sint64 would cause; 128 ends up as -128.
      uint64_t limit = static_cast<uint64_t>(SignedMax(type)) + (neg ? 1 : 0);
      if (mag > limit) Mismatch(type, text);
      s.s = neg ? static_cast<int64_t>(0 - mag) : static_cast<int64_t>(mag);
    }
    return s;
  }
  switch (type) {
    case cim::Type::Boolean: {
      std::string_view t = Trim(text);
      if (t.size() == 4 && strncasecmp(t.data(), "true", 4) == 0) s.b = true;
      else if (t.size() == 5 && strncasecmp(t.data(), "false", 5) == 0) s.b = false;
      else Mismatch(type, text);
      return s;
    }
    case cim::Type::Real32: case cim::Type::Real64: {
      // As an integer: the digits alone (strtod would pass over leading blanks).
      std::string t(text);
      if (t.empty() || Trim(t).size() != t.size()) Mismatch(type, text);
      char* end = nullptr;
      errno = 0;
      double r = strtod(t.c_str(), &end);
      // strtod stops at the first character it cannot use, so an end short of the text means stray
      // characters, as in "1.5x". It also reads the INF and NaN that FormatReal writes.
      if (end != t.c_str() + t.size()) Mismatch(type, text);
      s.r = type == cim::Type::Real32 ? static_cast<double>(static_cast<float>(r)) : r;
      return s;
    }
    case cim::Type::Char16: {
      auto cp = DecodeOneUtf8(text);
      if (!cp) Mismatch(type, text);
      s.u = *cp;
      return s;
    }
    case cim::Type::DateTime:
      // 25 characters: yyyymmddhhmmss.mmmmmm[+-]utc, or the interval form with ':' at the end.
      if (text.size() != 25 || text[14] != '.' ||
          (text[21] != '+' && text[21] != '-' && text[21] != ':'))
        Mismatch(type, text);
      s.str = std::string(text);
      return s;
    case cim::Type::String:
      s.str = std::string(text);
      return s;
    default:
      Mismatch(type, text);
  }
}

// An equal type and shape comes back as it is, and a null takes on the new type and shape, even
// from scalar to array. Otherwise each element goes through its text and is range-checked again: a
// guessed Uint64 623 becomes Uint16 623, while 70000 throws for Uint16.
cim::Value Retype(const cim::Value& value, cim::Type type, bool isArray) {
  if (value.type == type && value.isArray == isArray) return value;
  cim::Value out = cim::Value::Null(type, isArray);
  if (value.isNull) return out;
  // References and instances have no scalar text to go through, so a change to or from them is
  // refused.
  if (value.isArray != isArray || value.type == cim::Type::Reference ||
      value.type == cim::Type::Instance || type == cim::Type::Reference ||
      type == cim::Type::Instance)
    throw cim::Error(cim::kErrTypeMismatch, std::string("value is not a valid ") + TypeName(type) +
                                                (isArray ? " array" : ""));
  out.isNull = false;
  for (const auto& e : value.elements) out.elements.push_back(ScalarFromText(type, ScalarText(e)));
  return out;
}

}  // namespace cimxml
