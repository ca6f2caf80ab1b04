#pragma once
// A value a client gives (a property of a modify's instance, an argument of a method) read as the
// CIM type its class declares. Clients do not all send the declared type (pywbem types a Python
// int as it is told, a raw request may say uint32 where the class says uint16, a server may hand
// on an untyped value as a string), so a value of another type is converted when it fits the
// declared type and refused otherwise: a call that answers success has taken every value it was
// given, and a value is never cut, wrapped or passed over as missing.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "provider/core/cmpi_util.h"
#include "provider/core/declarations.h"

namespace declared {

enum class Given {
    Absent,  // not given, or null: the field keeps its value
    Taken,   // the value, converted to the declared type
    Unfit,   // `why` says what the property is and what was given, as the refusal follows its name
};

// `given` as the declared type of `decl`, into `out` (texts and arrays made through `broker`).
// A value already of the declared type is `given` itself; a null stays null. Converted: to an
// unsigned integer any integer, a whole real or a decimal text within its range; to a boolean the
// text "true" or "false" in any case; to a string an integer as its decimal text; to a real any
// number; an array element by element. Datetimes, references and embedded instances are passed
// as given. Unfit: `why` reads "the <what> is a uint16 (0 to 65535), the value given (uint32)
// does not fit it", never the value itself (which may be a secret).
// Then the value is held to the domain the declaration gives beyond the type (ValueMap, MinValue,
// MaxValue, MaxLen, Form; every element of an array): Unfit outside it, `why` reading "the <what> is a
// uint32, one of 0, 1, 2; the value given (3) is outside it" (a text shown by its length only), or
// for a single number bounded by MinValue/MaxValue alone "give a whole number from 0 to 99, not
// 100", as the other roads of such a setting word it.
Given AsDeclared(const CMPIBroker* broker, const CMPIData& given, const Declared& decl, const char* what, CMPIData& out,
                 std::string& why);
// As AsDeclared, but a scalar equal to `held` (the value the instance holds, null for none) is
// taken once it has the declared type, whatever the domain.
Given AsDeclaredOrHeld(const CMPIBroker* broker, const CMPIData& given, const Declared& decl, const char* what,
                       CMPIData& out, std::string& why, const CMPIData* held);
// Whether `form` names a form of text the domain check knows (a Form qualifier naming another
// would hold its field to nothing).
bool IsKnownForm(const char* form);
// Whether `text` has the form `form` names (a Form qualifier's name, for a text that sits in a
// list of pairs and so has no declaration of its own); false for a form the check does not know.
bool TextHasForm(const char* form, const char* text);
// The domain check alone, of a value already of the declared type.
Given WithinDomain(const Declared& decl, const CMPIData& value, const char* what, std::string& why);

// The readers a class uses for one property of its own rows (the boot records), with the same
// conversions. An unsigned number of the declared width (`highest` its largest value).
Given GivenUnsigned(const CMPIInstance* inst, const char* name, const char* declared, std::uint64_t highest,
                    std::uint64_t& out, std::string& why);
// A boolean, or the text "true" or "false" in any case.
Given GivenBoolean(const CMPIInstance* inst, const char* name, bool& out, std::string& why);
// A string or chars, or an integer as its decimal text.
Given GivenString(const CMPIInstance* inst, const char* name, QarnString& out, std::string& why);
// A uint8 array of exactly `length` elements: any integer array whose elements are bytes.
Given GivenBytes(const CMPIInstance* inst, const char* name, std::size_t length, std::vector<std::uint8_t>& out,
                 std::string& why);

}  // namespace declared
