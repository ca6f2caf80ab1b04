// Function tables of the named-value containers: instance, object path, args, context.
#include <algorithm>
#include <cctype>

#include "platform/cmpi/broker/objects.h"

namespace cmpibroker {
namespace {

// Both bits are set so that a caller testing only CMPI_nullValue does not read the value, while
// KeyData can still tell a missing entry from one that is present but null.
CMPIData NotFound() {
  CMPIData d = OwnedData::Null(CMPI_null);
  d.state = CMPI_nullValue | CMPI_notFound;
  return d;
}

// Gives the folded form in which filter names are stored and looked up. The text must not be null,
// since std::string cannot be built from a null pointer; callers check first. The cast to unsigned
// char matters because std::tolower is undefined for negative char values, which bytes above 127
// may be.
std::string Lower(const char* text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// Shared readers over a vector of named values.
CMPIData GetByName(const std::vector<Named>* list, const char* name, CMPIStatus* rc) {
  // A null list means the handle check before this call already failed and set rc to
  // invalid-handle, so rc is left alone here. Overwriting it would hide the real cause behind a
  // no-such-property error.
  if (list == nullptr) return NotFound();
  if (const Named* n = FindNamed(*list, name)) return n->data.data();
  SetRc(rc, CMPI_RC_ERR_NO_SUCH_PROPERTY);
  return NotFound();
}

// Reads the entry at a zero-based position, in the order the names were first added. With two
// entries, 0 and 1 succeed and 2 reports no-such-property.
CMPIData GetByIndex(const std::vector<Named>* list, CMPICount index, CMPIString** name,
                    CMPIStatus* rc) {
  // Cleared before any early return, so a failed lookup leaves a null name rather than whatever
  // the caller's variable held.
  if (name != nullptr) *name = nullptr;
  if (list == nullptr) return NotFound();
  if (index >= list->size()) {
    SetRc(rc, CMPI_RC_ERR_NO_SUCH_PROPERTY);
    return NotFound();
  }
  const Named& n = (*list)[index];
  // The name goes out as a new string object owned by the broker's arena, not as a pointer into
  // the list, so later changes to the list do not affect it.
  if (name != nullptr) *name = &MakeString(n.name, BrokerArena())->cmpi;
  return n.data.data();
}

// A null list counts as 0. Only rc, set by the earlier handle check, tells a bad handle from an
// empty container.
CMPICount CountOf(const std::vector<Named>* list) {
  return list ? static_cast<CMPICount>(list->size()) : 0;
}

CMPIString* NewText(const std::string& text) { return &MakeString(text, BrokerArena())->cmpi; }

// The readers and writer shared by the containers that are plain lists of named values.
template <typename Obj, typename Cmpi, std::vector<Named> Obj::*List>
std::vector<Named>* ListOf(const Cmpi* cmpi, CMPIStatus* rc) {
  // Checked writes rc on success too, so a reader starts from CMPI_RC_OK and later steps touch rc
  // only to report a failure.
  Obj* o = Checked<Obj>(cmpi, rc);
  return o ? &(o->*List) : nullptr;
}

// The member pointer is a template argument, so each container gets its own plain function whose
// address fits a C function table, with the handle check and lookup written once.
template <typename Obj, typename Cmpi, std::vector<Named> Obj::*List>
CMPIData ListGet(const Cmpi* cmpi, const char* name, CMPIStatus* rc) {
  return GetByName(ListOf<Obj, Cmpi, List>(cmpi, rc), name, rc);
}

template <typename Obj, typename Cmpi, std::vector<Named> Obj::*List>
CMPIData ListGetAt(const Cmpi* cmpi, CMPICount index, CMPIString** name, CMPIStatus* rc) {
  return GetByIndex(ListOf<Obj, Cmpi, List>(cmpi, rc), index, name, rc);
}

template <typename Obj, typename Cmpi, std::vector<Named> Obj::*List>
CMPICount ListCount(const Cmpi* cmpi, CMPIStatus* rc) {
  return CountOf(ListOf<Obj, Cmpi, List>(cmpi, rc));
}

template <typename Obj, typename Cmpi, std::vector<Named> Obj::*List>
CMPIStatus ListAdd(const Cmpi* cmpi, const char* name, const CMPIValue* value,
                   const CMPIType type) {
  // No rc is passed because the outcome travels in the returned status. A null list can only mean
  // an unusable handle here.
  std::vector<Named>* list = ListOf<Obj, Cmpi, List>(cmpi, nullptr);
  return list ? SetNamed(*list, name, value, type) : Status(CMPI_RC_ERR_INVALID_HANDLE);
}

// ---- Instance ----
CMPIStatus InstSetPropertyWithOrigin(const CMPIInstance* inst, const char* name,
                                     const CMPIValue* value, CMPIType type, const char* origin) {
  // Order matters: the handle is checked before the filter is read, and the name before Lower,
  // which cannot take null. A name dropped by the filter returns OK before its value or type is
  // examined, so even an unknown type raises no error for it.
  InstanceObj* i = Checked<InstanceObj>(inst, nullptr);
  if (i == nullptr) return Status(CMPI_RC_ERR_INVALID_HANDLE);
  if (name == nullptr) return Status(CMPI_RC_ERR_INVALID_PARAMETER);
  // Properties outside the filter are dropped silently, as the filter's contract says.
  if (i->filter && !i->filter->count(Lower(name))) return Status(CMPI_RC_OK);
  return SetNamed(i->properties, name, value, type, origin);
}

// A null origin leaves the recorded origin of an existing property as it is; a new property gets
// an empty one.
CMPIStatus InstSetProperty(const CMPIInstance* inst, const char* name, const CMPIValue* value,
                           CMPIType type) {
  return InstSetPropertyWithOrigin(inst, name, value, type, nullptr);
}

CMPIObjectPath* InstGetObjectPath(const CMPIInstance* inst, CMPIStatus* rc) {
  InstanceObj* i = Checked<InstanceObj>(inst, rc);
  if (i == nullptr) return nullptr;
  // Works on a fresh copy of the path owned by the broker's arena, so the instance's stored path
  // keeps its old key values and the caller may change the result freely.
  ObjectPathObj* p = MakeObjectPath(i->path, BrokerArena());
  // Key values follow the instance's properties of the same names.
  for (Named& key : p->path.keys) {
    const Named* prop = FindNamed(i->properties, key.name.c_str());
    // A null property does not replace the key. If the path has Name="a" and the property Name is
    // "b", the result carries Name="b"; if the property is null or absent, it stays "a".
    if (prop != nullptr && !(prop->data.data().state & CMPI_nullValue)) key.data = prop->data;
  }
  return &p->cmpi;
}

// Installs the set of names that later property writes are held to, and applies it at once to the
// properties already present. Key names are added to the allowed set, so keys survive a list that
// omits them.
CMPIStatus InstSetPropertyFilter(const CMPIInstance* inst, const char** propertyList,
                                 const char** keys) {
  InstanceObj* i = Checked<InstanceObj>(inst, nullptr);
  if (i == nullptr) return Status(CMPI_RC_ERR_INVALID_HANDLE);
  if (propertyList == nullptr) {
    // A null list lifts the restriction for later writes, but properties erased by an earlier
    // filter do not come back.
    i->filter.reset();
    return Status(CMPI_RC_OK);
  }
  // Both arrays end with a null pointer, and keys itself may be null. A list with no names and no
  // keys gives an empty set, which is different from no filter: every property is erased and every
  // later write is dropped.
  std::set<std::string> allowed;
  for (const char** p = propertyList; *p; ++p) allowed.insert(Lower(*p));
  for (const char** k = keys; k && *k; ++k) allowed.insert(Lower(*k));
  std::erase_if(i->properties,
                [&](const Named& n) { return !allowed.count(Lower(n.name.c_str())); });
  i->filter = std::move(allowed);
  return Status(CMPI_RC_OK);
}

CMPIStatus InstSetObjectPath(const CMPIInstance* inst, const CMPIObjectPath* op) {
  InstanceObj* i = Checked<InstanceObj>(inst, nullptr);
  ObjectPathObj* p = Checked<ObjectPathObj>(op, nullptr);
  if (i == nullptr || p == nullptr) return Status(CMPI_RC_ERR_INVALID_HANDLE);
  // Copies the whole path, keys included, so the two objects stay independent. Properties and
  // filter are not touched; InstGetObjectPath reconciles the new keys with the properties when it
  // is called.
  i->path = p->path;
  return Status(CMPI_RC_OK);
}

// ---- Object path ----
PathData* PathOf(const CMPIObjectPath* op, CMPIStatus* rc) {
  ObjectPathObj* p = Checked<ObjectPathObj>(op, rc);
  return p ? &p->path : nullptr;
}

// Shared by the host, namespace and class setters; the member pointer selects the field. Null text
// is stored as an empty string, which PathToString treats as absent for host and namespace.
CMPIStatus SetPathText(const CMPIObjectPath* op, const char* text, std::string PathData::*field) {
  PathData* p = PathOf(op, nullptr);
  if (p == nullptr) return Status(CMPI_RC_ERR_INVALID_HANDLE);
  p->*field = text ? text : "";
  return Status(CMPI_RC_OK);
}

// Each call makes a new string object in the broker's arena, so the text returned earlier does not
// change when the field is set again. An unset field yields an empty string, not null; null means
// a bad handle.
CMPIString* GetPathText(const CMPIObjectPath* op, CMPIStatus* rc, std::string PathData::*field) {
  PathData* p = PathOf(op, rc);
  return p ? NewText(p->*field) : nullptr;
}

CMPIStatus OpSetNameSpace(const CMPIObjectPath* op, const char* ns) {
  return SetPathText(op, ns, &PathData::nameSpace);
}
CMPIString* OpGetNameSpace(const CMPIObjectPath* op, CMPIStatus* rc) {
  return GetPathText(op, rc, &PathData::nameSpace);
}
CMPIStatus OpSetHostname(const CMPIObjectPath* op, const char* hn) {
  return SetPathText(op, hn, &PathData::host);
}
CMPIString* OpGetHostname(const CMPIObjectPath* op, CMPIStatus* rc) {
  return GetPathText(op, rc, &PathData::host);
}
CMPIStatus OpSetClassName(const CMPIObjectPath* op, const char* cn) {
  return SetPathText(op, cn, &PathData::className);
}
CMPIString* OpGetClassName(const CMPIObjectPath* op, CMPIStatus* rc) {
  return GetPathText(op, rc, &PathData::className);
}

CMPIStatus OpAddKey(const CMPIObjectPath* op, const char* key, const CMPIValue* value,
                    const CMPIType type) {
  PathData* p = PathOf(op, nullptr);
  if (p == nullptr) return Status(CMPI_RC_ERR_INVALID_HANDLE);
  // An existing key of the same name, ignoring case, is replaced, so a path never gains two keys
  // differing only in case through this call.
  return SetNamed(p->keys, key, value, type);
}

// Marks found data as a key. The argument is a by-value copy, so the flag appears only in the
// answer and not in the stored entry; a not-found answer is passed through unmarked.
CMPIData KeyData(CMPIData d) {
  if (!(d.state & CMPI_notFound)) d.state |= CMPI_keyValue;
  return d;
}

CMPIData OpGetKey(const CMPIObjectPath* op, const char* key, CMPIStatus* rc) {
  PathData* p = PathOf(op, rc);
  return KeyData(GetByName(p ? &p->keys : nullptr, key, rc));
}

CMPIData OpGetKeyAt(const CMPIObjectPath* op, CMPICount index, CMPIString** name,
                    CMPIStatus* rc) {
  PathData* p = PathOf(op, rc);
  return KeyData(GetByIndex(p ? &p->keys : nullptr, index, name, rc));
}

CMPICount OpGetKeyCount(const CMPIObjectPath* op, CMPIStatus* rc) {
  PathData* p = PathOf(op, rc);
  return CountOf(p ? &p->keys : nullptr);
}

CMPIStatus OpSetNameSpaceFrom(const CMPIObjectPath* op, const CMPIObjectPath* src) {
  PathData* p = PathOf(op, nullptr);
  PathData* s = PathOf(src, nullptr);
  // Both handles are validated before anything is written, so a bad source leaves the target
  // unchanged.
  if (p == nullptr || s == nullptr) return Status(CMPI_RC_ERR_INVALID_HANDLE);
  p->nameSpace = s->nameSpace;
  return Status(CMPI_RC_OK);
}

CMPIStatus OpSetHostAndNameSpaceFrom(const CMPIObjectPath* op, const CMPIObjectPath* src) {
  PathData* p = PathOf(op, nullptr);
  PathData* s = PathOf(src, nullptr);
  if (p == nullptr || s == nullptr) return Status(CMPI_RC_ERR_INVALID_HANDLE);
  p->nameSpace = s->nameSpace;
  p->host = s->host;
  return Status(CMPI_RC_OK);
}

// This broker keeps no class declarations, so it has no qualifiers to give.
CMPIData OpClassQualifier(const CMPIObjectPath*, const char*, CMPIStatus* rc) {
  // The path argument is not examined, so a null handle also reports not-supported rather than
  // invalid-handle.
  SetRc(rc, CMPI_RC_ERR_NOT_SUPPORTED);
  return NotFound();
}
CMPIData OpPropertyQualifier(const CMPIObjectPath*, const char*, const char*, CMPIStatus* rc) {
  SetRc(rc, CMPI_RC_ERR_NOT_SUPPORTED);
  return NotFound();
}
CMPIData OpMethodQualifier(const CMPIObjectPath*, const char*, const char*, CMPIStatus* rc) {
  SetRc(rc, CMPI_RC_ERR_NOT_SUPPORTED);
  return NotFound();
}
CMPIData OpParameterQualifier(const CMPIObjectPath*, const char*, const char*, const char*,
                              CMPIStatus* rc) {
  SetRc(rc, CMPI_RC_ERR_NOT_SUPPORTED);
  return NotFound();
}

CMPIString* OpToString(const CMPIObjectPath* op, CMPIStatus* rc) {
  PathData* p = PathOf(op, rc);
  return p ? NewText(PathToString(*p)) : nullptr;
}

}  // namespace

// Entries are matched to the table's members by position, so their order must follow the
// declaration in cmpift.h. Plain writes and writes with an origin both end in
// InstSetPropertyWithOrigin, which keeps the filter in force for either one.
const CMPIInstanceFT kInstanceFT = {
    CMPICurrentVersion,
    ReleaseObject<InstanceObj, CMPIInstance>,
    CloneObject<InstanceObj, CMPIInstance>,
    ListGet<InstanceObj, CMPIInstance, &InstanceObj::properties>,
    ListGetAt<InstanceObj, CMPIInstance, &InstanceObj::properties>,
    ListCount<InstanceObj, CMPIInstance, &InstanceObj::properties>,
    InstSetProperty,
    InstGetObjectPath,
    InstSetPropertyFilter,
    InstSetObjectPath,
    InstSetPropertyWithOrigin,
};

// Several neighbours here share a signature, such as the host and class name setters. Swapping two
// of those would still compile and would silently store text in the wrong field.
const CMPIObjectPathFT kObjectPathFT = {
    CMPICurrentVersion,
    ReleaseObject<ObjectPathObj, CMPIObjectPath>,
    CloneObject<ObjectPathObj, CMPIObjectPath>,
    OpSetNameSpace,
    OpGetNameSpace,
    OpSetHostname,
    OpGetHostname,
    OpSetClassName,
    OpGetClassName,
    OpAddKey,
    OpGetKey,
    OpGetKeyAt,
    OpGetKeyCount,
    OpSetNameSpaceFrom,
    OpSetHostAndNameSpaceFrom,
    OpClassQualifier,
    OpPropertyQualifier,
    OpMethodQualifier,
    OpParameterQualifier,
    OpToString,
};

// Args need no logic of their own: adding, reading and counting all use the shared list functions
// bound to the args member.
const CMPIArgsFT kArgsFT = {
    CMPICurrentVersion,
    ReleaseObject<ArgsObj, CMPIArgs>,
    CloneObject<ArgsObj, CMPIArgs>,
    ListAdd<ArgsObj, CMPIArgs, &ArgsObj::args>,
    ListGet<ArgsObj, CMPIArgs, &ArgsObj::args>,
    ListGetAt<ArgsObj, CMPIArgs, &ArgsObj::args>,
    ListCount<ArgsObj, CMPIArgs, &ArgsObj::args>,
};

// Uses the same list functions as args, but the add entry comes last, because the context table
// declares its members in a different order.
const CMPIContextFT kContextFT = {
    CMPICurrentVersion,
    ReleaseObject<ContextObj, CMPIContext>,
    CloneObject<ContextObj, CMPIContext>,
    ListGet<ContextObj, CMPIContext, &ContextObj::entries>,
    ListGetAt<ContextObj, CMPIContext, &ContextObj::entries>,
    ListCount<ContextObj, CMPIContext, &ContextObj::entries>,
    ListAdd<ContextObj, CMPIContext, &ContextObj::entries>,
};

}  // namespace cmpibroker
