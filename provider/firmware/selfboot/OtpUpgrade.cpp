// Boot code in self-boot form for OTP chips: a file programmed fresh into a blank (or
// self-boot II) OTP, or upgrading the self-boot II image programmed there.
#include <cstring>
#include <memory>

#include "provider/firmware/kv1/nvram/ChipTests.h"
#include "provider/firmware/kv1/images/ImageCommon.h"
#include "provider/firmware/kv1/images/ImageWriters.h"
#include "provider/firmware/kv1/nvram/NvramCore.h"
#include "provider/firmware/kv1/nvram/NvramUtil.h"
#include "provider/firmware/selfboot/OtpConfig.h"
#include "provider/firmware/selfboot/OtpCpv.h"
#include "provider/firmware/selfboot/OtpImage.h"
#include "provider/firmware/selfboot/OtpPatch.h"
#include "provider/firmware/selfboot/OtpSynthesis.h"
#include "provider/firmware/selfboot/OtpTranslate.h"
#include "provider/firmware/kv1/images/SelfBootWriters.h"

using namespace kv1;

namespace {

// The selected chip's block in its three forms; `block` as it lies in OTP.
struct Block {
    // The kind is sampled once per Block and picks which of the three forms below is live; the
    // other two stay zeroed. Methods treat a kind that is neither Wenrow nor Oxbrel as Zarnik, so
    // a caller that may meet OtpKind::None has to turn it away before using the block.
    OtpKind kind = sb2_kind();
    selfboot_otp_t wenrow{};
    selfboot_oxb_otp_t oxbrel{};
    selfboot_zar_otp_t zarnik{};
    uint32_t* Words() {
        return kind == OtpKind::Wenrow ? wenrow.base : reinterpret_cast<uint32_t*>(kind == OtpKind::Oxbrel ? oxbrel.bytes : zarnik.bytes);
    }
    bool Load() {
        // The unique_ptr takes over the buffer returned by sb_otp_loadImage and frees it on
        // return, once the loader below has filled the live form from it. A null buffer leaves the
        // forms as they were and reports false.
        std::unique_ptr<uint8_t[]> bytes(sb_otp_loadImage());
        if (!bytes) return false;
        if (kind == OtpKind::Wenrow) sb_otp_loadimage2structure(bytes.get(), &wenrow, 172);
        else if (kind == OtpKind::Oxbrel) oxb_otp_loadimage2structure(bytes.get(), &oxbrel, 224);
        else zar_otp_loadimage2structure(bytes.get(), &zarnik, 240);
        return true;
    }
    // The answer is the verifier's own state, such as kOtpGood or kOtpEmpty, not an engine result,
    // so callers have to map it before returning it. Here fromFile is 1 for a block just
    // translated from a file and 0 for one read from the chip.
    uint8_t Verify(uint32_t* size, int fromFile) {
        if (kind == OtpKind::Wenrow) return sb_otp_VerifyContent(&wenrow, size, fromFile);
        return kind == OtpKind::Oxbrel ? oxb_otp_VerifyContent(oxbrel.bytes, size, 0, fromFile)
                                       : zar_otp_VerifyContent(zarnik.bytes, size, 0, fromFile);
    }
    // The file translated for the family: 0, 17 or 18.
    int Translate(const selfboot_r6_t* file, uint8_t filter) {
        // The patch count is dropped, since the callers here need only the result. The filter
        // reaches only the Wenrow translator; the other families ignore it.
        uint32_t count = 0;
        if (kind == OtpKind::Wenrow) return sb_otp_translateImage(file, &wenrow, &count, filter);
        if (kind == OtpKind::Oxbrel) return oxb_otp_translateImage(0, file, &oxbrel, &count);
        return zar_otp_translateImage(0, file, &zarnik, &count);
    }
    // Base bytes plus the chain's bytes.
    unsigned Size() {
        // The base sizes have to agree with the block layouts: 84 bytes are words 0-20 and 96
        // bytes are words 0-23, the same figures the Oxbrel and Zarnik translators use to place
        // the patch area. A 40-byte chain on Oxbrel thus gives 84 + 40 = 124.
        uint16_t bytes = 0, count = 0;
        if (kind == OtpKind::Wenrow) {
            sb_otp_patchSize(reinterpret_cast<uint8_t*>(&wenrow), &bytes, &count);
            // A0 chips count a base of seven words (28 bytes), later ones thirteen (52 bytes,
            // words 0-12).
            return bytes + (util_isA0() ? 28u : 52u);
        }
        if (kind == OtpKind::Oxbrel) {
            oxb_otp_patchSize(oxbrel.bytes, &bytes, &count);
            return bytes + 84u;
        }
        zar_otp_patchSize(zarnik.bytes, &bytes, &count);
        return bytes + 96u;
    }
};

// Wenrow chips that run a silent A1 program the image a second time with the Xray filter.
int SilentSecondPass(Block& file, const selfboot_r6_t* parsed) {
    std::memset(file.wenrow.patch, 0, sizeof file.wenrow.patch);
    // With filter 1 the translator leaves out the patches whose headers match its Xray list. It
    // also clears and rebuilds the whole block from the parsed file, base words included, so
    // nothing KeepChipWords put there for the first pass is in this image.
    file.Translate(parsed, 1);
    Nic().otp_write_enable = 0;
    // The first pass has changed the OTP, so its content is read and verified again; the caller's
    // copy predates that write and no longer describes the chip.
    Block programmed;
    if (!programmed.Load()) {
        Out(kOutError, "\nFailed to read image from OTP\n");
        return kOtpRead;
    }
    uint32_t size = 0;
    const uint8_t v = programmed.Verify(&size, 0);
    if (v != kOtpGood && v != kOtpEmpty) {
        Dbg("##### BP 0001\n #####");
        return kOtpRead;
    }
    uint32_t done = 0;
    // Keep is 1 here whatever the first pass used, because the configuration was already dealt
    // with then. The byte count goes to a local, so the caller's count covers the first pass
    // alone.
    const int rc = sb_otp_saveImage(&programmed.wenrow, &file.wenrow, &done, 1);
    Nic().otp_write_enable = 1;
    return rc ? kOtpWrite : kOk;
}

int SaveWenrow(Block& programmed, Block& file, const selfboot_r6_t* parsed, int keep, uint32_t* done) {
    const bool silent = util_isWenrow_A1_Silent();
    // For a silent A1 the flag is 1 during the first save, 0 through the second pass's reading and
    // saving, and 1 again after that save.
    if (silent) Nic().otp_write_enable = 1;
    if (sb_otp_saveImage(&programmed.wenrow, &file.wenrow, done, keep)) return kOtpWrite;
    return silent ? SilentSecondPass(file, parsed) : kOk;
}

// The file's block programmed over the chip's: Wenrow keeping its configuration by `keepWenrow`
// (`kOtpWrite` on failure), the others skipping theirs by `keepOther` (their writer's answer).
int ProgramBlocks(Block& programmed, Block& image, const selfboot_r6_t* parsed, int keepWenrow, int keepOther,
            uint32_t* done) {
    // Both blocks take their kind from the same selected chip, so testing one is enough to know
    // which form is live in the other.
    if (programmed.kind == OtpKind::Wenrow) return SaveWenrow(programmed, image, parsed, keepWenrow, done);
    Out(kOutPlain, "\nProgramming to OTP ...\n");
    return programmed.kind == OtpKind::Oxbrel ? oxb_otp_saveImage(1, &programmed.oxbrel, &image.oxbrel, done, keepOther)
                                              : zar_otp_saveImage(1, &programmed.zarnik, &image.zarnik, done, keepOther);
}

bool TooLarge(Block& b, bool wenrow) {
    // The size is base plus patch chain, and a block of exactly the maximum still fits. The
    // message is printed here, so callers only return their code.
    const unsigned size = b.Size();
    if (size <= util_get_OTP_max_image_size()) return false;
    if (wenrow) Out(kOutError, "Error : Not enough space in OTP to program image (Request size = %d)", static_cast<int>(size));
    else Out(kOutError, "Error: Not enough space in OTP to program image( Request size = %d )", static_cast<int>(size));
    return true;
}

}  // namespace

bool sb2_programmedMac(OtpMac* mac) {
    Block b;
    // None is refused before Load, which would otherwise fill the Zarnik form.
    if (b.kind == OtpKind::None || !b.Load()) return false;
    if (b.kind == OtpKind::Wenrow) return sb_otp_getMacAddress(&b.wenrow, mac) != 0;
    // One reader serves both Oxbrel and Zarnik because their MAC words sit at the same places,
    // words 2-7.
    return oxb_otp_get_MacAddress(b.Words(), mac) != 0;
}

namespace {

// The version of the block programmed in the chip: the major number is 0 for format 0.
struct OtpVersion {
    unsigned major = 0;
    uint16_t minor = 0;
};

OtpVersion ProgrammedVersion(Block& programmed) {
    OtpVersion v;
    bool found = true;
    if (programmed.kind == OtpKind::Wenrow) {
        uint16_t state = 0;
        found = sb_otp_findCPV(&programmed.wenrow, &v.minor, &state) != nullptr;
        // The major number comes from the chip, not from the block: the register's low byte plus
        // one, so a low byte of 2 gives major 3. With minor 0 it stays 0, which makes a file with
        // a nonzero major count as newer.
        if (found && v.minor) v.major = (Nic().adapter_info.upper_misc_host_ctrl_reg & 0xFF) + 1;
    } else {
        const bool oxbrel = programmed.kind == OtpKind::Oxbrel;
        (oxbrel ? oxb_otp_get_minorRev : zar_otp_get_minorRev)(programmed.Words(), &v.minor, nullptr, nullptr);
        if (v.minor) v.major = oxbrel ? oxb_otp_get_majorRev() : zar_otp_get_majorRev();
    }
    if (!found) Dbg("UpgradeSwSelfBootII: Unknown\n");
    else if (v.minor == 0) Out(kOutPlain, "UpgradeSwSelfBootII: format 0\n");
    return v;
}

// The file translated into the chip's block form, checked as a block: `kBadBootCodeImage` when
// either fails.
int TranslateForUpgrade(Block& image, const selfboot_r6_t* parsed) {
    const int t = image.Translate(parsed, 0);
    uint32_t dummy = 0;
    // Verification runs only after a successful translation, as a failed one may leave a
    // half-filled block. The result must be exactly kOtpGood: an empty block is acceptable on a
    // chip but not as the product of a file.
    if (t == kOk && image.Verify(&dummy, 1) == kOtpGood) return kOk;
    if (image.kind == OtpKind::Wenrow) {
        if (t != kOk) Dbg("Failed to translate SBI to SBII\n");
        else Out(kOutError, "Error detected after translating to SBII format.\r\n");
    } else {
        Out(kOutError, t != kOk ? "Failed to translate SBI to SBII. Please check your input file.\n"
                                : "Get corrupted after translating into SB_II.\r\n");
    }
    return kBadBootCodeImage;
}

// The chip's MAC and configuration words carried into the new block unless the image's own
// are asked for.
void KeepChipWords(Block& image, Block& programmed, unsigned flags) {
    const OtpKind kind = programmed.kind;
    uint32_t* to = image.Words();
    const uint32_t* from = programmed.Words();
    // Both lists need the same length: the conditional in the loop below yields an array only when
    // both types match, and otherwise decays to a pointer that a range-for cannot walk. The
    // translators fill just the first slot (words 4 and 5 on Wenrow, 2 and 4 on the others), so
    // copying all six also carries over the chip's later slots.
    static const unsigned kWenrowMac[] = {4, 5, 6, 10, 11, 12}, kOtherMac[] = {2, 3, 4, 5, 6, 7};
    if (!(flags & kPrgMacFromImage))
        for (unsigned i : kind == OtpKind::Wenrow ? kWenrowMac : kOtherMac) to[i] = from[i];
    if (!(flags & kPrgCfgFromImage)) {
        if (kind == OtpKind::Wenrow) {
            // On Wenrow word 0 holds the configuration bits together with the block's top marker
            // bits, so both come from the chip.
            to[0] = from[0];
        } else {
            // Words 8-10 are the common and card-reader configuration; Zarnik has a further
            // configuration word at 23.
            to[8] = from[8], to[9] = from[9], to[10] = from[10];
            if (kind == OtpKind::Zarnik) to[23] = from[23];
        }
    }
}

}  // namespace

// Everything up to ProgramBlocks works on memory and only reads the chip, so a refusal at any
// earlier step leaves the OTP as it was. Keep new checks ahead of that call.
int UpgradeSwSelfBootII(unsigned char* file, unsigned size, unsigned flags) {
    const OtpKind kind = sb2_kind();
    if (kind == OtpKind::None) {
        Out(kOutError, "OTP patch is NOT supported for this NIC.\n");
        return kAborted;
    }
    // The length test comes first because Le32 reads four bytes. The format test only asks for a
    // nonzero value in bits 21-23.
    if (size < 4 || !sb_isFormat1(Le32(file))) {
        Out(kOutError, "upgrade command does not support Format 0 Selfboot image upgrade.\r\n");
        return kFormat0Upgrade;
    }
    if (!sb2_otpIsSelfbootII()) {
        Out(kOutError, "Cannot upgrade firmware from this image file.\r\n");
        return kBadImageFormat;
    }
    // The parsed image takes 484 + 8192 = 8676 bytes, so it lives on the heap rather than the
    // stack.
    auto parsed = std::make_unique<selfboot_r6_t>();
    if (sb_loadimage2structure(file, size, parsed.get(), nullptr) != kOk) return kBadFileFormat;
    Block programmed;
    if (!programmed.Load()) return kOtpRead;
    uint32_t used = 0;
    const uint8_t v = programmed.Verify(&used, 0);
    if (v != kOtpGood && v != kOtpEmpty) {
        if (kind == OtpKind::Wenrow) {
            Out(kOutError, "Error detected in OTP content\r\n");
        } else {
            Out(kOutError, "*Error detected in OTP content.\r\n");
            Dbg("UpgradeSwSelfBootII: VerifyContent() Error detected in OTP content, retc = 0x%x\r\n", v);
        }
        return kNvramCorrupted;
    }
    const OtpVersion chip = ProgrammedVersion(programmed);
    const unsigned major = chip.major;
    const uint16_t minor = chip.minor;
    Block image;
    if (const int rc = TranslateForUpgrade(image, parsed.get())) return rc;
    // This may run before KeepChipWords because that step replaces base words only and leaves the
    // patch chain, and so the size, alone.
    if (TooLarge(image, kind == OtpKind::Wenrow)) return kNoSpace;
    const uint32_t format = parsed->word[kSbFormatWord];
    // Bits 8-10 are the major and bits 0-7 the minor number, printed in decimal: a low half of
    // 0x0312 gives 3.18.
    const unsigned fileMajor = format >> 8 & 7, fileMinor = format & 0xFF;
    Out(kOutPlain, "Version %01d.%02d to ", static_cast<int>(major), static_cast<int>(minor));
    Out(kOutPlain, "Version %01d.%02d\r\n", static_cast<int>(fileMajor), static_cast<int>(fileMinor));
    KeepChipWords(image, programmed, flags);
    // An equal version counts as older too: 3.18 over 3.18 is stopped, while 3.05 over 2.40 passes
    // because the major number decides first.
    const bool older = fileMajor < major || (fileMajor == major && fileMinor <= minor);
    if (older) {
        // Wenrow refuses outright, even with kPrgForce. The other families ask the user unless
        // that flag is set.
        if (kind == OtpKind::Wenrow) {
            Out(kOutError, "Firmware downgrade is not supported, current version = %d.%d\n", static_cast<int>(major),
                static_cast<int>(minor));
            return kWrongVersion;
        }
        if (!(flags & kPrgForce))
            if (const int rc = RefuseDowngrade("Continue downgrading BootCode? (y/n)")) return rc;
    }
    uint32_t done = 0;
    // Either flag makes the Oxbrel and Zarnik writers include the configuration words. That does
    // not lose the half that was not asked for: with only kPrgMacFromImage set, KeepChipWords has
    // already put the chip's own configuration into the image.
    const int rc = ProgramBlocks(programmed, image, parsed.get(), 1, flags & (kPrgCfgFromImage | kPrgMacFromImage) ? 0 : 1, &done);
    Dbg("%d bytes was done.\n", static_cast<int>(done));
    return rc;
}

namespace {

// A fresh boot code programmed over a blank (or self-boot II) OTP block, the file already read
// into `parsed`.
int ProgramFreshOtp(unsigned char* file, unsigned size, selfboot_r6_t* parsed, unsigned flags) {
    const OtpKind kind = sb2_kind();
    // Only fresh programming excludes Zarnik; the upgrade path accepts it.
    if (kind == OtpKind::Zarnik) {
        Out(kOutError, "OTP patch is for Wenrow and Oxbrel only.\n");
        return kAborted;
    }
    Block programmed;
    if (!programmed.Load()) return kOtpRead;
    uint32_t used = 0;
    const uint8_t v = programmed.Verify(&used, 0);
    if (v != kOtpGood && v != kOtpEmpty) {
        Out(kOutError, "*Error detected in OTP content.\r\n");
        // The verifier's own numbers mean other things as engine results.
        if (kind == OtpKind::Wenrow) {
            Dbg("ProgramBootCodeForSwSelfBootII: sb_otp_VerifyContent() Error detected in OTP content, uRet = 0x%x\r\n", v);
            return kNvramCorrupted;
        }
        Dbg("ProgramBootCodeForSwSelfBootII: oxb_otp_VerifyContent() Error detected in OTP content, retc = 0x%x\r\n", v);
        return kOtpRead;
    }
    if (!(flags & kPrgMacFromImage)) {
        // The MAC is restored into the raw file bytes, so the file has to be parsed again; the
        // caller's parsed copy still holds the file's own address. The upgrade path instead copies
        // the MAC words between finished blocks.
        if (const int rc = util_RestoreMacAddr(file, 4, nullptr)) return rc;
        if (sb_loadimage2structure(file, size, parsed, nullptr) != kOk) return kBadFileFormat;
    }
    Block image;
    uint32_t dummy = 0;
    if (image.Translate(parsed, 0) != kOk) {
        Out(kOutError, "Failed to translate SBI to SBII. Please check your input file.\n");
        return kBadBootCodeImage;
    }
    if (image.Verify(&dummy, 1) != kOtpGood) {
        Out(kOutError, "Get corrupted after translating into SB_II.\r\n");
        Dbg("ProgramBootCodeForSwSelfBootII: the translated image does not verify\r\n");
        return kBadBootCodeImage;
    }
    if (image.Size() > util_get_OTP_max_image_size()) {
        if (kind == OtpKind::Wenrow) Out(kOutError, "Error: Not enough space in OTP to program image\n");
        else Out(kOutError, "Error: Not enough space in OTP to program image( Request size = %d )", static_cast<int>(image.Size()));
        return kNoSpace;
    }
    uint32_t done = 0;
    // Both keep arguments are 0, so the image's configuration is programmed as well. Any writer
    // failure becomes kOtpWrite, whereas the upgrade passes the writer's answer on.
    if (ProgramBlocks(programmed, image, parsed, 0, 0, &done)) return kOtpWrite;
    Dbg("%d bytes was done.\n", static_cast<int>(done));
    UtilUpdateFWPassed();
    return kOk;
}

}  // namespace

int ProgramBootCodeForSwSelfBootII(unsigned char* file, unsigned size, int checkDevice, unsigned flags, int fresh) {
    if (!sb_otp_isSelfbootIICapable()) {
        Out(kOutError, "Target is not selfbootII capable.\n");
        return kAborted;
    }
    if (Nic().use_nvram) {
        Out(kOutError, "Can't program SB-II boot code to NVRAM\n");
        return kAborted;
    }
    // Only these two states may be written: a valid self-boot II block or a blank one. Fresh
    // programming takes either, an upgrade needs the first.
    const bool programmed2 = sb2_otpIsSelfbootII() != 0, empty = sb2_otpIsSelfbootIIEmpty() != 0;
    if (!programmed2 && !empty) {
        Out(kOutError, "Cannot upgrade firmware from this image file.\r\n");
        return kBadImageFormat;
    }
    auto parsed = std::make_unique<selfboot_r6_t>();
    if (sb_loadimage2structure(file, size, parsed.get(), nullptr) != kOk) return kBadFileFormat;
    if (checkDevice)
        if (const int rc = sb_checkDevice(parsed.get())) return rc;
    if (!fresh) {
        if (!programmed2) {
            Out(kOutError, "Can't upgrade target NIC to SelfbootII format\n");
            return kBadBootCodeFile;
        }
        // The upgrade parses the file again for itself; the copy parsed here has served only to
        // validate the file and check the device.
        const int rc = UpgradeSwSelfBootII(file, size, flags);
        if (rc) Out(kOutError, "Upgrade SW self boot failed.\r\n");
        return rc;
    }
    return ProgramFreshOtp(file, size, parsed.get(), flags);
}
