/*
 * Turns the parameter texts that the Hxapi library returns for a handle into typed records, checks
 * requested changes against them and writes the changes back as text. Reading goes from the raw
 * strings through parseParamInfo and parseEnumParamInfo into _PARAM_INFO, from which
 * BuildParamRecord makes the record. Kind is 0 for numbers, 1 for enums and 2 for text, and it
 * selects the fields in use. Numbers are held as 32-bit patterns, with Signed telling how to
 * compare and print them. SetAdvancedParams reads the current records first, and CheckParams must
 * pass before FormatParamValue produces the text to store.
 */
#include "AdvancedParams.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "QarnDebug.h"
#include "hxapi.h"

namespace {

// Next zero-terminated string at `pos`; false when none starts before the end.
bool NextString(const unsigned char* text, size_t length, size_t& pos, QarnStringT<char>& out) {
    if (pos >= length) return false;
    const auto* start = reinterpret_cast<const char*>(text + pos);
    // The search stops at the end of the buffer, so a last string without its zero is still
    // returned. For the five bytes "ab", zero, "cd" the calls yield "ab" with pos 3, then "cd"
    // with pos 6, and the next call returns false.
    const size_t n = strnlen(start, length - pos);
    out = QarnStringT<char>(std::string(start, n));
    pos += n + 1;
    return true;
}

// A signed 32-bit number in the parameter's base, saturated at its bounds, kept as its pattern.
uint32_t ReadNumber(const QarnStringT<char>& text, unsigned base) {
    errno = 0;
    // With base 10, "-1" becomes 0xFFFFFFFF and "3000000000" becomes 2147483647. Text without
    // leading digits gives 0.
    long long v = std::strtoll(text.c_str(), nullptr, static_cast<int>(base));
    if (v > INT_MAX) v = INT_MAX;
    if (v < INT_MIN) v = INT_MIN;
    return static_cast<uint32_t>(static_cast<int32_t>(v));
}

struct TypeLimits {
    const char* type;
    uint32_t min;
    uint32_t max;
    bool isSigned;
};
// Limits are stored as patterns too: 0x80000000 stands for -2147483648 in the signed rows.
// BuildParamRecord matches the names without regard to case.
constexpr TypeLimits kTypeLimits[] = {
    {"word", 0, 65535, false},
    {"dword", 0, 0xFFFFFFFFu, false},
    {"long", 0x80000000u, 2147483647u, true},
    {"int", 0x80000000u, 2147483647u, true},
};

bool InRange(const ADVANCED_PARAM_INFO& ref, uint32_t v) {
    // The casts matter for signed types: -1 is kept as 0xFFFFFFFF, which lies between the "int"
    // limits only when all three values are compared as signed.
    if (ref.Signed)
        return static_cast<int32_t>(v) >= static_cast<int32_t>(ref.Min) &&
               static_cast<int32_t>(v) <= static_cast<int32_t>(ref.Max);
    return v >= ref.Min && v <= ref.Max;
}

}  // namespace

// Expects alternating key and value strings, ended by an empty key or the end of the buffer.
// Unknown keys are skipped, a repeated key overwrites the earlier value, and a key without a value
// gets an empty one. The result is true only if a Type key was present, since BuildParamRecord
// chooses the kind by it.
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
        if (!NextString(text, length, pos, value)) value.Empty();
        if (key.CompareNoCase("Base") == 0) {
            // Only 10 and 16 can result, so later conversions and FormatParamValue need to handle
            // just these two.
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

// Expects pairs of decimal value and name, ended by an empty value string. Entries are appended to
// info, and a list that stays empty counts as failure.
bool parseEnumParamInfo(const unsigned char* text, size_t length, _PARAM_INFO& info) {
    if (!text) return false;
    size_t pos = 0;
    QarnStringT<char> value, name;
    while (NextString(text, length, pos, value) && !value.IsEmpty()) {
        if (!NextString(text, length, pos, name)) name.Empty();
        PARAM_ENUM_INFO entry;
        entry.Value = static_cast<uint32_t>(std::strtoul(value.c_str(), nullptr, 10));
        entry.Name = name;
        QarnDebug::Print(1, "Enum[%d]: Name = %s, Value = %u\n", static_cast<int>(info.EnumEntries.size()),
                         name.c_str(), entry.Value);
        info.EnumEntries.push_back(entry);
    }
    info.EnumCount = static_cast<uint32_t>(info.EnumEntries.size());
    return !info.EnumEntries.empty();
}

// Fails only for an enum without entries. The enum lists are appended to, so record should be a
// fresh one.
bool BuildParamRecord(const _PARAM_INFO& info, ADVANCED_PARAM_INFO& record) {
    record.Name = info.Name;
    record.Description = info.ParamDesc;
    // A parameter with no stored value reports its default as the current value.
    const QarnStringT<char>& current = info.CurrentValue.IsEmpty() ? info.Default : info.CurrentValue;
    if (info.Type.CompareNoCase("enum") == 0) {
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
    // Min and Max from the description replace the type's limits one by one; a "word" with only
    // Max "100" accepts 0 to 100.
    if (!info.Min.IsEmpty()) record.Min = ReadNumber(info.Min, info.Base);
    if (!info.Max.IsEmpty()) record.Max = ReadNumber(info.Max, info.Base);
    const uint32_t step = info.Step.IsEmpty() ? 0 : ReadNumber(info.Step, info.Base);
    // A missing or zero step becomes 1, which also keeps zero out of the modulo in CheckParams.
    record.Step = step != 0 ? step : 1;
    record.Base = info.Base;
    record.Value = ReadNumber(current, info.Base);
    record.Default = ReadNumber(info.Default, info.Base);
    return true;
}

unsigned GetAdvancedParams(unsigned handle, std::vector<ADVANCED_PARAM_INFO>& list) {
    unsigned size = 0;
    // The library is asked twice: without a buffer for the size, then with one of that size. The
    // parameter details below follow the same pattern.
    if (HxapiGetQarnNicParamList(handle, nullptr, &size) != 0) return 1;
    if (size < 2) {
        list.clear();
        return 0;
    }
    // Two spare zero bytes keep the last name terminated whatever the library wrote.
    std::unique_ptr<char[]> names(new (std::nothrow) char[size + 2]());
    if (!names) return 55;
    if (HxapiGetQarnNicParamList(handle, names.get(), &size) != 0) return 1;
    if (!names[0]) {
        list.clear();
        return 0;
    }
    std::vector<QarnStringT<char>> order;
    // The names lie one after another, each ended by a zero byte, and an empty name ends the list.
    for (const char* p = names.get(); *p; p += std::strlen(p) + 1) order.emplace_back(p);

    for (const auto& name : order) {
        unsigned valueSize = 0, descSize = 0, enumSize = 0;
        if (HxapiGetQarnNicParamInfo(handle, name.c_str(), nullptr, &valueSize, nullptr, &descSize,
                                     nullptr, &enumSize) != 0)
            return 1;
        // The zeroed spare bytes also give a valid, empty buffer when the library reports a size
        // of 0.
        std::unique_ptr<unsigned char[]> value(new (std::nothrow) unsigned char[valueSize + 2]());
        std::unique_ptr<unsigned char[]> desc(new (std::nothrow) unsigned char[descSize + 2]());
        std::unique_ptr<unsigned char[]> enums(new (std::nothrow) unsigned char[enumSize + 2]());
        if (!value || !desc || !enums) return 1;
        if (HxapiGetQarnNicParamInfo(handle, name.c_str(), reinterpret_cast<char*>(value.get()), &valueSize,
                                     reinterpret_cast<char*>(desc.get()), &descSize,
                                     reinterpret_cast<char*>(enums.get()), &enumSize) != 0)
            return 1;
        _PARAM_INFO info;
        info.Name = name;
        if (valueSize != 0)
            info.CurrentValue = QarnStringT<char>(std::string(
                reinterpret_cast<const char*>(value.get()), strnlen(reinterpret_cast<const char*>(value.get()), valueSize)));
        // One parameter without a usable description fails the whole call with 1; it is not
        // skipped.
        if (descSize == 0 || !parseParamInfo(desc.get(), descSize, info)) return 1;
        if (info.Type.CompareNoCase("enum") == 0 && !parseEnumParamInfo(enums.get(), enumSize, info))
            return 1;
        ADVANCED_PARAM_INFO record;
        if (!BuildParamRecord(info, record)) return 1;
        list.push_back(record);
    }
    return 0;
}

// Compares each request with the reference record of the same name. With onlyKnown, unknown names
// are passed over but at least one must match; without it, an unknown name fails the check and an
// empty request passes.
bool CheckParams(const std::vector<ADVANCED_PARAM_INFO>& reference,
                 std::vector<ADVANCED_PARAM_INFO>& request, bool onlyKnown) {
    unsigned accepted = 0;
    for (auto& req : request) {
        const ADVANCED_PARAM_INFO* ref = nullptr;
        for (const auto& r : reference) {
            if (r.Name == req.Name) {
                ref = &r;
                break;
            }
        }
        if (!ref) {
            if (onlyKnown) continue;
            return false;
        }
        if (ref->Kind != req.Kind) return false;
        switch (ref->Kind) {
        case 0:
            if (!InRange(*ref, req.Value)) return false;
            // Steps count from Min, and unsigned wrap-around keeps this right for negative limits:
            // with Min -10 and value 5 the difference is 15, so a step of 5 fits and a step of 4
            // does not.
            if (ref->Step > 1 && (req.Value - ref->Min) % ref->Step != 0) return false;
            // Copied into the request because FormatParamValue later prints it by these two
            // fields, which the caller need not have filled in.
            req.Base = ref->Base;
            req.Signed = ref->Signed;
            break;
        case 1: {
            bool known = false;
            for (uint32_t v : ref->EnumValues) known = known || v == req.EnumValue;
            if (!known) return false;
            break;
        }
        case 2:
            if (static_cast<uint32_t>(req.Text.GetLength()) > ref->MaxLength) return false;
            break;
        default:
            break;
        }
        ++accepted;
    }
    return onlyKnown ? accepted > 0 : true;
}

// Gives the text form that is written to the library. The pattern 0xFFFFFFFF becomes "0xffffffff"
// in base 16, "-1" when signed and "4294967295" otherwise.
QarnStringT<char> FormatParamValue(const ADVANCED_PARAM_INFO& record) {
    QarnStringT<char> text;
    if (record.Kind == 0) {
        if (record.Base == 16)
            text.Format("0x%x", record.Value);
        else if (record.Signed)
            text.Format("%d", static_cast<int32_t>(record.Value));
        else
            text.Format("%u", record.Value);
    } else if (record.Kind == 1) {
        text.Format("%u", record.EnumValue);
    } else {
        text = record.Text;
    }
    return text;
}

unsigned SetAdvancedParams(unsigned handle, std::vector<ADVANCED_PARAM_INFO>& request, bool noRestart,
                           bool onlyKnown, bool rebootApplies) {
    std::vector<ADVANCED_PARAM_INFO> current;
    const unsigned rc = GetAdvancedParams(handle, current);
    if (rc != 0) return rc;
    // The whole request is checked before the first value is written, so one bad value means that
    // nothing is changed.
    if (!CheckParams(current, request, onlyKnown)) return 22;
    for (const auto& req : request) {
        if (onlyKnown) {
            bool known = false;
            for (const auto& c : current) known = known || c.Name == req.Name;
            // CheckParams lets unknown names through in this mode, so they have to be left out
            // again here.
            if (!known) continue;
        }
        const QarnStringT<char> value = FormatParamValue(req);
        // An empty text is passed as a null pointer, not as an empty string.
        if (HxapiSetQarnNicParam2(handle, req.Name.c_str(), value.IsEmpty() ? nullptr : value.c_str()) != 0)
            return 22;
    }
    if (noRestart) return 0;
    if (rebootApplies) return 23;
    const unsigned restart = HxapiEnableDevice(handle, 2);
    // A restart result of 201 gives the same 23 as rebootApplies does without trying a restart;
    // any other nonzero result gives 24. The values have already been written by then.
    return restart == 0 ? 0 : restart == 201 ? 23 : 24;
}
