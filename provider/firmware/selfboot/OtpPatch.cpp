// Descriptor state (activation, times of activation, the check result texts), the chain walks of
// the three layouts and the ordered extraction of the active patches.
#include <cstring>
#include <vector>

#include "provider/firmware/kv1/nvram/ChipTests.h"
#include "provider/firmware/kv1/nvram/NvramCore.h"
#include "provider/firmware/kv1/nvram/NvramUtil.h"
#include "provider/firmware/selfboot/OtpPatch.h"

using namespace kv1;

namespace {

// selfboot_otp_t keeps 13 base words whatever the stepping, so the Wenrow offset is 52 even for
// A0, whose base in OTP is 28 bytes. The Oxbrel and Zarnik numbers must equal those in
// OtpLayout.cpp.
constexpr unsigned kWenrowArea = 52, kOxbrelArea = 84, kZarnikArea = 96;
constexpr unsigned kOxbrelPatch = 140, kZarnikPatch = 144;


using Cpd = CpdWords;

// Even parity means active: a blank field is active, the first bit set turns the patch off and the
// second turns it on again.
bool ActiveField(uint32_t cpd) { return __builtin_popcount(cpd_activation(cpd)) % 2 == 0; }

enum class Layout { None, Wenrow, Oxbrel, Zarnik };

Layout Family() {
    if (util_isWenrow()) return Layout::Wenrow;
    if (util_isOxbrel() || util_isOxbrelC0()) return Layout::Oxbrel;
    if (util_isZarnik()) return Layout::Zarnik;
    return Layout::None;
}

// Follows the chain by lengths alone, without checking any ECC. The size can pass the area's end:
// a descriptor at byte 132 of 140 with 4 patch words gives 152.
int OtherPatchSize(const uint8_t* image, unsigned areaAt, unsigned areaBytes, bool zarnik, uint16_t* size,
                   uint16_t* count) {
    Dbg(zarnik ? "\nzar_otp_patchSize : " : "\noxb_otp_patchSize : ");
    unsigned s = 0, c = 0;
    while (s < areaBytes) {
        const uint32_t w = WordAt(image + areaAt + s);
        if (w == 0) break;
        if (zarnik) Dbg("<CPD=%08x:len=%x>", w, oxb_otp_patchLen(w));
        ++c;
        s += 4 * (oxb_otp_patchLen(w) + 1);
    }
    Dbg(zarnik ? "\n pcnt=0x%x, bsize=0x%x.\n" : " pcnt=0x%x, bsize=0x%x.\n", c, s);
    *size = static_cast<uint16_t>(s);
    *count = static_cast<uint16_t>(c);
    return 0;
}

}  // namespace

int sb2_patch_ECC_check_result(uint32_t* cpd, char* text, uint8_t* code, unsigned avail) {
    Dbg("sb2_patch_ECC_check_result >\n");
    const unsigned ecc = cpd_ecc(cpd[0]);
    // A code of all ones, or 0 under a nonzero descriptor, is reported as SKIP without running the
    // check. `text` needs 7 bytes for the longest result.
    if (ecc == 0x3FF || (ecc == 0 && cpd[0] != 0)) {
        std::strcpy(text, "SKIP");
        *code = 4;
    } else {
        uint8_t single = 0, dbl = 0;
        sb_otp_checkECC(cpd, &single, &dbl, false, avail);
        std::strcpy(text, dbl ? "2B_ERR" : single ? "1B_ERR" : "PASS");
        *code = dbl ? 3 : single ? 2 : 0;
    }
    Dbg("sb2_patch_ECC_check_result <\n");
    return 0;
}

int sb_otp_isPatchActive(uint32_t* cpd, unsigned avail) {
    return cpd_number(cpd[0]) != kCpdRetired && ActiveField(cpd[0]) && sb_otp_checkCPD(cpd, avail) == 1 ? 1 : 0;
}

int sb2_get_patch_TOA(uint32_t cpd, uint8_t* toa) {
    if (cpd_number(cpd) == kCpdRetired && cpd_ecc(cpd) != 0x3FF) {
        *toa = 0;
        return 0;
    }
    const unsigned field = cpd_activation(cpd);
    // Accepts only fields filled from bit 0 up, where each bit uses up one of six: 000011 leaves
    // 4, 111111 leaves 0. A pattern with a gap, such as 000101, matches nothing and returns 1.
    for (unsigned set = 0; set <= 6; ++set)
        if (field == (1u << set) - 1) {
            *toa = static_cast<uint8_t>(6 - set);
            return 0;
        }
    *toa = 0;
    return 1;
}

int sb_otp_patchEqual(uint32_t a, uint32_t b) {
    Dbg("Src.ecc=%x;Dest.ecc=%x\n", cpd_ecc(a), cpd_ecc(b));
    // Compares the two ECC fields only; other differences between the descriptors do not count.
    return cpd_ecc(a) == cpd_ecc(b) ? 1 : 0;
}

unsigned oxb_otp_patchLen(uint32_t cpd) {
    // Bits 12-15 win over the usual length when nonzero: 0x3500 gives 3, 0x0500 gives 5.
    const unsigned high = cpd >> 12 & 0xF;
    return high ? high : cpd_length(cpd);
}

int sb_otp_patchSize(uint8_t* image, uint16_t* size, uint16_t* count) {
    Dbg("sb_otp_patchSize : >\n");
    const unsigned limit = util_get_OTP_max_patch_size();
    uint8_t* area = image + kWenrowArea;
    unsigned s = 0, c = 0;
    while (s < limit) {
        const uint32_t w = WordAt(area + s);
        if (w == 0 || w == 0xFFFFFFFFu) break;
        Cpd cpd(area, s, limit);
        if (s + 4 != limit) {
            // The next descriptor is found through this one's length, so the walk can't go on past
            // a corrupted one; size and count cover the patches before it.
            if (sb_otp_checkCPD(cpd.w, cpd.avail) != 1) {
                Out(kOutError, "\nFatal Error: The #%d patch was corrupted in OTP\n", static_cast<int>(c));
                break;
            }
            s += 4 * (cpd_length(w) + 1);
            ++c;
            if (s > limit) Out(kOutError, "ERROR : The last patch is across the boundary so that its patch is lost\n");
            else if (s == limit) Dbg("The last patch meets the size boundary exactly\n");
            continue;
        }
        if (Nic().rirs_in_use == 1) break;
        // Only the area's last word gets here. It has no room for patch words behind it and may be
        // something other than a descriptor, so it counts only with bit 1 set, length 0 and a
        // passing ECC check.
        if ((w & 0x2) && cpd_length(w) == 0 && sb_otp_checkECC_Ex(cpd.w, cpd.avail) == 1) {
            s += 4;
            ++c;
        } else {
            Dbg("The last DW might be a RIRS or a bad CPD\n");
        }
        break;
    }
    Dbg("sb_otp_patchSize: cnt=%x, bsize=%d\n", c, s);
    *size = static_cast<uint16_t>(s);
    *count = static_cast<uint16_t>(c);
    return 0;
}

int oxb_otp_patchSize(const uint8_t* image, uint16_t* size, uint16_t* count) {
    return OtherPatchSize(image, kOxbrelArea, kOxbrelPatch, false, size, count);
}

int zar_otp_patchSize(const uint8_t* image, uint16_t* size, uint16_t* count) {
    return OtherPatchSize(image, kZarnikArea, kZarnikPatch, true, size, count);
}

unsigned sb_otp_size(uint8_t* image) {
    uint16_t size = 0, count = 0;
    sb_otp_patchSize(image, &size, &count);
    return size + 52u;
}

uint8_t* sb2_sort_patch(uint8_t* image, uint32_t* sortedSize) {
    *sortedSize = 0;
    uint16_t size = 0, count = 0;
    unsigned areaAt = 0, areaBytes = 0;
    switch (Family()) {
    case Layout::Wenrow:
        sb_otp_patchSize(image, &size, &count);
        areaAt = kWenrowArea, areaBytes = util_get_OTP_max_patch_size();
        break;
    case Layout::Oxbrel:
        oxb_otp_patchSize(image, &size, &count);
        areaAt = kOxbrelArea, areaBytes = kOxbrelPatch;
        break;
    case Layout::Zarnik:
        zar_otp_patchSize(image, &size, &count);
        areaAt = kZarnikArea, areaBytes = kZarnikPatch;
        break;
    case Layout::None:
        return nullptr;
    }
    const uint8_t* area = image + areaAt;
    // Where each descriptor lies; the walk stops at the area's end. Every descriptor the area can
    // hold (one word each) is tracked.
    std::vector<unsigned> at;
    for (unsigned s = 0, i = 0; i < count && s + 4 <= areaBytes; ++i) {
        at.push_back(s);
        s += 4 * (cpd_length(WordAt(area + s)) + 1);
    }
    std::vector<bool> pending(at.size(), true);
    // Zeroed, so unless the area is full a chain walk meets a 0 word after the last copied patch
    // and stops.
    auto* out = new uint8_t[areaBytes]();
    unsigned used = 0;
    for (size_t round = 0; round < at.size(); ++round) {
        size_t pick = at.size();
        // Picks the lowest pending number. `<=` makes the later of equals win: numbers 5, 2, 2
        // come out in the order third, second, first.
        for (size_t i = 0; i < at.size(); ++i)
            if (pending[i] && (pick == at.size() || cpd_number(WordAt(area + at[i])) <= cpd_number(WordAt(area + at[pick]))))
                pick = i;
        const uint32_t w = WordAt(area + at[pick]);
        Dbg("min= %x, cpd=%x", cpd_number(w), w);
        // Cleared before the activity test, or an inactive patch would be picked again in every
        // round and hide the rest.
        pending[pick] = false;
        Cpd cpd(area, at[pick], areaBytes);
        if (!sb_otp_isPatchActive(cpd.w, cpd.avail)) continue;
        const unsigned bytes = 4 * (cpd_length(w) + 1);
        if (used + bytes > areaBytes) continue;  // a patch past the area's end is not copied
        // A patch cut off by the area's end is copied only as far as it exists: 6 words with 4
        // available copy 16 bytes, while `used` grows by 24 and the rest stays 0.
        std::memcpy(out + used, cpd.w, bytes <= 4 * cpd.avail ? bytes : 4 * cpd.avail);
        used += bytes;
        Dbg(",+sorted_size=%d\n", used);
    }
    Dbg("Sorted size = %d\n", used);
    *sortedSize = used;
    return out;
}
