/*
 * Converts iSCSI boot configuration blocks between layouts and IP modes, and decides what a
 * configuration segment writes. WriteIscsiConfig either converts the block already in NVRAM or
 * falls back to the segment's own data, and hands the result to the caller's write function. The
 * migration functions do not seal their last changes, so IscsiCfgSeal must follow them before a
 * write.
 */
#include "provider/firmware/kv1/IscsiBlock.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "provider/firmware/kv1/nvram/ChipTests.h"
#include "src/common/bootblock/iscsi_boot_layout.h"
#include "provider/firmware/Kv1Host.h"

using namespace kv1;

namespace {

using bootlayout::kIscsiV2;

void Header(uint8_t* b, unsigned version, uint32_t ctrl) {
    PutLe32(b, bootlayout::kIscsiSignature | version << 16);
    PutLe32(b + 4, ctrl);
}

// The initiator's subnet mask field in IPv6 mode starts with the prefix length.
void Ipv6Prefix(uint8_t* v2) { v2[kIscsiV2.addresses[1]] = 64; }

}  // namespace

void IscsiCfgSeal(uint8_t* block, unsigned bytes) { bootlayout::SealBootBlock(block, bytes); }

// Addresses are carried over only for IPv4; in IPv6 mode they are left out and the prefix byte is
// set last.
int ib_migrate_cfgblk_v1_to_v2(const uint8_t* v1, uint8_t* v2, int ipv6) {
    bootlayout::IscsiV1ToV2(v1, v2, ipv6 ? 0u : unsigned{bootlayout::kCarryAddresses});
    const uint32_t ctrl = Le32(v1 + 4);
    Header(v2, bootlayout::kIscsiVersion2, ipv6 ? ctrl | kIscsiIpv6Mode : ctrl);
    if (ipv6) Ipv6Prefix(v2);
    return 0;
}

int ib_migrate_cfgblk_v2_to_v1(const uint8_t* v2, uint8_t* v1) {
    const uint32_t ctrl = Le32(v2 + 4);
    bootlayout::IscsiV2ToV1(v2, v1, (ctrl & kIscsiIpv6Mode) ? 0u : unsigned{bootlayout::kCarryAddresses});
    // The IPv6 bit belongs to version 2 only, so it is cleared.
    Header(v1, bootlayout::kIscsiVersion1, ctrl & ~kIscsiIpv6Mode);
    return 0;
}

void ib_migrate_v2_cfgblk(uint8_t* v2, int toIpv4) {
    uint32_t ctrl = Le32(v2 + 4);
    ctrl = toIpv4 ? ctrl & ~kIscsiIpv6Mode : ctrl | kIscsiIpv6Mode;
    PutLe32(v2 + 4, ctrl);
    // Addresses of one mode mean nothing in the other, so all go to zero. The prefix byte lies in
    // one of these fields and has to be set after the wipe.
    for (size_t at : kIscsiV2.addresses) std::memset(v2 + at, 0, kIscsiV2.addressWidth);
    for (size_t at : kIscsiV2.targets) std::memset(v2 + at + kIscsiV2.target.address, 0, kIscsiV2.addressWidth);
    if (!toIpv4) Ipv6Prefix(v2);
}

// With configMatches and a present entry, the block in NVRAM is what gets converted, and the
// segment's data is not written.
int WriteIscsiConfig(const Segment& s, bool segmentV2, unsigned char portType, const DirEntry* present,
                     bool configMatches, bool newFormat, bool ipv6, const IscsiWrite& write) {
    const uint32_t length = Round4(s.length);
    std::vector<uint8_t> seg(length + 4, 0);
    std::memcpy(seg.data(), s.data, s.length);
    if (segmentV2 && !ipv6 && length >= 8) {
        PutLe32(seg.data() + 4, Le32(seg.data() + 4) & ~kIscsiIpv6Mode);
        // The block's own CRC word must follow the change.
        if (length >= kIscsiCfgV2Bytes) IscsiCfgSeal(seg.data(), kIscsiCfgV2Bytes);
    }
    // Comes after the edits above so that it covers them; a 2048-byte segment then fills a
    // 2052-byte buffer.
    AppendCrc(seg.data(), length);
    if (configMatches && present) {
        // Room for a whole version-2 block even if the entry is shorter: an entry of 1024 bytes
        // gives 513 words, of which 256 are read and the rest stay zero.
        std::vector<uint32_t> words(std::max<uint32_t>(present->Length(), kIscsiCfgV2Bytes) / 4 + 1, 0);
        if (const uint32_t rc = NvRead(present->offset, words.data(), present->Length() / 4)) {
            Out(kOutError, "Error : Failed to read iSCSI CFG for the device.\n");
            return static_cast<int>(rc == kNoCallback ? kNoCallback : kNvramReadFailed);
        }
        auto* block = reinterpret_cast<uint8_t*>(words.data());
        StdoutPrint("Val = 0x%08x\n", Le32(block));
        const bool blockV1 = (Le32(block) >> 16) == 0x0100;
        std::vector<uint8_t> out(kIscsiCfgV2Bytes, 0);
        if (!newFormat && !blockV1) {
            Out(kOutPlain, "Migrating v2 to v1 ...\n");
            ib_migrate_cfgblk_v2_to_v1(block, out.data());
            IscsiCfgSeal(out.data(), kIscsiCfgV1Bytes);
            Dbg("chksum = %x\n", Le32(out.data() + kIscsiCfgV1Bytes - 4));
            return write(portType, out.data(), kIscsiCfgV1Bytes, 0);
        }
        if (newFormat && blockV1) {
            Dbg("Migrating v1 to v2 ...\n");
            ib_migrate_cfgblk_v1_to_v2(block, out.data(), ipv6);
            IscsiCfgSeal(out.data(), kIscsiCfgV2Bytes);
            return write(portType, out.data(), kIscsiCfgV2Bytes, 0);
        }
        if (newFormat) {
            const bool blockV6 = Le32(block + 4) & kIscsiIpv6Mode;
            if (blockV6 == ipv6) return kOk;
            Dbg("Converting btw ipv4 and ipv6 (IPv4%sIPv6) ...\n", blockV6 ? "<-" : "->");
            std::memcpy(out.data(), block, kIscsiCfgV2Bytes);
            // The block's present mode is the toIpv4 argument: an IPv6 block turns to IPv4 and the
            // other way round.
            ib_migrate_v2_cfgblk(out.data(), blockV6);
            IscsiCfgSeal(out.data(), kIscsiCfgV2Bytes);
            return write(portType, out.data(), kIscsiCfgV2Bytes, 0);
        }
        // An old-format request on a version-1 block: nothing to write.
        return kOk;
    }
    const uint32_t bytes = static_cast<uint32_t>(seg.size());
    if (configMatches) {
        std::vector<unsigned char> types = {portType};
        if (util_isLumbrek()) types = {0x05, 0x0B, 0x82, 0x83};
        else if (util_isFendrak() || util_isGorrim()) types = {0x05, 0x0B};
        // The first failure stops the loop; types written before it stay written.
        for (const unsigned char t : types)
            if (const int rc = write(t, seg.data(), bytes, 0)) return rc;
        return kOk;
    }
    return write(portType, seg.data(), bytes, 0);
}
