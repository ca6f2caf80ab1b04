// The hardware self-boot header of Pelk chips: three odd-parity groups stored inside the header,
// verification of a file or of the NVRAM, the chip-revision check and the NVRAM word access.
#include <cstring>
#include <vector>

#include "provider/firmware/kv1/nvram/ChipTests.h"
#include "provider/firmware/kv1/nvram/NvramCore.h"
#include "provider/firmware/kv1/nvram/NvramUtil.h"
#include "provider/firmware/selfboot/SelfBoot.h"
#include "provider/firmware/kv1/vpd/Vpd.h"

using namespace kv1;

namespace {

// Where a group's value lives: word, first bit, width.
struct ParityPlace {
    // The mask is kept unshifted, so it serves both to extract a value and, once shifted, to clear
    // its place.
    unsigned word, shift;
    uint32_t mask;
};
// Group 0 sits in bits 25-31 of word 0, group 1 in bits 25-31 of word 2, and group 2 in bits 16-29
// of word 4.
constexpr ParityPlace kPlace[3] = {{0, 25, 0x7F}, {2, 25, 0x7F}, {4, 16, 0x3FFF}};

bool Verbose() { return (Flags() & kFlagVerbose) != 0; }

void ShowDot() {}

}  // namespace

// Bit i is set when byte i has an even number of ones, so a byte and its parity bit together hold
// an odd number. For 0x0103 and n = 2, byte 0 has two ones and sets bit 0, byte 1 has one and
// leaves bit 1 clear: the result is 1.
uint16_t parity(uint32_t value, int n) {
    uint16_t p = 0;
    for (int i = 0; i < n; ++i)
        if (__builtin_popcount(value >> (8 * i) & 0xFF) % 2 == 0) p |= static_cast<uint16_t>(1u << i);
    return p;
}

// Covers the header bytes of one group but not the bits that store a parity value: only the low
// three bytes of words 0 and 2 and the low two of word 4 take part. Storing a result therefore
// does not change what is computed next time.
uint16_t hw_sb_parity(int group, const uint32_t* h) {
    switch (group) {
    case 1:
        return static_cast<uint16_t>(parity(h[3], 4) | parity(h[2], 3) << 4);
    case 2:
        return static_cast<uint16_t>(parity(h[7], 4) | parity(h[6], 4) << 4 | parity(h[5], 4) << 8 |
                                     parity(h[4], 2) << 12);
    default:
        return static_cast<uint16_t>(parity(h[1], 4) | parity(h[0], 2) << 4 | parity(h[0] >> 16, 1) << 6);
    }
}

unsigned hw_sb_storedParity(int group, const uint32_t* h) {
    const ParityPlace& p = kPlace[group];
    return h[p.word] >> p.shift & p.mask;
}

bool hw_sb_vpdHolds(const uint32_t* h) {
    // The VPD words in NVRAM byte order, as the parser reads an area.
    uint32_t area[kHwSbVpdWords];
    // The swap works on a copy because the header stays const and in numeric form. The caller's
    // buffer must hold the VPD words behind the header.
    std::memcpy(area, h + kHwSbHeaderWords, sizeof area);
    swap_buffer(area, kHwSbVpdWords);
    VpdInfo info;
    return get_sb_vpd_info(&info, reinterpret_cast<const uint8_t*>(area)) == 0;
}

void hw_sb_setParityGroup(uint32_t* h, int group) {
    const ParityPlace& p = kPlace[group];
    h[p.word] = (h[p.word] & ~(p.mask << p.shift)) | uint32_t{hw_sb_parity(group, h)} << p.shift;
}

void hw_sb_setParity(uint32_t* h) {
    // The order of the groups does not matter, since none of them covers another's stored bits.
    for (int g = 0; g < 3; ++g) hw_sb_setParityGroup(h, g);
}

int hw_sb_isSelfbootImage(const uint32_t* h) { return (h[0] & 0xFFFF) == 0xABCD; }

int hw_sb_isSelfbootCapable() { return util_isPelk() ? 1 : 0; }

int hw_sb_nvramIsSelfboot() {
    if (!util_isPelk()) return 0;
    uint32_t w = 0;
    return sb_readNvramWord0(&w) && hw_sb_isSelfbootImage(&w) ? 1 : 0;
}

int hw_sb_loadNvram(uint32_t* words, unsigned count) {
    if (!util_isPelk()) return kNotSupported;
    return sb_readNvramWords(words, count);
}

int hw_sb_save(unsigned* offset, uint32_t* words, unsigned count) {
    if (!util_isPelk()) return kNotSupported;
    // Swaps the caller's buffer in place and does not swap it back, so the words must not be used
    // as numbers afterwards. The offset moves on by 4 * count only after a successful write.
    swap_buffer(words, count);
    if (const uint32_t rc = NvWrite(*offset, words, count)) {
        Dbg("sb_save() HxapiWriteFirmwareWrapper() failed %lu, offset %lu, len %lu\r\n", static_cast<unsigned long>(rc),
            static_cast<unsigned long>(*offset), static_cast<unsigned long>(count));
        return kUpdateFailed;
    }
    *offset += 4 * count;
    return kOk;
}

// Runs each check even after a failure, so the result is that of the last one that failed: a VPD
// error replaces a parity error, which replaces a bad magic. `show` affects only the message,
// which also needs the verbose flag.
int hw_sb_verifyContent_buff(const uint32_t* image, int show, int fromFile) {
    if (Verbose()) {
        Out(kOutPlain, "\r\nChecking HW selfboot %s Content", fromFile ? "file" : "NVRAM");
        ShowDot();
    }
    int rc = kOk;
    if (!hw_sb_isSelfbootImage(image)) rc = kBadMagic;
    static const char* const kText[3] = {"Parity0: NVRAM = 0x%x, Calulated = 0x%x\n",
                                         "Parity1: NVRAM = 0x%x, Calulated = 0x%x\n",
                                         "Parity2: NVRAM = 0x%x, Calulated = 0x%x\n"};
    for (int g = 0; g < 3; ++g) {
        const unsigned stored = hw_sb_storedParity(g, image), computed = hw_sb_parity(g, image);
        if (stored != computed) {
            Dbg(kText[g], stored, computed);
            rc = kBadParity;
        }
    }
    // The VPD is judged only when word 1 flags it as present.
    if ((image[1] & kHwSbVpdPresent) && !hw_sb_vpdHolds(image)) rc = kBadVpdChecksum;
    if (rc != kOk) {
        if (show && Verbose()) Out(kOutError, "Invalid\r\n");
    } else if (Verbose()) {
        Out(kOutPlain, "passed\r\n");
    }
    return rc;
}

int hw_sb_verifyEepromContent(int show) {
    const unsigned size = GetSeepromSize(0);
    // The content check reads the header and the VPD words behind it, so a smaller size, 0
    // included, is refused before the buffer is made.
    if (size < (kHwSbHeaderWords + kHwSbVpdWords) * 4) return kNoMemory;
    std::vector<uint32_t> image(size / 4);
    // Judging a buffer that was never read would be a verdict on nothing.
    if (const int rc = hw_sb_loadNvram(image.data(), size / 4)) return rc == kNotSupported ? rc : kNvramReadFailed;
    return hw_sb_verifyContent_buff(image.data(), show, 0);
}

int hw_sb_verifyContent_ChRev(const uint32_t* image, int show) {
    if (Verbose()) {
        Out(kOutPlain, "\r\nChecking HW selfboot Patch Chip Rev");
        ShowDot();
    }
    const unsigned chip = Nic().adapter_info.upper_misc_host_ctrl_reg;
    // The chip keeps the metal revision in bits 0-7 and the base in bits 8-11; word 1 of the image
    // has them in bits 13-16 and 17-20. Chip bits 0x201 mean metal 1 and base 2, which match
    // 0x42000 in word 1.
    const unsigned metal = chip & 0xFF, base = chip >> 8 & 0xF;
    if ((image[1] >> 13 & 0xF) == metal && (image[1] >> 17 & 0xF) == base) {
        if (Verbose()) Out(kOutPlain, "passed\r\n");
        return kOk;
    }
    if (show && Verbose()) Out(kOutError, "Invalid\r\n");
    return kBadChipRevision;
}
