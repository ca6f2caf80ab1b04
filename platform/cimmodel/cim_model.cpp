/*
 * Builds the values that hold an object path or an embedded instance, and finds keys and
 * properties by name, ignoring case.
 */
#include "platform/cimmodel/cim_model.h"

#include <strings.h>

namespace cim {

Value Value::FromReference(const ObjectPath& path) {
  Value v;
  v.type = Type::Reference;
  v.isNull = false;
  Scalar s;
  s.type = Type::Reference;
  // Copies the path, so later changes to the caller's object don't show here; copies of the Value
  // share this one.
  s.ref = std::make_shared<ObjectPath>(path);
  v.elements.push_back(std::move(s));
  return v;
}

Value Value::FromInstance(const Instance& inst) {
  Value v;
  v.type = Type::Instance;
  v.isNull = false;
  Scalar s;
  s.type = Type::Instance;
  s.inst = std::make_shared<Instance>(inst);
  v.elements.push_back(std::move(s));
  return v;
}

// Returns the first match or null; the pointer leads into `keys`, so it dangles once that vector
// reallocates or dies.
const KeyBinding* ObjectPath::FindKey(const std::string& name) const {
  for (const auto& k : keys)
    if (strcasecmp(k.name.c_str(), name.c_str()) == 0) return &k;
  return nullptr;
}

const Property* Instance::FindProperty(const std::string& name) const {
  for (const auto& p : properties)
    if (strcasecmp(p.name.c_str(), name.c_str()) == 0) return &p;
  return nullptr;
}

}  // namespace cim
