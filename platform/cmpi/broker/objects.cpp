/*
 * Builds the broker's objects, maintains lists of named values and renders object paths as text.
 * Each factory allocates an object, attaches its function table, sets a non-null handle and passes
 * it to JoinArena, which records the owner. SetNamed stores copies in the lists that instances,
 * paths, args and contexts share. PathToString and DataToKeyText call each other, because a key
 * may itself be a reference to another path.
 */
#include "platform/cmpi/broker/objects.h"

#include <strings.h>

#include <cinttypes>
#include <cstdio>

namespace cmpibroker {
namespace {

// Escapes quotes and backslashes so the closing quote stays unambiguous. A reference key is
// escaped again at each level: the path C.k="x" becomes "C.k=\"x\"" inside another path.
void AppendQuoted(std::string& out, const std::string& text) {
  out += '"';
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  out += '"';
}

}  // namespace

Arena* BrokerArena() {
  Arena* arena = CurrentArena();
  return arena != nullptr ? arena : &DetachedArena();
}

CMPIStatus StatusWithText(CMPIrc rc, const std::string& text) {
  // The message belongs to the broker's arena, so it stays valid only until that arena or a
  // release frees it.
  return CMPIStatus{rc, &MakeString(text, BrokerArena())->cmpi};
}

StringObj* MakeString(const std::string& text, Arena* owner) {
  auto* s = new StringObj{{nullptr, &kStringFT}, nullptr, text};
  // The handle is the character data itself, unlike the other factories, which point it at the
  // object. It is set after construction because a short string keeps its characters inside the
  // object, and it is non-null even for empty text, so Checked accepts empty strings.
  s->cmpi.hdl = s->text.data();
  return JoinArena(s, owner);
}

ArrayObj* MakeArray(CMPICount size, CMPIType elementType, Arena* owner) {
  auto* a = new ArrayObj{{nullptr, &kArrayFT}, nullptr, elementType, {}};
  a->elements.reserve(size);
  // Each slot starts as a value constructed for the element type, so the array has its full size
  // before anything is stored.
  for (CMPICount i = 0; i < size; ++i) a->elements.emplace_back(elementType);
  a->cmpi.hdl = a;
  return JoinArena(a, owner);
}

InstanceObj* MakeInstance(const PathData& path, Arena* owner) {
  auto* i = new InstanceObj{{nullptr, &kInstanceFT}, nullptr, path, {}, std::nullopt};
  i->cmpi.hdl = i;
  return JoinArena(i, owner);
}

ObjectPathObj* MakeObjectPath(const PathData& path, Arena* owner) {
  auto* p = new ObjectPathObj{{nullptr, &kObjectPathFT}, nullptr, path};
  p->cmpi.hdl = p;
  return JoinArena(p, owner);
}

ArgsObj* MakeArgs(Arena* owner) {
  auto* a = new ArgsObj{{nullptr, &kArgsFT}, nullptr, {}};
  a->cmpi.hdl = a;
  return JoinArena(a, owner);
}

ContextObj* MakeContext(Arena* owner) {
  auto* c = new ContextObj{{nullptr, &kContextFT}, nullptr, {}};
  c->cmpi.hdl = c;
  return JoinArena(c, owner);
}

EnumerationObj* MakeEnumeration(std::vector<OwnedData> items, Arena* owner) {
  auto* e = new EnumerationObj{{nullptr, &kEnumerationFT}, nullptr, std::move(items), 0};
  e->cmpi.hdl = e;
  return JoinArena(e, owner);
}

DateTimeObj* MakeDateTime(uint64_t micros, bool interval, std::string text, Arena* owner) {
  auto* d = new DateTimeObj{{nullptr, &kDateTimeFT}, nullptr, micros, interval, std::move(text)};
  d->cmpi.hdl = d;
  return JoinArena(d, owner);
}

// A linear search returning the first match, or null for a null name. The pointer refers into the
// vector, so adding an entry may invalidate it.
Named* FindNamed(std::vector<Named>& list, const char* name) {
  if (name == nullptr) return nullptr;
  for (auto& n : list)
    if (strcasecmp(n.name.c_str(), name) == 0) return &n;
  return nullptr;
}

const Named* FindNamed(const std::vector<Named>& list, const char* name) {
  // The cast only selects the overload above, which does not modify the list, and the result is
  // const again.
  return FindNamed(const_cast<std::vector<Named>&>(list), name);
}

CMPIStatus SetNamed(std::vector<Named>& list, const char* name, const CMPIValue* value,
                    CMPIType type, const char* origin) {
  if (name == nullptr || *name == '\0') return Status(CMPI_RC_ERR_INVALID_PARAMETER);
  OwnedData data;
  // The copy is made before the list is touched. A bad type therefore leaves the list unchanged,
  // and a value taken from the entry being replaced is copied before the old data is freed.
  CMPIStatus st = OwnedData::FromValue(value, type, data);
  if (st.rc != CMPI_RC_OK) return st;
  if (Named* existing = FindNamed(list, name)) {
    // Replacing keeps the entry's position and the spelling of its name from the first time it was
    // added.
    existing->data = std::move(data);
    if (origin != nullptr) existing->origin = origin;
  } else {
    list.push_back(Named{name, std::move(data), origin ? origin : ""});
  }
  return Status(CMPI_RC_OK);
}

std::string DataToKeyText(const CMPIData& d) {
  // Tested first because the value member of a null item need not hold anything readable.
  if (d.state & CMPI_nullValue) return "NULL";
  char buf[64];
  switch (d.type) {
    case CMPI_boolean: return d.value.boolean ? "TRUE" : "FALSE";
    case CMPI_char16: case CMPI_uint16: snprintf(buf, sizeof buf, "%u", d.value.uint16); return buf;
    case CMPI_uint8: snprintf(buf, sizeof buf, "%u", d.value.uint8); return buf;
    case CMPI_uint32: snprintf(buf, sizeof buf, "%u", d.value.uint32); return buf;
    case CMPI_uint64: snprintf(buf, sizeof buf, "%llu", d.value.uint64); return buf;
    case CMPI_sint8: snprintf(buf, sizeof buf, "%d", d.value.sint8); return buf;
    case CMPI_sint16: snprintf(buf, sizeof buf, "%d", d.value.sint16); return buf;
    case CMPI_sint32: snprintf(buf, sizeof buf, "%d", d.value.sint32); return buf;
    case CMPI_sint64: snprintf(buf, sizeof buf, "%lld", d.value.sint64); return buf;
    // Nine significant digits for 32-bit and seventeen for 64-bit reals are enough to read the
    // same value back; 0.1 as a real32 prints as 0.100000001.
    case CMPI_real32: snprintf(buf, sizeof buf, "%.9g", d.value.real32); return buf;
    case CMPI_real64: snprintf(buf, sizeof buf, "%.17g", d.value.real64); return buf;
    default: break;
  }
  std::string out;
  switch (d.type) {
    case CMPI_string: AppendQuoted(out, Self<StringObj>(d.value.string)->text); break;
    case CMPI_chars: AppendQuoted(out, d.value.chars); break;
    case CMPI_dateTime: {
      CMPIStatus rc;
      // Goes through the date-time function table for the text; a null result is written as an
      // empty quoted string.
      CMPIString* s = kDateTimeFT.getStringFormat(d.value.dateTime, &rc);
      AppendQuoted(out, s ? Self<StringObj>(s)->text : "");
      break;
    }
    case CMPI_ref: AppendQuoted(out, PathToString(Self<ObjectPathObj>(d.value.ref)->path)); break;
    default: out = "?"; break;
  }
  return out;
}

std::string PathToString(const PathData& path) {
  std::string out;
  if (!path.host.empty()) out += "//" + path.host + "/";
  if (!path.nameSpace.empty()) out += path.nameSpace + ":";
  out += path.className;
  // The first key follows a dot and the others a comma. Host h, namespace n, class C and keys a =
  // 5 and b = "x" give //h/n:C.a=5,b="x"; without keys, the text ends at the class name.
  const char* sep = ".";
  for (const auto& k : path.keys) {
    out += sep;
    out += k.name + "=" + DataToKeyText(k.data.data());
    sep = ",";
  }
  return out;
}

}  // namespace cmpibroker
