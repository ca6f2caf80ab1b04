// The software self-boot image in NVRAM: probes, its size, loading it into the parsed form and
// writing the parsed form back in its revision's layout.
#include <cstring>
#include <memory>

#include "provider/firmware/kv1/nvram/ChipTests.h"
#include "provider/firmware/kv1/nvram/NvramCore.h"
#include "provider/firmware/kv1/nvram/NvramUtil.h"
#include "provider/firmware/selfboot/SelfBoot.h"

using namespace kv1;

namespace {

// Moves the self-boot image between NVRAM and the parsed structure. NVRAM holds the sections
// packed, so sizing, loading and saving each step an offset through them in the same order, guided
// by the format word's flags and by lengths stored in the variable section and patch headers. The
// word transfers swap the buffer around the NVRAM access, so the rest of the code works on swapped
// words. Verification loads the whole image and hands it to the content check.
unsigned VariableWords(uint32_t first) { return (first >> 2 & 0x3F) + 1; }

// The ok flag is sticky: after one failure later calls skip the read and return 0, so a caller can
// test it once at the end. The offset is a copy, so the caller's position does not move.
uint32_t ReadWord(unsigned offset, bool& ok) {
    uint32_t w = 0;
    ok = ok && sb_load(&offset, &w, 1, nullptr) == kOk;
    return w;
}

}  // namespace

int sb_isSelfbootCapable() {
    return util_isPomvar() || util_isOxbrel() || util_isOxbrelC0() || util_isFendrak() || util_isLumbrek() ||
                   util_isGorrim() || util_isZarnik()
               ? 1
               : 0;
}

int sb_nvramIsSelfboot() {
    if (!sb_isSelfbootCapable()) return 0;
    uint32_t w = 0;
    return sb_readNvramWord0(&w) && sb_isSelfbootImage(&w) ? 1 : 0;
}

// With bytes given the words come from memory and are not swapped; otherwise they come from NVRAM
// and are. The offset counts bytes in both cases and advances only on success, so calls can be
// chained.
int sb_load(unsigned* offset, uint32_t* words, unsigned count, const uint32_t* bytes) {
    if (bytes) {
        std::memcpy(words, reinterpret_cast<const uint8_t*>(bytes) + *offset, size_t{count} * 4);
    } else if (const uint32_t rc = NvRead(*offset, words, count)) {
        Dbg("sb_load() HxapiReadFirmware() failed %lu, offset %lu, len %lu\r\n", static_cast<unsigned long>(rc),
            static_cast<unsigned long>(*offset), static_cast<unsigned long>(count));
        return kUpdateFailed;
    } else {
        swap_buffer(words, count);
    }
    *offset += 4 * count;
    return kOk;
}

int sb_loadNvram(uint32_t* words, unsigned count, const uint32_t* bytes) {
    if (!sb_isSelfbootCapable()) return kNotSupported;
    if (bytes) {
        std::memcpy(words, bytes, size_t{count} * 4);
        return kOk;
    }
    return sb_readNvramWords(words, count);
}

// Every failure returns 0, which no valid image can have because the smallest configuration block
// is 16 bytes.
unsigned sb_NVRAM_data_size() {
    bool ok = true;
    const uint32_t w0 = ReadWord(0, ok);
    if (!ok) return 0;
    if (!sb_isSelfbootImage(&w0)) {
        Out(kOutError, "Error : Invalid selfboot image in NVRAM.\n");
        return 0;
    }
    const unsigned config = sb_configBytes(sb_revision(w0));
    if (!config) {
        Out(kOutError, "Error : Invalid revision in NVRAM.\n");
        return 0;
    }
    unsigned size = config;
    if (sb_isFormat1(w0)) {
        const uint32_t f = ReadWord(config, ok);
        size += 4;
        for (const SbSection& s : kSbFixedSections)
            if (f & s.flag) size += s.bytes;
        // The section's own first word, at the current size, tells its length. With revision 2 and
        // no fixed sections it is read at 24; 0x0C means 4 words, which puts the patch header at
        // 40.
        if (f & kSbFlagVariable) size += 4 * VariableWords(ReadWord(size, ok));
        if (f & (kSbFlagPatch1 | kSbFlagPatch2)) {
            size += sb_patchBlockBytes(ReadWord(size, ok));
            // By now size includes the first block, so this reads the header of the second.
            if ((f & kSbFlagPatch1) && (f & kSbFlagPatch2)) size += sb_patchBlockBytes(ReadWord(size, ok));
        }
        if (!ok) return 0;
    }
    if (size > kSbMaxNvramImage) {
        Out(kOutError, "Error : Image in NVRAM corrupted dueto over size(%d).\n", static_cast<int>(size));
        return 0;
    }
    return size;
}

// The mode sets the depth: up to 1 loads the configuration block alone, 2 adds the format word and
// sections, 3 and above add the patch blocks.
int sb_loadImage(selfboot_r6_t* image, int mode) {
    std::memset(image, 0, sizeof *image);
    unsigned at = 0;
    if (sb_load(&at, image->word, 1, nullptr) != kOk) return kNvramReadFailed;
    if (!sb_isSelfbootImage(image->word)) return kBadMagic;
    const unsigned rev = sb_revision(image->word[0]), config = sb_configBytes(rev);
    if (!config) {
        Out(kOutError, "Error : Rev %d is not supported.\n", static_cast<int>(rev));
        return kBadImageFormat;
    }
    at = 0;
    if (sb_load(&at, image->word, config / 4, nullptr) != kOk) return kNvramReadFailed;
    if (!sb_isFormat1(image->word[0]) || mode <= 1) {
        // A zero format word tells later code that no sections follow; sb_saveImage then writes
        // the configuration block only.
        image->word[kSbFormatWord] = 0;
        return kOk;
    }
    if (sb_load(&at, &image->word[kSbFormatWord], 1, nullptr) != kOk) return kNvramReadFailed;
    const uint32_t f = image->word[kSbFormatWord];
    for (const SbSection& s : kSbFixedSections)
        if ((f & s.flag) && sb_load(&at, &image->word[s.word], s.bytes / 4, nullptr) != kOk) return kNvramReadFailed;
    if (f & kSbFlagVariable) {
        // The length is in the first word, so that word is read through a separate offset. The
        // full read then starts again from the unmoved position.
        unsigned probe = at;
        if (sb_load(&probe, &image->word[kSbVariable], 1, nullptr) != kOk) return kNvramReadFailed;
        if (sb_load(&at, &image->word[kSbVariable], VariableWords(image->word[kSbVariable]), nullptr) != kOk)
            return kNvramReadFailed;
    }
    if (mode >= 3) {
        const unsigned size = sb_NVRAM_data_size();
        if (size > at) {
            // What lies beyond the sections is patch data: a size of 120 with the offset at 40
            // leaves 80 bytes, read as 20 words.
            unsigned rest = size - at;
            if (rest > kSbPatchArea) rest = kSbPatchArea;
            if (sb_load(&at, reinterpret_cast<uint32_t*>(image->patch), rest / 4, nullptr) != kOk)
                return kNvramReadFailed;
        }
    }
    return kOk;
}

// The words are swapped in place for the write and swapped back after it succeeds, so the caller
// can go on using them.
int sb_save(unsigned* offset, uint32_t* words, unsigned count) {
    swap_buffer(words, count);
    if (const uint32_t rc = NvWrite(*offset, words, count)) {
        Dbg("sb_save() HxapiWriteFirmwareWrapper() failed %lu, offset %lu, len %lu\r\n", static_cast<unsigned long>(rc),
            static_cast<unsigned long>(*offset), static_cast<unsigned long>(count));
        return kUpdateFailed;
    }
    UtilUpdateFWPassed();
    *offset += 4 * count;
    swap_buffer(words, count);
    return kOk;
}

int sb_saveImage(selfboot_r6_t* image) {
    uint32_t& w0 = image->word[0];
    const uint32_t f = image->word[kSbFormatWord];
    // Bits 21 to 23 of word 0 are made to agree with the flags before the layout is chosen:
    // 0xA5E20000 becomes 0xA5220000 when any section flag is set, and 0xA5020000 when none is.
    w0 = (f & 0x00FF0000u) ? (w0 & ~0x00E00000u) | 0x00200000u : w0 & ~0x00E00000u;
    const unsigned rev = sb_revision(w0), config = sb_configBytes(rev);
    if (!config) {
        Out(kOutError, "Error : Rev %d is not supported.\n", static_cast<int>(rev));
        return kBadImageFormat;
    }
    unsigned at = 0;
    // A failed write ends the image there and is answered (the rest would land on a gap).
    auto put = [&](uint32_t* words, unsigned count) { return count == 0 || sb_save(&at, words, count) == kOk; };
    if (!put(image->word, config / 4)) return kUpdateFailed;
    if (f & 0x00FF0000u) {
        if (!put(&image->word[kSbFormatWord], 1)) return kUpdateFailed;
        for (const SbSection& s : kSbFixedSections)
            if ((f & s.flag) && !put(&image->word[s.word], s.bytes / 4)) return kUpdateFailed;
        if ((f & kSbFlagVariable) && !put(&image->word[kSbVariable], VariableWords(image->word[kSbVariable])))
            return kUpdateFailed;
        if (!put(reinterpret_cast<uint32_t*>(image->patch), sb_patchSize(image) / 4)) return kUpdateFailed;
    }
    // Since the offset started at 0, it now equals the number of bytes written.
    return static_cast<int>(at);
}

int sb_verifyEepromContent(int show) {
    auto image = std::make_unique<selfboot_r6_t>();
    // Mode 3 is needed because the content check also sums the patch block.
    sb_loadImage(image.get(), 3);
    return sb_verifyContent_buff(image.get(), show, 0);
}
