#include "cim_dispatcher.h"

#include <strings.h>

#include <algorithm>

namespace cimserver {
namespace {

using cimxml::IParam;
using cimxml::ReturnKind;

// One intrinsic call in progress: its decoded parameters and the response being built.
struct Call {
  const cimxml::Request& req;
  const cim::Context& ctx;
  const std::string ns;
  cim::Operations& ops;
  const ClassRepository& classes;
  cimxml::Response& rsp;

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
  bool Flag(const char* name, bool fallback) const {
    const IParam* p = Find(name, IParam::Kind::Value);
    if (!p) return fallback;
    if (strcasecmp(p->text.c_str(), "true") == 0) return true;
    if (strcasecmp(p->text.c_str(), "false") == 0) return false;
    throw cim::Error(cim::kErrInvalidParameter, std::string("parameter ") + name + " is not a boolean");
  }
  std::string Text(const char* name) const {
    const IParam* p = Find(name, IParam::Kind::Value);
    return p ? p->text : std::string();
  }
  std::string ClassName(const char* name) const {
    const IParam* p = Find(name, IParam::Kind::ClassName);
    return p ? p->text : std::string();
  }
  cim::PropertyList Properties() const {
    const IParam* p = Find("PropertyList", IParam::Kind::ValueArray);
    if (!p) return std::nullopt;
    return p->list;
  }
  // An instance name, typed and placed in the call's namespace.
  cim::ObjectPath Path(const char* name) const {
    const IParam* p = req.FindIParam(name);
    if (p && p->kind == IParam::Kind::ClassName)
      throw cim::Error(cim::kErrNotSupported, "class-level association calls are not supported");
    cim::ObjectPath path = Require(name, IParam::Kind::InstanceName).path;
    classes.TypeKeys(path);
    path.nameSpace = ns;
    path.host.clear();
    return path;
  }
  // Gives returned instances a full path; providers may return them without one, or with the
  // keyless path of the request they were made for. Instances enumerated or queried in a
  // namespace belong to it, whatever path the provider built.
  void SetInstances(std::vector<cim::Instance> items, ReturnKind kind, bool ownNamespace = false) {
    for (auto& i : items) {
      if (i.path.keys.empty()) {
        i.path.className = i.className;
        for (const auto& p : i.properties) {
          const auto* decl = classes.FindProperty(i.className, p.name);
          if (decl && decl->IsKey()) i.path.keys.push_back({p.name, p.value});
        }
      }
      if (i.path.nameSpace.empty() || ownNamespace) i.path.nameSpace = ns;
    }
    rsp.kind = kind;
    rsp.instances = std::move(items);
  }
  void SetPaths(std::vector<cim::ObjectPath> paths, ReturnKind kind) {
    for (auto& p : paths)
      if (p.nameSpace.empty()) p.nameSpace = ns;
    rsp.kind = kind;
    rsp.paths = std::move(paths);
  }
  const cimxml::ClassDecl& RequireClass(const std::string& name) const {
    const auto* c = classes.Find(name);
    if (!c) throw cim::Error(cim::kErrInvalidClass, "no class " + name);
    return *c;
  }
  // GetClass / EnumerateClasses view of a declaration.
  cimxml::ClassDecl Shape(cimxml::ClassDecl c, bool qualifiers, bool origin,
                          const cim::PropertyList& props) const {
    if (props) {
      std::erase_if(c.properties, [&](const cimxml::PropertyDecl& p) {
        return std::none_of(props->begin(), props->end(),
                            [&](const std::string& n) { return strcasecmp(n.c_str(), p.name.c_str()) == 0; });
      });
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
  std::vector<std::string> ClassNamesBelow(const std::string& cls, bool deep) const {
    if (cls.empty()) {
      if (deep) return classes.ClassNames();
      return classes.RootClasses();
    }
    RequireClass(cls);
    return classes.SubclassesOf(cls, deep);
  }
};

struct IntrinsicOp {
  const char* name;
  void (*run)(Call&);
};

const IntrinsicOp kIntrinsicOps[] = {
    {"EnumerateInstanceNames",
     [](Call& c) {
       c.SetPaths(c.ops.EnumerateInstanceNames(c.ctx, c.ns, c.Require("ClassName", IParam::Kind::ClassName).text),
                  ReturnKind::InstanceNames);
     }},
    {"EnumerateInstances",
     [](Call& c) {
       c.SetInstances(c.ops.EnumerateInstances(c.ctx, c.ns, c.Require("ClassName", IParam::Kind::ClassName).text,
                                               c.Properties()),
                      ReturnKind::NamedInstances, true);
     }},
    {"GetInstance",
     [](Call& c) {
       cim::ObjectPath path = c.Path("InstanceName");
       cim::Instance inst = c.ops.GetInstance(c.ctx, path, c.Properties());
       c.SetInstances({std::move(inst)}, ReturnKind::Instance);
     }},
    {"CreateInstance",
     [](Call& c) {
       cim::Instance inst = c.Require("NewInstance", IParam::Kind::Instance).instance;
       c.classes.TypeInstance(inst);
       c.SetPaths({c.ops.CreateInstance(c.ctx, c.ns, inst)}, ReturnKind::InstanceName);
     }},
    {"ModifyInstance",
     [](Call& c) {
       const IParam& p = c.Require("ModifiedInstance", IParam::Kind::NamedInstance);
       cim::ObjectPath path = p.path;
       c.classes.TypeKeys(path);
       path.nameSpace = c.ns;
       cim::Instance inst = p.instance;
       c.classes.TypeInstance(inst);
       c.ops.ModifyInstance(c.ctx, path, inst, c.Properties());
     }},
    {"DeleteInstance", [](Call& c) { c.ops.DeleteInstance(c.ctx, c.Path("InstanceName")); }},
    {"ExecQuery",
     [](Call& c) {
       std::string lang = c.Text("QueryLanguage");
       std::string query = c.Text("Query");
       if (lang.empty() || query.empty())
         throw cim::Error(cim::kErrInvalidParameter, "ExecQuery needs QueryLanguage and Query");
       c.SetInstances(c.ops.ExecQuery(c.ctx, c.ns, lang, query), ReturnKind::ObjectsWithPath, true);
     }},
    {"Associators",
     [](Call& c) {
       c.SetInstances(c.ops.Associators(c.ctx, c.Path("ObjectName"), c.ClassName("AssocClass"),
                                        c.ClassName("ResultClass"), c.Text("Role"), c.Text("ResultRole"),
                                        c.Properties()),
                      ReturnKind::ObjectsWithPath);
     }},
    {"AssociatorNames",
     [](Call& c) {
       c.SetPaths(c.ops.AssociatorNames(c.ctx, c.Path("ObjectName"), c.ClassName("AssocClass"),
                                        c.ClassName("ResultClass"), c.Text("Role"), c.Text("ResultRole")),
                  ReturnKind::ObjectPaths);
     }},
    {"References",
     [](Call& c) {
       c.SetInstances(c.ops.References(c.ctx, c.Path("ObjectName"), c.ClassName("ResultClass"),
                                       c.Text("Role"), c.Properties()),
                      ReturnKind::ObjectsWithPath);
     }},
    {"ReferenceNames",
     [](Call& c) {
       c.SetPaths(c.ops.ReferenceNames(c.ctx, c.Path("ObjectName"), c.ClassName("ResultClass"), c.Text("Role")),
                  ReturnKind::ObjectPaths);
     }},
    {"GetClass",
     [](Call& c) {
       const auto& cls = c.RequireClass(c.Require("ClassName", IParam::Kind::ClassName).text);
       c.rsp.kind = ReturnKind::Classes;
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
       bool qualifiers = c.Flag("IncludeQualifiers", true);
       bool origin = c.Flag("IncludeClassOrigin", false);
       for (const auto& n : c.ClassNamesBelow(c.ClassName("ClassName"), c.Flag("DeepInheritance", false)))
         c.rsp.classes.push_back(c.Shape(c.RequireClass(n), qualifiers, origin, std::nullopt));
     }},
};

}  // namespace

Dispatcher::Dispatcher(cim::Operations& ops, const ClassRepository& classes,
                       std::vector<std::string> namespaces)
    : ops_(ops), classes_(classes), namespaces_(std::move(namespaces)) {}

std::string Dispatcher::CheckNamespace(const std::string& ns) const {
  for (const auto& n : namespaces_)
    if (strcasecmp(n.c_str(), ns.c_str()) == 0) return n;
  throw cim::Error(cim::kErrInvalidNamespace, "namespace " + ns + " is not served");
}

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
    Call call{request, ctx, CheckNamespace(request.nameSpace), ops_, classes_, rsp};
    rsp.method = op.name;
    op.run(call);
    return rsp;
  }
  throw cim::Error(cim::kErrNotSupported, "operation " + request.method + " is not supported");
}

cimxml::Response Dispatcher::Extrinsic(const cimxml::Request& request, const cim::Context& ctx) {
  cimxml::Response rsp;
  rsp.messageId = request.messageId;
  rsp.intrinsic = false;
  rsp.method = request.method;
  cim::ObjectPath path = request.target;
  path.nameSpace = CheckNamespace(request.nameSpace);
  path.host.clear();
  classes_.TypeKeys(path);
  std::vector<cim::ParamValue> in = request.params;
  classes_.TypeParams(path.className, request.method, in);
  rsp.returnValue = ops_.InvokeMethod(ctx, path, request.method, in, rsp.outParams);
  return rsp;
}

}  // namespace cimserver
