/*
 * Turns the embedded instance arguments of a method call into CIM-XML text, whether the server
 * hands on a string or a decoded instance. Both readers fetch the argument, pass strings through
 * and send instances to a writer that walks their properties and calls itself for nested
 * instances. A helper that fails leaves its reason in `why`, and the reader combines that with the
 * argument's name and expected class into one refusal. The refusal waits in thread-local state
 * until it is taken, so noting and taking must happen on the same thread.
 */
#include "provider/core/embedded_argument.h"

#include <cinttypes>
#include <cstdio>

#include "provider/core/embedded_instance.h"

namespace {

using QString = QarnStringT<char>;

// The flag is kept apart from the text, so a refusal with an empty description still counts as
// one.
thread_local QString tRefusal;
thread_local bool tRefused = false;

QString StringText(const CMPIString* s) {
    const char* chars = s && s->ft ? s->ft->getCharPtr(s, nullptr) : nullptr;
    return QString(chars);
}

// The CIM type name of the scalars of `type` that an instance text carries; null for others.
const char* TypeName(CMPIType type) {
    // Expects the type without its array bit. References and other types not listed give null,
    // which PropertyText turns into a refusal.
    switch (type) {
        case CMPI_string: case CMPI_chars: return "string";
        case CMPI_boolean: return "boolean";
        case CMPI_uint8: return "uint8";
        case CMPI_uint16: return "uint16";
        case CMPI_uint32: return "uint32";
        case CMPI_uint64: return "uint64";
        case CMPI_sint8: return "sint8";
        case CMPI_sint16: return "sint16";
        case CMPI_sint32: return "sint32";
        case CMPI_sint64: return "sint64";
        case CMPI_real32: return "real32";
        case CMPI_real64: return "real64";
        case CMPI_char16: return "char16";
        case CMPI_dateTime: return "datetime";
        default: return nullptr;
    }
}

// The CIM-XML text of one scalar of a type TypeName names.
QString ValueText(CMPIType type, const CMPIValue& v) {
    // Large enough for every number below: a 64-bit integer takes at most 20 characters, and a
    // double at 17 digits at most 24, such as -2.2250738585072014e-308.
    char buf[40] = "";
    switch (type) {
        case CMPI_string: return StringText(v.string);
        case CMPI_chars: return QString(v.chars);
        case CMPI_boolean: return v.boolean ? "true" : "false";
        case CMPI_uint8: std::snprintf(buf, sizeof buf, "%u", static_cast<unsigned>(v.uint8)); break;
        case CMPI_uint16: std::snprintf(buf, sizeof buf, "%u", static_cast<unsigned>(v.uint16)); break;
        case CMPI_uint32: std::snprintf(buf, sizeof buf, "%" PRIu32, v.uint32); break;
        case CMPI_uint64: std::snprintf(buf, sizeof buf, "%llu", static_cast<unsigned long long>(v.uint64)); break;
        case CMPI_sint8: std::snprintf(buf, sizeof buf, "%d", static_cast<int>(v.sint8)); break;
        case CMPI_sint16: std::snprintf(buf, sizeof buf, "%d", static_cast<int>(v.sint16)); break;
        case CMPI_sint32: std::snprintf(buf, sizeof buf, "%" PRId32, v.sint32); break;
        case CMPI_sint64: std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(v.sint64)); break;
        // 9 significant digits for a real32 and 17 for a real64 let the same binary value be read
        // back: 0.1 as a real32 becomes 0.100000001. Fewer digits could change the value.
        case CMPI_real32: std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(v.real32)); break;
        case CMPI_real64: std::snprintf(buf, sizeof buf, "%.17g", v.real64); break;
        case CMPI_char16: std::snprintf(buf, sizeof buf, "%u", static_cast<unsigned>(v.char16)); break;
        case CMPI_dateTime:
            return v.dateTime && v.dateTime->ft ? StringText(v.dateTime->ft->getStringFormat(v.dateTime, nullptr)) : QString();
        default: break;
    }
    return QString(buf);
}

// EmbeddedInstanceText comes back here through PropertyText, so the recursion goes as deep as the
// instances are nested.
bool NestedInstance(const CMPIData& d, VyxCIMEmbeddedInstance& out, QString& why) {
    if (d.state & CMPI_nullValue || !d.value.inst) {
        why = "holds a null instance";
        return false;
    }
    return EmbeddedInstanceText(d.value.inst, out, why);
}

// May return false with `why` still empty, when the setter of `out` refuses the value;
// EmbeddedInstanceText then supplies a general reason.
bool PropertyText(VyxCIMEmbeddedInstance& out, const char* name, const CMPIData& d, QString& why) {
    const CMPIType element = d.type & ~CMPI_ARRAY;
    const bool isArray = (d.type & CMPI_ARRAY) != 0;
    const CMPIArray* array = isArray ? d.value.array : nullptr;
    // An array without a pointer or function table counts as having no elements, so the loops
    // below never touch it.
    const CMPICount n = array && array->ft ? array->ft->getSize(array, nullptr) : 0;
    if (element == CMPI_instance) {
        if (!isArray) {
            VyxCIMEmbeddedInstance nested("");
            return NestedInstance(d, nested, why) && out.setProperty(name, nested);
        }
        std::vector<VyxCIMEmbeddedInstance> nested;
        for (CMPICount i = 0; i < n; ++i) {
            // The empty class name is a placeholder: EmbeddedInstanceText replaces the whole
            // object once it knows the real class.
            nested.emplace_back("");
            // A null element refuses the whole property here, whereas the scalar arrays below
            // leave null elements out.
            if (!NestedInstance(array->ft->getElementAt(array, i, nullptr), nested.back(), why)) return false;
        }
        return out.setProperty(name, nested);
    }
    const char* typeName = TypeName(element);
    if (!typeName) {
        why.Format("holds property %s, of a type an instance text cannot carry", name);
        return false;
    }
    if (!isArray) return out.setPropertyValue(name, typeName, ValueText(element, d.value));
    std::vector<QString> texts;
    for (CMPICount i = 0; i < n; ++i) {
        const CMPIData e = array->ft->getElementAt(array, i, nullptr);
        // Later elements move up: 1, null, 3 is written as the two values 1 and 3.
        if (!(e.state & CMPI_nullValue)) texts.push_back(ValueText(element, e.value));  // a text has no null elements
    }
    return out.setPropertyValues(name, typeName, texts);
}

// One element of the argument as text: a string as it is, an instance written out.
bool ElementText(const CMPIData& d, QString& text, QString& why) {
    const CMPIType element = d.type & ~CMPI_ARRAY;
    // The string is not parsed here, so success promises a text, not a well-formed instance.
    if (element == CMPI_string || element == CMPI_chars) {
        text = ValueText(element, d.value);
        return true;
    }
    if (element == CMPI_instance) {
        VyxCIMEmbeddedInstance inst("");
        if (!NestedInstance(d, inst, why)) return false;
        text = inst.ToString();
        return true;
    }
    why = "is neither an instance nor the CIM-XML text of one";
    return false;
}

// Each `why` starts with a verb so that it reads on from the name, as in "<name> is an array where
// one instance is expected (an embedded <class> instance is expected)".
void Refuse(const char* name, const char* className, const QString& why) {
    QString text;
    text.Format("%s %s (an embedded %s instance is expected)", name, why.c_str(), className);
    RefuseArgument(text);
}

CMPIData Arg(const CMPIArgs* in, const char* name, bool& given) {
    CMPIStatus rc{CMPI_RC_OK, nullptr};
    const CMPIData d = in && in->ft ? in->ft->getArg(in, name, &rc) : CMPIData{CMPI_null, CMPI_notFound, {}};
    given = rc.rc == CMPI_RC_OK && d.type != CMPI_null && !(d.state & CMPI_nullValue);
    return d;
}

}  // namespace

// `why` must be empty on entry, since the general reason below is set only when no helper left
// one. On failure `out` may already hold the properties written so far.
bool EmbeddedInstanceText(const CMPIInstance* inst, VyxCIMEmbeddedInstance& out, QString& why) {
    CMPIObjectPath* path = inst && inst->ft ? inst->ft->getObjectPath(inst, nullptr) : nullptr;
    const QString cls = path && path->ft ? StringText(path->ft->getClassName(path, nullptr)) : QString();
    if (cls.IsEmpty()) {
        why = "holds an instance without a class name";
        return false;
    }
    out = VyxCIMEmbeddedInstance(cls.c_str());
    const CMPICount n = inst->ft->getPropertyCount(inst, nullptr);
    for (CMPICount i = 0; i < n; ++i) {
        CMPIString* name = nullptr;
        const CMPIData d = inst->ft->getPropertyAt(inst, i, &name, nullptr);
        if (d.state & CMPI_nullValue || d.type == CMPI_null) continue;  // as if not given
        const QString propertyName = StringText(name);
        if (!PropertyText(out, propertyName.c_str(), d, why)) {
            if (why.IsEmpty()) why.Format("holds property %s, which cannot be written as text", propertyName.c_str());
            return false;
        }
    }
    return true;
}

// `text` is set only when the answer is Read, and an absent argument notes no refusal.
EmbeddedArgument ReadEmbeddedArgument(const CMPIArgs* in, const char* name, const char* className, QString& text) {
    bool given = false;
    const CMPIData d = Arg(in, name, given);
    if (!given) return EmbeddedArgument::Absent;
    QString why;
    if (d.type & CMPI_ARRAY) {
        why = "is an array where one instance is expected";
    } else if (ElementText(d, text, why)) {
        return EmbeddedArgument::Read;
    }
    Refuse(name, className, why);
    return EmbeddedArgument::Unreadable;
}

EmbeddedArgument ReadEmbeddedArgument(const CMPIArgs* in, const char* name, const char* className,
                                      std::vector<QString>& texts) {
    bool given = false;
    const CMPIData d = Arg(in, name, given);
    if (!given) return EmbeddedArgument::Absent;
    QString why;
    // Cleared only once the argument is known to be given: Absent leaves the caller's texts as
    // they were, while Unreadable may leave the elements read before the bad one.
    texts.clear();
    if (!(d.type & CMPI_ARRAY)) {
        why = "is one value where an array is expected";
    } else {
        const CMPIArray* array = d.value.array;
        const CMPICount n = array && array->ft ? array->ft->getSize(array, nullptr) : 0;
        // Stops at the first unreadable element, since `why` is then set. An empty array skips the
        // loop and is answered as Read with no texts.
        for (CMPICount i = 0; i < n && why.IsEmpty(); ++i) {
            CMPIData e = array->ft->getElementAt(array, i, nullptr);
            // The array's own type decides how each element is read, whatever type the element
            // itself reports.
            e.type = d.type & ~CMPI_ARRAY;
            QString text, elementWhy;
            if (e.state & CMPI_nullValue)
                elementWhy = "is null";
            else if (ElementText(e, text, elementWhy))
                texts.push_back(text);
            // Elements are counted from 1 for the client: a null at index 1 gives "element 2 is
            // null".
            if (!elementWhy.IsEmpty()) why.Format("element %u %s", static_cast<unsigned>(i + 1), elementWhy.c_str());
        }
        if (why.IsEmpty()) return EmbeddedArgument::Read;
    }
    Refuse(name, className, why);
    return EmbeddedArgument::Unreadable;
}

// A note stays on its thread until TakeArgumentRefusal clears it, and holds off later ones until
// then; so it has to be taken before the thread serves another call.
void RefuseArgument(const QString& description) {
    if (tRefused) return;
    tRefused = true;
    tRefusal = description;
}

bool TakeArgumentRefusal(QString& description) {
    // `description` is left untouched when nothing was refused.
    if (!tRefused) return false;
    description = tRefusal;
    tRefused = false;
    tRefusal = QString();
    return true;
}
