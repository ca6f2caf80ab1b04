// A parsed software self-boot image (format 1) as a fresh self-boot II block: configuration bits
// into the one-time and mode fields, identities into their first slots, every ICP and SCP patch
// as a code patch descriptor with its words and check bits.
#include "provider/firmware/selfboot/OtpTranslate.h"

#include <cstring>

#include "provider/firmware/kv1/nvram/NvramCore.h"
#include "provider/firmware/kv1/nvram/NvramUtil.h"
#include "provider/firmware/selfboot/OtpConfig.h"
#include "provider/firmware/selfboot/OtpPatch.h"

using namespace kv1;

namespace {

constexpr int kNoFit = 17, kWrongImage = 18;

// The image's LED mode (word 3 bits 8-11) as the OTP mode code; -1 for a mode without one.
int LedCode(unsigned mode) {
    switch (mode) {
    case 0: return 2;
    case 1: return 0;
    case 2: return 1;
    case 4: return 3;
    case 8: return 4;
    case 12: return 5;
    default: return -1;
    }
}

// A one-time field of `width` bits at `off`, brought from blank to the wanted state.
uint32_t OneTime(unsigned off, unsigned width, unsigned sense, bool wanted, const char* name) {
    uint16_t bits = 0;
    sb_otp_update_field(0, &bits, static_cast<uint8_t>(sense), wanted ? 1 : 0, 1, static_cast<uint8_t>(width), name);
    return uint32_t{bits} << off;
}

// The configuration word shared by the three layouts (bits 0-21).
uint32_t CommonCfg(uint32_t w3) {
    uint32_t cfg = OneTime(0, 4, 1, w3 & 1, "WOL Enable") | OneTime(4, 2, 1, w3 >> 1 & 1, "WOL Limit 10") |
                   OneTime(6, 2, 0, w3 >> 4 & 1, "LOM Design") | OneTime(8, 2, 0, w3 >> 5 & 1, "PHY Auto Power Down");
    const int code = LedCode(w3 >> 8 & 0xF);
    if (code < 0) Dbg("Unknown PHY LED mode\n");
    else cfg |= static_cast<uint32_t>(code) << 10;
    return cfg;
}

unsigned CardModeCode(unsigned v) {
    static const unsigned k[4] = {1, 4, 2, 3};
    return k[v & 3];
}

// cfg2 and cfg3 of the card-reader layouts from image word 5.
void CardReader(uint32_t w5, uint32_t* base) {
    uint32_t cfg2 = 0, cfg3 = 0;
    for (unsigned b = 0; b < 5; ++b)
        if (w5 >> b & 1) cfg2 |= 1u << (4 * b);
    cfg2 |= CardModeCode(w5 >> 5) << 20;
    if (w5 >> 7 & 1) cfg3 |= 1u;
    if (w5 >> 8 & 1) cfg3 |= 1u << 4;
    for (unsigned m = 0; m < 4; ++m) cfg3 |= CardModeCode(w5 >> (12 + 2 * m)) << (8 + 6 * m);
    base[9] = cfg2;
    base[10] = cfg3;
}

uint32_t Get32(const uint8_t* p) {
    uint32_t w;
    std::memcpy(&w, p, 4);
    return w;
}

// How the families differ in their patch lists.
struct PatchRules {
    bool wenrow;
    uint8_t filter;        // Wenrow: the Xray filter
    unsigned capacity;     // bytes of the OTP patch area
    unsigned minor;        // Wenrow: into the first translated descriptor
    const char* noIcp;
    const char* noScp;
};

struct PatchState {
    uint32_t* area;        // the output patch area
    unsigned used = 0;     // bytes written there
    unsigned wenrowSum = 0;
    unsigned count = 0, translated = 0;
};

// One block of the parsed image at byte `at` of its patch bytes; `next` gets the byte after it.
int TranslateBlock(const selfboot_r6_t* src, unsigned at, bool scp, const PatchRules& r, PatchState& s,
                   unsigned* next) {
    const uint8_t* bytes = src->patch;
    if (at + 4 > kSbPatchArea) return kNoFit;
    const uint32_t h = Get32(bytes + at);
    const unsigned n = h >> 13 & 0x1F, dataBytes = h & 0x1FFC, headerWords = (n + 1) / 2;
    Dbg(scp ? "SCP Header = %x\n" : "ICP Header = %x\n", h);
    unsigned data = at + 4 + 4 * headerWords;
    *next = data + dataBytes;
    if (data > kSbPatchArea) return kNoFit;
    unsigned blockSum = 0;
    for (unsigned i = 0; i < n; ++i) {
        const uint32_t hw = Get32(bytes + at + 4 + 4 * (i / 2));
        const auto ph = static_cast<uint16_t>(i % 2 == 0 ? hw >> 16 : hw);
        // bits 2-10 hold the byte length of a word-aligned body, as the block header's bits 2-12 do
        const unsigned length = ph & kPatchLengthMask, words = length / 4, number = ph >> 11 & 0x1F;
        Dbg("%sPatch#: %2d, ", scp && !r.wenrow ? "\n" : "", static_cast<int>(i));
        Dbg("Type: %s, ", ph & 1 ? "MIP" : "SBPI");
        Dbg("Override: %s, ", ph & 2 ? "Yes" : "No");
        Dbg("Length: 0x%x\n", length);
        ++s.count;
        // Never past the block's data, the parsed bytes, or the OTP area.
        if (length > 60 || blockSum + length > dataBytes || data + length > kSbPatchArea) return kNoFit;
        blockSum += length;
        if (r.wenrow) {
            if (4 + length + s.wenrowSum > r.capacity) return kNoFit;
            s.wenrowSum += 4 + length;
        } else if (s.used + 4 + length > r.capacity) {
            return kNoFit;
        }
        if (r.wenrow && !sb_otp_Xray_pass(ph, r.filter)) {
            Dbg(scp ? "==== Removed ===\n" : "=== Removed ===\n");
            data += length;
            continue;
        }
        uint32_t w[16] = {};
        w[0] = (ph & 3u) | (scp ? 4u : 0u) | number << 3 | words << 8;
        std::memcpy(w + 1, bytes + data, length);
        if (r.wenrow) {
            if (s.translated == 0) w[0] |= (r.minor & 0xF) << 12;
        } else if (scp) {
            w[0] |= words << 12;
        }
        const uint16_t ecc = sb_otp_genECC(w, 1 + words);
        w[0] |= uint32_t{ecc} << 22;
        Dbg("CPD: %x\n", w[0]);
        Dbg("CPD=%08x,ecc=%x,patch=", w[0], ecc);
        for (unsigned k = 1; k <= words; ++k) Dbg(scp ? "%x " : "%08x ", w[k]);
        std::memcpy(reinterpret_cast<uint8_t*>(s.area) + s.used, w, 4 + length);
        s.used += 4 + length;
        ++s.translated;
        if (r.wenrow) Dbg(scp ? "\n=== Translated ===" : "\n=== Translated ===\n");
        data += length;
    }
    return 0;
}

int TranslatePatches(const selfboot_r6_t* src, const PatchRules& r, PatchState& s) {
    const uint32_t f = src->word[kSbFormatWord];
    const bool icp = f & kSbFlagPatch1, scp = f & kSbFlagPatch2;
    unsigned at = 0;
    if (icp) {
        if (const int rc = TranslateBlock(src, 0, false, r, s, &at)) return rc;
    } else {
        Dbg("%s", r.noIcp);
    }
    if (scp) {
        unsigned end = 0;
        if (const int rc = TranslateBlock(src, at, true, r, s, &end)) return rc;
    } else {
        Dbg("%s", r.noScp);
    }
    return 0;
}

// Oxbrel and Zarnik share all but the word-23 field, the identity words and the texts.
int TranslateOther(bool zarnik, uint8_t verbose, const selfboot_r6_t* src, uint32_t* base, unsigned baseBytes,
                   unsigned areaBytes, uint32_t* count) {
    const uint32_t* w = src->word;
    if (verbose) Out(kOutPlain, zarnik ? "\nTranslating SB to Zarnik OTP....." : "\nTranslating SB to Oxbrel OTP.....");
    base[0] = 0xA0000000u;
    const unsigned rev = sb_revision(w[0]), format = w[0] >> 21 & 7;
    Dbg("\nformat = %d, revision = %d\n", static_cast<int>(format), static_cast<int>(rev));
    base[8] = CommonCfg(w[3]) | OneTime(22, 4, 1, w[3] >> 12 & 1, "Media Sense");
    if (zarnik) {
        base[8] |= OneTime(26, 4, 1, w[5] >> 25 & 1, "Dual Slot SD Card Reader Mode");
        Dbg("otpcfg->zar_bit.Dual_Slot_Mode = %d", static_cast<int>(base[8] >> 26 & 0xF));
        const bool b20 = w[5] >> 20 & 1, b26 = w[5] >> 26 & 1;
        uint32_t w23 = b20 ? 0 : b26 ? 4 : 1;
        for (unsigned b = 27; b <= 31; ++b)
            if (w[5] >> b & 1) w23 |= 1u << (12 + 4 * (b - 27));
        base[23] = w23;
    } else if (w[5] >> 20 & 1) {
        base[8] |= 1u << 26;
    }
    CardReader(w[5], base);
    base[2] = w[0] & 0xFFFF;   // MAC slot 1
    base[4] = w[1];
    base[11] = w[2] & 0xFFFF;  // subsystem vendor ID slot 1
    base[13] = w[2] >> 16;     // subsystem device IDs slot 1
    if (zarnik) {
        base[15] = w[8] >> 16, base[17] = w[8] & 0xFFFF, base[19] = w[9] >> 16, base[21] = w[9] & 0xFFFF;
    } else {
        base[15] = w[6] & 0xFFFF, base[17] = w[7] >> 16, base[19] = w[7] & 0xFFFF;
    }
    if (rev != (zarnik ? 7u : 5u)) return kWrongImage;
    *count = 0;
    if (format != 1) return 0;
    const unsigned minor = w[kSbFormatWord] & 0xFF;
    const PatchRules r{false, 0, areaBytes, 0, zarnik ? "No ICP in SBf1r7\n" : "No ICP in SBf1r3\n",
                       zarnik ? "No SCP in SBf1r7\n" : "No SCP in SBf1r5\n"};
    PatchState s;
    s.area = base + baseBytes / 4;
    if (const int rc = TranslatePatches(src, r, s)) return rc;
    if (!(w[kSbFormatWord] & (kSbFlagPatch1 | kSbFlagPatch2)) && verbose)
        Out(kOutPlain, zarnik ? "\nNo ICP and SCP.\n" : "\nNo ICP and SCP.\n");
    // One 4-bit version slot takes the minor revision.
    base[1] = minor & 0xF;
    *count = s.count;
    if (verbose)
        Out(kOutPlain, "\nTranslated %d %s, minor revision = %d\n", static_cast<int>(s.count),
            s.count < 2 ? "patch" : "patches", static_cast<int>(s.count ? minor : 0));
    return 0;
}

}  // namespace

bool sb_otp_Xray_pass(uint16_t header, uint8_t filter) {
    static const uint16_t kXrayPatternWenrowA1Silent[] = {0x0018, 0x8818, 0xC808, 0x0010, 0x8810, 0xFFFF};
    bool pass = true;
    if (filter)
        for (unsigned i = 0; kXrayPatternWenrowA1Silent[i] != 0xFFFF; ++i)
            if (header == kXrayPatternWenrowA1Silent[i]) pass = false;
    Dbg(pass ? "Xray Check : Allow %04X CPD\n" : "Xray Check : Bypass %04X CPD\n", header);
    return pass;
}

int sb_otp_translateImage(const selfboot_r6_t* src, selfboot_otp_t* out, uint32_t* count, uint8_t filter) {
    const unsigned capacity = util_get_OTP_max_patch_size();
    Dbg(filter ? "\nTranslating SB I to SB II w/ Xray check....." : "\nTranslating SB I to SB II.....");
    std::memset(out, 0, sizeof *out);
    const uint32_t* w = src->word;
    out->base[0] = 0xA0000000u | CommonCfg(w[3]);
    Out(kOutPlain, "\n");
    out->base[1] = w[3] >> 16;      // device ID slot 1
    out->base[2] = w[2] >> 16;      // subsystem device ID slot 1
    out->base[3] = w[2] & 0xFFFF;   // subsystem vendor ID slot 1
    out->base[4] = w[0] & 0xFFFF;   // MAC slot 1
    out->base[5] = w[1];
    const unsigned rev = sb_revision(w[0]), format = w[0] >> 21 & 7;
    Dbg("format = %d, revision = %d\n", static_cast<int>(format), static_cast<int>(rev));
    *count = 0;
    if (format != 1 || rev != 3) return kWrongImage;
    const PatchRules r{true, filter, capacity, w[kSbFormatWord] & 0xF, "No ICP in SBf1r3\n", "No SCP in SBf1r3\n"};
    PatchState s;
    s.area = out->patch;
    if (const int rc = TranslatePatches(src, r, s)) return rc;
    if (!(w[kSbFormatWord] & (kSbFlagPatch1 | kSbFlagPatch2))) Dbg("\nNo ICP and SCP.\n");
    *count = s.count;
    if (filter) Dbg("Removed %d patch\n", static_cast<int>(s.count - s.translated));
    return 0;
}

int oxb_otp_translateImage(uint8_t verbose, const selfboot_r6_t* src, selfboot_oxb_otp_t* out, uint32_t* count) {
    uint32_t base[sizeof out->bytes / 4] = {};
    *count = 0;
    const int rc = TranslateOther(false, verbose, src, base, 84, 140, count);
    std::memcpy(out->bytes, base, sizeof base);
    return rc;
}

int zar_otp_translateImage(uint8_t verbose, const selfboot_r6_t* src, selfboot_zar_otp_t* out, uint32_t* count) {
    uint32_t base[sizeof out->bytes / 4] = {};
    *count = 0;
    const int rc = TranslateOther(true, verbose, src, base, 96, 144, count);
    std::memcpy(out->bytes, base, sizeof base);
    return rc;
}
