#pragma once
// The LLDP neighbour of a port written readably in host.xml, encoded as the library hands it
// over: a Chassis ID or Port ID TLV in 65 host-order words, the TLV bytes in network order inside
// each word.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace hxsim {

constexpr unsigned kLldpChassisIdTlv = 1;
constexpr unsigned kLldpPortIdTlv = 2;
constexpr size_t kLldpIdWords = 65;

// `subtype` is the IEEE 802.1AB subtype name of the TLV's type ("macAddress", "networkAddress",
// "interfaceName", ...) or its number (0 to 255, to build odd TLVs); `value` is a MAC address,
// an IPv4 or IPv6 address, or the text, by subtype. Empty when the TLV was built, else the fault.
std::string EncodeLldpIdTlv(unsigned tlvType, std::string_view subtype, std::string_view value,
                            std::vector<uint32_t>& words);

// The words as a comma list, as a record's number array takes them.
std::string WordList(const std::vector<uint32_t>& words);

}  // namespace hxsim
