#pragma once
// What the provider's class declarations (provider/classes/*.xml) say of each property and of each
// method's IN parameters, compiled in from the declarations themselves: the type a value given by
// a client is read as, whatever type the client sent, and the domain it is held to.
#include <cmpidt.h>

#include <cstddef>

struct Declared {
    const char* cls;
    const char* method;  // "" for a property
    const char* name;
    const char* type;    // the CIM type's name: "uint16", "string", "reference", ...
    bool array;
    bool embedded;       // a string that carries an embedded instance
    bool writable;       // the property's Write qualifier
    CMPIType cmpiType;   // the type as CMPI names it, with CMPI_ARRAY for an array
    // The domain beyond the type, as the standard qualifiers declare it ("" where none is):
    const char* valueMap;  // the ValueMap's entries joined by "|": numbers, ranges "a..b", "a..", ".."
    const char* minValue;  // MinValue and MaxValue of an integer, as written (decimal)
    const char* maxValue;
    const char* maxLen;    // MaxLen of a string, in bytes
    const char* anyValue;  // why the value is held to no domain beyond its type (AnyValue)
    const char* form;      // the form of a text (Form): "IPv4Address", "IPv6Address", "IPAddress"
};

// The property `name` of class `cls`, or null when the class declares none (names match in any
// case, as CIM names do).
const Declared* DeclaredProperty(const char* cls, const char* name);
// Whether the declarations declare class `cls` at all (any case): a class that is declared
// declares every property a client may give it.
bool DeclaredClass(const char* cls);
// Whether the declarations declare IN parameters of method `method` of class `cls`: such a method
// declares every parameter a client may give it.
bool DeclaredMethod(const char* cls, const char* method);
// The IN parameter `name` of method `method` of class `cls`, or null.
const Declared* DeclaredParameter(const char* cls, const char* method, const char* name);
// The MaxLen a declared text carries, for a writer that needs the bound itself (to name it in
// its own refusal, or to check a value that reaches it by another road); 0 when `d` is null or
// declares none.
std::size_t DeclaredMaxLen(const Declared* d);
// Every row, properties and IN parameters, in the declarations' order.
const Declared* DeclaredRows(std::size_t& count);
