// The read-only VPD a self-boot image carries: ID string, then the VPD-R fields up to byte 128.
#include <cstring>

#include "provider/firmware/kv1/nvram/NvramCore.h"
#include "provider/firmware/selfboot/SelfBoot.h"
#include "provider/firmware/kv1/vpd/Vpd.h"

using namespace kv1;

// Unpacks the first 128 bytes of source into info and returns 0 only when a checksum field proves
// them. The name comes first, then a 0x90 block whose fields the cursor c walks until it meets RV.
// An unknown keyword, or reaching the end without RV, returns 1 and leaves the fields read so far
// in info.
int get_sb_vpd_info(VpdInfo* info, const uint8_t* source) {
    constexpr unsigned kEnd = 128;
    std::memset(info, 0, sizeof *info);
    // A working copy: the field checks may lower a length byte.
    uint8_t area[kEnd + 3] = {};
    std::memcpy(area, source, kEnd);
    if (!vpdCheckRegion(0x82, area, 49)) return 1;
    const unsigned nameLength = area[1] | unsigned{area[2]} << 8;
    std::memcpy(info->name, area + 3, nameLength < sizeof info->name ? nameLength : sizeof info->name - 1);
    uint8_t* r = area + 3 + nameLength;
    if (r + 3 > area + kEnd || r[0] != 0x90) return 1;
    uint8_t* c = r + 3;
    while (c + 3 <= area + kEnd) {
        const auto room = static_cast<unsigned>(area + kEnd - (c + 3));
        if (c[2] > room) c[2] = static_cast<uint8_t>(room);
        if (!vpdCheckField(info, &c, "PN", 16, info->part) || !vpdCheckField(info, &c, "EC", 10, info->ec) ||
            !vpdCheckField(info, &c, "SN", 16, info->serial) || !vpdCheckField(info, &c, "MN", 4, info->maker) ||
            !vpdCheckField(info, &c, "V0", 16, info->v0))
            continue;
        if (c[0] == 'R' && c[1] == 'V') {
            unsigned fromTag = 0, fromStart = 0;
            // The sum includes the byte after RV's length and may start at either the area or the
            // 0x90 tag. With RV at offset 125 the last byte is area[128], inside the spare bytes.
            for (uint8_t* q = area; q <= c + 3; ++q) {
                fromStart += *q;
                if (q >= r) fromTag += *q;
            }
            return (fromTag & 0xFF) == 0 || (fromStart & 0xFF) == 0 ? 0 : 1;
        }
        Out(kOutError, "** Error: unknown field %c%c found\r\n", c[0], c[1]);
        return 1;
    }
    return 1;
}
