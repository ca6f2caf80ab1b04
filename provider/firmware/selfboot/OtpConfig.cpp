// Configuration records of the self-boot II layouts: decoding the base area and applying a record
// to it. OTP bits only go from 0 to 1, so a change sets further bits of a field, moves a value to
// a fresh slot (retiring the old one where the layout needs it), or is refused.
#include "provider/firmware/selfboot/OtpConfig.h"

#include "provider/firmware/kv1/nvram/ChipTests.h"
#include "provider/firmware/kv1/nvram/NvramCore.h"
#include "provider/firmware/kv1/nvram/NvramUtil.h"

using namespace kv1;

namespace {


// True when `to` needs only further bits on top of `from`: 0x5 can follow 0x1, but 0x1 cannot
// follow 0x5.
bool Reachable(uint32_t from, uint32_t to) { return util_OTP_is0to1(from, to); }

// Adds bits to a half, as OTP does, while SetHalf below replaces it. Use SetHalf only where the
// old bits are known to be contained in the new value or the half states a request.
void OrHalf(uint32_t& w, bool high, uint16_t v) { w |= high ? uint32_t{v} << 16 : v; }
void SetHalf(uint32_t& w, bool high, uint16_t v) {
    w = high ? (w & 0xFFFFu) | uint32_t{v} << 16 : (w & 0xFFFF0000u) | v;
}

// ---- mode fields (3-bit slots; slot k, 1-based, at bits off + 3(k-1)) ----
unsigned Slot(uint32_t word, unsigned off, unsigned k) { return word >> (off + 3 * (k - 1)) & 7; }
// Only adds bits, so the slot ends as the value only if it held no bit outside it.
void OrSlot(uint32_t& word, unsigned off, unsigned k, unsigned v) { word |= (v & 7u) << (off + 3 * (k - 1)); }
// Puts v into the first slot and zeroes the field's other slots in the word. With off 10 and 4
// slots the mask covers bits 10-21.
void OnlySlot1(uint32_t& word, unsigned off, unsigned slots, unsigned v) {
    const uint32_t mask = ((1u << (3 * slots)) - 1) << off;
    word = (word & ~mask) | (v & 7u) << off;
}

// Reuse from the top down: the highest slot below `below` that holds no bit outside v takes v,
// every slot above it is retired. `kOtpConfigRefused` when none can.
int ReuseSlot(uint32_t& word, unsigned off, unsigned slots, unsigned below, unsigned v) {
    // The test counts j down before the body runs, so `below` = 4 visits slots 3, 2 and 1.
    for (unsigned j = below; j-- > 1;)
        if ((Slot(word, off, j) & ~v) == 0) {
            OrSlot(word, off, j, v);
            // Retiring with 7 makes a reader pass over the higher slots. Slots 1, 3, 7, 7 and v =
            // 5 end as 5, 7, 7, 7: slots 3 and 2 hold bit 1, which 5 lacks, while slot 1 can grow
            // from 1 to 5.
            for (unsigned k = j + 1; k <= slots; ++k) OrSlot(word, off, k, 7);
            return 0;
        }
    return kOtpConfigRefused;
}

// The Oxbrel rule for 4 or 2 slots; p and cur from decoding the image.
int ModeChange(uint32_t& word, unsigned off, unsigned slots, unsigned p, unsigned cur, unsigned v) {
    // An unchanged value costs no bits, so it returns before a slot is picked.
    if (v == cur) return 0;
    const bool reach = Reachable(cur, v);
    // With nothing stored, or with slot 1 in use and able to grow, the first slot alone carries
    // the value.
    if (p == 0 || (p == 1 && reach)) {
        OnlySlot1(word, off, slots, v);
        return 0;
    }
    if (reach) {
        OrSlot(word, off, p, v);
        return 0;
    }
    // A value that cannot reach the current one goes to the next slot; one already retired cannot
    // take it, so the lower slots are reused instead of reporting a value that did not change.
    if (p < slots && Slot(word, off, p + 1) != 7) {
        // For example, going from 2 to 1 would have to clear bit 1, so slot p + 1 takes the 1 and
        // slot p keeps its 2.
        OrSlot(word, off, p + 1, v);
        return 0;
    }
    // The search starts below the top slot: if the top one is in use it cannot reach v, so it has
    // to be retired in favour of a lower one.
    return ReuseSlot(word, off, slots, slots, v);
}

// ---- Oxbrel and Zarnik fields ----
struct FieldRow {
    // One row per field. One-time fields use width and sense, mode fields use slots and blank, and
    // the unused columns are 0; a negative sense tells the two apart.
    OtpField field;
    unsigned group;  // 1-4: base word 8, 9, 10 or 23
    unsigned off, width;
    int sense;        // one-time field: 0 or 1; mode field: -1
    unsigned slots;   // mode field
    uint16_t blank;   // mode field: the value when no slot holds one
    const char* name;
};
// Offsets must not overlap within a group, and a mode field takes 3 bits per slot: LED_mode at 10
// with 4 slots ends at bit 21, right below media_sense at 22.
constexpr FieldRow kFields[] = {
    {kLedMode, 1, 10, 0, -1, 4, 0, "LED_mode"},
    {kMediaSense, 1, 22, 4, 1, 0, 0, "media_sense"},
    {kSd30En, 1, 26, 4, 1, 0, 0, "SD_30_En"},
    {kPhyAutoPowerDown, 1, 8, 2, 0, 0, 0, "phy_auto_power_down"},
    {kLomDesign, 1, 6, 2, 0, 0, 0, "lom_design"},
    {kWolLimit10, 1, 4, 2, 1, 0, 0, "Wol_Limit_10"},
    {kWolEnable, 1, 0, 4, 1, 0, 0, "wol_enable"},
    {kSdLedOutput, 2, 20, 0, -1, 4, 1, "SD_LED_Output"},
    {kSdBusPowOutputPolarity, 2, 16, 4, 0, 0, 0, "SD_Bus_Pow_Output_Polarity"},
    {kSdWriteProtectPolarity, 2, 12, 4, 0, 0, 0, "SD_Write_Protect_Polarity"},
    {kSdMmcCardDetectPolarity, 2, 8, 4, 0, 0, 0, "SD_MMC_Card_Detect_Polarity"},
    {kMemoryStickInsPolarity, 2, 4, 4, 0, 0, 0, "Memory_Stick_INS_Polarity"},
    {kXdPictureCardDetectPolarity, 2, 0, 4, 0, 0, 0, "xD_picture_Card_Detect_Polarity"},
    {kOverrideMode4, 3, 26, 0, -1, 2, 1, "Override_mode_4"},
    {kOverrideMode3, 3, 20, 0, -1, 2, 1, "Override_mode_3"},
    {kOverrideMode2, 3, 14, 0, -1, 2, 1, "Override_mode_2"},
    {kOverrideMode1, 3, 8, 0, -1, 2, 1, "Override_mode_1"},
    {kGpio0SdBusPow, 3, 4, 4, 0, 0, 0, "GPIO0_SD_Bus_Pow"},
    {kSdBusPowLed, 3, 0, 4, 0, 0, 0, "SD_Bus_Pow_LED"},
    {kCfg4Mode, 4, 0, 0, -1, 4, 2, "cfg4_mode"},
    {kPreventPcieResetTrigGphyReset, 4, 12, 4, 1, 0, 0, "Prevent_PCIE_Reset_Trig_GPHY_reset"},
    {kRuntimeD3WakeByCardRemoval, 4, 16, 4, 1, 0, 0, "Runtime D3 Wake by Card Removal"},
    {kRuntimeD3WakeByCardInsertion, 4, 20, 4, 1, 0, 0, "Runtime D3 Wake by Card Insertion"},
    {kRuntimeD3ClockAndPowerGate, 4, 24, 4, 1, 0, 0, "Runtime D3 clock and power gate"},
    {kRuntimeD3ClockStop, 4, 28, 4, 1, 0, 0, "Runtime D3 Clock stop"},
};

// Groups 1-3 map to words 8-10; group 4, which only the Zarnik layout uses, is word 23.
unsigned GroupWord(unsigned group) { return group == 4 ? 23 : 7 + group; }

// The same bits carry another meaning on Zarnik, so only the name differs.
const char* FieldName(const FieldRow& r, bool zarnik) {
    return zarnik && r.field == kSd30En ? "Dual Slot SD Card Reder Mode" : r.name;
}

void DecodeField(const uint32_t* base, const FieldRow& r, oxb_config* c) {
    const uint32_t word = base[GroupWord(r.group)];
    if (r.sense < 0) {
        // Only the field's own slots take part; a walk that ended on no value slot reads blank.
        uint16_t v = 0;
        // Shifted down and masked so that bits of neighbouring fields cannot be taken for further
        // slots.
        const uint32_t own = word >> r.off & ((1u << (3 * r.slots)) - 1);
        c->count[r.field] = static_cast<uint8_t>(oxb_otp_get_mode(own, &v, 3, r.slots, nullptr));
        // A zero is read as an empty field: SD_LED_Output without a stored value reads as 1,
        // cfg4_mode as 2.
        c->value[r.field] = v ? v : r.blank;
    } else {
        // A one-time field keeps its state in how many bits are set, so both the state and the
        // count are decoded; the count later tells whether a bit is left for another change.
        const auto bits = static_cast<uint16_t>(word >> r.off & ((1u << r.width) - 1));
        c->value[r.field] = static_cast<uint16_t>(field_active(bits, r.width, static_cast<unsigned>(r.sense)));
        c->count[r.field] = field_1count(bits, r.width);
    }
}

// A group above the layout's last one selects every group, so 4 means group 4 on Zarnik but all
// three on Oxbrel. Fields outside the selection keep what `c` held.
int GetConfign(const uint32_t* base, oxb_config* c, int group, bool zarnik) {
    if (group < 1) return 1;
    const int last = zarnik ? 4 : 3;
    for (const FieldRow& r : kFields)
        if (static_cast<int>(r.group) <= last && (group > last || static_cast<int>(r.group) == group))
            DecodeField(base, r, c);
    return 0;
}

// Applies the wanted values field by field to the base in memory. A refusal returns at once and
// leaves earlier fields changed, so the caller should drop the base after a failure.
int SaveConfign(uint32_t* base, const oxb_config* want, int group, bool zarnik) {
    if (group < 1) {
        Dbg(zarnik ? "\nzar_otp_save_confign : idx must be {1,2,3,4}\n" : "\noxb_otp_save_confign : idx must be {1,2,3,4}\n");
        return 1;
    }
    const int last = zarnik ? 4 : 3;
    // The current state is decoded from the base itself, so the counts inside `want` do not matter
    // here.
    oxb_config cur{};
    GetConfign(base, &cur, group, zarnik);
    for (int g = last; g >= 1; --g) {
        if (group <= last && g != group) continue;
        for (const FieldRow& r : kFields) {
            if (static_cast<int>(r.group) != g) continue;
            uint32_t& word = base[GroupWord(r.group)];
            if (r.field == kPreventPcieResetTrigGphyReset)
                Dbg("zarcfg %x cfg_otp %x \n", want->value[r.field], cur.value[r.field]);
            if (r.sense < 0) {
                if (ModeChange(word, r.off, r.slots, cur.count[r.field], cur.value[r.field], want->value[r.field]))
                    return kOtpConfigRefused;
                continue;
            }
            // One-time fields are compared as on or off; equal states need no bit.
            if ((want->value[r.field] != 0) == (cur.value[r.field] != 0)) continue;
            // Each change uses up a bit, so a field with all its bits set cannot change again.
            if (cur.count[r.field] >= r.width) return kOtpConfigRefused;
            auto bits = static_cast<uint16_t>(word >> r.off & ((1u << r.width) - 1));
            // Works on a copy of the field's bits, which are merged into the word only when the
            // update reports 0.
            if (sb_otp_update_field(0, &bits, static_cast<uint8_t>(r.sense), want->value[r.field] ? 1 : 0, 1,
                                    static_cast<uint8_t>(r.width), FieldName(r, zarnik)) == 0)
                word |= uint32_t{bits} << r.off;
        }
    }
    return 0;
}

// ---- Oxbrel and Zarnik identities (slots 1-4: low and high half of A, then of B) ----
// Writes id into the two-word ID (a, b); `none` is the field's default. 0, or `fail`.
int SaveId(uint32_t& a, uint32_t& b, uint16_t id, uint16_t curId, unsigned u, uint16_t none, OtpConfigCode fail) {
    // `u` is the slot in use, 0 for none. Slots 1 and 2 are the low and high half of a, 3 and 4
    // those of b, and the highest one written counts.
    if (id == curId) return 0;
    const bool reach = Reachable(curId, id);
    uint32_t* word[5] = {nullptr, &a, &a, &b, &b};
    // Slot numbers start at 1, which is why entry 0 of the table is empty and even numbers mean
    // the high half.
    auto slot = [&](unsigned k) { return Half(*word[k], k % 2 == 0); };
    switch (u) {
    case 0:
        // The default needs no storage, so it leaves the slots blank for later changes.
        if (id != none) SetHalf(a, false, id), SetHalf(a, true, 0);
        return 0;
    case 1:
        // A reachable id grows slot 1 in place; otherwise slot 2 takes it, unless that one is
        // retired, and then the reuse below is tried.
        if (reach) SetHalf(a, false, id), SetHalf(a, true, 0);
        else if (slot(2) != 0xFFFF) OrHalf(a, true, id);
        else break;
        return 0;
    case 2:
        // Moving on from slot 2 opens the second word: slot 3 gets the id and slot 4 is cleared.
        if (reach) OrHalf(a, true, id);
        else SetHalf(b, false, id), SetHalf(b, true, 0);
        return 0;
    case 3:
        if (reach) SetHalf(b, false, id), SetHalf(b, true, 0);
        else if (slot(4) != 0xFFFF) OrHalf(b, true, id);
        else break;
        return 0;
    default:
        // With the last slot in use, 0xFFFF sets every bit of both words, which retires all four
        // slots.
        if (id == 0xFFFF) {
            a = b = 0xFFFFFFFFu;
            return 0;
        }
        if (reach) {
            OrHalf(b, true, id);
            return 0;
        }
        break;
    }
    // reuse from the top down
    if ((slot(3) & ~id) == 0 && slot(3) != 0xFFFF) {
        // Slot 3 takes the id and slot 4 is retired: with 0x2600 in slot 3, the id 0x26B7 only
        // adds bits and b becomes 0xFFFF26B7. A slot that holds 0xFFFF is itself retired and is
        // not reused.
        b = 0xFFFF0000u | id;
    } else if ((slot(2) & ~id) == 0 && slot(2) != 0xFFFF) {
        b = 0xFFFFFFFFu;
        // Reusing slot 2 retires the whole second word and keeps slot 1 as it is.
        a = uint32_t{id} << 16 | slot(1);
    } else if ((slot(1) & ~id) == 0 && slot(1) != 0xFFFF) {
        b = 0xFFFFFFFFu;
        a = 0xFFFF0000u | id;
    } else {
        // No slot can grow into the id, and both words are left unchanged.
        return fail;
    }
    return 0;
}

// `f` indexes the Zarnik table directly, so it must be 0-4 there; SaveSsid checks this before it
// calls.
uint16_t SsidDefault(unsigned f, bool zarnik) {
    if (zarnik) {
        static const uint16_t kZar[] = {0x2687, 0x2640, 0xA6BE, 0xA6BF, 0xA6B8};
        return kZar[f];
    }
    if (f == 1) return 0xA6BC;
    if (f == 2) return 0x26BE;
    if (f == 3) return 0x26BF;
    // Only function 0 of Oxbrel depends on the selected chip: some device ids have a counterpart
    // of their own, some stand for themselves, and the rest share 0xA6B2.
    const uint16_t did = Nic().adapter_info.device_id;
    switch (did) {
    case 0x26B0: return 0xA6B0;
    case 0x26B1: return 0xA6B1;
    case 0x26B5: return 0xA6B5;
    case 0x26B6: return 0xA6B6;
    case 0x2682: case 0x2686: case 0x26B3: case 0x26B4: case 0x26B7: return did;
    default: return 0xA6B2;
    }
}

int SaveSsid(uint32_t* base, uint16_t id, unsigned f, bool zarnik) {
    // Keeps `f` within the default table and within the identity words: f = 0 uses words 13 and
    // 14, f = 4 words 21 and 22.
    if (f > (zarnik ? 4u : 3u)) return 1;
    uint16_t cur = 0;
    uint32_t used = 0;
    zar_otp_get_ssidn(base, &cur, &used, f);  // the reading rule is the same in both layouts
    return SaveId(base[13 + 2 * f], base[14 + 2 * f], id, cur, used, SsidDefault(f, zarnik), kOtpSubDeviceIdNoSlot);
}

int SaveSvid(uint32_t* base, uint16_t id) {
    uint16_t cur = 0;
    const unsigned used = oxb_otp_get_svid(base, &cur);
    // Both layouts keep the subsystem vendor id in words 11 and 12, so no layout flag is needed.
    return SaveId(base[11], base[12], id, cur, used, kNicMakerVendorId, kOtpSubVendorIdNoSlot);
}

int SaveMac(uint32_t* base, uint16_t high, uint32_t low, bool zarnik) {
    OtpMac cur{};
    const unsigned u = oxb_otp_get_MacAddress(base, &cur);
    int rc = 0;
    if (high != cur.high || low != cur.low) {
        unsigned slot = 0;
        // Slot 0 stands for nothing to write: the default address stays unstored. Otherwise the
        // used slot is kept only if both parts can grow into the new address, and if not the next
        // one is taken.
        if (u == 0) slot = high == kDefaultMacHigh && low == kDefaultMacLow ? 0 : 1;
        else if (Reachable(cur.high, high) && Reachable(cur.low, low)) slot = u;
        else if (u < 4) slot = u + 1;
        else rc = kOtpMacNoSlot;
        if (slot) {
            // High parts of slots 1-2 share word 2 and those of slots 3-4 word 3, while the low
            // parts have words 4-7. Slot 3 thus uses the low half of word 3 and word 6.
            SetHalf(base[slot > 2 ? 3 : 2], slot % 2 == 0, high);
            base[3 + slot] = low;
        }
    }
    Dbg("MAC(%d)=%04x%08x in OTP\n", u, cur.high, cur.low);
    Dbg(zarnik ? "MAC   =%04x%08x in ZARCFG \n" : "MAC   =%04x%08x in OXBCFG \n", high, low);
    return rc;
}

int GetCfg(const uint32_t* base, oxb_config* c, bool zarnik) {
    const char* tag = zarnik ? "zar_getCfg" : "oxb_getCfg";
    OtpMac mac{};
    c->MAC_address_idx = static_cast<uint8_t>(zarnik ? zar_otp_get_MacAddress(base, &mac)
                                                     : oxb_otp_get_MacAddress(base, &mac));
    c->MAC_address_H = mac.high;
    c->MAC_address_L = mac.low;
    Dbg("\n%s : mac = %04x%08x\n", tag, mac.high, mac.low);
    // Device ids come from the chip-dependent lookup, not from the base, and the save path does
    // not write them.
    if (zarnik) {
        zar_otp_get_didn(&c->device_fun0_id, 0);
        zar_otp_get_didn(&c->device_fun1_id, 1);
    } else {
        oxb_otp_get_didn(&c->device_fun0_id, 0);
        oxb_otp_get_didn(&c->device_fun1_id, 1);
    }
    Dbg("\n%s : did0 = %04x\n", tag, c->device_fun0_id);
    Dbg("\n%s : did1 = %04x\n", tag, c->device_fun1_id);
    // Zarnik has five functions with a subsystem id, Oxbrel four.
    for (unsigned f = 0; f < (zarnik ? 5u : 4u); ++f) {
        uint32_t used = 0;
        zar_otp_get_ssidn(base, &c->sub_device_id[f], &used, f);
        c->sub_device_id_idx[f] = static_cast<uint8_t>(used);
        Dbg("\n%s : ssid%u(%d) = %04x\n", tag, f, static_cast<int>(used), c->sub_device_id[f]);
    }
    c->sub_vendor_id_idx = static_cast<uint8_t>(oxb_otp_get_svid(base, &c->sub_vendor_id));
    // 9 is above the last group of either layout and so decodes every group.
    return GetConfign(base, c, 9, zarnik);
}

// Applies address, subsystem ids, vendor id and fields in turn and stops at the first refusal.
// What was applied before it stays in the base, so a failed result is not a consistent image.
int SaveCfg(uint32_t* base, const oxb_config* c, bool zarnik) {
    const char* tag = zarnik ? "zar_saveCfg" : "oxb_saveCfg";
    Dbg("\n%s:MAC\n", tag);
    if (const int rc = SaveMac(base, c->MAC_address_H, c->MAC_address_L, zarnik)) return rc;
    for (unsigned f = 0; f < (zarnik ? 5u : 4u); ++f) {
        Dbg("\n%s:ssid fun%u\n", tag, f);
        if (const int rc = SaveSsid(base, c->sub_device_id[f], f, zarnik)) return rc;
    }
    Dbg("\n%s:svid\n", tag);
    if (const int rc = SaveSvid(base, c->sub_vendor_id)) return rc;
    Dbg("\n%s:confign\n", tag);
    // 5 and 4 are one above the layout's last group, which selects them all.
    const int rc = SaveConfign(base, c, zarnik ? 5 : 4, zarnik);
    Dbg("\n%s:ret=%d\n", tag, rc);
    return rc;
}

// ---- Wenrow ----
struct WenrowField {
    uint16_t flag;
    // A pointer to member lets one loop fill or read a different counter for each row.
    uint8_t sb2_config::*count;
    unsigned off, width, sense;
    const char* name;
};
// In the order the writer applies them; the last two are read but never written.
constexpr WenrowField kWenrowFields[] = {
    {kSb2WolEnable, &sb2_config::WOL_Enable_cnt, 0, 4, 1, "WOL_Enable"},
    {kSb2WolLimit10, &sb2_config::WOL_LIMIT_10_cnt, 4, 2, 1, "WOL_LIMIT_10"},
    {kSb2LomDesign, &sb2_config::LOM_DESIGN_cnt, 6, 2, 0, "LOM_DESIGN"},
    {kSb2PhyAutoPowerDown, &sb2_config::PHY_AUTO_POWER_DOWN_cnt, 8, 2, 0, "PHY_AUTO_POWER_DOWN"},
    {kSb2CableSense, &sb2_config::CABLE_SENSE_cnt, 26, 2, 1, "CABLE_SENSE"},
    {kSb2ReverseNway, &sb2_config::REVERSE_NWAY_cnt, 22, 2, 1, "REVERSE_NWAY"},
    {kSb2PowerSaving, &sb2_config::POWER_SAVING_cnt, 24, 2, 0, "POWER_SAVING"},
};
// Counts rows from the top of the table, so a new row or another order changes which fields are
// written.
constexpr unsigned kWenrowWritten = 5;

// Identity words of a Wenrow base: slots 1-2 in word a, 3-4 in word b.
struct WenrowId {
    unsigned a, b;
    const char* label;
    const char* defaultText;
    const char* usedText;
    // The codes of the three identities are combined by OR in sb2_saveCfg.
    OtpConfigCode errorBit;
};
constexpr WenrowId kDeviceId{1, 7, "getDeviceID", "=== Default Device ID ===\n", "Used(DID)", kOtpDeviceIdNoSlot};
constexpr WenrowId kSubDeviceId{2, 8, "getSubDeviceID", "=== Default Sub Device ID ===\n", "Used(SDID)", kOtpSubDeviceIdNoSlot};
constexpr WenrowId kSubVendorId{3, 9, "getSubVendorID", "=== Default Sub Vendor ID ===\n", "Used(SVID)", kOtpSubVendorIdNoSlot};

// An A0 chip has only slots 1 and 2, so word b of an identity and the upper address words stay out
// of use there.
unsigned WenrowSlots() { return util_isA0() ? 2 : 4; }

uint8_t ReadWenrowId(const selfboot_otp_t* image, const WenrowId& w, uint16_t own, uint16_t* id) {
    uint8_t used = 0;
    *id = own;
    // Searches from the highest slot down, so the latest value wins: 0xFFFF in slot 1 and 0x1234
    // in slot 2 give 0x1234 and used = 2. With every slot zero the chip's own id is returned and
    // used is 0.
    for (unsigned k = WenrowSlots(); k >= 1; --k) {
        const uint16_t v = Half(image->base[k > 2 ? w.b : w.a], k % 2 == 0);
        if (v) {
            *id = v;
            used = static_cast<uint8_t>(k);
            break;
        }
    }
    Dbg("%s: ID=%04x, used=%d\n", w.label, *id, used);
    return used;
}

// Puts `id` into slot k of a Wenrow ID (the half is replaced in the image: it is the request).
void PutWenrowId(selfboot_otp_t* image, const WenrowId& w, unsigned k, uint16_t id) {
    SetHalf(image->base[k > 2 ? w.b : w.a], k % 2 == 0, id);
}

int SaveWenrowId(selfboot_otp_t* image, const WenrowId& w, uint16_t own, uint16_t id) {
    uint16_t cur = 0;
    const unsigned u = ReadWenrowId(image, w, own, &cur);
    const unsigned n = WenrowSlots();
    if (u > n) {
        Out(kOutError, "****Error: %s exceeds the range at sb2_saveCfg.\n", w.usedText);
        return 0;
    }
    if (id == cur) return 0;
    const bool erase = id == 0xFFFF;
    // On a blank identity, asking for the chip's own id or for an erase burns nothing.
    if (u == 0) {
        if (id == own || erase) Dbg("%s", w.defaultText);
        else PutWenrowId(image, w, 1, id);
        return 0;
    }
    // The id only adds bits to the current one, so the same slot can hold it.
    if (Reachable(cur, id)) {
        PutWenrowId(image, w, u, id);
        return 0;
    }
    // No slot follows the one in use, so the change is refused with the identity's error bit. On a
    // two-slot chip slot 2 is retired as well, so the image changes despite the error.
    if (u == 4 || (u == 2 && n == 2)) {
        if (u == 2) PutWenrowId(image, w, 2, 0xFFFF);
        return w.errorBit;
    }
    // The old slot is filled with ones and the next one takes the id, which the reader then finds
    // first.
    PutWenrowId(image, w, u, 0xFFFF);
    if (!erase) PutWenrowId(image, w, u + 1, id);
    return 0;
}

void PutWenrowMac(selfboot_otp_t* image, unsigned k, uint16_t high, uint32_t low) {
    // Word 4 holds the high parts of slots 1-2 and word 10 those of slots 3-4. The low parts are
    // scattered, and the table must agree with the one in sb_otp_getMacAddress.
    SetHalf(image->base[k > 2 ? 10 : 4], k % 2 == 0, high);
    static const unsigned kLow[5] = {0, 5, 6, 11, 12};
    image->base[kLow[k]] = low;
}

int SaveWenrowMac(selfboot_otp_t* image, uint16_t high, uint32_t low) {
    OtpMac cur{};
    const unsigned u = sb_otp_getMacAddress(image, &cur);
    const unsigned n = WenrowSlots();
    Dbg("MAC(%d)=%04x%08x in OTP\n", u, cur.high, cur.low);
    Dbg("sb2 MAC=%04x%08x \n", high, low);
    // An unchanged address returns before a slot is touched.
    if (u > n || (high == cur.high && low == cur.low)) return 0;
    const bool erase = high == 0xFFFF && low == 0xFFFFFFFFu;
    if (u == 0) {
        if ((high == kDefaultMacHigh && low == kDefaultMacLow) || erase) Dbg("=== Default MAC address ===\n");
        else PutWenrowMac(image, 1, high, low);
        return 0;
    }
    // Both parts have to be reachable; if only one were, the slot would end as a mix of two
    // addresses.
    if (Reachable(cur.high, high) && Reachable(cur.low, low)) {
        PutWenrowMac(image, u, high, low);
        return 0;
    }
    // Follows the rule of the identities: refused in the last slot, which is also retired on a
    // two-slot chip.
    if (u == 4 || (u == 2 && n == 2)) {
        if (u == 2) PutWenrowMac(image, 2, 0xFFFF, 0xFFFFFFFFu);
        return kOtpMacNoSlot;
    }
    PutWenrowMac(image, u, 0xFFFF, 0xFFFFFFFFu);
    if (!erase) PutWenrowMac(image, u + 1, high, low);
    return 0;
}

}  // namespace

// Each further bit set flips the state, starting from off for sense 1 and from on for sense 0. Two
// bits with sense 0 give on again, one bit gives off.
uint8_t sb_otp_currStateEnabled(uint8_t count, uint8_t sense) {
    return (count % 2 == 1 && sense != 0) || (count % 2 == 0 && sense == 0) ? 1 : 0;
}

int sb_otp_update_field(uint8_t, uint16_t* field, uint8_t sense, uint8_t wanted, uint8_t, uint8_t width,
                        const char* name) {
    // The first and fifth parameters are not used; the change itself works on `field` in place.
    return otp_field_change(field, width, sense, wanted, name);
}

uint8_t sb_otp_getMacAddress(const selfboot_otp_t* image, OtpMac* mac) {
    static const unsigned kLow[5] = {0, 5, 6, 11, 12};
    for (unsigned k = WenrowSlots(); k >= 1; --k) {
        const uint16_t high = Half(image->base[k > 2 ? 10 : 4], k % 2 == 0);
        const uint32_t low = image->base[kLow[k]];
        // A slot counts as used if either part is nonzero, so an address whose high part is 0 is
        // still found.
        if (high || low) {
            *mac = {high, low};
            return static_cast<uint8_t>(k);
        }
    }
    *mac = {kDefaultMacHigh, kDefaultMacLow};
    return 0;
}

uint8_t sb_otp_getDeviceID(const selfboot_otp_t* image, uint16_t* id) {
    // The chip's own device id is the fallback when no slot holds one, and the result is then 0.
    return ReadWenrowId(image, kDeviceId, static_cast<uint16_t>(Nic().adapter_info.device_id), id);
}
uint8_t sb_otp_getSubDeviceID(const selfboot_otp_t* image, uint16_t* id) {
    return ReadWenrowId(image, kSubDeviceId, static_cast<uint16_t>(Nic().adapter_info.subsystem_id), id);
}
uint8_t sb_otp_getSubVendorID(const selfboot_otp_t* image, uint16_t* id) {
    return ReadWenrowId(image, kSubVendorId, static_cast<uint16_t>(Nic().adapter_info.subsystem_vendor_id), id);
}

int sb2_getCfg(const selfboot_otp_t* image, sb2_config* c) {
    OtpMac mac{};
    c->MAC_address_idx = sb_otp_getMacAddress(image, &mac);
    c->MAC_address_H = mac.high;
    c->MAC_address_L = mac.low;
    c->device_id_idx = sb_otp_getDeviceID(image, &c->device_id);
    c->sub_device_id_idx = sb_otp_getSubDeviceID(image, &c->sub_device_id);
    c->sub_vendor_id_idx = sb_otp_getSubVendorID(image, &c->sub_vendor_id);
    const uint32_t cfg = image->base[0];
    for (const WenrowField& f : kWenrowFields) {
        const auto bits = static_cast<uint16_t>(cfg >> f.off & ((1u << f.width) - 1));
        c->*f.count = first_1_at(bits, f.width);
        // Sets or clears just this field's flag, so flags that no row covers keep their value.
        c->flags = static_cast<uint16_t>(field_active(bits, f.width, f.sense) ? c->flags | f.flag : c->flags & ~f.flag);
    }
    uint16_t led = 0;
    // The four 3-bit LED slots are bits 10-21 of word 0; the decoded mode goes into bits 7-9 of
    // the flags.
    c->LED_MODE_idx = static_cast<uint8_t>(sb_otp_getConfig(cfg >> 10 & 0xFFF, &led, 3, 4));
    c->flags = static_cast<uint16_t>((c->flags & ~(7u << 7)) | (led & 7u) << 7);
    return 0;
}

// Unlike SaveCfg for the other layouts, this carries on after a failure and ORs the codes, so one
// result can report several refusals and the parts that worked stay in the image.
int sb2_saveCfg(selfboot_otp_t* image, const sb2_config* c) {
    int rc = SaveWenrowMac(image, c->MAC_address_H, c->MAC_address_L);
    rc |= SaveWenrowId(image, kDeviceId, static_cast<uint16_t>(Nic().adapter_info.device_id), c->device_id);
    rc |= SaveWenrowId(image, kSubDeviceId, static_cast<uint16_t>(Nic().adapter_info.subsystem_id), c->sub_device_id);
    rc |= SaveWenrowId(image, kSubVendorId, static_cast<uint16_t>(Nic().adapter_info.subsystem_vendor_id),
                       c->sub_vendor_id);
    // LED mode by the Wenrow rule: the used slot takes the value or is retired for the next one
    uint32_t& cfg = image->base[0];
    uint16_t cur = 0;
    const unsigned u = sb_otp_getConfig(cfg >> 10 & 0xFFF, &cur, 3, 4);
    const unsigned v = sb2_ledMode(*c);
    // A blank field uses slot 1, a reachable mode grows in its slot, and otherwise the next slot
    // takes it while the old one is retired with 7. In slot 4 there is no next one, so the change
    // is reported as refused.
    if (v != cur) {
        if (u == 0) OnlySlot1(cfg, 10, 4, v);
        else if (Reachable(cur, v)) OrSlot(cfg, 10, u, v);
        else if (u == 4) rc |= 1;
        else OrSlot(cfg, 10, u + 1, v), OrSlot(cfg, 10, u, 7);
    }
    for (unsigned i = 0; i < kWenrowWritten; ++i) {
        const WenrowField& f = kWenrowFields[i];
        // The counter comes from the caller's record, not from the image, so `c` should start out
        // from sb2_getCfg on the same image. A field with no bit left is passed over without an
        // error.
        if (c->*f.count >= f.width) continue;
        auto bits = static_cast<uint16_t>(cfg >> f.off & ((1u << f.width) - 1));
        rc |= sb_otp_update_field(0, &bits, static_cast<uint8_t>(f.sense), (c->flags & f.flag) ? 1 : 0, 1,
                                  static_cast<uint8_t>(f.width), f.name);
        // OR is enough because a field's bits are only added to.
        cfg |= uint32_t{bits} << f.off;
    }
    Dbg("\n");
    return rc;
}

int oxb_otp_get_didn(uint16_t* id, unsigned function) {
    if (function == 0) {
        // Listed chips report their own id for function 0 and others fall back to 0x26B2. Function
        // 1 is fixed, and further functions have no device id, shown as 0xFFFF.
        switch (Nic().adapter_info.device_id) {
        case 0x2682: case 0x2686: case 0x26B0: case 0x26B1: case 0x26B3: case 0x26B4: case 0x26B5: case 0x26B6:
        case 0x26B7:
            *id = static_cast<uint16_t>(Nic().adapter_info.device_id);
            break;
        default: *id = 0x26B2;
        }
    } else {
        *id = function == 1 ? 0x26BC : 0xFFFF;
    }
    return 0;
}

// The entry points from here on only fix the layout flag, so a change to a shared helper reaches
// both the Oxbrel and the Zarnik variants.
int oxb_otp_get_confign(const uint32_t* base, oxb_config* c, int group) { return GetConfign(base, c, group, false); }
int zar_otp_get_confign(const uint32_t* base, zar_config* c, int group) { return GetConfign(base, c, group, true); }
int oxb_getCfg(const uint32_t* base, oxb_config* c) { return GetCfg(base, c, false); }
int zar_getCfg(const uint32_t* base, zar_config* c) { return GetCfg(base, c, true); }
int oxb_otp_save_confign(uint32_t* base, const oxb_config* c, int group) { return SaveConfign(base, c, group, false); }
int zar_otp_save_confign(uint32_t* base, const zar_config* c, int group) { return SaveConfign(base, c, group, true); }
int oxb_otp_save_MacAddress(uint32_t* base, uint16_t high, uint32_t low) { return SaveMac(base, high, low, false); }
int zar_otp_save_MacAddress(uint32_t* base, uint16_t high, uint32_t low) { return SaveMac(base, high, low, true); }
int oxb_otp_save_ssidn(uint32_t* base, uint16_t id, unsigned f) { return SaveSsid(base, id, f, false); }
int zar_otp_save_ssidn(uint32_t* base, uint16_t id, unsigned f) { return SaveSsid(base, id, f, true); }
int oxb_otp_save_svid(uint32_t* base, uint16_t id) { return SaveSvid(base, id); }
int zar_otp_save_svid(uint32_t* base, uint16_t id) { return SaveSvid(base, id); }
int oxb_saveCfg(uint32_t* base, const oxb_config* c) { return SaveCfg(base, c, false); }
int zar_saveCfg(uint32_t* base, const zar_config* c) { return SaveCfg(base, c, true); }
