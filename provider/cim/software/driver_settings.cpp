/*
 * Turns driver parameters into CIM instances and reads the settings a client sends back. Both
 * directions rest on one small table that ties a parameter kind to its CIM class: writing goes
 * from the kind to the class, reading from the class name to the kind. Numbers come back as
 * decimal text and pass a strict parser before they are stored, while string values are taken as
 * they stand. No state is kept between calls.
 */
#include "provider/cim/software/driver_settings.h"

#include <cstring>

#include "provider/core/embedded_instance.h"

namespace software {
namespace {

struct KindRow {
    const char* cls;
    std::uint32_t kind;
};
// A row's position must equal its kind: ClassOf picks rows by index, while ReadDriverSettings
// finds them by class name and takes the kind from the row.
const KindRow kKinds[] = {{"QARN_DriverSettingInt", 0}, {"QARN_DriverSettingEnum", 1}, {"QARN_DriverSettingString", 2}};

// A kind other than 0 and 1 counts as a string, which agrees with the last branch of
// SettingInstance.
const char* ClassOf(std::uint32_t kind) { return kind == 0 ? kKinds[0].cls : kind == 1 ? kKinds[1].cls : kKinds[2].cls; }

// A whole decimal number of 32 bits (signed types travel as their two's complement).
bool ReadWord(const QarnString& text, std::uint32_t& out) {
    const char* s = text.c_str();
    // Ten digits are enough for 4294967295, and the limit keeps the sum below far from overflowing
    // 64 bits. Leading zeros count towards it, so eleven characters are refused even when the
    // number is small.
    if (!*s || std::strlen(s) > 10) return false;
    std::uint64_t v = 0;
    for (; *s; ++s) {
        if (*s < '0' || *s > '9') return false;
        v = v * 10 + static_cast<unsigned>(*s - '0');
    }
    // Ten digits can still exceed 32 bits: 4294967295 is accepted, 4294967296 is refused here, and
    // `out` is then left untouched.
    if (v > 0xFFFFFFFFull) return false;
    out = static_cast<std::uint32_t>(v);
    return true;
}

}  // namespace

CMPIInstance* SettingInstance(const char* nameSpace, const ADVANCED_PARAM_INFO& p, const char** props) {
    const CMPIBroker* b = VyxCIMClassInstance::GetBroker();
    if (!b) return nullptr;
    CMPIObjectPath* op = b->eft->newObjectPath(b, nameSpace, ClassOf(p.Kind), nullptr);
    CMPIInstance* inst = op ? b->eft->newInstance(b, op, nullptr) : nullptr;
    if (!inst) return nullptr;
    const Filler set{inst, props};
    if (p.Kind == 0) {
        set("Min", p.Min);
        set("Max", p.Max);
        set("Step", p.Step);
        set("Base", p.Base);
        set("CurrenValue", p.Value);
        set("DefaultValue", p.Default);
    } else if (p.Kind == 1) {
        set("PossibleValues", p.EnumValues);
        set("ValueDescriptions", p.EnumNames);
        set("CurrenValue", p.EnumValue);
        set("DefaultValue", p.EnumDefault);
    } else {
        set("MaxLength", p.MaxLength);
        set("CurrenValue", p.Text);
        set("DefaultValue", p.TextDefault);
    }
    set("InstanceID", p.Name);
    set("Caption", p.Name);
    set("Description", p.Description);
    set("ElementName", p.Description);
    set("ConfigurationName", p.Description);
    return inst;
}

bool ReadDriverSettings(const QarnString& text, std::vector<ADVANCED_PARAM_INFO>& out) {
    const VyxCIMEmbeddedInstance outer(text);
    QarnString cls;
    std::vector<VyxCIMEmbeddedInstance> settings;
    if (!outer.IsValid() || !outer.getClassName(cls) || cls != kSettingsClass ||
        !outer.getProperty("DriverSettings", settings) || settings.size() > kMaxSettings)
        return false;
    // Cleared only once the outer instance has passed, so a refusal above leaves the caller's list
    // as it was. A bad setting further down returns false with the earlier ones already in `out`:
    // use the list only on true.
    out.clear();
    for (const VyxCIMEmbeddedInstance& s : settings) {
        const KindRow* row = nullptr;
        if (!s.IsValid() || !s.getClassName(cls)) return false;
        for (const KindRow& r : kKinds)
            if (cls == r.cls) row = &r;
        // A fresh record for each setting: just the name, kind and current value are filled from
        // the text, and limits and defaults stay as the type initialises them.
        ADVANCED_PARAM_INFO p;
        QarnString value;
        // `row` is still null when the class name matched none of the three kinds.
        if (!row || !s.getProperty("InstanceID", p.Name) || p.Name.IsEmpty()) return false;
        p.Kind = row->kind;
        if (p.Kind == 2) {
            if (!s.getPropertyValue("CurrentValue", "string", p.Text)) return false;
        } else {
            std::uint32_t word = 0;
            if (!s.getPropertyValue("CurrentValue", "uint32", value) || !ReadWord(value, word)) return false;
            (p.Kind == 0 ? p.Value : p.EnumValue) = word;
        }
        out.push_back(p);
    }
    return true;
}

}  // namespace software
