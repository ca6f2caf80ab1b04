#pragma once
// A property of a modify's instance read as the CIM type its class declares. Clients do not all
// send the declared type (pywbem types a Python int as it is told, a raw request may say uint16
// where the class says uint8, a server may hand on an untyped value as a string), so a value of
// another type is converted when it fits the declared type and refused otherwise: a modify that
// answers success has taken every property it was given.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "provider/core/cmpi_util.h"

namespace boot {

enum class Given {
    Absent,  // not given, or null: the field keeps its value
    Taken,   // the value, converted to the declared type
    Unfit,   // `why` says what the property is and what was given, as the refusal follows its name
};

// An unsigned number of the declared width (`highest` its largest value): any integer type,
// a whole real, or a decimal text, within 0 and `highest`.
Given GivenUnsigned(const CMPIInstance* inst, const char* name, const char* declared, std::uint64_t highest,
                    std::uint64_t& out, std::string& why);
// A boolean, or the text "true" or "false" in any case.
Given GivenBoolean(const CMPIInstance* inst, const char* name, bool& out, std::string& why);
// A string or chars, or an integer as its decimal text.
Given GivenString(const CMPIInstance* inst, const char* name, QarnString& out, std::string& why);
// A uint8 array of exactly `length` elements: any integer array whose elements are bytes.
Given GivenBytes(const CMPIInstance* inst, const char* name, std::size_t length, std::vector<std::uint8_t>& out,
                 std::string& why);

}  // namespace boot
