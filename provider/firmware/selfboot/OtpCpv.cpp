// Finding and recording the code patch version of a Wenrow block. Versions live in 4-bit fields
// that can only gain bits: 0xF retires a field, and a new value goes to the next free one.
#include "provider/firmware/selfboot/OtpCpv.h"

#include <cstring>
#include <memory>

#include "provider/firmware/kv1/nvram/ChipTests.h"
#include "provider/firmware/selfboot/OtpImage.h"

#include "provider/firmware/kv1/nvram/NvramCore.h"
#include "provider/firmware/kv1/nvram/NvramUtil.h"
#include "provider/firmware/selfboot/OtpPatch.h"

using namespace kv1;

namespace {

// The size limit is in bytes; this turns it into 32-bit words, the unit of image->patch.
unsigned AreaWords() { return util_get_OTP_max_patch_size() / 4; }
uint32_t* RirsWord(selfboot_otp_t* image) { return image->patch + AreaWords() - 1; }
unsigned Version(uint32_t cpd) { return cpd >> 12 & 0xF; }
// Replaces bits 12 to 15 and leaves the rest. It can clear bits in the image, so callers have to
// check that the old value can grow into the new one, or pass 0xF.
void SetVersion(uint32_t* cpd, unsigned v) { *cpd = (*cpd & ~0xF000u) | (v & 0xF) << 12; }

// Words left before the end of the area, capped at 16, so that a descriptor check is told where to
// stop. The pointer must not be past the end: the difference would be negative and turn into a
// huge count.
unsigned Avail(const uint32_t* at, const uint32_t* end) {
    return end - at < 16 ? static_cast<unsigned>(end - at) : 16;
}

// The RIRS word's current slot (the highest whose nibble is not 0xF); false when none is left.
bool RirsSlot(uint32_t rirs, unsigned* slot, unsigned* value) {
    // Slots are used from the top nibble down: 0 gives slot 7 with value 0, and 0xF3000000 gives
    // slot 6 with value 3. When all eight nibbles are 0xF the outputs stay untouched.
    for (unsigned n = 8; n-- > 0;)
        if ((rirs >> (4 * n) & 0xF) != 0xF) {
            *slot = n;
            *value = rirs >> (4 * n) & 0xF;
            return true;
        }
    return false;
}

// The last area word is a descriptor when it has the override bit, no patch words and a good check.
bool LastIsDescriptor(uint32_t* last) {
    return (*last & 0x2) && cpd_length(*last) == 0 && sb_otp_checkECC_Ex(last, 1) == 1;
}

// True once the patch chain reaches the size limit. The last word then belongs to the chain and
// must not be used as the RIRS word.
bool ChainFillsArea(selfboot_otp_t* image) {
    uint16_t size = 0, count = 0;
    sb_otp_patchSize(reinterpret_cast<uint8_t*>(image), &size, &count);
    return size >= util_get_OTP_max_patch_size();
}

}  // namespace

// Reads the last area word first, then walks the descriptor chain, and settles the two results at
// the end. Returns the word holding the version, or null when there is none to use; minor can then
// be 0 or 15, so callers should test the pointer.
uint32_t* sb_otp_findCPV(selfboot_otp_t* image, uint16_t* minor, uint16_t* state) {
    *minor = 0;
    *state = 0;
    const unsigned area = util_get_OTP_max_patch_size();
    uint32_t* last = RirsWord(image);
    const uint32_t* end = image->patch + AreaWords();
    unsigned revRirs = 15, revCpd = 15;
    uint32_t* found = nullptr;
    Dbg("sb_otp_findCPV: otp = 0x%x, pCPD = 0x%x, word = 0x%x, otp_max_patch_size = 0x%x\n", 0u, 52u, *last, area);
    if (*last == 0) {
        Dbg("RIRS = 0\n");
        revRirs = 0;
    } else if (*last == 0xFFFFFFFFu) {
        Dbg("RIRS = 0xffffffff\n");
    } else if (LastIsDescriptor(last)) {
        const unsigned v = Version(*last);
        if (v == 0 || v == 0xF) {
            Dbg("Warning : No CPV found and no RIRS\n");
            return nullptr;
        }
        // Only a starting value: a descriptor met later in the chain walk with a version other
        // than 0xF replaces it.
        revCpd = v;
        found = last;
        Dbg("CPV(%d) found at the CPD located at the end of OTP\n", v);
    } else {
        unsigned slot = 0, v = 0;
        // A current slot of 0 means that no version is recorded here. For a real one the conflict
        // state is provisional, until the chain walk shows whether a descriptor holds a version
        // too.
        if (RirsSlot(*last, &slot, &v) && v != 0) {
            revRirs = v;
            *state = kCpvRirsConflict;
            found = last;
            Dbg("CPV(%d) found at RIRS=%x\n", v, *last);
        }
    }
    uint16_t size = 0, count = 0;
    sb_otp_patchSize(reinterpret_cast<uint8_t*>(image), &size, &count);
    Dbg("### Find CPV from CPDs ->.\n");
    auto* bytes = reinterpret_cast<uint8_t*>(image->patch);
    // Two bounds end the walk: the header word must lie inside the area, and no more descriptors
    // are visited than sb_otp_patchSize counted.
    for (unsigned pos = 0, visited = 0; pos + 4 <= area && visited < count; ++visited) {
        auto* cpd = reinterpret_cast<uint32_t*>(bytes + pos);
        if (sb_otp_checkCPD(cpd, Avail(cpd, end)) == 1) {
            const unsigned v = Version(*cpd);
            // With a version already in the RIRS word, a descriptor at 0 is the place a new
            // version can move to, so it is returned instead of the RIRS word.
            if (v == 0 && *state == kCpvRirsConflict) {
                revCpd = 0;
                found = cpd;
                Dbg("CPV(%d) found at RIRS and there is a free CPD\n", revRirs);
                break;
            }
            if (v != 0xF) {
                revCpd = v;
                found = cpd;
                Dbg("CPV(%d) found at CPD#%d=%x\n", v, cpd_number(*cpd), *cpd);
                break;
            }
        } else if (*cpd == 0 && pos == 0) {
            revCpd = 0;
            Dbg("There is no any CPD at OTP\n");
            break;
        }
        // Steps over the header and its patch words: a length of 3 advances 16 bytes. Retired
        // descriptors and ones failing the check are passed this way.
        pos += 4 * (cpd_length(*cpd) + 1);
    }
    Dbg("### Find CPV from CPDs <-.\n");
    // The chain covers the last word, so a version read from it as RIRS is dropped in favour of
    // the descriptor's.
    if (size == area) {
        Dbg("rev_RIRS = %x, If it is not 0xf, it must not be a true CPV\n", revRirs);
        *state = kCpvAtCpd;
        *minor = static_cast<uint16_t>(revCpd);
    }
    // The RIRS version counts only if the chain gave 15 (no live version) or 0 (a free one). A
    // descriptor version of 1 to 14 beside it yields null, with minor left at 0.
    if (*state == kCpvRirsConflict) {
        if (revCpd == 15 || revCpd == 0) {
            *state = revCpd == 15 ? kCpvRirsRetired : kCpvRirsFreeCpd;
            *minor = static_cast<uint16_t>(revRirs);
        } else {
            Dbg("Error : Two different CPVs found from CPD and RIRS.\n");
            found = nullptr;
        }
    } else {
        *minor = static_cast<uint16_t>(revCpd);
        if (revCpd == 15) found = nullptr;
    }
    Dbg("rev_CPD=%d, rev_RIRS=%d, *RIRS=%d, rev_minor=%d\n", revCpd, revRirs, *state, *minor);
    return found;
}

// Both checks come before the first write, so an answer of 1 leaves the image unchanged and
// sb_otp_insertCPV can still turn to the RIRS word.
int sb2_insertCPV_at_CPD(uint32_t* cpd, unsigned newCpv, unsigned oldCpv, const uint32_t* areaEnd) {
    Dbg("###sb2_insertCPV_at_CPD->\n");
    Dbg("old_cpv=%x, new_cpv=%x\n", oldCpv, newCpv);
    // Going from 5 to 7 only adds a bit and stays in this descriptor; 5 to 6 would have to clear
    // bit 0, so it needs the next one.
    if (util_OTP_is0to1(oldCpv, newCpv)) {
        Dbg("Re-use the same CPD\n");
        SetVersion(cpd, newCpv);
    } else {
        Dbg("Search next CPD");
        uint32_t* next = cpd + cpd_length(*cpd) + 1;
        if (next >= areaEnd || sb_otp_checkCPD(next, Avail(next, areaEnd)) != 1) return 1;
        Dbg(" and use the new CPD=%x\n", *next);
        SetVersion(next, newCpv);
        SetVersion(cpd, 0xF);
    }
    Dbg("###sb2_insertCPV_at_CPD<-\n");
    return 0;
}

int sb2_insertCPV_at_RIRS(selfboot_otp_t* image, unsigned newCpv) {
    uint32_t* rirs = RirsWord(image);
    Dbg("###sb2_insertCPV_at_RIRS->\n");
    Dbg("RIRS = %x\n", *rirs);
    if (ChainFillsArea(image)) return 1;
    Nic().rirs_in_use = 1;
    unsigned slot = 0, v = 0;
    if (!RirsSlot(*rirs, &slot, &v)) {
        Dbg("Error : RIRS=0xffffffff.\n");
        return 1;
    }
    Dbg("cpv_rirs=%x, pos=%d, word=%x\n", v, slot, *rirs);
    // From 0x50000000, version 7 gives 0x70000000 in the same slot. Version 6 retires slot 7 and
    // goes to slot 6, giving 0xF6000000; slot 0 has no slot below it to move to.
    if (util_OTP_is0to1(v, newCpv)) {
        Dbg("Update new CPV=%d and overwrite the old CPV=%d\n", newCpv, v);
    } else if (slot == 0) {
        Dbg("Error : Can not overwrite the last CPV at RIRS.\n");
        return 1;
    } else {
        *rirs |= 0xFu << (4 * slot);
        --slot;
    }
    *rirs |= (newCpv & 0xF) << (4 * slot);
    Dbg("RIRS = %x\n", *rirs);
    Dbg("###sb2_insertCPV_at_RIRS<-\n");
    return 0;
}

// Retiring the current slot exposes the one below: 0x50000000 becomes 0xF0000000, which reads as
// slot 6 with value 0, that is, no RIRS version. Answers 1 if there was none to retire.
int sb2_deactivateCPV_at_RIRS(selfboot_otp_t* image) {
    uint32_t* rirs = RirsWord(image);
    Dbg("###sb2_deactivateCPV_at_RIRS->\n");
    Dbg("RIRS = %x\n", *rirs);
    unsigned slot = 0, v = 0;
    if (!RirsSlot(*rirs, &slot, &v) || v == 0) return 1;
    *rirs |= 0xFu << (4 * slot);
    Dbg("RIRS = %x\n", *rirs);
    Dbg("###sb2_deactivateCPV_at_RIRS<-\n");
    return 0;
}

int sb_otp_insertCPV(selfboot_otp_t* image, unsigned newCpv, unsigned, uint16_t* state) {
    if (newCpv >= 16) {
        Dbg("ERROR : The minor revision is out of range\n");
        return 1;
    }
    uint16_t cur = 0;
    uint32_t* found = sb_otp_findCPV(image, &cur, state);
    // Answers 0 with the image untouched both when no field was found and when the version is
    // already recorded.
    if (!found || cur == newCpv) return 0;
    // The RIRS word keeps the version while its bits allow it. Otherwise the free descriptor takes
    // it, and since that holds 0, the old value is reset to 0 for the bit check.
    if (*state == kCpvRirsFreeCpd) {
        *state = kCpvRirsConflict;
        if (util_OTP_is0to1(cur, newCpv)) return sb2_insertCPV_at_RIRS(image, newCpv);
        cur = 0;
    }
    const uint32_t* end = image->patch + AreaWords();
    // The descriptor is written before the RIRS version is retired.
    if (*state != kCpvRirsRetired && found != RirsWord(image) && sb2_insertCPV_at_CPD(found, newCpv, cur, end) == 0)
        return *state != kCpvAtCpd ? sb2_deactivateCPV_at_RIRS(image) : 0;
    if (sb2_insertCPV_at_RIRS(image, newCpv) != 0) return 1;
    // The old descriptor is retired only after the RIRS word has accepted the new version.
    if (*state == kCpvAtCpd && found != RirsWord(image)) SetVersion(found, 0xF);
    *state = kCpvRirsConflict;
    return 0;
}

namespace {

// Version slots 1-14 over the two words.
struct VersionSlots {
    uint32_t v2, v1;
    // Slots 1 to 8 are the nibbles of v2 from the bottom up, and 9 to 14 those of v1: slot 10 is
    // bits 4 to 7 of v1.
    unsigned Get(unsigned k) const { return k <= 8 ? v2 >> (4 * (k - 1)) & 0xF : v1 >> (4 * (k - 9)) & 0xF; }
    void Or(unsigned k, unsigned m) {
        if (k <= 8) v2 |= (m & 0xF) << (4 * (k - 1));
        else v1 |= (m & 0xF) << (4 * (k - 9));
    }
    // The highest slot of [first, last] that holds no bit outside m takes it; the slots above it
    // up to `last` are retired.
    bool Recycle(unsigned first, unsigned last, unsigned m) {
        // The first slot must be at least 1, or the unsigned counter would never drop below it.
        // With m = 6 a slot holding 2 or 0 fits, while one holding 1 does not.
        for (unsigned k = last; k >= first; --k)
            if ((Get(k) & ~m) == 0) {
                Or(k, m);
                for (unsigned j = k + 1; j <= last; ++j) Or(j, 0xF);
                return true;
            }
        return false;
    }
};

// Adds bits to the current slot if that gives the new version, else takes the next slot; recycling
// looks for an older slot that can still grow into it.
int StoreMinorRev(uint32_t* base, unsigned m, void (*read)(const uint32_t*, uint16_t*, uint16_t*, uint16_t*)) {
    uint16_t v = 0, p = 0, o = 0;
    read(base, &v, &p, &o);
    if (v == m) return 0;
    const bool reach = util_OTP_is0to1(v, m);
    VersionSlots s{base[1], base[0] & 0xFFFFFF};
    if (p == 0) {
        s.Or(1, m);
    } else if (p == 8) {
        if (reach) s.Or(8, m);
        else if (o == 0) s.Or(9, m);
    } else if (p == 14) {
        // Slot 14 is the last, so a version it cannot grow into forces recycling.
        if (reach) s.Or(14, m);
        else if (o == 0) o = 1;
    } else if (o == 0 || reach) {
        s.Or(reach ? p : p + 1u, m);
    }
    int rc = 0;
    if (o != 0) {
        Dbg("\n store_minorRev: Trying to recycle.\n");
        if (!s.Recycle(9, 14, m)) {
            // No slot from 9 to 14 fits, so all six are retired before slots 1 to 8 are tried.
            s.v1 = 0xFFFFFF;
            if (!s.Recycle(1, 8, m)) rc = 1;
        }
    }
    base[1] = s.v2;
    // The top byte of the first word holds no version slot and is kept as it was.
    base[0] = (base[0] & 0xFF000000u) | s.v1;
    return rc;
}

}  // namespace

int oxb_otp_store_minorRev(uint32_t* base, unsigned minor) { return StoreMinorRev(base, minor, oxb_otp_get_minorRev); }
int zar_otp_store_minorRev(uint32_t* base, unsigned minor) { return StoreMinorRev(base, minor, zar_otp_get_minorRev); }

// Kinds other than Wenrow and Oxbrel, and the silent Wenrow A1, answer kOk without reading the
// OTP.
int util_get_minor_rev_from_OTP() {
    const OtpKind kind = sb2_kind();
    if ((kind != OtpKind::Wenrow || util_isWenrow_A1_Silent()) && kind != OtpKind::Oxbrel) return kOk;
    std::unique_ptr<uint8_t[]> bytes(sb_otp_loadImage());
    if (!bytes) {
        Out(kOutError, "\nCan not read image from OTP\n");
        return kOtpRead;
    }
    uint16_t minor = 0, state = 0;
    if (kind == OtpKind::Wenrow) {
        selfboot_otp_t image;
        sb_otp_loadimage2structure(bytes.get(), &image, sb2_layout()->readBytes);
        sb_otp_findCPV(&image, &minor, &state);
        Nic().otp_minor_rev = minor;
    } else {
        selfboot_oxb_otp_t image;
        oxb_otp_loadimage2structure(bytes.get(), &image, sizeof image.bytes);
        uint32_t base[2];
        std::memcpy(base, image.bytes, sizeof base);
        oxb_otp_get_minorRev(base, &minor, nullptr, nullptr);
    }
    Dbg("util_get_minor_rev_from_OTP: minor rev = %d\n", minor);
    return kOk;
}
