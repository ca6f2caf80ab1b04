#pragma once
// Class declarations as CIM-XML CLASS elements carry them: enough to answer GetClass, to walk
// the class hierarchy and to type values that clients send without a type.
#include <string>
#include <vector>

#include "platform/cimmodel/cim_model.h"

namespace cimxml {

struct Qualifier {
  std::string name;
  cim::Value value;
  bool overridable = true;
  bool toSubclass = true;
  bool translatable = false;
};

const Qualifier* FindQualifier(const std::vector<Qualifier>& qualifiers, const std::string& name);
// A boolean qualifier that is present and true ("Key", "In", "Out", "Association"...).
bool HasTrueQualifier(const std::vector<Qualifier>& qualifiers, const std::string& name);

struct PropertyDecl {
  std::string name;
  cim::Type type = cim::Type::String;
  bool isArray = false;
  std::string referenceClass;   // REFERENCECLASS of a reference property
  std::string classOrigin;
  bool propagated = false;
  cim::Value defaultValue;      // null when the declaration gives none
  std::vector<Qualifier> qualifiers;

  bool IsKey() const { return HasTrueQualifier(qualifiers, "Key"); }
};

struct ParameterDecl {
  std::string name;
  cim::Type type = cim::Type::String;
  bool isArray = false;
  std::string referenceClass;
  std::vector<Qualifier> qualifiers;

  // Parameters without In/Out qualifiers are input parameters.
  bool IsIn() const;
  bool IsOut() const { return HasTrueQualifier(qualifiers, "Out"); }
};

struct MethodDecl {
  std::string name;
  cim::Type returnType = cim::Type::Uint32;
  std::string classOrigin;
  bool propagated = false;
  std::vector<ParameterDecl> parameters;
  std::vector<Qualifier> qualifiers;

  const ParameterDecl* FindParameter(const std::string& name) const;  // case-insensitive
};

struct ClassDecl {
  std::string name;
  std::string superClass;  // empty for a root class
  std::vector<Qualifier> qualifiers;
  std::vector<PropertyDecl> properties;
  std::vector<MethodDecl> methods;

  const PropertyDecl* FindProperty(const std::string& name) const;  // case-insensitive
  const MethodDecl* FindMethod(const std::string& name) const;      // case-insensitive
};

}  // namespace cimxml
