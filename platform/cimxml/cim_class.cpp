/*
 * Looks up qualifiers, properties, parameters and methods by name, ignoring case, through one
 * linear search, and reads boolean qualifiers on top of it.
 */
#include "platform/cimxml/cim_class.h"

#include <strings.h>

namespace cimxml {
namespace {

// The pointer leads into `items`, so it lasts only until that vector changes or dies; of equal
// names the first wins.
template <typename T>
const T* FindByName(const std::vector<T>& items, const std::string& name) {
  for (const auto& item : items)
    if (strcasecmp(item.name.c_str(), name.c_str()) == 0) return &item;
  return nullptr;
}

}  // namespace

const Qualifier* FindQualifier(const std::vector<Qualifier>& qualifiers, const std::string& name) {
  return FindByName(qualifiers, name);
}

bool HasTrueQualifier(const std::vector<Qualifier>& qualifiers, const std::string& name) {
  const Qualifier* q = FindQualifier(qualifiers, name);
  if (!q || q->value.isNull || q->value.type != cim::Type::Boolean || q->value.elements.empty())
    return q && q->value.isNull;  // a bare qualifier means true
  return q->value.elements.front().b;
}

bool ParameterDecl::IsIn() const {
  // An explicit In that is false must win over the default of true, hence the test for presence
  // before the value.
  if (FindQualifier(qualifiers, "In")) return HasTrueQualifier(qualifiers, "In");
  return true;
}

const ParameterDecl* MethodDecl::FindParameter(const std::string& n) const {
  return FindByName(parameters, n);
}
const PropertyDecl* ClassDecl::FindProperty(const std::string& n) const {
  return FindByName(properties, n);
}
const MethodDecl* ClassDecl::FindMethod(const std::string& n) const {
  return FindByName(methods, n);
}

}  // namespace cimxml
