/*
 * Turns one property of a modify's CMPI instance into the type its class declares, or says in
 * words why it cannot. Each public function first goes through Read, which settles whether there
 * is a value at all, then converts it with WholeNumber or TextOf. The caller's `out` is written
 * only when the answer is Taken and `why` only when it is Unfit. No state is kept between calls.
 */
#include "provider/cim/boot/given_value.h"

#include <strings.h>

#include <cmath>
#include <cstring>
#include <optional>

namespace boot {
namespace {

// What a value was given as, for the refusal: the CIM type's name.
std::string TypeName(CMPIType type) {
    const bool array = (type & CMPI_ARRAY) != 0;
    // The array mark is a bit on top of the element type, so it comes off before the lookup: a
    // uint8 array is found as uint8 and named "uint8 array".
    const CMPIType scalar = type & ~CMPI_ARRAY;
    const struct {
        CMPIType type;
        const char* name;
    } names[] = {{CMPI_boolean, "boolean"}, {CMPI_uint8, "uint8"},   {CMPI_uint16, "uint16"}, {CMPI_uint32, "uint32"},
                 {CMPI_uint64, "uint64"},   {CMPI_sint8, "sint8"},   {CMPI_sint16, "sint16"}, {CMPI_sint32, "sint32"},
                 {CMPI_sint64, "sint64"},   {CMPI_real32, "real32"}, {CMPI_real64, "real64"}, {CMPI_string, "string"},
                 {CMPI_chars, "string"},    {CMPI_char16, "char16"}, {CMPI_ref, "reference"}, {CMPI_dateTime, "datetime"},
                 {CMPI_instance, "instance"}};
    for (const auto& n : names)
        if (n.type == scalar) return std::string(n.name) + (array ? " array" : "");
    return "value of another kind";
}

Given Unfit(std::string& why, const std::string& declared, const CMPIData& d) {
    // For a uint8 property handed the text "300" this gives: the property is a uint8 (0 to 255),
    // the value given (string) does not fit it.
    why = "the property is " + declared + ", the value given (" + TypeName(d.type) + ") does not fit it";
    return Given::Unfit;
}

// The characters of a string or chars value; null when it holds none.
const char* TextOf(const CMPIData& d) {
    if (d.type == CMPI_chars) return d.value.chars;
    if (d.type == CMPI_string && d.value.string && d.value.string->ft)
        return d.value.string->ft->getCharPtr(d.value.string, nullptr);
    return nullptr;
}

// The whole number a scalar value holds, when it is one and not below 0.
std::optional<std::uint64_t> WholeNumber(const CMPIData& d) {
    switch (d.type) {
        case CMPI_uint8: return d.value.uint8;
        case CMPI_uint16: return d.value.uint16;
        case CMPI_uint32: return d.value.uint32;
        case CMPI_uint64: return d.value.uint64;
        // The sign is tested before widening, because a sint8 of -1 would otherwise turn into
        // 18446744073709551615.
        case CMPI_sint8: return d.value.sint8 < 0 ? std::nullopt : std::optional<std::uint64_t>(d.value.sint8);
        case CMPI_sint16: return d.value.sint16 < 0 ? std::nullopt : std::optional<std::uint64_t>(d.value.sint16);
        case CMPI_sint32: return d.value.sint32 < 0 ? std::nullopt : std::optional<std::uint64_t>(d.value.sint32);
        case CMPI_sint64: return d.value.sint64 < 0 ? std::nullopt : std::optional<std::uint64_t>(d.value.sint64);
        case CMPI_real32:
        case CMPI_real64: {
            const double r = d.type == CMPI_real32 ? d.value.real32 : d.value.real64;
            // The bound is 2 to the 64th, the first double too large for the result; casting it,
            // NaN or infinity would be undefined. 3.0 gives 3, 2.5 is refused.
            if (!std::isfinite(r) || r < 0 || r != std::floor(r) || r >= 18446744073709551616.0) return std::nullopt;
            return static_cast<std::uint64_t>(r);
        }
        case CMPI_string:
        case CMPI_chars: {
            const char* text = TextOf(d);
            // Digits alone pass, so an empty text, a sign, a space or a hex prefix is refused.
            // Twenty digits is the length of the largest 64-bit number, and leading zeros count
            // towards it.
            if (!text || !*text || std::strspn(text, "0123456789") != std::strlen(text) || std::strlen(text) > 20)
                return std::nullopt;
            std::uint64_t n = 0;
            for (const char* c = text; *c; ++c) {
                const unsigned digit = static_cast<unsigned>(*c - '0');
                // Tested before multiplying, since unsigned arithmetic would wrap silently. With n
                // at 1844674407370955161 a last digit 5 still fits and gives UINT64_MAX, while a 6
                // lowers the limit to 1844674407370955160 and is refused.
                if (n > (UINT64_MAX - digit) / 10) return std::nullopt;
                n = n * 10 + digit;
            }
            return n;
        }
        default: return std::nullopt;
    }
}

// The property's value, or Absent when it is not there or null.
bool Read(const CMPIInstance* inst, const char* name, CMPIData& d) {
    if (!inst || !inst->ft) return false;
    CMPIStatus rc{CMPI_RC_OK, nullptr};
    d = inst->ft->getProperty(inst, name, &rc);
    // A failed read, a missing property and a null one all count as not given. The null state is
    // tested apart from the type, because a null value can still carry its declared type.
    return rc.rc == CMPI_RC_OK && !(d.state & (CMPI_nullValue | CMPI_notFound)) && d.type != CMPI_null;
}

}  // namespace

Given GivenUnsigned(const CMPIInstance* inst, const char* name, const char* declared, std::uint64_t highest,
                    std::uint64_t& out, std::string& why) {
    CMPIData d{};
    if (!Read(inst, name, d)) return Given::Absent;
    const std::optional<std::uint64_t> n = WholeNumber(d);
    // The conversion is to 64 bits and the width is checked here, so the caller can narrow `out`
    // without loss when `highest` is the largest value of its type.
    if (!n || *n > highest)
        return Unfit(why, std::string("a ") + declared + " (0 to " + std::to_string(highest) + ")", d);
    out = *n;
    return Given::Taken;
}

Given GivenBoolean(const CMPIInstance* inst, const char* name, bool& out, std::string& why) {
    CMPIData d{};
    if (!Read(inst, name, d)) return Given::Absent;
    if (d.type == CMPI_boolean) {
        out = d.value.boolean != 0;
        return Given::Taken;
    }
    // A number has no text, so a uint8 of 1 is refused, and so is the text "1".
    const char* text = TextOf(d);
    if (text && (strcasecmp(text, "true") == 0 || strcasecmp(text, "false") == 0)) {
        out = strcasecmp(text, "true") == 0;
        return Given::Taken;
    }
    return Unfit(why, "a boolean", d);
}

Given GivenString(const CMPIInstance* inst, const char* name, QarnString& out, std::string& why) {
    CMPIData d{};
    if (!Read(inst, name, d)) return Given::Absent;
    if (const char* text = TextOf(d)) {
        out = text;
        return Given::Taken;
    }
    // An integer is its decimal text.
    std::optional<std::string> digits;
    // Signed values are printed from their own members to keep the minus sign, which WholeNumber
    // would refuse: a sint32 of -5 becomes "-5". Reals and booleans get no digits and are refused.
    switch (d.type) {
        case CMPI_sint8: digits = std::to_string(d.value.sint8); break;
        case CMPI_sint16: digits = std::to_string(d.value.sint16); break;
        case CMPI_sint32: digits = std::to_string(d.value.sint32); break;
        case CMPI_sint64: digits = std::to_string(d.value.sint64); break;
        case CMPI_uint8:
        case CMPI_uint16:
        case CMPI_uint32:
        case CMPI_uint64: digits = std::to_string(*WholeNumber(d)); break;
        default: break;
    }
    if (digits) {
        out = digits->c_str();
        return Given::Taken;
    }
    return Unfit(why, "a string", d);
}

Given GivenBytes(const CMPIInstance* inst, const char* name, std::size_t length, std::vector<std::uint8_t>& out,
                 std::string& why) {
    CMPIData d{};
    if (!Read(inst, name, d)) return Given::Absent;
    const std::string declared = "a uint8 array of " + std::to_string(length) + " bytes";
    const CMPIType element = d.type & ~CMPI_ARRAY;
    if (!(d.type & CMPI_ARRAY) || !(element & CMPI_INTEGER) || element == CMPI_string || element == CMPI_chars ||
        !d.value.array || !d.value.array->ft)
        return Unfit(why, declared, d);
    CMPIArray* array = d.value.array;
    CMPIStatus rc{CMPI_RC_OK, nullptr};
    const CMPICount n = array->ft->getSize(array, &rc);
    if (rc.rc != CMPI_RC_OK) return Unfit(why, declared, d);
    if (n != length) {
        why = "a world wide name holds " + std::to_string(length) + " bytes, the value has " + std::to_string(n);
        return Given::Unfit;
    }
    // Gathered apart from `out`, so that a bad element halfway leaves the caller's bytes as they
    // were.
    std::vector<std::uint8_t> bytes;
    for (CMPICount i = 0; i < n; ++i) {
        CMPIData e = array->ft->getElementAt(array, i, &rc);
        e.type = element;  // the element's own type word may be the array's
        // A null element or one outside 0 to 255 refuses the whole array; a sint8 of -1 is not
        // read as 0xFF.
        const std::optional<std::uint64_t> v = rc.rc == CMPI_RC_OK && !(e.state & CMPI_nullValue) ? WholeNumber(e) : std::nullopt;
        if (!v || *v > 0xFF) return Unfit(why, declared, d);
        bytes.push_back(static_cast<std::uint8_t>(*v));
    }
    out = std::move(bytes);
    return Given::Taken;
}

}  // namespace boot
