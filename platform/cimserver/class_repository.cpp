/*
 * Keeps class declarations under their lower-cased names, with a second map from each superclass
 * to its children, and answers questions about inheritance, keys, properties and methods from the
 * two. Lookups climb the superclass chain through AlongChain, so the nearest declaration wins,
 * while SubclassesOf walks down the child map. The typing methods use these lookups to fit values
 * to their declarations: a client's value that does not read as declared is refused, a provider's
 * is left as it came. Declarations have to be added, directly or by LoadDirectory, before lookups
 * find them.
 */
#include "platform/cimserver/class_repository.h"

#include <strings.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <fstream>
#include <set>
#include <sstream>

#include "platform/cimxml/cim_value_text.h"
#include "platform/cimxml/cim_xml_decode.h"

namespace cimserver {
namespace {

// The two qualifiers are judged differently: EmbeddedInstance counts as soon as it has a value,
// EmbeddedObject only when it is true.
bool DeclaresEmbedded(const std::vector<cimxml::Qualifier>& qualifiers) {
  const cimxml::Qualifier* q = cimxml::FindQualifier(qualifiers, "EmbeddedInstance");
  return (q && !q->value.isNull) || cimxml::HasTrueQualifier(qualifiers, "EmbeddedObject");
}

// Each text read as the instance it holds; nullopt when any is not one.
std::optional<cim::Value> AsInstances(const cim::Value& texts) {
  // Null supplies the type and the array shape; clearing isNull then makes an array without
  // elements come out empty rather than null.
  cim::Value out = cim::Value::Null(cim::Type::Instance, texts.isArray);
  out.isNull = false;
  for (const cim::Scalar& text : texts.elements) {
    cim::Scalar s;
    s.type = cim::Type::Instance;
    try {
      s.inst = std::make_shared<cim::Instance>(cimxml::ReadInstanceText(text.str, cimxml::Limits()));
    } catch (const cim::Error&) {
      // One unreadable text discards the instances already read, so the caller never gets a mix.
      return std::nullopt;
    }
    out.elements.push_back(std::move(s));
  }
  return out;
}

// Fits a provider's value to its declaration, but swallows the cim::Error of one that does not
// read and leaves that value unchanged. A null becomes a null of the declared type. A scalar where
// an array is declared, or the reverse, is not retyped, and neither are references and instances.
void AsDeclared(cim::Value& v, cim::Type type, bool isArray, bool embedded) {
  if (v.isNull) {
    v = cim::Value::Null(embedded ? cim::Type::Instance : type, isArray);
  } else if (embedded && v.type == cim::Type::String) {
    if (auto instances = AsInstances(v)) v = std::move(*instances);
  } else if (v.type != type && v.isArray == isArray && type != cim::Type::Reference &&
             type != cim::Type::Instance && v.type != cim::Type::Reference && v.type != cim::Type::Instance) {
    try {
      v = cimxml::Retype(v, type, isArray);
    } catch (const cim::Error&) {
    }
  }
}

// A value the client sent without its type (or as text), read as the declared type. One that does
// not read as it is an incorrect value of the operation's parameter (ModifiedInstance, a method's
// parameter, a key of InstanceName): CIM_ERR_INVALID_PARAMETER, as the provider answers a typed
// value that does not fit, naming the property or parameter. CIM_ERR_TYPE_MISMATCH belongs to
// SetProperty, which this server does not offer.
cim::Value AsDeclaredType(const std::string& name, const cim::Value& value, cim::Type type, bool isArray) {
  try {
    return cimxml::Retype(value, type, isArray);
  } catch (const cim::Error& e) {
    throw cim::Error(cim::kErrInvalidParameter, name + ": " + e.what());
  }
}

}  // namespace

// Gives the form used for keys in classes_ and children_. The parameter is unsigned char because
// tolower is undefined for negative char values.
std::string ClassRepository::Lower(const std::string& s) {
  std::string out = s;
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

// Adds every declaration found in the directory's .xml files and returns the names of those a
// provider can serve.
std::vector<std::string> ClassRepository::LoadDirectory(const std::string& dir) {
  namespace fs = std::filesystem;
  std::vector<fs::path> files;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec))
    if (e.is_regular_file() && e.path().extension() == ".xml") files.push_back(e.path());
  // If the directory cannot be opened, the iterator equals the end and the loop above does
  // nothing; this test tells that case from an empty directory.
  if (ec) throw cim::Error(cim::kErrFailed, "cannot read class declarations in " + dir + ": " + ec.message());
  // Directory order is unspecified. Sorting fixes which declaration stays when two files declare
  // the same class: the one from the later path.
  std::sort(files.begin(), files.end());
  std::vector<std::string> loaded;
  for (const auto& f : files) {
    std::ifstream in(f, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    // A file that could not be opened has its fail bit set without end of file, and is caught
    // here.
    if (!in && !in.eof()) throw cim::Error(cim::kErrFailed, "cannot read " + f.string());
    std::vector<cimxml::ClassDecl> decls;
    try {
      decls = cimxml::ReadClassDeclarations(text.str(), cimxml::Limits());
    } catch (const cim::Error& e) {
      throw cim::Error(cim::kErrFailed, f.string() + ": " + e.what());
    }
    for (auto& d : decls) {
      // The name is taken before the declaration is moved away.
      loaded.push_back(d.name);
      Add(std::move(d));
    }
  }
  // Declarations only, served by no provider: an Abstract class (its subclasses are served) and
  // a class without keys, its own or inherited (its instances live only as embedded values).
  std::vector<std::string> names;
  // A second pass, after every file is added, because a key may be inherited from a class in a
  // later file.
  for (const std::string& name : loaded) {
    const cimxml::ClassDecl* d = Find(name);
    const auto keys = KeyNames(name);
    if (d && !cimxml::HasTrueQualifier(d->qualifiers, "Abstract") && keys && !keys->empty()) names.push_back(d->name);
  }
  return names;
}

// Adds a class or replaces the one of the same name. The superclass need not be declared yet,
// since the link is made by name.
void ClassRepository::Add(cimxml::ClassDecl cls) {
  std::string key = Lower(cls.name);
  // Unlinks the replaced declaration from its former superclass; otherwise the class would still
  // be listed below it after moving to another.
  if (auto old = classes_.find(key); old != classes_.end() && !old->second.superClass.empty())
    children_[Lower(old->second.superClass)].erase(key);
  if (!cls.superClass.empty()) children_[Lower(cls.superClass)].insert(key);
  classes_[key] = std::move(cls);
}

// The pointer leads into classes_, so adding a class of the same name later changes what it shows.
const cimxml::ClassDecl* ClassRepository::Find(const std::string& name) const {
  auto it = classes_.find(Lower(name));
  return it == classes_.end() ? nullptr : &it->second;
}

std::vector<std::string> ClassRepository::ClassNames() const {
  std::vector<std::string> out;
  for (const auto& [k, c] : classes_) out.push_back(c.name);
  return out;
}

// With B and C below A and D below B, A gives B, C, D when deep and B, C when not. The class
// itself is left out, and an unknown name gives an empty list.
std::vector<std::string> ClassRepository::SubclassesOf(const std::string& name, bool deep) const {
  std::vector<std::string> out;
  const std::string self = Lower(name);
  std::set<std::string> taken;
  std::vector<std::string> frontier{self};
  // Level by level, each level in key order; a declared cycle ends where it meets a class taken.
  while (!frontier.empty()) {
    std::set<std::string> level;
    for (const auto& parent : frontier) {
      auto it = children_.find(parent);
      if (it == children_.end()) continue;
      for (const auto& k : it->second)
        if (k != self && !taken.count(k)) level.insert(k);
    }
    frontier.clear();
    for (const auto& k : level) {
      taken.insert(k);
      // The lookup by at succeeds because Add stores a class in classes_ whenever it enters its
      // key in children_.
      out.push_back(classes_.at(k).name);
      frontier.push_back(k);
    }
    if (!deep) break;
  }
  return out;
}

std::vector<std::string> ClassRepository::RootClasses() const {
  std::vector<std::string> out;
  // A class whose superclass is not declared counts as a root too, so it can still be reached from
  // the top.
  for (const auto& [k, c] : classes_)
    if (c.superClass.empty() || !Find(c.superClass)) out.push_back(c.name);
  return out;
}

// Calls lookup on the class, then on each superclass, and returns the first non-null pointer; an
// unknown class or an exhausted chain gives nullptr. The Find in the return type is never run, so
// it cannot dereference null. With two classes declared as each other's superclass, the walk stops
// after three visits.
template <typename Lookup>
auto ClassRepository::AlongChain(const std::string& cls, Lookup lookup) const -> decltype(lookup(*Find(cls))) {
  const cimxml::ClassDecl* c = Find(cls);
  // Bounded by the number of classes, so a declared cycle cannot loop forever.
  for (size_t hops = 0; c && hops <= classes_.size(); ++hops) {
    if (auto* found = lookup(*c)) return found;
    c = c->superClass.empty() ? nullptr : Find(c->superClass);
  }
  return nullptr;
}

// A declared class derives from itself, which Dispatcher::Holds relies on for the classes it
// lists. An undeclared one derives from nothing, not even its own name.
bool ClassRepository::DerivesFrom(const std::string& cls, const std::string& ancestor) const {
  const std::string wanted = Lower(ancestor);
  return AlongChain(cls, [&](const cimxml::ClassDecl& c) {
           return Lower(c.name) == wanted ? &c : nullptr;
         }) != nullptr;
}

// The lookup passed to AlongChain returns nullptr each time, which keeps the walk going to the
// top. A key restated in a subclass is visited once for each declaration, so callers collect names
// in a set.
template <typename Visit>
void ClassRepository::ForEachKey(const std::string& cls, Visit visit) const {
  // Every property named along the chain, judged by its nearest declaration: a subclass may
  // restate an inherited property.
  AlongChain(cls, [&](const cimxml::ClassDecl& c) -> const cimxml::ClassDecl* {
    for (const auto& p : c.properties) {
      // If a superclass declares Id as a key and cls restates it without that, the nearest
      // declaration is not a key and Id is skipped.
      const auto* nearest = FindProperty(cls, p.name);
      if (nearest && nearest->IsKey()) visit(*nearest);
    }
    return nullptr;
  });
}

// Undeclared and keyless are told apart: nullopt lets RequireExactKeys pass any path, an empty set
// makes it refuse any key.
std::optional<std::set<std::string>> ClassRepository::KeyNames(const std::string& cls) const {
  if (!Find(cls)) return std::nullopt;
  std::set<std::string> keys;
  ForEachKey(cls, [&](const cimxml::PropertyDecl& key) { keys.insert(Lower(key.name)); });
  return keys;
}

std::vector<std::string> ClassRepository::KeyPropertyNames(const std::string& cls) const {
  std::vector<std::string> scope;
  // An undeclared class is treated like an empty name: nothing is known of its keys, so those of
  // all classes are taken.
  if (cls.empty() || !Find(cls)) {
    scope = ClassNames();
  } else {
    scope = SubclassesOf(cls, true);
    scope.push_back(cls);
  }
  std::vector<std::string> names;
  std::set<std::string> seen;
  for (const std::string& c : scope)
    ForEachKey(c, [&](const cimxml::PropertyDecl& key) {
      // Names that differ only in case count once, in the spelling met first; subclasses are
      // visited before the class itself.
      if (seen.insert(Lower(key.name)).second) names.push_back(key.name);
    });
  return names;
}

const cimxml::PropertyDecl* ClassRepository::FindProperty(const std::string& cls,
                                                          const std::string& prop) const {
  return AlongChain(cls, [&](const cimxml::ClassDecl& c) { return c.FindProperty(prop); });
}

const cimxml::MethodDecl* ClassRepository::FindMethod(const std::string& cls,
                                                      const std::string& method) const {
  return AlongChain(cls, [&](const cimxml::ClassDecl& c) { return c.FindMethod(method); });
}

void ClassRepository::TypeKeys(cim::ObjectPath& path) const {
  for (auto& k : path.keys) {
    if (k.value.type == cim::Type::Reference) {
      if (!k.value.isNull && !k.value.elements.empty() && k.value.elements[0].ref) {
        // The inner path is copied, typed by its own class and wrapped in a new reference, so the
        // path the old value points to is not changed.
        cim::ObjectPath inner = *k.value.elements[0].ref;
        TypeKeys(inner);
        k.value = cim::Value::FromReference(inner);
      }
      continue;
    }
    const auto* decl = FindProperty(path.className, k.name);
    // Keys are read as scalars, hence false. A key without a declaration keeps the value it came
    // with.
    if (decl && decl->type != cim::Type::Reference) k.value = AsDeclaredType(k.name, k.value, decl->type, false);
  }
}

// Text "42" for a property declared uint32 becomes a number, while a boolean sent for it stays as
// it is. Undeclared properties are left alone.
void ClassRepository::TypeInstance(cim::Instance& inst) const {
  for (auto& p : inst.properties) {
    const auto* decl = FindProperty(inst.className, p.name);
    // Only text is ever guessed; a typed value that disagrees is the provider's to refuse.
    if (decl && p.value.type == cim::Type::String && decl->type != cim::Type::String &&
        decl->type != cim::Type::Reference && decl->type != cim::Type::Instance) {
      p.value = AsDeclaredType(p.name, p.value, decl->type, decl->isArray);
    }
  }
}

void ClassRepository::TypeParams(const std::string& cls, const std::string& method,
                                 std::vector<cim::ParamValue>& params) const {
  const auto* m = FindMethod(cls, method);
  // An unknown method is not an error here; its parameters go on unchanged.
  if (!m) return;
  for (auto& p : params) {
    // The flag marks values that already have a type. It is set below after a conversion, so a
    // second run would not convert again.
    if (p.typed) continue;
    const auto* decl = m->FindParameter(p.name);
    if (!decl) continue;
    if (decl->type == cim::Type::Instance || decl->type == cim::Type::Reference) continue;
    p.value = AsDeclaredType(p.name, p.value, decl->type, decl->isArray);
    p.typed = true;
  }
}

void ClassRepository::TypeAnswer(const std::string& cls, const std::string& method, cim::Value& returnValue,
                                 std::vector<cim::ParamValue>& out) const {
  const auto* m = FindMethod(cls, method);
  if (!m) return;
  // A null return value is left untouched, whereas a null output parameter below gets its declared
  // type.
  if (!returnValue.isNull) AsDeclared(returnValue, m->returnType, false, DeclaresEmbedded(m->qualifiers));
  // Comes after AsDeclared, which may only just have turned text into an instance whose own
  // properties now need typing.
  TypeEmbedded(returnValue);
  for (auto& p : out) {
    if (const auto* decl = m->FindParameter(p.name)) {
      AsDeclared(p.value, decl->type, decl->isArray, DeclaresEmbedded(decl->qualifiers));
      p.typed = true;
    }
    TypeEmbedded(p.value);
  }
}

// Converts embedded-instance text only; other values that differ from their declaration stay as
// the provider gave them. With TypeEmbedded it recurses through each level of nested instances.
void ClassRepository::TypeAnswer(cim::Instance& inst) const {
  for (auto& p : inst.properties) {
    if (const auto* decl = FindProperty(inst.className, p.name))
      if (DeclaresEmbedded(decl->qualifiers) && p.value.type == cim::Type::String && !p.value.isNull)
        AsDeclared(p.value, decl->type, decl->isArray, true);
    TypeEmbedded(p.value);
  }
}

void ClassRepository::TypeEmbedded(cim::Value& value) const {
  if (value.type != cim::Type::Instance) return;
  // The instances are changed in place through their pointers, so other holders of the same
  // instance see the typed values too.
  for (auto& e : value.elements)
    if (e.inst) TypeAnswer(*e.inst);  // the instances inside are typed by their own classes
}

}  // namespace cimserver
