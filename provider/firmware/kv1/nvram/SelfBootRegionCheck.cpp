// Region checks of the two self-boot NVRAM forms: the hardware self-boot header's parity groups
// and VPD checksum, and the software self-boot image's 8-bit sums (configuration block with its
// format word, then the patch blocks), from the NIC's NVRAM or from an image in memory.
#include "provider/firmware/kv1/nvram/RegionCheck.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "provider/firmware/kv1/nvram/NvramCore.h"
#include "provider/firmware/selfboot/SelfBoot.h"

using namespace kv1;

namespace {

void SwHeader() {
    Out(kOutPlain, "Region           Address Range     NVR Exp  Status\n");
    Out(kOutPlain, "---------------- ----------------- --- ---  -------\n");
}

// The loaders trace the failed call; the line says what it cost.
int ReadFailed() {
    Out(kOutError, "Failed to read NVRAM!\r\n");
    return kNvramReadFailed;
}

}  // namespace

int HwSelfBootChksum(const uint32_t* h) {
    for (int g = 0; g < 3; ++g) {
        const unsigned stored = hw_sb_storedParity(g, h), computed = hw_sb_parity(g, h);
        Out(kOutPlain, "Parity %d:  NVR = %04X  Exp = %04X  Status = %s\n", g + 1, stored, computed,
            stored == computed ? "OK" : "ERROR");
    }
    // The parity lines report; only the VPD checksum decides the result.
    int result = 1;
    if (h[1] & kHwSbVpdPresent) {
        const bool holds = hw_sb_vpdHolds(h);
        Out(kOutPlain, "VPD Chksum:  Status = %s\n", holds ? "OK" : "ERROR");
        if (!holds) result = 0;
    }
    Out(kOutPlain, "\n");
    return result;
}

int sb_showchksum(const char* name, unsigned start, unsigned length, unsigned stored, unsigned sum, int fix,
                  uint32_t correctedWord, unsigned wordOffset) {
    Out(kOutPlain, "%-16s %08X-%08X  %02X  %02X  ", name, start, start + length - 1, stored & 0xFF,
        (stored - sum) & 0xFF);
    if ((sum & 0xFF) == 0) {
        Out(kOutPlain, "OK\n");
        return kOk;
    }
    Out(kOutError, "Failed");
    if (!fix) {
        Out(kOutPlain, "\r\n");
        return kNvramChecksum;
    }
    Out(kOutError, " -- Corrected");
    unsigned at = wordOffset;
    uint32_t word = correctedWord;
    const bool written = sb_save(&at, &word, 1) == kOk;
    uint32_t back = 0;
    if (written) {
        if (const uint32_t rc = NvRead(wordOffset, &back, 1)) {
            Dbg("HxapiReadFirmware() failed %lu\r\n", static_cast<unsigned long>(rc));
            return ReadFailed();
        }
        swap_buffer(&back, 1);
    }
    if (!written || back != correctedWord) {
        Out(kOutError, "but failed");
        Out(kOutPlain, "\r\n");
        return kNvramChecksum;
    }
    Out(kOutPlain, "\r\n");
    return kOk;
}

int sb_patchChksum(const char* name, unsigned offset, unsigned* length, int fix, const uint8_t* image,
                   unsigned imageLength) {
    *length = 0;
    const uint64_t limit = image ? imageLength : Nic().nvram_size;
    // A block that cannot be read whole is refused: its line shows what is known of it.
    auto refused = [&](unsigned size, const char* stored) {
        Out(kOutPlain, "%-16s %08X-%08X  %s  --  ", name, offset, offset + size - 1, stored);
        Out(kOutError, "Failed\r\n");
        return kNvramChecksum;
    };
    if (uint64_t{offset} + 4 > limit) return refused(4, "--");
    uint32_t h = 0;
    if (image) {
        h = Le32(image + offset);
    } else {
        unsigned at = offset;
        if (sb_load(&at, &h, 1, nullptr) != kOk) return ReadFailed();
    }
    // Longer than the patch area, or past the end of what holds it: not read, and its length
    // stays 0, as nothing behind it can be found.
    const unsigned size = sb_patchBlockBytes(h);
    if (size > kSbPatchArea || uint64_t{offset} + size > limit) {
        char stored[3];
        std::snprintf(stored, sizeof stored, "%02X", h >> 24);
        return refused(size, stored);
    }
    *length = size;
    std::vector<uint32_t> block(size / 4);
    block[0] = h;
    if (image) {
        std::memcpy(block.data(), image + offset, size);
    } else if (size > 4) {
        unsigned at = offset + 4;
        if (sb_load(&at, block.data() + 1, size / 4 - 1, nullptr) != kOk) return ReadFailed();
    }
    const unsigned sum = sb_chksum(block.data(), size);
    return sb_showchksum(name, offset, size, h >> 24, sum, fix, sb_lowerChecksumByte(h, sum), offset);
}

int SwSelfBootChksum(const selfboot_r6_t& sb, int fix, const uint8_t* image, unsigned imageLength) {
    if (!sb_isFormat1(sb.word[0])) {
        Out(kOutPlain, "No checksum for Selfboot format0\r\n");
        return 1;
    }
    SwHeader();
    const unsigned config = sb_configBytes(sb_revision(sb.word[0]));
    if (!config) {
        Out(kOutError, "Error : Invalid Revision when checking CRC.\n");
        return 0;
    }
    const uint32_t format = sb.word[kSbFormatWord];
    const unsigned sum = sb_chksum_all_rev(&sb);
    int r = sb_showchksum("Selfboot Format1", 0, config + 4, format >> 24, sum, fix,
                          sb_lowerChecksumByte(format, sum), config);
    // The patch blocks follow each other, the first where the sections end.
    unsigned at = sb_patchOffset(&sb), length = 0;
    bool found = true;
    if (format & kSbFlagPatch1) {
        r |= sb_patchChksum("ICP Patch", at, &length, fix, image, imageLength);
        at += length;
        found = length != 0;
    }
    // Behind a block that was refused there is no telling where the next one starts: a sum
    // "corrected" there would change bytes of something else.
    if ((format & kSbFlagPatch2) && found) r |= sb_patchChksum("SCP Patch", at, &length, fix, image, imageLength);
    Out(kOutPlain, "\n");
    return r == 0 ? 1 : 0;
}

int HwSelfBootChksumNvram() {
    uint32_t h[kHwSbHeaderWords + kHwSbVpdWords];
    if (hw_sb_loadNvram(h, kHwSbHeaderWords + kHwSbVpdWords) != kOk) return 0;
    return HwSelfBootChksum(h);
}

int SwSelfBootChksumNvram(int fix) {
    // Word 0 first: its format and revision decide what there is to load.
    uint32_t w0 = 0;
    unsigned at = 0;
    if (sb_load(&at, &w0, 1, nullptr) != kOk) {
        ReadFailed();
        return 0;
    }
    auto sb = std::make_unique<selfboot_r6_t>();
    if (sb_isFormat1(w0) && sb_configBytes(sb_revision(w0))) {
        // Words, format word and sections: the patch blocks are read where they lie.
        if (sb_loadImage(sb.get(), 2) != kOk) {
            ReadFailed();
            return 0;
        }
    } else {
        std::memset(sb.get(), 0, sizeof *sb);
        sb->word[0] = w0;
    }
    return SwSelfBootChksum(*sb, fix, nullptr, 0);
}

int HwSelfBootChksumInMem(const unsigned char* image, unsigned imageLength) {
    uint32_t h[kHwSbHeaderWords + kHwSbVpdWords];
    if (imageLength < sizeof h) {
        Out(kOutError, "Failed\r\n");
        return 0;
    }
    std::memcpy(h, image, sizeof h);
    swap_buffer(h, kHwSbHeaderWords + kHwSbVpdWords);
    return HwSelfBootChksum(h);
}

int SwSelfBootChksumInMem(const unsigned char* image, unsigned imageLength) {
    auto sb = std::make_unique<selfboot_r6_t>();
    std::memset(sb.get(), 0, sizeof *sb);
    sb->word[0] = Le32(image);
    if (sb_isFormat1(sb->word[0]) && sb_configBytes(sb_revision(sb->word[0]))) {
        unsigned used = 0;
        if (sb_loadimage2structure(image, imageLength, sb.get(), &used) != kOk) {
            Out(kOutError, "Failed\r\n");
            return 0;
        }
    }
    return SwSelfBootChksum(*sb, 0, image, imageLength);
}
