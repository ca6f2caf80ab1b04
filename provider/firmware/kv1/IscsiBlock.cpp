#include "IscsiBlock.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "ChipTests.h"
#include "Kv1Host.h"

using namespace kv1;

namespace {

// Field offsets and widths of the two layouts.
struct Field {
    unsigned v1, v2, w1, w2;
};
constexpr unsigned kGeneralFrom = 8, kGeneralTo = 43;      // dhcp_vendor_id .. lun_busy_retry_count
constexpr unsigned kSecondaryFrom = 128, kSecondaryTo = 168;
constexpr Field kInitAddrs[] = {{168, 168, 4, 16}, {172, 184, 4, 16}, {176, 200, 4, 16}, {359, 216, 4, 16}, {363, 232, 4, 16}};
constexpr Field kInitName = {180, 248, 129, 129}, kInitChapId = {309, 377, 33, 129}, kInitChapSecret = {342, 506, 17, 17};
constexpr unsigned kTargetV1[] = {424, 680}, kTargetV2[] = {704, 1280};
constexpr Field kTgtAddr = {4, 4, 4, 16}, kTgtLun = {8, 20, 2, 2}, kTgtChapId = {10, 22, 33, 129},
                kTgtChapSecret = {43, 151, 17, 17}, kTgtName = {60, 168, 129, 129};

// A text field, bounded by both widths and always terminated.
void CopyText(const uint8_t* from, unsigned fromWidth, uint8_t* to, unsigned toWidth, unsigned limit = ~0u) {
    const uint8_t* end = static_cast<const uint8_t*>(std::memchr(from, 0, fromWidth));
    size_t n = end ? static_cast<size_t>(end - from) : fromWidth;
    n = std::min<size_t>({n, toWidth - 1, limit});
    std::memcpy(to, from, n);
    to[n] = 0;
}

void CopyCommon(const uint8_t* from, uint8_t* to) {
    std::memcpy(to + kGeneralFrom, from + kGeneralFrom, kGeneralTo - kGeneralFrom);
    std::memcpy(to + kSecondaryFrom, from + kSecondaryFrom, kSecondaryTo - kSecondaryFrom);
}

void Header(uint8_t* b, unsigned version, uint32_t ctrl) {
    b[0] = 0x69, b[1] = 0x62;  // "ib"
    b[2] = static_cast<uint8_t>(version), b[3] = static_cast<uint8_t>(version >> 8);
    PutLe32(b + 4, ctrl);
}

// Target fields other than the address; `chapLimit` cuts CHAP ids.
void CopyTarget(const uint8_t* from, bool fromV1, uint8_t* to, unsigned chapLimit) {
    std::memcpy(to, from, 4);  // ctrl_flags, tcp_port
    auto at = [](const Field& f, bool v1) { return v1 ? f.v1 : f.v2; };
    auto width = [](const Field& f, bool v1) { return v1 ? f.w1 : f.w2; };
    std::memcpy(to + at(kTgtLun, !fromV1), from + at(kTgtLun, fromV1), 2);
    CopyText(from + at(kTgtChapId, fromV1), width(kTgtChapId, fromV1), to + at(kTgtChapId, !fromV1),
             width(kTgtChapId, !fromV1), chapLimit);
    CopyText(from + at(kTgtChapSecret, fromV1), width(kTgtChapSecret, fromV1), to + at(kTgtChapSecret, !fromV1),
             width(kTgtChapSecret, !fromV1));
    CopyText(from + at(kTgtName, fromV1), width(kTgtName, fromV1), to + at(kTgtName, !fromV1),
             width(kTgtName, !fromV1));
}

}  // namespace

void IscsiCfgSeal(uint8_t* block, unsigned bytes) { PutLe32(block + bytes - 4, Crc32(block, bytes - 4)); }

int ib_migrate_cfgblk_v1_to_v2(const uint8_t* v1, uint8_t* v2, int ipv6) {
    std::memset(v2, 0, kIscsiCfgV2Bytes);
    uint32_t ctrl = Le32(v1 + 4);
    if (ipv6) ctrl |= kIscsiIpv6Mode;
    Header(v2, 0x0200, ctrl);
    CopyCommon(v1, v2);
    if (ipv6) {
        v2[kInitAddrs[1].v2] = 64;
    } else {
        for (const Field& f : kInitAddrs) std::memcpy(v2 + f.v2, v1 + f.v1, 4);
        for (int t = 0; t < 2; ++t) std::memcpy(v2 + kTargetV2[t] + kTgtAddr.v2, v1 + kTargetV1[t] + kTgtAddr.v1, 4);
    }
    CopyText(v1 + kInitName.v1, kInitName.w1, v2 + kInitName.v2, kInitName.w2);
    CopyText(v1 + kInitChapId.v1, kInitChapId.w1, v2 + kInitChapId.v2, kInitChapId.w2);
    CopyText(v1 + kInitChapSecret.v1, kInitChapSecret.w1, v2 + kInitChapSecret.v2, kInitChapSecret.w2);
    for (int t = 0; t < 2; ++t) CopyTarget(v1 + kTargetV1[t], true, v2 + kTargetV2[t], ~0u);
    return 0;
}

int ib_migrate_cfgblk_v2_to_v1(const uint8_t* v2, uint8_t* v1) {
    std::memset(v1, 0, kIscsiCfgV1Bytes);
    const uint32_t ctrl = Le32(v2 + 4);
    Header(v1, 0x0100, ctrl & ~kIscsiIpv6Mode);
    CopyCommon(v2, v1);
    if (!(ctrl & kIscsiIpv6Mode)) {
        for (const Field& f : kInitAddrs) std::memcpy(v1 + f.v1, v2 + f.v2, 4);
        for (int t = 0; t < 2; ++t) std::memcpy(v1 + kTargetV1[t] + kTgtAddr.v1, v2 + kTargetV2[t] + kTgtAddr.v2, 4);
    }
    CopyText(v2 + kInitName.v2, kInitName.w2, v1 + kInitName.v1, kInitName.w1);
    CopyText(v2 + kInitChapId.v2, kInitChapId.w2, v1 + kInitChapId.v1, kInitChapId.w1, 32);
    CopyText(v2 + kInitChapSecret.v2, kInitChapSecret.w2, v1 + kInitChapSecret.v1, kInitChapSecret.w1);
    for (int t = 0; t < 2; ++t) CopyTarget(v2 + kTargetV2[t], false, v1 + kTargetV1[t], 32);
    return 0;
}

void ib_migrate_v2_cfgblk(uint8_t* v2, int toIpv4) {
    uint32_t ctrl = Le32(v2 + 4);
    ctrl = toIpv4 ? ctrl & ~kIscsiIpv6Mode : ctrl | kIscsiIpv6Mode;
    PutLe32(v2 + 4, ctrl);
    std::memset(v2 + kInitAddrs[0].v2, 0, 5 * 16);
    for (int t = 0; t < 2; ++t) std::memset(v2 + kTargetV2[t] + kTgtAddr.v2, 0, 16);
    if (!toIpv4) v2[kInitAddrs[1].v2] = 64;
}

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
    AppendCrc(seg.data(), length);
    if (configMatches && present) {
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
            ib_migrate_v2_cfgblk(out.data(), blockV6);
            IscsiCfgSeal(out.data(), kIscsiCfgV2Bytes);
            return write(portType, out.data(), kIscsiCfgV2Bytes, 0);
        }
        return kOk;
    }
    const uint32_t bytes = static_cast<uint32_t>(seg.size());
    if (configMatches) {
        std::vector<unsigned char> types = {portType};
        if (util_isLumbrek()) types = {0x05, 0x0B, 0x82, 0x83};
        else if (util_isFendrak() || util_isGorrim()) types = {0x05, 0x0B};
        for (const unsigned char t : types)
            if (const int rc = write(t, seg.data(), bytes, 0)) return rc;
        return kOk;
    }
    return write(portType, seg.data(), bytes, 0);
}
