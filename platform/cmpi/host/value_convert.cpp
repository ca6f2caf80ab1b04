/*
 * Translates scalars, arrays, object paths and instances between the cim model and CMPI data, in
 * both directions. One type table serves both ways; the scalar converters move a single value, and
 * ToCim and ToCmpi add null and array handling around them. Paths and instances run their keys and
 * properties through those two, and a reference or instance value leads back into the path and
 * instance converters, so nesting is handled by recursion. Objects bound for the provider are
 * created through the broker that Mb returns, so it has to be available before those calls.
 */
#include "platform/cmpi/host/value_convert.h"

#include <cmpimacs.h>

#include <limits>

#include "platform/cmpi/broker/cmpi_broker.h"

namespace cmpihost {
namespace {

struct TypePair {
  cim::Type cim;
  CMPIType cmpi;
};
// Searched in both directions, so each CIM type and each CMPI code should stand here once; on a
// duplicate the first match would win.
const TypePair kTypes[] = {
    {cim::Type::Boolean, CMPI_boolean},    {cim::Type::Uint8, CMPI_uint8},
    {cim::Type::Sint8, CMPI_sint8},        {cim::Type::Uint16, CMPI_uint16},
    {cim::Type::Sint16, CMPI_sint16},      {cim::Type::Uint32, CMPI_uint32},
    {cim::Type::Sint32, CMPI_sint32},      {cim::Type::Uint64, CMPI_uint64},
    {cim::Type::Sint64, CMPI_sint64},      {cim::Type::Real32, CMPI_real32},
    {cim::Type::Real64, CMPI_real64},      {cim::Type::Char16, CMPI_char16},
    {cim::Type::String, CMPI_string},      {cim::Type::DateTime, CMPI_dateTime},
    {cim::Type::Reference, CMPI_ref},      {cim::Type::Instance, CMPI_instance},
};

CMPIType CmpiTypeOf(cim::Type t) {
  for (const auto& p : kTypes)
    if (p.cim == t) return p.cmpi;
  return CMPI_string;
}

cim::Type CimTypeOf(CMPIType t) {
  // CMPI_chars is a second inbound code for text. Keeping it out of the table lets
  // CmpiTypeOf(String) answer CMPI_string.
  if (t == CMPI_chars) return cim::Type::String;
  for (const auto& p : kTypes)
    if (p.cmpi == t) return p.cim;
  // Unmapped codes such as CMPI_args end here too, so a String result does not prove that the code
  // is a text type.
  return cim::Type::String;
}

cim::Scalar ScalarToCim(CMPIType type, const CMPIValue& v) {
  cim::Scalar s;
  s.type = CimTypeOf(type);
  switch (type) {
    case CMPI_boolean: s.b = v.boolean != 0; break;
    case CMPI_char16: s.u = v.char16; break;
    case CMPI_uint8: s.u = v.uint8; break;
    case CMPI_uint16: s.u = v.uint16; break;
    case CMPI_uint32: s.u = v.uint32; break;
    case CMPI_uint64: s.u = v.uint64; break;
    case CMPI_sint8: s.s = v.sint8; break;
    case CMPI_sint16: s.s = v.sint16; break;
    case CMPI_sint32: s.s = v.sint32; break;
    case CMPI_sint64: s.s = v.sint64; break;
    case CMPI_real32: s.r = v.real32; break;
    case CMPI_real64: s.r = v.real64; break;
    case CMPI_string: s.str = Text(v.string); break;
    case CMPI_chars: s.str = v.chars ? v.chars : ""; break;
    case CMPI_dateTime:
      if (v.dateTime) s.str = Text(CMGetStringFormat(v.dateTime, nullptr));
      break;
    case CMPI_ref:
      if (v.ref) s.ref = std::make_shared<cim::ObjectPath>(ToCimPath(v.ref));
      break;
    case CMPI_instance:
      if (v.inst) s.inst = std::make_shared<cim::Instance>(ToCimInstance(v.inst));
      break;
    default: break;
  }
  return s;
}

// CimTypeOf answers String for text and for unknown codes alike. The two text codes are therefore
// accepted first, and String for anything else means unmapped: CMPI_sint32 gives Sint32 and
// passes, CMPI_args gives String and fails.
bool Convertible(CMPIType element) {
  return element == CMPI_chars || element == CMPI_string || CimTypeOf(element) != cim::Type::String;
}

template <typename T>
T Narrow(uint64_t u) {
  // Compared at full width before the cast, which would otherwise wrap: for CMPIUint8, 255 passes
  // and 256 throws instead of becoming 0.
  if (u > std::numeric_limits<T>::max())
    throw cim::Error(cim::kErrInvalidParameter, "value out of range: " + std::to_string(u));
  return static_cast<T>(u);
}

template <typename T>
T NarrowSigned(int64_t s) {
  // Both ends need a check: for CMPISint8, -128 and 127 pass while -129 and 128 throw.
  if (s < std::numeric_limits<T>::min() || s > std::numeric_limits<T>::max())
    throw cim::Error(cim::kErrInvalidParameter, "value out of range: " + std::to_string(s));
  return static_cast<T>(s);
}

// Reads the member chosen by type, the type of the enclosing Value; s.type is not consulted.
CMPIValue ScalarToCmpi(cim::Type type, const cim::Scalar& s, bool& isNull) {
  // Zeroing leaves v.ref and v.inst null when the scalar holds no object, which the isNull tests
  // below rely on.
  CMPIValue v{};
  isNull = false;
  switch (type) {
    case cim::Type::Boolean: v.boolean = s.b; break;
    case cim::Type::Uint8: v.uint8 = Narrow<CMPIUint8>(s.u); break;
    case cim::Type::Uint16: v.uint16 = Narrow<CMPIUint16>(s.u); break;
    case cim::Type::Uint32: v.uint32 = Narrow<CMPIUint32>(s.u); break;
    case cim::Type::Uint64: v.uint64 = s.u; break;
    case cim::Type::Char16: v.char16 = Narrow<CMPIChar16>(s.u); break;
    case cim::Type::Sint8: v.sint8 = NarrowSigned<CMPISint8>(s.s); break;
    case cim::Type::Sint16: v.sint16 = NarrowSigned<CMPISint16>(s.s); break;
    case cim::Type::Sint32: v.sint32 = NarrowSigned<CMPISint32>(s.s); break;
    case cim::Type::Sint64: v.sint64 = s.s; break;
    case cim::Type::Real32: v.real32 = static_cast<CMPIReal32>(s.r); break;
    case cim::Type::Real64: v.real64 = s.r; break;
    case cim::Type::String: v.string = CMNewString(Mb(), s.str.c_str(), nullptr); break;
    case cim::Type::DateTime:
      v.dateTime = CMNewDateTimeFromChars(Mb(), s.str.c_str(), nullptr);
      if (v.dateTime == nullptr)
        throw cim::Error(cim::kErrInvalidParameter, "invalid datetime value \"" + s.str + "\"");
      break;
    case cim::Type::Reference:
      if (s.ref) v.ref = ToCmpiPath(*s.ref, "");
      isNull = v.ref == nullptr;
      break;
    case cim::Type::Instance:
      if (s.inst) v.inst = ToCmpiInstance(*s.inst, "");
      isNull = v.inst == nullptr;
      break;
  }
  return v;
}

}  // namespace

const CMPIBroker* Mb() { return cmpibroker::Broker(); }

// hdl is checked as well because it is the character pointer itself, and building a std::string
// from null is undefined.
std::string Text(const CMPIString* s) { return s && s->hdl ? CMGetCharPtr(s) : ""; }

cim::Value ToCim(const CMPIData& d) {
  const bool isArray = (d.type & CMPI_ARRAY) != 0;
  // Clearing the array bit yields the element code: CMPI_uint8A, 8320, becomes CMPI_uint8, 128.
  const CMPIType element = d.type & ~CMPI_ARRAY;
  cim::Value out = cim::Value::Null(CimTypeOf(element), isArray);
  // out already carries the type and array flag, so null or unmapped data returns a typed null
  // rather than an error.
  if ((d.state & CMPI_nullValue) || d.type == CMPI_null || !Convertible(element)) return out;
  out.isNull = false;
  if (!isArray) {
    out.elements.push_back(ScalarToCim(element, d.value));
    return out;
  }
  // A null array pointer without the null state gives an empty array that is not null.
  const CMPICount n = d.value.array ? CMGetArrayCount(d.value.array, nullptr) : 0;
  for (CMPICount i = 0; i < n; ++i) {
    const CMPIData e = CMGetArrayElementAt(d.value.array, i, nullptr);
    cim::Scalar empty;
    empty.type = CimTypeOf(element);
    // A null element becomes a scalar with just its type set, which keeps the later elements at
    // their index.
    out.elements.push_back(e.state & CMPI_nullValue ? empty : ScalarToCim(element, e.value));
  }
  return out;
}

cim::ObjectPath ToCimPath(const CMPIObjectPath* op) {
  cim::ObjectPath path;
  if (op == nullptr || op->hdl == nullptr) return path;
  path.host = Text(CMGetHostname(op, nullptr));
  path.nameSpace = Text(CMGetNameSpace(op, nullptr));
  path.className = Text(CMGetClassName(op, nullptr));
  const CMPICount n = CMGetKeyCount(op, nullptr);
  for (CMPICount i = 0; i < n; ++i) {
    CMPIString* name = nullptr;
    const CMPIData d = CMGetKeyAt(op, i, &name, nullptr);
    path.keys.push_back(cim::KeyBinding{Text(name), ToCim(d)});
  }
  return path;
}

cim::Instance ToCimInstance(const CMPIInstance* inst) {
  cim::Instance out;
  if (inst == nullptr || inst->hdl == nullptr) return out;
  out.path = ToCimPath(CMGetObjectPath(inst, nullptr));
  // The instance table has no class name getter, so the name is taken from the path.
  out.className = out.path.className;
  const CMPICount n = CMGetPropertyCount(inst, nullptr);
  for (CMPICount i = 0; i < n; ++i) {
    CMPIString* name = nullptr;
    const CMPIData d = CMGetPropertyAt(inst, i, &name, nullptr);
    cim::Property p;
    p.name = Text(name);
    p.value = ToCim(d);
    out.properties.push_back(std::move(p));
  }
  return out;
}

CmpiValue ToCmpi(const cim::Value& value) {
  CmpiValue out;
  out.type = CmpiTypeOf(value.type);
  if (value.isArray) out.type |= CMPI_ARRAY;
  // isNull starts out true in CmpiValue, so this return hands back a null that still has its type.
  if (value.isNull) return out;
  if (!value.isArray) {
    if (value.elements.empty()) return out;
    out.value = ScalarToCmpi(value.type, value.elements.front(), out.isNull);
    return out;
  }
  const CMPIType element = CmpiTypeOf(value.type);
  CMPIArray* array = CMNewArray(Mb(), static_cast<CMPICount>(value.elements.size()), element,
                                nullptr);
  for (size_t i = 0; i < value.elements.size(); ++i) {
    bool isNull = false;
    CMPIValue v = ScalarToCmpi(value.type, value.elements[i], isNull);
    // A reference or instance element without an object is passed as a null pointer, still with
    // its element type.
    CMSetArrayElementAt(array, static_cast<CMPICount>(i), isNull ? nullptr : &v, element);
  }
  out.value.array = array;
  // Reached for zero elements too: an empty array stays distinct from a null one.
  out.isNull = false;
  return out;
}

CMPIObjectPath* ToCmpiPath(const cim::ObjectPath& path, const std::string& defaultNameSpace) {
  const std::string& ns = path.nameSpace.empty() ? defaultNameSpace : path.nameSpace;
  CMPIObjectPath* op = CMNewObjectPath(Mb(), ns.c_str(), path.className.c_str(), nullptr);
  if (!path.host.empty()) CMSetHostname(op, path.host.c_str());
  for (const auto& key : path.keys) {
    const CmpiValue v = ToCmpi(key.value);
    CMAddKey(op, key.name.c_str(), v.pointer(), v.type);
  }
  return op;
}

CMPIInstance* ToCmpiInstance(const cim::Instance& inst, const std::string& defaultNameSpace) {
  cim::ObjectPath path = inst.path;
  // The local copy can be completed without touching the caller's instance; a class name already
  // in the path wins.
  if (path.className.empty()) path.className = inst.className;
  CMPIInstance* out = CMNewInstance(Mb(), ToCmpiPath(path, defaultNameSpace), nullptr);
  for (const auto& p : inst.properties) {
    const CmpiValue v = ToCmpi(p.value);
    if (p.classOrigin.empty())
      CMSetProperty(out, p.name.c_str(), v.pointer(), v.type);
    else
      CMSetPropertyWithOrigin(out, p.name.c_str(), v.pointer(), v.type, p.classOrigin.c_str());
  }
  return out;
}

}  // namespace cmpihost
