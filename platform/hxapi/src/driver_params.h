#pragma once
// Driver parameters: the host.xml attributes that describe one, their checks, and the two texts
// the parameter calls answer (description keys, enumeration entries).
#include <span>
#include <string>

#include "platform/hxapi/src/host_model.h"

namespace hxsim {

// One description key and the <param> attribute that sets it.
struct ParamKey {
  const char* attribute;
  const char* key;
};
// Every key, in the order a driver lists them.
std::span<const ParamKey> ParamKeys();

// Empty when the parameter is consistent, else what is wrong with it.
std::string CheckDriverParam(const DriverParam& param);

// "key\0value\0...\0": the keys in order, ended by an empty key.
std::string DescriptionText(const DriverParam& param);
// "value\0name\0...\0": decimal value first, ended by an empty value.
std::string EnumerationText(const DriverParam& param);

}  // namespace hxsim
