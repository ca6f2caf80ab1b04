// What a self-boot II block is to hold after an upgrade: the programmed block with the file's
// configuration and minor revision merged in and the two patch lists reconciled (every file patch
// present and active, every other one inactive, new ones appended), bits only ever added.
#include <cstring>
#include <vector>

#include "provider/firmware/kv1/nvram/NvramCore.h"
#include "provider/firmware/kv1/nvram/NvramUtil.h"
#include "provider/firmware/selfboot/OtpConfig.h"
#include "provider/firmware/selfboot/OtpCpv.h"
#include "provider/firmware/selfboot/OtpPatch.h"
#include "provider/firmware/selfboot/OtpSynthesis.h"

using namespace kv1;

namespace {

// A block as words: the base, then the patch area from `area`; `capacity` words in all.
struct Words {
    // Not owned: a copied Words still writes to the caller's array.
    uint32_t* w;
    unsigned area, capacity;
    bool wenrow;
    // Words behind the descriptor, not counting the descriptor itself; hence the + 1 wherever a
    // chain is stepped.
    unsigned Length(uint32_t cpd) const { return wenrow ? cpd_length(cpd) : oxb_otp_patchLen(cpd); }
    // Words readable from position i, the descriptor included, capped at 16; 0 once i is past the
    // end, where a plain subtraction would wrap.
    unsigned Avail(unsigned i) const {
        const unsigned left = capacity > i ? capacity - i : 0;
        return left < 16 ? left : 16;
    }
    // Descriptor positions of a chain of `bytes` bytes.
    std::vector<unsigned> Chain(unsigned bytes) const {
        // With area 13, 28 bytes and patches of 2 and 3 words, the positions are 13 and 16, and
        // the walk stops at 20.
        std::vector<unsigned> at;
        for (unsigned i = area; i < area + bytes / 4 && i < capacity; i += Length(w[i]) + 1) at.push_back(i);
        return at;
    }
    bool Active(unsigned i) const { return Avail(i) && sb_otp_isPatchActive(w + i, Avail(i)); }
};

// Bit 2 tells the two patch kinds apart, so an equal number with a different bit 2 is another
// slot.
bool SameSlot(uint32_t a, uint32_t b) { return cpd_number(a) == cpd_number(b) && (a & 4) == (b & 4); }

// The next activation bit; false when the field is spent.
bool Toggle(uint32_t& cpd) {
    // Starting from 0 the field runs 1, 3, 7, 0xF, 0x1F, 0x3F, gaining one bit a step, as OTP
    // requires. The same step serves to activate and to deactivate, so callers must know the
    // patch's state first.
    const unsigned field = cpd_activation(cpd);
    if (field == 0x3F) return false;
    cpd = (cpd & ~(0x3Fu << 16)) | ((field << 1 | 1) & 0x3F) << 16;
    return true;
}
// The way out when the activation field is spent: bits 3-7 are all set, which needs no bit cleared
// whatever they held.
void Retire(uint32_t& cpd) { cpd |= 0x1Fu << 3; }

struct Voice {
    bool wenrow, zarnik, verbose;
    // Oxbrel's lines go to the output channel; Wenrow's to the trace; Zarnik's only when verbose.
    template <class... A>
    void Line(bool always, unsigned flags, const char* format, A... a) const {
        if (wenrow) Dbg(format, a...);
        else if (always || verbose) Out(flags, format, a...);
    }
};

// The patch part of every family; the chain's byte length after it, or -1 when a patch that
// must be appended finds no room.
int Reconcile(Words prog, Words file, unsigned progBytes, unsigned fileBytes, const Voice& v) {
    // The positions are taken before anything is appended, so patches added below are neither
    // matched against later file patches nor deactivated by the last loop.
    const std::vector<unsigned> old = prog.Chain(progBytes), add = file.Chain(fileBytes);
    unsigned next = prog.area + progBytes / 4;
    Dbg(v.wenrow ? "Go to the first available DW at %x\n" : "Go to the first free DW at %x\n", 4 * next);
    std::vector<bool> unmatched(old.size(), true);
    auto append = [&](unsigned f, bool rule3) {
        const unsigned n = file.Length(file.w[f]) + 1;
        // `n` includes the descriptor. With 56 words of capacity and next at 54, a patch with one
        // body word just fits and one with two does not.
        if (next + n > prog.capacity) {
            if (rule3) {
                if (v.wenrow) Dbg(".\nError : Unable to attach the new CPD#%d due to full OTP", cpd_number(file.w[f]));
                else v.Line(!v.zarnik, kOutError, "\nError : Unable to attach the new CPD#%d due to full OTP.\n",
                            cpd_number(file.w[f]));
            } else {
                v.Line(!v.zarnik, kOutError, "\nWarning : Unable to program the #%d patch to OTP", cpd_number(file.w[f]));
            }
            return false;
        }
        if (rule3) {
            if (v.wenrow) Dbg(", and attach the new CPD=%08x", file.w[f]);
            else v.Line(!v.zarnik, kOutPlain, "\nAttach the new CPD=%08x. ", file.w[f]);
        } else {
            Dbg("Program the new patch(#%d) to the OTP memory\n", cpd_number(file.w[f]));
        }
        // A patch cut off by the end of the file's block is copied as far as it goes, yet still
        // takes its full n words in the chain.
        const unsigned words = n <= file.Avail(f) ? n : file.Avail(f);
        std::memcpy(prog.w + next, file.w + f, 4 * words);
        next += n;
        return true;
    };
    auto deactivate = [&](unsigned o, bool rule4) {
        uint32_t& cpd = prog.w[o];
        const uint32_t before = cpd;
        if (Toggle(cpd)) {
            v.Line(false, kOutPlain, rule4 ? "\nDeactivate CPD#%d %08x" : "\nDeactivating the old CPD#%d %08x",
                   cpd_number(before), before);
        } else {
            v.Line(false, kOutPlain,
                   rule4 ? "\nDeactivate CPD#%d %08x by setting idx to 0xf" : "\nDeactivating CPD#%d %08x by setting Idx to 0xf",
                   cpd_number(before), before);
            Retire(cpd);
        }
    };
    // Each file patch is held against the whole old chain. `copy` is a programmed patch equal to
    // it that is, or could be made, active; `rival` is an active patch in the same slot with
    // different content. If OTP holds an active #3 and the file brings another #3, copy stays -1
    // and rival is set: the new one is appended and the old one switched off.
    for (unsigned f : add) {
        int copy = -1, rival = -1;
        for (size_t k = 0; k < old.size(); ++k) {
            const unsigned o = old[k];
            if (!SameSlot(prog.w[o], file.w[f])) continue;
            // Sharing the slot is enough. The last loop is for slots that the file does not
            // mention.
            unmatched[k] = false;
            if (sb_otp_patchEqual(prog.w[o], file.w[f])) {
                copy = static_cast<int>(o);
                if (prog.Active(o)) {
                    Dbg("Rule1\n");
                    continue;
                }
                Dbg("Rule2\n");
                const uint32_t before = prog.w[o];
                if (Toggle(prog.w[o])) {
                    v.Line(false, kOutPlain, "\nActivate CPD#%d %08x", cpd_number(before), before);
                } else {
                    if (v.wenrow) Dbg("Warning : Unable to activate CPD#%d %08x\n", cpd_number(before), before);
                    else v.Line(false, kOutError, "Warning : Unable to activate CPD#%d %08x, trying to add the new patch CPD=%08x\n",
                                cpd_number(before), before, file.w[f]);
                    if (!v.wenrow) Retire(prog.w[o]);
                    // An equal patch that can no longer be switched on is as good as absent;
                    // clearing `copy` makes the code below append a fresh one.
                    copy = -1;
                }
            } else if (prog.Active(o)) {
                rival = static_cast<int>(o);
            }
        }
        if (copy < 0 && rival < 0) {
            Dbg("Rule5\n");
            if (!append(f, false)) return -1;
        } else if (rival >= 0) {
            Dbg("Rule3\n");
            // Whether the rival goes before or after the append affects just the order of the
            // messages: the two steps touch different words, and on -1 both callers drop the
            // working copy.
            if (v.wenrow) deactivate(static_cast<unsigned>(rival), false);
            if (copy < 0 && !append(f, true)) return -1;
            if (!v.wenrow) deactivate(static_cast<unsigned>(rival), false);
            if (copy >= 0 && v.wenrow) Out(kOutPlain, ".");
        } else if (!v.wenrow) {
            Out(kOutPlain, ".");
        }
    }
    for (size_t k = 0; k < old.size(); ++k)
        if (unmatched[k] && prog.Active(old[k])) {
            Dbg("Rule4\n");
            deactivate(old[k], true);
        }
    // Old and appended patches together; deactivated ones keep their room, so the chain does not
    // shrink.
    return static_cast<int>(4 * (next - prog.area));
}

int SynthesizeOther(bool zarnik, int verbose, uint8_t* programmed, uint8_t* fileBytes, unsigned blockBytes, uint32_t* length) {
    const unsigned area = zarnik ? 24 : 21;
    // Everything is merged in copies and `programmed` is overwritten once, after the last step
    // that can fail, so an error return leaves the caller's block as it was.
    std::vector<uint32_t> p(blockBytes / 4), f(blockBytes / 4);
    std::memcpy(p.data(), programmed, blockBytes);
    std::memcpy(f.data(), fileBytes, blockBytes);
    Dbg(zarnik ? "zar_Synthesize :>\n" : "oxb_Synthesize :>\n");
    Dbg("Header part\n");
    uint16_t minor = 0;
    (zarnik ? zar_otp_get_minorRev : oxb_otp_get_minorRev)(f.data(), &minor, nullptr, nullptr);
    if (const int rc = (zarnik ? zar_otp_store_minorRev : oxb_otp_store_minorRev)(p.data(), minor)) return rc;
    oxb_config cfg{};
    if (zarnik) zar_getCfg(f.data(), &cfg);
    else oxb_getCfg(f.data(), &cfg);
    if (const int rc = zarnik ? zar_saveCfg(p.data(), &cfg) : oxb_saveCfg(p.data(), &cfg)) return rc;
    Dbg("Patch part\n");
    uint16_t progBytes = 0, progCount = 0, addBytes = 0, addCount = 0;
    (zarnik ? zar_otp_patchSize : oxb_otp_patchSize)(reinterpret_cast<uint8_t*>(p.data()), &progBytes, &progCount);
    (zarnik ? zar_otp_patchSize : oxb_otp_patchSize)(reinterpret_cast<uint8_t*>(f.data()), &addBytes, &addCount);
    Dbg("patch_len=%x,patch_cnt=%x in OTP\n", progBytes, progCount);
    Dbg("patch_len=%x,patch_cnt=%x in Image\n", addBytes, addCount);
    const unsigned capacity = blockBytes / 4;
    const Voice v{false, zarnik, verbose != 0};
    const int len = Reconcile({p.data(), area, capacity, false}, {f.data(), area, capacity, false}, progBytes, addBytes, v);
    if (len < 0) return 1;
    std::memcpy(programmed, p.data(), blockBytes);
    uint16_t size = 0, count = 0;
    (zarnik ? zar_otp_patchSize : oxb_otp_patchSize)(programmed, &size, &count);
    *length = size;
    return 0;
}

}  // namespace

int sb_otp_SynthesizeImage(selfboot_otp_t* programmed, selfboot_otp_t* file, uint32_t* length, uint16_t* state,
                           int patchesOnly) {
    uint16_t minor = 0;
    *state = 0;
    sb_otp_findCPV(programmed, &minor, state);
    // One word of the patch area is held back unless findCPV reports kCpvAtCpd, so that appended
    // patches cannot use up the room insertCPV may need.
    const unsigned reserve = *state != kCpvAtCpd ? 4 : 0;
    Dbg("Synthesize : RIRS and CPV in OTP = %x\n", minor);
    if (!patchesOnly) {
        sb2_config cfg{};
        sb2_getCfg(file, &cfg);
        // Unlike in SynthesizeOther, the configuration goes straight into the caller's image, so
        // it remains there if a later step fails.
        if (const int rc = sb2_saveCfg(programmed, &cfg)) return rc;
    }
    // Sets bits 31 and 29 and leaves the others, which makes the top nibble 0xA on a block where
    // it was 0.
    programmed->base[0] |= 0xA0000000u;
    uint16_t progBytes = 0, progCount = 0, addBytes = 0, addCount = 0;
    sb_otp_patchSize(reinterpret_cast<uint8_t*>(programmed), &progBytes, &progCount);
    sb_otp_patchSize(reinterpret_cast<uint8_t*>(file), &addBytes, &addCount);
    Dbg("patch_len=%x, patch_cnt=%x in OTP\n", progBytes, progCount);
    Dbg("image_patch_len=%x, image_patch_cnt=%x in Image\n", addBytes, addCount);
    // The new minor revision rides on the file's first descriptor; it is not part of the patch.
    unsigned newMinor = 0;
    if (addCount) {
        newMinor = file->patch[0] >> 12 & 0xF;
        // Left in place, these bits would take part in the comparison with programmed patches and
        // be copied along with the descriptor. The caller's file image is changed, so a second
        // call with it would find a minor revision of 0. A file without patches also gives 0.
        file->patch[0] &= ~0xF000u;
    }
    constexpr unsigned kWords = sizeof(selfboot_otp_t) / 4;
    uint32_t p[kWords], f[kWords];
    std::memcpy(p, programmed, sizeof p);
    std::memcpy(f, file, sizeof f);
    // Counted in words from the start of the block, base included: a patch area of 100 bytes gives
    // 38, or 37 with the reserve. 13 below is the 52-byte base in words.
    const unsigned capacity = (52 + util_get_OTP_max_patch_size() - reserve) / 4;
    const Voice v{true, false, false};
    const int len = Reconcile({p, 13, capacity, true}, {f, 13, capacity, true}, progBytes, addBytes, v);
    if (len < 0) return 1;
    std::memcpy(programmed, p, sizeof p);
    uint16_t size = 0, count = 0;
    sb_otp_patchSize(reinterpret_cast<uint8_t*>(programmed), &size, &count);
    *length = size;
    // Runs after the merged chain is copied back, because it needs the final chain and its size.
    // It gets `state` by pointer, and sb_otp_saveImage reads that afterwards to decide how much to
    // program.
    if (const int rc = sb_otp_insertCPV(programmed, newMinor, size, state)) {
        Out(kOutError, "\nFailed to insert or update the minor revision");
        return rc;
    }
    return 0;
}

int oxb_otp_SynthesizeImage(int verbose, selfboot_oxb_otp_t* programmed, selfboot_oxb_otp_t* file, uint32_t* length) {
    return SynthesizeOther(false, verbose, programmed->bytes, file->bytes, sizeof programmed->bytes, length);
}

int zar_otp_SynthesizeImage(int verbose, selfboot_zar_otp_t* programmed, selfboot_zar_otp_t* file, uint32_t* length) {
    return SynthesizeOther(true, verbose, programmed->bytes, file->bytes, sizeof programmed->bytes, length);
}
