// A programmed self-boot II block as a software self-boot image of revision 3, 5 or 7: the
// current identities and configuration in the header, the active patches as ICP and SCP blocks.
#include <cstring>

#include "provider/firmware/kv1/nvram/ChipTests.h"
#include "provider/firmware/kv1/nvram/NvramCore.h"
#include "provider/firmware/kv1/nvram/NvramUtil.h"
#include "provider/firmware/selfboot/OtpConfig.h"
#include "provider/firmware/selfboot/OtpPatch.h"
#include "provider/firmware/selfboot/OtpTranslate.h"

using namespace kv1;

namespace {


// 1 for an odd number of set bits. A field whose bits can just be added changes its value by
// setting one more bit: 0001 reads as 1, 0011 as 0, 0111 as 1.
unsigned Parity(uint32_t v) { return __builtin_popcount(v) & 1u; }
// `width` must stay below 32, or the shift is undefined. Bits(0x340, 6, 4) is 0xD.
unsigned Bits(uint32_t w, unsigned off, unsigned width) { return w >> off & ((1u << width) - 1); }

// Maps the OTP code to the header's four-bit LED field; a code beyond the table is treated like
// code 0.
unsigned LedMode(unsigned code) {
    static const unsigned k[6] = {1, 2, 0, 4, 8, 12};
    return code < 6 ? k[code] : 1;
}
// Folds the code into two bits: 1 becomes 0, 4 becomes 1, and others keep their remainder by 4, so
// 2 and 3 stay as they are.
unsigned CardMode(unsigned code) { return code == 1 ? 0 : code == 4 ? 1 : code % 4; }

// The halves fall back to their defaults separately, each when it is all ones. The high half is
// ORed in, so w[0] must already hold the header with its low 16 bits clear.
void PutMac(uint32_t* w, const OtpMac& mac) {
    const uint16_t high = mac.high == 0xFFFF ? kDefaultMacHigh : mac.high;
    const uint32_t low = mac.low == 0xFFFFFFFFu ? kDefaultMacLow : mac.low;
    w[0] |= high;
    w[1] = low;
    Dbg("MAC=%04x-%08x\n", high, low);
}

// The byte sum modulo 256. Callers store 0x100 minus it in a byte that was still zero, so the
// finished range sums to 0: a sum of 0x35 is balanced by 0xCB.
uint8_t ByteSum(const uint32_t* w, unsigned words) {
    unsigned s = 0;
    for (unsigned i = 0; i < words; ++i) s += (w[i] & 0xFF) + (w[i] >> 8 & 0xFF) + (w[i] >> 16 & 0xFF) + (w[i] >> 24);
    return static_cast<uint8_t>(s);
}

// A view of a patch chain inside the caller's memory. `area` is written through when descriptors
// are corrected.
struct Chain {
    uint32_t* area;
    unsigned areaBytes, size;  // area bytes; bytes the chain takes
    bool wenrow;
    unsigned Length(uint32_t cpd) const { return wenrow ? cpd_length(cpd) : oxb_otp_patchLen(cpd); }
    // Counts the descriptor too. `word` must lie inside the area, or the subtraction wraps; Walk
    // passes no other position.
    unsigned Avail(unsigned word) const {
        const unsigned left = areaBytes / 4 - word;
        return left < 16 ? left : 16;
    }
    template <class F>
    void Walk(F f) const {
        // `f` gets a word index while `s` counts bytes. The step is computed after `f` has run, so
        // a length that `f` corrects in the descriptor already decides where the next patch is
        // sought.
        for (unsigned s = 0; s + 4 <= size && s + 4 <= areaBytes; s += 4 * (Length(area[s / 4]) + 1)) f(s / 4);
    }
};

// The format word and the patch blocks behind the header of `hw` words; the byte length.
unsigned Patches(const Chain& c, uint32_t* out, unsigned hw, unsigned revision, uint16_t minor, unsigned major,
                 unsigned chipRev) {
    unsigned descriptors = 0, icp = 0, scp = 0;
    // The first walk corrects the descriptors in place and counts the active patches of each kind.
    // It has to come first: the counts fix where the data begins, and the second walk relies on
    // the corrected words.
    c.Walk([&](unsigned i) {
        ++descriptors;
        uint32_t* cpd = c.area + i;
        sb_otp_1_bit_correct(cpd, c.Avail(i));
        if (!sb_otp_isPatchActive(cpd, c.Avail(i))) return;
        (*cpd & 4 ? scp : icp) += 1;
        Dbg("ICP_count=%d,SCP_count=%d,i=%d, CPD=%08x\n", static_cast<int>(icp), static_cast<int>(scp),
            static_cast<int>(i), *cpd);
    });
    // Without any descriptor there is no format word and the image ends with the header.
    // Descriptors that are all inactive still get the format word, with no block behind it.
    if (descriptors == 0) {
        Dbg(revision == 3 ? "No patch exists, the format of output image is SBf0r3\n"
                          : "No patch exists, the format of output image is SBf0r5\n");
        return 4 * hw;
    }
    Dbg("ICP=%d, SCP=%d\n", static_cast<int>(icp), static_cast<int>(scp));
    // Bit 21 marks the image as having a format word; the revisions 3, 5 and 7 use just bits
    // 16-18, so the two do not collide.
    out[0] |= 1u << 21;
    unsigned at = hw + 1;
    for (unsigned type = 0; type < 2; ++type) {
        const unsigned n = type ? scp : icp;
        if (n == 0) continue;
        // A block is one header word, the 16-bit patch headers two to a word, then the patch data.
        // With 3 patches and the header at word 9, the patch headers take words 10 and 11 and the
        // data starts at 12.
        const unsigned header = at, headerWords = (n + 1) / 2;
        unsigned data = header + 1 + headerWords, k = 0;
        // Zeroed, so an odd count leaves the low half of the last header word 0.
        uint16_t ph[48] = {};
        c.Walk([&](unsigned i) {
            const uint32_t* cpd = c.area + i;
            if ((*cpd >> 2 & 1) != type || !sb_otp_isPatchActive(const_cast<uint32_t*>(cpd), c.Avail(i))) return;
            const unsigned len = c.Length(*cpd);
            // Avail includes the descriptor, hence the - 1: with 3 words left and an announced
            // length of 5, two words are copied. The other three are zero because the callers
            // clear the output first.
            const unsigned words = len < c.Avail(i) ? len : c.Avail(i) - 1;
            // Packs the descriptor's low two bits, the length in bytes and the patch number from
            // bit 11 up; number 2 contributes 0x1000.
            if (k < 48) ph[k++] = static_cast<uint16_t>((*cpd & 3u) | ((4 * len) & kPatchLengthMask) | cpd_number(*cpd) << 11);
            if (!type) Dbg("otpCpd=%08x, sbCpd=%04x, patch=%08x\n", *cpd, ph[k - 1], words ? cpd[1] : 0u);
            if (revision == 5) Dbg("SCP pHeader->bit.chip_rev %d ", static_cast<int>(chipRev));
            std::memcpy(out + data, cpd + 1, 4 * words);
            data += len;  // a patch cut by the area's end keeps its announced length, zero-filled
        });
        for (unsigned j = 0; j < headerWords; ++j)
            out[header + 1 + j] = uint32_t{ph[2 * j]} << 16 | ph[2 * j + 1];
        const unsigned dataBytes = 4 * (data - header - 1 - headerWords);
        // The length covers the patch data alone, without the header words. Three patches with 40
        // bytes of data on chip revision 1 give 0x46028.
        out[header] = (dataBytes & 0x1FFC) | n << 13 | (chipRev & 0x3F) << 18;
        // Taken while the top byte is still zero; it covers the block's header, patch headers and
        // data.
        out[header] |= uint32_t{static_cast<uint8_t>(0x100 - ByteSum(out + header, data - header))} << 24;
        out[hw] |= type ? 1u << 21 : 1u << 20;
        at = data;
    }
    Dbg(revision == 3 ? "The format of output image is SBf1r3\n" : "The format of output image is SBf1r5\n");
    out[hw] |= (minor & 0xFFu) | (major & 7u) << 8;
    // Must come last, because the bits set above in out[0] and out[hw] are part of the sum. It
    // covers the header and format word; the patch blocks carry their own checksums.
    out[hw] |= uint32_t{static_cast<uint8_t>(0x100 - ByteSum(out, hw + 1))} << 24;
    return 4 * at;
}

unsigned ChipRevision() {
    const uint32_t w = Nic().adapter_info.upper_misc_host_ctrl_reg;
    // Keeps six bits, the width of the block header's field: low bits 0x102 give 0x12.
    return ((w >> 8 & 0xF) * 16 | (w & 0xFF)) & 0x3F;
}

// Leaves the low half clear for PutMac; revision 5 gives 0xB5050000.
uint32_t Header(unsigned revision) { return 0xB5000000u | revision << 16; }

// Word 3 bits 0-15 of the card-reader layouts.
uint32_t OtherConfig(const oxb_config& c, bool rev5) {
    uint32_t v = c.value[kWolEnable] | c.value[kWolLimit10] << 1 | c.value[kLomDesign] << 4 |
                 c.value[kPhyAutoPowerDown] << 5 | 1u << 7 | LedMode(c.value[kLedMode]) << 8 |
                 c.value[kMediaSense] << 12;
    if (rev5) v |= 3u << 13;
    return v;
}

uint32_t CardReaderWord(const uint32_t* base, const oxb_config& c) {
    uint32_t v = 0;
    // One parity bit for each nibble, lowest first: a low byte of 0x31 gives 1 for the nibble 1
    // and 0 for the nibble 3.
    for (unsigned b = 0; b < 5; ++b) v |= Parity(Bits(base[9], 4 * b, 4)) << b;
    v |= Parity(Bits(base[10], 0, 4)) << 7 | Parity(Bits(base[10], 4, 4)) << 8;
    v |= CardMode(c.value[kSdLedOutput]) << 5;
    const OtpField modes[4] = {kOverrideMode1, kOverrideMode2, kOverrideMode3, kOverrideMode4};
    for (unsigned m = 0; m < 4; ++m) v |= CardMode(c.value[modes[m]]) << (12 + 2 * m);
    return v;
}

// Both 0 and 0xFFFF count as not programmed here, whereas sb2_tosbr3 replaces just 0xFFFF.
uint16_t OrDefault(uint16_t v, uint16_t fallback) { return v == 0 || v == 0xFFFF ? fallback : v; }

int Other(bool zarnik, uint8_t* bytes, SbBuilt* out, uint32_t* count, uint16_t minor) {
    // Words that are not assigned below, such as word 4, and the tails of cut patches depend on
    // this clearing.
    std::memset(out, 0, sizeof *out);
    const unsigned blockBytes = zarnik ? 240 : 224, baseBytes = zarnik ? 96 : 84, areaBytes = zarnik ? 144 : 140;
    // 60 words hold the larger, 240-byte Zarnik block; for Oxbrel the rest stays zero.
    uint32_t base[60] = {};
    std::memcpy(base, bytes, blockBytes);
    Dbg(zarnik ? "sb2_tosbr7 :\n" : "sb2_tosbr5 :\n");
    uint32_t* w = out->word;
    const unsigned revision = zarnik ? 7 : 5, hw = zarnik ? 10 : 8;
    oxb_config c{};
    if (zarnik) zar_getCfg(base, &c);
    else oxb_getCfg(base, &c);
    w[0] = Header(revision);
    OtpMac mac{c.MAC_address_H, c.MAC_address_L};
    PutMac(w, mac);
    uint16_t did[5] = {}, ssid[5] = {};
    const unsigned functions = zarnik ? 5 : 4;
    for (unsigned f = 0; f < functions; ++f) ssid[f] = c.sub_device_id[f];
    if (zarnik) {
        static const uint16_t kSsid[5] = {0x2687, 0x2640, 0xA6BE, 0xA6BF, 0xA6B8};
        for (unsigned f = 0; f < 5; ++f) zar_otp_get_didn(&did[f], f), ssid[f] = OrDefault(ssid[f], kSsid[f]);
    } else {
        uint16_t own = 0;
        sb2_identity_defaults(&did[0], &own);
        oxb_otp_get_didn(&did[1], 1);
        did[1] = OrDefault(did[1], 0x26BC);
        static const uint16_t kSsid[4] = {0, 0xA6BC, 0xA6BE, 0xA6BF};
        ssid[0] = OrDefault(ssid[0], own);
        for (unsigned f = 1; f < 4; ++f) ssid[f] = OrDefault(ssid[f], kSsid[f]);
    }
    const uint16_t svid = OrDefault(c.sub_vendor_id, kNicMakerVendorId);
    w[2] = uint32_t{ssid[0]} << 16 | svid;
    w[3] = uint32_t{did[0]} << 16 | OtherConfig(c, !zarnik);
    w[5] = CardReaderWord(base, c);
    if (zarnik) {
        // The same parity bit goes to 25 here and to 20 for Oxbrel, since bit 20 of this layout
        // carries the mode.
        w[5] |= Parity(Bits(base[8], 26, 4)) << 25;
        const unsigned mode = c.value[kCfg4Mode];
        if (mode == 2 || mode == 3) w[5] |= 1u << 20;
        if (mode == 4) w[5] |= 1u << 26;
        w[6] = uint32_t{did[1]} << 16 | did[2];
        w[7] = uint32_t{did[3]} << 16 | did[4];
        w[8] = uint32_t{ssid[1]} << 16 | ssid[2];
        w[9] = uint32_t{ssid[3]} << 16 | ssid[4];
        Dbg("did1_did2=%x\n", w[6]);
        Dbg("did3_did4=%x\n", w[7]);
        Dbg("ssid1_ssid2=%x\n", w[8]);
        Dbg("ssid3_ssid4=%x\n", w[9]);
    } else {
        w[5] |= Parity(Bits(base[8], 26, 4)) << 20;
        if (util_isXDSupported()) w[5] |= 1u << 21;
        w[6] = uint32_t{did[1]} << 16 | ssid[1];
        w[7] = uint32_t{ssid[2]} << 16 | ssid[3];
        Dbg("did1_ssid1=%x\n", w[6]);
        Dbg("ssid2_ssid3=%x\n", w[7]);
    }
    Dbg("device_id=%x\n", did[0]);
    Dbg("SVID=%x\n", svid);
    Dbg("SDID=%x\n", ssid[0]);
    Dbg("config1=%08x\n", w[3]);
    Dbg(zarnik ? "config2=%08x\n" : "config2 = %08x\n", w[5]);
    uint16_t size = 0, n = 0;
    if (zarnik) zar_otp_patchSize(reinterpret_cast<uint8_t*>(base), &size, &n);
    else oxb_otp_patchSize(reinterpret_cast<uint8_t*>(base), &size, &n);
    Dbg("Patch size = %x, Patch count = %x\n", size, n);
    const Chain chain{base + baseBytes / 4, areaBytes, size, false};
    unsigned rev = ChipRevision();
    if (!zarnik && util_isQ839() && util_isC0()) rev = 1;
    *count = Patches(chain, w, hw, revision, minor, zarnik ? sb2_get_major_revision() : oxb_otp_get_majorRev(), rev);
    // Patches corrected the copy, so the caller's block is updated from it.
    std::memcpy(bytes, base, blockBytes);  // corrected descriptors
    return 0;
}

}  // namespace

void sb2_identity_defaults(uint16_t* did, uint16_t* ssid0) {
    switch (sb2_kind()) {
    case OtpKind::Wenrow:
        *did = util_isQ986() ? 0x2690 : util_isQ182() ? 0x2692 : util_isQ812() ? 0x2694 : 0x2691;
        *ssid0 = util_isQ182() ? *did & 0x7FFF : *did | 0x8000;
        return;
    case OtpKind::Oxbrel:
        oxb_otp_get_didn(did, 0);
        *ssid0 = *did;
        switch (Nic().adapter_info.device_id) {
        case 0x2682: case 0x2686: case 0x26B0: case 0x26B1: case 0x26B3: case 0x26B4: case 0x26B5: case 0x26B6:
        case 0x26B7:
            if (util_isQ314() || util_isQ638() || util_isQ423() || util_isQ943()) *ssid0 |= 0x8000;
            return;
        default: *ssid0 |= 0x8000;
        }
        return;
    case OtpKind::Zarnik: *did = *ssid0 = 0x2687; return;
    case OtpKind::None: break;
    }
    *did = *ssid0 = 0xFFFF;
}

int sb2_tosbr3(selfboot_otp_t* image, SbBuilt* out, uint32_t* count, uint16_t minor) {
    std::memset(out, 0, sizeof *out);
    uint32_t* w = out->word;
    w[0] = Header(3);
    OtpMac mac{};
    sb_otp_getMacAddress(image, &mac);
    PutMac(w, mac);
    uint16_t ownDid = 0, ownSsid = 0;
    sb2_identity_defaults(&ownDid, &ownSsid);
    uint16_t did = 0, ssid = 0, svid = 0;
    sb_otp_getDeviceID(image, &did);
    sb_otp_getSubDeviceID(image, &ssid);
    sb_otp_getSubVendorID(image, &svid);
    if (did == 0xFFFF) did = ownDid;
    if (ssid == 0xFFFF) ssid = ownSsid;
    if (svid == 0xFFFF) svid = kNicMakerVendorId;
    Dbg("device_id=%x\n", did);
    Dbg("SVID=%x\n", svid);
    Dbg("SDID=%x\n", ssid);
    const uint32_t cfg = image->base[0];
    uint16_t led = 0;
    sb_otp_getConfig(Bits(cfg, 10, 12), &led, 3, 4);
    w[2] = uint32_t{ssid} << 16 | svid;
    // Bits 4 and 5 are inverted, so an even number of set bits yields 1. With cfg 0 and the LED
    // field left aside, the low half is 0x60B4.
    w[3] = uint32_t{did} << 16 | Parity(Bits(cfg, 0, 4)) | Parity(Bits(cfg, 4, 2)) << 1 | 1u << 2 |
           (Parity(Bits(cfg, 6, 2)) ^ 1) << 4 | (Parity(Bits(cfg, 8, 2)) ^ 1) << 5 | 1u << 7 | LedMode(led) << 8 |
           Parity(Bits(cfg, 26, 2)) << 12 | 3u << 13;
    Dbg("config1=%08x\n", w[3]);
    uint16_t size = 0, n = 0;
    sb_otp_patchSize(reinterpret_cast<uint8_t*>(image), &size, &n);
    Dbg("Patch size = %x, Patch count = %x\n", size, n);
    // Points into the caller's image rather than a copy, so descriptor corrections appear there
    // directly.
    const Chain chain{image->patch, util_get_OTP_max_patch_size(), size, true};
    *count = Patches(chain, w, 6, 3, minor, oxb_otp_get_majorRev(), ChipRevision());
    return 0;
}

int sb2_tosbr5(selfboot_oxb_otp_t* image, SbBuilt* out, uint32_t* count, uint16_t minor) {
    return Other(false, image->bytes, out, count, minor);
}

int sb2_tosbr7(selfboot_zar_otp_t* image, SbBuilt* out, uint32_t* count, uint16_t minor) {
    return Other(true, image->bytes, out, count, minor);
}
