// Self-boot II blocks: probes, block reads and writes of each family, conversion to the in-memory
// images and the verifiers (magic, blank or full, every descriptor's check and the area bound).
#include "provider/firmware/selfboot/OtpImage.h"

#include <cstring>
#include <vector>

#include "provider/firmware/kv1/nvram/ChipTests.h"
#include "provider/firmware/kv1/nvram/NvramCore.h"
#include "provider/firmware/kv1/nvram/NvramUtil.h"
#include "provider/firmware/selfboot/OtpPatch.h"

using namespace kv1;

namespace {

constexpr uint32_t kRegionOtp = 2;


// While this holds, reads go through util_gOTP_read32 and Wenrow block writes land in the NIC
// record's otp_cache instead of the device. The Oxbrel and Zarnik writes do not consult it.
bool CacheInUse() { return Nic().otp_cache_in_use == 1; }

bool WenrowMagic(uint32_t w) { return w >> 28 == 0xA; }
// Accepts 0xA in either nibble of the top byte: 0x5A000000 and 0xA5000000 both pass, while
// WenrowMagic takes only the second.
bool OtherMagic(uint32_t w) { return (w >> 24 & 0xF) == 0xA || w >> 28 == 0xA; }

// Common write path of the three families. `wenrow` turns on the data dump and the cache branch;
// `who` only names the caller in messages.
int WriteBlock(const char* who, bool wenrow, unsigned address, const uint32_t* words, int count) {
    const OtpBlockLayout* l = sb2_layout();
    if (!l || address < l->start || address >= l->windowEnd) {
        // Outside the block nothing may be programmed; saying so keeps a caller from trusting it.
        Dbg("%s: start 0x%x outside the OTP block\r\n", who, address);
        return kOtpWrite;
    }
    if (wenrow) {
        Dbg("sb_otp_writeBlock1: buff = 0x%x, offset = 0x%x, wc = 0x%x\n", 0u, address, static_cast<unsigned>(count));
        Dbg("sb_otp_writeBlock1: Data to write to OTP =====================================\n");
        for (int i = 0; i < count; ++i) {
            Dbg("0x%x,", words[i]);
            if (i % 8 == 7) Dbg("\n");
        }
        Dbg("\nEnd of Data to write to OTP ================================================\n");
        // A cached write ends here: the device is not touched and UtilUpdateFWPassed is not
        // called. The address is rounded down to a whole word first.
        if (CacheInUse()) {
            const unsigned at = address & ~3u;
            const size_t bytes = static_cast<size_t>(count) * 4;
            if (at + bytes <= sizeof Nic().otp_cache) std::memcpy(Nic().otp_cache + at, words, bytes);
            return kOk;
        }
    }
    // Starting from kNoCallback sends a missing table or callback through the same error path as a
    // write that the device refused.
    uint32_t rc = kNoCallback;
    if (gpNvm && gpNvm->write_fw2)
        rc = gpNvm->write_fw2(Handle(), address, const_cast<uint32_t*>(words), static_cast<uint32_t>(count),
                              AccessKey(), kRegionOtp);
    if (rc != 0) {
        Out(kOutError, "Failed to write data to OTP.\r\n");
        Dbg("%s: HxapiWriteFirmware2() failed to write data to OTP, uret = 0x%x\r\n",
            wenrow ? "oxb_otp_writeBlock1" : who, rc);
        return kOtpWrite;
    }
    UtilUpdateFWPassed();
    return kOk;
}

// Selects the magic rule, how strictly a descriptor is checked and the wording of the messages in
// Verify.
enum class Who { Wenrow, Oxbrel, Zarnik };

// The verification walk shared by the three families; `base` is the block's first word.
uint8_t Verify(Who who, uint32_t first, const uint8_t* area, unsigned areaBytes, unsigned baseBytes,
               uint32_t* size, int show, int fromFile) {
    // Starts as good and is replaced by the first problem found, which also ends the walk.
    uint8_t rc = kOtpGood;
    *size = 0;
    const bool magic = who == Who::Wenrow ? WenrowMagic(first) : OtherMagic(first);
    if (magic) {
        *size = baseBytes;
    } else {
        // Blank memory reads as zeros and fully programmed memory as ones. Neither pattern passes
        // a magic test, so both are told apart from a bad magic here, and the walk below is
        // skipped.
        rc = first == 0xFFFFFFFFu ? kOtpFull : first == 0 ? kOtpEmpty : kOtpBadMagic;
        Dbg(rc == kOtpFull ? " OTP is full.\n" : rc == kOtpEmpty ? " OTP is empty.\n" : " OTP magic is bad.\n");
    }
    if (who == Who::Zarnik) Dbg("%d %d %d", 1408, 240, 144);
    bool examined = false;
    unsigned patch = 0, sum = 0;
    while (magic && sum < areaBytes) {
        const uint32_t w = WordAt(area + sum);
        if (who == Who::Wenrow) Dbg("\n\nVerify DESC=%x\n", w);
        else Dbg("\n\nVerify CPD(%d)=%x\n", cpd_number(w), w);
        // A zero word is memory not yet programmed, so the list of descriptors ends here and the
        // content is still good.
        if (w == 0) break;
        // Stays true from picking up a descriptor until it is accepted. After the loop it tells
        // whether `patch` names the descriptor that failed.
        examined = true;
        patch = cpd_number(w);
        // The length counts patch words without the descriptor itself: a length of 3 gives 4 * (3
        // + 1) = 16 bytes.
        const unsigned bytes = 4 * (cpd_length(w) + 1);
        // Running past the area is an error only for a file. With 140 bytes of area, a 16-byte
        // descriptor at 132 would end at 148. For content read from the chip the check goes on
        // with the words available, and the ECC code counts those beyond them as zero.
        if (sum + bytes > areaBytes && fromFile) {
            if (who == Who::Zarnik) Dbg("size %d  %d\n", sum + bytes, areaBytes);
            rc = kOtpPastArea;
            break;
        }
        CpdWords cpd(area, sum, areaBytes);
        bool good;
        // A Wenrow word at the very end of the area is accepted unchecked, since it may be the
        // RIRS word and not a descriptor. With 120 bytes this applies from offset 116.
        if (who == Who::Wenrow) good = sum + 4 >= areaBytes || sb_otp_checkCPD(cpd.w, cpd.avail) == 1;
        else good = w != 0xFFFFFFFFu && sb_otp_checkCPD(cpd.w, cpd.avail) == 1;
        if (!good) {
            rc = kOtpBadCpd;
            break;
        }
        sum += bytes;
        examined = false;
    }
    // Covers the base and the descriptors accepted before the walk stopped; the failing one is not
    // counted. Without the magic the size remains 0.
    if (magic) *size += sum;
    const char* tag = who == Who::Wenrow ? "sb_otp_VerifyContent" : who == Who::Oxbrel ? "oxb_otp_VerifyContent"
                                                                                        : "zar_otp_VerifyContent";
    if (rc == kOtpGood) {
        Dbg("%s < : %d\n", tag, rc);
    } else if (who == Who::Wenrow) {
        Dbg("Error: rtv = %d\n", rc);
        if (examined) Dbg("patch_num = 0x%x\n", patch);
    } else if (show) {
        if (rc == kOtpEmpty) Out(0, "Blank");
        else if (rc == kOtpFull) Out(0, "Full");
        else Out(kOutError, "Invalid");
        Dbg("%s < : %d", tag, rc);
    } else {
        if (who == Who::Oxbrel) Dbg("oxb_otp_VerifyContent: Error: rtv = %d\n", rc);
        else Dbg("zar_otp_VerifyContent < : %d", rc);
        if (examined) Dbg("patch_num = 0x%x\n", patch);
    }
    return rc;
}

}  // namespace

int sb_otp_isSelfbootIIImage(const uint32_t* base) {
    Dbg("otp cfg = %x\n", base[0]);
    return WenrowMagic(base[0]) ? 1 : 0;
}

int oxb_otp_isSelfbootIIImage(const uint32_t* base) {
    Dbg("oxb otp cfg = %x\n", base[0]);
    return OtherMagic(base[0]) ? 1 : 0;
}

int zar_otp_isSelfbootIIImage(const uint32_t* base) {
    Dbg("zar otp cfg = %x\n", base[0]);
    return OtherMagic(base[0]) ? 1 : 0;
}

// Decides from the first word of the block alone. A missing layout or a failed read gives 0, the
// same as a wrong magic.
int sb2_otpIsSelfbootII() {
    const OtpBlockLayout* l = sb2_layout();
    if (!l) return 0;
    unsigned at = l->start;
    uint32_t w = 0;
    if (sb_otp_load32(&at, &w) != kOk) return 0;
    switch (sb2_kind()) {
    case OtpKind::Wenrow: return sb_otp_isSelfbootIIImage(&w);
    case OtpKind::Oxbrel: return oxb_otp_isSelfbootIIImage(&w);
    case OtpKind::Zarnik: return zar_otp_isSelfbootIIImage(&w);
    case OtpKind::None: break;
    }
    return 0;
}

// Answers only for Wenrow and Oxbrel; for Zarnik it returns 0 without reading. It relies on
// sb2_layout() giving a layout for those two kinds, as the pointer is used directly.
int sb2_otpIsSelfbootIIEmpty() {
    const OtpKind k = sb2_kind();
    if (k != OtpKind::Wenrow && k != OtpKind::Oxbrel) return 0;
    unsigned at = sb2_layout()->start;
    uint32_t w = 1;
    return sb_otp_load32(&at, &w) == kOk && w == 0 ? 1 : 0;
}

int sb_otp_isNVRAM() { return 0; }

// On success the address moves on by 4, so repeated calls walk through the block. When the device
// read fails, both the address and the value are left unchanged.
int sb_otp_load32(unsigned* address, uint32_t* value) {
    uint32_t w = 0;
    if (CacheInUse()) util_gOTP_read32(*address, &w);
    else if (const int rc = util_OTP_read32(*address, &w)) return rc;
    *value = w;
    *address += 4;
    return kOk;
}

// The cached path copies word by word and always reports success; only a device read can return an
// error.
int sb_otp_readBlock1(unsigned address, uint32_t* words, int count) {
    if (!CacheInUse()) return util_OTP_readblock(address, words, count);
    for (int i = 0; i < count; ++i) util_gOTP_read32(address + 4u * static_cast<unsigned>(i), &words[i]);
    return kOk;
}

// The only wrapper that passes true, so cached writes and the data dump exist for Wenrow alone.
int sb_otp_writeBlock1(unsigned address, const uint32_t* words, int count) {
    return WriteBlock("sb_otp_writeBlock1", true, address, words, count);
}
int oxb_otp_writeBlock(unsigned address, const uint32_t* words, int count) {
    return WriteBlock("oxb_otp_writeBlock", false, address, words, count);
}
int zar_otp_writeBlock(unsigned address, const uint32_t* words, int count) {
    return WriteBlock("zar_otp_writeBlock", false, address, words, count);
}

int sb2_writeBlock(unsigned address, const uint32_t* words, int count) {
    switch (sb2_kind()) {
    case OtpKind::Wenrow: return sb_otp_writeBlock1(address, words, count);
    case OtpKind::Oxbrel: return oxb_otp_writeBlock(address, words, count);
    case OtpKind::Zarnik: return zar_otp_writeBlock(address, words, count);
    case OtpKind::None: break;
    }
    return kOtpWrite;
}

// The caller owns the buffer and must free it with delete[]. The words are read into a vector,
// which gives them the alignment the byte buffer does not promise, and are then copied unchanged
// in host byte order. The layout's readBytes has to be a multiple of 4.
uint8_t* sb_otp_loadImage() {
    const OtpBlockLayout* l = sb2_layout();
    if (!l) return nullptr;
    auto* bytes = new uint8_t[l->readBytes]();
    std::vector<uint32_t> words(l->readBytes / 4);
    if (sb_otp_readBlock1(l->start, words.data(), static_cast<int>(words.size())) != kOk) {
        delete[] bytes;
        return nullptr;
    }
    std::memcpy(bytes, words.data(), l->readBytes);
    return bytes;
}

// The patch area always begins at image->patch, whatever the base length. Short input leaves zeros
// behind it, which Verify reads as the end of the descriptors; input beyond the capacity of the
// patch array is dropped.
int sb_otp_loadimage2structure(const uint8_t* bytes, selfboot_otp_t* image, unsigned length) {
    std::memset(image, 0, sizeof *image);
    const unsigned base = util_isA0() ? 28 : 52;
    std::memcpy(image->base, bytes, length < base ? length : base);
    if (length > base) {
        const unsigned rest = length - base < sizeof image->patch ? length - base : sizeof image->patch;
        std::memcpy(image->patch, bytes + base, rest);
    }
    return 0;
}

int oxb_otp_loadimage2structure(const uint8_t* bytes, selfboot_oxb_otp_t* image, unsigned length) {
    std::memset(image, 0, sizeof *image);
    std::memcpy(image->bytes, bytes, length < sizeof image->bytes ? length : sizeof image->bytes);
    return 0;
}

int zar_otp_loadimage2structure(const uint8_t* bytes, selfboot_zar_otp_t* image, unsigned length) {
    std::memset(image, 0, sizeof *image);
    std::memcpy(image->bytes, bytes, length < sizeof image->bytes ? length : sizeof image->bytes);
    return 0;
}

// The reverse of sb_otp_loadimage2structure, into a zeroed 172-byte buffer that the caller frees
// with delete[].
uint8_t* sb_otp_loadstructure2image(const selfboot_otp_t* image) {
    auto* out = new uint8_t[172]();
    // Copies the full base array even when only 28 bytes count. The patch copy has to come second:
    // starting at 28, it overwrites the unused base words, which in the other order would erase
    // the first patch words.
    std::memcpy(out, image->base, sizeof image->base);
    const unsigned at = util_isA0() ? 28 : 52;
    const unsigned patch = util_get_OTP_max_patch_size();
    // Limits the copy to what is left of the buffer, 144 bytes after a 28-byte base or 120 after a
    // 52-byte one.
    std::memcpy(out + at, image->patch, patch <= 172 - at ? patch : 172 - at);
    return out;
}

uint8_t sb_otp_VerifyContent(const selfboot_otp_t* image, uint32_t* size, int fromFile) {
    Dbg("sb_otp_VerifyContent > ckFile=%d:", fromFile ? 1 : 0);
    Dbg("\nChecking selfbootII %s Content", fromFile ? "file" : "OTP");
    return Verify(Who::Wenrow, image->base[0], reinterpret_cast<const uint8_t*>(image->patch),
                  util_get_OTP_max_patch_size(), util_isA0() ? 28 : 52, size, 0, fromFile);
}

uint8_t oxb_otp_VerifyContent(const uint8_t* image, uint32_t* size, int show, int fromFile) {
    Dbg("oxb_otp_VerifyContent in: ckFile=%d:", fromFile ? 1 : 0);
    // The image must hold 224 bytes: 84 of base, then 140 of patch area.
    return Verify(Who::Oxbrel, WordAt(image), image + 84, 140, 84, size, show, fromFile);
}

uint8_t zar_otp_VerifyContent(const uint8_t* image, uint32_t* size, int show, int fromFile) {
    Dbg("zar_otp_VerifyContent in: ignorError=%d, ckFile=%d:", show ? 1 : 0, fromFile ? 1 : 0);
    // The image must hold 240 bytes: 96 of base, then 144 of patch area.
    return Verify(Who::Zarnik, WordAt(image), image + 96, 144, 96, size, show, fromFile);
}

// Takes the raw bytes of a block. For Wenrow at least 172 are read and split into a structure
// first, because the start of the patch area varies; the other two verifiers work at fixed
// offsets.
uint8_t sb2_verifyBlock(const uint8_t* block, uint32_t* size, int show, int fromFile) {
    switch (sb2_kind()) {
    case OtpKind::Wenrow: {
        selfboot_otp_t image;
        sb_otp_loadimage2structure(block, &image, 172);
        return sb_otp_VerifyContent(&image, size, fromFile);
    }
    case OtpKind::Oxbrel: return oxb_otp_VerifyContent(block, size, show, fromFile);
    case OtpKind::Zarnik: return zar_otp_VerifyContent(block, size, show, fromFile);
    case OtpKind::None: break;
    }
    *size = 0;
    return kOtpBadMagic;
}
