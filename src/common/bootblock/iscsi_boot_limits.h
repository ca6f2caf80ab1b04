#pragma once
// The domain of the iSCSI boot block's settings that every writer of the block keeps to (the
// core's setter behind the boot dialogue and Java, the boot dialogue's own prompts, the ServiceAPI
// block request, the CIM boot setting data and boot source settings): numbers the boot code takes
// only within a range narrower than their field, texts by what their fields keep, CHAP secrets by
// the lengths CHAP takes, the IP modes the block encodes, and which addresses may be the
// unspecified one. A value beyond them is refused with the setting named and the texts below,
// never cut, wrapped or stored as another value.
#include <cstddef>
#include <string>

#include "src/common/text/iscsi_name.h"
#include "src/common/text/one_line_text.h"
#include "src/common/text/unicast_address.h"
#include "src/common/text/unspecified_address.h"

namespace bootlayout {

struct IscsiBootNumber {
    const char* property;  // in the CIM boot setting data or boot source setting
    unsigned highest;      // the lowest is 0
};
inline constexpr IscsiBootNumber kIscsiLinkUpDelay{"LinkUpDelay", 99};
inline constexpr IscsiBootNumber kIscsiLunBusyRetryCount{"LUNBusyRetryCount", 60};
// A two-byte field the boot code takes whole.
inline constexpr IscsiBootNumber kIscsiBootLun{"LUN", 65535};

// A target's TCP port, a two-byte field: 0 is no port, which the boot code cannot connect to, so a
// connected target needs 1-65535 (the boot dialogue asks for the port of a connected target
// only); a target that is not connected may hold 0, as a block whose target was never set does.
// A port the block holds is held to this only when a write gives it anew or connects its target.
struct IscsiBootPort {
    const char* property;
    unsigned lowestConnected, highest;
    unsigned Lowest(bool connected) const { return connected ? lowestConnected : 0; }
    bool Fits(bool connected, unsigned long port) const { return port >= Lowest(connected) && port <= highest; }
};
inline constexpr IscsiBootPort kIscsiTcpPort{"TCPPort", 1, 65535};

// Texts by the characters their field keeps before its terminating zero, in the 2048-byte layout
// and in the 1024-byte one. A CHAP id has 129 bytes in the first and 33 in the second: the block
// holds what its field holds, so no road stores an id another road would cut or refuse.
struct IscsiBootText {
    const char* property;
    std::size_t longest, longestInSmallLayout;
    bool iscsiName = false;  // an iSCSI name (iscsi_name.h), or none
    std::size_t Longest(bool smallLayout) const { return smallLayout ? longestInSmallLayout : longest; }
};
inline constexpr IscsiBootText kIscsiDhcpVendorId{"DHCPVendorID", 32, 32};
inline constexpr IscsiBootText kIscsiInitiatorName{"InitiatorName", 128, 128, true};
inline constexpr IscsiBootText kIscsiChapId{"ChapID", 128, 32};
inline constexpr IscsiBootText kIscsiTargetName{"Name", 128, 128, true};

// Why a text given anew is refused beside its length (after "<setting>: "); empty when taken.
// Every text of the block is one line (one_line_text.h); a name is an iSCSI name, or none (the
// boot code then takes it from DHCP): a host whose boot initiator name is no iSCSI name finds
// out only when it fails to boot.
inline std::string IscsiTextFault(const IscsiBootText& t, const std::string& given) {
    if (!qvu::IsOneLine(given)) return qvu::kOneLineFault;
    if (t.iscsiName && !given.empty()) return qvu::IscsiNameFault(given);
    return {};
}

// A CHAP secret: none (no CHAP secret; over CIM, where secrets are write-only, the stored one is
// kept) or as long as CHAP takes, which the 17-byte fields of both layouts hold.
struct IscsiBootSecret {
    const char* property;
    std::size_t shortest, longest;
    bool Fits(std::size_t length) const { return length == 0 || (length >= shortest && length <= longest); }
};
inline constexpr IscsiBootSecret kIscsiChapSecret{"ChapSecret", 12, 16};

// IPMode as the block encodes it: the 1024-byte layout keeps IPv4 addresses only and reads 1; the
// 2048-byte layout reads 0 for IPv4 addresses and 2 for IPv6 ones (its IPv6 flag). No other value
// names a mode of the block.
inline constexpr const char* kIscsiIpModeProperty = "IPMode";
inline constexpr unsigned kIscsiIpModeSmallLayout = 1, kIscsiIpModeIpv4 = 0, kIscsiIpModeIpv6 = 2;
inline bool IscsiIpModeFits(bool smallLayout, unsigned mode) {
    return smallLayout ? mode == kIscsiIpModeSmallLayout : mode == kIscsiIpModeIpv4 || mode == kIscsiIpModeIpv6;
}

// The roles of the block's addresses, by whether the unspecified address (0.0.0.0, or :: in IPv6
// mode) is allowed: a gateway or DNS server of none, and a target that is not connected, may be
// it; a static initiator address (the port takes 0.0.0.0 as DHCP), its subnet mask (no network)
// and a connected target may not.
enum class IscsiAddressRole { kInitiator, kSubnetMask, kGateway, kDns, kConnectedTarget, kTarget };
inline bool IscsiUnspecifiedAllowed(IscsiAddressRole role) {
    return role == IscsiAddressRole::kGateway || role == IscsiAddressRole::kDns || role == IscsiAddressRole::kTarget;
}
using qvu::IsUnspecifiedAddress;

// ---- the refusal texts, after "<setting>: " ----------------------------------------------------

// `given` empty leaves the value out, for a road that shows it apart (the core's error detail).
inline std::string IscsiNumberRefusal(const IscsiBootNumber& number, const std::string& given) {
    return "give a whole number from 0 to " + std::to_string(number.highest) + (given.empty() ? "" : ", not " + given);
}
inline std::string IscsiPortRefusal(bool connected, const std::string& given) {
    return "give a port from " + std::to_string(kIscsiTcpPort.Lowest(connected)) + " to " +
           std::to_string(kIscsiTcpPort.highest) + (connected ? " for a connected target" : "") +
           (given.empty() ? "" : ", not " + given);
}
inline std::string IscsiTextRefusal(std::size_t longest, std::size_t length) {
    return "the boot block holds at most " + std::to_string(longest) + " characters, the value has " +
           std::to_string(length);
}
// A secret is named by its length alone.
inline std::string IscsiSecretRefusal(const IscsiBootSecret& secret, std::size_t length) {
    return "give " + std::to_string(secret.shortest) + " to " + std::to_string(secret.longest) +
           " characters, or none for no secret; the value has " + std::to_string(length);
}
inline std::string IscsiIpModeRefusal(bool smallLayout, unsigned given) {
    return smallLayout ? "this boot block keeps IPv4 addresses only: give 1, not " + std::to_string(given)
                       : "give 0 (IPv4 addresses) or 2 (IPv6 addresses), not " + std::to_string(given);
}
// A static initiator address is the port's own: a unicast one (unicast_address.h). A target's is
// the target's, judged only for the unspecified address; a gateway or DNS server beside it.
inline std::string IscsiOwnAddressRefusal(IscsiAddressRole role, const std::string& given) {
    return role == IscsiAddressRole::kInitiator ? qvu::UnicastAddressFault(given) : std::string();
}
inline std::string IscsiUnspecifiedRefusal(IscsiAddressRole role, const std::string& given) {
    switch (role) {
        case IscsiAddressRole::kInitiator:
            return "a static initiator address cannot be " + given +
                   ", which the port takes as DHCP; give the initiator's address or turn DHCP on";
        case IscsiAddressRole::kSubnetMask:
            return "a subnet mask of " + given + " leaves the address without a network; give a mask with its network bits set";
        case IscsiAddressRole::kConnectedTarget:
            return "a connected target cannot be at " + given + "; give the target's address or disconnect it";
        default:
            return {};
    }
}

}  // namespace bootlayout
