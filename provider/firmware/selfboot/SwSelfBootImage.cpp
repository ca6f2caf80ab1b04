// The software self-boot image in memory: configuration block by revision, format word,
// sections and patch blocks; parsing file bytes, sizes, checksums and the image checks.
#include <cstring>
#include <iterator>

#include "provider/firmware/kv1/nvram/ChipTests.h"
#include "provider/firmware/kv1/nvram/NvramCore.h"
#include "provider/firmware/selfboot/SelfBoot.h"

using namespace kv1;

namespace {

// Works on a parsed image in which each section has a fixed slot, while the packed form holds only
// the sections present, one after another. The format word's flags say which those are, so the
// loader and the patch offset must walk the same order: configuration block, format word, fixed
// sections, variable section, patch blocks. The loader fills the structure from file bytes, and
// the checksum and chip checks then read it without changing it.
unsigned VariableBytes(uint32_t first) { return (first & 0xFC) + 4; }

uint32_t Le32At(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Revision 2 on an A stepping of the three models leaves word 4 out of the configuration sum.
bool Word4LeftOut(unsigned revision) { return revision == 2 && util_isAx() && util_isTS_C2_23_Only(); }

}  // namespace

// A result of 0 means there is no such block, which the loader answers as an unsupported revision.
unsigned sb_configBytes(unsigned revision) {
    // Bytes of the configuration block by revision; revision 1 and those past 7 have none.
    static constexpr unsigned kConfigBytes[] = {16, 0, 20, 24, 28, 32, 76, 40};
    return revision < std::size(kConfigBytes) ? kConfigBytes[revision] : 0;
}

int sb_isSelfbootImage(const uint32_t* image) {
    const unsigned s = image[0] >> 24;
    return s == 0xA5 || s == 0xB5;
}

// Packs three fields from two bytes: r[0] = 0x12 and r[1] = 0x2B give 3, 0x12 and 5, so 0x31205.
unsigned sb_getVersion(const uint8_t* r) { return (r[1] & 7u) * 65536 + r[0] * 256u + (r[1] >> 3); }

// This is the place in the packed form, not in the structure. Revision 2 starts from 20 + 4 = 24,
// and each section present moves it on.
unsigned sb_patchOffset(const selfboot_r6_t* image) {
    const uint32_t f = image->word[kSbFormatWord];
    unsigned at = sb_configBytes(sb_revision(image->word[0])) + 4;
    for (const SbSection& s : kSbFixedSections)
        if (f & s.flag) at += s.bytes;
    if (f & kSbFlagVariable) at += VariableBytes(image->word[kSbVariable]);
    return at;
}

uint8_t* sb_patchOffsetPtr(selfboot_r6_t* image, unsigned* offset) {
    *offset = sb_patchOffset(image);
    return image->patch;
}

unsigned sb_patchSize(const selfboot_r6_t* image) {
    const uint32_t f = image->word[kSbFormatWord];
    if (!(f & (kSbFlagPatch1 | kSbFlagPatch2))) return 0;
    unsigned size = sb_patchBlockBytes(Le32At(image->patch));
    // The second header sits right behind the first block, so it is read only if its four bytes
    // still lie inside the patch area.
    if ((f & kSbFlagPatch1) && (f & kSbFlagPatch2) && size + 4 <= kSbPatchArea)
        size += sb_patchBlockBytes(Le32At(image->patch + size));
    return size < kSbPatchArea ? size : kSbPatchArea;
}

uint8_t sb_chksum(const void* bytes, unsigned length) {
    const auto* p = static_cast<const uint8_t*>(bytes);
    unsigned sum = 0;
    for (unsigned i = 0; i < length; ++i) sum += p[i];
    return static_cast<uint8_t>(sum);
}

uint8_t sb_chksum_all_rev(const selfboot_r6_t* image) {
    const unsigned rev = sb_revision(image->word[0]);
    const unsigned length = sb_configBytes(rev);
    // The format word has its own slot in the structure, so it is summed apart from the
    // configuration block. The low byte of the total is 0 for an intact image.
    unsigned sum = sb_chksum(image->word, length) + sb_chksum(&image->word[kSbFormatWord], 4);
    if (Word4LeftOut(rev)) sum -= sb_chksum(&image->word[4], 4);
    Dbg("\nsb_chksum_all_rev, rev=%d, chksum=%x.", static_cast<int>(rev), sum & 0xFF);
    return static_cast<uint8_t>(sum);
}

// The configuration and patch sums are both tested, so one call can report both errors. An image
// that is not format 1 passes on its magic byte alone.
int sb_verifyContent_buff(const selfboot_r6_t* image, int show, int) {
    const bool verbose = (Flags() & kFlagVerbose) != 0;
    int rc = kOk;
    if (!sb_isSelfbootImage(image->word)) {
        rc = kBadMagic;
    } else if (sb_isFormat1(image->word[0])) {
        if (const uint8_t sum = sb_chksum_all_rev(image)) {
            Out(kOutError, "CRC error in config block (chksum=%x)\n", sum);
            rc = kImageChecksum;
        }
        if (image->word[kSbFormatWord] & (kSbFlagPatch1 | kSbFlagPatch2)) {
            const uint32_t h = Le32At(image->patch);
            unsigned size = sb_patchBlockBytes(h);
            if (size > kSbPatchArea) size = kSbPatchArea;
            Dbg("psfpatch %x len %x\n", h, size);
            if (sb_chksum(image->patch, size) != 0) {
                Out(kOutError, "CRC error in patch block\n");
                rc = kImageChecksum;
            }
        }
    }
    if (rc != kOk) {
        Dbg("ErrCode=%d\n", rc);
        if (show && verbose) Out(kOutError, "Invalid\r\n");
    } else if (verbose) {
        Out(kOutPlain, "passed\r\n");
    }
    return rc;
}

int sb_verifyContent_ChRev(const selfboot_r6_t* image, int) {
    if (!sb_isFormat1(image->word[0])) return kOk;
    if (!(image->word[kSbFormatWord] & (kSbFlagPatch1 | kSbFlagPatch2))) return kBadChipRevision;
    const unsigned chip = Nic().adapter_info.upper_misc_host_ctrl_reg;
    const unsigned metal = chip & 0xFF, base = chip >> 8 & 0xF;
    // Only base 0 with metal 0 to 2 needs a matching patch: low bits 0x002 go on to the patch
    // test, while 0x003 and 0x100 pass here.
    if (metal > 2 || base != 0) return kOk;
    // Bits 18 to 23 of the patch header are compared: 0x00080000 gives 2 and is accepted,
    // 0x000C0000 gives 3 and is refused.
    return (Le32At(image->patch) >> 18 & 0x3F) <= 2 ? kOk : kBadChipRevision;
}

// Each length is tested before the bytes it covers are read, so a truncated file ends in
// kBadFileFormat with the structure partly filled. The used count is optional and is written only
// when a format 1 image loads completely.
int sb_loadimage2structure(const uint8_t* bytes, unsigned length, selfboot_r6_t* image, unsigned* used) {
    std::memset(image, 0, sizeof *image);
    if (length < 4) return kBadFileFormat;
    const uint32_t w0 = Le32At(bytes);
    const unsigned rev = sb_revision(w0), config = sb_configBytes(rev);
    if (!config) {
        Out(kOutError, "Error : Rev %d is not supported.\n", static_cast<int>(rev));
        return 1;
    }
    if (length < config) return kBadFileFormat;
    std::memcpy(image->word, bytes, config);
    if (!sb_isFormat1(w0)) return kOk;
    if (length < config + 4) return kBadFileFormat;
    const uint32_t f = Le32At(bytes + config);
    image->word[kSbFormatWord] = f;
    unsigned at = config + 4;
    for (const SbSection& s : kSbFixedSections) {
        if (!(f & s.flag)) continue;
        if (length < at + s.bytes) return kBadFileFormat;
        std::memcpy(&image->word[s.word], bytes + at, s.bytes);
        at += s.bytes;
    }
    if (f & kSbFlagVariable) {
        if (length < at + 4) return kBadFileFormat;
        // Bits 2 to 7 of the first word carry the length: 0x0C gives 12 + 4 = 16 bytes, that word
        // included.
        const unsigned size = VariableBytes(Le32At(bytes + at));
        if (length < at + size) return kBadFileFormat;
        std::memcpy(&image->word[kSbVariable], bytes + at, size);
        at += size;
    }
    if (!(f & (kSbFlagPatch1 | kSbFlagPatch2))) {
        Out(kOutError, "Error : Missing patch in Format1 image\n");
        return 1;
    }
    if (length < at + 4) return kBadFileFormat;
    unsigned size = sb_patchBlockBytes(Le32At(bytes + at));
    if ((f & kSbFlagPatch1) && (f & kSbFlagPatch2)) {
        // The extra 4 bytes are the second block's header, which must be present before its size
        // can be read.
        if (length < at + size + 4) return kBadFileFormat;
        size += sb_patchBlockBytes(Le32At(bytes + at + size));
    }
    if (size > kSbPatchArea) size = kSbPatchArea;
    if (length < at + size) return kBadFileFormat;
    std::memcpy(image->patch, bytes + at, size);
    if (used) *used = at + size;
    return kOk;
}
