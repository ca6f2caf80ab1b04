#pragma once
// Layouts of the broker's encapsulated objects. Each starts with its interface record, so the
// interface pointer converts back to the object; `arena` is the owning call arena, if any.
#include <cmpift.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/cmpi/broker/arena.h"
#include "platform/cmpi/broker/owned_data.h"

namespace cmpibroker {

inline CMPIStatus Status(CMPIrc rc) { return CMPIStatus{rc, nullptr}; }
inline void SetRc(CMPIStatus* rc, CMPIrc code) {
  if (rc != nullptr) *rc = Status(code);
}

struct Named {
  std::string name;
  OwnedData data;
  std::string origin;
};

// Finds an entry by name without regard to case, as CIM names compare.
Named* FindNamed(std::vector<Named>& list, const char* name);
const Named* FindNamed(const std::vector<Named>& list, const char* name);
// Adds or replaces a named value with a deep copy of the given value.
CMPIStatus SetNamed(std::vector<Named>& list, const char* name, const CMPIValue* value,
                    CMPIType type, const char* origin = nullptr);

struct PathData {
  std::string host;
  std::string nameSpace;
  std::string className;
  std::vector<Named> keys;
};

struct StringObj {
  CMPIString cmpi;
  Arena* arena;
  std::string text;
};

struct ArrayObj {
  CMPIArray cmpi;
  Arena* arena;
  CMPIType elementType;
  std::vector<OwnedData> elements;
};

struct InstanceObj {
  CMPIInstance cmpi;
  Arena* arena;
  PathData path;
  std::vector<Named> properties;
  std::optional<std::set<std::string>> filter;  // lower-case names that may be set
};

struct ObjectPathObj {
  CMPIObjectPath cmpi;
  Arena* arena;
  PathData path;
};

struct ArgsObj {
  CMPIArgs cmpi;
  Arena* arena;
  std::vector<Named> args;
};

struct ContextObj {
  CMPIContext cmpi;
  Arena* arena;
  std::vector<Named> entries;
};

struct EnumerationObj {
  CMPIEnumeration cmpi;
  Arena* arena;
  std::vector<OwnedData> items;
  mutable size_t next = 0;
};

struct DateTimeObj {
  CMPIDateTime cmpi;
  Arena* arena;
  uint64_t micros;
  bool interval;
  std::string text;  // the text it was made from, which keeps the original UTC offset
};

// Object factories. `owner` is the arena to join, or null for an object its creator frees.
StringObj* MakeString(const std::string& text, Arena* owner);
ArrayObj* MakeArray(CMPICount size, CMPIType elementType, Arena* owner);
InstanceObj* MakeInstance(const PathData& path, Arena* owner);
ObjectPathObj* MakeObjectPath(const PathData& path, Arena* owner);
ArgsObj* MakeArgs(Arena* owner);
ContextObj* MakeContext(Arena* owner);
EnumerationObj* MakeEnumeration(std::vector<OwnedData> items, Arena* owner);
DateTimeObj* MakeDateTime(uint64_t micros, bool interval, std::string text, Arena* owner);

// Deep copies owned by nobody (the caller frees them).
StringObj* Copy(const StringObj& s);
ArrayObj* Copy(const ArrayObj& a);
InstanceObj* Copy(const InstanceObj& i);
ObjectPathObj* Copy(const ObjectPathObj& p);
ArgsObj* Copy(const ArgsObj& a);
DateTimeObj* Copy(const DateTimeObj& d);
ContextObj* Copy(const ContextObj& c);
EnumerationObj* Copy(const EnumerationObj& e);

// The arena a new object made through the broker joins: the call's, else the detached one.
Arena* BrokerArena();

// Hands a new object to its arena, which frees it when the call ends.
template <typename Obj>
Obj* JoinArena(Obj* object, Arena* owner) {
  object->arena = owner;
  if (owner != nullptr) owner->Adopt(object, [](void* p) {
    auto* o = static_cast<Obj*>(p);
    o->arena = nullptr;  // the arena is already forgetting it
    delete o;
  });
  return object;
}

// Frees an object whatever its owner; used by release and by containers of owned values.
template <typename Obj>
void DestroyObject(Obj* object) {
  if (object == nullptr) return;
  if (object->arena != nullptr) object->arena->Forget(object);
  delete object;
}

template <typename Obj, typename Cmpi>
Obj* Self(const Cmpi* cmpi) {
  return reinterpret_cast<Obj*>(const_cast<Cmpi*>(cmpi));
}

// The release and clone members every function table starts with.
template <typename Obj, typename Cmpi>
CMPIStatus ReleaseObject(Cmpi* cmpi) {
  if (cmpi == nullptr || cmpi->hdl == nullptr) return Status(CMPI_RC_ERR_INVALID_HANDLE);
  DestroyObject(Self<Obj>(cmpi));
  return Status(CMPI_RC_OK);
}

// Validates an object argument, setting rc to invalid-handle when it is unusable.
template <typename Obj, typename Cmpi>
Obj* Checked(const Cmpi* cmpi, CMPIStatus* rc) {
  if (cmpi == nullptr || cmpi->hdl == nullptr) {
    SetRc(rc, CMPI_RC_ERR_INVALID_HANDLE);
    return nullptr;
  }
  SetRc(rc, CMPI_RC_OK);
  return Self<Obj>(cmpi);
}

template <typename Obj, typename Cmpi>
Cmpi* CloneObject(const Cmpi* cmpi, CMPIStatus* rc) {
  Obj* o = Checked<Obj>(cmpi, rc);
  return o ? &Copy(*o)->cmpi : nullptr;
}

// Function tables, compared by identity to learn an object's kind.
extern const CMPIStringFT kStringFT;
extern const CMPIArrayFT kArrayFT;
extern const CMPIInstanceFT kInstanceFT;
extern const CMPIObjectPathFT kObjectPathFT;
extern const CMPIArgsFT kArgsFT;
extern const CMPIContextFT kContextFT;
extern const CMPIEnumerationFT kEnumerationFT;
extern const CMPIDateTimeFT kDateTimeFT;
extern const CMPISelectExpFT kSelectExpFT;

CMPIStatus StatusWithText(CMPIrc rc, const std::string& text);

// Text form of an object path: "//host/ns:Class.key=value,...".
std::string PathToString(const PathData& path);
// Text of a scalar key-able value as it appears in a path ("abc" quoted, 5, TRUE).
std::string DataToKeyText(const CMPIData& data);

}  // namespace cmpibroker
