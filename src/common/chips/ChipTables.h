#pragma once
// Identifiers of the NIC maker's chips that the model's predicates compare against.
#include <cstdint>

namespace hxchip {

struct ChipNameRow {
    uint32_t deviceId;  // 0xFFFFFFFF ends the table
    const char* name;
    const char* suffix;
};

// Chip name and suffix by PCI device ID; null when the ID is not listed.
const ChipNameRow* FindChipName(uint32_t deviceId);

bool IsQ263DeviceId(uint32_t deviceId);
bool IsQ368DeviceId(uint32_t deviceId);
bool IsQ819DeviceId(uint32_t deviceId);
bool IsJ3ExcludedChip(uint32_t chipIdentity);
bool IsCableTestExcludedDeviceId(uint32_t deviceId);
bool IsMakerPhyId(uint32_t phyIdWithoutRevision);

// Chip identities (chip_rev_id >> 12).
constexpr uint32_t kChipIpsel = 0x2A14;
constexpr uint32_t kChipQ923 = 0x2A52;
constexpr uint32_t kChipQ269 = 0x2A55;
constexpr uint32_t kChipQ986 = 0x2A87;

}  // namespace hxchip
