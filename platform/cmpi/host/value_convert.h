#pragma once
// Conversion between the neutral CIM model and provider-interface data, both ways. Objects made
// for the provider belong to the current call's arena.
#include <cmpift.h>

#include <string>

#include "platform/cimmodel/cim_model.h"

namespace cmpihost {

// The broker of the running host.
const CMPIBroker* Mb();
// The text of a provider string; empty for none.
std::string Text(const CMPIString* s);

cim::Value ToCim(const CMPIData& data);
cim::ObjectPath ToCimPath(const CMPIObjectPath* op);
cim::Instance ToCimInstance(const CMPIInstance* inst);

// A value ready for a set call: pass `pointer()` and `type`.
struct CmpiValue {
  CMPIValue value{};
  CMPIType type = CMPI_null;
  bool isNull = true;
  const CMPIValue* pointer() const { return isNull ? nullptr : &value; }
};

// Throws cim::Error(kErrInvalidParameter) for values the target type cannot hold.
CmpiValue ToCmpi(const cim::Value& value);
CMPIObjectPath* ToCmpiPath(const cim::ObjectPath& path, const std::string& defaultNameSpace);
CMPIInstance* ToCmpiInstance(const cim::Instance& inst, const std::string& defaultNameSpace);

}  // namespace cmpihost
