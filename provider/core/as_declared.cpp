#include "provider/core/as_declared.h"

#include <string>

#include "provider/core/declarations.h"
#include "provider/core/declared_value.h"

namespace as_declared {

// The value to hand on to a set function: a chars value travels as the text pointer itself, a
// null as no value.
const CMPIValue* ValueOf(const CMPIData& d) {
    if ((d.state & CMPI_nullValue) || d.type == CMPI_null) return nullptr;
    return d.type == CMPI_chars ? reinterpret_cast<const CMPIValue*>(d.value.chars) : &d.value;
}

// Walks the `count` values of a property or argument list: each declared one is converted; `copy`
// receives every value, converted or as given. The first value that does not fit ends the walk.
template <class At, class Find, class Copy>
CMPIStatus Walk(const CMPIBroker* broker, CMPICount count, const char* what, At at, Find find, Copy copy, bool& changed) {
    for (CMPICount i = 0; i < count; ++i) {
        CMPIString* nameText = nullptr;
        const CMPIData d = at(i, nameText);
        const char* name = nameText && nameText->ft ? nameText->ft->getCharPtr(nameText, nullptr) : nullptr;
        if (!name) continue;
        CMPIData value = d;
        if (const Declared* decl = find(name)) {
            std::string why;
            if (declared::AsDeclared(broker, d, *decl, what, value, why) == declared::Given::Unfit)
                return RefusedSetting(std::string(name) + ": " + why);
            changed = changed || value.type != d.type;
        }
        if (!copy(name, value)) return {CMPI_RC_ERR_FAILED, nullptr};
    }
    return {CMPI_RC_OK, nullptr};
}

}  // namespace as_declared

CMPIStatus InstanceAsDeclared(const CMPIBroker* broker, const char* cls, const CMPIInstance* ci, const CMPIInstance*& out) {
    out = ci;
    if (!ci || !ci->ft || !broker || !cls) return {CMPI_RC_OK, nullptr};
    CMPIObjectPath* path = ci->ft->getObjectPath(ci, nullptr);
    CMPIInstance* copy = path ? broker->eft->newInstance(broker, path, nullptr) : nullptr;
    if (!copy || !copy->ft) return {CMPI_RC_ERR_FAILED, nullptr};
    bool changed = false;
    const CMPIStatus st = as_declared::Walk(
        broker, ci->ft->getPropertyCount(ci, nullptr), "property",
        [&](CMPICount i, CMPIString*& name) { return ci->ft->getPropertyAt(ci, i, &name, nullptr); },
        [&](const char* name) { return DeclaredProperty(cls, name); },
        [&](const char* name, const CMPIData& v) {
            return copy->ft->setProperty(copy, name, as_declared::ValueOf(v), v.type).rc == CMPI_RC_OK;
        },
        changed);
    if (st.rc == CMPI_RC_OK && changed) out = copy;
    return st;
}

CMPIStatus ArgsAsDeclared(const CMPIBroker* broker, const char* cls, const char* method, const CMPIArgs* in,
                          const CMPIArgs*& out) {
    out = in;
    if (!in || !in->ft || !broker || !cls || !method) return {CMPI_RC_OK, nullptr};
    CMPIArgs* copy = broker->eft->newArgs(broker, nullptr);
    if (!copy || !copy->ft) return {CMPI_RC_ERR_FAILED, nullptr};
    bool changed = false;
    const CMPIStatus st = as_declared::Walk(
        broker, in->ft->getArgCount(in, nullptr), "parameter",
        [&](CMPICount i, CMPIString*& name) { return in->ft->getArgAt(in, i, &name, nullptr); },
        [&](const char* name) { return DeclaredParameter(cls, method, name); },
        [&](const char* name, const CMPIData& v) {
            return copy->ft->addArg(copy, name, as_declared::ValueOf(v), v.type).rc == CMPI_RC_OK;
        },
        changed);
    if (st.rc == CMPI_RC_OK && changed) out = copy;
    return st;
}
