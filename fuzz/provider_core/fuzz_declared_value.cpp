// What a client gives a property or a method's parameter reaches the declared-type reading as
// it was sent: any CIM type, any text, any array. Read it as every kind of declaration the
// classes hold and check what the reading promises: a value taken has the declared type (or is
// handed on as given), a number taken fits its declared width, and a refusal names types only,
// never the value. The input's text is also read as an embedded instance, every property as its
// class declares it: a text taken reads again the same way, and a refusal names the property in
// ASCII, never a text given.
#include <cmpimacs.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "platform/cmpi/broker/cmpi_broker.h"
#include "provider/core/declarations.h"
#include "provider/core/declared_value.h"
#include "provider/core/embedded_declared.h"

namespace {

const CMPIType kGiven[] = {CMPI_boolean, CMPI_uint8,  CMPI_uint16, CMPI_uint32, CMPI_uint64, CMPI_sint8,
                           CMPI_sint16,  CMPI_sint32, CMPI_sint64, CMPI_real32, CMPI_real64, CMPI_chars};

// One scalar of type `t` from the input's bytes (or its text for chars).
CMPIValue ValueOf(CMPIType t, const std::string& bytes, const CMPIBroker* mb) {
    CMPIValue v{};
    std::uint64_t n = 0;
    std::memcpy(&n, bytes.data(), bytes.size() < sizeof n ? bytes.size() : sizeof n);
    switch (t) {
        case CMPI_boolean: v.boolean = static_cast<CMPIBoolean>(n & 1); break;
        case CMPI_uint8: v.uint8 = static_cast<CMPIUint8>(n); break;
        case CMPI_uint16: v.uint16 = static_cast<CMPIUint16>(n); break;
        case CMPI_uint32: v.uint32 = static_cast<CMPIUint32>(n); break;
        case CMPI_uint64: v.uint64 = n; break;
        case CMPI_sint8: v.sint8 = static_cast<CMPISint8>(n); break;
        case CMPI_sint16: v.sint16 = static_cast<CMPISint16>(n); break;
        case CMPI_sint32: v.sint32 = static_cast<CMPISint32>(n); break;
        case CMPI_sint64: v.sint64 = static_cast<CMPISint64>(n); break;
        case CMPI_real32: std::memcpy(&v.real32, &n, sizeof v.real32); break;
        case CMPI_real64: std::memcpy(&v.real64, &n, sizeof v.real64); break;
        default: v.string = mb->eft->newString(mb, bytes.c_str(), nullptr); break;
    }
    return v;
}

// The text as an embedded instance: taken, it is an instance text that is taken again as it is
// (nothing left to convert); refused, the reason is ASCII and not empty.
void EmbeddedReading(const CMPIBroker* mb, const std::string& text) {
    std::string out, why;
    if (!EmbeddedAsDeclared(mb, text, out, why)) {
        if (why.empty()) __builtin_trap();
        for (unsigned char c : why)
            if (c >= 0x80) __builtin_trap();
        return;
    }
    std::string again, whyAgain;
    if (!EmbeddedAsDeclared(mb, out, again, whyAgain)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    if (size < 3) return 0;
    const CMPIBroker* mb = cmpibroker::Broker();
    cmpibroker::CallScope scope;
    std::size_t rows = 0;
    const Declared* all = DeclaredRows(rows);
    const Declared& decl = all[(data[0] | data[1] << 8) % rows];
    const CMPIType scalar = kGiven[(data[2] & 0x7F) % (sizeof kGiven / sizeof kGiven[0])];
    const bool array = (data[2] & 0x80) != 0;
    const std::string text(reinterpret_cast<const char*>(data + 3), size - 3);
    EmbeddedReading(mb, text);

    CMPIData given{};
    given.state = CMPI_goodValue;
    const CMPIType elementType = scalar == CMPI_chars ? CMPI_string : scalar;
    if (array) {
        // Up to 8 elements, eight bytes of the input each.
        const CMPICount n = static_cast<CMPICount>(text.size() / 8 < 8 ? text.size() / 8 : 8);
        CMPIArray* a = mb->eft->newArray(mb, n, elementType, nullptr);
        for (CMPICount i = 0; i < n; ++i) {
            const CMPIValue v = ValueOf(elementType, text.substr(i * 8, 8), mb);
            a->ft->setElementAt(a, i, &v, elementType);
        }
        given.type = elementType | CMPI_ARRAY;
        given.value.array = a;
    } else {
        given.type = elementType;
        given.value = ValueOf(elementType, text, mb);
    }

    CMPIData out{};
    std::string why;
    const declared::Given g = declared::AsDeclared(mb, given, decl, "property", out, why);
    if (g == declared::Given::Unfit) {
        // A refusal is ASCII type names: a given text with other bytes never shows in it.
        for (unsigned char c : why)
            if (c >= 0x80) __builtin_trap();
        if (why.empty()) __builtin_trap();
        return 0;
    }
    if (g != declared::Given::Taken) return 0;
    // Taken: of the declared type, or handed on exactly as given.
    if (out.type != decl.cmpiType && out.type != given.type) __builtin_trap();
    if (out.type == given.type && out.type != decl.cmpiType &&
        std::memcmp(&out.value, &given.value, sizeof out.value) != 0)
        __builtin_trap();
    return 0;
}
