/*
 * Loads provider libraries, maps class names to the MI factories they export, and carries CIM
 * requests to those MIs and the answers back. A request runs inside Call, which holds mutex_
 * shared and opens a memory scope; it picks the serving classes, obtains their MIs, converts the
 * arguments, checks the returned status and converts what the provider left in a ResultSink. Load,
 * SetClassResolver and Shutdown take mutex_ exclusively, so the class table, the libraries and the
 * resolver stay fixed while a request runs. After Shutdown, both Load and requests throw.
 */
#include "platform/cmpi/host/provider_host.h"

#include <cmpimacs.h>
#include <dlfcn.h>
#include <strings.h>

#include <algorithm>
#include <set>

#include "platform/cmpi/broker/cmpi_broker.h"
#include "platform/cmpi/host/elf_symbols.h"
#include "platform/cmpi/host/value_convert.h"

namespace cmpihost {
namespace {

#ifdef QVU_SANITIZED
// The leak check runs at exit, after Shutdown: memory a provider still holds would be reported
// against an unmapped "unknown module". Sanitized builds keep provider libraries mapped.
constexpr int kKeepMapped = RTLD_NODELETE;
#else
// Adds nothing to the dlopen flags, so the last dlclose may unmap the library.
constexpr int kKeepMapped = 0;
#endif

struct FactorySuffix {
  const char* suffix;
  int kind;  // index into ServedClass::factories
};
// Load uses each suffix twice: to cut class names out of exported symbols, and to build the symbol
// name it gives to dlsym. The kind values must stay in step with the indexes used in InstanceMI,
// MethodMI and AssociationMI, because the stored void pointer is cast there to one factory type
// without a check.
const FactorySuffix kFactorySuffixes[] = {
    {"Provider_Create_InstanceMI", 0},
    {"Provider_Create_MethodMI", 1},
    {"Provider_Create_AssociationMI", 2},
};

// Gives the form used for the keys of classes_ and for the visited set in Covered, so class names
// match whatever their case. The lambda takes an unsigned char because std::tolower is undefined
// for negative values other than EOF.
std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// A provider's error status as the CIM error it stands for. Codes outside the CIM range
// (handle or data-type errors, system errors) are failures of the operation.
void Check(const CMPIStatus& st, const std::string& what) {
  if (st.rc == CMPI_RC_OK) return;
  std::string message = Text(st.msg);
  if (message.empty()) message = what + " failed";
  int code = st.rc;
  // A status of 60, for example, lies outside the CIM range: it is thrown as kErrFailed with "
  // (provider status 60)" added to the message, so the number is not lost.
  if (code < cim::kErrFailed || code > cim::kErrMethodNotFound) {
    message += " (provider status " + std::to_string(code) + ")";
    code = cim::kErrFailed;
  }
  throw cim::Error(code, message);
}

// A null-terminated list of property names, or null for all properties.
class PropertyArray {
 public:
  // Borrows the character data of the names, so props must outlive this object and stay unchanged.
  // The list {"Name", "State"} becomes two pointers and a closing null. A list that is present but
  // empty becomes a lone null, meaning no properties, whereas an absent list makes get() return
  // null, meaning all of them.
  explicit PropertyArray(const cim::PropertyList& props) {
    if (!props) return;
    for (const auto& p : *props) pointers_.push_back(p.c_str());
    pointers_.push_back(nullptr);
    present_ = true;
  }
  const char** get() { return present_ ? pointers_.data() : nullptr; }

 private:
  std::vector<const char*> pointers_;
  bool present_ = false;
};

// Passes an unset association filter as null, which the provider interface reads as no
// restriction. The pointer is valid only as long as the string it came from.
const char* OrNull(const std::string& s) { return s.empty() ? nullptr : s.c_str(); }

// Returned instances carry only the requested properties, whatever the provider sent.
void FilterProperties(cim::Instance& inst, const std::vector<std::string>* names) {
  // A null list keeps everything, while an empty one removes every property. Names are compared
  // without regard to case, and a requested name the instance lacks is not added.
  if (names == nullptr) return;
  std::erase_if(inst.properties, [&](const cim::Property& p) {
    return std::none_of(names->begin(), names->end(), [&](const std::string& n) {
      return strcasecmp(n.c_str(), p.name.c_str()) == 0;
    });
  });
}

void FillNameSpace(cim::ObjectPath& path, const std::string& ns) {
  // A namespace the provider did set is kept, even when it differs from that of the request.
  if (path.nameSpace.empty()) path.nameSpace = ns;
}

std::vector<cim::Instance> InstancesOf(const cmpibroker::ResultSink& sink, const std::string& ns,
                                       const cim::PropertyList& props) {
  std::vector<cim::Instance> out;
  for (const auto& item : sink.items()) {
    const CMPIData& d = item.data();
    // Entries of another type and null entries are dropped silently, so a provider that returns
    // only those looks the same as one that returned nothing.
    if (d.type != CMPI_instance || (d.state & CMPI_nullValue)) continue;
    cim::Instance inst = ToCimInstance(d.value.inst);
    FillNameSpace(inst.path, ns);
    FilterProperties(inst, props ? &*props : nullptr);
    out.push_back(std::move(inst));
  }
  return out;
}

std::vector<cim::ObjectPath> PathsOf(const cmpibroker::ResultSink& sink, const std::string& ns) {
  std::vector<cim::ObjectPath> out;
  for (const auto& item : sink.items()) {
    const CMPIData& d = item.data();
    if (d.type != CMPI_ref || (d.state & CMPI_nullValue)) continue;
    out.push_back(ToCimPath(d.value.ref));
    FillNameSpace(out.back(), ns);
  }
  return out;
}

// Text that identifies an object path, for removing duplicates across providers.
std::string Identity(const cim::ObjectPath& path) {
  return Text(CMObjectPathToString(ToCmpiPath(path, ""), nullptr));
}

template <typename T>
void AppendUnique(std::vector<T>& out, std::vector<T> items, std::set<std::string>& seen) {
  // Keeps the first object seen for each identity, in arrival order. With seen shared across
  // calls, paths A, B from one provider and B, C from the next leave A, B, C. PathsOf and
  // InstancesOf have already filled in missing namespaces, so a path sent without one compares
  // like a path that spells it out.
  for (auto& item : items) {
    const cim::ObjectPath* path;
    if constexpr (std::is_same_v<T, cim::Instance>)
      path = &item.path;
    else
      path = &item;
    // The identity is taken before the move, since path points into item.
    if (seen.insert(Identity(*path)).second) out.push_back(std::move(item));
  }
}

// When every association provider is asked, one that does not handle the source object is
// not an error of the request.
bool IgnorableForBroadcast(const cim::Error& e) {
  // Other codes, such as access denied or a general failure, still end the request.
  return e.code() == cim::kErrNotSupported || e.code() == cim::kErrNotFound ||
         e.code() == cim::kErrInvalidClass;
}

}  // namespace

// Has no destructor that closes the handle: Shutdown does that for registered libraries, and the
// failure branches of Load do it for one that is turned down.
struct ProviderHost::Library {
  std::string path;
  void* handle = nullptr;
};

// One class and its entry points. It lives behind a unique_ptr because the mutex cannot be moved,
// and the pointers Find hands out stay valid until Shutdown clears the map. After Load at least
// one factory is set; each MI pointer stays null until Obtain fills it.
struct ProviderHost::ServedClass {
  std::string name;
  void* factories[3] = {nullptr, nullptr, nullptr};  // instance, method, association
  std::mutex mutex;                                   // guards the MIs while they are obtained
  CMPIInstanceMI* instanceMI = nullptr;
  CMPIMethodMI* methodMI = nullptr;
  CMPIAssociationMI* associationMI = nullptr;
};

ProviderHost::ProviderHost() = default;

// Does nothing more when Shutdown was already called, because it returns early the second time.
ProviderHost::~ProviderHost() { Shutdown(); }

void ProviderHost::Load(const std::string& libraryPath,
                        const std::vector<std::string>& classNames) {
  std::unique_lock lock(mutex_);
  if (shutDown_) throw cim::Error(cim::kErrFailed, "provider host is shut down");
  // The symbol table is read from the file because dlsym can only look up a name that is already
  // known; it cannot list what a library exports.
  auto symbols = ExportedFunctionsOfFile(libraryPath);
  if (!symbols)
    throw cim::Error(cim::kErrFailed, "cannot read provider library " + libraryPath);
  // RTLD_NOW makes unresolved symbols fail here instead of in the middle of a later request.
  // RTLD_LOCAL keeps the symbols of one provider library from resolving references in libraries
  // loaded after it.
  void* handle = dlopen(libraryPath.c_str(), RTLD_NOW | RTLD_LOCAL | kKeepMapped);
  if (handle == nullptr) {
    const char* why = dlerror();
    throw cim::Error(cim::kErrFailed, "cannot load provider library " + libraryPath + ": " +
                                          (why ? why : "unknown error"));
  }
  auto library = std::make_unique<Library>(Library{libraryPath, handle});

  // Being a set, it merges a class that exports several factories, or that is also listed in
  // classNames, into one entry.
  std::set<std::string> names(classNames.begin(), classNames.end());
  for (const auto& symbol : *symbols)
    for (const auto& f : kFactorySuffixes) {
      const std::string suffix = f.suffix;
      // For the symbol "FooProvider_Create_InstanceMI" the part before the suffix gives the class
      // "Foo". The strict size test leaves out a symbol that is nothing but the suffix, which
      // would give an empty class name.
      if (symbol.size() > suffix.size() && symbol.ends_with(suffix))
        names.insert(symbol.substr(0, symbol.size() - suffix.size()));
    }

  // Classes are gathered here first and registered only after every name has passed, so a rejected
  // library leaves classes_ as it was.
  std::vector<std::unique_ptr<ServedClass>> found;
  for (const auto& name : names) {
    auto c = std::make_unique<ServedClass>();
    c->name = name;
    bool any = false;
    for (const auto& f : kFactorySuffixes) {
      // The lookup uses the exact spelling of the name. dlsym on a handle also searches the
      // dependencies of the library, so a class listed in classNames can be found there even
      // though the scan, which covers one file, did not report it.
      c->factories[f.kind] = dlsym(handle, (name + f.suffix).c_str());
      any = any || c->factories[f.kind] != nullptr;
    }
    if (!any) {
      dlclose(handle);
      throw cim::Error(cim::kErrFailed,
                       "provider library " + libraryPath + " has no provider for " + name);
    }
    // A class has one provider at most, compared without case, so the first library to register it
    // wins and the later one is refused as a whole.
    if (classes_.count(Lower(name))) {
      dlclose(handle);
      throw cim::Error(cim::kErrFailed, "class " + name + " is already served");
    }
    found.push_back(std::move(c));
  }
  for (auto& c : found) classes_.emplace(Lower(c->name), std::move(c));
  libraries_.push_back(std::move(library));
}

std::vector<std::string> ProviderHost::ServedClasses() const {
  std::shared_lock lock(mutex_);
  std::vector<std::string> out;
  // Reports the spelling found at load time, in the order of the lower-case keys. After Shutdown
  // the list is empty.
  for (const auto& [key, c] : classes_) out.push_back(c->name);
  return out;
}

void ProviderHost::SetClassResolver(ClassResolver subclassesOf) {
  // Waits for running requests, since Covered reads the resolver under the shared lock. An empty
  // function is allowed: a request then covers only the class it names.
  std::unique_lock lock(mutex_);
  resolver_ = std::move(subclassesOf);
}

void ProviderHost::Shutdown() {
  // The exclusive lock waits until running requests have returned, so no provider is cleaned up
  // while one of its methods is executing. A provider must not reach this from inside a request,
  // as its own shared lock would block it.
  std::unique_lock lock(mutex_);
  if (shutDown_) return;
  shutDown_ = true;
  {
    // This scope closes at the end of the block, before any library is unloaded.
    cmpibroker::CallScope scope;
    const CMPIContext* ctx = cmpibroker::NewCallContext("", "");
    for (auto& [key, c] : classes_) {
      std::lock_guard classLock(c->mutex);
      // The function table and its code live in the provider library, so cleanup has to come
      // before dlclose. The last argument tells the provider that the host is terminating. The
      // returned status is not examined, so one failing cleanup does not keep the others from
      // running.
      if (c->instanceMI) c->instanceMI->ft->cleanup(c->instanceMI, ctx, 1);
      if (c->methodMI) c->methodMI->ft->cleanup(c->methodMI, ctx, 1);
      if (c->associationMI) c->associationMI->ft->cleanup(c->associationMI, ctx, 1);
      c->instanceMI = nullptr;
      c->methodMI = nullptr;
      c->associationMI = nullptr;
    }
  }
  // The entries hold factory addresses inside the libraries, so they go before the libraries do.
  classes_.clear();
  for (auto& lib : libraries_) dlclose(lib->handle);
  libraries_.clear();
}

// Takes no lock itself: the caller holds mutex_ and must not keep the pointer after releasing it.
ProviderHost::ServedClass* ProviderHost::Find(const std::string& className) const {
  auto it = classes_.find(Lower(className));
  return it == classes_.end() ? nullptr : it->second.get();
}

// Used by operations on a single object, which go to the exact class named in the path; subclasses
// are not considered.
ProviderHost::ServedClass& ProviderHost::Require(const std::string& className) const {
  ServedClass* c = Find(className);
  if (c == nullptr) throw cim::Error(cim::kErrInvalidClass, "no provider serves " + className);
  return *c;
}

std::vector<ProviderHost::ServedClass*> ProviderHost::Covered(const std::string& ns,
                                                              const std::string& cls) const {
  std::vector<ServedClass*> out;
  std::set<std::string> seen;
  std::vector<std::string> pending{cls};
  // Walk the hierarchy whether the resolver lists direct subclasses or all descendants.
  while (!pending.empty()) {
    const std::string name = pending.back();
    pending.pop_back();
    // Stops repeats and cycles. If the resolver lists B and C under A, and C again under B, then C
    // is queued twice but handled once.
    if (!seen.insert(Lower(name)).second) continue;
    // A class without a provider is still expanded, so a request on an unserved base class reaches
    // the served subclasses below it.
    if (ServedClass* c = Find(name)) out.push_back(c);
    // The resolver runs while mutex_ is held shared, so it must not call Load, SetClassResolver or
    // Shutdown on this host.
    if (resolver_)
      for (auto& sub : resolver_(ns, name)) pending.push_back(sub);
  }
  if (out.empty()) throw cim::Error(cim::kErrInvalidClass, "no provider serves " + cls);
  return out;
}

std::vector<ProviderHost::ServedClass*> ProviderHost::AssociationProviders(
    const std::string& ns, const std::string& assocClass) const {
  std::vector<ServedClass*> out;
  // No association class means a broadcast to every class with an association factory. With a
  // class given, the choice narrows to that class and its subclasses, and nothing served gives an
  // empty list, which Traverse turns into an empty result.
  if (assocClass.empty()) {
    for (const auto& [key, c] : classes_)
      if (c->factories[2]) out.push_back(c.get());
    return out;
  }
  try {
    for (ServedClass* c : Covered(ns, assocClass))
      if (c->factories[2]) out.push_back(c);
  } catch (const cim::Error&) {
    // An association class nobody serves has no associations to report.
  }
  return out;
}

namespace {

// Obtains an MI through its factory the first time it is needed.
template <typename MI, typename Factory>
MI* Obtain(MI*& slot, void* factory, std::mutex& mutex, const std::string& cls,
           const char* kind) {
  // Held while the factory runs, so two first requests for the same class create one MI, and the
  // second finds it in the slot. The slot is a reference to the field in ServedClass, which is why
  // the result is kept.
  std::lock_guard lock(mutex);
  if (slot != nullptr) return slot;
  if (factory == nullptr)
    throw cim::Error(cim::kErrNotSupported, cls + " has no " + kind + " provider");
  // The MI is shared by later callers, so it is created under its own scope and context, not with
  // the principal of the request that happened to come first.
  cmpibroker::CallScope scope;
  const CMPIContext* ctx = cmpibroker::NewCallContext("", "");
  CMPIStatus st{CMPI_RC_OK, nullptr};
  MI* mi = reinterpret_cast<Factory>(factory)(Mb(), ctx, &st);
  if (mi == nullptr || mi->ft == nullptr) {
    // A factory may return nothing usable and still report OK. Changing the status makes Check
    // throw in that case too, so such an MI never reaches the slot, and the next request tries the
    // factory again.
    if (st.rc == CMPI_RC_OK) st.rc = CMPI_RC_ERR_FAILED;
    Check(st, std::string("creating the ") + kind + " provider of " + cls);
  }
  slot = mi;
  return slot;
}

}  // namespace

// The index must be the one kFactorySuffixes gives to the instance factory. A class without that
// factory makes Obtain throw kErrNotSupported.
CMPIInstanceMI* ProviderHost::InstanceMI(ServedClass& c) {
  return Obtain<CMPIInstanceMI, CMPIInstanceMIFactory>(c.instanceMI, c.factories[0], c.mutex,
                                                       c.name, "instance");
}

CMPIMethodMI* ProviderHost::MethodMI(ServedClass& c) {
  return Obtain<CMPIMethodMI, CMPIMethodMIFactory>(c.methodMI, c.factories[1], c.mutex, c.name,
                                                   "method");
}

CMPIAssociationMI* ProviderHost::AssociationMI(ServedClass& c) {
  return Obtain<CMPIAssociationMI, CMPIAssociationMIFactory>(
      c.associationMI, c.factories[2], c.mutex, c.name, "association");
}

// Runs one operation: no Shutdown meanwhile, one memory scope, one context for the caller.
template <typename Fn>
auto ProviderHost::Call(const cim::Context& ctx, const std::string& ns, Fn&& fn) {
  // Requests run side by side under the shared lock, while Load and Shutdown wait for them. Code
  // run by fn must not enter Call again on the same thread, because std::shared_mutex is not
  // recursive.
  std::shared_lock lock(mutex_);
  if (shutDown_) throw cim::Error(cim::kErrFailed, "provider host is shut down");
  cmpibroker::CallScope scope;
  const CMPIContext* context = cmpibroker::NewCallContext(ctx.principal, ns);
  // The return value is built before the locals are destroyed, so results are converted while the
  // scope is open. The scope then ends before the lock is released, which keeps Shutdown from
  // unloading a library in between.
  return fn(context);
}

// Calls `enumerate` on the instance MI of every served class the request covers, collecting
// what `convert` makes of each result.
template <typename T, typename Enumerate, typename Convert>
std::vector<T> ProviderHost::EnumerateCovered(const cim::Context& ctx, const std::string& ns,
                                              const std::string& className, const char* what,
                                              Enumerate&& enumerate, Convert&& convert) {
  return Call(ctx, ns, [&](const CMPIContext* context) {
    std::vector<T> out;
    for (ServedClass* c : Covered(ns, className)) {
      // A covered class that has only method or association factories is skipped, not treated as
      // an error; if all of them are like that, the result is empty.
      if (!c->factories[0]) continue;
      CMPIInstanceMI* mi = InstanceMI(*c);
      cmpibroker::ResultSink sink;
      // Each provider is asked about its own class, not about the base class named in the request.
      CMPIObjectPath* op = CMNewObjectPath(Mb(), ns.c_str(), c->name.c_str(), nullptr);
      // The parentheses make the first addition involve a std::string; what is a plain character
      // pointer and could not be joined to a literal. An error from one provider ends the whole
      // request and discards what earlier ones returned.
      Check(enumerate(mi, context, sink.cmpi(), op), what + (" of " + c->name));
      for (auto& item : convert(sink)) out.push_back(std::move(item));
    }
    return out;
  });
}

std::vector<cim::ObjectPath> ProviderHost::EnumerateInstanceNames(const cim::Context& ctx,
                                                                  const std::string& ns,
                                                                  const std::string& className) {
  return EnumerateCovered<cim::ObjectPath>(
      ctx, ns, className, "EnumerateInstanceNames",
      [](CMPIInstanceMI* mi, const CMPIContext* context, const CMPIResult* rslt,
         const CMPIObjectPath* op) {
        return mi->ft->enumerateInstanceNames(mi, context, rslt, op);
      },
      [&](const cmpibroker::ResultSink& sink) { return PathsOf(sink, ns); });
}

std::vector<cim::Instance> ProviderHost::EnumerateInstances(const cim::Context& ctx,
                                                            const std::string& ns,
                                                            const std::string& className,
                                                            const cim::PropertyList& props) {
  // Lives outside the call so that its pointers stay valid for each provider asked. The same props
  // go to InstancesOf, which removes extras from providers that ignore the list.
  PropertyArray list(props);
  return EnumerateCovered<cim::Instance>(
      ctx, ns, className, "EnumerateInstances",
      [&](CMPIInstanceMI* mi, const CMPIContext* context, const CMPIResult* rslt,
          const CMPIObjectPath* op) {
        return mi->ft->enumerateInstances(mi, context, rslt, op, list.get());
      },
      [&](const cmpibroker::ResultSink& sink) { return InstancesOf(sink, ns, props); });
}

cim::Instance ProviderHost::GetInstance(const cim::Context& ctx, const cim::ObjectPath& path,
                                        const cim::PropertyList& props) {
  return Call(ctx, path.nameSpace, [&](const CMPIContext* context) {
    ServedClass& c = Require(path.className);
    CMPIInstanceMI* mi = InstanceMI(c);
    PropertyArray list(props);
    cmpibroker::ResultSink sink;
    Check(mi->ft->getInstance(mi, context, sink.cmpi(), ToCmpiPath(path, ""), list.get()),
          "GetInstance of " + c.name);
    std::vector<cim::Instance> found = InstancesOf(sink, path.nameSpace, props);
    // A provider that reports success but returns no instance is treated as not having found it.
    if (found.empty()) throw cim::Error(cim::kErrNotFound, "no such instance of " + c.name);
    return std::move(found.front());
  });
}

cim::ObjectPath ProviderHost::CreateInstance(const cim::Context& ctx, const std::string& ns,
                                             const cim::Instance& inst) {
  return Call(ctx, ns, [&](const CMPIContext* context) {
    ServedClass& c = Require(inst.className);
    CMPIInstanceMI* mi = InstanceMI(c);
    // The keys of the given path are kept, while its namespace and class are replaced by those of
    // the request and the instance, so both arguments to the provider name the same target.
    cim::ObjectPath target = inst.path;
    target.nameSpace = ns;
    target.className = inst.className;
    CMPIInstance* cmpiInst = ToCmpiInstance(inst, ns);
    CMSetObjectPath(cmpiInst, ToCmpiPath(target, ns));
    cmpibroker::ResultSink sink;
    Check(mi->ft->createInstance(mi, context, sink.cmpi(), ToCmpiPath(target, ns), cmpiInst),
          "CreateInstance of " + c.name);
    std::vector<cim::ObjectPath> paths = PathsOf(sink, ns);
    // A provider may report success without returning a path; the path held by the instance it was
    // given is used then.
    cim::ObjectPath created =
        paths.empty() ? ToCimPath(CMGetObjectPath(cmpiInst, nullptr)) : std::move(paths.front());
    FillNameSpace(created, ns);
    return created;
  });
}

void ProviderHost::ModifyInstance(const cim::Context& ctx, const cim::ObjectPath& path,
                                  const cim::Instance& inst, const cim::PropertyList& props) {
  Call(ctx, path.nameSpace, [&](const CMPIContext* context) {
    ServedClass& c = Require(path.className);
    CMPIInstanceMI* mi = InstanceMI(c);
    PropertyArray list(props);
    CMPIObjectPath* op = ToCmpiPath(path, "");
    CMPIInstance* cmpiInst = ToCmpiInstance(inst, path.nameSpace);
    // Gives the instance the path of the request, so the provider sees the same target in both
    // arguments even if inst came with another path.
    CMSetObjectPath(cmpiInst, op);
    cmpibroker::ResultSink sink;
    Check(mi->ft->modifyInstance(mi, context, sink.cmpi(), op, cmpiInst, list.get()),
          "ModifyInstance of " + c.name);
    return 0;
  });
}

void ProviderHost::DeleteInstance(const cim::Context& ctx, const cim::ObjectPath& path) {
  Call(ctx, path.nameSpace, [&](const CMPIContext* context) {
    ServedClass& c = Require(path.className);
    CMPIInstanceMI* mi = InstanceMI(c);
    cmpibroker::ResultSink sink;
    Check(mi->ft->deleteInstance(mi, context, sink.cmpi(), ToCmpiPath(path, "")),
          "DeleteInstance of " + c.name);
    return 0;
  });
}

std::vector<cim::Instance> ProviderHost::ExecQuery(const cim::Context& ctx,
                                                   const std::string& ns,
                                                   const std::string& queryLanguage,
                                                   const std::string& query) {
  return Call(ctx, ns, [&](const CMPIContext* context) {
    CMPIStatus st{CMPI_RC_OK, nullptr};
    CMPISelectExp* se = CMNewSelectExp(Mb(), query.c_str(), queryLanguage.c_str(), nullptr, &st);
    if (se == nullptr) Check(st, "query");
    const auto shape = cmpibroker::DescribeSelectExp(se);
    // A query that names no properties gives an absent list, which FilterProperties reads as keep
    // everything. An empty list that is present would strip every property.
    const cim::PropertyList projection =
        shape->properties.empty() ? cim::PropertyList{} : cim::PropertyList{shape->properties};
    std::vector<cim::Instance> out;
    for (ServedClass* c : Covered(ns, shape->className)) {
      if (!c->factories[0]) continue;
      CMPIInstanceMI* mi = InstanceMI(*c);
      CMPIObjectPath* op = CMNewObjectPath(Mb(), ns.c_str(), c->name.c_str(), nullptr);
      if (mi->ft->execQuery != nullptr) {
        cmpibroker::ResultSink sink;
        const CMPIStatus qs =
            mi->ft->execQuery(mi, context, sink.cmpi(), op, query.c_str(), queryLanguage.c_str());
        // Only this status leads to the fallback; any other error fails the query. The sink
        // belongs to this block, so nothing the provider left in it mixes with the enumeration
        // below.
        if (qs.rc != CMPI_RC_ERR_NOT_SUPPORTED) {
          Check(qs, "ExecQuery of " + c->name);
          // These instances are taken as the provider selected and shaped them, with neither the
          // condition nor the projection applied again.
          for (auto& i : InstancesOf(sink, ns, {})) out.push_back(std::move(i));
          continue;
        }
      }
      // The provider does not answer queries: enumerate and filter here.
      cmpibroker::ResultSink sink;
      // All properties are requested because the condition may test one that the projection leaves
      // out.
      Check(mi->ft->enumerateInstances(mi, context, sink.cmpi(), op, nullptr),
            "EnumerateInstances of " + c->name);
      for (const auto& item : sink.items()) {
        const CMPIData& d = item.data();
        if (d.type != CMPI_instance || (d.state & CMPI_nullValue)) continue;
        // Evaluated on the provider's full instance, before FilterProperties removes anything.
        if (!CMEvaluateSelExp(se, d.value.inst, nullptr)) continue;
        cim::Instance inst = ToCimInstance(d.value.inst);
        FillNameSpace(inst.path, ns);
        FilterProperties(inst, projection ? &*projection : nullptr);
        out.push_back(std::move(inst));
      }
    }
    return out;
  });
}

// Asks the association providers the request covers, keeping each result object once. When every
// provider is asked, one that does not handle the source object is skipped.
template <typename T, typename CallMI>
std::vector<T> ProviderHost::Traverse(const cim::Context& ctx, const cim::ObjectPath& path,
                                      const std::string& assocClass,
                                      const cim::PropertyList& props, const std::string& what,
                                      CallMI&& callMI) {
  return Call(ctx, path.nameSpace, [&](const CMPIContext* context) {
    std::vector<T> out;
    // Shared by all providers asked, since two of them may report the same object.
    std::set<std::string> seen;
    for (ServedClass* c : AssociationProviders(path.nameSpace, assocClass)) {
      try {
        CMPIAssociationMI* mi = AssociationMI(*c);
        cmpibroker::ResultSink sink;
        // Results are added only after the status has passed, so a provider that returns entries
        // and then an ignorable error contributes none of them.
        Check(callMI(mi, context, sink.cmpi(), ToCmpiPath(path, "")), what + " of " + c->name);
        if constexpr (std::is_same_v<T, cim::Instance>)
          AppendUnique(out, InstancesOf(sink, path.nameSpace, props), seen);
        else
          AppendUnique(out, PathsOf(sink, path.nameSpace), seen);
      } catch (const cim::Error& e) {
        // With an association class given, every error is passed on. In a broadcast, a provider
        // answering kErrNotFound is skipped and the loop continues, but one answering kErrFailed
        // still ends the request.
        if (!assocClass.empty() || !IgnorableForBroadcast(e)) throw;
      }
    }
    return out;
  });
}

std::vector<cim::Instance> ProviderHost::Associators(const cim::Context& ctx,
                                                     const cim::ObjectPath& path,
                                                     const std::string& assocClass,
                                                     const std::string& resultClass,
                                                     const std::string& role,
                                                     const std::string& resultRole,
                                                     const cim::PropertyList& props) {
  PropertyArray list(props);
  return Traverse<cim::Instance>(
      ctx, path, assocClass, props, "Associators",
      [&](CMPIAssociationMI* mi, const CMPIContext* context, const CMPIResult* rslt,
          const CMPIObjectPath* op) {
        return mi->ft->associators(mi, context, rslt, op, OrNull(assocClass),
                                   OrNull(resultClass), OrNull(role), OrNull(resultRole),
                                   list.get());
      });
}

std::vector<cim::ObjectPath> ProviderHost::AssociatorNames(const cim::Context& ctx,
                                                           const cim::ObjectPath& path,
                                                           const std::string& assocClass,
                                                           const std::string& resultClass,
                                                           const std::string& role,
                                                           const std::string& resultRole) {
  return Traverse<cim::ObjectPath>(
      ctx, path, assocClass, std::nullopt, "AssociatorNames",
      [&](CMPIAssociationMI* mi, const CMPIContext* context, const CMPIResult* rslt,
          const CMPIObjectPath* op) {
        return mi->ft->associatorNames(mi, context, rslt, op, OrNull(assocClass),
                                       OrNull(resultClass), OrNull(role), OrNull(resultRole));
      });
}

std::vector<cim::Instance> ProviderHost::References(const cim::Context& ctx,
                                                    const cim::ObjectPath& path,
                                                    const std::string& resultClass,
                                                    const std::string& role,
                                                    const cim::PropertyList& props) {
  PropertyArray list(props);
  // For references the result is the association itself, so resultClass also selects the
  // providers. Leaving it empty makes this a broadcast with the lenient error handling of
  // Traverse.
  return Traverse<cim::Instance>(
      ctx, path, resultClass, props, "References",
      [&](CMPIAssociationMI* mi, const CMPIContext* context, const CMPIResult* rslt,
          const CMPIObjectPath* op) {
        return mi->ft->references(mi, context, rslt, op, OrNull(resultClass), OrNull(role),
                                  list.get());
      });
}

std::vector<cim::ObjectPath> ProviderHost::ReferenceNames(const cim::Context& ctx,
                                                          const cim::ObjectPath& path,
                                                          const std::string& resultClass,
                                                          const std::string& role) {
  // Chooses providers by resultClass, as References does; nullopt stands in for the property list
  // because paths carry no properties to filter.
  return Traverse<cim::ObjectPath>(
      ctx, path, resultClass, std::nullopt, "ReferenceNames",
      [&](CMPIAssociationMI* mi, const CMPIContext* context, const CMPIResult* rslt,
          const CMPIObjectPath* op) {
        return mi->ft->referenceNames(mi, context, rslt, op, OrNull(resultClass), OrNull(role));
      });
}

cim::Value ProviderHost::InvokeMethod(const cim::Context& ctx, const cim::ObjectPath& path,
                                      const std::string& method,
                                      const std::vector<cim::ParamValue>& in,
                                      std::vector<cim::ParamValue>& out) {
  return Call(ctx, path.nameSpace, [&](const CMPIContext* context) {
    ServedClass& c = Require(path.className);
    CMPIMethodMI* mi = MethodMI(c);
    CMPIArgs* inArgs = CMNewArgs(Mb(), nullptr);
    for (const auto& p : in) {
      const CmpiValue v = ToCmpi(p.value);
      CMAddArg(inArgs, p.name.c_str(), v.pointer(), v.type);
    }
    CMPIArgs* outArgs = CMNewArgs(Mb(), nullptr);
    cmpibroker::ResultSink sink;
    Check(mi->ft->invokeMethod(mi, context, sink.cmpi(), ToCmpiPath(path, ""), method.c_str(),
                               inArgs, outArgs),
          method + " of " + c.name);
    // Cleared only after the call has succeeded, so on an error the caller's list is unchanged.
    out.clear();
    const CMPICount n = CMGetArgCount(outArgs, nullptr);
    for (CMPICount i = 0; i < n; ++i) {
      CMPIString* name = nullptr;
      const CMPIData d = CMGetArgAt(outArgs, i, &name, nullptr);
      out.push_back(cim::ParamValue{Text(name), ToCim(d), true});
    }
    // The return value travels through the sink as its first entry, apart from the output
    // arguments. A method that returns none yields a null value typed as a string.
    return sink.items().empty() ? cim::Value::Null(cim::Type::String)
                                : ToCim(sink.items().front().data());
  });
}

}  // namespace cmpihost
