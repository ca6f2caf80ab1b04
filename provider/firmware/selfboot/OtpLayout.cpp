// The self-boot II block layouts: placement by family, field rules and identity slot readers.
#include "provider/firmware/selfboot/OtpLayout.h"

#include <cstring>

#include "provider/firmware/kv1/nvram/ChipTests.h"
#include "provider/firmware/kv1/nvram/NvramCore.h"
#include "provider/firmware/kv1/nvram/NvramUtil.h"

using namespace kv1;

namespace {

// start, bytes read, base, patch area, end of the write window
constexpr OtpBlockLayout kWenrowA0{20, 172, 28, 112, 160};
// Base and patch area fill the 172 bytes read: 52 + 120. On A0 they cover only 28 + 112 = 140 of
// them.
constexpr OtpBlockLayout kWenrow{20, 172, 52, 120, 160};
constexpr OtpBlockLayout kOxbrel{32, 224, 84, 140, 256};
constexpr OtpBlockLayout kZarnik{80, 240, 96, 144, 320};

uint16_t Low(uint32_t w) { return static_cast<uint16_t>(w); }
uint16_t High(uint32_t w) { return static_cast<uint16_t>(w >> 16); }
// Programming only sets bits, so 0 is a slot not yet used and 0xFFFF one retired by setting all
// its bits.
bool SlotSet(uint16_t half) { return half != 0 && half != 0xFFFF; }

// Four-slot IDs held in two words: A (slots 1, 2) and B (slots 3, 4).
unsigned TwoWordSlots(uint32_t a, uint32_t b, uint16_t none, uint16_t* out) {
    // With every slot retired the loop below would find nothing and report `none`; this case is
    // told apart as ID 0xFFFF in slot 4.
    if (a == 0xFFFFFFFFu && b == 0xFFFFFFFFu) return *out = 0xFFFF, 4;
    const uint16_t halves[4] = {High(b), Low(b), High(a), Low(a)};
    // Newest slot first: index 0 is slot 4, so 4 - i is the slot number. With a = 0x56781234 and b
    // = 0, slots 4 and 3 are skipped and 0x5678 comes back as slot 2.
    for (unsigned i = 0; i < 4; ++i)
        if (SlotSet(halves[i])) return *out = halves[i], 4 - i;
    *out = none;
    return 0;
}

unsigned MacSlots(const uint32_t* base, OtpMac* mac) {
    // Slots 4..1: high part in word 3 or 2 (high half first), low part in words 7..4.
    for (unsigned slot = 4; slot >= 1; --slot) {
        const uint32_t hw = base[slot > 2 ? 3 : 2];
        const uint16_t high = slot % 2 == 0 ? High(hw) : Low(hw);
        const uint32_t low = base[3 + slot];
        if (high || low) {
            *mac = {high, low};
            return slot;
        }
    }
    *mac = {0x02A7, 0xC3000000u};
    // No slot is in use: the default address goes out with slot 0, for which UpdateMac in
    // OtpProgram.cpp programs nothing.
    return 0;
}


}  // namespace

OtpKind sb2_kind() {
    if (util_isWenrow()) return OtpKind::Wenrow;
    if (util_isOxbrel() || util_isOxbrelC0()) return OtpKind::Oxbrel;
    if (util_isZarnik()) return OtpKind::Zarnik;
    return OtpKind::None;
}

const OtpBlockLayout* sb2_layout() {
    switch (sb2_kind()) {
    case OtpKind::Wenrow: return util_isA0() ? &kWenrowA0 : &kWenrow;
    case OtpKind::Oxbrel: return &kOxbrel;
    case OtpKind::Zarnik: return &kZarnik;
    case OtpKind::None: break;
    }
    return nullptr;
}

int sb_otp_isSelfbootIICapable() { return sb2_kind() != OtpKind::None ? 1 : 0; }

// Scans down from bit w - 1, so the result is the highest set bit counted from 1, or 0 for an
// empty field. It is also the 0-based index of the next bit above: 0101 gives 3, and bit 3 is
// free.
uint8_t first_1_at(uint16_t value, unsigned w) {
    for (unsigned i = w; i > 0; --i)
        if (value >> (i - 1) & 1) return static_cast<uint8_t>(i);
    return 0;
}

uint8_t field_1count(uint16_t value, unsigned w) {
    const unsigned mask = w >= 16 ? 0xFFFFu : (1u << w) - 1;
    return static_cast<uint8_t>(__builtin_popcount(value & mask));
}

// The state is the parity of the set bits, so one more bit flips it. An empty field is inactive
// with sense 1 and active with sense 0.
int field_active(uint16_t value, unsigned w, unsigned sense) { return field_1count(value, w) % 2 == sense ? 1 : 0; }

void field_set1(uint16_t* field, unsigned n) { *field = static_cast<uint16_t>(*field | 1u << n); }

int sb_otp_setBit(unsigned short bit) {
    util_OTP_setbit(bit);
    return 0;
}

// Flips the parity by setting the bit just above the highest one. With w = 4, sense = 1 and field
// 0011 (inactive), asking for active sets bit 2 and gives 0111.
int otp_field_change(uint16_t* field, unsigned w, unsigned sense, int wantActive, const char* name) {
    const unsigned used = first_1_at(*field, w);
    const bool current = field_active(*field, w, sense) == 1;
    if (current == (wantActive != 0)) return 0;
    // Gaps below the highest bit are not used: 1000 in a 4-bit field counts as full, and a change
    // is refused with the field untouched.
    if (used < w) {
        field_set1(field, used);
        return 0;
    }
    Out(0, current ? "To disable %s is NOT allowed\n" : "To enable %s is NOT allowed\n", name);
    return 1;
}

// Reads n slots of w bits from the lowest up and takes the first that is not all ones. With w = 4,
// 0x2F has slot 1 retired and yields value 2 from slot 2. n * w must not exceed 32.
unsigned sb_otp_getConfig(uint32_t value, uint16_t* out, unsigned w, unsigned n) {
    const uint32_t ones = (1u << w) - 1;
    if (value == 0) return *out = 0, 0;
    unsigned k = 0;
    while (k < n && (value >> (k * w) & ones) == ones) ++k;
    // Returning here also keeps the shift below from running with k = n, which would be undefined
    // for n * w = 32.
    if (k == n) return *out = static_cast<uint16_t>(ones), n;
    *out = static_cast<uint16_t>(value >> (k * w) & ones);
    return k + 1;
}

// Unlike sb_otp_getConfig, scans from the highest slot down, so the last programmed value wins and
// blank slots above it are passed over. For 0x0F3 with w = 4 and n = 3, slot 3 is blank, slot 2
// retired and slot 1 holds 3: position 1, obsolete 2.
uint16_t oxb_otp_get_mode(uint32_t value, uint16_t* out, unsigned w, unsigned n, uint16_t* obsolete) {
    const uint32_t ones = (1u << w) - 1;
    uint16_t position = 0, old = 0;
    *out = 0;
    if (value != 0) {
        for (unsigned k = n; k >= 1; --k) {
            const uint32_t slot = value >> ((k - 1) * w) & ones;
            if (slot == ones) {
                if (!old) old = static_cast<uint16_t>(k);
            } else if (slot != 0) {
                position = static_cast<uint16_t>(k);
                *out = static_cast<uint16_t>(slot);
                break;
            }
        }
        // With retired slots only, the position is the highest of them and the value stays 0; a
        // blank word gives position 0 instead.
        if (!position) position = old;
    }
    if (obsolete) *obsolete = old;
    return position;
}

uint16_t zar_otp_get_mode(uint32_t value, uint16_t* out, unsigned w, unsigned n, uint16_t* obsolete) {
    return oxb_otp_get_mode(value, out, w, n, obsolete);
}

unsigned oxb_otp_get_MacAddress(const uint32_t* base, OtpMac* mac) { return MacSlots(base, mac); }

unsigned zar_otp_get_MacAddress(const uint32_t* base, OtpMac* mac) {
    const unsigned used = MacSlots(base, mac);
    Dbg("used_idx %d \n", used);
    return used;
}

unsigned oxb_otp_get_svid(const uint32_t* base, uint16_t* out) {
    return TwoWordSlots(base[11], base[12], kNicMakerVendorId, out);
}
unsigned zar_otp_get_svid(const uint32_t* base, uint16_t* out) { return oxb_otp_get_svid(base, out); }

// Each function owns two words from 13 + 2f. Function 3 ends at word 20, the last of Oxbrel's
// base, while Zarnik's 24-word base has room for function 4 in words 21 and 22. A refused f leaves
// both outputs unset.
int oxb_otp_get_ssidn(const uint32_t* base, uint16_t* out, uint32_t* used, unsigned f) {
    if (f > 3) return 1;
    *used = TwoWordSlots(base[13 + 2 * f], base[14 + 2 * f], 0, out);
    return 0;
}

int zar_otp_get_ssidn(const uint32_t* base, uint16_t* out, uint32_t* used, unsigned f) {
    if (f > 4) return 1;
    *used = TwoWordSlots(base[13 + 2 * f], base[14 + 2 * f], 0, out);
    return 0;
}

// The IDs are fixed per function, not read from OTP. A function past the table gets 0xFFFF, and
// the return is still 0.
int zar_otp_get_didn(uint16_t* out, unsigned f) {
    static const uint16_t kIds[] = {0x2687, 0x2640, 0x26BE, 0x26BF, 0x26B8};
    *out = f < 5 ? kIds[f] : 0xFFFF;
    return 0;
}

namespace {

// Treats two words as one run of four-bit slots: the eight of word 1 come first, then the six in
// the low 24 bits of word 0 as positions 9 to 14.
void MinorRev(const char* who, const uint32_t* base, uint16_t* value, uint16_t* position, uint16_t* obsolete) {
    const uint32_t verI = base[0] & 0xFFFFFF, verII = base[1];
    Dbg("%s", who);
    Dbg("Ver_I=%x, Ver_II=%x\n", verI, verII);
    uint16_t v = 0, o = 0;
    uint16_t p = oxb_otp_get_mode(verII, &v, 4, 8, &o);
    if (p == 8) {
        // Word 0 takes over only when slot 8 of word 1 holds a live value. With word 1 =
        // 0x21111111 and verI = 3 the result is value 3 at position 9.
        if (verI != 0 && verI != 0xFFFFFF && o == 0) {
            uint16_t o1 = 0;
            p = static_cast<uint16_t>(oxb_otp_get_mode(verI, &v, 4, 6, &o1) + 8);
            if (o1) o = static_cast<uint16_t>(o1 + 8);
        } else if (verI == 0xFFFFFF) {
            o = 6;
        }
    }
    Dbg("pos=%d,v=%x,obsolete_idx=%d\n", p, v, o);
    *value = v;
    if (position) *position = p;
    if (obsolete) *obsolete = o;
}

}  // namespace

void oxb_otp_get_minorRev(const uint32_t* base, uint16_t* value, uint16_t* position, uint16_t* obsolete) {
    MinorRev("oxb_otp_get_minorRev: ", base, value, position, obsolete);
}
void zar_otp_get_minorRev(const uint32_t* base, uint16_t* value, uint16_t* position, uint16_t* obsolete) {
    MinorRev("zar_otp_get_minorRev: ", base, value, position, obsolete);
}

int sb_otp_getRNWay(const selfboot_otp_t* image, uint32_t* out) {
    *out = image->base[0] >> 22 & 3;
    return *out ? 1 : 0;
}

unsigned sb2_get_major_revision() {
    switch (sb2_kind()) {
    case OtpKind::Wenrow:
        if (util_isA0()) return 1;
        if (util_isA1() || util_isWenrow_A1_Silent() || util_isB0()) return 2;
        return util_isA2() ? 3 : 0;
    case OtpKind::Oxbrel:
        if (util_isA0()) return 1;
        if (util_isA1() || util_isB0()) return 2;
        return util_isC0() ? 3 : 0;
    case OtpKind::Zarnik:
        if (util_isA0()) return 1;
        return util_isA1() || util_isB0() ? 2 : 0;
    case OtpKind::None: break;
    }
    return 0;
}

unsigned oxb_otp_get_majorRev() {
    unsigned r = 0;
    if (util_isWenrow()) {
        r = sb2_get_major_revision();
    } else {
        // The two groups of device IDs use different stepping tests; an ID in neither group, or an
        // unmatched stepping, gives 0.
        switch (Nic().adapter_info.device_id) {
        case 0x2682: case 0x2686: case 0x26B3: case 0x26B7:
            r = util_isA0() ? 1 : util_isA1() || util_isC0() ? 2 : 0;
            break;
        case 0x26B0: case 0x26B1: case 0x26B2: case 0x26B4: case 0x26B5: case 0x26B6:
            r = util_isAx() ? 1 : util_isBx() ? 2 : 0;
            break;
        default: break;
        }
    }
    Dbg("oxb_otp_get_majorRev %d", r);
    return r;
}

unsigned zar_otp_get_majorRev() {
    const unsigned r = util_isAx() ? 1 : util_isBx() ? 2 : 0;
    Dbg("zar_otp_get_majorRev %d", r);
    return r;
}

namespace {

// The last row is the fallback: with 7 rows, codes 6 and 200 both give it. `rows` is passed by
// hand, so it must change together with the table.
const char* Pick(const char* const* table, unsigned rows, unsigned code) {
    return table[code < rows - 1 ? code : rows - 1];
}

}  // namespace

const char* sb_otp_LEDMode(unsigned code) {
    static const char* const t[] = {"PHY 1 (PHY) Mode", "PHY 2 (PHY w/ Link Quality) Mode", "MAC Mode",
                                    "Shared Traffic/Link (Link/Activity) LED Mode", "Nolder MAC (Hub) mode",
                                    "Speed 10/100 LED Mode", "Unknown"};
    return Pick(t, 7, code);
}

const char* oxb_otp_LEDMode(unsigned code) {
    static const char* const t[] = {"PHY 1 (PHY) Mode", "PHY 1 (PHY) Mode", "MAC Mode",
                                    "Shared Traffic/Link (Link/Activity) LED Mode", "Nolder MAC (Hub) mode",
                                    "Speed 10/100 LED Mode", "PHY 2 (PHY) Mode", "Unknown"};
    return Pick(t, 8, code);
}

const char* oxb_SD_LED_Output(unsigned code) {
    static const char* const t[] = {"Blink", "Active High", "Open Drain", "Open Collector", "Active Low",
                                    "Not Defined", "Not Defined", "Field Obsolete", "Error"};
    return Pick(t, 9, code);
}

const char* oxb_Override_mode(unsigned code) {
    static const char* const t[] = {"Blink", "Disable Override", "Activate Pull-down & Deactivate Pull-up",
                                    "Deactivate Pull-up and Pull-down", "Activate Pull-up & Deactivate Pull-down",
                                    "Not Defined", "Not Defined", "Field Obsolete", "Error"};
    return Pick(t, 9, code);
}

const char* sb_otp_RNWayMode(unsigned flag) {
    return flag ? "Reverse N-Way(10->100->1000)" : "N-Way Negotiation(1000->100->10)";
}
