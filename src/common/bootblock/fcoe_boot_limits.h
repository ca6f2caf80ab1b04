#pragma once
// The bounds of the FCoE boot block's settings that every writer of the block keeps to (the core's
// setter and the boot dialogue, the ServiceAPI block request, the CIM setting data): numbers the
// boot code takes only within a range, which may be narrower than their field, and texts whose
// fields keep a terminating zero. A value beyond them is refused, never cut or wrapped into another.
#include <cstddef>

namespace bootlayout {

struct FcoeBootNumber {
    const char* element;   // in the block's document; null where the value shares a word
    const char* property;  // in the CIM setting data
    unsigned highest;      // the lowest is 0
};
inline constexpr FcoeBootNumber kFcoeLinkUpDelay{"link_up_delay", "LinkUpDelay", 255};
inline constexpr FcoeBootNumber kFcoeLunBusyRetryCount{"lun_busy_retry_count", "LUNBusyRetryCount", 60};
inline constexpr FcoeBootNumber kFcoeFabricDiscoveryTimeout{"fabric_discovery_timeout", "FabricDiscoveryTimeout", 8};
// The FIP VLAN word keeps the VLAN in its low 11 bits and the priority in its top 3.
inline constexpr FcoeBootNumber kFcoeFipVlan{nullptr, "FIPVLAN", 0x7FF};
inline constexpr FcoeBootNumber kFcoeFipPriority{nullptr, "FIPPriority", 7};
inline constexpr FcoeBootNumber kFcoeBootLun{"boot_lun", "LUN", 65535};

inline constexpr FcoeBootNumber kFcoeBootNumbers[] = {kFcoeLinkUpDelay, kFcoeLunBusyRetryCount,
                                                      kFcoeFabricDiscoveryTimeout, kFcoeFipVlan, kFcoeFipPriority,
                                                      kFcoeBootLun};

struct FcoeBootText {
    const char* element;
    const char* property;
    std::size_t longest;  // characters; the field has one byte more for the terminating zero
    bool secret;          // a refusal names its length, never the value
};
inline constexpr FcoeBootText kFcoeChapId{"chap_id", "ChapID", 128, false};
inline constexpr FcoeBootText kFcoeChapSecret{"chap_password", "ChapSecret", 16, true};
inline constexpr FcoeBootText kFcoeReversedChapId{"reversed_chap_id", "ReversedChapID", 128, false};
inline constexpr FcoeBootText kFcoeReversedChapSecret{"reversed_chap_password", "ReversedChapSecret", 16, true};
inline constexpr FcoeBootText kFcoeSymbolicPortName{"symbolic_port_name", "SymbolicPortName", 128, false};

inline constexpr FcoeBootText kFcoeBootTexts[] = {kFcoeChapId, kFcoeChapSecret, kFcoeReversedChapId,
                                                  kFcoeReversedChapSecret, kFcoeSymbolicPortName};

}  // namespace bootlayout
