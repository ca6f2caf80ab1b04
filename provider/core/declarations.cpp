#include "provider/core/declarations.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>

namespace declared_rows {

constexpr CMPIType CmpiTypeOf(const char* type, bool array) {
    const struct {
        const char* name;
        CMPIType type;
    } types[] = {{"boolean", CMPI_boolean}, {"uint8", CMPI_uint8},     {"uint16", CMPI_uint16}, {"uint32", CMPI_uint32},
                 {"uint64", CMPI_uint64},   {"sint8", CMPI_sint8},     {"sint16", CMPI_sint16}, {"sint32", CMPI_sint32},
                 {"sint64", CMPI_sint64},   {"real32", CMPI_real32},   {"real64", CMPI_real64}, {"string", CMPI_string},
                 {"char16", CMPI_char16},   {"datetime", CMPI_dateTime}, {"reference", CMPI_ref}};
    for (const auto& t : types) {
        const char* a = t.name;
        const char* b = type;
        while (*a && *a == *b) ++a, ++b;
        if (!*a && !*b) return array ? static_cast<CMPIType>(t.type | CMPI_ARRAY) : t.type;
    }
    return CMPI_null;
}

#define QVU_DECLARED(cls, method, name, type, array, embedded, writable, valueMap, minValue, maxValue, maxLen, any, form) \
    {cls,      method,   name,     type,   array != 0, embedded != 0, writable != 0, CmpiTypeOf(type, array != 0), \
     valueMap, minValue, maxValue, maxLen, any,      form},
const Declared kRows[] = {
#include "declared_types.inc"
};
#undef QVU_DECLARED

std::string Lower(const char* s) {
    std::string out(s ? s : "");
    for (char& c : out) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return out;
}

std::string KeyOf(const char* cls, const char* method, const char* name) {
    return Lower(cls) + '\n' + Lower(method) + '\n' + Lower(name);
}

const Declared* Find(const char* cls, const char* method, const char* name) {
    static const std::map<std::string, const Declared*> index = [] {
        std::map<std::string, const Declared*> m;
        for (const Declared& d : kRows) m.emplace(KeyOf(d.cls, d.method, d.name), &d);
        return m;
    }();
    const auto it = index.find(KeyOf(cls, method, name));
    return it == index.end() ? nullptr : it->second;
}

// Whether a class (`method` empty) or a method of a class with IN parameters is declared.
bool IsDeclared(const char* cls, const char* method) {
    static const std::set<std::string> declared = [] {
        std::set<std::string> s;
        for (const Declared& d : kRows) {
            s.insert(Lower(d.cls));
            if (*d.method) s.insert(Lower(d.cls) + '\n' + Lower(d.method));
        }
        return s;
    }();
    return declared.count(Lower(cls) + (method && *method ? '\n' + Lower(method) : std::string())) != 0;
}

}  // namespace declared_rows

using declared_rows::Find;
using declared_rows::kRows;

const Declared* DeclaredProperty(const char* cls, const char* name) { return Find(cls, "", name); }

bool DeclaredClass(const char* cls) { return cls && declared_rows::IsDeclared(cls, ""); }

bool DeclaredMethod(const char* cls, const char* method) {
    return cls && method && *method && declared_rows::IsDeclared(cls, method);
}

const Declared* DeclaredParameter(const char* cls, const char* method, const char* name) {
    return method && *method ? Find(cls, method, name) : nullptr;
}

std::size_t DeclaredMaxLen(const Declared* d) {
    if (!d || !d->maxLen || !*d->maxLen) return 0;
    return static_cast<std::size_t>(std::strtoull(d->maxLen, nullptr, 10));
}

const Declared* DeclaredRows(std::size_t& count) {
    count = sizeof kRows / sizeof kRows[0];
    return kRows;
}
