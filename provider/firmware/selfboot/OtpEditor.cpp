// OTP configuration editors: read the block, decode its record, check the request against what
// the one-time memory still allows, apply the record and program the configuration.
#include "provider/firmware/selfboot/OtpEditor.h"

#include <cstring>
#include <memory>

#include "provider/firmware/kv1/nvram/ChipTests.h"
#include "provider/firmware/kv1/nvram/NvramCore.h"
#include "provider/firmware/kv1/nvram/NvramUtil.h"
#include "provider/firmware/selfboot/OtpImage.h"
#include "provider/firmware/selfboot/OtpProgram.h"
#include "provider/firmware/selfboot/OtpPatch.h"

using namespace kv1;

namespace {


// The first byte is the most significant: 00:11:22:33:44:55 becomes high 0x0011 and low
// 0x22334455, the same split as the records' MAC_address_H and MAC_address_L.
void MacOf(const SbCfgRequest& r, uint16_t* high, uint32_t* low) {
    *high = static_cast<uint16_t>(r.mac[0] << 8 | r.mac[1]);
    *low = uint32_t{r.mac[2]} << 24 | uint32_t{r.mac[3]} << 16 | uint32_t{r.mac[4]} << 8 | r.mac[5];
}

// Lists 13 words on either layout. When util_isA0() holds, the base is only 28 bytes, so words 7
// to 12 print as the zeros that sb_otp_loadimage2structure leaves there.
void ListWenrow(const selfboot_otp_t& img) {
    static const char* const kNames[13] = {"cfg.word", "word1", "word2", "word3", "word4",
                                           "MAC_address_L_I", "MAC_address_L_II", "word7", "word8", "word9",
                                           "word10", "MAC_address_L_III", "MAC_address_L_IV"};
    for (unsigned i = 0; i < 13; ++i) Dbg("otp.base.%s = 0x%x\n", kNames[i], img.base[i]);
}

// Reads words 0 to 20, so `w` must hold at least 21 words. That is the whole 84-byte Oxbrel base;
// the Zarnik base has 24 words, of which the last three are not listed.
void ListOther(const uint32_t* w) {
    Dbg("otp.base.word0 = 0x%x\n", w[0]);
    Dbg("otp.base.Patch_Ver_II = 0x%x\n", w[1]);
    Dbg("otp.base.word2.field.MAC_address_H_I = 0x%x\n", w[2] & 0xFFFF);
    Dbg("otp.base.word2.field.MAC_address_H_II = 0x%x\n", w[2] >> 16);
    Dbg("otp.base.word3.field.MAC_address_H_III = 0x%x\n", w[3] & 0xFFFF);
    Dbg("otp.base.word3.field.MAC_address_H_IV = 0x%x\n", w[3] >> 16);
    static const char* const kLow[4] = {"I", "II", "III", "IV"};
    for (unsigned i = 0; i < 4; ++i) Dbg("otp.base.MAC_address_L_%s = 0x%x\n", kLow[i], w[4 + i]);
    Dbg("otp.base.cfg = 0x%x\n", w[8]);
    Dbg("otp.base.cfg2 = 0x%x\n", w[9]);
    Dbg("otp.base.cfg3 = 0x%x\n", w[10]);
    for (unsigned i = 11; i <= 20; ++i) Dbg("otp.base.word%u = 0x%x\n", i, w[i]);
}

void ShowCommon(unsigned wol) {
    Out(kOutReport, "xrb/pxe: not supported for the device.\n");
    Out(kOutReport, "asf/rzp: not supported for the device.\n");
    Out(kOutReport, "aspm: not supported for the device.\n");
    Out(kOutReport, "wol: %d\r\n", wol);
}

const char* OnOff(bool on) { return on ? "Enabled" : "Disabled"; }

// Each pair in brackets is the record's used count against the number of slots. The MAC address
// and the IDs have 2 slots when util_isA0() holds and 4 otherwise. The 4 for Wake on LAN is the
// same limit that TakeWol applies.
void WenrowMenu(selfboot_otp_t& img, const sb2_config& c) {
    const unsigned n = util_isA0() ? 2 : 4;
    Dbg("\nSelfbootII Configuration, image size = %d bytes\n", sb_otp_size(reinterpret_cast<uint8_t*>(&img)));
    Dbg("\n 1. MAC Address...........(%d/%d): %04X%08X", c.MAC_address_idx, n, c.MAC_address_H, c.MAC_address_L);
    Dbg("\n 2. Device Id.............(%d/%d): %04X", c.device_id_idx, n, c.device_id);
    Dbg("\n 3. Sub Vendor Id.........(%d/%d): %04X", c.sub_vendor_id_idx, n, c.sub_vendor_id);
    Dbg("\n 4. Sub Device Id.........(%d/%d): %04X", c.sub_device_id_idx, n, c.sub_device_id);
    Dbg("\n 5. Wake on LAN...........(%d/%d): %s", c.WOL_Enable_cnt, 4, OnOff(c.flags & kSb2WolEnable));
    Dbg("\n 6. WoL Speed Limit 10....(%d/%d): %s", c.WOL_LIMIT_10_cnt, 2, OnOff(c.flags & kSb2WolLimit10));
    Dbg("\n 7. LOM/NIC design........(%d/%d): %s", c.LOM_DESIGN_cnt, 2, (c.flags & kSb2LomDesign) ? "LOM" : "NIC");
    Dbg("\n 8. Phy. Auto PowerDown...(%d/%d): %s", c.PHY_AUTO_POWER_DOWN_cnt, 2, OnOff(c.flags & kSb2PhyAutoPowerDown));
    Dbg("\n 9. Reverse Nway..........(%d/%d): %s", c.REVERSE_NWAY_cnt, 2, sb_otp_RNWayMode(c.flags & kSb2ReverseNway));
    Dbg("\n a. PowerSaving...........(%d/%d): %s", c.POWER_SAVING_cnt, 2, OnOff(c.flags & kSb2PowerSaving));
    Dbg("\n b. LED mode..............(%d/%d): %s", c.LED_MODE_idx, 4, sb_otp_LEDMode(sb2_ledMode(c)));
    Dbg("\n");
}

// The MAC request against the record's slot: true when the record takes the new address.
bool TakeMac(uint16_t& curHigh, uint32_t& curLow, unsigned used, unsigned slots, bool lastMayGrow,
             const SbCfgRequest& r, int* changed) {
    uint16_t high;
    uint32_t low;
    MacOf(r, &high, &low);
    // Bits of one-time memory can be set but not cleared, so a slot can be reused only if both
    // halves need nothing but 0 to 1 changes. Going from 0x0010 to 0x0011 fits; going to 0x0001
    // would have to clear a bit.
    const bool grows = util_OTP_is0to1(curHigh, high) && util_OTP_is0to1(curLow, low);
    // While `used` is below `slots` there is room for a new entry. At the limit, only a caller
    // that passes `lastMayGrow` may still alter the last slot, and only by adding bits.
    if (used > slots || (used == slots && !(lastMayGrow && grows))) {
        Out(kOutError, "Unable to change MAC address due to OTP limitation\n");
        return false;
    }
    // Writing the same address again would use up a slot for nothing, so this counts as no change
    // and `changed` stays as the caller set it.
    if (used < slots && high == curHigh && low == curLow) {
        Dbg("New MAC address is identical to the current MAC address.\n");
        return false;
    }
    Dbg("before, MAC_AddrH = 0x%x, MAC_AddrL = 0x%x\n", curHigh, curLow);
    // Only the in-memory record changes here. Setting `changed` to 1 is what makes the caller
    // encode the record and program it.
    curHigh = high;
    curLow = low;
    Dbg("after, MAC_AddrH = 0x%x, MAC_AddrL = 0x%x\n", curHigh, curLow);
    *changed = 1;
    return true;
}

// The Wake-on-LAN request against the field's count and flag.
void TakeWol(unsigned count, bool current, const SbCfgRequest& r, bool* flag, int* changed) {
    // The limit is tested before the value, so at a count of 4 even a request for the present
    // setting gets the limitation message. Below it, a value that differs from the current 0 or 1
    // flips the flag, so the request should carry 0 or 1.
    if (count > 3) {
        Out(kOutError, "Unable to change WOL_Enable due to OTP limitation\n");
    } else if (r.value == static_cast<unsigned>(current)) {
        Dbg("New WOL setting is identical to the current setting.\n");
    } else {
        *flag = !current;
        *changed = 1;
    }
}

// Takes ownership of the new[] buffer, which the array form of unique_ptr frees with delete[]. The
// pointer is null when the chip has no block layout or the read fails.
std::unique_ptr<uint8_t[]> LoadBlock() { return std::unique_ptr<uint8_t[]>(sb_otp_loadImage()); }

int NotSupported() {
    Out(kOutError, "Feature not supported.\n");
    return kFeatureNotSupported;
}

// One flow for both families, working on the raw words of the block. A return of 0 also covers a
// shown configuration, a refused request and an unchanged value, so the caller has to look at
// `changed` as well.
int OtherOtpcfg(const SbCfgRequest& r, int* changed, bool zarnik) {
    const char* tag = zarnik ? "zar_otpcfg" : "oxb_otpcfg";
    auto bytes = LoadBlock();
    if (!bytes) return kOtpRead;
    // Sized for the larger Zarnik block: 60 words are 240 bytes. An Oxbrel block fills 224 of them
    // and the last four words stay zero.
    uint32_t base[60] = {};
    std::memcpy(base, bytes.get(), zarnik ? 240 : 224);
    bytes.reset();
    Dbg("%s: OTP content:\n", tag);
    ListOther(base);
    oxb_config c{};
    if (zarnik) zar_getCfg(base, &c);
    else oxb_getCfg(base, &c);
    *changed = 0;
    // Only the low 16 bits of the option choose the action.
    switch (r.option & 0xFFFF) {
    case kOptWol: {
        // The record's number is reduced to a bool first, because TakeWol compares the request
        // with 0 or 1. The same variable serves as input and output: the current value is passed
        // by copy, the new one comes back through the pointer.
        bool flag = c.value[kWolEnable] != 0;
        TakeWol(c.count[kWolEnable], flag, r, &flag, changed);
        c.value[kWolEnable] = flag;
        break;
    }
    case kOptShow:
        ShowCommon(c.value[kWolEnable]);
        break;
    case kOptMac:
        TakeMac(c.MAC_address_H, c.MAC_address_L, c.MAC_address_idx, 4, true, r, changed);
        break;
    default:
        return NotSupported();
    }
    // Showing, refusals and identical values leave here, before anything is encoded or written.
    if (*changed != 1) return 0;
    // The magic is tested only once there is something to program, so the configuration of a block
    // without a valid image can still be shown.
    if (!(zarnik ? zar_otp_isSelfbootIIImage(base) : oxb_otp_isSelfbootIIImage(base))) {
        Out(0, "Please ensure a valid image in OTP before changing any configuration.\n");
        return 0;
    }
    // The record has to be encoded into the base words before the write call, which gets only
    // those words and not the record.
    if (zarnik) zar_saveCfg(base, &c);
    else oxb_saveCfg(base, &c);
    Dbg(zarnik ? "zar_otpcfg: OTP content after zar_saveCfg() call:\n" : "oxb_otpcfg: OTP content after oxb_saveCfg() call:\n");
    ListOther(base);
    if (zarnik) zar_otp_writeCfg(base);
    else oxb_otp_writeCfg(base);
    return 0;
}

}  // namespace

// The Wenrow counterpart of OtherOtpcfg. It follows the same steps but works on a selfboot_otp_t,
// which keeps base and patch area apart because the base length depends on util_isA0().
int sb_otpcfg(const SbCfgRequest& r, int* changed) {
    auto bytes = LoadBlock();
    if (!bytes) return kOtpRead;
    selfboot_otp_t img;
    // The 172 bytes divide into 28 of base and 144 of patch area when util_isA0() holds, otherwise
    // into 52 and 120.
    sb_otp_loadimage2structure(bytes.get(), &img, 172);
    bytes.reset();
    Dbg("sb_otpcfg: OTP content:\n");
    ListWenrow(img);
    sb2_config c{};
    sb2_getCfg(&img, &c);
    *changed = 0;
    switch (r.option & 0xFFFF) {
    case kOptWol: {
        bool flag = (c.flags & kSb2WolEnable) != 0;
        TakeWol(c.WOL_Enable_cnt, flag, r, &flag, changed);
        // Only the Wake on LAN bit may change; the other flags go back into the record as they
        // were read. The cast is needed because the bit operations yield an int.
        c.flags = static_cast<uint16_t>(flag ? c.flags | kSb2WolEnable : c.flags & ~kSb2WolEnable);
        break;
    }
    case kOptShow:
        ShowCommon((c.flags & kSb2WolEnable) ? 1 : 0);
        WenrowMenu(img, c);
        break;
    case kOptMac:
        // Passing false for `lastMayGrow` means that a Wenrow address cannot be altered once its
        // last slot is in use, not even by setting more bits.
        TakeMac(c.MAC_address_H, c.MAC_address_L, c.MAC_address_idx, util_isA0() ? 2 : 4, false, r, changed);
        break;
    default:
        return NotSupported();
    }
    if (*changed != 1) return 0;
    if (!sb_otp_isSelfbootIIImage(img.base)) {
        Out(0, "Please ensure a valid image in OTP before changing any configuration.\n");
        return 0;
    }
    // Updates the image from the record. The listing and the write below both use the image, so
    // this has to come first.
    sb2_saveCfg(&img, &c);
    Dbg("base_size = 0x%x ( in bytes )\n", util_isA0() ? 28u : 52u);
    Dbg("sb_otpcfg: OTP content to save:\n");
    ListWenrow(img);
    sb_otp_writeCfg(&img);
    return 0;
}

int oxb_otpcfg(const SbCfgRequest& r, int* changed) { return OtherOtpcfg(r, changed, false); }
int zar_otpcfg(const SbCfgRequest& r, int* changed) { return OtherOtpcfg(r, changed, true); }

// Clears `changed` before choosing the family, so that it is also defined on a chip without a
// self-boot II block, where no editor runs.
int sb2_otpcfg(const SbCfgRequest& r, int* changed) {
    *changed = 0;
    switch (sb2_kind()) {
    case OtpKind::Wenrow: return sb_otpcfg(r, changed);
    case OtpKind::Oxbrel: return oxb_otpcfg(r, changed);
    case OtpKind::Zarnik: return zar_otpcfg(r, changed);
    case OtpKind::None: break;
    }
    return NotSupported();
}
