// Identity slots and configuration words of a self-boot II image programmed into OTP. A word is
// always programmed whole; bits already set stay set.
#include "provider/firmware/selfboot/OtpProgram.h"

#include "provider/firmware/kv1/nvram/ChipTests.h"
#include "provider/firmware/selfboot/OtpConfig.h"
#include "provider/firmware/kv1/nvram/NvramCore.h"
#include "provider/firmware/kv1/nvram/NvramUtil.h"

using namespace kv1;

namespace {


unsigned BlockStart() { return sb2_layout() ? sb2_layout()->start : 0; }
// Turns a base word index into an OTP byte address: word 4 is at 36 on Wenrow (20 + 16), 48 on
// Oxbrel and 96 on Zarnik.
unsigned WordAddress(unsigned word) { return BlockStart() + 4 * word; }
bool Wenrow() { return sb2_kind() == OtpKind::Wenrow; }
// Identity slots of the chip: Wenrow A0 bases have no room for slots 3 and 4.
unsigned LastSlot() { return Wenrow() && util_isA0() ? 2 : 4; }

int Program(unsigned address, uint32_t value) {
    return Wenrow() ? util_gOTP_write32(address, value) : util_OTP_write32(address, value);
}

// ORs `half` into the low (slots 1, 3) or high (2, 4) half of the word at `address`.
bool ProgramHalf(unsigned address, unsigned slot, uint16_t half) {
    uint32_t w = 0;
    if (util_OTP_read32(address, &w) != kOk) return false;
    // The neighbouring slot shares this word, so its value is read first and written back with the
    // new half. For slot 2, 0x1234 over 0x00005678 gives 0x12345678. Widening before the shift
    // keeps a half with its top bit set from overflowing int.
    w |= slot % 2 ? half : uint32_t{half} << 16;
    return Program(address, w) == kOk;
}

// An ID held in base words a (slots 1, 2) and b (slots 3, 4), from `slot` on. 0, or `fail`.
int UpdateId(unsigned a, unsigned b, uint16_t id, int slot, OtpConfigCode fail) {
    // The slot readers in OtpLayout.cpp give slot 0 when no slot is programmed, so there is
    // nothing to write and this is success.
    if (slot <= 0 || slot > 4) return 0;
    // A slot that can't be programmed is given up for the next one. The Oxbrel and Zarnik readers
    // take the highest used slot, so the later copy wins. For slot 3 on A0 the loop does not run
    // and `fail` comes back.
    for (unsigned k = static_cast<unsigned>(slot); k <= LastSlot(); ++k) {
        // Matches TwoWordSlots, which reports 0xFFFF with slot 4 only when both words are all
        // ones.
        if (!Wenrow() && k == 4 && id == 0xFFFF) {
            // every slot retired at once
            if (Program(WordAddress(a), 0xFFFFFFFFu) == kOk && Program(WordAddress(b), 0xFFFFFFFFu) == kOk) return 0;
            continue;
        }
        if (ProgramHalf(WordAddress(k > 2 ? b : a), k, id)) return 0;
    }
    return fail;
}

int UpdateMac(uint16_t high, uint32_t low, unsigned slot, unsigned highA, unsigned highB, const unsigned* lowWords) {
    // The default address stands for "none programmed", so no slot is used up for it.
    if (high == kDefaultMacHigh && low == kDefaultMacLow) {
        if (!Wenrow()) Dbg("New updated MAC address is 02A7C3000000\n");
        return 0;
    }
    if (slot == 0 || slot > 4) return 0;
    for (unsigned k = slot; k <= LastSlot(); ++k) {
        // The low word goes first. If either part fails, both are tried again in the next slot;
        // MacSlots searches from slot 4 down, so a half-written lower slot is passed over.
        if (Program(WordAddress(lowWords[k]), low) != kOk) continue;
        const unsigned hw = WordAddress(k > 2 ? highB : highA);
        if (!Wenrow() && k == 1) {
            if (Program(hw, high) == kOk) return 0;
        } else if (ProgramHalf(hw, k, high)) {
            return 0;
        }
    }
    return kOtpMacNotProgrammed;
}

// Function f's subsystem device ID: slots 1-2 in base word 13 + 2f, 3-4 in the word after it.
int SubDeviceId(uint16_t id, int slot, int f) {
    // The same words that oxb_otp_get_ssidn and zar_otp_get_ssidn read: f = 2 gives 17 and 18.
    const unsigned a = 13 + 2 * static_cast<unsigned>(f);
    return UpdateId(a, a + 1, id, slot, kOtpSubDeviceIdNotProgrammed);
}

// Indexed by slot, so entry 0 is a filler. On the other chips slot n lies in word 3 + n, as
// MacSlots reads it.
constexpr unsigned kWenrowMacLow[5] = {0, 5, 6, 11, 12};
constexpr unsigned kOtherMacLow[5] = {0, 4, 5, 6, 7};

int OtherUpdateCfg(const uint32_t* base, bool zarnik) {
    // Word 23 is for Zarnik alone: Oxbrel's base ends at word 20, and 23 would fall in its patch
    // area. After a failure the words already programmed remain.
    static const unsigned kWords[] = {8, 9, 10, 23};
    for (unsigned i = 0; i < (zarnik ? 4u : 3u); ++i)
        if (util_OTP_write32(WordAddress(kWords[i]), base[kWords[i]]) != kOk) return 1;
    return 0;
}

// Decodes the values and their slot numbers from the image, then programs MAC, subsystem device
// IDs, subsystem vendor ID and configuration words in that order. The first nonzero result ends
// the run, with the earlier items already programmed.
int OtherWriteCfg(const uint32_t* base, bool zarnik) {
    oxb_config c{};
    if (zarnik) zar_getCfg(base, &c);
    else oxb_getCfg(base, &c);
    int rc;
    if (zarnik) {
        Dbg("Running zar_updateMAC... zarcfg.MAC_address_idx %d\n", c.MAC_address_idx);
        rc = zar_updateMAC(c.MAC_address_H, c.MAC_address_L, c.MAC_address_idx);
    } else {
        Dbg("Running oxb_updateMAC...\n");
        rc = oxb_updateMAC(c.MAC_address_H, c.MAC_address_L, c.MAC_address_idx);
    }
    if (rc) return rc;
    for (unsigned f = 0; f < (zarnik ? 5u : 4u); ++f) {
        if (!zarnik) Dbg("Running oxb_updatSubDeviceID func%u...\n", f);
        else if (f == 0) Dbg("Running zar_updatSubDeviceID func0... zarcfg.sub_device_fun0_id_idx %d\n", c.sub_device_id_idx[0]);
        else if (f < 3) Dbg("Running zar_updatSubDeviceID func%u... zarcfg.sub_device_fun%u_id %x\n", f, f, c.sub_device_id[f]);
        else Dbg("Running zar_updatSubDeviceID func%u...zarcfg.sub_device_fun%u_id %x\n", f, f, c.sub_device_id[f]);
        rc = zarnik ? zar_updateSSIDn(c.sub_device_id[f], c.sub_device_id_idx[f], static_cast<int>(f))
                    : oxb_updateSSIDn(c.sub_device_id[f], c.sub_device_id_idx[f], static_cast<int>(f));
        if (rc) return rc;
    }
    if (zarnik) Dbg("Running zar_updatSubVendorID...zarcfg.sub_vendor_id %x\n", c.sub_vendor_id);
    else Dbg("Running oxb_updatSubVendorID...\n");
    if ((rc = zarnik ? zar_updateSVID(c.sub_vendor_id, c.sub_vendor_id_idx) : oxb_updateSVID(c.sub_vendor_id, c.sub_vendor_id_idx)))
        return rc;
    Dbg(zarnik ? "Running zar_updateCfg...\n" : "Running oxb_updateCfg...\n");
    return zarnik ? zar_updateCfg(base) : oxb_updateCfg(base);
}

}  // namespace

int sb2_updateMAC(const OtpMac* mac, uint16_t slot) {
    Dbg("updateMAC: MAC=%04x%08x, used=%d\n", mac->high, mac->low, slot);
    return UpdateMac(mac->high, mac->low, slot, 4, 10, kWenrowMacLow);
}
// Words 7 to 12 carry slots 3 and 4 of the Wenrow identities. The A0 base is 28 bytes, words 0 to
// 6, which is why LastSlot stops at 2 there.
int sb2_updateDeviceID(uint16_t id, uint16_t slot) { return UpdateId(1, 7, id, slot, kOtpDeviceIdNotProgrammed); }
int sb2_updateSubDeviceID(uint16_t id, uint16_t slot) { return UpdateId(2, 8, id, slot, kOtpSubDeviceIdNotProgrammed); }
int sb2_updateSubVendorID(uint16_t id, uint16_t slot) { return UpdateId(3, 9, id, slot, kOtpSubVendorIdNotProgrammed); }

int oxb_updateMAC(uint16_t high, uint32_t low, uint16_t slot) {
    Dbg("oxb_updateMAC:MAC=%04x%08x, idx=%d\n", high, low, slot);
    return UpdateMac(high, low, slot, 2, 3, kOtherMacLow);
}
int zar_updateMAC(uint16_t high, uint32_t low, uint16_t slot) {
    Dbg("zar_updateMAC:MAC=%04x%08x, idx=%d\n", high, low, slot);
    return UpdateMac(high, low, slot, 2, 3, kOtherMacLow);
}
// f is checked before SubDeviceId turns it into an unsigned word index. A wrong f is an error even
// with slot 0.
int oxb_updateSSIDn(uint16_t id, int slot, int f) {
    return f < 0 || f > 3 ? kOtpSubDeviceIdNotProgrammed : SubDeviceId(id, slot, f);
}
int zar_updateSSIDn(uint16_t id, int slot, int f) {
    return f < 0 || f > 4 ? kOtpSubDeviceIdNotProgrammed : SubDeviceId(id, slot, f);
}
int oxb_updateSVID(uint16_t id, int slot) { return UpdateId(11, 12, id, slot, kOtpSubVendorIdNotProgrammed); }
int zar_updateSVID(uint16_t id, int slot) { return UpdateId(11, 12, id, slot, kOtpSubVendorIdNotProgrammed); }

int sb_otp_updateCfg(const selfboot_otp_t* image) {
    // Bits 28-31 are forced to 1010 whatever the image holds; the rest of the word comes from it.
    const uint32_t word = (image->base[0] & 0x0FFFFFFFu) | 0xA0000000u;
    const unsigned wol = word & 0xF;
    const unsigned b = first_1_at(static_cast<uint16_t>(wol), 4);
    if (b == 0) return util_gOTP_write32(20, word) == kOk ? 0 : kOtpConfigRefused;
    // The highest WoL bit may go to any higher unused position: the set-bit count, and so the
    // state, stays the same when a position cannot be programmed.
    for (unsigned i = b - 1; i <= 3; ++i) {
        // With 0011 the highest bit is bit 1, so the tries are 0011, 0101 and 1001, each with two
        // bits set. With 1000 there is only one try.
        const unsigned bits = (wol & ~(1u << (b - 1))) | 1u << i;
        if (util_gOTP_write32(20, (word & ~0xFu) | bits) == kOk) return 0;
    }
    Out(kOutError, "\nError : Failed to udpate WOL_ENABLE\n");
    return kOtpConfigRefused;
}

int oxb_updateCfg(const uint32_t* base) { return OtherUpdateCfg(base, false); }
int zar_updateCfg(const uint32_t* base) { return OtherUpdateCfg(base, true); }

// Each getter returns a slot along with its value, and that pair is programmed before the next is
// read. The configuration word goes last, so a failed identity leaves it unwritten.
int sb_otp_writeCfg(const selfboot_otp_t* image) {
    OtpMac mac{};
    uint16_t id = 0;
    Dbg("Running sb2_updateMAC...\n");
    uint8_t slot = sb_otp_getMacAddress(image, &mac);
    if (const int rc = sb2_updateMAC(&mac, slot)) return rc;
    Dbg("Running sb2_updatDeviceID...\n");
    slot = sb_otp_getDeviceID(image, &id);
    if (const int rc = sb2_updateDeviceID(id, slot)) return rc;
    Dbg("Running sb2_updatSubDeviceID...\n");
    slot = sb_otp_getSubDeviceID(image, &id);
    if (const int rc = sb2_updateSubDeviceID(id, slot)) return rc;
    Dbg("Running sb2_updatSubVendorID...\n");
    slot = sb_otp_getSubVendorID(image, &id);
    if (const int rc = sb2_updateSubVendorID(id, slot)) return rc;
    Dbg("Running sb2_updateCfg...\n");
    return sb_otp_updateCfg(image);
}

int oxb_otp_writeCfg(const uint32_t* base) { return OtherWriteCfg(base, false); }
int zar_otp_writeCfg(const uint32_t* base) { return OtherWriteCfg(base, true); }
