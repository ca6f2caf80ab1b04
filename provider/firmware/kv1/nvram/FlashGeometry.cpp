/*
 * Works out how large the NVRAM part is, whether it is buffered flash, what its page size is and
 * how to describe it, mainly from the flash configuration register. Scattered register bits are
 * packed into a small code, which each chip family looks up in tables of its own, so the same code
 * can stand for different parts. Sizes that a table cannot settle come from a probe that briefly
 * overwrites NVRAM words and looks for address wrap-around. The register is read afresh for the
 * selected device by the calls that need it, so the right device must be selected first. The
 * address converters rest on the page size, and the printed description uses a separate set of
 * text tables keyed by the same codes.
 */
#include "provider/firmware/kv1/nvram/FlashGeometry.h"

#include <algorithm>
#include <initializer_list>
#include <utility>
#include <vector>

#include "provider/firmware/kv1/nvram/ChipTests.h"
#include "provider/firmware/kv1/nvram/NvramCore.h"
#include "provider/firmware/kv1/nvram/NvramUtil.h"

void Output(unsigned flags, const char* format, ...);
void StdoutPrint(const char* format, ...);

using namespace kv1;
using hxchip::Family;

// Switches the selected device for the lifetime of the object. An index at or beyond the device
// count returns before anything is saved or switched.
ChangeCurSel::ChangeCurSel(unsigned index) {
    const Kv1GlobalVars& g = gpNvm->m_global_vars;
    if (index >= *g.g_nQarnNics) return;
    // The old selection has to be read before SetSelectedNIC changes it, or the destructor would
    // restore the new one.
    previous_ = *g.g_uCurSel;
    // Set only when the switch returned 0, so a failed switch does not make the destructor select
    // again.
    restore_ = SetSelectedNIC(index) == 0;
}

// Puts the earlier selection back if the constructor changed it. A destructor has no result to
// return, so a failed restore is reported as an error line.
ChangeCurSel::~ChangeCurSel() {
    if (restore_ && SetSelectedNIC(previous_) != 0)
        Output(kOutError, "Failed to restore back to the old device selection\r\n");
    restore_ = false;
}

// Returns 1 on success and 0 on failure, the reverse of the 0-for-success codes used by the probes
// here. Callers in this file give the register no meaning after a 0.
int GetFlashCFG1(unsigned* value) {
    const uint32_t rc = RegRead(kFlashCfg1, value);
    if (rc == 0) return 1;
    Dbg("GetFlashCFG1() HxapiReadNicMem() failed %lu(%s)\r\n", static_cast<unsigned long>(rc),
        Nic().adapter_info.info.title);
    return 0;
}

// Packs six register bits into a code from 0 to 63. Register bits 1, 0, 24, 25, 22 and 23 become
// code bits 0 to 5, so the two lowest register bits swap places. For example 0x03000002 has bits
// 1, 24 and 25 set and gives 1 + 4 + 8 = 13. The tables below are keyed by this order, so changing
// it would break them together.
unsigned tessmorNvEnc(unsigned r) {
    return (r >> 1 & 1u) | (r & 1u) << 1 | (r >> 24 & 1u) << 2 | (r >> 25 & 1u) << 3 |
           (r >> 22 & 1u) << 4 | (r >> 23 & 1u) << 5;
}

// Keeps the four low code bits, which drops register bits 22 and 23. A register whose full code is
// 27 therefore counts as 11.
unsigned quorvelNvEnc(unsigned r) { return tessmorNvEnc(r) & 0xF; }

namespace {

constexpr int kEeprom = -1;  // no size in the table: the caller finds it elsewhere
constexpr int kProbe = -2;   // the aliasing probe decides
// These must stay below kProbe, because SizeFrom passes a smaller value on to ZarnikProbe, which
// picks its addresses by it.
constexpr int kProbeZarnikA5 = -3, kProbeZarnikA9 = -4, kProbeZarnikA45 = -5, kProbeZarnikB = -6;

using Codes = std::vector<unsigned>;
// Maps a group of codes to one result: a size in bytes, or one of the negative markers above.
struct SizeRow {
    int size;
    Codes codes;
};

enum class Channel { Output, Debug, Stdout };

// What SizeFrom needs to know about one family. Rows are searched in order and the first one
// listing the code wins, so a code should appear in a single row.
struct SizeTable {
    std::vector<SizeRow> rows;
    bool lockout;
    Codes noLockout;     // codes whose size is never bounded by the lockout
    const char* invalid; // the family's error line (register, code)
    Channel channel;
    bool fourBit = false;
};

// The format comes from the family's table and is given the register first and the code second, so
// each `invalid` text needs exactly two integer conversions in that order.
void Report(Channel ch, const char* format, unsigned reg, unsigned code) {
    switch (ch) {
        case Channel::Output: Out(kOutError, format, reg, code); break;
        case Channel::Debug: Dbg(format, reg, code); break;
        case Channel::Stdout: StdoutPrint(format, reg, code); break;
    }
}

bool Listed(const Codes& codes, unsigned code) {
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

int ZarnikProbe(int which);

// Turns the register into a size in bytes. A table size may be replaced by the lockout boundary,
// while the EEPROM marker and probed sizes return earlier and skip that step. An unlisted code is
// reported on the family's channel and gives kInvalidStrapSize.
int SizeFrom(const SizeTable& t, unsigned reg) {
    const unsigned code = t.fourBit ? quorvelNvEnc(reg) : tessmorNvEnc(reg);
    for (const SizeRow& row : t.rows) {
        if (!Listed(row.codes, code)) continue;
        int size = row.size;
        if (size == kEeprom) return kEeprom;
        if (size == kProbe) {
            // Starts at 0 because the probe writes its result only when it sees the address wrap.
            // If the probe itself fails, 0x40000 is used instead.
            unsigned probed = 0;
            return nvram_size_for_flash_4m_or_more(&probed) == 0 ? static_cast<int>(probed) : 0x40000;
        }
        if (size < kProbe) return ZarnikProbe(size);
        // The lockout counts only when its state was read successfully and is enabled. If the
        // query fails, the size from the table stands.
        int enabled = 0;
        if (t.lockout && !Listed(t.noLockout, code) && util_nvLockout(&enabled) == 0 && enabled)
            size = static_cast<int>(util_nvBoundary(code));
        return size;
    }
    Report(t.channel, t.invalid, reg, code);
    return kInvalidStrapSize;
}

// Fendrak and Lumbrek share one table and differ only in the error line.
const SizeTable& FendrakTable(bool lumbrek) {
    // This table must be initialized before the next one, which copies its rows. Function-local
    // statics are set up in the order control reaches them, on the first call.
    static const SizeTable fendrak{
        {{0x20000, {2, 6, 8, 20, 22, 24, 26, 28, 29, 30}}, {0x40000, {21, 23, 25, 27}},
         {kProbe, {3, 7, 9}}, {kEeprom, {10, 11}}},
        true, {}, "Invalid FENDRAK flash mode (0x7014=%x, Table Enc=%x)\n", Channel::Stdout};
    static const SizeTable lumbrekTable{fendrak.rows, true, {},
                                   "Invalid LUMBREK flash mode (0x7014=%x, Table Enc=%x)\n",
                                   Channel::Stdout};
    return lumbrek ? lumbrekTable : fendrak;
}

// Aliasing probe: a part answers an address beyond its size with the word at that address
// modulo the size. Saved words go back wherever a probe wrote, as far as the part lets us.
struct Probe {
    // Zeroing these addresses rules out old contents that happen to equal the marker. Addresses in
    // `readOnly` are spared the write, so their answer depends on what is stored there.
    std::vector<uint32_t> written;   // probe addresses written with 0 first
    std::vector<uint32_t> readOnly;  // probe addresses only read
};

constexpr uint32_t kMarker = 0x55AA6789;

// Runs the probe; `found` is the first address reading the marker (0: none). Result 0, 4 (read)
// or 18 (write).
int RunProbe(const Probe& p, const std::vector<const char*>& lines, uint32_t& found,
             bool addressInLine) {
    found = 0;
    uint32_t saved0 = 0;
    // Every original word is read before the first write. A failure up to this point can return at
    // once, since nothing has been changed yet.
    std::vector<uint32_t> saved(p.written.size(), 0);
    if (NvRead(0, &saved0, 1) != 0) return kNvramReadFailed;
    for (size_t i = 0; i < p.written.size(); ++i)
        if (NvRead(p.written[i], &saved[i], 1) != 0) return kNvramReadFailed;

    // Puts back the probed words below the given address, or all of them for 0, and then word 0.
    // Word 0 goes last because a write to an aliased address may land on it. Results of these
    // writes are not checked, so a failed restore does not change what RunProbe returns.
    auto restore = [&](uint32_t below) {
        for (size_t i = 0; i < p.written.size(); ++i)
            if (below == 0 || p.written[i] < below) NvWrite(p.written[i], &saved[i], 1);
        NvWrite(0, &saved0, 1);
    };

    const uint32_t zero = 0;
    // The zeros must go in before the marker. On a part smaller than a probe address the zero
    // lands on word 0, and in the reverse order it would wipe out the marker being looked for.
    for (uint32_t a : p.written)
        if (NvWrite(a, &zero, 1) != 0) {
            restore(0);
            return kUpdateFailed;
        }
    const uint32_t marker = kMarker;
    // The marker is stored as the word reads back, whatever the byte order.
    if (NvWrite(0, &marker, 1) != 0) {
        restore(0);
        return kUpdateFailed;
    }
    // Addresses are read in this combined order, and `lines` is indexed the same way, so it needs
    // one format per address. Both lists must ascend, with the read-only addresses above the
    // written ones, for the first match to be the smallest.
    std::vector<uint32_t> order = p.written;
    order.insert(order.end(), p.readOnly.begin(), p.readOnly.end());
    // On a 0x80000-byte part, 0x40000 reads back its own zero while 0x80000 wraps to word 0 and
    // shows the marker, so `found` becomes 0x80000. 0x100000 wraps as well, but `found` is already
    // set. The loop still reads the remaining addresses so that each gets its debug line.
    for (size_t i = 0; i < order.size(); ++i) {
        uint32_t v = 0;
        if (NvRead(order[i], &v, 1) != 0) {
            restore(0);
            return kNvramReadFailed;
        }
        if (addressInLine)
            Dbg(lines[i], order[i], v);
        else
            Dbg(lines[i], v);
        if (!found && v == kMarker) found = order[i];
    }
    // Addresses from `found` upwards wrapped onto word 0 and hold nothing of their own, so only
    // the words below it are written back. With nothing found, every written address is a real
    // location and all are restored.
    restore(found);
    return kOk;
}

// Selects probe addresses for one of the Zarnik markers, runs the probe and returns the size in
// bytes. A failed read or write is reported and returned as -1, the same value as kEeprom.
int ZarnikProbe(int which) {
    Probe p;
    std::vector<const char*> lines;
    bool withAddress = true;
    // The size reported when no probed address shows the marker. Cases that start probing at
    // 0x200000 raise it to that value.
    uint32_t fallback = 0x40000;
    switch (which) {
        case kProbeZarnikA5:
            p = {{0x40000, 0x400000}, {0x800000}};
            lines = {"\nnvram_size_zarnik,%x(2M)=%8x", " %x(32M)=%8x", " %x(64M)=%8x "};
            break;
        case kProbeZarnikA9:
            p = {{0x40000}, {0x200000}};
            lines = {"\nnvram_size_zarnik,%x(2M)=%8x", " %x(16M)=%8x"};
            break;
        case kProbeZarnikA45:
            p = {{0x200000}, {0x400000}};
            lines = {"\nnvram_size_zarnik,0x200000(16M)=%8x", " 0x400000(32M)=%8x"};
            // These two formats spell out the address and have a single conversion. Passing the
            // address as well would print it in place of the word that was read.
            withAddress = false;
            fallback = 0x200000;
            break;
        default:
            p = {{0x200000, 0x400000}, {}};
            lines = {"\nnvram_size_zarnik,%x(2M)=%8x", " %x(32M)=%8x"};
            fallback = 0x200000;
            break;
    }
    uint32_t found = 0;
    const int rc = RunProbe(p, lines, found, withAddress);
    if (rc == kNvramReadFailed) Out(kOutError, "Failed to read NVRAM!\r\n");
    if (rc == kUpdateFailed) Out(kOutError, "Failed to write NVRAM!\r\n");
    if (rc != kOk) return -1;
    return static_cast<int>(found ? found : fallback);
}

}  // namespace

// Probes at 0x40000, 0x80000 and 0x100000 bytes, which are 2, 4 and 8 Mbit. `*size` is written
// only when an address wraps, so the caller must initialize it and cannot take a result of 0 as
// proof that a size was found.
int nvram_size_for_flash_4m_or_more(unsigned* size) {
    const Probe p{{0x40000, 0x80000, 0x100000}, {}};
    const std::vector<const char*> lines = {
        "\nnvram_size_for_flash_4m_or_more: \nAt 0x40000(2M) = %8x\n", "At 0x80000(4M) = %8x\n",
        "At 0x100000(8M) = %8x\n"};
    uint32_t found = 0;
    const int rc = RunProbe(p, lines, found, false);
    if (rc == kNvramReadFailed) Out(kOutError, "Failed to read NVRAM!\r\n");
    if (rc == kUpdateFailed) Out(kOutError, "Failed to write NVRAM!\r\n");
    if (rc == kOk && found) *size = found;
    return rc;
}

// Uses the four-bit code, so register bits 22 and 23 have no influence. The three listed codes
// share one size, and the lockout is not consulted.
int nvram_size_quorvel(unsigned reg) {
    static const SizeTable t{{{0x20000, {11, 14, 15}}}, false, {},
                             "Invalid QUORVEL nvram mode (0x7014=%x, Table Enc=%x)\n", Channel::Output, true};
    return SizeFrom(t, reg);
}

// The listed codes yield -1 instead of a size, leaving the caller to find it. Other codes are
// reported as invalid.
int nvram_size_pelk(unsigned reg) {
    static const SizeTable t{{{kEeprom, {8, 12, 13, 15}}}, false, {},
                             "Invalid PELK nvram mode (0x7014=%x, Table Enc=%x)\n", Channel::Output};
    return SizeFrom(t, reg);
}

// Code bit 5, which is register bit 23, often leaves the size unchanged: 0 and 32 both give
// 0x80000, and 11 and 43 both give 0x200000. Codes 16, 17, 24 and 28 have no such counterpart in
// the table.
int nvram_size_draveth(unsigned reg) {
    static const SizeTable t{{{0x80000, {0, 8, 32, 40}},
                              {0x100000, {1, 9, 33, 41}},
                              {0x200000, {2, 11, 34, 43}},
                              {0x40000, {3, 10, 35, 42}},
                              {0x20000, {4, 12, 16, 17, 24, 28, 36, 44}}},
                             true, {}, "Invalid DRAVETH flash mode (0x7014=%x, Table Enc=%x)\n",
                             Channel::Debug};
    return SizeFrom(t, reg);
}

// Codes cannot be carried over between families. Code 11 is 0x80000 here, 0x40000 for Tessmor and
// 0x20000 for Pomvar.
int nvram_size_kelvane(unsigned reg) {
    static const SizeTable t{{{0x10000, {3, 6}},
                              {0x80000, {11, 18, 26, 30}},
                              {0x20000, {14, 16, 24, 28}},
                              {0x40000, {17, 25, 29}},
                              {kEeprom, {8, 12, 61, 63}}},
                             true, {}, "Invalid KELVANE flash mode (0x7014=%x, Table Enc=%x)\n",
                             Channel::Output};
    return SizeFrom(t, reg);
}

int nvram_size_tessmor(unsigned reg) {
    static const SizeTable t{{{0x10000, {2, 3, 6}},
                              {0x20000, {10, 14, 16, 20, 24}},
                              {0x40000, {11, 17, 21, 25}},
                              {0x80000, {18, 22, 26}},
                              {kEeprom, {0, 8}}},
                             true, {}, "Invalid Tessmor flash mode (0x7014=%x, Table Enc=%x)\n",
                             Channel::Output};
    return SizeFrom(t, reg);
}

int nvram_size_oxbrel(unsigned reg) {
    static const SizeTable t{{{0x20000, {16, 24, 28}},
                              {0x40000, {17, 25, 29}},
                              {0x80000, {18, 26, 30}},
                              {kEeprom, {8, 12, 13, 15}}},
                             false, {}, "Invalid Oxbrel nvram mode (0x7014=%x, Table Enc=%x)\n",
                             Channel::Output};
    // Code 0, which the text table calls OTP, is settled before the table lookup because its
    // answer depends on the chip and on use_nvram. It gives 0x100 bytes on a matching chip that
    // does not use NVRAM and -1 otherwise. Without this step it would be reported as an invalid
    // code.
    if (tessmorNvEnc(reg) == 0) return (util_isOxbrel() || util_isOxbrelC0()) && !Nic().use_nvram ? 0x100 : -1;
    return SizeFrom(t, reg);
}

int nvram_size_pomvar(unsigned reg) {
    static const SizeTable t{{{0x10000, {2, 3, 6}},
                              {0x20000, {11, 14, 16, 24, 28}},
                              {0x40000, {17, 25, 29}},
                              {0x80000, {18, 26, 30}},
                              {kEeprom, {8, 12, 13, 15}}},
                             false, {}, "Invalid POMVAR nvram mode (0x7014=%x, Table Enc=%x)\n",
                             Channel::Output};
    // Code 0 is handled ahead of the table as for Oxbrel, but here the size is 0xA0 bytes and
    // applies to Wenrow alone.
    if (tessmorNvEnc(reg) == 0) return util_isWenrow() && !Nic().use_nvram ? 0xA0 : -1;
    return SizeFrom(t, reg);
}

int nvram_size_fendrak(unsigned reg) { return SizeFrom(FendrakTable(false), reg); }
int nvram_size_lumbrek(unsigned reg) { return SizeFrom(FendrakTable(true), reg); }

int nvram_size_gorrim(unsigned reg) {
    static const SizeTable t{{{0x20000, {4, 8, 12, 36, 40, 52, 56, 60, 61, 62}},
                              {0x40000, {5, 9, 13, 37, 41, 53, 57}},
                              {0x80000, {6, 10, 14, 38, 42, 54, 58}},
                              {0x100000, {7, 11, 15, 43, 55, 59}},
                              {kEeprom, {2, 3}}},
                             true, {}, "Invalid GORRIM flash mode (0x7014=%x, Table Enc=%x)\n",
                             Channel::Stdout};
    return SizeFrom(t, reg);
}

// Codes 5, 9, 13 and 45 are sized by probing, so a call with one of them writes to NVRAM. Codes 60
// to 62 keep 0x200000 even while the lockout is enabled.
int nvram_size_zarnik(unsigned reg) {
    static const SizeTable t{{{0x20000, {4, 8, 12, 32, 36, 40, 52, 56}},
                              {0x40000, {33, 37, 41, 53, 57}},
                              {0x80000, {34, 38, 42, 54, 58}},
                              {0x100000, {35, 43, 55, 59}},
                              {0x200000, {60, 61, 62}},
                              {kProbeZarnikA5, {5}},
                              {kProbeZarnikA9, {9, 13}},
                              {kProbeZarnikA45, {45}},
                              {kEeprom, {0, 6, 7}}},
                             true, {60, 61, 62}, "Invalid ZARNIK flash mode (0x7014=%x, Table Enc=%x)\n",
                             Channel::Stdout};
    return SizeFrom(t, reg);
}

// Several codes differ from nvram_size_zarnik: 0 is a fixed 0x40000 instead of -1, 9 and 13 give
// -1 instead of a probe, and 60 is probed instead of fixed. The exemption from the lockout is gone
// too, so 61 and 62 can be cut to the boundary.
int nvram_size_zarnik_B0(unsigned reg) {
    static const SizeTable t{{{0x40000, {0, 1, 33, 37, 41, 53, 57}},
                              {0x20000, {4, 8, 12, 32, 36, 40, 52, 56}},
                              {0x80000, {34, 38, 42, 54, 58}},
                              {0x100000, {35, 43, 55, 59}},
                              {0x200000, {61, 62}},
                              {kProbeZarnikB, {45, 60}},
                              {kEeprom, {9, 13, 15}}},
                             true, {}, "Invalid ZARNIK flash mode (0x7014=%x, Table Enc=%x)\n",
                             Channel::Stdout};
    return SizeFrom(t, reg);
}

// ---- access method and buffering ----------------------------------------------------------

int FlashIsSupported() { return util_isQ846_or_later() ? 1 : 0; }

// Sets `*old` to 1 when the old access method applies. The listed families are decided by
// FlashIsSupported alone, and others that support the new method by register bit 31. A return of 0
// means the register could not be read and `*old` was left as it was.
int FlashOldMethod(int* old) {
    switch (SelectedFamily()) {
        case Family::Draveth: case Family::Kelvane: case Family::Pomvar: case Family::PomvarLite:
        case Family::Wenrow: case Family::Pelk: case Family::Fendrak: case Family::Lumbrek:
        case Family::Gorrim: case Family::Oxbrel: case Family::OxbrelC0: case Family::Zarnik:
            *old = FlashIsSupported() ? 0 : 1;
            return 1;
        default: break;
    }
    if (!FlashIsSupported()) {
        *old = 1;
        return 1;
    }
    unsigned reg = 0;
    if (!GetFlashCFG1(&reg)) return 0;
    *old = (reg >> 31) & 1;
    return 1;
}

namespace {

enum class FlashKind { NonBuffered, AtBuffered, Buffered };

// Codes a row names, or every code but the listed ones.
struct CodeRule {
    // Takes precedence over the other two fields. Without it, an empty list matches no code when
    // `allBut` is false and every code when it is true, as in the Draveth row.
    bool never;
    bool allBut;
    Codes codes;
    bool Matches(unsigned code) const {
        if (never) return false;
        return allBut ? !Listed(codes, code) : Listed(codes, code);
    }
};
const CodeRule kNever{true, false, {}};

// One rule per question. The columns are looked up independently, so a code may match more than
// one: Draveth code 16 is both AT-buffered and buffered.
struct FlashRow {
    CodeRule nonBuffered, atBuffered, buffered;
};

// Answers one of the three buffering questions through `*flag`. The return value is 1 when an
// answer was given and 0 when the register read failed, in which case `*flag` is untouched.
int FlashTest(FlashKind kind, int* flag) {
    int old = 0;
    // With the old access method, or when the method cannot be determined, the answer is a plain
    // no to whichever question was asked, and the call still counts as successful.
    if (!FlashOldMethod(&old) || old) {
        *flag = 0;
        return 1;
    }
    unsigned reg = 0;
    if (!GetFlashCFG1(&reg)) return 0;
    const unsigned code = tessmorNvEnc(reg);
    const Family f = SelectedFamily();
    const bool zarnikA = f == Family::Zarnik && util_isAx();
    const bool zarnikB = f == Family::Zarnik && util_isBx();
    static const FlashRow zarnikBRow{kNever, {false, false, {4, 5, 36, 37, 38, 52, 53, 54, 55, 60}},
                                     {false, true, {9, 13, 15}}};
    // Reuses the AT-buffered rule of the row above, which therefore has to be declared first.
    static const FlashRow zarnikARow{kNever, zarnikBRow.atBuffered, {false, true, {0, 6, 7}}};
    static const FlashRow gorrim{kNever, {false, false, {4, 5, 6, 7, 36, 37, 38, 52, 53, 54, 55, 60}},
                                 {false, true, {0, 2, 3}}};
    static const FlashRow fendrak{kNever, {false, false, {6, 7, 20, 21, 22, 23, 28}},
                                  {false, true, {0, 10, 11}}};
    static const FlashRow draveth{kNever, {false, false, {4, 16, 17, 36}}, {false, true, {}}};
    static const FlashRow kelvane{{false, false, {6, 14}}, {false, false, {3, 11, 28, 29, 30}},
                                  {false, false, {3, 11, 24, 25, 26, 28, 29, 30}}};
    static const FlashRow oxbrel{kNever, {false, false, {16, 17, 18, 28, 29, 30}},
                                 {false, true, {0, 8, 12, 13}}};
    static const FlashRow pomvarWenrow{{false, false, {6, 14}}, {false, false, {3, 11, 16, 17, 18, 28, 29, 30}},
                                       {false, false, {3, 16, 17, 18, 24, 25, 26, 28, 29, 30}}};
    static const FlashRow pomvar{{false, false, {6, 14}}, {false, false, {3, 11, 28, 29, 30}},
                                 {false, false, {3, 24, 25, 26, 28, 29, 30}}};
    // Answers no to all three questions, in line with the size table, which has no flash sizes for
    // this family.
    static const FlashRow pelk{kNever, kNever, kNever};
    static const FlashRow quorvel{{false, true, {11, 14, 15}}, {false, false, {11}},
                                  {false, false, {11, 14, 15}}};

    const FlashRow* row = nullptr;
    if (zarnikB) row = &zarnikBRow;
    else if (zarnikA) row = &zarnikARow;
    else if (f == Family::Gorrim) row = &gorrim;
    else if (f == Family::Lumbrek || f == Family::Fendrak) row = &fendrak;
    else if (f == Family::Draveth) row = &draveth;
    else if (f == Family::Kelvane) row = &kelvane;
    else if (f == Family::Oxbrel || f == Family::OxbrelC0) row = &oxbrel;
    else if (util_isPomvar()) row = util_isWenrow() ? &pomvarWenrow : &pomvar;
    else if (f == Family::Pelk) row = &pelk;
    else if (f == Family::Quorvel) row = &quorvel;
    // A Zarnik that is neither Ax nor Bx borrows the Bx row for two of the questions. The buffered
    // question is left to the register bits further down.
    if (f == Family::Zarnik && !zarnikA && !zarnikB && kind != FlashKind::Buffered) row = &zarnikBRow;

    if (row) {
        // Quorvel's row lists four-bit codes. With the full code, a set register bit 22 or 23
        // would push the value past 15 and match none of them.
        const unsigned c = f == Family::Quorvel ? quorvelNvEnc(reg) : code;
        const CodeRule& rule = kind == FlashKind::NonBuffered ? row->nonBuffered
                               : kind == FlashKind::AtBuffered ? row->atBuffered
                                                               : row->buffered;
        *flag = rule.Matches(c) ? 1 : 0;
        return 1;
    }
    // Chips without a row are judged by raw register bits. For Q0xx, 0x02000003 is buffered, while
    // 0x00000003 and 0x03000001 are non-buffered. For the rest the two lowest bits decide: 3 means
    // buffered and 1 non-buffered. The AT-buffered and buffered questions get the same answer
    // here.
    const bool bit25 = (reg >> 25 & 1) != 0;
    if (util_isQ0xx()) {
        if (kind == FlashKind::NonBuffered)
            *flag = ((reg & 3) == 3 && !bit25) || (reg & 0x3000003) == 0x3000001;
        else
            *flag = (reg & 3) == 3 && bit25;
        return 1;
    }
    *flag = kind == FlashKind::NonBuffered ? (reg & 3) == 1 : (reg & 3) == 3;
    return 1;
}

}  // namespace

int IsNonBufferedFlash(int* flag) { return FlashTest(FlashKind::NonBuffered, flag); }
int IsATBufferedFlash(int* flag) { return FlashTest(FlashKind::AtBuffered, flag); }
int IsBufferedFlash(int* flag) { return FlashTest(FlashKind::Buffered, flag); }

// Returns 264 unless the register can be read and the chip is one that encodes its page size. On
// those chips register bits 28 to 30 index the table, whose last three entries are also 264. There
// is no failure result, so a failed read looks like a 264-byte page.
int nvram_BufferedFlashPageSize() {
    unsigned reg = 0;
    int size = 264;
    if (GetFlashCFG1(&reg)) {
        const Family f = SelectedFamily();
        const bool coded = util_isTS_C2_23() || f == Family::Draveth || f == Family::Fendrak ||
                           f == Family::Lumbrek || f == Family::Gorrim || f == Family::Zarnik ||
                           f == Family::Oxbrel || f == Family::OxbrelC0;
        if (coded) {
            static constexpr int kSizes[8] = {256, 512, 1024, 2048, 4096, 264, 264, 264};
            size = kSizes[reg >> 28 & 7];
        }
    }
    Dbg("Page size = %d\n", size);
    return size;
}

// Pages of 264 bytes start 512 bytes apart in physical addresses, while logical addresses run on
// without gaps. Physical 522 is page 1, offset 10, and becomes 264 + 10 = 274. The offset within a
// page must be below 264: physical 264 would give the same result as 512, the start of the next
// page. With other page sizes the address is unchanged.
unsigned FlashPhysicalToLogicalAddress(unsigned a) {
    if (nvram_BufferedFlashPageSize() != 264) return a;
    return (a >> 9) * 264 + (a & 0x1FF);
}

// The inverse of the conversion above: logical 274 is page 1, offset 10, and becomes 512 + 10 =
// 522. Each call reads the register again through the page size lookup.
unsigned FlashLogicalToPhysicalAddress(unsigned a) {
    if (nvram_BufferedFlashPageSize() != 264) return a;
    return (a / 264) * 512 + a % 264;
}

// ---- printed description --------------------------------------------------------------------

namespace {

using PartTexts = std::vector<std::pair<unsigned, const char*>>;

const PartTexts& TessmorParts() {
    static const PartTexts t = {
        {0, "device: EEPROM - 64KHz"},
        {2, "device: Flash - SST25VF512 (no buffer) - 512 Kbit"},
        {3, "device: Flash - AT25F512 (no buffer) - 512 Kbit"},
        {6, "device: Flash - ST M25P05A (no buffer) - 512 Kbit"},
        {8, "device: EEPROM - 376KHz"},
        {10, "device: Flash - SST45VF010 (no buffer) - 1 Mbit"},
        {11, "device: Flash - AT45KSX021B (with buffer) - 2 Mbit"},
        {14, "device: Flash - ST (no buffer) - 1 Mbit"},
        {16, "device: Flash - SA25F010 (with buffer) - 1 Mbit"},
        {17, "device: Flash - SA25F020 (with buffer) - 2 Mbit"},
        {18, "device: Flash - SA25F040 (with buffer) - 4 Mbit"},
        {20, "device: Flash - SST25VF010 (with buffer) - 1 Mbit"},
        {21, "device: Flash - SST25VF020 (with buffer) - 2 Mbit"},
        {22, "device: Flash - SST25VF040 (with buffer) - 4 Mbit"},
        {24, "device: Flash - STMP45PE10 (with buffer) - 1 Mbit"},
        {25, "device: Flash - STMP45PE20 (with buffer) - 2 Mbit"},
        {26, "device: Flash - STMP45PE40 (with buffer) - 4 Mbit"},
    };
    return t;
}

const char* TextOf(const PartTexts& t, unsigned code) {
    for (const auto& [c, text] : t)
        if (c == code) return text;
    return nullptr;
}

// Copies the entries for the given codes, in the order of `codes`. A code missing from the source
// is dropped silently, so a mistyped one shows up later as an invalid flash mode.
PartTexts Pick(const PartTexts& from, const Codes& codes) {
    PartTexts out;
    for (unsigned c : codes)
        if (const char* s = TextOf(from, c)) out.push_back({c, s});
    return out;
}

PartTexts Join(std::initializer_list<PartTexts> parts) {
    PartTexts out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Built on first use and borrows entries from TessmorParts. Going through that function guarantees
// the source table exists by then, whichever is called first.
const PartTexts& KelvaneParts() {
    static const PartTexts t = Join({
        {{0, "NVRAM Auto Config, Retry on Failure"},
         {1, "NVRAM Auto Config, Give up on Failure"},
         {3, "device: Flash - AT25F512 (no buffer) - 512 Kbit"},
         {6, "device: Flash - ST M25P05A (no buffer) - 512 Kbit"},
         {8, "device: EEPROM - Microchip 24LC0X - 376KHz"},
         {11, "device: Flash - AT45KSX021B (with buffer) - 4 Mbit"},
         {12, "device: EEPROM - Microchip 24LC0X - 64KHz"},
         {14, "device: Flash - ST M25P10A (no buffer) - 1 Mbit"}},
        Pick(TessmorParts(), {16, 17, 18, 24, 25, 26}),
        {{28, "device: Flash - AT45KSX011B (with buffer) - 1 Mbit"},
         {29, "device: Flash - AT45KSX021B (with buffer) - 2 Mbit"},
         {30, "device: Flash - AT45KSX041B/AT45KSX021B (with buffer) - 4 Mbit"},
         {61, "device: EEPROM - 376KHz"},
         {63, "device: EEPROM - 64KHz"}},
    });
    return t;
}

const PartTexts& FendrakParts() {
    static const PartTexts t = {
        {2, "device: Flash - STM45PE10 (with buffer) - 1 Mbit "},
        {3, "device: Flash - STM45PE20 (with buffer) - 2 Mbit"},
        {6, "device: Flash - AT45DB011D (with buffer) - 1 Mbit"},
        {7, "device: Flash - AT45DB021D (with buffer) - 2 Mbit"},
        {8, "device: Flash - STM25PE10 (with buffer) - 1 Mbit"},
        {9, "device: Flash - STM25PE20 (with buffer) - 2 Mbit"},
        {10, "device: ATMEL EEPROM - KHz"},
        {11, "device: Microchip EEPROM - KHz"},
        {20, "device: Flash - AT45DB011B (with buffer) - 1 Mbit (auto)"},
        {21, "device: Flash - AT45DB021B (with buffer) - 2 Mbit (auto)"},
        {22, "device: Flash - AT45DB011D (with buffer) - 1 Mbit (auto)"},
        {23, "device: Flash - AT45DB021D (with buffer) - 2 Mbit (auto)"},
        {24, "device: Flash - STM25PE10 (with buffer) - 1 Mbit (auto)"},
        {25, "device: Flash - STM25PE20 (with buffer) - 2 Mbit (auto)"},
        {26, "device: Flash - STM45PE10 (with buffer) - 1 Mbit (auto)"},
        {27, "device: Flash - STM45PE20 (with buffer) - 2 Mbit (auto)"},
        {28, "device: Flash - AT45USPT (with buffer) -  1 Mbit (auto)"},
        {29, "device: Flash - ST25USPT (with buffer) -  1 Mbit (auto)"},
        {30, "device: Flash - ST45USPT (with buffer) -  1 Mbit (auto)"},
    };
    return t;
}

// Codes up to 28 carry the "(auto)" texts, and the codes from 32 up name parts without it.
const PartTexts& DravethParts() {
    static const PartTexts t = {
        {0, "device: Flash - AT45DB041D (with buffer) - 4 Mbit (auto)"},
        {1, "device: Flash - AT45DB081D (with buffer) - 8 Mbit (auto)"},
        {2, "device: Flash - AT45DB161D (with buffer) - 16 Mbit (auto)"},
        {3, "device: Flash - AT45DB021D (with buffer) - 2 Mbit (auto)"},
        {4, "device: Flash - AT45DB011B/D (with buffer) - 1 Mbit (auto)"},
        {8, "device: Flash - STMP25PE40 (with buffer) - 4 Mbit (auto)"},
        {9, "device: Flash - STMP25PE80 (with buffer) - 8 Mbit (auto)"},
        {10, "device: Flash - STMP25PE20 (with buffer) - 2 Mbit (auto)"},
        {11, "device: Flash - STMP25PE16 (with buffer) - 16 Mbit (auto)"},
        {12, "device: Flash - STM45PE10 (with buffer) - 1 Mbit (auto)"},
        {16, "device: Flash - AT26USPT  -  1 Mbit (auto)"},
        {17, "device: Flash - AT45USPT (with buffer) -  1 Mbit (auto)"},
        {24, "device: Flash - ST25USPT (with buffer) -  1 Mbit (auto)"},
        {28, "device: Flash - ST45USPT (with buffer) -  1 Mbit (auto)"},
        {32, "device: Flash - AT45DB041D (with buffer) - 4 Mbit"},
        {33, "device: Flash - AT45DB081D (with buffer) - 8 Mbit"},
        {34, "device: Flash - AT45DB161D (with buffer) - 16 Mbit"},
        {35, "device: Flash - AT45DB021D (with buffer) - 2 Mbit"},
        {36, "device: Flash - AT45DB011B/D (with buffer) - 1 Mbit"},
        {40, "device: Flash - STMP25PE40 (with buffer) - 4 Mbit"},
        {41, "device: Flash - STMP25PE80 (with buffer) - 8 Mbit"},
        {42, "device: Flash - STMP25PE20 (with buffer) -  2 Mbit"},
        {43, "device: Flash - STMP25PE16 (with buffer) -  16 Mbit"},
        {44, "device: Flash - STM45PE10 (with buffer) - 1 Mbit"},
    };
    return t;
}

const PartTexts& OxbrelParts() {
    static const PartTexts t = {
        {0, "device: OTP\n"},
        {8, "device: EEPROM - Microchip 24LC0X - 376KHz"},
        {13, "device: EEPROM - 376KHz"},
        {16, "device: Flash - AT45DB011D (with buffer) - 1 Mbit (auto)"},
        {17, "device: Flash - AT45DB021D (with buffer) - 2 Mbit (auto)"},
        {18, "device: Flash - AT45DB041D (with buffer) - 4 Mbit (auto)"},
        {24, "device: Flash - STMP45PE10 (with buffer) - 1 Mbit (auto)"},
        {25, "device: Flash - STMP45PE20 (with buffer) - 2 Mbit (auto)"},
        {26, "device: Flash - STMP45PE40 (with buffer) - 4 Mbit (auto)"},
        {28, "device: Flash - AT45DB011B (with buffer) - 1 Mbit (auto)"},
        {29, "device: Flash - AT45DB021B (with buffer) - 2 Mbit (auto)"},
        {30, "device: Flash - AT45DB041B (with buffer) - 4 Mbit (auto)"},
    };
    return t;
}

// Entries are borrowed only where the text fits this family. Code 11 is spelled out because it is
// a 1 Mbit part here, matching the 0x20000 bytes in nvram_size_pomvar, while the two source tables
// give it 2 and 4 Mbit.
const PartTexts& PomvarParts() {
    static const PartTexts t = Join({
        Pick(KelvaneParts(), {0, 1}),
        Pick(TessmorParts(), {2, 3, 6}),
        Pick(KelvaneParts(), {8, 12}),
        {{11, "device: Flash - AT45KSX011B (with buffer) - 1 Mbit"},
         {13, "device: EEPROM - 376KHz"}},
        Pick(KelvaneParts(), {14}),
        {{15, "device: EEPROM - 64KHz"}},
        Pick(TessmorParts(), {16, 17, 18, 24, 25, 26}),
        {{28, "device: Flash - AT45KSX011B (with buffer) - 1 Mbit"},
         {29, "device: Flash - AT45KSX021B (with buffer) - 2 Mbit"},
         {30, "device: Flash - AT45KSX041B (with buffer) - 4 Mbit"}},
    });
    return t;
}

const PartTexts& QuorvelParts() {
    static const PartTexts t = {
        {11, "device: Flash - AT1MBIT (with buffer) - 1 Mbit"},
        {14, "device: Flash - ST1MBIT (with buffer) - 1 Mbit"},
        {15, "device: Flash - ST1MBIT (with buffer) - 1 Mbit"},
    };
    return t;
}

// `parts` points at a table with static storage, so the struct can be copied freely and owns
// nothing.
struct ModeFamily {
    const PartTexts* parts;
    const char* invalid;
    bool lockout;
    bool fourBit;
};

// Chooses the text table and error line for the selected chip. The tests run in order and the
// first match wins. False means there is no table, and the caller then describes the part from
// register bits.
bool ModeFamilyOf(ModeFamily& m) {
    const Family f = SelectedFamily();
    if (util_isQ218()) m = {&TessmorParts(), "Invalid Tessmor flash mode (0x7014=%x, Table Enc=%x)\r\n", true, false};
    else if (f == Family::Fendrak) m = {&FendrakParts(), "Invalid Fendrak flash mode (0x7014=%x, Table Enc=%x)\n", true, false};
    else if (f == Family::Draveth) m = {&DravethParts(), "Invalid flash mode (0x7014=%x, Table Enc=%x)\n", true, false};
    else if (f == Family::Kelvane) m = {&KelvaneParts(), "Invalid KELVANE flash mode (0x7014=%x, Table Enc=%x)\r\n", true, false};
    else if (f == Family::Oxbrel || f == Family::OxbrelC0) m = {&OxbrelParts(), "Invalid Oxbrel nvram mode (0x7014=%x, Table Enc=%x)", false, false};
    else if (util_isPomvar()) m = {&PomvarParts(), "Invalid POMVAR nvram mode (0x7014=%x, Table Enc=%x)\r\n", false, false};
    else if (util_isQ386()) m = {&QuorvelParts(), "Invalid QUORVEL flash mode (0x7014=%x, Table Enc=%x)\r\n", false, true};
    else return false;
    return true;
}

}  // namespace

// Prints the access mode and the part. A failed register read and a code without a text both
// return kRegisterRead, and in the second case the mode line has already been printed.
int nvram_showMode() {
    unsigned reg = 0;
    if (!GetFlashCFG1(&reg)) return kRegisterRead;
    // Bit 3 wins when bits 2 and 3 are both set.
    const char* access = (reg & 8) ? "bitbang" : (reg & 4) ? "passthru" : "Auto";
    Out(kOutPlain, "Current mode: New NVRAM Access, %s\r\n", access);
    ModeFamily m{};
    if (ModeFamilyOf(m)) {
        const unsigned code = m.fourBit ? quorvelNvEnc(reg) : tessmorNvEnc(reg);
        const char* text = TextOf(*m.parts, code);
        if (!text) {
            Out(kOutError, m.invalid, reg, code);
            return kRegisterRead;
        }
        Out(kOutPlain, "%s", text);
        if (m.lockout) {
            int enabled = 0;
            if (util_nvLockout(&enabled) == 0)
                Out(kOutPlain, ", Lockout %s\n", enabled ? "Enable" : "Disable");
            else
                Out(kOutPlain, "\r\n");
        }
    } else if (util_isPelk()) {
        Out(kOutPlain, "device: EEPROM - 400KHz");
    } else {
        const bool flash = reg & 1;
        Out(kOutPlain, "device: %s", flash ? "Flash" : "EEPROM");
        // This line ends itself, so returning here avoids the extra line break printed at the end.
        if (!flash) {
            Out(kOutPlain, " - %u Kbytes\r\n", Nic().nvram_size / 1024);
            return kOk;
        }
        Out(kOutPlain, " - ");
        const bool q0xx = util_isQ0xx();
        const bool bit24 = reg >> 24 & 1, bit25 = reg >> 25 & 1, bit1 = reg >> 1 & 1;
        if (bit24)
            Out(kOutPlain, "%s", q0xx ? (bit25 ? "ST M45PEx0" : bit1 ? "SA25F0x0" : "M25Pxx") : "ST");
        else if (bit1)
            Out(kOutPlain, "ATMEL%s", q0xx && !bit25 ? " (no buffer)" : " (with buffer)");
        else
            Out(kOutPlain, "SST (no buffer)");
        if (q0xx && bit24) {
            // The size is taken from the adapter's stored nvram_size, which must be filled in
            // beforehand. 0x20000 bytes are 0x100000 bits and print as 1Mbit, while 0x10000 bytes
            // are 0x80000 bits, fall below the limit and print as 512Kbit.
            const unsigned bits = Nic().nvram_size * 8;
            if (bits > 0xFFFFF)
                Out(kOutPlain, " - %d%s", static_cast<int>(bits >> 20), "Mbit");
            else
                Out(kOutPlain, " - %d%s", static_cast<int>(bits >> 10), "Kbit");
        } else if (q0xx) {
            Out(kOutPlain, " - %s", bit25 ? "1Mbit" : "512Kbit");
        } else {
            Out(kOutPlain, " - %s", "1Mbit");
        }
    }
    Out(kOutPlain, "\r\n");
    return kOk;
}
