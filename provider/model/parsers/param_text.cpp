// Readers of the two driver-parameter texts the management library hands over (the description's
// key and value strings, the enumeration's value and name strings) and the record built from them.
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "provider/model/adapter/AdvancedParams.h"
#include "provider/core/support/QarnDebug.h"

namespace {

// Next zero-terminated string at `pos`; false when none starts before the end.
bool NextString(const unsigned char* text, size_t length, size_t& pos, QarnStringT<char>& out) {
    if (pos >= length) return false;
    const auto* start = reinterpret_cast<const char*>(text + pos);
    const size_t n = strnlen(start, length - pos);
    out = QarnStringT<char>(std::string(start, n));
    // The step past the terminator can leave `pos` at length + 1 after an unterminated last
    // string; the check at the top takes that as the end too.
    pos += n + 1;
    return true;
}

// A signed 32-bit number in the parameter's base, saturated at its bounds, kept as its pattern.
uint32_t ReadNumber(const QarnStringT<char>& text, unsigned base) {
    errno = 0;
    long long v = std::strtoll(text.c_str(), nullptr, static_cast<int>(base));
    // The value is read in 64 bits first, so the bounds can be applied before it is narrowed. "-1"
    // ends up as the pattern 0xFFFFFFFF, which the record's Signed flag tells the reader how to
    // take.
    if (v > INT_MAX) v = INT_MAX;
    if (v < INT_MIN) v = INT_MIN;
    return static_cast<uint32_t>(static_cast<int32_t>(v));
}

// `min` and `max` are bit patterns read according to `isSigned`: 0x80000000 stands for -2147483648
// in the signed rows.
struct TypeLimits {
    const char* type;
    uint32_t min;
    uint32_t max;
    bool isSigned;
};
constexpr TypeLimits kTypeLimits[] = {
    {"word", 0, 65535, false},
    {"dword", 0, 0xFFFFFFFFu, false},
    {"long", 0x80000000u, 2147483647u, true},
    {"int", 0x80000000u, 2147483647u, true},
};

}  // namespace

// The text is a run of key and value strings, ended by an empty key or by the end of the buffer.
// Unknown keys are passed over and a repeated key overwrites the earlier value. The result is true
// only when a "Type" key was met; fields filled before a false result stay filled.
bool parseParamInfo(const unsigned char* text, size_t length, _PARAM_INFO& info) {
    struct KeyField {
        const char* key;
        QarnStringT<char> _PARAM_INFO::*field;
    };
    static const KeyField kFields[] = {
        {"ParamDesc", &_PARAM_INFO::ParamDesc}, {"Type", &_PARAM_INFO::Type},
        {"Default", &_PARAM_INFO::Default},     {"Optional", &_PARAM_INFO::Optional},
        {"Min", &_PARAM_INFO::Min},             {"Max", &_PARAM_INFO::Max},
        {"Step", &_PARAM_INFO::Step},           {"UpperCase", &_PARAM_INFO::UpperCase},
        {"control", &_PARAM_INFO::control},
    };
    if (!text) return false;
    bool haveType = false;
    size_t pos = 0;
    QarnStringT<char> key, value;
    while (NextString(text, length, pos, key) && !key.IsEmpty()) {
        // A last key without a value counts as empty; without the clearing it would take the value
        // of the pair before it.
        if (!NextString(text, length, pos, value)) value.Empty();
        if (key.CompareNoCase("Base") == 0) {
            // Only 16 selects hexadecimal and everything else falls back to 10, so a base set here
            // is one that strtoll accepts.
            info.Base = std::strtoul(value.c_str(), nullptr, 10) == 16 ? 16 : 10;
        } else if (key.CompareNoCase("LimitText") == 0) {
            info.LimitText = static_cast<uint32_t>(std::strtoul(value.c_str(), nullptr, 10));
        } else {
            for (const auto& f : kFields) {
                if (key.CompareNoCase(f.key) == 0) {
                    info.*f.field = value;
                    if (f.field == &_PARAM_INFO::Type) haveType = true;
                }
            }
        }
    }
    return haveType;
}

// Value and name strings alternate until an empty value string. Entries are appended, so those
// already in `info` stay, and both the count and the result cover them.
bool parseEnumParamInfo(const unsigned char* text, size_t length, _PARAM_INFO& info) {
    if (!text) return false;
    size_t pos = 0;
    QarnStringT<char> value, name;
    while (NextString(text, length, pos, value) && !value.IsEmpty()) {
        if (!NextString(text, length, pos, name)) name.Empty();
        PARAM_ENUM_INFO entry;
        // Enumeration values are read as decimal whatever `info.Base` says.
        entry.Value = static_cast<uint32_t>(std::strtoul(value.c_str(), nullptr, 10));
        entry.Name = name;
        QarnDebug::Print(1, "Enum[%d]: Name = %s, Value = %u\n", static_cast<int>(info.EnumEntries.size()),
                         name.c_str(), entry.Value);
        info.EnumEntries.push_back(entry);
    }
    info.EnumCount = static_cast<uint32_t>(info.EnumEntries.size());
    return !info.EnumEntries.empty();
}

// Kind tells which fields of the record count: 1 for a choice from a list, 2 for free text, 0 for
// a number. The enumeration lists are appended to, so the caller should pass a fresh record.
bool BuildParamRecord(const _PARAM_INFO& info, ADVANCED_PARAM_INFO& record) {
    record.Name = info.Name;
    record.Description = info.ParamDesc;
    const QarnStringT<char>& current = info.CurrentValue.IsEmpty() ? info.Default : info.CurrentValue;
    if (info.Type.CompareNoCase("enum") == 0) {
        // An enumeration needs its entries read by parseEnumParamInfo first; on this failure the
        // name and description are already set.
        if (info.EnumEntries.empty()) return false;
        record.Kind = 1;
        record.EnumValue = static_cast<uint32_t>(std::strtoul(current.c_str(), nullptr, 10));
        record.EnumDefault = static_cast<uint32_t>(std::strtoul(info.Default.c_str(), nullptr, 10));
        for (const auto& e : info.EnumEntries) {
            record.EnumValues.push_back(e.Value);
            record.EnumNames.push_back(e.Name);
        }
        return true;
    }
    if (info.Type.CompareNoCase("edit") == 0) {
        record.Kind = 2;
        record.Text = current;
        record.TextDefault = info.Default;
        record.MaxLength = info.LimitText;
        return true;
    }
    record.Kind = 0;
    // Types without their own limits admit every 32-bit pattern.
    record.Min = 0;
    record.Max = 0xFFFFFFFFu;
    record.Signed = false;
    for (const auto& t : kTypeLimits) {
        if (info.Type.CompareNoCase(t.type) == 0) {
            record.Min = t.min;
            record.Max = t.max;
            record.Signed = t.isSigned;
        }
    }
    // The parameter's own bounds replace those of its type, so they must come after the table. A
    // "word" with Min "10" in base 16 and no Max gets the range 16 to 65535.
    if (!info.Min.IsEmpty()) record.Min = ReadNumber(info.Min, info.Base);
    if (!info.Max.IsEmpty()) record.Max = ReadNumber(info.Max, info.Base);
    const uint32_t step = info.Step.IsEmpty() ? 0 : ReadNumber(info.Step, info.Base);
    // A missing, zero or unreadable step becomes 1, so the record never carries a step of zero.
    record.Step = step != 0 ? step : 1;
    record.Base = info.Base;
    record.Value = ReadNumber(current, info.Base);
    record.Default = ReadNumber(info.Default, info.Base);
    return true;
}
