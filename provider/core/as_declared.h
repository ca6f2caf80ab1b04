#pragma once
// What a client gives a class, read as the class declares it before the class sees it: the
// instance of a ModifyInstance or CreateInstance, the IN arguments of a method. Every class then
// reads values of its declared types only, so a value of another type that fits is taken as if
// sent with the declared type, and one that does not fit is refused here, naming the property or
// the parameter, before anything is read or written.
#include <cmpidt.h>
#include <cmpift.h>

// `ci` with each property the class `cls` declares converted to its declared type; CIM error 4
// naming the first property that does not fit, or that a declared class does not declare.
// `out` is `ci` itself when nothing needed converting. `held`, for a modify, is the instance as
// it stands: a value it holds, given back unchanged, is never refused for lying outside the
// declared domain (an older release or another program may have stored it), only for its type.
CMPIStatus InstanceAsDeclared(const CMPIBroker* broker, const char* cls, const CMPIInstance* ci, const CMPIInstance*& out,
                              const CMPIInstance* held = nullptr);

// `in` with each IN parameter that method `method` of class `cls` declares converted to its
// declared type; CIM error 4 naming the first parameter that does not fit.
CMPIStatus ArgsAsDeclared(const CMPIBroker* broker, const char* cls, const char* method, const CMPIArgs* in,
                          const CMPIArgs*& out);
