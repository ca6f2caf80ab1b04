// Boot code of the self-boot forms in NVRAM: the hardware self-boot upgrade of Pelk chips and the
// software self-boot programming and upgrade, keeping the NIC's MAC address and configuration
// unless the programming flags take them from the file.
#include <cstring>
#include <memory>
#include <vector>

#include "provider/firmware/kv1/nvram/ChipTests.h"
#include "provider/firmware/kv1/commands/DeviceState.h"
#include "provider/firmware/kv1/images/ImageCommon.h"
#include "provider/firmware/kv1/images/ImageWriters.h"
#include "provider/firmware/kv1/nvram/NvramCore.h"
#include "provider/firmware/kv1/nvram/NvramUtil.h"
#include "provider/firmware/selfboot/SelfBoot.h"
#include "provider/firmware/kv1/images/SelfBootWriters.h"
#include "provider/firmware/kv1/filter/FilterDevices.h"

using namespace kv1;

namespace {

// Writes self-boot boot code to NVRAM, either whole or merged with what the NIC already holds. The
// two Program functions check the file against the chip and then, by `fresh`, write it directly or
// hand it to the matching Upgrade function. A hardware upgrade carries NVRAM fields into the
// file's image; a software upgrade replaces an NVRAM image of another format with the file, or
// merges the file into a format-1 one. Changes are made in memory first, and parity or checksums
// follow them before the write. The kPrg flags decide whose MAC address and configuration survive
// and whether a downgrade needs a yes.
constexpr const char* kDowngradeQuestion = "Continue downgrading BootCode? (y/n)";

// Writes `count` words from the start of NVRAM; the vector may be longer. The swap is done in
// place, so the words are no longer usable by the caller afterwards. Hardware images were swapped
// when loaded and return to file order here, while software files are swapped for the first time.
int WriteWhole(const char* who, std::vector<uint32_t>& words, unsigned count) {
    swap_buffer(words.data(), count);
    if (const uint32_t rc = NvWrite(0, words.data(), count)) {
        Dbg("%sHxapiWriteFirmware() failed %lu, offset %lu, len %lu\r\n", who, static_cast<unsigned long>(rc), 0ul,
            static_cast<unsigned long>(count));
        return kUpdateFailed;
    }
    UtilUpdateFWPassed();
    return kOk;
}

// The version letter of a build number: none, 'a'-'z', then 'A'-'Z'.
char Letter(unsigned build) {
    // Build 1 gives 97, 'a', and build 27 gives 65, 'A'. ShowVersion passes five bits, so it gets
    // no further than 31, 'E'.
    if (build >= 1 && build <= 26) return static_cast<char>(build + 96);
    if (build >= 27 && build <= 52) return static_cast<char>(build + 38);
    return 0;
}

void ShowVersion(const char* withLetter, const char* without, const uint8_t* revision) {
    // The second byte holds the major number in its low three bits and the build in the upper
    // five: bytes 0x05 and 0x19 show as 1.05c. `without` serves build 0, which has no letter.
    const unsigned major = revision[1] & 7, minor = revision[0];
    if (const char l = Letter(revision[1] >> 3u)) Out(kOutPlain, withLetter, major, minor, l);
    else Out(kOutPlain, without, major, minor);
}

// The first two bytes of the format word, its low 16 bits, are the revision that
// MergeFileIntoNvram takes from the file.
const uint8_t* Revision(const selfboot_r6_t& image) {
    return reinterpret_cast<const uint8_t*>(&image.word[kSbFormatWord]);
}

uint8_t* Bytes(selfboot_r6_t& image) { return reinterpret_cast<uint8_t*>(image.word); }

// The format word's checksum byte makes the configuration block and format word sum to 0.
void FixConfigSum(selfboot_r6_t& image) {
    // The sum includes the old checksum byte, so this can be repeated after any change, but has to
    // follow the last one.
    image.word[kSbFormatWord] = sb_lowerChecksumByte(image.word[kSbFormatWord], sb_chksum_all_rev(&image));
}

void CopyPatches(selfboot_r6_t& nvram, const selfboot_r6_t& file, unsigned bytes) {
    std::memcpy(nvram.patch, file.patch, bytes);
}

int SaveMerged(selfboot_r6_t& image) {
    const int rc = sb_saveImage(&image);
    if (rc == 78 || rc == kUpdateFailed) {
        UtilUpdateFWFail();
        return kUpdateFailed;
    }
    return kOk;
}

uint32_t PatchWord(const selfboot_r6_t& image, unsigned index) {
    uint32_t w;
    std::memcpy(&w, image.patch + 4 * index, 4);
    return w;
}
void SetPatchWord(selfboot_r6_t& image, unsigned index, uint32_t w) { std::memcpy(image.patch + 4 * index, &w, 4); }

// A revision-0 NVRAM image whose patch block carries the extra word behind its headers keeps that
// word across the file's patches; a file without it gets it spliced in with a jump word.
void SpliceRevision0(selfboot_r6_t& nvram, const selfboot_r6_t& file, unsigned patchBytes) {
    // The header count in bits 13 to 17 of the first patch word gives the position of the extra
    // word. A count of 3 makes k 3, so the kept word is patch word 4.
    const unsigned h = PatchWord(nvram, 0) >> 13 & 0x1F;
    const unsigned k = (h + 1) / 2 + 1;
    // This has to be read before CopyPatches overwrites the block.
    const uint32_t kept = PatchWord(nvram, k + 1);
    CopyPatches(nvram, file, patchBytes);
    if (file.word[kSbFormatWord] & 0x400000u) {
        SetPatchWord(nvram, k + 1, kept);
    } else {
        // The length field starts at bit 2, so adding 2u << 2 raises it by two words, from 10 to
        // 12 for example. It counts the jump word and the kept word.
        SetPatchWord(nvram, 0, PatchWord(nvram, 0) + (2u << 2));
        SetPatchWord(nvram, 1, PatchWord(nvram, 1) + (2u << 18));
        SetPatchWord(nvram, k, 0xF7F00004u);
        SetPatchWord(nvram, k + 1, kept);
    }
    const unsigned length = PatchWord(nvram, 0) >> 2 & 0x7FF;
    // With k 3 and length 12 the span is 8 + 48 + 4 = 60 bytes. The cap keeps a large length field
    // from taking the sum beyond the patch area.
    unsigned span = 4 * (k - 1) + length * 4 + 4;
    if (span > kSbPatchArea) span = kSbPatchArea;
    // The first word carries the checksum byte and the length, so it is corrected after the length
    // has changed.
    SetPatchWord(nvram, 0, sb_lowerChecksumByte(PatchWord(nvram, 0), sb_chksum(nvram.patch, span)));
}

}  // namespace

// `image` holds swapped words and must have room for the header and the VPD words even when `size`
// is smaller, because the VPD copy below writes there. It is changed in place.
int UpgradeHwSelfBoot(uint32_t* image, unsigned size, unsigned flags) {
    if (!hw_sb_nvramIsSelfboot() || hw_sb_verifyEepromContent(1) != kOk) {
        Out(kOutError, "Error detected in NVRAM content. Please use 'restorenvram' command to restore NVRAM.\r\n");
        return kNvramCorrupted;
    }
    uint32_t nv[kHwSbHeaderWords + kHwSbVpdWords];
    if (const int rc = hw_sb_loadNvram(nv, kHwSbHeaderWords + kHwSbVpdWords)) return rc;
    // The major revision is in bits 27 to 31 of word 1 and the minor in bits 22 to 26. Majors must
    // be equal; an equal minor counts as a downgrade and needs kPrgForce or a yes.
    const unsigned fileMajor = image[1] >> 27, nvMajor = nv[1] >> 27;
    if (fileMajor != nvMajor) {
        Out(kOutError, "The Bootcode revision of image file is %d\r\nThe Expected Bootcode revision should be %d\r\n",
            static_cast<int>(fileMajor), static_cast<int>(nvMajor));
        return kWrongVersion;
    }
    if ((nv[1] >> 22 & 0x1F) >= (image[1] >> 22 & 0x1F) && !(flags & kPrgForce))
        if (const int rc = RefuseDowngrade(kDowngradeQuestion)) return rc;
    const bool keepConfig = !(flags & kPrgCfgFromImage);
    // The file's MAC address is used only when both flags are set: keeping the configuration keeps
    // the address too.
    if (keepConfig || !(flags & kPrgMacFromImage)) {
        image[4] = (image[4] & 0xFFFF0000u) | (nv[4] & 0xFFFF);
        image[5] = nv[5];
    }
    if (keepConfig) {
        // Bit 6, the VPD mark, is outside this mask, so the image keeps its own value for the
        // comparison below.
        constexpr uint32_t kWord1 = 0xDB3;  // bits 0, 1, 4, 5, 7, 8, 10, 11
        image[1] = (image[1] & ~kWord1) | (nv[1] & kWord1);
        // The low 25 bits come from NVRAM and the upper seven stay the file's.
        image[2] = (image[2] & ~0x1FFFFFFu) | (nv[2] & 0x1FFFFFFu);
        image[3] = nv[3];
        image[6] = nv[6];
        image[7] = nv[7];
    }
    // Parity is set once the last header field has been merged; the VPD copied further down lies
    // behind the header.
    hw_sb_setParity(image);
    // Both sides must agree on bit 6. An image that expects VPD would otherwise get words that are
    // none, and one without it would drop the NIC's.
    if ((image[1] & 0x40) != (nv[1] & 0x40)) {
        Out(kOutError, "VPD data is not present in NVRAM or in image.\r\nPlease use 'restorenvram' command to reprogram\r\n");
        return kNoVpdData;
    }
    if (image[1] & 0x40) std::memcpy(image + kHwSbHeaderWords, nv + kHwSbHeaderWords, kHwSbVpdWords * 4);
    std::vector<uint32_t> words(image, image + size / 4);
    return WriteWhole("", words, size / 4);
}

int ProgramHwSelfBootCode(const unsigned char* file, unsigned size, int checkDevice, unsigned flags, int fresh) {
    if (size < kHwSbHeaderWords * 4) return kBadFileFormat;
    // Room for the header and its VPD even when the file ends earlier; only the file's words are
    // written.
    std::vector<uint32_t> image(size / 4 > kHwSbHeaderWords + kHwSbVpdWords ? size / 4 : kHwSbHeaderWords + kHwSbVpdWords);
    // Trailing bytes that do not fill a word are dropped: a size of 50 gives 12 words. Words
    // behind the file's end stay zero.
    std::memcpy(image.data(), file, size / 4 * 4);
    swap_buffer(image.data(), size / 4);
    if (!hw_sb_isSelfbootCapable()) {
        Out(kOutError, "Target is not HW Self Boot capable.\r\n");
        return kNotSelfBootCapable;
    }
    if (const int rc = hw_sb_verifyContent_buff(image.data(), 1, 1)) {
        Out(kOutError, "Error detected in NVRAM image content\r\n");
        return rc;
    }
    if (const int rc = hw_sb_verifyContent_ChRev(image.data(), 0)) {
        Out(kOutError, "Chip Rev in NVRAM image error.\r\n");
        return rc;
    }
    // Each form has its own argument: the hardware header goes in third here, while sb_checkDevice
    // passes the parsed software image second.
    if (checkDevice && util_validateFileDeviceId(nullptr, nullptr, image.data()) != 0) {
        Out(kOutError, "Device information from image file does not match NIC!\r\n");
        Dbg("ProgramBootCode() util_validateFileDeviceId() return HAS_ERROR\r\n");
        return kDeviceMismatch;
    }
    if (!fresh) {
        const int rc = UpgradeHwSelfBoot(image.data(), size, flags);
        if (rc != kOk) Dbg("Upgrade HW self boot failed (%lu).\r\n", static_cast<unsigned long>(rc));
        return rc;
    }
    // Source null makes the helper read the address from NVRAM. If the header there has bad
    // parity, it returns kOk and the file's address stays.
    if (!(flags & kPrgMacFromImage))
        if (const int rc = util_RestoreMacAddr(reinterpret_cast<unsigned char*>(image.data()), 1, nullptr)) return rc;
    // The MAC address lies in the header, so its parity is set again before writing.
    hw_sb_setParity(image.data());
    return WriteWhole("ProgramBootCode() ", image, size / 4);
}

// A wrong device ID gives kDeviceMismatch, a wrong chip revision the verifier's own code; both
// print a message.
int sb_checkDevice(const selfboot_r6_t* parsed) {
    if (util_validateFileDeviceId(nullptr, parsed, nullptr) != 0) {
        Out(kOutError, "Device information from image file does not match NIC!\r\n");
        return kDeviceMismatch;
    }
    if (const int rc = sb_verifyContent_ChRev(parsed, 0)) {
        Out(kOutError, "Chip Rev in NVRAM image error.\r\n");
        return rc;
    }
    return kOk;
}

// `file` must be writable: the MAC address and, in an upgrade, configuration bytes are patched
// into it. It is not restored when a later step fails.
int ProgramBootCodeForSwSelfBoot(unsigned char* file, unsigned size, int checkDevice, unsigned flags, int fresh) {
    // The size test guards the read of byte 3. A file without the mark returns kNotSelfBoot
    // without a message.
    if (size < 4 || file[3] != 0xA5) return kNotSelfBoot;
    // The parsed form serves the checks only; what a fresh programming writes are the bytes of
    // `file`.
    auto parsed = std::make_unique<selfboot_r6_t>();
    if (sb_loadimage2structure(file, size, parsed.get(), nullptr) != kOk) return kBadFileFormat;
    if (!sb_isSelfbootCapable()) {
        Out(kOutError, "Target is not Self Boot capable.\r\n");
        return kNotSelfBootCapable;
    }
    if (Nic().use_nvram != 1) {
        Out(kOutError, "Can't program SB-I boot code to OTP\n");
        return kAborted;
    }
    if (const int rc = sb_verifyContent_buff(parsed.get(), 1, 1)) {
        Out(kOutError, "Error detected in NVRAM image content\r\n");
        return rc;
    }
    if (checkDevice)
        if (const int rc = sb_checkDevice(parsed.get())) return rc;
    if (!fresh) {
        const int rc = UpgradeSwSelfBoot(file, size, flags);
        if (rc != kOk) Dbg("Upgrade SW self boot failed (%lu).\r\n", static_cast<unsigned long>(rc));
        return rc;
    }
    // This applies to fresh programming only. An upgrade has its own test, sb_nvramIsSelfboot in
    // UpgradeSwSelfBoot.
    if (util_isLegacyBootCode() == 1) {
        Out(kOutError, "Cannot program firmware from this image file to NVRAM with Legacy bootcode.\r\n");
        return kBadImageFormat;
    }
    if (!(flags & kPrgMacFromImage))
        if (const int rc = util_RestoreMacAddr(file, 2, nullptr)) return rc;
    std::vector<uint32_t> words(size / 4);
    std::memcpy(words.data(), file, size / 4 * 4);
    return WriteWhole("ProgramBootCodeForSwSelfBoot() ", words, size / 4);
}

namespace {

// A file of another format than the NVRAM's replaces it whole, keeping the NIC's MAC address
// and configuration unless the flags take them from the file.
int ReplaceWithFile(unsigned char* file, unsigned size, unsigned flags, selfboot_r6_t& nvram, selfboot_r6_t& image) {
    // The file is written from offset 0 in one piece, so it has to fit the whole device.
    if (size > Nic().nvram_size) {
        Out(kOutError, "not enough space to program image");
        return kNoSpace;
    }
    ShowVersion("to Version %01d.%02d%c", "to Version %01d.%02d", Revision(image));
    Out(kOutPlain, "\r\n");
    // `nvram` is already loaded, so it is passed as the source and the address is not read a
    // second time.
    if (!(flags & kPrgMacFromImage))
        if (const int rc = util_RestoreMacAddr(file, 2, reinterpret_cast<unsigned char*>(&nvram))) return rc;
    const uint8_t* nv = Bytes(nvram);
    // These four bytes come from NVRAM whatever the flags say, unlike the fields below.
    std::memcpy(file + 8, nv + 8, 4);
    if (!(flags & kPrgCfgFromImage)) {
        std::memcpy(file + 12, nv + 12, 2);
        std::memcpy(file + 16, nv + 16, 4);
        std::memcpy(file + 32, nv + 32, 4);
    }
    // Parsed again because the bytes carried over changed the file, and the checksum below must
    // count them.
    if (sb_loadimage2structure(file, size, &image, nullptr) != kOk) return kBadFileFormat;
    // Subtracting the remainder brings the sum to 0 modulo 256: a sum of 0x05 turns a byte of 0x10
    // into 0x0B.
    file[19] = static_cast<uint8_t>(file[19] - sb_chksum_all_rev(&image));
    std::vector<uint32_t> words(size / 4);
    std::memcpy(words.data(), file, size / 4 * 4);
    if (const int rc = WriteWhole("", words, size / 4)) return rc;
    return kOk;
}

// A format-1 NVRAM keeps its own data: the file's revision, flags and patches are merged into
// it (its MAC address and configuration too when the flags say so) and the result is saved.
int MergeFileIntoNvram(unsigned flags, selfboot_r6_t& nvram, selfboot_r6_t& image, unsigned patchBytes) {
    ShowVersion("Version %01d.%02d%c to ", "Version %01d.%02d to ", Revision(nvram));
    ShowVersion("Version %01d.%02d%c", "Version %01d.%02d", Revision(image));
    Out(kOutPlain, "\r\n");
    // The direction is the reverse of ReplaceWithFile: NVRAM's image is the target, so the helper
    // runs only when the file's address is wanted.
    if (flags & kPrgMacFromImage)
        if (const int rc = util_RestoreMacAddr(Bytes(nvram), 2, Bytes(image))) return rc;
    const unsigned nvRev = sb_revision(nvram.word[0]), fileRev = sb_revision(image.word[0]);
    if (flags & kPrgCfgFromImage) {
        std::memcpy(Bytes(nvram) + 12, Bytes(image) + 12, 2);
        std::memcpy(Bytes(nvram) + 16, Bytes(image) + 16, 4);
        // The length of the remaining configuration depends on the NVRAM's revision: 36 bytes for
        // revision 6, 4 for 3, 4, 5 and 7, nothing more for the others.
        if (nvRev == 6) std::memcpy(Bytes(nvram) + 20, Bytes(image) + 20, 36);
        else if (nvRev == 3 || nvRev == 4 || nvRev == 5 || nvRev == 7) std::memcpy(Bytes(nvram) + 20, Bytes(image) + 20, 4);
    }
    // The merges so far are in memory only, so a refusal here leaves the NVRAM as it was.
    if (FilterDevices::isSelfBootDowngrade(Revision(nvram), Revision(image)) && !(flags & kPrgForce))
        if (const int rc = RefuseDowngrade(kDowngradeQuestion)) return rc;
    uint32_t& nf = nvram.word[kSbFormatWord];
    const uint32_t ff = image.word[kSbFormatWord];
    // `nf` refers to the word inside `nvram`, so these lines change the image itself. The revision
    // and patch flags must match the patches copied below.
    nf = (nf & ~0xFFFFu) | (ff & 0xFFFF);
    nf = (nf & ~(kSbFlagPatch1 | kSbFlagPatch2)) | (ff & (kSbFlagPatch1 | kSbFlagPatch2));
    if (nvRev >= 2) {
        // When both sides are at least revision 2, these bytes come from the file even without
        // kPrgCfgFromImage. They are copied before the checksum is fixed.
        if (fileRev >= 2) std::memcpy(Bytes(nvram) + 16, Bytes(image) + 16, 4);
        FixConfigSum(nvram);
        CopyPatches(nvram, image, patchBytes);
    } else if (!(nf & 0x400000u)) {
        // The NVRAM image has no extra word to keep, so the file's patches go in unchanged along
        // with the bit that tells whether they carry one.
        nf |= ff & 0x400000u;
        FixConfigSum(nvram);
        CopyPatches(nvram, image, patchBytes);
    } else {
        if (!(ff & (kSbFlagPatch1 | kSbFlagPatch2))) return kOk;
        // The format word took the file's revision and flags: its checksum follows them.
        FixConfigSum(nvram);
        SpliceRevision0(nvram, image, patchBytes);
    }
    return SaveMerged(nvram);
}

}  // namespace

// The top three bits of byte 2 are the format number: 0x20 means format 1. Format 0 files are
// refused before NVRAM is read.
int UpgradeSwSelfBoot(unsigned char* file, unsigned size, unsigned flags) {
    if ((file[2] & 0xE0) == 0) {
        Out(kOutError, "upgrade command does not support Format 0 Selfboot image upgrade.\r\n");
        return kFormat0Upgrade;
    }
    if (!sb_nvramIsSelfboot()) {
        Out(kOutError, "Cannot upgrade firmware from non-selfboot format to selfboot format.\r\n");
        return kLegacyToSelfBoot;
    }
    auto nvram = std::make_unique<selfboot_r6_t>();
    auto image = std::make_unique<selfboot_r6_t>();
    if (const int rc = sb_loadImage(nvram.get(), 3)) return rc;
    if (sb_loadimage2structure(file, size, image.get(), nullptr) != kOk) return kBadFileFormat;
    const unsigned patchBytes = sb_patchSize(image.get());

    // The file is not format 0 at this point, so an NVRAM image that is not format 1 cannot take
    // its fields one by one and is replaced whole.
    if (!sb_isFormat1(nvram->word[0])) return ReplaceWithFile(file, size, flags, *nvram, *image);
    return MergeFileIntoNvram(flags, *nvram, *image, patchBytes);
}
