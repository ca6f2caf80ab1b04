/*
 * Answers one decoded request, either through a table of intrinsic operations matched by name or
 * by invoking a provider method for an extrinsic one. Each table entry works on a Call, which
 * reads the parameters, asks the provider through cim::Operations or the declarations through
 * ClassRepository, and stores the result in the response it refers to. Failures travel as
 * exceptions up to Dispatch, which turns them into error responses. Instance paths are checked
 * against the served namespace and typed by the declarations before the provider sees them, and
 * returned instances are named, filtered and typed before they are stored.
 */
#include "platform/cimserver/cim_dispatcher.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <iterator>
#include <set>

namespace cimserver {
namespace {

using cimxml::IParam;
using cimxml::ReturnKind;

// Whether a client's list of property names holds `name`; CIM names ignore case.
bool Lists(const std::vector<std::string>& names, const std::string& name) {
  return std::any_of(names.begin(), names.end(), [&](const std::string& n) { return strcasecmp(n.c_str(), name.c_str()) == 0; });
}

// One intrinsic call in progress: its decoded parameters and the response being built.
struct Call {
  // All members but ns are references, so a Call must not outlive the request or the response;
  // Dispatcher::Intrinsic keeps it on its stack beside both.
  const cimxml::Request& req;
  const cim::Context& ctx;
  // The served spelling from CheckNamespace, not the client's, so it can be copied into paths as
  // it is.
  const std::string ns;
  const Dispatcher& dispatcher;
  cim::Operations& ops;
  const ClassRepository& classes;
  cimxml::Response& rsp;

  // An absent parameter and one sent as Null look the same to callers, nullptr, so optional ones
  // fall back to their defaults. One that is present in another form is an error, even when it is
  // optional.
  const IParam* Find(const char* name, IParam::Kind kind) const {
    const IParam* p = req.FindIParam(name);
    if (!p || p->kind == IParam::Kind::Null) return nullptr;
    if (p->kind != kind) throw cim::Error(cim::kErrInvalidParameter, std::string("parameter ") + name + " has the wrong form");
    return p;
  }
  const IParam& Require(const char* name, IParam::Kind kind) const {
    const IParam* p = Find(name, kind);
    if (!p) throw cim::Error(cim::kErrInvalidParameter, std::string("missing parameter ") + name);
    return *p;
  }
  // Case does not matter, so "TRUE" is accepted. Text that is neither word, the empty text
  // included, is refused rather than replaced by the fallback.
  bool Flag(const char* name, bool fallback) const {
    const IParam* p = Find(name, IParam::Kind::Value);
    if (!p) return fallback;
    if (strcasecmp(p->text.c_str(), "true") == 0) return true;
    if (strcasecmp(p->text.c_str(), "false") == 0) return false;
    throw cim::Error(cim::kErrInvalidParameter, std::string("parameter ") + name + " is not a boolean");
  }
  // An absent parameter and an empty one both give the empty string, which is why ExecQuery can
  // test for both with empty().
  std::string Text(const char* name) const {
    const IParam* p = Find(name, IParam::Kind::Value);
    return p ? p->text : std::string();
  }
  std::string ClassName(const char* name) const {
    const IParam* p = Find(name, IParam::Kind::ClassName);
    return p ? p->text : std::string();
  }
  // No parameter gives nullopt, meaning no filter. A list that is present but empty stays a list,
  // and SetInstances and Shape then drop every property.
  cim::PropertyList Properties() const {
    const IParam* p = Find("PropertyList", IParam::Kind::ValueArray);
    if (!p) return std::nullopt;
    return p->list;
  }
  // A class the request names, which this namespace must hold.
  const std::string& Held(const std::string& cls) const {
    if (!dispatcher.Holds(ns, cls)) throw cim::Error(cim::kErrInvalidClass, "no class " + cls + " in " + ns);
    return cls;
  }
  // An instance name, typed and placed in the call's namespace. It names an instance by exactly
  // its class's keys: other bindings name no instance.
  cim::ObjectPath Path(const char* name) const {
    const IParam* p = req.FindIParam(name);
    // Tested before Require, which would report a class name in this place as a parameter of the
    // wrong form instead of an unsupported call.
    if (p && p->kind == IParam::Kind::ClassName)
      throw cim::Error(cim::kErrNotSupported, "class-level association calls are not supported");
    cim::ObjectPath path = Require(name, IParam::Kind::InstanceName).path;
    Held(path.className);
    // Key names are checked before key values are typed, so a path with a foreign key is reported
    // as not found and not as a bad parameter.
    RequireExactKeys(path);
    classes.TypeKeys(path);
    // A namespace or host the client put into the path is overwritten here; the call's own
    // namespace decides where the instance is looked for.
    path.nameSpace = ns;
    path.host.clear();
    return path;
  }
  void RequireExactKeys(const cim::ObjectPath& path) const {
    const auto keys = classes.KeyNames(path.className);
    if (!keys) return;  // undeclared: the provider judges the path
    std::set<std::string> named;
    for (const auto& k : path.keys) {
      std::string lower = k.name;
      std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char ch) { return std::tolower(ch); });
      // The first test refuses a key the class does not have, the second a key given twice: with
      // Name and then NAME, the second insert of "name" fails.
      if (!keys->count(lower) || !named.insert(lower).second)
        throw cim::Error(cim::kErrNotFound, "no instance of " + path.className + " is named by key " + k.name);
    }
    // Each name collected is a distinct key of the class, so equal sizes mean equal sets. A class
    // with two keys and a path giving one of them compares 1 with 2 and is refused.
    if (named.size() != keys->size())
      throw cim::Error(cim::kErrNotFound, "a path of " + path.className + " needs all its keys");
  }
  // Instances of the class named by ClassName; a class declared here that no provider serves
  // (an embedded-instance class, an abstract class without served subclasses) has none.
  template <typename Enumerate>
  auto OfClass(Enumerate enumerate) const -> decltype(enumerate(std::string())) {
    // The reference stays valid because Held returns its own argument, which here is text inside
    // the request.
    const std::string& cls = Held(Require("ClassName", IParam::Kind::ClassName).text);
    try {
      return enumerate(cls);
    } catch (const cim::Error& e) {
      // Just the provider's "invalid class" answer for a declared class becomes an empty result.
      // Other errors, and this one for an undeclared class, go on to the client.
      if (e.code() != cim::kErrInvalidClass || !classes.Find(cls)) throw;
      return {};
    }
  }
  // The property list providers are asked with: the client's, widened by the keys of the
  // classes that may answer (`cls`, or any class when empty), since an instance's name is made
  // from its key properties and a PropertyList never filters the name.
  cim::PropertyList ProviderProperties(const cim::PropertyList& wanted, const std::string& cls) const {
    // Without a client list the provider is asked for everything, so there is nothing to widen.
    if (!wanted) return wanted;
    std::vector<std::string> asked = *wanted;
    // A key the client already listed, in whatever case, is not added twice. For example, a wanted
    // list of Caption for a class keyed by InstanceID becomes Caption, InstanceID; SetInstances
    // removes InstanceID again once the path is built.
    for (std::string& key : classes.KeyPropertyNames(cls))
      if (!Lists(asked, key)) asked.push_back(std::move(key));
    return asked;
  }
  // Gives returned instances a full path; providers may return them without one, or with the
  // keyless path of the request they were made for. Instances enumerated or queried in a
  // namespace belong to it, whatever path the provider built. Once named, an instance keeps
  // only the properties the client asked for (`wanted`; nullopt: all).
  void SetInstances(std::vector<cim::Instance> items, ReturnKind kind, bool ownNamespace = false,
                    const cim::PropertyList& wanted = std::nullopt) {
    for (auto& i : items) {
      // A path that already has keys is kept as the provider built it. If the class is not
      // declared, no property is known to be a key and the path stays keyless.
      if (i.path.keys.empty()) {
        i.path.className = i.className;
        for (const auto& p : i.properties) {
          const auto* decl = classes.FindProperty(i.className, p.name);
          if (decl && decl->IsKey()) i.path.keys.push_back({p.name, p.value});
        }
      }
      if (i.path.nameSpace.empty() || ownNamespace) i.path.nameSpace = ns;
      // Has to come after the key loop above: filtering first could remove the key properties the
      // path is made from.
      if (wanted) std::erase_if(i.properties, [&](const cim::Property& p) { return !Lists(*wanted, p.name); });
      classes.TypeAnswer(i);
    }
    rsp.kind = kind;
    rsp.instances = std::move(items);
  }
  void SetPaths(std::vector<cim::ObjectPath> paths, ReturnKind kind) {
    // A path that names a namespace keeps it, so an associated object may lie outside the
    // namespace of the call.
    for (auto& p : paths)
      if (p.nameSpace.empty()) p.nameSpace = ns;
    rsp.kind = kind;
    rsp.paths = std::move(paths);
  }
  const cimxml::ClassDecl& RequireClass(const std::string& name, int code = cim::kErrInvalidClass) const {
    // Both tests are needed: Holds accepts any name in a namespace without a class list, and Find
    // alone would ignore the namespace.
    const auto* c = dispatcher.Holds(ns, name) ? classes.Find(name) : nullptr;
    if (!c) throw cim::Error(code, "no class " + name + " in " + ns);
    return *c;
  }
  // GetClass / EnumerateClasses view of a declaration.
  cimxml::ClassDecl Shape(cimxml::ClassDecl c, bool qualifiers, bool origin,
                          const cim::PropertyList& props) const {
    // The declaration is taken by value, so the cuts made here leave the repository as it is. The
    // list filters properties alone; methods stay.
    if (props) {
      std::erase_if(c.properties, [&](const cimxml::PropertyDecl& p) { return !Lists(*props, p.name); });
    }
    if (!qualifiers) {
      c.qualifiers.clear();
      for (auto& p : c.properties) p.qualifiers.clear();
      for (auto& m : c.methods) {
        m.qualifiers.clear();
        for (auto& p : m.parameters) p.qualifiers.clear();
      }
    }
    if (!origin) {
      for (auto& p : c.properties) p.classOrigin.clear();
      for (auto& m : c.methods) m.classOrigin.clear();
    }
    return c;
  }
  // Without a class the walk starts at the top: the root classes, or with deep every declared
  // class. With one, the class must be held and declared, and it is not itself in the result.
  std::vector<std::string> ClassNamesBelow(const std::string& cls, bool deep) const {
    std::vector<std::string> names;
    if (cls.empty()) {
      names = deep ? classes.ClassNames() : classes.RootClasses();
    } else {
      RequireClass(cls);
      names = classes.SubclassesOf(cls, deep);
    }
    std::erase_if(names, [&](const std::string& n) { return !dispatcher.Holds(ns, n); });
    return names;
  }
};

cim::Error Unsupported(const std::string& method) {
  return cim::Error(cim::kErrNotSupported, "operation " + method + " is not supported");
}

// The entries are lambdas without captures, as a plain function pointer requires, so whatever an
// operation needs has to reach it through the Call.
struct IntrinsicOp {
  const char* name;
  void (*run)(Call&);
};

const IntrinsicOp kIntrinsicOps[] = {
    {"EnumerateInstanceNames",
     [](Call& c) {
       c.SetPaths(c.OfClass([&](const std::string& cls) { return c.ops.EnumerateInstanceNames(c.ctx, c.ns, cls); }),
                  ReturnKind::InstanceNames);
     }},
    {"EnumerateInstances",
     [](Call& c) {
       // The client's own list is kept beside the widened one: the provider is asked with the
       // latter, the answer is cut down to the former.
       const cim::PropertyList wanted = c.Properties();
       c.SetInstances(c.OfClass([&](const std::string& cls) {
                        return c.ops.EnumerateInstances(c.ctx, c.ns, cls, c.ProviderProperties(wanted, cls));
                      }),
                      ReturnKind::NamedInstances, true, wanted);
     }},
    {"GetInstance",
     [](Call& c) {
       cim::ObjectPath path = c.Path("InstanceName");
       const cim::PropertyList wanted = c.Properties();
       // Widening by className also takes in the keys of its subclasses, in case the provider
       // answers with an instance of one.
       cim::Instance inst = c.ops.GetInstance(c.ctx, path, c.ProviderProperties(wanted, path.className));
       c.SetInstances({std::move(inst)}, ReturnKind::Instance, false, wanted);
     }},
    {"CreateInstance",
     [](Call& c) {
       cim::Instance inst = c.Require("NewInstance", IParam::Kind::Instance).instance;
       // The class is checked first, so an instance of a class not held here is refused before its
       // values are read.
       c.Held(inst.className);
       c.classes.TypeInstance(inst);
       c.SetPaths({c.ops.CreateInstance(c.ctx, c.ns, inst)}, ReturnKind::InstanceName);
     }},
    {"ModifyInstance",
     [](Call& c) {
       // Path and instance arrive together in one parameter, so Call::Path cannot read them; the
       // class check, the key check and the typing are done here instead.
       const IParam& p = c.Require("ModifiedInstance", IParam::Kind::NamedInstance);
       cim::ObjectPath path = p.path;
       c.Held(path.className);
       c.RequireExactKeys(path);
       c.classes.TypeKeys(path);
       path.nameSpace = c.ns;
       cim::Instance inst = p.instance;
       c.classes.TypeInstance(inst);
       // The list goes to the provider as the client gave it. No name is built from an answer
       // here, and adding keys would list properties the client did not mention.
       c.ops.ModifyInstance(c.ctx, path, inst, c.Properties());
     }},
    {"DeleteInstance", [](Call& c) { c.ops.DeleteInstance(c.ctx, c.Path("InstanceName")); }},
    {"ExecQuery",
     [](Call& c) {
       std::string lang = c.Text("QueryLanguage");
       std::string query = c.Text("Query");
       if (lang.empty() || query.empty())
         throw cim::Error(cim::kErrInvalidParameter, "ExecQuery needs QueryLanguage and Query");
       std::vector<cim::Instance> found = c.ops.ExecQuery(c.ctx, c.ns, lang, query);
       // The class is named inside the query text, which is not parsed here, so the namespace
       // limit is applied to the instances found.
       std::erase_if(found, [&](const cim::Instance& i) { return !c.dispatcher.Holds(c.ns, i.className); });
       c.SetInstances(std::move(found), ReturnKind::ObjectsWithPath, true);
     }},
    {"Associators",
     [](Call& c) {
       const cim::PropertyList wanted = c.Properties();
       const std::string resultClass = c.ClassName("ResultClass");
       // The namespace is not forced, unlike in the enumerations: an instance whose path already
       // names one keeps it.
       c.SetInstances(c.ops.Associators(c.ctx, c.Path("ObjectName"), c.ClassName("AssocClass"), resultClass,
                                        c.Text("Role"), c.Text("ResultRole"), c.ProviderProperties(wanted, resultClass)),
                      ReturnKind::ObjectsWithPath, false, wanted);
     }},
    {"AssociatorNames",
     [](Call& c) {
       c.SetPaths(c.ops.AssociatorNames(c.ctx, c.Path("ObjectName"), c.ClassName("AssocClass"),
                                        c.ClassName("ResultClass"), c.Text("Role"), c.Text("ResultRole")),
                  ReturnKind::ObjectPaths);
     }},
    {"References",
     [](Call& c) {
       const cim::PropertyList wanted = c.Properties();
       const std::string resultClass = c.ClassName("ResultClass");
       c.SetInstances(c.ops.References(c.ctx, c.Path("ObjectName"), resultClass, c.Text("Role"),
                                       c.ProviderProperties(wanted, resultClass)),
                      ReturnKind::ObjectsWithPath, false, wanted);
     }},
    {"ReferenceNames",
     [](Call& c) {
       c.SetPaths(c.ops.ReferenceNames(c.ctx, c.Path("ObjectName"), c.ClassName("ResultClass"), c.Text("Role")),
                  ReturnKind::ObjectPaths);
     }},
    {"GetClass",
     [](Call& c) {
       // An unknown class is not found here, where the enumerations call it invalid.
       const auto& cls = c.RequireClass(c.Require("ClassName", IParam::Kind::ClassName).text, cim::kErrNotFound);
       c.rsp.kind = ReturnKind::Classes;
       // Shape copies the declaration as the repository stores it; nothing is merged in from
       // superclasses.
       c.rsp.classes.push_back(c.Shape(cls, c.Flag("IncludeQualifiers", true),
                                       c.Flag("IncludeClassOrigin", false), c.Properties()));
     }},
    {"EnumerateClassNames",
     [](Call& c) {
       c.rsp.kind = ReturnKind::ClassNames;
       c.rsp.classNames = c.ClassNamesBelow(c.ClassName("ClassName"), c.Flag("DeepInheritance", false));
     }},
    {"EnumerateClasses",
     [](Call& c) {
       c.rsp.kind = ReturnKind::Classes;
       // Both flags are read before the loop, so a malformed one is refused even when no class is
       // found.
       bool qualifiers = c.Flag("IncludeQualifiers", true);
       bool origin = c.Flag("IncludeClassOrigin", false);
       for (const auto& n : c.ClassNamesBelow(c.ClassName("ClassName"), c.Flag("DeepInheritance", false)))
         c.rsp.classes.push_back(c.Shape(c.RequireClass(n), qualifiers, origin, std::nullopt));
     }},
};

}  // namespace

std::vector<ServedNamespace> Dispatcher::DefaultNamespaces() {
  return {{"root/zezudevar", {}},
          {"root/PG_InterOp", {"CIM_RegisteredProfile", "CIM_ReferencedProfile", "CIM_ElementConformsToProfile"}}};
}

Dispatcher::Dispatcher(cim::Operations& ops, const ClassRepository& classes,
                       std::vector<ServedNamespace> namespaces)
    : ops_(ops), classes_(classes), namespaces_(std::move(namespaces)) {}

// The first entry that matches without regard to case wins: "ROOT/pg_interop" gives the entry
// named "root/PG_InterOp". The reference points into namespaces_.
const ServedNamespace& Dispatcher::Namespace(const std::string& ns) const {
  for (const auto& n : namespaces_)
    if (strcasecmp(n.name.c_str(), ns.c_str()) == 0) return n;
  throw cim::Error(cim::kErrInvalidNamespace, "namespace " + ns + " is not served");
}

std::string Dispatcher::CheckNamespace(const std::string& ns) const { return Namespace(ns).name; }

bool Dispatcher::Holds(const std::string& ns, const std::string& cls) const {
  const ServedNamespace& n = Namespace(ns);
  // Without a class list even an undeclared name counts as held, so a true result does not prove
  // that a declaration exists.
  if (n.classes.empty()) return true;
  // Asked in both directions, so the classes below a listed one and those above it are held, while
  // a sibling sharing just a superclass is not. An undeclared name fails both ways.
  return std::any_of(n.classes.begin(), n.classes.end(), [&](const std::string& held) {
    return classes_.DerivesFrom(cls, held) || classes_.DerivesFrom(held, cls);
  });
}

std::vector<std::string> Dispatcher::SubclassesIn(const std::string& ns, const std::string& cls) const {
  std::vector<std::string> out = classes_.SubclassesOf(cls, true);
  std::erase_if(out, [&](const std::string& n) { return !Holds(ns, n); });
  return out;
}

// The message id, call kind and method name are copied from the request, so the method keeps the
// client's spelling in an error.
cimxml::Response Dispatcher::ErrorResponse(const cimxml::Request& request, int code,
                                           const std::string& description) {
  cimxml::Response r;
  r.messageId = request.messageId;
  r.intrinsic = request.intrinsic;
  r.method = request.method;
  r.isError = true;
  r.errorCode = code;
  r.errorDescription = description;
  return r;
}

cimxml::Response Dispatcher::Dispatch(const cimxml::Request& request, const cim::Context& ctx) {
  // A partly filled response is lost when something throws; the error response starts afresh from
  // the request. bad_alloc is itself a std::exception, so its handler has to stand before the
  // general one.
  try {
    return request.intrinsic ? Intrinsic(request, ctx) : Extrinsic(request, ctx);
  } catch (const cim::Error& e) {
    return ErrorResponse(request, e.code(), e.what());
  } catch (const std::bad_alloc&) {
    return ErrorResponse(request, cim::kErrFailed, "out of memory");
  } catch (const std::exception& e) {
    return ErrorResponse(request, cim::kErrFailed, std::string("internal error: ") + e.what());
  }
}

cimxml::Response Dispatcher::Intrinsic(const cimxml::Request& request, const cim::Context& ctx) {
  cimxml::Response rsp;
  rsp.messageId = request.messageId;
  rsp.method = request.method;
  for (const auto& op : kIntrinsicOps) {
    if (strcasecmp(op.name, request.method.c_str()) != 0) continue;
    // The namespace is looked at after the operation is found, so an unknown operation is refused
    // as unsupported even when its namespace is not served either.
    Call call{request, ctx, CheckNamespace(request.nameSpace), *this, ops_, classes_, rsp};
    // The client's spelling gives way to the table's: "getinstance" is answered as "GetInstance".
    rsp.method = op.name;
    op.run(call);
    return rsp;
  }
  throw Unsupported(request.method);
}

cimxml::Response Dispatcher::UndecodedResponse(const cimxml::Request& request, const cim::Error& error) {
  // An extrinsic method always counts as offered here, since no table lists those. An intrinsic
  // one missing from the table loses its decoding error and is refused as unsupported.
  const bool offered = !request.intrinsic || std::any_of(std::begin(kIntrinsicOps), std::end(kIntrinsicOps), [&](const IntrinsicOp& op) {
                         return strcasecmp(op.name, request.method.c_str()) == 0;
                       });
  // A value of the request that does not read as the type it is sent as is an incorrect
  // parameter of the operation, as one the class declarations type (ClassRepository) is.
  const int code = error.code() == cim::kErrTypeMismatch ? cim::kErrInvalidParameter : error.code();
  if (offered) return ErrorResponse(request, code, error.what());
  const cim::Error refusal = Unsupported(request.method);
  return ErrorResponse(request, refusal.code(), refusal.what());
}

cimxml::Response Dispatcher::Extrinsic(const cimxml::Request& request, const cim::Context& ctx) {
  cimxml::Response rsp;
  rsp.messageId = request.messageId;
  rsp.intrinsic = false;
  rsp.method = request.method;
  // A copy, because the namespace, host and key values are rewritten while the request is const.
  cim::ObjectPath path = request.target;
  path.nameSpace = CheckNamespace(request.nameSpace);
  if (!Holds(path.nameSpace, path.className))
    throw cim::Error(cim::kErrInvalidClass, "no class " + path.className + " in " + path.nameSpace);
  path.host.clear();
  // Keys are typed but not checked for completeness as in Call::Path, so a path without keys also
  // goes on to the provider.
  classes_.TypeKeys(path);
  std::vector<cim::ParamValue> in = request.params;
  // Has to precede the call: the provider gets the copy, with untyped values already read as the
  // method's declaration says.
  classes_.TypeParams(path.className, request.method, in);
  rsp.returnValue = ops_.InvokeMethod(ctx, path, request.method, in, rsp.outParams);
  // Works in place on what the call has just returned, so it can run only after InvokeMethod.
  classes_.TypeAnswer(path.className, request.method, rsp.returnValue, rsp.outParams);
  return rsp;
}

}  // namespace cimserver
