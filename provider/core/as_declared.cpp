#include "provider/core/as_declared.h"

#include <string>

#include "provider/core/declarations.h"
#include "provider/core/declared_value.h"
#include "provider/core/embedded_argument.h"
#include "provider/core/embedded_declared.h"
#include "provider/core/embedded_instance.h"

namespace as_declared {

using declared::Given;

// The value to hand on to a set function: a chars value travels as the text pointer itself, a
// null as no value.
const CMPIValue* ValueOf(const CMPIData& d) {
    if ((d.state & CMPI_nullValue) || d.type == CMPI_null) return nullptr;
    return d.type == CMPI_chars ? reinterpret_cast<const CMPIValue*>(d.value.chars) : &d.value;
}

// The instance text one value of an embedded property or argument carries: a string as it is,
// an instance a server decoded written out; false for anything else (the method's reader refuses it).
bool InstanceText(const CMPIData& e, std::string& text) {
    const CMPIType type = e.type & ~CMPI_ARRAY;
    if (type == CMPI_chars) return e.value.chars ? (text = e.value.chars, true) : false;
    if (type == CMPI_string) {
        const char* chars = e.value.string && e.value.string->ft ? e.value.string->ft->getCharPtr(e.value.string, nullptr)
                                                                 : nullptr;
        return chars ? (text = chars, true) : false;
    }
    if (type != CMPI_instance || !e.value.inst) return false;
    VyxCIMEmbeddedInstance inst("");
    QarnStringT<char> why;
    if (!EmbeddedInstanceText(e.value.inst, inst, why)) return false;
    text = inst.ToString().c_str();
    return true;
}

// An embedded value with every property of its instance(s) read as their class declares them,
// handed on as the instance text (an array as texts). A value the method's reader would not take
// as an instance is handed on as given, for that reader to refuse.
Given EmbeddedAsDeclaredValue(const CMPIBroker* broker, const CMPIData& d, CMPIData& out, std::string& why) {
    out = d;
    if ((d.state & (CMPI_nullValue | CMPI_notFound)) || d.type == CMPI_null || !broker) return Given::Taken;
    const auto normalized = [&](const CMPIData& e, CMPIString*& text) {
        std::string given, rewritten;
        if (!InstanceText(e, given)) return Given::Absent;
        if (!EmbeddedAsDeclared(broker, given, rewritten, why)) return Given::Unfit;
        text = broker->eft->newString(broker, rewritten.c_str(), nullptr);
        return text ? Given::Taken : Given::Absent;
    };
    if (!(d.type & CMPI_ARRAY)) {
        CMPIString* text = nullptr;
        const Given g = normalized(d, text);
        if (g != Given::Taken) return g == Given::Unfit ? g : Given::Taken;
        out.type = CMPI_string;
        out.state = CMPI_goodValue;
        out.value.string = text;
        return Given::Taken;
    }
    CMPIArray* array = d.value.array;
    const CMPICount n = array && array->ft ? array->ft->getSize(array, nullptr) : 0;
    CMPIArray* texts = broker->eft->newArray(broker, n, CMPI_string, nullptr);
    if (!texts) return Given::Taken;
    for (CMPICount i = 0; i < n; ++i) {
        CMPIData e = array->ft->getElementAt(array, i, nullptr);
        if (e.state & CMPI_nullValue) return Given::Taken;  // the reader refuses a null element
        e.type = d.type & ~CMPI_ARRAY;
        CMPIString* text = nullptr;
        const Given g = normalized(e, text);
        if (g != Given::Taken) return g == Given::Unfit ? g : Given::Taken;
        CMPIValue v{};
        v.string = text;
        texts->ft->setElementAt(texts, i, &v, CMPI_string);
    }
    out.type = CMPI_string | CMPI_ARRAY;
    out.state = CMPI_goodValue;
    out.value.array = texts;
    return Given::Taken;
}

// Walks the `count` values of a property or argument list: each declared one is converted; `copy`
// receives every value, converted or as given. The first value that does not fit ends the walk.
// `unknown` (null for a class the declarations do not declare) refuses a name they do not hold:
// a misspelt setting is never passed over as if it were not given.
template <class At, class Find, class Copy>
CMPIStatus Walk(const CMPIBroker* broker, CMPICount count, const char* what, At at, Find find, Copy copy, bool& changed,
                const char* unknown, const CMPIInstance* held = nullptr) {
    for (CMPICount i = 0; i < count; ++i) {
        CMPIString* nameText = nullptr;
        const CMPIData d = at(i, nameText);
        const char* name = nameText && nameText->ft ? nameText->ft->getCharPtr(nameText, nullptr) : nullptr;
        if (!name) continue;
        CMPIData value = d;
        if (const Declared* decl = find(name)) {
            std::string why;
            CMPIData kept{};
            if (held && held->ft) kept = held->ft->getProperty(held, name, nullptr);
            const Given g = decl->embedded ? EmbeddedAsDeclaredValue(broker, d, value, why)
                                           : declared::AsDeclaredOrHeld(broker, d, *decl, what, value, why,
                                                                        held && held->ft ? &kept : nullptr);
            if (g == Given::Unfit) return RefusedSetting(std::string(name) + ": " + why);
            changed = changed || value.type != d.type || decl->embedded;
        } else if (unknown) {
            return RefusedSetting(std::string(name) + ": " + unknown);
        }
        if (!copy(name, value)) return {CMPI_RC_ERR_FAILED, nullptr};
    }
    return {CMPI_RC_OK, nullptr};
}

}  // namespace as_declared

CMPIStatus InstanceAsDeclared(const CMPIBroker* broker, const char* cls, const CMPIInstance* ci, const CMPIInstance*& out,
                              const CMPIInstance* held) {
    out = ci;
    if (!ci || !ci->ft || !broker || !cls) return {CMPI_RC_OK, nullptr};
    CMPIObjectPath* path = ci->ft->getObjectPath(ci, nullptr);
    CMPIInstance* copy = path ? broker->eft->newInstance(broker, path, nullptr) : nullptr;
    if (!copy || !copy->ft) return {CMPI_RC_ERR_FAILED, nullptr};
    bool changed = false;
    const std::string unknownProperty = std::string("the class ") + cls + " declares no such property";
    const CMPIStatus st = as_declared::Walk(
        broker, ci->ft->getPropertyCount(ci, nullptr), "property",
        [&](CMPICount i, CMPIString*& name) { return ci->ft->getPropertyAt(ci, i, &name, nullptr); },
        [&](const char* name) { return DeclaredProperty(cls, name); },
        [&](const char* name, const CMPIData& v) {
            return copy->ft->setProperty(copy, name, as_declared::ValueOf(v), v.type).rc == CMPI_RC_OK;
        },
        changed, DeclaredClass(cls) ? unknownProperty.c_str() : nullptr, held);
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
    const std::string unknownParameter = std::string("the method ") + method + " of " + cls + " declares no such parameter";
    const CMPIStatus st = as_declared::Walk(
        broker, in->ft->getArgCount(in, nullptr), "parameter",
        [&](CMPICount i, CMPIString*& name) { return in->ft->getArgAt(in, i, &name, nullptr); },
        [&](const char* name) { return DeclaredParameter(cls, method, name); },
        [&](const char* name, const CMPIData& v) {
            return copy->ft->addArg(copy, name, as_declared::ValueOf(v), v.type).rc == CMPI_RC_OK;
        },
        changed, DeclaredMethod(cls, method) ? unknownParameter.c_str() : nullptr);
    if (st.rc == CMPI_RC_OK && changed) out = copy;
    return st;
}
