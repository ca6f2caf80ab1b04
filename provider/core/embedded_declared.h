#pragma once
// An embedded instance (the CIM-XML text of an INSTANCE that a string argument or property
// carries) read as its class declares it, as a top-level property is read: every property its
// class declares is taken as the declared type when the value fits it and its domain, and refused
// naming it otherwise; nested embedded instances likewise. Clients type the properties of an
// embedded instance as they please (pywbem as its Python value, a raw request as it is written),
// so a method that reads the instance by declared type would otherwise miss a value it was given
// and go on as if it were absent.
#include <cmpidt.h>
#include <cmpift.h>

#include <string>

// `text` with each declared property rewritten with its declared type and the value in that
// type's text. False, with `why` naming the property and the embedded class, for a value that does
// not fit. A text that is no instance is handed on as it is, for the method's reader to refuse.
bool EmbeddedAsDeclared(const CMPIBroker* broker, const std::string& text, std::string& out, std::string& why);
