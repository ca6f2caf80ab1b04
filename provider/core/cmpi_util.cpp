/*
 * Converts between C++ values and the typed values of the CMPI interface, in both directions, for
 * instance properties and method arguments. A read fetches a CMPIData together with its status,
 * and a reader checks both before it writes the result. A write passes a value with its type code
 * to the setter; arrays, CMPIString objects and datetimes must first be made by a broker, which
 * CurrentBroker takes from the back of a mutex-guarded stack. So a broker has to be pushed before
 * such a write, or MakeObjectPath, can succeed, while plain numbers, booleans and chars need none.
 * The remaining helpers cover object paths, ids, host name, file size and text decoding.
 */
#include "provider/core/cmpi_util.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "provider/core/support/QarnTimer.h"

// Static, so one stack serves all threads; PushBroker, PopBroker and CurrentBroker each take
// mStackMutex for their access.
std::vector<const CMPIBroker*> VyxCmpiProviderUtil::mBrokerStack;
CMutex VyxCmpiProviderUtil::mStackMutex;

namespace {

using Util = VyxCmpiProviderUtil;

constexpr std::uint64_t kIntervalLimit = 31536000000000ull;  // 365 days in microseconds

// The status starts as failed, so a null instance looks to the readers like a property that could
// not be fetched, and they need no null test of their own.
CMPIData ReadProperty(const CMPIInstance* inst, const char* name, CMPIStatus& rc) {
    rc = {CMPI_RC_ERR_FAILED, nullptr};
    if (!inst || !inst->ft) return CMPIData{CMPI_null, CMPI_notFound, {}};
    return inst->ft->getProperty(inst, name, &rc);
}

// Keeps the same contract as ReadProperty, which lets properties and arguments share one set of
// readers.
CMPIData ReadArg(const CMPIArgs* args, const char* name, CMPIStatus& rc) {
    rc = {CMPI_RC_ERR_FAILED, nullptr};
    if (!args || !args->ft) return CMPIData{CMPI_null, CMPI_notFound, {}};
    return args->ft->getArg(args, name, &rc);
}

// Number and boolean readers test the type only; the value field is taken as it is.
template <typename T>
bool ReadNumber(const CMPIData& d, const CMPIStatus& rc, CMPIType type, T& out) {
    // The type must match exactly, with no widening: a CMPI_uint16 value read into a 32-bit result
    // answers false and leaves `out` as it was.
    if (rc.rc != CMPI_RC_OK || d.type != type) return false;
    switch (type) {
        case CMPI_uint64: out = static_cast<T>(d.value.uint64); break;
        case CMPI_uint32: out = static_cast<T>(d.value.uint32); break;
        case CMPI_uint16: out = static_cast<T>(d.value.uint16); break;
        case CMPI_uint8: out = static_cast<T>(d.value.uint8); break;
        default: return false;
    }
    return true;
}

bool ReadBool(const CMPIData& d, const CMPIStatus& rc, bool& out) {
    if (rc.rc != CMPI_RC_OK || d.type != CMPI_boolean) return false;
    out = d.value.boolean != 0;
    return true;
}

// Hands out the pointer held in the data without cloning it, so the caller gets no object of its
// own. A null value answers false and leaves `out` unchanged.
bool ReadRef(const CMPIData& d, const CMPIStatus& rc, CMPIObjectPath*& out) {
    if (rc.rc != CMPI_RC_OK || d.type != CMPI_ref || (d.state & CMPI_nullValue) || !d.value.ref)
        return false;
    out = d.value.ref;
    return true;
}

// The characters of a string or chars value; null when the value holds none.
const char* TextOf(const CMPIData& d) {
    // The null state is tested before the value, and the type then decides which member of the
    // union may be read.
    if (d.state & CMPI_nullValue) return nullptr;
    if (d.type == CMPI_chars) return d.value.chars;
    if (d.type == CMPI_string && d.value.string && d.value.string->ft)
        return d.value.string->ft->getCharPtr(d.value.string, nullptr);
    return nullptr;
}

bool ReadText(const CMPIData& d, const CMPIStatus& rc, bool acceptChars, QarnString& out) {
    if (rc.rc != CMPI_RC_OK) return false;
    // Once the type has passed here, a null from TextOf means that there is no text to give; the
    // reader then answers false and keeps the old `out` instead of emptying it.
    if (d.type != CMPI_string && !(acceptChars && d.type == CMPI_chars)) return false;
    const char* text = TextOf(d);
    if (!text) return false;
    out = text;
    return true;
}

// Walks the elements of an array value of the expected type; visit answers false to stop.
template <typename Visit>
bool ForEachElement(const CMPIData& d, bool typeOk, unsigned* expectCount, Visit visit) {
    // `typeOk` carries the caller's type test and comes first, because the value is a union and
    // its array member means something only for array types.
    if (!typeOk || (d.state & CMPI_nullValue) || !d.value.array || !d.value.array->ft) return false;
    CMPIArray* ar = d.value.array;
    CMPIStatus rc{CMPI_RC_OK, nullptr};
    CMPICount n = ar->ft->getSize(ar, &rc);
    if (rc.rc != CMPI_RC_OK) return false;
    // With an expected count the size must be equal, not just large enough: for 16, arrays of 15
    // and 17 elements are both refused before the first visit.
    if (expectCount && n != *expectCount) return false;
    for (CMPICount i = 0; i < n; ++i) {
        CMPIData e = ar->ft->getElementAt(ar, i, &rc);
        // A failure here comes after earlier elements were visited, so on false the caller's
        // result may be partly filled. An empty array makes no visits and answers true.
        if (rc.rc != CMPI_RC_OK || !visit(i, e)) return false;
    }
    return true;
}

template <typename T>
bool ReadNumbers(const CMPIData& d, CMPIType arrayType, std::vector<T>& out) {
    // A wrong type returns before the clear and leaves `out` untouched; a null array of the right
    // type answers false with `out` already emptied.
    if (d.type != arrayType) return false;
    out.clear();
    return ForEachElement(d, true, nullptr, [&](CMPICount, const CMPIData& e) {
        // Elements are read through the union member that belongs to the array's type code; the
        // type of each single element is not looked at.
        switch (arrayType) {
            case CMPI_uint8A: out.push_back(static_cast<T>(e.value.uint8)); break;
            case CMPI_uint16A: out.push_back(static_cast<T>(e.value.uint16)); break;
            case CMPI_uint32A: out.push_back(static_cast<T>(e.value.uint32)); break;
            case CMPI_real32A: out.push_back(static_cast<T>(e.value.real32)); break;
            default: return false;
        }
        return true;
    });
}

void SetValue(const CMPIInstance* inst, const char* name, const CMPIValue& v, CMPIType type) {
    // A null instance is skipped silently, and the setter's status is dropped, so callers cannot
    // tell whether the property was stored.
    if (inst && inst->ft) inst->ft->setProperty(inst, name, &v, type);
}

// True says that the argument was handed to addArg, not that addArg accepted it. `v` may be null,
// which the null-value writer uses together with CMPI_null.
bool AddArg(CMPIArgs* args, const char* name, const CMPIValue* v, CMPIType type) {
    if (!args || !args->ft) return false;
    args->ft->addArg(args, name, v, type);
    return true;
}

// Makes an array through the current broker and fills it; null when there is no broker or the
// broker cannot make one.
template <typename T, typename Fill>
CMPIArray* NewArray(size_t count, CMPIType elementType, const T&, Fill fill) {
    // The broker is looked up once and passed on to `fill`, so elements that need objects of their
    // own are made by the same broker as the array.
    const CMPIBroker* b = Util::CurrentBroker();
    if (!b) return nullptr;
    CMPIStatus rc{CMPI_RC_OK, nullptr};
    CMPIArray* ar = b->eft->newArray(b, static_cast<CMPICount>(count), elementType, &rc);
    if (!ar) return nullptr;
    // `fill` stores the element itself and may leave one out without shifting the others, since
    // each index is given explicitly. A count of zero yields an empty array, not null.
    for (size_t i = 0; i < count; ++i) fill(b, ar, static_cast<CMPICount>(i));
    return ar;
}

template <typename V>
CMPIArray* NumberArray(const V& values, CMPIType elementType) {
    // `elementType` selects the union member and is also the code given to newArray and
    // setElementAt, so the three cannot disagree. Capturing by reference is fine because NewArray
    // runs the lambda before it returns.
    return NewArray(values.size(), elementType, values, [&](const CMPIBroker*, CMPIArray* ar, CMPICount i) {
        CMPIValue v{};
        switch (elementType) {
            case CMPI_uint8: v.uint8 = static_cast<CMPIUint8>(values[i]); break;
            case CMPI_uint16: v.uint16 = static_cast<CMPIUint16>(values[i]); break;
            case CMPI_uint32: v.uint32 = static_cast<CMPIUint32>(values[i]); break;
            case CMPI_real32: v.real32 = static_cast<CMPIReal32>(values[i]); break;
            default: break;
        }
        ar->ft->setElementAt(ar, i, &v, elementType);
    });
}

// The property is set to the array even when the broker could not make it.
void SetArrayProperty(const CMPIInstance* inst, const char* name, CMPIArray* ar, CMPIType arrayType) {
    CMPIValue v{};
    v.array = ar;
    SetValue(inst, name, v, arrayType);
}

bool AddArrayArg(CMPIArgs* args, const char* name, CMPIArray* ar, CMPIType arrayType) {
    // Unlike SetArrayProperty, a missing array stops here: no argument is added and the caller
    // gets false.
    if (!ar) return false;
    CMPIValue v{};
    v.array = ar;
    return AddArg(args, name, &v, arrayType);
}

// Indexed by the ErrorStatus value, so the order must follow the enum: 17 entries for codes 0 to
// 16, where 9 (ES_DeviceBusy) gives "Device is busy." A new text belongs at the position of its
// code.
const char* const kErrorTexts[] = {
    "No error.",
    "Operation Failed.",
    "",
    "Object expired.",
    "Access Denied.",
    "Failed to open object in the path.",
    "Remove object failed: object cannot be found.",
    "Job was terminated.",
    "Device driver was not loaded.",
    "Device is busy.",
    "HXAPI failed to initialize diag.",
    "HXAPI failed to suspend driver.",
    "HXAPI failed to resume driver.",
    "HXAPI failed to uninitialize diag.",
    "HXAPI run diag test failed.",
    "Firmware Upgrade failed.",
    "Reboot Required.",
};

}  // namespace

// Each push needs one PopBroker when the work is done; until then this broker, or one pushed after
// it, is what CurrentBroker returns.
void VyxCmpiProviderUtil::PushBroker(const CMPIBroker* broker) {
    mStackMutex.Lock(QARN_INFINITE);
    mBrokerStack.push_back(broker);
    mStackMutex.Unlock();
}

void VyxCmpiProviderUtil::PopBroker() {
    mStackMutex.Lock(QARN_INFINITE);
    // A pop on an empty stack does nothing, since pop_back on an empty vector is undefined.
    if (!mBrokerStack.empty()) mBrokerStack.pop_back();
    mStackMutex.Unlock();
}

const CMPIBroker* VyxCmpiProviderUtil::CurrentBroker() {
    mStackMutex.Lock(QARN_INFINITE);
    // The pointer is copied under the lock and used after it is released, so the mutex is not held
    // during calls into the broker.
    const CMPIBroker* b = mBrokerStack.empty() ? nullptr : mBrokerStack.back();
    mStackMutex.Unlock();
    return b;
}

// ---- readers ----

bool Util::GetInstanceProperty(const CMPIInstance* inst, const char* name, std::uint64_t& out) {
    CMPIStatus rc;
    CMPIData d = ReadProperty(inst, name, rc);
    // A 64-bit property may also arrive as a datetime, the form written with asDateTime. Its
    // binary form is a microsecond count for an interval and a point in time alike, so `out` does
    // not tell which it was. The argument reader for this type has no such branch.
    if (rc.rc == CMPI_RC_OK && d.type == CMPI_dateTime) {
        if ((d.state & CMPI_nullValue) || !d.value.dateTime) return false;
        out = d.value.dateTime->ft->getBinaryFormat(d.value.dateTime, nullptr);
        return true;
    }
    return ReadNumber(d, rc, CMPI_uint64, out);
}

// One property reader and one argument reader, each answering its rule on the value read.
#define QVU_READERS(T, propertyRule, argRule)                                               \
    bool Util::GetInstanceProperty(const CMPIInstance* inst, const char* name, T& out) {     \
        CMPIStatus rc;                                                                      \
        CMPIData d = ReadProperty(inst, name, rc);                                          \
        return propertyRule;                                                                \
    }                                                                                       \
    bool Util::GetMethodParam(const CMPIArgs* args, const char* name, T& out) {             \
        CMPIStatus rc;                                                                      \
        CMPIData d = ReadArg(args, name, rc);                                               \
        return argRule;                                                                     \
    }
// Each line defines a property reader and an argument reader. The rules are expressions over the
// macro's own `d`, `rc` and `out`, so those names must stay in step. The vector rules test `rc`
// themselves because GetArray sees only the data. The 64-bit type stays outside, as its property
// side also takes datetimes.
QVU_READERS(std::uint32_t, ReadNumber(d, rc, CMPI_uint32, out), ReadNumber(d, rc, CMPI_uint32, out))
QVU_READERS(std::uint16_t, ReadNumber(d, rc, CMPI_uint16, out), ReadNumber(d, rc, CMPI_uint16, out))
QVU_READERS(std::uint8_t, ReadNumber(d, rc, CMPI_uint8, out), ReadNumber(d, rc, CMPI_uint8, out))
QVU_READERS(bool, ReadBool(d, rc, out), ReadBool(d, rc, out))
QVU_READERS(CMPIObjectPath*, ReadRef(d, rc, out), ReadRef(d, rc, out))
// Properties take chars as well as string; arguments take string only.
QVU_READERS(QarnString, ReadText(d, rc, true, out), ReadText(d, rc, false, out))
QVU_READERS(std::vector<std::uint8_t>, rc.rc == CMPI_RC_OK && GetArray(d, out), rc.rc == CMPI_RC_OK && GetArray(d, out))
QVU_READERS(std::vector<std::uint16_t>, rc.rc == CMPI_RC_OK && GetArray(d, out), rc.rc == CMPI_RC_OK && GetArray(d, out))
#undef QVU_READERS

bool Util::GetMethodParam(const CMPIArgs* args, const char* name, std::uint64_t& out) {
    CMPIStatus rc;
    CMPIData d = ReadArg(args, name, rc);
    return ReadNumber(d, rc, CMPI_uint64, out);
}

// Readers of one side only.
#define QVU_PROPERTY_READER(V)                                                            \
    bool Util::GetInstanceProperty(const CMPIInstance* inst, const char* name, V& out) {   \
        CMPIStatus rc;                                                                    \
        CMPIData d = ReadProperty(inst, name, rc);                                        \
        return rc.rc == CMPI_RC_OK && GetArray(d, out);                                   \
    }
QVU_PROPERTY_READER(std::vector<float>)
QVU_PROPERTY_READER(std::vector<std::uint32_t>)
QVU_PROPERTY_READER(std::vector<QarnString>)
#undef QVU_PROPERTY_READER

bool Util::GetMethodParam(const CMPIArgs* args, const char* name, std::vector<CMPIObjectPath*>& out) {
    CMPIStatus rc;
    CMPIData d = ReadArg(args, name, rc);
    return rc.rc == CMPI_RC_OK && GetArray(d, out);
}

bool Util::GetMethodParam(const CMPIArgs* args, const char* name, std::vector<QarnString>& out) {
    CMPIStatus rc;
    CMPIData d = ReadArg(args, name, rc);
    // Arguments accept string arrays only; properties also take chars arrays.
    return rc.rc == CMPI_RC_OK && d.type == CMPI_stringA && GetArray(d, out);
}

bool Util::GetMethodParam(const CMPIArgs* args, const char* name, unsigned char* buffer,
                          unsigned length) {
    CMPIStatus rc;
    CMPIData d = ReadArg(args, name, rc);
    return rc.rc == CMPI_RC_OK && GetArray(d, buffer, length);
}

bool Util::GetArray(const CMPIData& d, unsigned char* buffer, unsigned length) {
    // Passing &length makes any other element count fail before the first write, which keeps `i`
    // inside the buffer.
    return ForEachElement(d, d.type == CMPI_uint8A, &length, [&](CMPICount i, const CMPIData& e) {
        buffer[i] = e.value.uint8;
        return true;
    });
}

bool Util::GetArray(const CMPIData& d, std::vector<std::uint8_t>& out) { return ReadNumbers(d, CMPI_uint8A, out); }
bool Util::GetArray(const CMPIData& d, std::vector<float>& out) { return ReadNumbers(d, CMPI_real32A, out); }
bool Util::GetArray(const CMPIData& d, std::vector<std::uint32_t>& out) { return ReadNumbers(d, CMPI_uint32A, out); }
bool Util::GetArray(const CMPIData& d, std::vector<std::uint16_t>& out) { return ReadNumbers(d, CMPI_uint16A, out); }

bool Util::GetArray(const CMPIData& d, std::vector<CMPIObjectPath*>& out) {
    if (d.type != CMPI_refA) return false;
    out.clear();
    return ForEachElement(d, true, nullptr, [&](CMPICount, const CMPIData& e) {
        // Stores the array's own pointers, not clones; the vector owns none of the paths.
        out.push_back(e.value.ref);
        return true;
    });
}

bool Util::GetArray(const CMPIData& d, std::vector<QarnString>& out) {
    if (d.type != CMPI_stringA && d.type != CMPI_charsA) return false;
    out.clear();
    return ForEachElement(d, true, nullptr, [&](CMPICount, const CMPIData& e) {
        const char* text = TextOf(e);
        // An element without text becomes an empty string instead of being dropped, so positions
        // in `out` match those in the array. A single value without text, by contrast, makes
        // ReadText fail.
        out.push_back(QarnString(text ? text : ""));
        return true;
    });
}

// ---- instance writers ----

void Util::SetInstanceProperty(const CMPIInstance* inst, const char* name, std::uint64_t value) {
    CMPIValue v{};
    v.uint64 = value;
    SetValue(inst, name, v, CMPI_uint64);
}

void Util::SetInstanceProperty(const CMPIInstance* inst, const char* name, std::uint64_t value,
                               bool asDateTime) {
    if (!asDateTime) return SetInstanceProperty(inst, name, value);
    const CMPIBroker* b = CurrentBroker();
    // A datetime is an object only a broker can make, so without one the property is left unset.
    if (!b) return;
    CMPIValue v{};
    // The third argument marks an interval. 60,000,000 is below the limit and becomes an interval
    // of one minute; 31,536,000,000,000 itself is no longer below it and becomes a point in time.
    v.dateTime = b->eft->newDateTimeFromBinary(b, value, value < kIntervalLimit, nullptr);
    if (v.dateTime) SetValue(inst, name, v, CMPI_dateTime);
}

void Util::SetInstanceProperty(const CMPIInstance* inst, const char* name, std::uint32_t value) {
    CMPIValue v{};
    v.uint32 = value;
    SetValue(inst, name, v, CMPI_uint32);
}

void Util::SetInstanceProperty(const CMPIInstance* inst, const char* name, std::uint16_t value) {
    CMPIValue v{};
    v.uint16 = value;
    SetValue(inst, name, v, CMPI_uint16);
}

void Util::SetInstanceProperty(const CMPIInstance* inst, const char* name, std::uint8_t value) {
    CMPIValue v{};
    v.uint8 = value;
    SetValue(inst, name, v, CMPI_uint8);
}

void Util::SetInstanceProperty(const CMPIInstance* inst, const char* name, bool value) {
    CMPIValue v{};
    v.boolean = value ? 1 : 0;
    SetValue(inst, name, v, CMPI_boolean);
}

void Util::SetInstanceProperty(const CMPIInstance* inst, const char* name, const char* value) {
    // Bypasses SetValue, which passes the address of a CMPIValue; for CMPI_chars the setter
    // expects the text pointer in that place.
    if (inst && inst->ft) inst->ft->setProperty(inst, name, CharsValue(value), CMPI_chars);
}

void Util::SetInstanceProperty(const CMPIInstance* inst, const char* name, const QarnString& value) {
    QarnString copy = value;
    SetInstanceProperty(inst, name, copy.c_str());
}

void Util::SetInstanceProperty(const CMPIInstance* inst, const char* name,
                               const std::vector<std::uint8_t>& value) {
    SetArrayProperty(inst, name, NumberArray(value, CMPI_uint8), CMPI_uint8A);
}

void Util::SetInstanceProperty(const CMPIInstance* inst, const char* name, const unsigned char* buffer,
                               unsigned length) {
    // A null buffer leaves the property as it was, whereas the argument writer turns one into an
    // empty array.
    if (!buffer) return;
    SetInstanceProperty(inst, name, std::vector<std::uint8_t>(buffer, buffer + length));
}

void Util::SetInstanceProperty(const CMPIInstance* inst, const char* name,
                               const std::vector<std::uint16_t>& value) {
    SetArrayProperty(inst, name, NumberArray(value, CMPI_uint16), CMPI_uint16A);
}

void Util::SetInstanceProperty(const CMPIInstance* inst, const char* name,
                               const std::vector<std::uint32_t>& value) {
    SetArrayProperty(inst, name, NumberArray(value, CMPI_uint32), CMPI_uint32A);
}

void Util::SetInstanceProperty(const CMPIInstance* inst, const char* name, const std::vector<float>& value) {
    SetArrayProperty(inst, name, NumberArray(value, CMPI_real32), CMPI_real32A);
}

void Util::SetInstanceProperty(const CMPIInstance* inst, const char* name,
                               const std::vector<CMPIInstance*>& value) {
    CMPIArray* ar = NewArray(value.size(), CMPI_instance, value, [&](const CMPIBroker*, CMPIArray* a, CMPICount i) {
        CMPIValue v{};
        // The elements are the caller's instance pointers as given; no clone is made here.
        v.inst = value[i];
        a->ft->setElementAt(a, i, &v, CMPI_instance);
    });
    SetArrayProperty(inst, name, ar, CMPI_instanceA);
}

void Util::SetInstanceProperty(const CMPIInstance* inst, const char* name,
                               const std::vector<QarnString>& value) {
    CMPIArray* ar = NewArray(value.size(), CMPI_string, value, [&](const CMPIBroker* b, CMPIArray* a, CMPICount i) {
        CMPIValue v{};
        // CMPI_string elements must be CMPIString objects, hence the use of the broker handed in
        // by NewArray. If one cannot be made, its element is skipped and the others keep their
        // positions.
        v.string = b->eft->newString(b, value[i].c_str(), nullptr);
        if (v.string) a->ft->setElementAt(a, i, &v, CMPI_string);
    });
    SetArrayProperty(inst, name, ar, CMPI_stringA);
}

void Util::SetInstancePropertyNull(const CMPIInstance* inst, const char* name) {
    if (inst && inst->ft) inst->ft->setProperty(inst, name, nullptr, CMPI_null);
}

// ---- argument writers ----

bool Util::SetMethodParam(CMPIArgs* args, const char* name) { return AddArg(args, name, nullptr, CMPI_null); }

// `field` is the union member written and `code` tells the receiver which member to read, so the
// two must name the same type.
#define QVU_NUMBER_ARG_WRITER(T, field, code)                                    \
    bool Util::SetMethodParam(CMPIArgs* args, const char* name, T value) {       \
        CMPIValue v{};                                                           \
        v.field = value;                                                         \
        return AddArg(args, name, &v, code);                                     \
    }
QVU_NUMBER_ARG_WRITER(std::uint64_t, uint64, CMPI_uint64)
QVU_NUMBER_ARG_WRITER(std::uint32_t, uint32, CMPI_uint32)
QVU_NUMBER_ARG_WRITER(std::uint16_t, uint16, CMPI_uint16)
QVU_NUMBER_ARG_WRITER(std::uint8_t, uint8, CMPI_uint8)
#undef QVU_NUMBER_ARG_WRITER

bool Util::SetMethodParam(CMPIArgs* args, const char* name, bool value) {
    CMPIValue v{};
    v.boolean = value ? 1 : 0;
    return AddArg(args, name, &v, CMPI_boolean);
}

bool Util::SetMethodParam(CMPIArgs* args, const char* name, const QarnString& value) {
    return AddArg(args, name, CharsValue(value.c_str()), CMPI_chars);
}

bool Util::SetMethodParam(CMPIArgs* args, const char* name, const CMPIObjectPath* value) {
    // A missing path, or one without a handle, is refused before anything is added.
    if (!value || !value->hdl) return false;
    CMPIValue v{};
    // The cast is needed only because the union's `ref` member is a non-const pointer; the path is
    // not changed here.
    v.ref = const_cast<CMPIObjectPath*>(value);
    return AddArg(args, name, &v, CMPI_ref);
}

bool Util::SetMethodParam(CMPIArgs* args, const char* name, const unsigned char* buffer, unsigned length) {
    // A null buffer counts as zero bytes whatever `length` says, so an empty array is added.
    std::vector<std::uint8_t> bytes(buffer, buffer + (buffer ? length : 0));
    return AddArrayArg(args, name, NumberArray(bytes, CMPI_uint8), CMPI_uint8A);
}

bool Util::SetMethodParam(CMPIArgs* args, const char* name, const std::vector<QarnString>& value) {
    CMPIArray* ar = NewArray(value.size(), CMPI_chars, value, [&](const CMPIBroker*, CMPIArray* a, CMPICount i) {
        // Argument lists go out as chars, unlike string-list properties, which use CMPI_string.
        // Each element is therefore the text pointer itself and no CMPIString is made.
        a->ft->setElementAt(a, i, CharsValue(value[i].c_str()), CMPI_chars);
    });
    return AddArrayArg(args, name, ar, CMPI_charsA);
}

bool Util::SetMethodParam(CMPIArgs* args, const char* name, const std::vector<CMPIObjectPath*>& value) {
    CMPIArray* ar = NewArray(value.size(), CMPI_ref, value, [&](const CMPIBroker*, CMPIArray* a, CMPICount i) {
        CMPIValue v{};
        v.ref = value[i];
        a->ft->setElementAt(a, i, &v, CMPI_ref);
    });
    return AddArrayArg(args, name, ar, CMPI_refA);
}

// ---- object paths ----

bool Util::GetRefKey(const CMPIObjectPath* path, const char* key, QarnString& out) {
    if (!path || !path->ft) return false;
    CMPIStatus rc{CMPI_RC_OK, nullptr};
    CMPIData d = path->ft->getKey(path, key, &rc);
    if (rc.rc != CMPI_RC_OK) return false;
    // Accepts both text types, including the chars that MakeObjectPath writes. A key of another
    // type, such as a number, answers false.
    return ReadText(d, rc, true, out);
}

bool Util::GetRefClassName(const CMPIObjectPath* path, QarnString& out) {
    if (!path || !path->ft) return false;
    CMPIString* cn = path->ft->getClassName(path, nullptr);
    const char* text = cn && cn->ft ? cn->ft->getCharPtr(cn, nullptr) : nullptr;
    // `out` is assigned only once a text was obtained, so a failure keeps its former content.
    if (!text) return false;
    out = text;
    return true;
}

bool Util::MakeObjectPath(const char* nameSpace, const char* className,
                          const std::map<QarnString, QarnString>& keys, CMPIObjectPath*& out) {
    const CMPIBroker* b = CurrentBroker();
    if (!b) return false;
    CMPIObjectPath* op = b->eft->newObjectPath(b, nameSpace, className, nullptr);
    if (!op) return false;
    for (const auto& [k, val] : keys) {
        // Every key is written as chars, whatever type the class declares for it, and keys are
        // added in the map's sorted order.
        op->ft->addKey(op, k.c_str(), CharsValue(val.c_str()), CMPI_chars);
    }
    // Set only after all keys were added; on the false returns above, `out` keeps its old value.
    out = op;
    return true;
}

// ---- other services ----

void Util::GenerateID(QarnString& out) {
    // The clock is read once so that both halves belong to the same instant. A stamp of
    // 1,700,000,000,123,456 microseconds splits into 1700000000 and 123456 and gives
    // "6553F100-0001E240".
    std::uint64_t now = GetTimeStamp();
    out.Format("%08X-%08X", static_cast<unsigned>(now / 1000000), static_cast<unsigned>(now % 1000000));
}

std::uint64_t Util::GetTimeStamp() { return QarnTimer::GetTimeStamp(); }

QarnString Util::CSName() {
    char name[500];
    // The result of gethostname is not tested, so the zeroed buffer provides an empty name if the
    // call fails without writing.
    std::memset(name, 0, sizeof name);
    gethostname(name, sizeof name);
    // A name cut to fit the buffer may come back without a terminator, so the last byte is set in
    // any case.
    name[sizeof name - 1] = '\0';
    return QarnString(name);
}

void Util::GetRootPath(QarnString& out) { out = ""; }

int Util::GetFileSize(const char* path) {
    struct stat st;
    // -1 stands for a null path or a failed stat, which keeps both distinct from an empty file's
    // 0. As stat follows symbolic links, a link reports the size of its target.
    if (!path || stat(path, &st) != 0) return -1;
    return static_cast<int>(st.st_size);
}

bool Util::DecodeOctetString(const char* text, QarnString& out) {
    if (!text) return false;
    std::string s = text;
    // The prefix is optional and must go first, since the eight characters after it are parsed as
    // a decimal number and then removed. "0x000000064142" leaves "4142", which decodes to the two
    // bytes "AB".
    if (s.compare(0, 2, "0x") == 0) s.erase(0, 2);
    int length;
    if (std::sscanf(s.substr(0, 8).c_str(), "%d", &length) != 1) return false;
    s.erase(0, std::min<size_t>(8, s.size()));
    // Two hex digits make one byte, so an odd count is refused before anything is appended.
    if (s.size() % 2 != 0) return false;
    for (size_t i = 0; i < s.size(); i += 2) {
        unsigned byte;
        if (std::sscanf(s.substr(i, 2).c_str(), "%2x", &byte) != 1) return false;
        // Bytes are added to whatever `out` already holds. A bad pair further on answers false
        // with the earlier bytes already appended, so `out` is meaningful only on true.
        out.AppendChar(static_cast<char>(byte));
    }
    return true;
}

// Fills `out` from one of two text forms and returns the number of bytes written, at most 20; the
// rest of the array stays zero and longer input is cut off. A null text gives 20 zero bytes and 0.
unsigned Util::copy_key(unsigned char out[20], const char* text) {
    std::memset(out, 0, 20);
    if (!text) return 0;
    unsigned n = 0;
    // A first character from '!' to '/' marks plain text: it is dropped and what follows is copied
    // unchanged, so "/abc" gives 61 62 63 and returns 3. Hex digits start at 0x30, so a hex text
    // is never taken for this form.
    if (text[0] >= 0x21 && text[0] <= 0x2F) {
        for (const char* p = text + 1; *p && n < 20; ++p) out[n++] = static_cast<unsigned char>(*p);
        return n;
    }
    // Otherwise the text is read as hex pairs: "0a1b" gives 0A 1B and returns 2. Requiring both
    // characters ignores a lone last digit and keeps the loop from stepping past the terminator.
    for (const char* p = text; p[0] && p[1] && n < 20; p += 2) {
        unsigned byte;
        char pair[3] = {p[0], p[1], 0};
        // A pair that does not parse ends the copy; the bytes before it are kept and counted.
        if (std::sscanf(pair, "%2x", &byte) != 1) break;
        out[n++] = static_cast<unsigned char>(byte);
    }
    return n;
}

const char* Util::GetErrorDescription(unsigned status) {
    // `status` is unsigned, so the upper bound is the only check needed. Codes beyond the table,
    // such as ES_TerminatedUnexpectedly (57), take the fallback. The result is a string literal,
    // which the caller must not free.
    return status < std::size(kErrorTexts) ? kErrorTexts[status] : "";
}

CMPIStatus RefusedSetting(const std::string& why, CMPIrc rc) {
    const CMPIBroker* b = VyxCmpiProviderUtil::CurrentBroker();
    // Without a current broker the refusal still carries `rc`, only with a null message, so
    // callers must judge by the code and not by the text.
    return {rc, b ? b->eft->newString(b, why.c_str(), nullptr) : nullptr};
}
