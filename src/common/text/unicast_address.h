#pragma once
// A port's own (static) address is a unicast address: the unspecified address is no host, the
// loopback address never leaves the host, and a broadcast or multicast address names a group, so
// a port set to one of them answers nobody. Every road that writes a port's static address
// refuses these, IPv4 and IPv6 alike (an IPv4-mapped IPv6 address as its IPv4 address). Any other
// address is taken, link-local ones included.
#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstdint>
#include <string>

namespace qvu {

enum class AddressKind { Unicast, Unspecified, Loopback, Broadcast, Multicast, NotAnAddress };

inline AddressKind KindOfIPv4(std::uint32_t host) {
  if (host == 0) return AddressKind::Unspecified;
  if ((host >> 24) == 127) return AddressKind::Loopback;
  if (host == 0xFFFFFFFFu) return AddressKind::Broadcast;
  if ((host >> 28) == 0xE) return AddressKind::Multicast;
  return AddressKind::Unicast;
}

// The kind of an IPv4 or IPv6 address in any form inet_pton reads.
inline AddressKind KindOfAddress(const std::string& text) {
  in_addr v4{};
  in6_addr v6{};
  if (inet_pton(AF_INET, text.c_str(), &v4) == 1) return KindOfIPv4(ntohl(v4.s_addr));
  if (inet_pton(AF_INET6, text.c_str(), &v6) != 1) return AddressKind::NotAnAddress;
  if (IN6_IS_ADDR_V4MAPPED(&v6)) {
    const std::uint32_t host = (std::uint32_t{v6.s6_addr[12]} << 24) | (std::uint32_t{v6.s6_addr[13]} << 16) |
                               (std::uint32_t{v6.s6_addr[14]} << 8) | v6.s6_addr[15];
    return KindOfIPv4(host);
  }
  if (IN6_IS_ADDR_UNSPECIFIED(&v6)) return AddressKind::Unspecified;
  if (IN6_IS_ADDR_LOOPBACK(&v6)) return AddressKind::Loopback;
  if (IN6_IS_ADDR_MULTICAST(&v6)) return AddressKind::Multicast;
  return AddressKind::Unicast;
}

// Why a port cannot take `text` as its own address (after "is not valid: "); empty for a unicast
// address and for a text that is no address (its form is the road's own check).
inline std::string UnicastAddressFault(const std::string& text) {
  switch (KindOfAddress(text)) {
    case AddressKind::Unspecified: return "it is the unspecified address, no host's; give the port's own address";
    case AddressKind::Loopback: return "it is a loopback address, which never leaves the host; give the port's own address";
    case AddressKind::Broadcast: return "it is the broadcast address; give the port's own (unicast) address";
    case AddressKind::Multicast: return "it is a multicast address; give the port's own (unicast) address";
    case AddressKind::Unicast:
    case AddressKind::NotAnAddress: break;
  }
  return {};
}

}  // namespace qvu
