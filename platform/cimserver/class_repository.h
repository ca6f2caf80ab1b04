#pragma once
// Class declarations shipped beside provider libraries: GetClass answers, the class hierarchy
// for deep enumeration, and the types of values that clients send untyped.
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/cimxml/cim_class.h"
#include "platform/cimmodel/cim_model.h"

namespace cimserver {

class ClassRepository {
 public:
  // Reads every *.xml file of `dir` (sorted by name); returns the names of the classes found
  // that a provider must serve (neither Abstract nor a keyless root class).
  // Throws cim::Error naming the file when one is malformed.
  std::vector<std::string> LoadDirectory(const std::string& dir);
  void Add(cimxml::ClassDecl cls);  // a later declaration of a name replaces the earlier

  const cimxml::ClassDecl* Find(const std::string& name) const;  // case-insensitive
  std::vector<std::string> ClassNames() const;                   // in name order
  // Names of the classes below `name`: direct children only, or all descendants.
  std::vector<std::string> SubclassesOf(const std::string& name, bool deep) const;
  std::vector<std::string> RootClasses() const;

  // True when `cls` is `ancestor` or is declared below it.
  bool DerivesFrom(const std::string& cls, const std::string& ancestor) const;
  // The lower-case names of the key properties of a declared class, its inherited keys
  // included; nullopt for a class without a declaration.
  std::optional<std::set<std::string>> KeyNames(const std::string& cls) const;
  // The key properties, as declared, of `cls` and of every class below it (the classes whose
  // instances an enumeration of `cls` may answer); of every class when `cls` is empty or
  // undeclared (an association's far end may be of any class).
  std::vector<std::string> KeyPropertyNames(const std::string& cls) const;

  // Declarations found along the superclass chain.
  const cimxml::PropertyDecl* FindProperty(const std::string& cls, const std::string& prop) const;
  const cimxml::MethodDecl* FindMethod(const std::string& cls, const std::string& method) const;

  // Types values that arrived without a declared type; unknown classes and names stay as sent.
  void TypeKeys(cim::ObjectPath& path) const;
  void TypeInstance(cim::Instance& inst) const;
  void TypeParams(const std::string& cls, const std::string& method,
                  std::vector<cim::ParamValue>& params) const;

  // Gives what a provider answered the types of the declarations: the return value and output
  // parameters of a method, the properties of an instance. Numbers take the declared type, a null
  // value its declared type, and the CIM-XML texts of instances where the declaration says
  // EmbeddedInstance (or EmbeddedObject) become those instances, so that they travel marked as
  // such, and so on inside them. A value that does not convert stays as the provider gave it.
  void TypeAnswer(const std::string& cls, const std::string& method, cim::Value& returnValue,
                  std::vector<cim::ParamValue>& out) const;
  void TypeAnswer(cim::Instance& inst) const;

 private:
  static std::string Lower(const std::string& s);
  // TypeAnswer of each instance an instance-typed value holds.
  void TypeEmbedded(cim::Value& value) const;
  // The first declaration `lookup` finds on the class or its ancestors.
  template <typename Lookup>
  auto AlongChain(const std::string& cls, Lookup lookup) const -> decltype(lookup(*Find(cls)));
  // Calls `visit` with the nearest declaration of each key property of `cls`, inherited ones too.
  template <typename Visit>
  void ForEachKey(const std::string& cls, Visit visit) const;
  std::map<std::string, cimxml::ClassDecl> classes_;  // by lower-case name
  // Lower-case superclass name -> keys of the classes declared below it, answered per request.
  std::map<std::string, std::set<std::string>> children_;
};

}  // namespace cimserver
