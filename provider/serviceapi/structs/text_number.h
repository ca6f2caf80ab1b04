// The number conversions of the structure readers. The scans skip leading blanks and take an
// optional sign; a leading minus negates modulo the result's range; reading stops at the first
// character that is not a digit. A setting a writer takes is read whole instead (WholeNumber).
#pragma once

#include <cstdint>
#include <optional>

namespace qvu::structs {

// "%u" / "%llu" scan semantics: no value when the text does not begin with a number; a
// magnitude beyond `bits` gives the largest value.
std::optional<uint64_t> ScanUnsigned(const char* text, unsigned bits);

// Base-10 unsigned conversion of a 32-bit unsigned long: a text without digits gives 0.
uint32_t DecimalUnsigned(const char* text);

// Base-10 signed conversion into 32 bits: a text without digits gives 0; the unsigned decimal
// of a bit pattern (as the writers emit it) gives that pattern back.
int32_t DecimalSigned(const char* text);

// A setting's value written whole: decimal digits only (no blank, sign or other character), within
// `bits`. No value for anything else, so that a writer refuses it rather than store 0, its
// leading digits or a value cut to the field.
std::optional<uint64_t> WholeNumber(const char* text, unsigned bits);

}  // namespace qvu::structs
