/*
 * Checks a driver parameter's description and turns it into text lists. Validation returns an
 * empty string when all is well and otherwise a message for the first problem found; it settles
 * flags, limitText and base before branching on the type, since numeric checks depend on the base.
 * The two text builders do no checking of their own and write out whatever they are given, in its
 * stored order.
 */
#include "platform/hxapi/src/driver_params.h"

#include <strings.h>

#include <cstdint>
#include <set>
#include <string_view>

#include "platform/hxapi/src/text_parse.h"

namespace hxsim {
namespace {

// Pairs each attribute name with the key it is stored under. Lookups in DriverParam::keys use the
// second spelling, and exact case matters.
constexpr ParamKey kKeys[] = {
    {"description", "ParamDesc"}, {"type", "Type"},         {"default", "Default"},
    {"optional", "Optional"},     {"min", "Min"},           {"max", "Max"},
    {"step", "Step"},             {"base", "Base"},         {"limitText", "LimitText"},
    {"upperCase", "UpperCase"},   {"control", "control"},
};

// Numeric types and the range of their values.
struct NumericType {
  const char* name;
  int64_t min, max;
};
constexpr NumericType kNumericTypes[] = {
    {"word", 0, 0xFFFF},
    {"dword", 0, 0xFFFFFFFF},
    {"long", INT32_MIN, INT32_MAX},
    {"int", INT32_MIN, INT32_MAX},
};

// Points into `p`, so the result lives only as long as the parameter; null means the key is
// absent, which differs from present but empty.
const std::string* Key(const DriverParam& p, const char* key) {
  for (const auto& [k, v] : p.keys)
    if (k == key) return &v;
  return nullptr;
}

const char* KeyOf(std::string_view attribute) {
  for (const auto& k : kKeys)
    if (attribute == k.attribute) return k.key;
  return "";
}

bool Same(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

// A whole number in `base` (16 takes an optional 0x), with an optional sign; no overflow.
bool ReadNumber(std::string_view text, unsigned base, int64_t& out) {
  const bool negative = !text.empty() && text[0] == '-';
  if (negative) text.remove_prefix(1);
  if (base == 16 && text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
    text.remove_prefix(2);
  uint64_t v = 0;
  // The cap at INT64_MAX keeps the negation below from overflowing. The sign is removed before the
  // prefix, so "-0x10" in base 16 gives -16.
  if (!ParseDigits(text, base, v) || v > static_cast<uint64_t>(INT64_MAX)) return false;
  out = negative ? -static_cast<int64_t>(v) : static_cast<int64_t>(v);
  return true;
}

bool IsDecimal(const std::string& text, int64_t max) {
  int64_t v = 0;
  return !text.empty() && text[0] != '-' && ReadNumber(text, 10, v) && v <= max;
}

// Absent numbers are skipped and the limits then stay those of the type, so a lone min or max is
// compared with the type's own bound.
std::string CheckNumeric(const DriverParam& p, const NumericType& type, unsigned base) {
  int64_t lo = type.min, hi = type.max;
  const struct {
    const char* what;
    const std::string* text;
  } numbers[] = {{"min", Key(p, "Min")},         {"max", Key(p, "Max")},
                 {"step", Key(p, "Step")},       {"default", Key(p, "Default")},
                 {"value", p.value.empty() ? nullptr : &p.value}};
  for (const auto& n : numbers) {
    if (!n.text) continue;
    int64_t v = 0;
    if (!ReadNumber(*n.text, base, v) || v < type.min || v > type.max)
      return std::string(n.what) + " '" + *n.text + "' is not a " + type.name + " in base " +
             std::to_string(base);
    // Compares addresses, not text: Key returns the same stored string each time, so a default
    // that reads the same as min is not mistaken for it.
    if (n.text == Key(p, "Min")) lo = v;
    if (n.text == Key(p, "Max")) hi = v;
  }
  if (lo > hi) return "min lies above max";
  return {};
}

}  // namespace

std::span<const ParamKey> ParamKeys() { return kKeys; }

std::string CheckDriverParam(const DriverParam& p) {
  const std::string* type = Key(p, "Type");
  const bool isEnum = type && Same(*type, "enum");
  if (!p.entries.empty() && !isEnum) return "only an enum parameter has entries";
  for (const char* flag : {"optional", "upperCase"})
    if (const std::string* v = Key(p, KeyOf(flag)); v && *v != "0" && *v != "1")
      return std::string(flag) + " must be 0 or 1";
  if (const std::string* v = Key(p, "LimitText"); v && !IsDecimal(*v, UINT32_MAX))
    return "limitText must be a decimal number";
  const std::string* baseText = Key(p, "Base");
  if (baseText && *baseText != "10" && *baseText != "16") return "base must be 10 or 16";
  if (!type) return {};  // a driver may omit the type; the product then refuses the list
  if (isEnum) {
    // Entries must differ in value; equal names under different values are accepted.
    std::set<uint32_t> seen;
    for (const auto& e : p.entries)
      if (!seen.insert(e.first).second) return "two entries of value " + std::to_string(e.first);
    // The default and the value must be unsigned decimals within 32 bits, whatever the base says,
    // but need not match an entry.
    for (const std::string* v : {Key(p, "Default"), p.value.empty() ? nullptr : &p.value})
      if (v && !IsDecimal(*v, UINT32_MAX)) return "an enum value is a decimal number: '" + *v + "'";
    return {};
  }
  if (Same(*type, "edit")) return {};
  // Type names match without regard to case, and a missing base means 10.
  for (const auto& t : kNumericTypes)
    if (Same(*type, t.name)) return CheckNumeric(p, t, baseText && *baseText == "16" ? 16 : 10);
  return "type must be enum, edit, word, dword, long or int";
}

// Each string ends in a zero byte and one more closes the list: Type with value enum gives
// "Type\0enum\0\0". No keys at all gives a single zero byte.
std::string DescriptionText(const DriverParam& p) {
  std::string text;
  for (const auto& [key, value] : p.keys) text += key + '\0' + value + '\0';
  return text + '\0';
}

std::string EnumerationText(const DriverParam& p) {
  std::string text;
  for (const auto& [value, name] : p.entries) text += std::to_string(value) + '\0' + name + '\0';
  return text + '\0';
}

}  // namespace hxsim
