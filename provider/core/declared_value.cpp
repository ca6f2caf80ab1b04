#include "provider/core/declared_value.h"

#include <arpa/inet.h>
#include <strings.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "src/common/text/one_line_text.h"

namespace declared {
namespace value_reading {

// What a value was given as, for the refusal: the CIM type's name.
std::string TypeName(CMPIType type) {
    const bool array = (type & CMPI_ARRAY) != 0;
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

// The value of a scalar of any numeric type as an unsigned integer, when it is a whole number
// not below 0 (a real such as 3.0 too); no value otherwise. Not the serviceapi structures'
// WholeNumber, which reads a setting's decimal text.
std::optional<std::uint64_t> NonNegativeIntegerOf(const CMPIData& d) {
    switch (d.type) {
        case CMPI_uint8: return d.value.uint8;
        case CMPI_uint16: return d.value.uint16;
        case CMPI_uint32: return d.value.uint32;
        case CMPI_uint64: return d.value.uint64;
        case CMPI_sint8: return d.value.sint8 < 0 ? std::nullopt : std::optional<std::uint64_t>(d.value.sint8);
        case CMPI_sint16: return d.value.sint16 < 0 ? std::nullopt : std::optional<std::uint64_t>(d.value.sint16);
        case CMPI_sint32: return d.value.sint32 < 0 ? std::nullopt : std::optional<std::uint64_t>(d.value.sint32);
        case CMPI_sint64: return d.value.sint64 < 0 ? std::nullopt : std::optional<std::uint64_t>(d.value.sint64);
        case CMPI_real32:
        case CMPI_real64: {
            const double r = d.type == CMPI_real32 ? d.value.real32 : d.value.real64;
            if (!std::isfinite(r) || r < 0 || r != std::floor(r) || r >= 18446744073709551616.0) return std::nullopt;
            return static_cast<std::uint64_t>(r);
        }
        case CMPI_string:
        case CMPI_chars: {
            const char* text = TextOf(d);
            if (!text || !*text || std::strspn(text, "0123456789") != std::strlen(text) || std::strlen(text) > 20)
                return std::nullopt;
            std::uint64_t n = 0;
            for (const char* c = text; *c; ++c) {
                const unsigned digit = static_cast<unsigned>(*c - '0');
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
    return rc.rc == CMPI_RC_OK && !(d.state & (CMPI_nullValue | CMPI_notFound)) && d.type != CMPI_null;
}


// A boolean, or the text "true" or "false" in any case.
std::optional<bool> BooleanOf(const CMPIData& d) {
    if (d.type == CMPI_boolean) return d.value.boolean != 0;
    const char* text = TextOf(d);
    if (text && strcasecmp(text, "true") == 0) return true;
    if (text && strcasecmp(text, "false") == 0) return false;
    return std::nullopt;
}

// A text, or an integer as its decimal text.
std::optional<std::string> TextOrDigits(const CMPIData& d) {
    if (const char* text = TextOf(d)) return std::string(text);
    switch (d.type) {
        case CMPI_sint8: return std::to_string(d.value.sint8);
        case CMPI_sint16: return std::to_string(d.value.sint16);
        case CMPI_sint32: return std::to_string(d.value.sint32);
        case CMPI_sint64: return std::to_string(d.value.sint64);
        case CMPI_uint8:
        case CMPI_uint16:
        case CMPI_uint32:
        case CMPI_uint64: return std::to_string(*NonNegativeIntegerOf(d));
        default: return std::nullopt;
    }
}

// The largest value of a declared unsigned type; 0 for any other type.
std::uint64_t HighestOf(CMPIType scalar) {
    switch (scalar) {
        case CMPI_uint8: return UINT8_MAX;
        case CMPI_uint16: return UINT16_MAX;
        case CMPI_uint32: return UINT32_MAX;
        case CMPI_uint64: return UINT64_MAX;
        default: return 0;
    }
}

// How the refusal calls the declared type: "a uint16 (0 to 65535)", "a boolean", "a uint8 array
// (elements 0 to 255)".
std::string DeclaredText(const Declared& decl) {
    const CMPIType scalar = decl.cmpiType & ~CMPI_ARRAY;
    const std::uint64_t highest = HighestOf(scalar);
    std::string text = std::string("a ") + decl.type;
    if (decl.array) text += " array";
    if (highest) text += std::string(decl.array ? " (elements 0 to " : " (0 to ") + std::to_string(highest) + ")";
    return text;
}

// One value (a scalar, or an array's element) as the declared scalar type; false when it does not fit.
bool ScalarAs(const CMPIBroker* broker, const CMPIData& d, CMPIType scalar, CMPIValue& out) {
    if (const std::uint64_t highest = HighestOf(scalar)) {
        const std::optional<std::uint64_t> n = NonNegativeIntegerOf(d);
        if (!n || *n > highest) return false;
        switch (scalar) {
            case CMPI_uint8: out.uint8 = static_cast<CMPIUint8>(*n); break;
            case CMPI_uint16: out.uint16 = static_cast<CMPIUint16>(*n); break;
            case CMPI_uint32: out.uint32 = static_cast<CMPIUint32>(*n); break;
            default: out.uint64 = *n; break;
        }
        return true;
    }
    switch (scalar) {
        case CMPI_boolean: {
            const std::optional<bool> b = BooleanOf(d);
            if (!b) return false;
            out.boolean = *b;
            return true;
        }
        case CMPI_string: {
            const std::optional<std::string> text = TextOrDigits(d);
            if (!text) return false;
            out.string = broker ? broker->eft->newString(broker, text->c_str(), nullptr) : nullptr;
            return out.string != nullptr;
        }
        case CMPI_real32:
        case CMPI_real64: {
            double r = 0;
            switch (d.type) {
                case CMPI_real32: r = d.value.real32; break;
                case CMPI_real64: r = d.value.real64; break;
                case CMPI_sint8: r = d.value.sint8; break;
                case CMPI_sint16: r = d.value.sint16; break;
                case CMPI_sint32: r = d.value.sint32; break;
                case CMPI_sint64: r = static_cast<double>(d.value.sint64); break;
                case CMPI_uint8:
                case CMPI_uint16:
                case CMPI_uint32:
                case CMPI_uint64: r = static_cast<double>(*NonNegativeIntegerOf(d)); break;
                default: return false;
            }
            if (!std::isfinite(r) || (scalar == CMPI_real32 && std::fabs(r) > 3.4028234663852886e38)) return false;
            if (scalar == CMPI_real32)
                out.real32 = static_cast<CMPIReal32>(r);
            else
                out.real64 = r;
            return true;
        }
        default: return false;
    }
}

// The declared types the provider reads as the client gives them: datetimes, references,
// characters, an embedded instance (as text, or the instance a server decoded) and the signed
// types (the declarations hold none) are handed on untouched, for the class to read.
bool PassedAsGiven(CMPIType scalar, bool embedded) {
    return embedded || scalar == CMPI_dateTime || scalar == CMPI_ref || scalar == CMPI_char16 ||
           scalar == CMPI_instance || (scalar & CMPI_SINT) == CMPI_SINT;
}

// One entry of a ValueMap as the range it admits: "7", "0x8000", "4..9", "32768..", "..": the
// last is every value the map does not list otherwise, so a map holding it bounds nothing.
bool EntryRange(const std::string& entry, std::uint64_t highest, std::uint64_t& low, std::uint64_t& high) {
    const auto number = [](const std::string& text, std::uint64_t& out) {
        if (text.empty()) return false;
        char* end = nullptr;
        errno = 0;
        out = std::strtoull(text.c_str(), &end, 0);
        return errno == 0 && end && *end == '\0';
    };
    const size_t dots = entry.find("..");
    if (dots == std::string::npos) return number(entry, low) && (high = low, true);
    const std::string from = entry.substr(0, dots), to = entry.substr(dots + 2);
    low = 0;
    high = highest;
    return (from.empty() || number(from, low)) && (to.empty() || number(to, high));
}

std::vector<std::string> MapEntries(const Declared& decl) {
    std::vector<std::string> entries;
    if (!decl.valueMap || !*decl.valueMap) return entries;
    std::string map = decl.valueMap;
    for (size_t at = 0;;) {
        const size_t bar = map.find('|', at);
        entries.push_back(map.substr(at, bar == std::string::npos ? std::string::npos : bar - at));
        if (bar == std::string::npos) break;
        at = bar + 1;
    }
    return entries;
}

// A map that bounds the value: it lists no ".." of every other value.
bool MapBounds(const std::vector<std::string>& entries) {
    for (const std::string& e : entries)
        if (e == "..") return false;
    return !entries.empty();
}

std::optional<std::uint64_t> Qualified(const char* text) {
    if (!text || !*text) return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const unsigned long long n = std::strtoull(text, &end, 0);
    if (errno || !end || *end) return std::nullopt;
    return n;
}

// The forms a Form qualifier names, each with how a refusal calls it. An empty text is no address
// and passes: whether a setting may be left empty is its writer's rule (a gateway of none).
struct TextForm {
    const char* name;
    const char* told;
    bool (*fits)(const char*);
};
bool IsIpv4(const char* text) {
    in_addr a{};
    return inet_pton(AF_INET, text, &a) == 1;
}
bool IsIpv6(const char* text) {
    in6_addr a{};
    return inet_pton(AF_INET6, text, &a) == 1;
}
bool IsIp(const char* text) { return IsIpv4(text) || IsIpv6(text); }
constexpr TextForm kForms[] = {{"IPv4Address", "an IPv4 address (a.b.c.d)", IsIpv4},
                               {"IPv6Address", "an IPv6 address", IsIpv6},
                               {"IPAddress", "an IPv4 or IPv6 address", IsIp}};
const TextForm* FormOf(const Declared& decl) {
    if (!decl.form || !*decl.form) return nullptr;
    for (const TextForm& f : kForms)
        if (std::strcmp(f.name, decl.form) == 0) return &f;
    return nullptr;
}

// How the refusal calls the declared domain beyond the type: "from 0 to 128", "one of 2, 4",
// "of at most 32 bytes"; empty when the declaration bounds nothing beyond the type.
std::string DomainText(const Declared& decl) {
    const CMPIType scalar = decl.cmpiType & ~CMPI_ARRAY;
    std::string text;
    if (const std::uint64_t highest = HighestOf(scalar)) {
        const std::vector<std::string> entries = MapEntries(decl);
        if (MapBounds(entries)) {
            text = "one of ";
            for (size_t i = 0; i < entries.size(); ++i) {
                std::uint64_t low = 0, high = 0;
                if (!EntryRange(entries[i], highest, low, high)) continue;
                if (i) text += ", ";
                text += low == high ? std::to_string(low) : std::to_string(low) + " to " + std::to_string(high);
            }
        }
        const std::optional<std::uint64_t> lowest = Qualified(decl.minValue), most = Qualified(decl.maxValue);
        if (lowest || most)
            text += (text.empty() ? "" : ", ") + std::string("from ") + std::to_string(lowest.value_or(0)) + " to " +
                    std::to_string(most.value_or(highest));
    } else if (scalar == CMPI_string) {
        const std::vector<std::string> entries = MapEntries(decl);
        if (MapBounds(entries)) {
            text = "one of";
            for (const std::string& e : entries) text += " \"" + e + "\"";
        }
        if (const TextForm* form = FormOf(decl)) text += (text.empty() ? "" : ", ") + std::string(form->told);
        if (const std::optional<std::uint64_t> len = Qualified(decl.maxLen))
            text += (text.empty() ? "" : ", ") + std::string("of at most ") + std::to_string(*len) + " bytes";
    }
    return text;
}

// Whether one value of the declared scalar type lies inside the declared domain.
bool InDomain(const Declared& decl, CMPIType scalar, const CMPIValue& v) {
    if (const std::uint64_t highest = HighestOf(scalar)) {
        const std::uint64_t n = scalar == CMPI_uint8 ? v.uint8 : scalar == CMPI_uint16 ? v.uint16
                                : scalar == CMPI_uint32 ? v.uint32 : v.uint64;
        const std::vector<std::string> entries = MapEntries(decl);
        if (MapBounds(entries)) {
            bool listed = false;
            for (const std::string& e : entries) {
                std::uint64_t low = 0, high = 0;
                if (EntryRange(e, highest, low, high) && n >= low && n <= high) listed = true;
            }
            if (!listed) return false;
        }
        if (const std::optional<std::uint64_t> lowest = Qualified(decl.minValue); lowest && n < *lowest) return false;
        if (const std::optional<std::uint64_t> most = Qualified(decl.maxValue); most && n > *most) return false;
        return true;
    }
    if (scalar == CMPI_string) {
        const char* text = v.string && v.string->ft ? v.string->ft->getCharPtr(v.string, nullptr) : nullptr;
        if (!text) return true;
        const std::vector<std::string> entries = MapEntries(decl);
        if (MapBounds(entries)) {
            bool listed = false;
            for (const std::string& e : entries) listed = listed || e == text;
            if (!listed) return false;
        }
        if (const std::optional<std::uint64_t> len = Qualified(decl.maxLen); len && std::strlen(text) > *len) return false;
        if (const TextForm* form = FormOf(decl); form && *text && !form->fits(text)) return false;
    }
    return true;
}

// A single unsigned number whose domain is a MinValue/MaxValue range and nothing else.
bool RangeOnly(const Declared& decl) {
    return !decl.array && HighestOf(decl.cmpiType) && !MapBounds(MapEntries(decl)) &&
           (Qualified(decl.minValue) || Qualified(decl.maxValue));
}

// The value of a declared integer as the refusal shows it; a text is never shown (it may be a
// secret), only how long it is.
std::string Shown(CMPIType scalar, const CMPIValue& v) {
    switch (scalar) {
        case CMPI_uint8: return std::to_string(v.uint8);
        case CMPI_uint16: return std::to_string(v.uint16);
        case CMPI_uint32: return std::to_string(v.uint32);
        case CMPI_uint64: return std::to_string(v.uint64);
        case CMPI_string: {
            const char* text = v.string && v.string->ft ? v.string->ft->getCharPtr(v.string, nullptr) : "";
            return std::to_string(std::strlen(text ? text : "")) + " bytes";
        }
        default: return "";
    }
}

}  // namespace value_reading

using namespace value_reading;

bool IsKnownForm(const char* form) {
    for (const TextForm& f : kForms)
        if (form && std::strcmp(f.name, form) == 0) return true;
    return false;
}

bool TextHasForm(const char* form, const char* text) {
    for (const TextForm& f : kForms)
        if (form && std::strcmp(f.name, form) == 0) return text && f.fits(text);
    return false;
}

Given WithinDomain(const Declared& decl, const CMPIData& value, const char* what, std::string& why) {
    if ((value.state & (CMPI_nullValue | CMPI_notFound)) || value.type == CMPI_null) return Given::Absent;
    const CMPIType scalar = decl.cmpiType & ~CMPI_ARRAY;
    if (value.type != decl.cmpiType) return Given::Taken;
    // Every text is one line (src/common/text/one_line_text.h): a name, a realm, an address or a
    // secret alike. Only a text declared to take any value (a whole request document, a key not
    // read) or one that carries an embedded instance takes a control character.
    if (scalar == CMPI_string && !decl.embedded && !(decl.anyValue && *decl.anyValue)) {
        const auto oneLine = [](const CMPIValue& v) {
            const char* text = v.string && v.string->ft ? v.string->ft->getCharPtr(v.string, nullptr) : nullptr;
            return !text || qvu::IsOneLine(text, std::strlen(text));
        };
        bool fits = true;
        if (!decl.array) {
            fits = oneLine(value.value);
        } else if (CMPIArray* array = value.value.array; array && array->ft) {
            for (CMPICount i = 0, n = array->ft->getSize(array, nullptr); i < n && fits; ++i) {
                const CMPIData e = array->ft->getElementAt(array, i, nullptr);
                fits = (e.state & CMPI_nullValue) || oneLine(e.value);
            }
        }
        if (!fits) {
            why = std::string("the ") + what + " is a string" + (decl.array ? " array, each element" : "") +
                  " of one line; the value given holds a line break, tab or other control character";
            return Given::Unfit;
        }
    }
    if (DomainText(decl).empty()) return Given::Taken;
    const auto outside = [&](const CMPIValue& v) {
        if (RangeOnly(decl)) {
            // A number bounded by MinValue and MaxValue alone is refused in the words every other
            // road of the same setting uses (the boot blocks' texts), after the field's name.
            const bool named = std::strcmp(what, "property") != 0 && std::strcmp(what, "parameter") != 0;
            why = (named ? std::string("the ") + what + ": " : std::string()) + "give a whole number from " +
                  std::to_string(Qualified(decl.minValue).value_or(0)) + " to " +
                  std::to_string(Qualified(decl.maxValue).value_or(HighestOf(scalar))) + ", not " + Shown(scalar, v);
            return Given::Unfit;
        }
        why = std::string("the ") + what + " is a " + decl.type + (decl.array ? " array, each element " : ", ") +
              DomainText(decl) + (decl.array ? "; an element given (" : "; the value given (") + Shown(scalar, v) +
              ") is outside it";
        return Given::Unfit;
    };
    if (!decl.array) return InDomain(decl, scalar, value.value) ? Given::Taken : outside(value.value);
    CMPIArray* array = value.value.array;
    if (!array || !array->ft) return Given::Taken;
    const CMPICount n = array->ft->getSize(array, nullptr);
    for (CMPICount i = 0; i < n; ++i) {
        const CMPIData e = array->ft->getElementAt(array, i, nullptr);
        if (!(e.state & CMPI_nullValue) && !InDomain(decl, scalar, e.value)) return outside(e.value);
    }
    return Given::Taken;
}

namespace value_reading {

// `given` as the declared type, not yet held to the domain beyond it.
Given TypeAsDeclared(const CMPIBroker* broker, const CMPIData& given, const Declared& decl, const char* what,
                     CMPIData& out, std::string& why) {
    out = given;
    if ((given.state & (CMPI_nullValue | CMPI_notFound)) || given.type == CMPI_null) return Given::Absent;
    const CMPIType scalar = decl.cmpiType & ~CMPI_ARRAY;
    const bool givenArray = (given.type & CMPI_ARRAY) != 0;
    const auto unfit = [&] {
        why = std::string("the ") + what + " is " + DeclaredText(decl) + ", the value given (" + TypeName(given.type) +
              ") does not fit it";
        return Given::Unfit;
    };
    if (decl.cmpiType == CMPI_null || PassedAsGiven(scalar, decl.embedded)) return Given::Taken;
    if (givenArray != decl.array) return unfit();
    const CMPIType element = given.type & ~CMPI_ARRAY;
    if (element == scalar || (scalar == CMPI_string && element == CMPI_chars)) return Given::Taken;
    if (!decl.array) {
        CMPIValue value{};
        if (!ScalarAs(broker, given, scalar, value)) return unfit();
        out.type = scalar;
        out.state = CMPI_goodValue;
        out.value = value;
        return Given::Taken;
    }
    CMPIArray* array = given.value.array;
    if (!array || !array->ft || !broker) return unfit();
    CMPIStatus rc{CMPI_RC_OK, nullptr};
    const CMPICount n = array->ft->getSize(array, &rc);
    if (rc.rc != CMPI_RC_OK) return unfit();
    CMPIArray* converted = broker->eft->newArray(broker, n, scalar, &rc);
    if (!converted || rc.rc != CMPI_RC_OK) return unfit();
    for (CMPICount i = 0; i < n; ++i) {
        CMPIData e = array->ft->getElementAt(array, i, &rc);
        if (rc.rc != CMPI_RC_OK) return unfit();
        if (e.state & CMPI_nullValue) continue;  // a null element stays null
        e.type = element;  // the element's own type word may be the array's
        CMPIValue value{};
        if (!ScalarAs(broker, e, scalar, value) || converted->ft->setElementAt(converted, i, &value, scalar).rc != CMPI_RC_OK)
            return unfit();
    }
    out.type = decl.cmpiType;
    out.state = CMPI_goodValue;
    out.value.array = converted;
    return Given::Taken;
}

}  // namespace value_reading

namespace value_reading {

// Whether two scalars of the declared type hold the same value (a number, a boolean or a text).
bool SameScalar(const CMPIData& a, const CMPIData& b) {
    if ((a.type & CMPI_ARRAY) || (b.type & CMPI_ARRAY)) return false;
    if (const std::optional<std::uint64_t> x = NonNegativeIntegerOf(a), y = NonNegativeIntegerOf(b);
        x && y && TextOf(a) == nullptr && TextOf(b) == nullptr)
        return *x == *y;
    if (a.type == CMPI_boolean && b.type == CMPI_boolean) return (a.value.boolean != 0) == (b.value.boolean != 0);
    const char *x = TextOf(a), *y = TextOf(b);
    return x && y && std::strcmp(x, y) == 0;
}

}  // namespace value_reading

Given AsDeclaredOrHeld(const CMPIBroker* broker, const CMPIData& given, const Declared& decl, const char* what,
                       CMPIData& out, std::string& why, const CMPIData* held) {
    if (held && !(held->state & (CMPI_nullValue | CMPI_notFound)) && held->type != CMPI_null && !decl.embedded) {
        const Given typed = TypeAsDeclared(broker, given, decl, what, out, why);
        if (typed == Given::Taken && SameScalar(out, *held)) return typed;
    }
    return AsDeclared(broker, given, decl, what, out, why);
}

Given AsDeclared(const CMPIBroker* broker, const CMPIData& given, const Declared& decl, const char* what, CMPIData& out,
                 std::string& why) {
    const Given typed = TypeAsDeclared(broker, given, decl, what, out, why);
    if (typed != Given::Taken || decl.embedded) return typed;
    // A chars value is held to a string's domain as the string it is.
    CMPIData held = out;
    if (held.type == CMPI_chars && (decl.cmpiType & ~CMPI_ARRAY) == CMPI_string && !decl.array) {
        held.type = CMPI_string;
        held.value.string = broker ? broker->eft->newString(broker, out.value.chars, nullptr) : nullptr;
        if (!held.value.string) return typed;
    }
    return WithinDomain(decl, held, what, why);
}

Given GivenUnsigned(const CMPIInstance* inst, const char* name, const char* declared, std::uint64_t highest,
                    std::uint64_t& out, std::string& why) {
    CMPIData d{};
    if (!Read(inst, name, d)) return Given::Absent;
    const std::optional<std::uint64_t> n = NonNegativeIntegerOf(d);
    if (!n || *n > highest)
        return Unfit(why, std::string("a ") + declared + " (0 to " + std::to_string(highest) + ")", d);
    out = *n;
    return Given::Taken;
}

Given GivenBoolean(const CMPIInstance* inst, const char* name, bool& out, std::string& why) {
    CMPIData d{};
    if (!Read(inst, name, d)) return Given::Absent;
    const std::optional<bool> b = BooleanOf(d);
    if (!b) return Unfit(why, "a boolean", d);
    out = *b;
    return Given::Taken;
}

Given GivenString(const CMPIInstance* inst, const char* name, QarnString& out, std::string& why) {
    CMPIData d{};
    if (!Read(inst, name, d)) return Given::Absent;
    const std::optional<std::string> text = TextOrDigits(d);
    if (!text) return Unfit(why, "a string", d);
    out = text->c_str();
    return Given::Taken;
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
    std::vector<std::uint8_t> bytes;
    for (CMPICount i = 0; i < n; ++i) {
        CMPIData e = array->ft->getElementAt(array, i, &rc);
        e.type = element;  // the element's own type word may be the array's
        const std::optional<std::uint64_t> v = rc.rc == CMPI_RC_OK && !(e.state & CMPI_nullValue) ? NonNegativeIntegerOf(e) : std::nullopt;
        if (!v || *v > 0xFF) return Unfit(why, declared, d);
        bytes.push_back(static_cast<std::uint8_t>(*v));
    }
    out = std::move(bytes);
    return Given::Taken;
}

}  // namespace declared
