// The ASF configuration table: sizes, CRC word, defaults, the version the firmware expects,
// conversions between the three layouts, and the SMBus address kept in two places.
#include "provider/firmware/kv1/images/AsfTable.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "provider/firmware/kv1/nvram/ChipTests.h"
#include "provider/firmware/kv1/commands/CommandCommon.h"
#include "provider/firmware/kv1/nvram/Directory.h"
#include "provider/firmware/kv1/images/ImageCommon.h"
#include "provider/firmware/kv1/nvram/NvramUtil.h"
#include "provider/firmware/kv1/images/Rzp.h"
#include "hxcfg_setting.h"

using namespace kv1;

namespace asf {

// Builds, converts and stores the ASF configuration table in the layout version the caller asks
// for. asf_UpdateCfgVersion reads the stored table, uses its version byte to keep it, convert it
// or replace it with defaults, and writes the result back as one directory entry; a builder that
// returns length 0 causes no write. The builders work on zeroed bytes and seal last, because the
// CRC word covers everything before it. util_syncSMBaddr shares the stored-table reader and brings
// the table and the manufacturing block to one SMBus address.
const char* DefaultCommunity() { return HXCFG_DEFAULT_TRAP_COMMUNITY; }

// Must be the last change to a table, since any later edit leaves the CRC word stale. For size 552
// the CRC covers bytes 0-547 and lands at 548.
void SealTable(uint8_t* table, unsigned size) { PutLe32(table + size - 4, Crc32(table, size - 4)); }

bool TableCrcValid(const uint8_t* table, unsigned length) {
    // asf_table_size may read the size field in bytes 2-3, so four bytes must exist before it is
    // called.
    if (length < 4) return false;
    const int size = asf_table_size(table);
    // The size comes from the table itself, so it is held within length before the CRC word is
    // read at size - 4.
    if (size < 8 || static_cast<unsigned>(size) > length) return false;
    return Le32(table + size - 4) == Crc32(table, static_cast<size_t>(size) - 4);
}

static void PutCommunity(uint8_t* t) {
    const char* name = DefaultCommunity();
    // Copies at most 31 bytes and no terminator. The callers zero the table first, so a longer
    // name is cut and still ends in a zero byte.
    std::memcpy(t + kCommunity, name, std::min<size_t>(std::strlen(name), kCommunityBytes - 1));
}

// Only version 6 stores its size: 552 is 0x228, so the two bytes become 02 28. For versions 4 and
// 5 asf_table_size returns constants.
static unsigned Finish(uint8_t* t, unsigned version) {
    t[kVersion] = static_cast<uint8_t>(version);
    if (version == 6) {
        t[kSize] = kSizeV6 >> 8;
        t[kSize + 1] = kSizeV6 & 0xFF;
    }
    const unsigned size = version == 4 ? kSizeV4 : version == 5 ? kSizeV5 : kSizeV6;
    SealTable(t, size);
    return size;
}

unsigned TableFromNic(const uint8_t* s, unsigned stored, unsigned want, uint8_t out[kSizeV6]) {
    std::memset(out, 0, kSizeV6);
    if (want == 4) {
        if (stored == 4) return 0;
        std::memcpy(out, s, kCommon);
        // Version 4 has no community name, so the 200 init bytes move from 264 down to 232. They
        // end at 432, exactly where the version 4 CRC word starts.
        std::memcpy(out + kSmbInitV4, s + kSmbInit, kSmbInitBytes);
        return Finish(out, 4);
    }
    if (want == 5 && stored == 5) return 0;
    if (want == 6 && stored == 6) {
        const unsigned size = Be16(s + kSize);
        if (size > kSizeV6 - 1) return 0;  // a full or larger table is kept as it is
        // Leaves the old CRC word behind. A stored size of 520 keeps bytes 0-515, bytes 516-547
        // stay zero, and the new CRC word goes to 548.
        if (size > 4) std::memcpy(out, s, size - 4);
        return Finish(out, 6);
    }
    if (want != 5 && want != 6) return 0;
    // A version 4 table has no name to carry over, so the default one fills 232-263. The view
    // already holds the init data at 264, even for a stored version 4, so it keeps its offset.
    if (stored == 4) {
        std::memcpy(out, s, kCommon);
        PutCommunity(out);
        std::memcpy(out + kSmbInit, s + kSmbInit, kSmbInitBytes);
    } else if (want == 5) {
        std::memcpy(out, s, kAsf20);
    } else {
        std::memcpy(out, s, kAsf20 + 24);  // version 5 view: bytes 0-487, the rest zero
    }
    return Finish(out, want);
}

unsigned DefaultTable(unsigned version, uint8_t out[kSizeV6]) {
    switch (version) {
    case 4: asf_default_data_struct_v4(out); return kSizeV4;
    case 5: asf_default_data_struct_v5(out); return kSizeV5;
    case 6: asf_default_data_struct_v6(out); return kSizeV6;
    default: return 0;
    }
}

}  // namespace asf

using namespace asf;

// Any version other than 4 and 5 yields whatever the header says, from 0 to 65535, so callers must
// check the result before indexing with it.
int asf_table_size(const unsigned char* table) {
    if (table[kVersion] == 4) return kSizeV4;
    if (table[kVersion] == 5) return kSizeV5;
    return static_cast<int>(Be16(table + kSize));
}

int asf_chksum_offset(const unsigned char* table) { return asf_table_size(table) - 4; }

// Clears bufferSize bytes, not just the table: the caller's buffer needs 452 bytes for the
// 436-byte version 4 table and 488 for the 468-byte version 5 one.
static void DefaultCommon(unsigned char* t, unsigned bufferSize, unsigned version) {
    std::memset(t, 0, bufferSize);
    t[kVersion] = static_cast<uint8_t>(version);
    t[kAlertLength] = 12;
    t[kControlLength] = 4;
    t[kReTransmit] = 10;
    t[kLegacyPoll] = 4;
}

void asf_default_data_struct_v4(unsigned char* buffer) {
    DefaultCommon(buffer, kBufV4, 4);
    SealTable(buffer, kSizeV4);
    Out(kOutPlain, "Creating default ASF configuration table (version 4)\r\n");
}

void asf_default_data_struct_v5(unsigned char* buffer) {
    DefaultCommon(buffer, kBufV5, 5);
    PutCommunity(buffer);
    SealTable(buffer, kSizeV5);
    Out(kOutPlain, "Creating default ASF configuration table (version 5)\r\n");
}

void asf_default_data_struct_v6(unsigned char* buffer) {
    DefaultCommon(buffer, kBufV6, 6);
    PutCommunity(buffer);
    buffer[kSize] = kSizeV6 >> 8;
    buffer[kSize + 1] = kSizeV6 & 0xFF;
    buffer[kConfigData] = 0x0C;  // receive RMCP, transmit PET
    // Numbers are big-endian and the byte before this one is already zero, so the field reads 60.
    buffer[kHeartBeat + 1] = 60;
    PutBe32(buffer + kSessionTimeout, 300);
    SealTable(buffer, kSizeV6);
    Out(kOutPlain, "Creating default ASF configuration table (version 6)\r\n");
}

// Returns -1 when the firmware version cannot be read, 6 when no firmware is found, and 0 for
// combinations without a matching layout. Without IPMI, firmware 2.0 gives 4, while 2.1 gives 5
// unless the chip and flag test turns it into 0.
int findasfcfgtablever() {
    int major = 0, minor = 0, ipmi = 0, notFound = 1;
    if (asf_GetNvramVersion(&major, &minor, &ipmi, &notFound) != 0) return -1;
    if (notFound) return 6;
    if (ipmi) {
        if (major <= 1) return 6;
        if (major <= 5) return util_isQ689() || util_isQ0xx() ? 0 : 6;
        return util_isQ913() ? 6 : 0;
    }
    if (major <= 1 || (major == 2 && minor == 0)) return 4;
    if (major <= 4) return util_isQ689() && !(Flags() & 0x10) ? 0 : 5;
    if (major == 5) return util_isQ689() && !util_isQ0xx() ? 5 : 0;
    return util_isQ0xx() ? 6 : 0;
}

namespace {

int ReadFailed(uint32_t rc) {
    Out(kOutError, "Failed to read NVRAM!\r\n");
    Dbg("asf_UpdateCfgVersion() HxapiReadFirmware() failed %lu\r\n", static_cast<unsigned long>(rc));
    return kNvramReadFailed;
}

// The stored table, whole: 0, 30 when absent, 4 after a failed read.
int ReadStoredTable(DirEntry& e, std::vector<uint8_t>& table) {
    const int rc = FindEntry(kTypeCfg, e);
    if (rc != kOk) return rc;
    try {
        table.assign(e.Length(), 0);
    } catch (...) {
        Log(kNoMemory, 0, "asf_UpdateCfgVersion: pBuf allocation failed!\n");
        return kNoMemory;
    }
    // An empty entry is not an error here: asf_UpdateCfgVersion treats it like an absent one, and
    // util_syncSMBaddr refuses it.
    if (table.empty()) return kOk;
    if (const uint32_t r = NvRead(e.offset, table.data(), e.Length() / 4)) return ReadFailed(r);
    return kOk;
}

// A stored table of a later version rewritten in the layout `want`: the new table's length.
unsigned DowngradedTable(const std::vector<uint8_t>& stored, unsigned v, unsigned want, uint8_t* table) {
    const unsigned l = static_cast<unsigned>(stored.size());
    Out(kOutPlain, "\r\nUpdating ASF Configuration Table (v%u) to version (v%u)", v, want);
    std::vector<uint8_t> view(kAsf20 + 84, 0);  // the version 6 view of the stored bytes
    // Drops the stored CRC word and cuts to 548 bytes. A shorter table leaves the rest of the view
    // zero, so the fixed-length copies below stay in bounds.
    std::memcpy(view.data(), stored.data(), std::min<size_t>(l >= 4 ? l - 4 : 0, view.size()));
    if (want == 4) return TableFromNic(view.data(), v, 4, table);
    if (want == 5) {
        std::memcpy(table, view.data(), kAsf20);
        table[kVersion] = 5;
        SealTable(table, kSizeV5);
        return kSizeV5;
    }
    if (want == 6) {
        std::memcpy(table, view.data(), kSizeV6 - 4);
        table[kVersion] = 6;
        table[kSize] = kSizeV6 >> 8;
        table[kSize + 1] = kSizeV6 & 0xFF;
        SealTable(table, kSizeV6);
        return kSizeV6;
    }
    return 0;
}

// A stored table of this or an earlier version (above 4) brought to `want`, a version 6 one to
// its full size: the new table's length, 0 when the stored one stays.
unsigned UpgradedTable(const std::vector<uint8_t>& stored, unsigned v, unsigned want, uint8_t* table) {
    const unsigned l = static_cast<unsigned>(stored.size());
    bool convert = false;
    if (v < want) {
        Out(kOutPlain, "\r\nUpgrading ASF Configuration Table (v%u) to latest (v%u)", v, want);
        // Only a target of 6 converts. Versions up to 4 never get here, so nothing lies below a
        // target of 5.
        convert = want == 6;
    } else if (want == 6 && l != kSizeV6) {
        Out(kOutPlain,
            l > kSizeV6 ? "\r\nUpdating ASF Configuration Table (v%u, size %u) to version (v%u, size %u)"
                        : "\r\nUpgrading ASF Configuration Table (v%u, size %u) to version (v%u, size %u)",
            v, l, want, kSizeV6);
        convert = true;
    }
    if (!convert) return 0;
    // A version 5 table of 468 bytes keeps bytes 0-463; the caller's zeroed buffer supplies the
    // rest up to the new CRC word at 548.
    const unsigned keep = std::min(l, kSizeV6);
    if (keep > 4) std::memcpy(table, stored.data(), keep - 4);
    table[kVersion] = 6;
    table[kSize] = kSizeV6 >> 8;
    table[kSize + 1] = kSizeV6 & 0xFF;
    SealTable(table, kSizeV6);
    return kSizeV6;
}

}  // namespace

int asf_UpdateCfgVersion(int version) {
    const unsigned want = static_cast<unsigned>(version);
    DirEntry e;
    std::vector<uint8_t> stored;
    int rc = ReadStoredTable(e, stored);
    if (rc != kOk && rc != kEntryNotFound) {
        // ReadStoredTable has already reported these two failures, so they get no second message.
        if (rc != kNvramReadFailed && rc != kNoMemory) Out(kOutError, "Find ASFCFG failed!\r\n");
        return rc;
    }
    alignas(4) uint8_t table[kSizeV6] = {};
    unsigned length = 0;
    bool defaults = rc == kEntryNotFound || stored.empty();
    if (!defaults) {
        const unsigned v = stored[0];
        if (v <= 4) {
            if (v == 4 && want == 4) return kOk;  // already the layout version 4 firmware reads
            // Tables up to version 4 are replaced by defaults, not converted, so their settings
            // are lost. An interactive run asks first; without a yes NVRAM stays as it was and
            // kAsfTableVersion is returned.
            if (!(Flags() & kFlagNonInteractive)) {
                char answer = 0;
                char prompt[80];
                std::snprintf(prompt, sizeof prompt, "Cannot upgrade configuration table v%u. Re-initialize?(y/n)", v);
                if (YesNo(&answer, 0, prompt) != 0 || answer != 'Y') return kAsfTableVersion;
            }
            defaults = true;
        } else {
            length = v > want ? DowngradedTable(stored, v, want, table) : UpgradedTable(stored, v, want, table);
        }
    }
    if (defaults) length = DefaultTable(want, table);
    // Covers both a table that already fits and a requested version that no builder knows; both
    // count as success.
    if (length == 0) return kOk;
    Out(kOutPlain, "Create ASF cfg...\r\n");
    rc = FwKv1DirWrite(kTypeCfg, table, length, 0, 0, 0, 1);
    if (rc != kOk) Out(kOutError, "Write ASFCFG failed!\r\n");
    return rc;
}

// A nonzero address in the table wins and is copied to the manufacturing block; a zero one is
// filled from that block. Only the side that changes is written, each with a fresh CRC word.
int util_syncSMBaddr() {
    if (!util_hasASF() && !util_hasIPMI()) return kOk;
    DirEntry e;
    std::vector<uint8_t> table;
    if (const int rc = ReadStoredTable(e, table)) return rc;
    if (table.size() < 8) return kBadFileFormat;
    const int size = asf_table_size(table.data());
    if (size < 8 || static_cast<size_t>(size) > table.size()) return kBadFileFormat;
    alignas(4) uint8_t mfg[0x100 - kMfgOffset];
    if (const uint32_t r = NvRead(kMfgOffset, mfg, sizeof mfg / 4)) return ReadFailed(r);
    // A reference into the buffer, so assigning to it edits the block that is written back.
    uint8_t& mfgAddr = mfg[0xAB - kMfgOffset];
    if (table[kSmbusAddr] != 0) {
        if (mfgAddr == table[kSmbusAddr]) return kOk;
        mfgAddr = table[kSmbusAddr];
        PutLe32(mfg + (kMfgCrcOffset - kMfgOffset), Crc32(mfg, kMfgCrcOffset - kMfgOffset));
        if (NvWrite(kMfgOffset, mfg, sizeof mfg / 4) != 0) {
            UtilUpdateFWFail();
            return kUpdateFailed;
        }
        return kOk;
    }
    Out(kOutPlain, "Sync up SMB address\r\n");
    table[kSmbusAddr] = mfgAddr;
    SealTable(table.data(), static_cast<unsigned>(size));
    // Writes the size the header gives, so bytes of the entry beyond it are not carried over.
    return FwKv1DirWrite(kTypeCfg, table.data(), static_cast<unsigned>(size), 0, 0, 0, 1);
}
