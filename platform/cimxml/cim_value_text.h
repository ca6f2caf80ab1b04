#pragma once
// Texts of CIM types and scalar values as CIM-XML writes them (TYPE attributes, VALUE content).
#include <optional>
#include <string>
#include <string_view>

#include "platform/cimmodel/cim_model.h"

namespace cimxml {

// "uint16", "string", "datetime", "reference", ... ; "instance" values travel as strings.
const char* TypeName(cim::Type type);
// Case-sensitive as CIM-XML spells them; nullopt for an unknown name.
std::optional<cim::Type> TypeFromName(std::string_view name);

bool IsUnsigned(cim::Type type);
bool IsSigned(cim::Type type);
bool IsNumeric(cim::Type type);  // integers and reals

// VALUE text of one scalar (not for Reference / Instance).
std::string ScalarText(const cim::Scalar& scalar);
// Parses VALUE text as `type`; range-checked. Throws cim::Error(kErrTypeMismatch) on bad text.
cim::Scalar ScalarFromText(cim::Type type, std::string_view text);

// Converts a value whose type was guessed (untyped parameter, untyped key) to `type`, via its
// text. Null stays null; arrays convert element-wise. Throws cim::Error(kErrTypeMismatch).
cim::Value Retype(const cim::Value& value, cim::Type type, bool isArray);

}  // namespace cimxml
