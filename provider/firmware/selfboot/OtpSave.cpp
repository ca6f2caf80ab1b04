// Programming a synthesized self-boot II block: signature and version words, configuration, then
// the code patch chain, in that order; what was programmed before a failure stays programmed.
#include <cstring>
#include <memory>
#include <vector>

#include "provider/firmware/kv1/nvram/ChipTests.h"
#include "provider/firmware/kv1/nvram/NvramCore.h"
#include "provider/firmware/kv1/nvram/NvramUtil.h"
#include "provider/firmware/selfboot/OtpImage.h"
#include "provider/firmware/selfboot/OtpPatch.h"
#include "provider/firmware/selfboot/OtpProgram.h"
#include "provider/firmware/selfboot/OtpSynthesis.h"

using namespace kv1;

namespace {

// True when both the write and the read back report kOk. The value read is not compared here; the
// callers check just the field they depend on, because a field that did not take has a second
// place to go.
bool WriteRead(unsigned address, uint32_t value, uint32_t* back) {
    return util_OTP_write32(address, value) == kOk && util_OTP_read32(address, back) == kOk;
}

// `start` is the block's OTP address. The top byte of base[0] is rebuilt: 0x00123456 is written as
// 0xA0123456 and, if the upper nibble does not read back as 0xA, as 0xAA123456. The changes stay
// in the caller's words, so SaveOther hands them back with the block.
int UpdateSigVer(uint32_t* base, unsigned start) {
    base[0] = (base[0] & 0x00FFFFFFu) | 0xA0000000u;
    uint32_t back = 0;
    if (!WriteRead(start, base[0], &back)) return 1;
    if (back >> 28 != 0xA) {
        // the first signature did not take: the second one lies in bits 24-27
        Out(kOutError, "\nSign_I is bad");
        base[0] = (base[0] & ~0x0F000000u) | 0x0A000000u;
        if (!WriteRead(start, base[0], &back)) return 1;
        if ((back >> 24 & 0xF) != 0xA) {
            Out(kOutError, "Sign_II is bad, too.\n");
            return 1;
        }
    }
    // The second word is written without a read back, so 0 means that the write was accepted, not
    // that the value was verified.
    return util_OTP_write32(start + 4, base[1]) == kOk ? 0 : 1;
}

// Walks the chain patch by patch: write the descriptor, settle its length, then pass its body to
// `block`. `i` and `address` must advance together, by n + 1 words a patch. A failed write returns
// 1 with the earlier patches already in OTP.
int WritePatch(uint32_t* words, unsigned count, unsigned address, int (*block)(unsigned, const uint32_t*, int)) {
    unsigned i = 0;
    while (i < count) {
        const unsigned avail = count - i < 16 ? count - i : 16;
        // A zero word or a descriptor that fails the check ends the chain and counts as success,
        // so an empty chain writes nothing and returns 0.
        if (words[i] == 0 || sb_otp_checkCPD(words + i, avail) != 1) return 0;
        Dbg("CPD=%x written to %x,", words[i], address);
        // Taken before the write, so that the length read back has something to be measured
        // against.
        const unsigned len = cpd_length(words[i]);
        uint32_t back = 0;
        if (!WriteRead(address, words[i], &back)) return 1;
        Dbg("read back => %x.\n", back);
        if (cpd_length(back) != len) {
            // the length nibble did not take: the second length field carries it
            words[i] = (words[i] & ~0xF000u) | len << 12;
            if (!WriteRead(address, words[i], &back) || (back >> 12 & 0xF) != len) return 1;
        }
        ++i;
        address += 4;
        const unsigned n = oxb_otp_patchLen(words[i - 1]);
        // A body that runs past the buffer is cut: with count 10, i 8 and n 4, two words are
        // written. `i` then becomes 12 and the loop ends before count - i could wrap.
        const unsigned put = n <= count - i ? n : count - i;
        if (put && block(address, words + i, static_cast<int>(put)) != kOk) return 1;
        i += n;
        address += 4 * n;
    }
    return 0;
}

int Synthesize(int verbose, selfboot_oxb_otp_t* p, selfboot_oxb_otp_t* f, uint32_t* length) {
    return oxb_otp_SynthesizeImage(verbose, p, f, length);
}
int Synthesize(int verbose, selfboot_zar_otp_t* p, selfboot_zar_otp_t* f, uint32_t* length) {
    return zar_otp_SynthesizeImage(verbose, p, f, length);
}

// Oxbrel and Zarnik: synthesis, signature and versions, configuration, chain.
template <class Image>
int SaveOther(bool zarnik, int verbose, Image* programmed, Image* file, uint32_t* written, int keep) {
    Dbg(zarnik ? "\nzar_otp_saveImage:keepOriginalCfg=%d\n" : "\noxb_otp_saveImage:keepOriginalCfg=%d\n", keep);
    *written = 0;
    uint32_t length = 0;
    int rc = Synthesize(verbose, programmed, file, &length);
    if (rc) {
        Dbg("Failed to synthesize\n");
    } else {
        if (verbose) Out(kOutPlain, "\nStart to program image into OTP ...\n");
        // The writers work on an aligned word copy of the byte block.
        std::vector<uint32_t> base(sizeof programmed->bytes / 4);
        std::memcpy(base.data(), programmed->bytes, sizeof programmed->bytes);
        rc = zarnik ? zar_otp_updateSig_Ver(base.data()) : oxb_otp_updateSig_Ver(base.data());
        // A nonzero `keep` leaves the configuration in OTP alone; signature, versions and patches
        // are still written.
        if (rc == 0 && keep == 0) rc = zarnik ? zar_otp_writeCfg(base.data()) : oxb_otp_writeCfg(base.data());
        const unsigned area = zarnik ? 24 : 21;
        if (rc == 0) {
            rc = zarnik ? zar_otp_writePatch(base.data() + area, length / 4)
                        : oxb_otp_writePatch(base.data() + area, length / 4);
            // The base counts as written even when `keep` skipped its configuration: 40 bytes of
            // patches give 124 for Oxbrel and 136 for Zarnik. After a failure the count stays 0.
            if (rc == 0) *written += length + (zarnik ? 96 : 84);
        }
        // Copied back after a failure too, so the caller's block carries the second signature and
        // any length moved to its second field.
        std::memcpy(programmed->bytes, base.data(), sizeof programmed->bytes);
    }
    if (verbose && rc) Out(kOutError, "\nUnable to program image into OTP\n");
    return rc;
}

}  // namespace

int oxb_otp_updateSig_Ver(uint32_t* base) { return UpdateSigVer(base, 32); }
int zar_otp_updateSig_Ver(uint32_t* base) { return UpdateSigVer(base, 80); }
// The chain follows the base directly: 32 + 84 = 116 for Oxbrel and 80 + 96 = 176 for Zarnik. A
// change to a start address or base size must be carried through here and in SaveOther.
int oxb_otp_writePatch(uint32_t* words, unsigned count) { return WritePatch(words, count, 116, oxb_otp_writeBlock); }
int zar_otp_writePatch(uint32_t* words, unsigned count) { return WritePatch(words, count, 176, zar_otp_writeBlock); }

int oxb_otp_saveImage(int verbose, selfboot_oxb_otp_t* programmed, selfboot_oxb_otp_t* file, uint32_t* written, int keep) {
    return SaveOther(false, verbose, programmed, file, written, keep);
}
int zar_otp_saveImage(int verbose, selfboot_zar_otp_t* programmed, selfboot_zar_otp_t* file, uint32_t* written, int keep) {
    return SaveOther(true, verbose, programmed, file, written, keep);
}

int sb_otp_saveImage(selfboot_otp_t* programmed, selfboot_otp_t* file, uint32_t* written, int keep) {
    // Must be read before the synthesis, which sets the signature bits in base[0] itself;
    // afterwards the test could no longer tell a blank block from a programmed one.
    const bool magic = sb_otp_isSelfbootIIImage(programmed->base) != 0;
    const unsigned maxPatch = util_get_OTP_max_patch_size();
    *written = 0;
    uint32_t length = 0;
    uint16_t state = 0;
    if (const int rc = sb_otp_SynthesizeImage(programmed, file, &length, &state, keep)) {
        Out(kOutError, "\nUnable to program image into OTP!\n");
        return rc;
    }
    std::unique_ptr<uint8_t[]> bytes(sb_otp_loadstructure2image(programmed));
    if (!bytes) {
        Out(kOutError, "!!Failed to load image from OTP!!");
        return 1;
    }
    // With the minor revision in the RIRS word the whole area is programmed, that word included.
    if (state == 1) length = maxPatch;
    const unsigned baseLen = util_isA0() ? 28 : 52;
    Dbg("patch_len = %d, base_len = %d\n", static_cast<int>(length), static_cast<int>(baseLen));
    const bool quiet = Nic().otp_write_enable == 1;
    if (!quiet) Out(kOutPlain, "\nStart to program image into OTP ...\n");
    // `keep` is honoured just for a block that already carried the signature; a blank one gets its
    // configuration regardless.
    int rc = keep && magic ? 0 : sb_otp_writeCfg(programmed);
    if (rc) {
        Out(kOutError, "!!! Failed to program OTP Configuration (%d)\n", rc);
        return rc;
    }
    std::vector<uint32_t> patch(length / 4);
    std::memcpy(patch.data(), bytes.get() + baseLen, 4 * patch.size());
    // The patch area lies behind the base in OTP as in the image, so it starts at 48 on A0 chips
    // and at 72 on others.
    rc = sb_otp_writeBlock1(20 + baseLen, patch.data(), static_cast<int>(patch.size()));
    if (rc) {
        Out(kOutError, "!!! Failed to program OTP device code (%d)\n", rc);
        return rc;
    }
    if (!quiet)
        Out(kOutPrompt, "OTP capacity = %d bytes and %d bytes was written.\n", static_cast<int>(GetSeepromSize(0)) - 20,
            static_cast<int>(length + baseLen));
    *written = length + baseLen;
    return 0;
}
