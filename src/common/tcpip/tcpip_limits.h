#pragma once
// The domain of an iSCSI port's TCP/IP settings that every writer keeps to (the core's TCP/IP
// operation and so Java and the settings import, the command line's -modifytcpip, the ServiceAPI
// iface request, the CIM general configuration), and of a target portal (the core's portal add,
// the CIM static target, the ServiceAPI static target). A value outside it is refused before
// anything is written, with one text that names the setting and its bound; never cut, wrapped
// or stored as something else.
#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstdint>
#include <string>

#include "src/common/text/subnet_mask.h"
#include "src/common/text/unicast_address.h"
#include "src/common/text/unspecified_address.h"

namespace tcpiplimits {

struct Number {
  const char* setting;
  std::uint64_t lowest, highest;
};
// 802.1Q: VLAN id 0 tags no VLAN (the port sends untagged frames) and 4095 is reserved. A port
// put on a VLAN needs one of 1 to 4094.
inline constexpr Number kVlanId{"VLAN ID", 0, 4094};
inline constexpr Number kTaggedVlanId{"VLAN ID", 1, 4094};
inline constexpr std::uint64_t kNoVlan = 0;
// An MTU of 0 in an iface sets none of its own (the interface keeps its MTU); else from the
// smallest IPv4 link MTU to the largest frame an IP length field carries. The interface's
// driver may take less (its largest MTU), and refuses beyond it itself.
inline constexpr Number kMtu{"Maximum frame size", 68, 65535};
inline constexpr std::uint64_t kNoMtu = 0;
// The iface files keep no VLAN priority: every frame goes with priority 0, so no other can be set.
inline constexpr Number kVlanPriority{"VLAN priority", 0, 0};
// The CIM class QARN_ISCSIConfigIPv6Address declares the same bound (its PrefixLength ValueMap,
// beside all ones for none); a test holds the two alike.
inline constexpr Number kPrefixLength{"Static prefix length", 0, 128};
inline constexpr std::uint64_t kNoPrefixLength = 0xFFFFFFFFu;
// A target portal's TCP port.
inline constexpr Number kPortalPort{"Port number", 1, 65535};

inline constexpr const char* kAddress = "IP address";
inline constexpr const char* kSubnetMask = "Subnet mask";
inline constexpr const char* kGateway = "Gateway";
inline constexpr const char* kPortalAddress = "Target address";
// The unspecified address: a port takes it as "use DHCP", a gateway of it is no gateway, and
// no target listens at it.
inline constexpr const char* kNoAddress = "0.0.0.0";

inline constexpr const char* kDottedForm =
    "give four decimal numbers from 0 to 255 joined by dots, without leading zeros";

// The text of a refusal: `SETTING "VALUE" is not valid: WHY.`
inline std::string Refusal(const char* setting, const std::string& value, const std::string& why) {
  return std::string(setting) + " \"" + value + "\" is not valid: " + why + ".";
}

inline std::string RangeText(const Number& n) {
  if (n.lowest == n.highest) return "give " + std::to_string(n.lowest);
  return "give a whole number from " + std::to_string(n.lowest) + " to " + std::to_string(n.highest);
}

// Why `value` is refused for `n` (the text after "is not valid: "); empty when it is taken.
inline std::string NumberFault(const Number& n, std::uint64_t value) {
  return value < n.lowest || value > n.highest ? RangeText(n) : std::string();
}
inline std::string VlanPriorityFault(std::uint64_t value) {
  return value == 0 ? std::string() : "the port's iface keeps no VLAN priority, its frames go with priority 0; give 0";
}
inline std::string MtuFault(std::uint64_t value) {
  if (value == kNoMtu || NumberFault(kMtu, value).empty()) return {};
  return "give 0 (the interface's own) or a whole number from " + std::to_string(kMtu.lowest) + " to " +
         std::to_string(kMtu.highest);
}

// A dotted IPv4 address as inet_pton reads it (four decimal parts, no leading zeros).
inline bool IsDottedIPv4(const std::string& text) {
  in_addr address{};
  return inet_pton(AF_INET, text.c_str(), &address) == 1;
}

// The IPv4 settings of a static address (DHCP off); an empty text is one not given. A port's
// address is a unicast one (unicast_address.h).
inline std::string StaticAddressFault(const std::string& text) {
  if (text.empty()) return {};
  if (!IsDottedIPv4(text)) return kDottedForm;
  if (text == kNoAddress) return "a port takes it as DHCP; to use DHCP, enable DHCP";
  return qvu::UnicastAddressFault(text);
}
// A static IPv6 address (without its prefix length); an empty text is one not given.
inline constexpr const char* kIPv6Address = "IPv6 address";
inline constexpr const char* kIPv6Form = "give an IPv6 address";
inline std::string StaticIPv6AddressFault(const std::string& text) {
  if (text.empty()) return {};
  in6_addr address{};
  if (inet_pton(AF_INET6, text.c_str(), &address) != 1) return kIPv6Form;
  return qvu::UnicastAddressFault(text);
}
inline std::string SubnetMaskFault(const std::string& text) {
  if (text.empty()) return {};
  if (!IsDottedIPv4(text)) return kDottedForm;
  if (!qvu::IsIPv4SubnetMask(text)) return "its one bits must be contiguous from the left";
  return text == kNoAddress ? "a static address needs a mask with at least one bit set" : std::string();
}
// 0.0.0.0 is no gateway.
inline std::string GatewayFault(const std::string& text) {
  return text.empty() || IsDottedIPv4(text) ? std::string() : kDottedForm;
}
// An IPv6 iface's gateway (its router) is an IPv6 address; an empty text is one not given.
inline constexpr const char* kIPv6Gateway = "IPv6 gateway";
inline std::string IPv6GatewayFault(const std::string& text) {
  in6_addr address{};
  return text.empty() || inet_pton(AF_INET6, text.c_str(), &address) == 1 ? std::string() : kIPv6Form;
}

// A target portal's address: no target listens at the unspecified address of either family.
using qvu::IsUnspecifiedAddress;
inline std::string PortalAddressFault(const std::string& text) {
  return IsUnspecifiedAddress(text) ? "no target listens at the unspecified address; give the target's address"
                                    : std::string();
}

// An iSNS server's address (the core's iSNS operations, and so qvucli and Java; the ServiceAPI
// iSNS request): an IPv4 address in dotted form or an IPv6 address, the server asked at the iSNS
// port. A host name, a port or anything else is refused.
inline constexpr const char* kIsnsServer = "iSNS server address";
inline std::string IsnsServerFault(const std::string& text) {
  in6_addr v6{};
  if (IsDottedIPv4(text) || inet_pton(AF_INET6, text.c_str(), &v6) == 1) return {};
  return "give an IPv4 address (" + std::string(kDottedForm) + ") or an IPv6 address";
}

// The refusal of an iface record of the provider's general configuration (the ServiceAPI iface
// request and the CIM general configuration), or empty when every setting it changes is within
// the domain. Any record with the iface fields' names will do. A record that is not created or
// updated is not read; VLAN -1 and MTU all ones leave the iface's own.
template <class Iface>
std::string IfaceRefusal(const Iface& e) {
  if (e.ModifiedState != 1 && e.ModifiedState != 2) return {};
  // Signed in the model's record, all ones in the documents': -1 either way.
  if (const std::int64_t vlan = static_cast<std::int32_t>(e.VLAN_ID); vlan != -1) {
    if (vlan < 0 || static_cast<std::uint64_t>(vlan) > kVlanId.highest)
      return Refusal(kVlanId.setting, std::to_string(vlan), RangeText(kVlanId));
  }
  if (e.MTU != 0xFFFFFFFFu)
    if (const std::string why = MtuFault(e.MTU); !why.empty())
      return Refusal(kMtu.setting, std::to_string(e.MTU), why);
  // Signed in the model's record, unsigned in the documents': all ones is none either way.
  if (const std::uint64_t prefix = static_cast<std::uint32_t>(e.prefixlen); prefix != kNoPrefixLength)
    if (const std::string why = NumberFault(kPrefixLength, prefix); !why.empty())
      return Refusal(kPrefixLength.setting, std::to_string(prefix), why);
  constexpr unsigned kStatic = 2;
  if (e.IPCategory == kStatic && e.isIPv4) {
    const std::string address = e.IPv4Address.c_str(), mask = e.IPv4SubnetMask.c_str();
    if (const std::string why = StaticAddressFault(address); !why.empty()) return Refusal(kAddress, address, why);
    if (const std::string why = SubnetMaskFault(mask); !why.empty()) return Refusal(kSubnetMask, mask, why);
  }
  if (e.IPCategory == kStatic && !e.isIPv4) {
    const std::string address = e.IPv6Address.c_str();
    if (const std::string why = StaticIPv6AddressFault(address); !why.empty()) return Refusal(kIPv6Address, address, why);
  }
  // The gateway is the iface's own family's: open-iscsi keeps an IPv4 iface's in one key and an
  // IPv6 iface's in another, and takes neither on an iface of the other family.
  const std::string gateway = e.DefaultGateway.c_str();
  if (const std::string why = e.isIPv4 ? GatewayFault(gateway) : IPv6GatewayFault(gateway); !why.empty())
    return Refusal(e.isIPv4 ? kGateway : kIPv6Gateway, gateway, why);
  return {};
}

}  // namespace tcpiplimits
