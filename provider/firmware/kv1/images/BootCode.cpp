// Legacy boot code: the in-place upgrade that keeps the NIC's manufacturing, directory and VPD
// data, the whole-image programming, and the small tests the commands run first.
#include <cstring>
#include <vector>

#include "provider/firmware/kv1/images/AsfTable.h"
#include "provider/firmware/kv1/nvram/ChipTests.h"
#include "provider/firmware/kv1/vpd/Vpd.h"
#include "provider/firmware/kv1/commands/CommandCommon.h"
#include "provider/firmware/kv1/commands/DeviceState.h"
#include "provider/firmware/kv1/nvram/Directory.h"
#include "provider/firmware/kv1/nvram/FlashGeometry.h"
#include "provider/firmware/kv1/images/ImageCommon.h"
#include "provider/firmware/kv1/images/ImageWriters.h"
#include "provider/firmware/kv1/nvram/NvramCore.h"
#include "provider/firmware/kv1/nvram/NvramUtil.h"
#include "provider/firmware/kv1/nvram/RegionCheck.h"
#include "provider/firmware/kv1/images/SelfBootWriters.h"
#include "provider/core/support/Wz4Crc32.h"

using namespace kv1;

// Programs a boot code file into a NIC's NVRAM, choosing the path from the part and from the
// file's first bytes. ProgramBootCode sends self-boot images to their own writers and, after
// checksum and device checks, hands a legacy image to UpgradeBootCode or ProgramFreshBootCode. The
// upgrade edits the caller's buffer in steps: it pulls the NIC's own data in, finds a place for
// the code, and then writes. An edit inside a block with a CRC has to be followed by SetCrc before
// that block is written. The fresh path writes the file from offset 0, so the file's own
// manufacturing data and directory take effect.
int UpgradeBootCode(unsigned char* image, unsigned size, int, unsigned flags);
int ProgramFreshBootCode(unsigned char* image, unsigned size, unsigned flags);
int IsBootCodeOnlyFile(unsigned char* image, unsigned size);
int CatchSelfBootImage(const unsigned char* image, unsigned size);
bool isOtherBootCodeDowngrade(unsigned nic, unsigned file);

namespace {

// 136 bytes of data with their 4-byte CRC behind them.
constexpr unsigned kBlock = 140;
// A CRC-32 run over data and its own stored CRC ends in this constant before the final inversion,
// so Sound needs no separate compare with the stored word.
constexpr uint32_t kResidue = 0xDEBB20E3;

bool Sound(const uint8_t* block) { return Wz4ComputeCrc32(block, kBlock, 0xFFFFFFFFu) == kResidue; }
// Covers the bytes from `from` up to, not including, `at`, and stores the result at `at`. For the
// header, 0 and 0x10 mean 16 bytes covered and the CRC in bytes 0x10 to 0x13.
void SetCrc(uint8_t* image, unsigned from, unsigned at) { PutLe32(image + at, Crc32(image + from, at - from)); }

int WriteFailed(uint32_t rc, unsigned offset, unsigned bytes) {
    Dbg("HxapiWriteFirmware() failed %lu, offset %lu, len %lu\r\n", static_cast<unsigned long>(rc),
        static_cast<unsigned long>(offset), static_cast<unsigned long>(bytes));
    UtilUpdateFWFail();
    return kUpdateFailed;
}

// Writes from the image at its own offset; marks the record either way.
int Put(const uint8_t* image, unsigned at, unsigned from, unsigned bytes) {
    // NvWrite counts 32-bit words, so a 140-byte block goes out as 35. `at` is the NVRAM offset
    // and `from` the image offset; they differ only when the code moves.
    if (const uint32_t rc = NvWrite(at, image + from, bytes / 4)) return WriteFailed(rc, at, bytes);
    UtilUpdateFWPassed();
    return kOk;
}

int UpgradeReadFailed(uint32_t rc) {
    Out(kOutError, "Failed to read NVRAM!\r\n");
    Dbg("UpgradeBootCode() HxapiReadFirmware() failed %lu\r\n", static_cast<unsigned long>(rc));
    return kNvramReadFailed;
}

// The code's NVRAM extent in the image, a 0x669955AA trailer included; false when it lies
// outside the file.
bool CodeExtent(const uint8_t* image, unsigned size, unsigned& start, unsigned& length) {
    start = util_imageBootStart(image);
    const uint64_t words = Be32(image + 0x08);
    // Summed in 64 bits: a huge word count in the file would wrap a 32-bit end and pass the size
    // test below.
    uint64_t end = uint64_t{start} + words * 4;
    // The first 0x200 bytes hold the header, directory and manufacturing data, so code cannot
    // start there.
    if (start < 0x200 || end > size) return false;
    // The trailer is the magic, a length in bytes (the code's own length is in words), and the
    // data. Start 0x200 with 0x1000 words ends at 0x4200; a trailer of length 0x100 moves the end
    // to 0x4308, giving a length of 0x4108.
    if (end + 8 <= size && Be32(image + end) == kLegacyMagic) {
        end += 8 + uint64_t{Be32(image + end + 4)};
        if (end > size) return false;
    }
    length = static_cast<unsigned>(end - start);
    return true;
}

}  // namespace

// The major number is in the low byte, the minor in the next. Equal versions count as a downgrade
// too: NIC 0x0603 (3.06) against file 0x0603 gives true, against 0x0703 (3.07) false.
bool isOtherBootCodeDowngrade(unsigned nic, unsigned file) {
    const unsigned nMaj = nic & 0xFF, nMin = nic >> 8 & 0xFF, fMaj = file & 0xFF, fMin = file >> 8 & 0xFF;
    return nMaj > fMaj || (nMaj == fMaj && nMin >= fMin);
}

// Reads byte 3 without looking at the size, so callers must have made sure of at least 4 bytes.
int CatchSelfBootImage(const unsigned char* image, unsigned) { return image[3] == 0xA5 || image[3] == 0xB5; }

int CheckBufferFlashOffset(unsigned char* image) {
    int buffered = 0;
    // A 0 leaves the header and its CRC untouched; callers that changed the offset themselves
    // cannot count on a fresh CRC here.
    if (!IsATBufferedFlash(&buffered) || !buffered || image[3] == 0xA5) return 0;
    // From the plain offset, whichever form the image holds: a dump of this part is in the page
    // form already, and converting that again would point the header elsewhere.
    PutBe32(image + 0x0C, FlashLogicalToPhysicalAddress(util_imageBootStart(image)));
    // The offset at 0x0C lies within the 16 bytes the header CRC covers.
    SetCrc(image, 0, 0x10);
    return 1;
}

int IsBootCodeOnlyFile(unsigned char* image, unsigned size) {
    // Must come first: the tests below read the magic and up to eight 12-byte directory entries
    // without another bound.
    if (size < 0x74) return kBadFileFormat;
    if (image[0] == 0xCD && image[1] == 0xAB) return kOk;  // hardware self-boot, as the swap shows it
    if (CatchSelfBootImage(image, size)) return kOk;
    if (Be32(image) != kLegacyMagic) {
        Out(kOutError, "Incorrect NVRAM file format.\r\n");
        return kBadFileFormat;
    }
    bool more = false;
    for (int i = 0; i < 8; ++i) {
        const uint8_t* e = image + kDirOffset + 12 * i;
        // The word holds the type in its top byte, CPU flags in bits 23 and 22, and the length in
        // words in the low 22 bits. 0x09001000 is type 0x09 with 0x1000 words, or 0x4000 bytes. A
        // zero length marks an unused entry.
        const uint32_t word = Be32(e + 4);
        if ((word & 0x3FFFFF) == 0) continue;
        more = true;
        // One used entry settles the answer; the loop goes on only to list the rest in verbose
        // mode.
        if (!(Flags() & kFlagVerbose)) break;
        Out(kOutPlain, "  %d %-16s  %08X    %08X  %-8s\r\n", i, UtilCodeImageStr(static_cast<unsigned char>(word >> 24)),
            Be32(e), (word & 0x3FFFFF) * 4, word & 0x800000 ? "CPUA" : word & 0x400000 ? "CPUB" : "no");
    }
    if (!more) return kOk;
    Out(kOutError, "Not a valid bootcode file.\r\n");
    return kBadBootCodeFile;
}

// Every writer that ran to its end reports the outcome; a self-boot writer's own failure has
// been reported by the writer.
static int ReportOutcome(int rc) {
    if (rc == kOk) Out(kOutPlain, "\r\nOK\r\n");
    else Out(kOutError, "\r\nFailed\r\nPlease use the saved image to recover the original NVRAM content!\r\n");
    return rc;
}

int ProgramBootCode(unsigned char* image, unsigned size, int checkDevice, unsigned flags, int fresh) {
    if (size > Nic().nvram_size) {
        Out(kOutError, "not enough space to program image\r\n");
        return kNoSpace;
    }
    // The part decides before the file does: on such a part, the format bytes tested below are not
    // looked at here.
    if (util_isPelk()) {
        const int rc = ProgramHwSelfBootCode(image, size, checkDevice, flags, fresh);
        return rc != kOk ? rc : ReportOutcome(rc);
    }
    // Guards the reads of image[0] and image[3] that choose the format.
    if (size < 4) return kBadFileFormat;
    if (image[0] == 0xA5) {
        Out(kOutError, "Invalid nvram image file.\n");
        return kNotSelfBoot;
    }
    if (image[3] == 0xA5) {
        const int rc = ProgramBootCodeForSwSelfBoot(image, size, checkDevice, flags, fresh);
        if (rc != kOk) {
            Dbg("Program SW self boot failed (%lu).\r\n", static_cast<unsigned long>(rc));
            return rc;
        }
        return ReportOutcome(rc);
    }
    if (image[3] == 0xB5) {
        const int rc = ProgramBootCodeForSwSelfBootII(image, size, checkDevice, flags, fresh);
        return rc != kOk ? rc : ReportOutcome(rc);
    }
    // Only legacy images get here; the self-boot branches have returned, so neither this checksum
    // test nor the device test below applies to them.
    if (EpromChksumInMem(image, size) != 1) {
        Out(kOutError, "Error detected in NVRAM image content\r\n");
        return kImageChecksum;
    }
    if (checkDevice && util_validateFileDeviceId(image, nullptr, nullptr) != 0) {
        Out(kOutError, "Device information from image file does not match NIC!\r\n");
        Dbg("ProgramBootCode() util_validateFileDeviceId() return HAS_ERROR...\r\n");
        return kDeviceMismatch;
    }
    // Both writers may change `image`, which is why the checksum and device tests run before them
    // on the file as supplied.
    int rc = fresh ? ProgramFreshBootCode(image, size, flags) : UpgradeBootCode(image, size, checkDevice, flags);
    if (rc != kOk) {
        Dbg(fresh ? "Program fresh boot code failed (%lu).\r\n" : "ProgramBootCode(): Upgrade boot code failed (%lu).\r\n",
            static_cast<unsigned long>(rc));
        return rc;
    }
    // The code is already in NVRAM at this point. A register that could not be cleared still turns
    // the outcome into "Failed", because another function could start its old code.
    if (util_isQ218_or_later()) rc = ResetFastbootRegForNic(&Nic().adapter_info);
    return ReportOutcome(rc);
}

namespace {

// The file is legacy boot code the NIC can take: same multi-SDID form, no downgrade without -F
// or a yes. `multi`: the NIC keeps a second manufacturing block.
int CheckBootCodeUpgrade(const unsigned char* image, unsigned size, unsigned flags, bool& multi) {
    const _NIC_INFO& nic = Nic();
    if (nic.use_nvram != 1) {
        Out(kOutError, "Cannot upgrade firmware from selfboot to legacy format.\r\n");
        return kLegacyToSelfBoot;
    }
    // The later steps copy and overwrite the first 0x200 bytes of the image, so a shorter file has
    // to stop here.
    if (size < 0x200 || Be32(image) != kLegacyMagic) {
        Out(kOutError, "Invalid boot code image\r\n");
        return kBadFileFormat;
    }
    if (!HasEEPROMInfo()) {
        Out(kOutError, "Failed to get version information!\r\n");
        return kNoVersionInfo;
    }
    // The NIC's version comes from the cached header, so it is read only after HasEEPROMInfo has
    // succeeded.
    const bool downgrade = isOtherBootCodeDowngrade(Le16(nic.nvram_header + 0x96), Le16(image + 0x96));
    multi = util_device_support_multi_SDID();
    const bool imageMulti = util_image_support_multi_SDID(image);
    // Tested before the downgrade question, and -F does not lift it: the two forms differ in
    // whether a second manufacturing block exists.
    if (multi != imageMulti) {
        Out(kOutError, "Cannot upgrade bootcode. Existing NVRAM BC %s support multi SDID;\nnew BC image %s!\r\n",
            multi ? "does" : "does not", imageMulti ? "does" : "does not");
        return kOtherFormat;
    }
    if (downgrade && !(flags & kPrgForce))
        if (const int rc = RefuseDowngrade("Continue downgrading BootCode? (y/n)")) return rc;
    return kOk;
}

// The NIC's directory, manufacturing blocks and VPD replace the file's in `image`; the file's
// boot code version stays. `oldVersion`: the version the NIC runs.
int MergeNicData(unsigned char* image, bool multi, unsigned& oldVersion) {
    Out(kOutPlain, "Validating manufacturing information ...");
    alignas(4) uint8_t block[kBlock];
    // The block is read apart and checked first, so corrupt NIC data ends the upgrade while
    // `image` is still as the caller gave it.
    if (const uint32_t rc = NvRead(kMfgOffset, block, kBlock / 4)) return UpgradeReadFailed(rc);
    if (!Sound(block)) {
        Out(kOutError, "corrupted!\r\n");
        Dbg("UpgradeBootCode() manufact area corrupted!\r\n");
        return kNvramCorrupted;
    }
    alignas(4) uint8_t block2[kBlock];
    if (multi) {
        if (const uint32_t rc = NvRead(kMfg2Offset, block2, kBlock / 4)) return UpgradeReadFailed(rc);
        if (!Sound(block2)) {
            Out(kOutError, "corrupted!\r\n");
            Dbg("UpgradeBootCode() manufact II area corrupted!\r\n");
            return kNvramCorrupted;
        }
    }
    // Bits 4-6 of word 0x0DC decide which of the file's manufacturing words survive.
    alignas(4) uint8_t fileMfg[0x100];
    // Saved because the next read overwrites these bytes, and the version and some words of the
    // file are needed again afterwards.
    std::memcpy(fileMfg, image, sizeof fileMfg);
    // 123 words are 0x1EC bytes, so this fills 0x14 up to 0x200 with NIC data. The first 0x14
    // bytes stay the file's, and PlaceBootCode relies on them to find the code.
    if (const uint32_t rc = NvRead(0x14, image + 0x14, 123)) return UpgradeReadFailed(rc);
    const unsigned nBits = Be32(image + 0xDC) >> 4 & 7, fBits = Be32(fileMfg + 0xDC) >> 4 & 7;
    // With the bits clear on the NIC and set in the file, four words come from the file. In the
    // opposite case the NIC's words stay but the bits are cleared: 0x50 becomes 0x00. When both
    // are zero or both nonzero, the NIC's words stay as read.
    if (nBits == 0 && fBits != 0) {
        for (unsigned off : {0xE0u, 0xE4u, 0xF4u, 0xF8u}) std::memcpy(image + off, fileMfg + off, 4);
    } else if (nBits != 0 && fBits == 0) {
        PutBe32(image + 0xDC, Be32(image + 0xDC) & ~0x70u);
    }
    if (multi) std::memcpy(image + kMfg2Offset, block2, kBlock);
    Out(kOutPlain, "OK\r\n");
    // Has to be read between the NVRAM read and the next line, while 0x96 still holds the NIC's
    // version.
    oldVersion = Le16(image + 0x96);
    std::memcpy(image + 0x96, fileMfg + 0x96, 2);
    // Done last, since the version and the words changed above would otherwise leave a stale CRC.
    SetCrc(image, kMfgOffset, kMfgCrcOffset);
    if (multi) SetCrc(image, kMfg2Offset, kMfg2CrcOffset);
    return kOk;
}

// Where the file's code lies (`codeStart`, `codeLength`) and where it goes in NVRAM
// (`newOffset`), with the directory and header words of `image` set for that place.
int PlaceBootCode(unsigned char* image, unsigned size, unsigned oldVersion, unsigned& codeStart,
                  unsigned& codeLength, unsigned& newOffset) {
    // Must run before the offset at 0x0C is replaced below, because the extent is worked out from
    // the file's own header.
    if (!CodeExtent(image, size, codeStart, codeLength)) {
        Out(kOutError, "Invalid boot code image\r\n");
        return kBadFileFormat;
    }
    DirCopy copy{};
    // After MergeNicData this is the NIC's directory, so the search for space sees what is really
    // stored there.
    std::memcpy(copy.bytes, image + kDirOffset, 96);
    bool hasExt = false;
    for (int i = 0; i < 8; ++i) {
        if (!copy.InUse(i) || copy.Type(i) != kTypeExtDir) continue;
        // The extended directory is 48 words, or 192 bytes, placed right behind the 96 bytes of
        // the main one. Only the first entry of this type is followed.
        if (const uint32_t rc = NvRead(copy.Offset(i), copy.bytes + 96, 48)) {
            Out(kOutError, "Failed to read NVRAM!\r\n");
            Dbg("UpgradeBootCode: HxapiReadFirmware() failed %lu\r\n", static_cast<unsigned long>(rc));
            return kNvramReadFailed;
        }
        hasExt = true;
        break;
    }
    if (const int rc = FwKv1DirFindBootCodeSpace(copy, &newOffset, codeLength, hasExt)) return rc;
    // Brings whatever the search changed in the main directory into the image. The extended
    // entries behind byte 96 are not copied back.
    std::memcpy(image + kDirOffset, copy.bytes, 96);
    // This byte comes from the cached NVRAM header, and the manufacturing CRC is set again after
    // it.
    image[0x75] = Nic().nvram_header[0x75];
    SetCrc(image, kMfgOffset, kMfgCrcOffset);
    // A stored 0x0603 prints as 3.06.
    Out(kOutPlain, "Upgrading bootcode from %d.%2.2d to %d.%2.2d\r\n", oldVersion & 0xFF, oldVersion >> 8,
        image[0x96], image[0x97]);
    Dbg("Upgrading bootcode from %d.%2.2d to %d.%2.2d\r\n", oldVersion & 0xFF, oldVersion >> 8, image[0x96], image[0x97]);
    // Stored in plain form first, because CheckBufferFlashOffset derives the page form from the
    // offset it finds in the image.
    PutBe32(image + 0x0C, newOffset);
    CheckBufferFlashOffset(image);
    return kOk;
}

// The prepared image into NVRAM: the code in place or at its new offset, then the header,
// manufacturing and directory data (whole on flash parts, block by block otherwise).
int WriteUpgradedBootCode(unsigned char* image, bool flash, bool multi, unsigned codeStart, unsigned codeLength,
                          unsigned newOffset) {
    const unsigned header = multi ? kMfg2Offset + kBlock : 0x200;
    int rc = kOk;
    // The same offset means the new code overwrites the old. On flash parts, everything from 0 to
    // the end of the code goes out in one write.
    if (newOffset == codeStart) {
        if (flash) {
            rc = Put(image, 0, 0, codeStart + codeLength);
        } else {
            rc = Put(image, codeStart, codeStart, codeLength);
            if (rc == kOk) rc = Put(image, 0, 0, 0x14);
            if (rc == kOk) rc = Put(image, kMfgOffset, kMfgOffset, kBlock);
        }
    } else {
        // CheckBufferFlashOffset sets this CRC only when it converts the offset; on other parts
        // the new offset still needs it.
        SetCrc(image, 0, 0x10);
        Out(kOutPlain, "Programming code image (len=%lu) to offset 0x%08X...\r\n", static_cast<unsigned long>(codeLength),
            newOffset);
        // The code goes first and the header only after it has succeeded, so a failed write leaves
        // the header in NVRAM as it was, not pointing at incomplete code.
        rc = Put(image, newOffset, codeStart, codeLength);
        if (rc == kOk) {
            Out(kOutPlain, "Updating Manufacturing and diretory data...\r\n");
            if (flash) {
                rc = Put(image, 0, 0, header);
            } else {
                rc = Put(image, 0, 0, 0x14);
                if (rc == kOk) rc = Put(image, kMfgOffset, kMfgOffset, kBlock);
                if (rc == kOk && multi) rc = Put(image, kMfg2Offset, kMfg2Offset, kBlock);
            }
        }
    }
    return rc;
}

}  // namespace

// Nothing here may be reordered: the merge needs the checked size and `multi`, the placement needs
// the NIC's directory from the merge, and the write needs the offsets from the placement. A
// failure after the merge leaves the caller's buffer changed.
int UpgradeBootCode(unsigned char* image, unsigned size, int, unsigned flags) {
    const _NIC_INFO& nic = Nic();
    const bool flash = nic.buffered_flash || nic.non_buffered_flash;
    bool multi = false;
    if (const int rc = CheckBootCodeUpgrade(image, size, flags, multi)) return rc;
    const unsigned header = multi ? kMfg2Offset + kBlock : 0x200;
    // MergeNicData copies the second block into the image at kMfg2Offset, so the buffer must reach
    // past that block's end.
    if (multi && size < header) return kBadFileFormat;
    unsigned oldVersion = 0, codeStart = 0, codeLength = 0, newOffset = 0;
    if (const int rc = MergeNicData(image, multi, oldVersion)) return rc;
    if (const int rc = PlaceBootCode(image, size, oldVersion, codeStart, codeLength, newOffset)) return rc;
    return WriteUpgradedBootCode(image, flash, multi, codeStart, codeLength, newOffset);
}

int ProgramFreshBootCode(unsigned char* image, unsigned size, unsigned) {
    if (Nic().use_nvram != 1) {
        Out(kOutError, "Cannot program legacy format bootcode file to NVRAM with Selfboot.\r\n");
        return kBadImageFormat;
    }
    if (util_isPomvarLite() && (image[0xC4] & 0x80)) {
        // The callback is optional; the refusal is returned with or without it.
        if (gpNvm->disp_wait) gpNvm->disp_wait(0, "Advanced Firmware Feature (ASF/RZP) is N/A to this device.");
        return kFeatureNotSupported;
    }
    const unsigned rev = Nic().adapter_info.upper_misc_host_ctrl_reg;
    const bool early = rev == 0x1000 || rev == 0x1001 || rev == 0x1002;
    const unsigned id = unsigned{image[0xA0]} << 8 | image[0xA1];
    // The big-endian ID at 0xA0 has to fit the chip revision: revisions 0x1000 to 0x1002 take
    // 0x26A7, others 0x26C7. Only these two IDs are swapped; a file with another ID goes through
    // unchanged.
    if ((id == 0x26A7 && !early) || (id == 0x26C7 && early)) {
        const unsigned fixed = id == 0x26A7 ? 0x26C7 : 0x26A7;
        image[0xA0] = static_cast<uint8_t>(fixed >> 8);
        image[0xA1] = static_cast<uint8_t>(fixed);
        SetCrc(image, kMfgOffset, kMfgCrcOffset);
    }
    Out(kOutPlain, "\n");
    // Converts the offset and renews the header CRC where the part needs it, so it must come
    // before the write.
    CheckBufferFlashOffset(image);
    if (const uint32_t rc = NvWrite(0, image, size / 4)) {
        Dbg("ProgramFreshBootCode() HxapiWriteFirmware() failed %lu, len %lu\r\n", static_cast<unsigned long>(rc),
            static_cast<unsigned long>(size / 4));
        return kUpdateFailed;
    }
    UtilUpdateFWPassed();
    // These follow-up updates run only once the whole image is in NVRAM, and their outcome does
    // not enter the return value.
    nvSizeBurn(nullptr, -1, 0, 1);
    util_vpdchksumupdate(1);
    util_syncSMBaddr();
    Out(kOutPlain, "\n");
    return kOk;
}
