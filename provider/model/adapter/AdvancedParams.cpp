/*
 * Reads a device's driver parameters from the management library, checks requested values against
 * them and writes them back as text. GetAdvancedParams builds the records that serve as the
 * reference; CheckParams matches a request to them by name and copies base and sign into it, which
 * SetAdvancedParams needs before it formats the values. ParamFromText makes a request record from
 * text. Kind decides which field counts: 0 is Value, 1 is EnumValue and 2 is Text.
 */
#include "provider/model/adapter/AdvancedParams.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "provider/core/support/QarnDebug.h"
#include "hxapi.h"

namespace {

// Limits are raw 32-bit patterns, so signed settings need signed comparison: with Min -1
// (0xFFFFFFFF) and Max 10, the value 5 passes here but would fail as unsigned.
bool InRange(const ADVANCED_PARAM_INFO& ref, uint32_t v) {
    if (ref.Signed)
        return static_cast<int32_t>(v) >= static_cast<int32_t>(ref.Min) &&
               static_cast<int32_t>(v) <= static_cast<int32_t>(ref.Max);
    return v >= ref.Min && v <= ref.Max;
}

}  // namespace

// Pass an empty list: records are appended, and a failure at a later name leaves the earlier ones
// in it.
unsigned GetAdvancedParams(unsigned handle, std::vector<ADVANCED_PARAM_INFO>& list) {
    unsigned size = 0;
    // A null buffer asks for the size only; the names come with the second call.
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
    // Names follow one another, each closed by a zero byte, and an empty name ends them:
    // "A\0BC\0\0" gives A and BC.
    for (const char* p = names.get(); *p; p += std::strlen(p) + 1) order.emplace_back(p);

    for (const auto& name : order) {
        unsigned valueSize = 0, descSize = 0, enumSize = 0;
        if (HxapiGetQarnNicParamInfo(handle, name.c_str(), nullptr, &valueSize, nullptr, &descSize,
                                     nullptr, &enumSize) != 0)
            return 1;
        // The two extra bytes keep the text terminated and give the library a real buffer even
        // when a size is 0.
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
        // A description is required while an empty current value is accepted; one unusable
        // parameter fails the whole read.
        if (descSize == 0 || !parseParamInfo(desc.get(), descSize, info)) return 1;
        if (info.Type.CompareNoCase("enum") == 0 && !parseEnumParamInfo(enums.get(), enumSize, info))
            return 1;
        ADVANCED_PARAM_INFO record;
        if (!BuildParamRecord(info, record)) return 1;
        list.push_back(record);
    }
    return 0;
}

namespace {

const char* KindName(unsigned kind) { return kind == 0 ? "a number" : kind == 1 ? "a choice of values" : "a text"; }

QarnStringT<char> ValueList(const std::vector<uint32_t>& values) {
    QarnStringT<char> text;
    for (uint32_t v : values) text.AppendFormat(text.IsEmpty() ? "%u" : ", %u", v);
    return text;
}

// Why the device's own record `ref` refuses the requested value; empty when it takes it.
QarnStringT<char> Refusal(const ADVANCED_PARAM_INFO& ref, const ADVANCED_PARAM_INFO& req) {
    // The kind is compared first because it decides which request field the later tests look at.
    // The first failed rule gives the text.
    QarnStringT<char> why;
    const char* name = req.Name.c_str();
    if (ref.Kind != req.Kind) {
        why.Format("setting %s is %s, not %s.", name, KindName(ref.Kind), KindName(req.Kind));
    } else if (ref.Kind == 0 && !InRange(ref, req.Value)) {
        if (ref.Signed)
            why.Format("setting %s: %d is outside its range %d to %d.", name, static_cast<int32_t>(req.Value),
                       static_cast<int32_t>(ref.Min), static_cast<int32_t>(ref.Max));
        else
            why.Format("setting %s: %u is outside its range %u to %u.", name, req.Value, ref.Min, ref.Max);
    } else if (ref.Kind == 0 && ref.Step > 1 && (req.Value - ref.Min) % ref.Step != 0) {
        // With Min 1500 and step 100, 4650 leaves 3150 % 100 = 50 and is refused, while 4600
        // leaves 0 and passes. The range test before this guarantees that the value is not below
        // Min.
        why.Format("setting %s: %u is not %u plus a multiple of its step %u.", name, req.Value, ref.Min, ref.Step);
    } else if (ref.Kind == 1) {
        bool known = false;
        for (uint32_t v : ref.EnumValues) known = known || v == req.EnumValue;
        if (!known) why.Format("setting %s: %u is none of its values (%s).", name, req.EnumValue, ValueList(ref.EnumValues).c_str());
    } else if (ref.Kind == 2 && static_cast<uint32_t>(req.Text.GetLength()) > ref.MaxLength) {
        why.Format("setting %s: the text is longer than its %u characters.", name, ref.MaxLength);
    }
    return why;
}

}  // namespace

bool CheckParams(const std::vector<ADVANCED_PARAM_INFO>& reference,
                 std::vector<ADVANCED_PARAM_INFO>& request, bool onlyKnown, QarnStringT<char>* why) {
    // Counts the matched settings. With onlyKnown, unknown names are skipped, but a request that
    // matches nothing, an empty one included, is refused at the end.
    unsigned accepted = 0;
    auto refuse = [&](const QarnStringT<char>& text) {
        if (why) *why = text;
        return false;
    };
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
            QarnStringT<char> text;
            text.Format("the device has no setting %s.", req.Name.c_str());
            return refuse(text);
        }
        const QarnStringT<char> refusal = Refusal(*ref, req);
        if (!refusal.IsEmpty()) return refuse(refusal);
        // Base and sign come from the device, not the requester, so that the value is later
        // written in the driver's notation: 16 becomes 0x10 for a base-16 setting.
        if (ref->Kind == 0) {
            req.Base = ref->Base;
            req.Signed = ref->Signed;
        }
        ++accepted;
    }
    if (onlyKnown && accepted == 0) {
        QarnStringT<char> names, text;
        for (const auto& req : request) names.AppendFormat(names.IsEmpty() ? "%s" : ", %s", req.Name.c_str());
        text.Format("the device has none of the settings given (%s).", names.c_str());
        return refuse(text);
    }
    return true;
}

namespace {

// Digits of `base` only, whole, within `limit`.
bool ReadDigits(const char* text, unsigned base, uint64_t limit, uint64_t& value) {
    if (!*text) return false;
    value = 0;
    for (; *text; ++text) {
        const char c = *text;
        unsigned digit = 0;
        if (c >= '0' && c <= '9')
            digit = static_cast<unsigned>(c - '0');
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = static_cast<unsigned>(c - 'a' + 10);
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = static_cast<unsigned>(c - 'A' + 10);
        else
            return false;
        value = value * base + digit;
        // Testing after each digit keeps value within 32 bits before the next multiplication, so a
        // text of any length cannot wrap the 64-bit sum.
        if (value > limit) return false;
    }
    return true;
}

}  // namespace

bool ParamFromText(const ADVANCED_PARAM_INFO& ref, const char* text, ADVANCED_PARAM_INFO& req) {
    // Name and kind are filled in even when the text is then refused.
    req = ADVANCED_PARAM_INFO{};
    req.Name = ref.Name;
    req.Kind = ref.Kind;
    if (!text) return false;
    if (ref.Kind == 2) {
        req.Text = text;
        return true;
    }
    uint64_t v = 0;
    if (ref.Kind == 1) {
        if (!ReadDigits(text, 10, UINT32_MAX, v)) return false;
        req.EnumValue = static_cast<uint32_t>(v);
        return true;
    }
    req.Base = ref.Base;
    req.Signed = ref.Signed;
    // The prefix is cut off because ReadDigits takes digits only. In a base-16 setting "10" and
    // "0x10" both mean 16.
    if (ref.Base == 16 && (std::strncmp(text, "0x", 2) == 0 || std::strncmp(text, "0X", 2) == 0)) {
        // With the prefix a signed setting may use all 32 bits, so 0xFFFFFFFF means -1.
        if (!ReadDigits(text + 2, 16, UINT32_MAX, v)) return false;
    } else if (ref.Signed && *text == '-') {
        // The limit is 2^31, one more than for positive numbers, so that -2147483648 is accepted.
        if (!ReadDigits(text + 1, 10, uint64_t{1} << 31, v)) return false;
        // Stored as two's complement: "-5" becomes 0xFFFFFFFB, which FormatParamValue prints as -5
        // again.
        v = static_cast<uint32_t>(-static_cast<int64_t>(v));
    } else if (!ReadDigits(text, ref.Base == 16 ? 16 : 10, ref.Signed ? INT32_MAX : UINT32_MAX, v)) {
        return false;
    }
    req.Value = static_cast<uint32_t>(v);
    return true;
}

// Base 16 is tested before the sign, so a signed -1 in base 16 is written as 0xffffffff.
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
    // The whole request is checked before the first write, so a refused value changes nothing on
    // the device.
    if (!CheckParams(current, request, onlyKnown, nullptr)) return 22;
    for (const auto& req : request) {
        // CheckParams leaves unknown settings in the request, so they have to be passed over again
        // here.
        if (onlyKnown) {
            bool known = false;
            for (const auto& c : current) known = known || c.Name == req.Name;
            if (!known) continue;
        }
        const QarnStringT<char> value = FormatParamValue(req);
        if (HxapiSetQarnNicParam2(handle, req.Name.c_str(), value.IsEmpty() ? nullptr : value.c_str()) != 0)
            return 22;
    }
    // Tested before rebootApplies, so a caller that declines the restart gets 0 even where a
    // reboot is needed.
    if (noRestart) return 0;
    if (rebootApplies) return 23;
    const unsigned restart = HxapiEnableDevice(handle, 2);
    // Restart result 201 becomes 23, the same answer as for a needed reboot; other failures become
    // 24, although the values are already written.
    return restart == 0 ? 0 : restart == 201 ? 23 : 24;
}
