/*
 * Answers identity questions about the maker's chips from constant tables. FindChipName walks the
 * name table and hands back a pointer to the static row, which callers need not free. The
 * predicates all go through one exact-match search over short ID lists. Nothing here changes after
 * start-up, and an unlisted value simply gives null or false.
 */
#include "src/common/chips/ChipTables.h"

#include <algorithm>
#include <iterator>

namespace hxchip {
namespace {

constexpr ChipNameRow kChipNames[] = {
    {0x2781, "KSX1300", "C"},
    {0x2791, "KSX2300", ""},
    {0x27A1, "KSX3500", ""},
    {0x2601, "KSX1100", "C"},
    {0x2602, "KSX1100", "S"},
    {0x2611, "KSX1200", ""},
    {0x2612, "KSX1200", "M"},
    {0x2621, "KSX2100", ""},
    {0x2622, "KSX2100", "S"},
    {0x2631, "KSX2200", ""},
    {0x2632, "KSX2200", "MF"},
    {0x2641, "KSX3100", ""},
    {0x2642, "KSX3100", "MF"},
    {0x264D, "KSX1010", "C"},
    {0x264E, "KSX3010", ""},
    {0x264F, "KSX3010", "S"},
    {0x2650, "KSX3010", "MF"},
    {0x2668, "KSX1020", "C"},
    {0x2669, "KSX1020", "S"},
    {0x266D, "KSX1030", ""},
    {0x266E, "KSX1031", ""},
    {0x2678, "KSX1040", "C"},
    {0x2679, "KSX1040", "S"},
    {0x267E, "KSX1050", ""},
    {0x269C, "KSX1060", ""},
    {0x269D, "KSX1061", ""},
    {0x270C, "KSX1070", ""},
    {0x270D, "KSX1070", "E"},
    {0x2701, "KSX1080", ""},
    {0x2702, "KSX1080", "S"},
    {0x2721, "KSX3200", ""},
    {0x2722, "KSX3200", "MF"},
    {0x2731, "KSX3300", ""},
    {0x2732, "KSX3300", "MF"},
    {0x2733, "KSX3400", ""},
    {0x2734, "KSX3400", "MF"},
    {0xFFFFFFFF, nullptr, nullptr},
};

constexpr uint32_t kQ263[] = {0x2701, 0x2702};
constexpr uint32_t kQ368[] = {0x2721, 0x2722};
constexpr uint32_t kQ819[] = {0x2731, 0x2732, 0x2733, 0x2734};
// Compared with a chip identity (chip_rev_id >> 12), not a PCI device ID, although the same
// numbers also occur as device IDs in kChipNames.
constexpr uint32_t kJ3Excluded[] = {0x2621, 0x2631, 0x2641};
constexpr uint32_t kCableExcluded[] = {0x264D, 0x266D, 0x266E, 0x267E, 0x269C,
                                       0x269D, 0x270C, 0x270D, 0x2612};
// The low four bits are zero in each entry and the match is exact, so the caller must clear the
// revision first: 0x5A310012 is not found, 0x5A310010 is.
constexpr uint32_t kMakerPhys[] = {0x5A310010, 0x5A310020, 0x5A310030, 0x5A310040, 0x5A310050};

template <size_t N>
bool Listed(const uint32_t (&table)[N], uint32_t value) {
    return std::find(std::begin(table), std::end(table), value) != std::end(table);
}

}  // namespace

const ChipNameRow* FindChipName(uint32_t deviceId) {
    for (const auto& row : kChipNames) {
        // Tested before the match, so that asking for 0xFFFFFFFF gives null and not the end row
        // with its null strings.
        if (row.deviceId == 0xFFFFFFFF) break;
        if (row.deviceId == deviceId) return &row;
    }
    return nullptr;
}

bool IsQ263DeviceId(uint32_t id) { return Listed(kQ263, id); }
bool IsQ368DeviceId(uint32_t id) { return Listed(kQ368, id); }
bool IsQ819DeviceId(uint32_t id) { return Listed(kQ819, id); }
bool IsJ3ExcludedChip(uint32_t chip) { return Listed(kJ3Excluded, chip); }
bool IsCableTestExcludedDeviceId(uint32_t id) { return Listed(kCableExcluded, id); }
bool IsMakerPhyId(uint32_t phy) { return Listed(kMakerPhys, phy); }

}  // namespace hxchip
