// The broker's function tables: object factories and services, and the up-call table.
#include <sys/time.h>
#include <strings.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <tuple>
#include <type_traits>

#include <cmpimacs.h>

#include "platform/cmpi/broker/cmpi_broker.h"
#include "platform/cmpi/broker/datetime_text.h"
#include "platform/cmpi/broker/objects.h"
#include "platform/cmpi/broker/select_exp.h"

namespace cmpibroker {
namespace {

// Common end of the factories: reports success and hands out the C handle embedded in the broker's
// object. The object must not be null, so callers whose earlier step can fail test for that first.
template <typename Obj>
auto* Out(Obj* object, CMPIStatus* rc) {
  SetRc(rc, CMPI_RC_OK);
  return &object->cmpi;
}

CMPIInstance* NewInstance(const CMPIBroker*, const CMPIObjectPath* op, CMPIStatus* rc) {
  ObjectPathObj* p = Checked<ObjectPathObj>(op, rc);
  return p ? Out(MakeInstance(p->path, BrokerArena()), rc) : nullptr;
}

// A null namespace or class name becomes an empty string, because a std::string must not be built
// from a null pointer.
CMPIObjectPath* NewObjectPath(const CMPIBroker*, const char* ns, const char* cn, CMPIStatus* rc) {
  PathData path;
  path.nameSpace = ns ? ns : "";
  path.className = cn ? cn : "";
  return Out(MakeObjectPath(path, BrokerArena()), rc);
}

CMPIArgs* NewArgs(const CMPIBroker*, CMPIStatus* rc) { return Out(MakeArgs(BrokerArena()), rc); }

CMPIString* NewString(const CMPIBroker*, const char* data, CMPIStatus* rc) {
  // Null is refused here rather than read as empty; GetMessage substitutes "" itself for that
  // reason.
  if (data == nullptr) {
    SetRc(rc, CMPI_RC_ERR_INVALID_PARAMETER);
    return nullptr;
  }
  return Out(MakeString(data, BrokerArena()), rc);
}

CMPIArray* NewArray(const CMPIBroker*, CMPICount max, CMPIType type, CMPIStatus* rc) {
  // Drops the array flag, so a caller may pass either the element type or its array type and gets
  // the same array.
  const CMPIType element = type & ~CMPI_ARRAY;
  // The flag is put back for the lookup, so an element type passes only if its array form is
  // known. A bare array flag leaves CMPI_null after the masking and is refused by the first test.
  if (element == CMPI_null || !IsKnownType(element | CMPI_ARRAY)) {
    SetRc(rc, CMPI_RC_ERR_INVALID_DATA_TYPE);
    return nullptr;
  }
  return Out(MakeArray(max, element, BrokerArena()), rc);
}

CMPIDateTime* NewDateTimeFromBinary(const CMPIBroker*, CMPIUint64 binTime, CMPIBoolean interval,
                                    CMPIStatus* rc) {
  // The empty text tells ToString to format the time from the number.
  return Out(MakeDateTime(binTime, interval != 0, "", BrokerArena()), rc);
}

CMPIDateTime* NewDateTime(const CMPIBroker* mb, CMPIStatus* rc) {
  timeval now{};
  gettimeofday(&now, nullptr);
  // Seconds are widened to 64 bits before multiplying, as the product would not fit in 32. 2 s and
  // 5 us give 2000005.
  const uint64_t micros = static_cast<uint64_t>(now.tv_sec) * 1000000u +
                          static_cast<uint64_t>(now.tv_usec);
  return NewDateTimeFromBinary(mb, micros, 0, rc);
}

CMPIDateTime* NewDateTimeFromChars(const CMPIBroker*, const char* text, CMPIStatus* rc) {
  std::optional<DateTimeValue> v = text ? ParseDateTime(text) : std::nullopt;
  if (!v) {
    SetRc(rc, CMPI_RC_ERR_INVALID_PARAMETER);
    return nullptr;
  }
  // Keeps the caller's text beside the parsed value, so ToString gives back exactly what was
  // passed in.
  return Out(MakeDateTime(v->micros, v->interval, text, BrokerArena()), rc);
}

CMPISelectExp* NewSelectExp(const CMPIBroker*, const char* query, const char* lang,
                            CMPIArray** projection, CMPIStatus* rc) {
  // Cleared before anything can fail, so the caller never reads a stale pointer. It also stays
  // null when the query names no properties.
  if (projection) *projection = nullptr;
  SelectExpObj* s = MakeSelectExp(query, lang, BrokerArena(), rc);
  // MakeSelectExp was given rc and is the only one to report through it; neither this return nor
  // the one at the end sets it.
  if (s == nullptr) return nullptr;
  if (projection && !s->query->properties.empty()) {
    const auto& props = s->query->properties;
    ArrayObj* a = MakeArray(0, CMPI_string, BrokerArena());
    for (const auto& name : props) {
      CMPIData d{CMPI_string, CMPI_goodValue, {}};
      // Made without an arena because the array element adopts the string. Registering it in an
      // arena too would give it two owners and free it twice.
      d.value.string = &MakeString(name, nullptr)->cmpi;
      a->elements.push_back(OwnedData::Adopt(d));
    }
    *projection = &a->cmpi;
  }
  return &s->cmpi;
}

// Without class declarations the broker knows a class only by its own name.
CMPIBoolean ClassPathIsA(const CMPIBroker*, const CMPIObjectPath* op, const char* type,
                         CMPIStatus* rc) {
  ObjectPathObj* p = Checked<ObjectPathObj>(op, rc);
  // Class names compare without regard to case. A subclass gives false, as does a null type.
  return p && type && strcasecmp(p->path.className.c_str(), type) == 0;
}

// Pairs a function table with a type name. An object's type is recognised by the address of its
// table, not by the contents.
struct Kind {
  const void* ft;
  const char* name;
};
// A new object type needs a row here; without one, ToString, IsOfType and GetType reject its
// objects as invalid handles.
const Kind kKinds[] = {
    {&kStringFT, "CMPIString"},       {&kArrayFT, "CMPIArray"},
    {&kInstanceFT, "CMPIInstance"},   {&kObjectPathFT, "CMPIObjectPath"},
    {&kArgsFT, "CMPIArgs"},           {&kContextFT, "CMPIContext"},
    {&kEnumerationFT, "CMPIEnumeration"}, {&kDateTimeFT, "CMPIDateTime"},
    {&kSelectExpFT, "CMPISelectExp"},
};

// Every encapsulated object starts with { hdl, ft }.
const char* KindOf(const void* object) {
  if (object == nullptr) return nullptr;
  const void* ft = static_cast<const CMPIString*>(object)->ft;
  for (const Kind& k : kKinds)
    if (k.ft == ft) return k.name;
  // An object whose table is not in the list counts as unknown, just like a null pointer.
  return nullptr;
}

CMPIString* ToString(const CMPIBroker*, const void* object, CMPIStatus* rc) {
  const char* kind = KindOf(object);
  if (kind == nullptr) {
    SetRc(rc, CMPI_RC_ERR_INVALID_HANDLE);
    return nullptr;
  }
  // The type name is the fallback. Strings, paths, instances, dates and select expressions replace
  // it below; arrays, args, contexts and enumerations keep it. An instance is shown by its path,
  // without its properties.
  std::string text = kind;
  const void* ft = static_cast<const CMPIString*>(object)->ft;
  if (ft == &kStringFT) text = Self<StringObj>(static_cast<const CMPIString*>(object))->text;
  if (ft == &kObjectPathFT)
    text = PathToString(Self<ObjectPathObj>(static_cast<const CMPIObjectPath*>(object))->path);
  if (ft == &kInstanceFT)
    text = PathToString(Self<InstanceObj>(static_cast<const CMPIInstance*>(object))->path);
  if (ft == &kDateTimeFT) {
    const auto* d = Self<DateTimeObj>(static_cast<const CMPIDateTime*>(object));
    text = d->text.empty() ? FormatDateTime({d->micros, d->interval}) : d->text;
  }
  if (ft == &kSelectExpFT) text = Self<SelectExpObj>(static_cast<const CMPISelectExp*>(object))->text;
  return Out(MakeString(text, BrokerArena()), rc);
}

CMPIBoolean IsOfType(const CMPIBroker*, const void* object, const char* type, CMPIStatus* rc) {
  const char* kind = KindOf(object);
  // An unknown object is an error, but a known object of another type is a plain false with an OK
  // status. The comparison is case-sensitive, unlike the one in ClassPathIsA.
  SetRc(rc, kind ? CMPI_RC_OK : CMPI_RC_ERR_INVALID_HANDLE);
  return kind && type && strcmp(kind, type) == 0;
}

CMPIString* GetType(const CMPIBroker*, const void* object, CMPIStatus* rc) {
  const char* kind = KindOf(object);
  if (kind == nullptr) {
    SetRc(rc, CMPI_RC_ERR_INVALID_HANDLE);
    return nullptr;
  }
  return Out(MakeString(kind, BrokerArena()), rc);
}

// No message catalogues here: the default text is the message.
CMPIString* GetMessage(const CMPIBroker* mb, const char*, const char* defMsg, CMPIStatus* rc,
                       CMPICount, ...) {
  // The variable arguments are not used, so any placeholders in the default text stay as they are.
  return NewString(mb, defMsg ? defMsg : "", rc);
}

CMPIStatus Log(const char* what, int level, const char* id, const char* text,
               const CMPIString* string) {
  // Plain text wins over the CMPIString, whose hdl is tested before a call goes through it; with
  // neither, the line ends after the colon. Level 2, id "x" and text "up" from LogMessage print
  // "cmpi log 2 x: up".
  const char* body = text ? text : (string && string->hdl ? CMGetCharPtr(string) : "");
  fprintf(stderr, "cmpi %s %d %s: %s\n", what, level, id ? id : "-", body);
  return Status(CMPI_RC_OK);
}

CMPIStatus LogMessage(const CMPIBroker*, int severity, const char* id, const char* text,
                      const CMPIString* string) {
  return Log("log", severity, id, text, string);
}

CMPIStatus Trace(const CMPIBroker*, int level, const char* component, const char* text,
                 const CMPIString* string) {
  return Log("trace", level, component, text, string);
}

// ---- Up-calls: this broker serves providers in-process and does not route between them ----

CMPIContext* PrepareAttachThread(const CMPIBroker*, const CMPIContext* ctx) {
  ContextObj* c = Checked<ContextObj>(ctx, nullptr);
  // The new thread gets a copy because a call's own context is freed with that call's arena, which
  // the thread may outlive.
  return c ? &Copy(*c)->cmpi : nullptr;
}
// Attaching opens no CallScope, so CurrentArena is still null on such a thread.
CMPIStatus AttachThread(const CMPIBroker*, const CMPIContext*) { return Status(CMPI_RC_OK); }
CMPIStatus DetachThread(const CMPIBroker*, const CMPIContext*) { return Status(CMPI_RC_OK); }
CMPIStatus DeliverIndication(const CMPIBroker*, const CMPIContext*, const char*,
                             const CMPIInstance*) {
  return Status(CMPI_RC_ERR_NOT_SUPPORTED);
}

// One stub for the up-calls that report through a trailing CMPIStatus pointer; the table entry
// spells out the signature. That pointer must be the last argument, since the tuple lookup picks
// it by position: with five arguments it is index 4.
template <typename R, typename... Args>
R Unsupported(Args... args) {
  CMPIStatus* rc = std::get<sizeof...(Args) - 1>(std::tuple<Args...>(args...));
  SetRc(rc, CMPI_RC_ERR_NOT_SUPPORTED);
  // CMPIData is returned by value, so it cannot be a null pointer and becomes null data instead.
  if constexpr (std::is_same_v<R, CMPIData>) {
    return OwnedData::Null(CMPI_null);
  } else {
    return nullptr;
  }
}

// Counterpart for up-calls that return their status directly and have no rc argument to fill.
template <typename... Args>
CMPIStatus UnsupportedStatus(Args...) {
  return Status(CMPI_RC_ERR_NOT_SUPPORTED);
}

using B = const CMPIBroker*;
using C = const CMPIContext*;
using P = const CMPIObjectPath*;
using S = CMPIStatus*;
using Str = const char*;
using L = const char**;

// Filled by position, so the entries must follow the member order of CMPIBrokerFT. The compiler
// catches a wrong signature, but not a swap of two entries with the same one.
const CMPIBrokerFT kBrokerFT = {
    CMPI_MB_Class_0,
    CMPICurrentVersion,
    "qvu",
    PrepareAttachThread,
    AttachThread,
    DetachThread,
    DeliverIndication,
    Unsupported<CMPIEnumeration*, B, C, P, S>,
    Unsupported<CMPIInstance*, B, C, P, L, S>,
    Unsupported<CMPIObjectPath*, B, C, P, const CMPIInstance*, S>,
    UnsupportedStatus<B, C, P, const CMPIInstance*, L>,
    UnsupportedStatus<B, C, P>,
    Unsupported<CMPIEnumeration*, B, C, P, Str, Str, S>,
    Unsupported<CMPIEnumeration*, B, C, P, L, S>,
    Unsupported<CMPIEnumeration*, B, C, P, Str, Str, Str, Str, L, S>,
    Unsupported<CMPIEnumeration*, B, C, P, Str, Str, Str, Str, S>,
    Unsupported<CMPIEnumeration*, B, C, P, Str, Str, L, S>,
    Unsupported<CMPIEnumeration*, B, C, P, Str, Str, S>,
    Unsupported<CMPIData, B, C, P, Str, const CMPIArgs*, CMPIArgs*, S>,
    UnsupportedStatus<B, C, P, Str, const CMPIValue*, CMPIType>,
    Unsupported<CMPIData, B, C, P, Str, S>,
};

// Positional as well. LogMessage and Trace share a signature, so swapping them would compile and
// only mislabel the output.
const CMPIBrokerEncFT kBrokerEncFT = {
    CMPICurrentVersion,
    NewInstance,
    NewObjectPath,
    NewArgs,
    NewString,
    NewArray,
    NewDateTime,
    NewDateTimeFromBinary,
    NewDateTimeFromChars,
    NewSelectExp,
    ClassPathIsA,
    ToString,
    IsOfType,
    GetType,
    GetMessage,
    LogMessage,
    Trace,
};

const CMPIBrokerExtFT kBrokerExtFT = {CMPICurrentVersion, nullptr};
const CMPIBrokerMemFT kBrokerMemFT = {CMPICurrentVersion};

// The handle is null and the tables are constant, so one broker object can serve all threads. The
// factories ignore the broker argument and find their arena through BrokerArena.
const CMPIBroker kBroker = {nullptr, &kBrokerFT, &kBrokerEncFT, &kBrokerExtFT, &kBrokerMemFT};

}  // namespace

const CMPIBroker* Broker() { return &kBroker; }

// Builds the context passed to a provider for one call. The context and its strings are all made
// in BrokerArena, so they last no longer than that arena, and the scope of the call has to be open
// before this runs.
CMPIContext* NewCallContext(const std::string& principal, const std::string& nameSpace) {
  ContextObj* c = MakeContext(BrokerArena());
  CMPIValue v{};
  v.string = &MakeString(principal, BrokerArena())->cmpi;
  SetNamed(c->entries, CMPIPrincipal, &v, CMPI_string);
  v.string = &MakeString(nameSpace, BrokerArena())->cmpi;
  SetNamed(c->entries, CMPIInitNameSpace, &v, CMPI_string);
  // CMPIValue is a union: clearing it keeps bytes of the last string pointer from lingering beside
  // the 32-bit number.
  v = CMPIValue{};
  v.uint32 = 0;
  SetNamed(c->entries, CMPIInvocationFlags, &v, CMPI_uint32);
  return &c->cmpi;
}

// Gives the class and property names of a parsed query. No rc is passed to Checked; an empty
// optional is the only sign that the handle was not accepted.
std::optional<QueryShape> DescribeSelectExp(const CMPISelectExp* se) {
  SelectExpObj* s = Checked<SelectExpObj>(se, nullptr);
  if (s == nullptr) return std::nullopt;
  return QueryShape{s->query->className, s->query->properties};
}

}  // namespace cmpibroker
