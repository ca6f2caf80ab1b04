#pragma once
// What a ModifyInstance may change: with a PropertyList, only the properties it names; a property
// the client's instance carries outside the list is left as stored, neither written nor checked.
#include <cmpidt.h>

// The given instance as the class's modify is to read it: `ci` itself when the request has no
// PropertyList (every property sent is modified); otherwise a copy, under the same path, holding
// only the properties of `ci` the list names (CIM names match whatever their case; an empty list
// keeps none). Null when the copy cannot be made.
const CMPIInstance* ListedProperties(const CMPIBroker* broker, const CMPIInstance* ci, const char** properties);
