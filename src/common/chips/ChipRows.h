#pragma once
// The first-generation chips the firmware engine and the simulated NICs know: one row per model
// (or family and stepping), with the facts the engine's chip and feature tests ask about.
#include <cstdint>

namespace hxchip {

enum class Family : uint8_t {
    Generic, Q0xx, Tessmor, Kelvane, Draveth, Pomvar, PomvarLite, Wenrow, Quorvel, Pelk,
    Fendrak, Lumbrek, Gorrim, Oxbrel, OxbrelC0, Zarnik, Ipsel,
};

// Feature bits of a row.
enum : uint32_t {
    kFeatDualPort = 1u << 0,
    kFeatMpe = 1u << 1,       // management processor
    kFeatOtp = 1u << 2,       // one-time-programmable self-boot memory
    kFeatTph = 1u << 3,       // PCI Express TPH configuration
    kFeatIscsi = 1u << 4,     // iSCSI boot firmware
    kFeatCustodra = 1u << 5,  // runs the maker's management firmware
    kFeatRzp = 1u << 6,       // may carry management-port firmware
    kFeatQ689Rules = 1u << 7, // shares the NVRAM rules of the Q689
    kFeatTsC223 = 1u << 8,    // one of the three models the self-boot checks single out
    kFeatSilent = 1u << 9,    // silent variant of its stepping
    kFeatXd = 1u << 10,       // card-reader model that may carry the xD function
    kFeatMultiSdid = 1u << 11,// keeps the multiple-subsystem-ID block at NVRAM 0x200
    kFeatFirstIscsi = 1u << 12,  // may receive a first iSCSI boot image
    kFeatIdMatch1 = 1u << 13, // supports the restore's second ID-match mode
};

struct ChipRow {
    const char* name;    // "Q218", "Zarnik-B0"
    Family family;
    uint32_t code;       // ASIC revision word >> 12
    uint32_t revision;   // ASIC revision word bits 0-11: base revision 8-11, metal 0-7
    uint32_t deviceId;   // PCI device ID
    uint32_t bondId;
    uint32_t features;
    uint32_t flashReg;   // default NVRAM configuration register 0x7014
    uint32_t gen;        // order of appearance: the "or later" tests compare it
};

const char* FamilyName(Family f);
// Every row, in order of appearance; `count` receives the number of rows.
const ChipRow* ChipRowsAll(unsigned* count);
const ChipRow* ChipRowByName(const char* name);
// The row of a NIC: by chip code, revision and device ID, then code and revision, then code;
// an unknown chip gets the generic row.
const ChipRow& ChipRowFor(uint32_t asicRevisionWord, uint32_t deviceId);
inline uint32_t AsicWord(const ChipRow& r) { return r.code << 12 | r.revision; }
// Gen of a named row (the "or later" bounds).
uint32_t GenOf(const char* name);

// Strap pins of register 0x7014 for a 6-bit strap code (the inverse of the engine's encoder).
uint32_t StrapBits(uint32_t code);

}  // namespace hxchip
