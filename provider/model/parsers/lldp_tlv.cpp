#include "provider/model/parsers/lldp_tlv.h"

#include <arpa/inet.h>

#include <cstdio>

namespace hxmodel {
namespace {

// Subtypes whose value is shown as characters, and those that carry a MAC or a network address.
struct SubtypeRule {
  unsigned type;
  unsigned macSubtype;
  unsigned addressSubtype;
};
constexpr SubtypeRule kRules[] = {
    {kLldpChassisIdType, 4, 5},
    {kLldpPortIdType, 3, 4},
};

std::string Ipv4Text(const uint8_t* a) {
  char text[20];
  std::snprintf(text, sizeof text, "%d.%d.%d.%d", a[0], a[1], a[2], a[3]);
  return text;
}

std::string Ipv6Text(const uint8_t* a) {
  char text[INET6_ADDRSTRLEN] = {};
  if (!inet_ntop(AF_INET6, a, text, sizeof text)) return {};
  return text;
}

// Network address value: either the bare address (4 or 16 bytes) or the IEEE 802.1AB form of an
// address-family octet (1 IPv4, 2 IPv6) followed by the address. Anything shorter is refused.
std::string AddressText(const uint8_t* value, size_t n) {
  if (n == 4) return Ipv4Text(value);
  if (n == 16) return Ipv6Text(value);
  if (n >= 1 + 4 && value[0] == 1) return Ipv4Text(value + 1);
  if (n >= 1 + 16 && value[0] == 2) return Ipv6Text(value + 1);
  return {};
}

}  // namespace

std::string DecodeLldpIdTlv(const uint8_t* bytes, size_t length, unsigned wantedType) {
  if (!bytes || length < 3) return {};
  const unsigned type = bytes[0] >> 1;
  const size_t tlvLength = ((bytes[0] & 1u) << 8) | bytes[1];
  const SubtypeRule* rule = nullptr;
  for (const auto& r : kRules)
    if (r.type == wantedType) rule = &r;
  if (!rule || type != wantedType || tlvLength < 1) return {};
  const unsigned subtype = bytes[2];
  if (subtype == 0 || subtype > 7) return {};
  const uint8_t* value = bytes + 3;
  size_t n = tlvLength - 1;
  if (n > length - 3) n = length - 3;
  if (subtype == rule->macSubtype) {
    if (n < 6) return {};
    char text[20];
    std::snprintf(text, sizeof text, "%02X-%02X-%02X-%02X-%02X-%02X", value[0], value[1], value[2],
                  value[3], value[4], value[5]);
    return text;
  }
  if (subtype == rule->addressSubtype) return AddressText(value, n);
  std::string text(reinterpret_cast<const char*>(value), n);
  // A text value ends at its first zero byte, as the library's buffers are zero-padded.
  return text.substr(0, text.find('\0'));
}

std::string DecodeLldpIdWords(const uint32_t* words, unsigned wantedType) {
  if (!words) return {};
  uint8_t bytes[kLldpTlvWords * 4];
  for (size_t i = 0; i < kLldpTlvWords; ++i) {
    const uint32_t w = words[i];
    bytes[4 * i] = static_cast<uint8_t>(w >> 24);
    bytes[4 * i + 1] = static_cast<uint8_t>(w >> 16);
    bytes[4 * i + 2] = static_cast<uint8_t>(w >> 8);
    bytes[4 * i + 3] = static_cast<uint8_t>(w);
  }
  return DecodeLldpIdTlv(bytes, sizeof bytes, wantedType);
}

}  // namespace hxmodel
