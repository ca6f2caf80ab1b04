#include "src/common/chips/ChipRows.h"

#include <cstring>
#include <iterator>

#include "src/common/chips/ChipTables.h"

namespace hxchip {

namespace {

using F = Family;
constexpr uint32_t A0 = 0x000, A1 = 0x001, B0 = 0x100, C0 = 0x200;

// Default register 0x7014 per family: a strap code whose size the family's table gives.
constexpr uint32_t Strap(uint32_t code) {
    return (code & 1u) << 1 | (code >> 1 & 1u) | (code >> 2 & 1u) << 24 | (code >> 3 & 1u) << 25 |
           (code >> 4 & 1u) << 22 | (code >> 5 & 1u) << 23;
}
constexpr uint32_t kRegGeneric = 0x3;          // buffered flash
constexpr uint32_t kRegTessmor = Strap(17);    // 256 KiB
constexpr uint32_t kRegKelvane = Strap(6);     // 64 KiB, no buffer
constexpr uint32_t kRegDraveth = Strap(3);     // 256 KiB
constexpr uint32_t kRegPomvar = Strap(17);     // 256 KiB
constexpr uint32_t kRegQuorvel = Strap(11);    // 128 KiB
constexpr uint32_t kRegPelk = Strap(8);        // EEPROM
constexpr uint32_t kRegFendrak = Strap(3);     // probed
constexpr uint32_t kRegGorrim = Strap(5);      // 256 KiB
constexpr uint32_t kRegOxbrel = Strap(17);     // 256 KiB
constexpr uint32_t kRegZarnik = Strap(33);     // 256 KiB

constexpr uint32_t kDual = kFeatDualPort, kMpe = kFeatMpe, kOtp = kFeatOtp, kTph = kFeatTph,
                   kIscsi = kFeatIscsi, kCust = kFeatCustodra, kRzp = kFeatRzp,
                   k689 = kFeatQ689Rules, kTs = kFeatTsC223, kSil = kFeatSilent, kXd = kFeatXd,
                   kSdid = kFeatMultiSdid, kIb = kFeatFirstIscsi, kId1 = kFeatIdMatch1;

// Codes and device IDs other than the three of ChipTables.h are this system's own choice.
// The gen column orders the models for the "or later" tests: the Kelvane and Draveth models
// carry ASF firmware (the ASF files have device codes for them), so they count as Q362 or later.
// So do the Q0xx family (its own device code, version 6 tables and image-set file names), Q846
// and Q213 (device code 0 and the image-set table versions name them). Q846 shares Q362's gen:
// the Pomvar rows stay Q846 or later (flash access) while Q846 becomes ASF-capable; the Q0xx
// family, whose flash parts and LED modes need Q846 or later, and Q213 share it too. So does
// Q128: the image-set table versions give ASF firmware of major 5 its own row on chip code 3.
// The subsystem-ID block at NVRAM 0x200 is the manufacturing II block, so every row of the
// families that keep that block (Fendrak, Lumbrek, Gorrim, Zarnik) lists the feature.
constexpr ChipRow kRows[] = {
    // name         family        code        rev dev     bond  features              register     gen
    {"Q0xx",        F::Q0xx,      0x1,        A0, 0x1600, 0x0, 0,                     kRegGeneric, 13},
    {"Q0xx-C0",     F::Q0xx,      0x1,        C0, 0x1601, 0x0, kDual,                 kRegGeneric, 13},
    {"Q128",        F::Generic,   0x3,        A0, 0x1602, 0x0, 0,                     kRegGeneric, 13},
    {"Q148",        F::Generic,   0x4,        A0, 0x1603, 0x0, kDual,                 kRegGeneric, 4},
    {"Q182",        F::Generic,   0x5,        A0, 0x1604, 0x0, 0,                     kRegGeneric, 5},
    {"Q194",        F::Generic,   0x6,        B0, 0x1605, 0x0, kDual,                 kRegGeneric, 6},
    {"Q213",        F::Generic,   0x8,        A0, 0x1606, 0x0, 0,                     kRegGeneric, 13},
    {"Early-A0",    F::Generic,   0xC,        A0, 0x1607, 0x0, 0,                     kRegGeneric, 8},
    {"Q218-A0",     F::Tessmor,   0x2B01,     A0, 0x1610, 0x0, kDual,                 kRegTessmor, 10},
    {"Q218",        F::Tessmor,   0x2B01,     B0, 0x1611, 0x0, kDual,                 kRegTessmor, 11},
    {"Q846",        F::Generic,   0x2B02,     A0, 0x1612, 0x0, 0,                     kRegGeneric, 13},
    {"Q241",        F::Kelvane,   0x2B03,     A0, 0x1620, 0x1, kXd,                   kRegKelvane, 17},
    {"Q268",        F::Kelvane,   0x2B04,     A0, 0x2781, 0x0, kDual | kIscsi | kIb | kId1, kRegKelvane, 18},
    {"Q269",        F::Kelvane,   kChipQ269,  A0, 0x1622, 0x0, kDual | kIscsi,        kRegKelvane, 19},
    {"Q269M",       F::Kelvane,   kChipQ269,  A0, 0x1623, 0x2, 0,                     kRegKelvane, 20},
    {"Q284ME",      F::Kelvane,   0x2B05,     A0, 0x1624, 0x3, 0,                     kRegKelvane, 21},
    {"Q314",        F::Draveth,   0x2B06,     A0, 0x1630, 0x0, kDual | kIscsi | kIb,  kRegDraveth, 22},
    {"Q328",        F::Draveth,   0x2B07,     A0, 0x1631, 0x0, kMpe | kCust,          kRegDraveth, 23},
    {"Q348",        F::Draveth,   0x2B08,     A0, 0x1632, 0x1, kTph,                  kRegDraveth, 24},
    {"Q362",        F::Pomvar,    0x2B09,     A0, 0x1640, 0x0, 0,                     kRegPomvar,  13},
    {"Q392",        F::Pomvar,    0x2B0A,     A0, 0x1641, 0x0, kIscsi,                kRegPomvar,  14},
    {"Q407",        F::Pomvar,    0x2B0B,     B0, 0x1642, 0x0, 0,                     kRegPomvar,  15},
    {"Q423",        F::PomvarLite,0x2B0C,     A0, 0x1643, 0x0, kTs,                   kRegPomvar,  16},
    {"Q493",        F::Wenrow,    0x2B0D,     A0, 0x2791, 0x0, kTs | kOtp,            kRegPomvar,  25},
    {"Q527M",       F::Wenrow,    0x2B0E,     A0, 0x1651, 0x1, kTs | kOtp,            kRegPomvar,  26},
    {"Wenrow-A0",   F::Wenrow,    0x2B0F,     A0, 0x1652, 0x0, kOtp,                  kRegPomvar,  27},
    {"Wenrow-A1",   F::Wenrow,    0x2B0F,     A1, 0x1653, 0x0, kOtp | kSil,           kRegPomvar,  28},
    {"Wenrow-A1-Plain", F::Wenrow, 0x2B0F,    A1, 0x1654, 0x0, kOtp,                  kRegPomvar,  28},  // not silent
    {"Q386",        F::Quorvel,   0x2B10,     A0, 0x1660, 0x0, kRzp,                  kRegQuorvel, 29},
    {"Q613",        F::Pelk,      0x2B11,     A0, 0x1670, 0x0, 0,                     kRegPelk,    30},
    {"Q614",        F::Pelk,      0x2B12,     A0, 0x1671, 0x0, 0,                     kRegPelk,    31},
    {"Q632",        F::Fendrak,   0x2B13,     A0, 0x1680, 0x0, kDual | kMpe | kCust | kSdid, kRegFendrak, 32},
    {"Q638",        F::Fendrak,   0x2B14,     B0, 0x1681, 0x0, kDual | kMpe | kSdid,  kRegFendrak, 33},
    {"Q689",        F::Lumbrek,   0x2B15,     A0, 0x1690, 0x0, k689 | kMpe | kTph | kSdid, kRegFendrak, 34},
    {"Q691",        F::Lumbrek,   0x2B16,     A0, 0x1691, 0x0, k689 | kDual | kMpe | kTph | kSdid, kRegFendrak, 35},
    {"Q812",        F::Gorrim,    0x2B17,     A0, 0x16A0, 0x0, k689 | kDual | kTph | kSdid, kRegGorrim, 36},
    {"Q839",        F::Gorrim,    0x2B18,     B0, 0x16A1, 0x0, k689 | kDual | kTph | kIscsi | kCust | kSdid, kRegGorrim, 37},
    {"Q862",        F::Oxbrel,    0x2B19,     A0, 0x16B0, 0x0, kOtp,                  kRegOxbrel,  38},
    {"Oxbrel-A0",   F::Oxbrel,    0x2B1A,     A0, 0x16B1, 0x0, kOtp,                  kRegOxbrel,  39},
    {"Oxbrel-C0",   F::OxbrelC0,  0x2B1A,     C0, 0x16B2, 0x0, kOtp,                  kRegOxbrel,  40},
    {"Q913",        F::Zarnik,    0x2B1B,     A0, 0x16C0, 0x0, k689 | kOtp | kTph | kSdid, kRegZarnik, 41},
    {"Q923",        F::Zarnik,    kChipQ923,  B0, 0x16C1, 0x0, k689 | kOtp | kDual | kTph | kIscsi | kSdid, kRegZarnik, 42},
    {"Zarnik-A0",   F::Zarnik,    0x2B1C,     A0, 0x16C2, 0x0, k689 | kOtp | kTph | kSdid, kRegZarnik, 43},
    {"Zarnik-B0",   F::Zarnik,    0x2B1C,     B0, 0x16C3, 0x0, k689 | kOtp | kTph | kSdid, kRegZarnik, 44},
    {"Q943",        F::Ipsel,     kChipIpsel, A0, 0x16D0, 0x0, 0,                     kRegGeneric, 45},
    {"Q962x",       F::Generic,   0x2B1D,     A0, 0x16D1, 0x0, k689,                  kRegGeneric, 46},
    {"Q986",        F::Generic,   kChipQ986,  A0, 0x16D2, 0x0, k689 | kDual,          kRegGeneric, 47},
    {"generic",     F::Generic,   0x2BFF,     A0, 0x16FF, 0x0, 0,                     kRegGeneric, 99},
};

constexpr const char* kFamilyNames[] = {
    "generic", "Q0xx", "Tessmor", "Kelvane", "Draveth", "Pomvar", "PomvarLite", "Wenrow", "Quorvel",
    "Pelk", "Fendrak", "Lumbrek", "Gorrim", "Oxbrel", "OxbrelC0", "Zarnik", "Ipsel",
};

}  // namespace

uint32_t StrapBits(uint32_t code) { return Strap(code); }

const char* FamilyName(Family f) { return kFamilyNames[static_cast<unsigned>(f)]; }

const ChipRow* ChipRowsAll(unsigned* count) {
    if (count) *count = static_cast<unsigned>(std::size(kRows));
    return kRows;
}

const ChipRow* ChipRowByName(const char* name) {
    if (!name) return nullptr;
    for (const auto& r : kRows)
        if (std::strcmp(r.name, name) == 0) return &r;
    return nullptr;
}

const ChipRow& ChipRowFor(uint32_t word, uint32_t deviceId) {
    const uint32_t code = word >> 12, rev = word & 0xFFF;
    const ChipRow* byRev = nullptr;
    const ChipRow* byCode = nullptr;
    for (const auto& r : kRows) {
        if (r.code != code) continue;
        if (r.revision == rev && r.deviceId == deviceId) return r;
        if (!byRev && r.revision == rev) byRev = &r;
        if (!byCode) byCode = &r;
    }
    if (byRev) return *byRev;
    if (byCode) return *byCode;
    return kRows[std::size(kRows) - 1];
}

uint32_t GenOf(const char* name) {
    const ChipRow* r = ChipRowByName(name);
    return r ? r->gen : 0;
}

}  // namespace hxchip
