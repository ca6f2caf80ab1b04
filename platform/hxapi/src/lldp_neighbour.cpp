/*
 * Turns a neighbour's chassis or port ID from readable text into the words of an LLDP TLV, and
 * writes words out as a text list. The subtype is looked up in a table that also tells how to read
 * the value: as text, a MAC address or an IP address. The value's bytes follow a two-byte header
 * and the subtype, and the whole is packed into a fixed number of 32-bit words. Errors are
 * returned as text; an empty string means success.
 */
#include "platform/hxapi/src/lldp_neighbour.h"

#include <arpa/inet.h>

#include <algorithm>

#include "platform/hxapi/src/text_parse.h"

namespace hxsim {
namespace {

enum class ValueForm { Text, Mac, Address };

struct Subtype {
  unsigned tlvType;
  unsigned number;
  const char* name;
  ValueForm form;
};

constexpr Subtype kSubtypes[] = {
    {kLldpChassisIdTlv, 1, "chassisComponent", ValueForm::Text},
    {kLldpChassisIdTlv, 2, "interfaceAlias", ValueForm::Text},
    {kLldpChassisIdTlv, 3, "portComponent", ValueForm::Text},
    {kLldpChassisIdTlv, 4, "macAddress", ValueForm::Mac},
    {kLldpChassisIdTlv, 5, "networkAddress", ValueForm::Address},
    {kLldpChassisIdTlv, 6, "interfaceName", ValueForm::Text},
    {kLldpChassisIdTlv, 7, "local", ValueForm::Text},
    {kLldpPortIdTlv, 1, "interfaceAlias", ValueForm::Text},
    {kLldpPortIdTlv, 2, "portComponent", ValueForm::Text},
    {kLldpPortIdTlv, 3, "macAddress", ValueForm::Mac},
    {kLldpPortIdTlv, 4, "networkAddress", ValueForm::Address},
    {kLldpPortIdTlv, 5, "interfaceName", ValueForm::Text},
    {kLldpPortIdTlv, 6, "agentCircuitId", ValueForm::Text},
    {kLldpPortIdTlv, 7, "local", ValueForm::Text},
};

// IANA address family numbers, the first octet of a network address value.
constexpr uint8_t kFamilyIpv4 = 1, kFamilyIpv6 = 2;

std::string ValueBytes(ValueForm form, std::string_view value, std::vector<uint8_t>& bytes) {
  const std::string text(value);
  switch (form) {
    case ValueForm::Mac: {
      const std::string mac = NormalizeMac(value);
      if (mac.empty() || !ParseHexBytes(mac, bytes)) return "not a MAC address: '" + text + "'";
      return {};
    }
    case ValueForm::Address: {
      uint8_t addr[16];
      if (inet_pton(AF_INET, text.c_str(), addr) == 1) {
        bytes.assign({kFamilyIpv4, addr[0], addr[1], addr[2], addr[3]});
      } else if (inet_pton(AF_INET6, text.c_str(), addr) == 1) {
        bytes.assign(1, kFamilyIpv6);
        bytes.insert(bytes.end(), addr, addr + 16);
      } else {
        return "not an IPv4 or IPv6 address: '" + text + "'";
      }
      return {};
    }
    case ValueForm::Text:
      bytes.assign(value.begin(), value.end());
      return {};
  }
  return "unknown value form";
}

}  // namespace

std::string EncodeLldpIdTlv(unsigned tlvType, std::string_view subtype, std::string_view value,
                            std::vector<uint32_t>& words) {
  const Subtype* known = nullptr;
  for (const auto& s : kSubtypes)
    if (s.tlvType == tlvType && subtype == s.name) known = &s;
  uint64_t number = 0;
  if (known) {
    number = known->number;
  } else if (!ParseNumber(subtype, number) || number > 255) {
    return "unknown subtype '" + std::string(subtype) + "'";
  } else {
    // A number finds the same row as its name, so chassis subtype "4" is read as a MAC address
    // like "macAddress". A number without a row, such as 9, is kept and its value taken as text.
    for (const auto& s : kSubtypes)
      if (s.tlvType == tlvType && s.number == number) known = &s;
  }
  std::vector<uint8_t> bytes;
  if (std::string err = ValueBytes(known ? known->form : ValueForm::Text, value, bytes); !err.empty())
    return err;
  // IEEE 802.1AB: an ID of 1 to 255 octets after the subtype octet.
  if (bytes.empty() || bytes.size() > 255) return "an ID holds 1 to 255 bytes";
  const size_t length = 1 + bytes.size();
  // The header is 7 bits of type and 9 bits of length, where the length includes the subtype
  // octet. Type 1 with subtype 4 and a six-byte MAC starts 02 07 04. The buffer must hold 258
  // bytes for the longest ID; unused bytes stay zero.
  uint8_t tlv[kLldpIdWords * 4] = {static_cast<uint8_t>(tlvType << 1 | length >> 8),
                                   static_cast<uint8_t>(length & 0xFF), static_cast<uint8_t>(number)};
  std::copy(bytes.begin(), bytes.end(), tlv + 3);
  words.assign(kLldpIdWords, 0);
  // Packs the bytes with the first one highest, whatever the machine's byte order.
  for (size_t i = 0; i < kLldpIdWords; ++i)
    words[i] = uint32_t{tlv[4 * i]} << 24 | uint32_t{tlv[4 * i + 1]} << 16 |
               uint32_t{tlv[4 * i + 2]} << 8 | tlv[4 * i + 3];
  return {};
}

std::string WordList(const std::vector<uint32_t>& words) {
  // "0x%08X" per word, comma-separated, without a formatted print per word.
  static const char kDigits[] = "0123456789ABCDEF";
  std::string list;
  // Eleven characters per word: "0x", eight digits and a comma.
  list.reserve(words.size() * 11);
  for (uint32_t w : words) {
    if (!list.empty()) list += ',';
    list += "0x";
    // Takes four bits at a time from the top, so leading zeros are kept.
    for (int shift = 28; shift >= 0; shift -= 4) list += kDigits[w >> shift & 15];
  }
  return list;
}

}  // namespace hxsim
