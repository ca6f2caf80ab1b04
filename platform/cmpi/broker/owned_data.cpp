/*
 * Gives CMPI values single ownership: it copies what a value points to, keeps the copy in an
 * OwnedData and frees it by type. FromValue checks the type and does the copying; FromData adapts
 * a whole CMPIData to it, and the copy constructor and copy assignment go through FromData. The
 * Copy overloads produce objects that belong to no arena, so the holder must free them, which
 * Clear does. Copying a container copies its OwnedData members in turn, so nested values are
 * duplicated to full depth.
 */
#include "platform/cmpi/broker/owned_data.h"

#include <cstdlib>
#include <cstring>

#include "platform/cmpi/broker/objects.h"

namespace cmpibroker {
namespace {

}  // namespace

StringObj* Copy(const StringObj& s) {
  return MakeString(s.text, nullptr);
}
ArrayObj* Copy(const ArrayObj& a) {
  // Starts empty because the vector assignment supplies all elements, each through OwnedData's
  // copy.
  auto* copy = MakeArray(0, a.elementType, nullptr);
  copy->elements = a.elements;
  return copy;
}
InstanceObj* Copy(const InstanceObj& i) {
  auto* copy = MakeInstance(i.path, nullptr);
  copy->properties = i.properties;
  // The filter goes along, so a clone drops the same property writes as its source.
  copy->filter = i.filter;
  return copy;
}
ObjectPathObj* Copy(const ObjectPathObj& p) {
  return MakeObjectPath(p.path, nullptr);
}
ArgsObj* Copy(const ArgsObj& a) {
  auto* copy = MakeArgs(nullptr);
  copy->args = a.args;
  return copy;
}
DateTimeObj* Copy(const DateTimeObj& d) {
  // The source text is passed on as well, since the offset it was written with cannot be recovered
  // from the microsecond count.
  return MakeDateTime(d.micros, d.interval, d.text, nullptr);
}
ContextObj* Copy(const ContextObj& c) {
  auto* copy = MakeContext(nullptr);
  copy->entries = c.entries;
  return copy;
}
EnumerationObj* Copy(const EnumerationObj& e) {
  auto* copy = MakeEnumeration(e.items, nullptr);
  // The position is kept, so a copy of a half-read enumeration continues from the same item,
  // independently of the original.
  copy->next = e.next;
  return copy;
}

namespace {

template <typename Obj, typename Cmpi>
Cmpi* CopyFrom(const Cmpi* cmpi) {
  // An unusable object becomes a null pointer, which FromValue then records as a null value rather
  // than an error.
  if (cmpi == nullptr || cmpi->hdl == nullptr) return nullptr;
  return &Copy(*Self<Obj>(cmpi))->cmpi;
}

// Scalar here means not an array: strings, references, instances and other single objects count
// too. A type added here also needs a case in FromValue to copy it and, if it owns memory, in
// Clear to free it.
bool IsScalarType(CMPIType t) {
  switch (t) {
    case CMPI_boolean: case CMPI_char16: case CMPI_real32: case CMPI_real64:
    case CMPI_uint8: case CMPI_uint16: case CMPI_uint32: case CMPI_uint64:
    case CMPI_sint8: case CMPI_sint16: case CMPI_sint32: case CMPI_sint64:
    case CMPI_instance: case CMPI_ref: case CMPI_args: case CMPI_string: case CMPI_chars:
    case CMPI_dateTime:
      return true;
    default:
      return false;
  }
}

}  // namespace

bool IsKnownType(CMPIType type) {
  if (type == CMPI_null) return true;
  // The array flag is masked off and the element judged alone. Args are accepted as a single value
  // but not as array elements.
  if (type & CMPI_ARRAY) {
    const CMPIType element = type & ~CMPI_ARRAY;
    return element != CMPI_args && IsScalarType(element);
  }
  return IsScalarType(type);
}

CMPIStatus OwnedData::FromValue(const CMPIValue* value, CMPIType type, OwnedData& out) {
  if (!IsKnownType(type)) return Status(CMPI_RC_ERR_INVALID_DATA_TYPE);
  // The value is built in a local and moved out at the end, so an unknown type leaves out as it
  // was. A null value pointer is not an error: it yields a null value that keeps the type.
  OwnedData result(type);
  if (value != nullptr && type != CMPI_null) {
    CMPIData& d = result.data_;
    d.state = CMPI_goodValue;
    if (type & CMPI_ARRAY) {
      d.value.array = CopyFrom<ArrayObj>(value->array);
    } else {
      switch (type) {
        case CMPI_string: d.value.string = CopyFrom<StringObj>(value->string); break;
        case CMPI_chars: {
          // By the interface's convention a chars value is passed as the text pointer itself.
          const char* text = reinterpret_cast<const char*>(value);
          d.value.chars = strdup(text);
          break;
        }
        case CMPI_instance: d.value.inst = CopyFrom<InstanceObj>(value->inst); break;
        case CMPI_ref: d.value.ref = CopyFrom<ObjectPathObj>(value->ref); break;
        case CMPI_args: d.value.args = CopyFrom<ArgsObj>(value->args); break;
        case CMPI_dateTime: d.value.dateTime = CopyFrom<DateTimeObj>(value->dateTime); break;
        // Scalars are read through their own member: the caller's object may be as small as
        // one byte, not a whole CMPIValue.
        case CMPI_boolean: d.value.boolean = value->boolean; break;
        case CMPI_char16: d.value.char16 = value->char16; break;
        case CMPI_uint8: d.value.uint8 = value->uint8; break;
        case CMPI_uint16: d.value.uint16 = value->uint16; break;
        case CMPI_uint32: d.value.uint32 = value->uint32; break;
        case CMPI_uint64: d.value.uint64 = value->uint64; break;
        case CMPI_sint8: d.value.sint8 = value->sint8; break;
        case CMPI_sint16: d.value.sint16 = value->sint16; break;
        case CMPI_sint32: d.value.sint32 = value->sint32; break;
        case CMPI_sint64: d.value.sint64 = value->sint64; break;
        case CMPI_real32: d.value.real32 = value->real32; break;
        case CMPI_real64: d.value.real64 = value->real64; break;
        default: break;
      }
    }
    // Every encapsulated member shares the storage of one pointer: null means no object.
    if ((type & (CMPI_ARRAY | CMPI_ENC)) && d.value.inst == nullptr) d.state = CMPI_nullValue;
  }
  out = std::move(result);
  return Status(CMPI_RC_OK);
}

OwnedData OwnedData::FromData(const CMPIData& data) {
  OwnedData out(data.type);
  // A null item is returned before its value member is looked at, keeping only its type.
  if (data.state & CMPI_nullValue) return out;
  // FromValue expects a chars value to be the text pointer itself, so the pointer is passed in
  // place of the address of the union. Passing the address would make strdup read the pointer's
  // own bytes as text.
  const CMPIValue* value = data.type == CMPI_chars
                               ? reinterpret_cast<const CMPIValue*>(data.value.chars)
                               : &data.value;
  if (FromValue(value, data.type, out).rc != CMPI_RC_OK) return OwnedData(data.type);
  // FromValue marks what it copies as plain good, so without this a copy would lose flags such as
  // CMPI_keyValue.
  out.data_.state = data.state;
  return out;
}

// Takes over the pointers without copying, so the caller must not free them afterwards. Chars text
// must come from malloc or strdup, because Clear uses free on it.
OwnedData OwnedData::Adopt(const CMPIData& data) {
  OwnedData out;
  out.data_ = data;
  return out;
}

OwnedData::OwnedData(const OwnedData& other) : OwnedData(FromData(other.data_)) {}

OwnedData& OwnedData::operator=(const OwnedData& other) {
  // The copy is complete before the move assignment clears the old value, so the source may even
  // lie inside the value being replaced.
  if (this != &other) *this = FromData(other.data_);
  return *this;
}

OwnedData::OwnedData(OwnedData&& other) noexcept : data_(other.data_) {
  // The source is reset to null so that its destructor does not free what now belongs here.
  other.data_ = Null(CMPI_null);
}

OwnedData& OwnedData::operator=(OwnedData&& other) noexcept {
  // Without this test, moving an object onto itself would free its value and then keep the
  // dangling pointer.
  if (this != &other) {
    Clear();
    data_ = other.data_;
    other.data_ = Null(CMPI_null);
  }
  return *this;
}

OwnedData::~OwnedData() { Clear(); }

void OwnedData::Clear() {
  CMPIData& d = data_;
  // The state decides whether there is anything to free, so a null item's pointer is never
  // followed.
  if (!(d.state & CMPI_nullValue)) {
    if (d.type & CMPI_ARRAY) {
      // DestroyObject first removes the object from its arena, if it has one, so the arena does
      // not free it a second time.
      DestroyObject(Self<ArrayObj>(d.value.array));
    } else {
      switch (d.type) {
        case CMPI_string: DestroyObject(Self<StringObj>(d.value.string)); break;
        case CMPI_chars: free(d.value.chars); break;
        case CMPI_instance: DestroyObject(Self<InstanceObj>(d.value.inst)); break;
        case CMPI_ref: DestroyObject(Self<ObjectPathObj>(d.value.ref)); break;
        case CMPI_args: DestroyObject(Self<ArgsObj>(d.value.args)); break;
        case CMPI_dateTime: DestroyObject(Self<DateTimeObj>(d.value.dateTime)); break;
        default: break;
      }
    }
  }
  // Resetting to null makes a second Clear harmless, such as the destructor running after a move
  // assignment.
  d = Null(CMPI_null);
}

}  // namespace cmpibroker
