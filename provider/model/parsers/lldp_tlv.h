#pragma once
// Decoding of the LLDP neighbour's Chassis ID and Port ID TLVs that the management library hands
// over as 65 host-order words (the TLV bytes in network order inside each word).
#include <cstddef>
#include <cstdint>
#include <string>

namespace hxmodel {

constexpr size_t kLldpTlvWords = 65;
constexpr unsigned kLldpChassisIdType = 1;
constexpr unsigned kLldpPortIdType = 2;

// Decodes one TLV of the wanted type from `bytes` (already in network order). Any malformed TLV,
// a wrong type or an unknown subtype gives the empty text.
std::string DecodeLldpIdTlv(const uint8_t* bytes, size_t length, unsigned wantedType);

// The same on the library's 65-word buffer.
std::string DecodeLldpIdWords(const uint32_t* words, unsigned wantedType);

}  // namespace hxmodel
