#pragma once
// The bounds of the FCoE boot block's settings that every writer of the block keeps to (the core's
// setter and the boot dialogue, the ServiceAPI block request, the CIM setting data): numbers the
// boot code takes only within a range, which may be narrower than their field, texts whose
// fields keep a terminating zero, and names of a fixed length. A value beyond them is refused,
// never cut or wrapped into another.
#include <cstddef>
#include <cstdint>

namespace bootlayout {

struct FcoeBootNumber {
    const char* property;  // in the CIM setting data
    unsigned highest;      // the lowest is 0
};
// 0 boot from the target, 1 not, 2 not this once: the two flag bits hold no fourth code.
inline constexpr FcoeBootNumber kFcoeBootToTarget{"BootToFCoETarget", 2};
inline constexpr FcoeBootNumber kFcoeLinkUpDelay{"LinkUpDelay", 255};
inline constexpr FcoeBootNumber kFcoeLunBusyRetryCount{"LUNBusyRetryCount", 60};
inline constexpr FcoeBootNumber kFcoeFabricDiscoveryTimeout{"FabricDiscoveryTimeout", 8};
// The FIP VLAN word keeps the VLAN in its low 11 bits and the priority in its top 3.
inline constexpr FcoeBootNumber kFcoeFipVlan{"FIPVLAN", 0x7FF};
inline constexpr FcoeBootNumber kFcoeFipPriority{"FIPPriority", 7};
inline constexpr FcoeBootNumber kFcoeBootLun{"LUN", 65535};
// The flag bits of the block every road writes (the others are written 0): in the general word
// FIP VLAN discovery (bit 1), boot to target 0 (bit 2), target as first disk (bit 3), HBA mode
// (bit 4) and boot to target 2 (bit 9); in a target's word "enabled" (bit 0).
inline constexpr std::uint32_t kFcoeGeneralFlagBits = 0x21E;
inline constexpr std::uint32_t kFcoeTargetFlagBits = 0x1;

// Every text is one line (src/common/text/one_line_text.h), a secret too.
struct FcoeBootText {
    const char* property;
    std::size_t longest;  // characters; the field has one byte more for the terminating zero
};
inline constexpr FcoeBootText kFcoeChapId{"ChapID", 128};
inline constexpr FcoeBootText kFcoeChapSecret{"ChapSecret", 16};
inline constexpr FcoeBootText kFcoeReversedChapId{"ReversedChapID", 128};
inline constexpr FcoeBootText kFcoeReversedChapSecret{"ReversedChapSecret", 16};
inline constexpr FcoeBootText kFcoeSymbolicPortName{"SymbolicPortName", 128};

// World wide names (the initiator's node and port names, each target's port name) fill their
// fields exactly: a name of another length is no name of the fabric, never cut or padded into one.
struct FcoeBootName {
    const char* property;
    std::size_t bytes;
};
inline constexpr std::size_t kFcoeWwnBytes = 8;
inline constexpr FcoeBootName kFcoeWwnn{"WWNN", kFcoeWwnBytes};
inline constexpr FcoeBootName kFcoeWwpn{"WWPN", kFcoeWwnBytes};
inline constexpr FcoeBootName kFcoeTargetWwpn{"WWPN", kFcoeWwnBytes};

}  // namespace bootlayout
