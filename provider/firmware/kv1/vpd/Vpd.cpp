/*
 * Parses the 256-byte PCI VPD area into a VpdInfo and builds such an area from one. The reader
 * walks the read-only half and then the writable half with a moving cursor: a field is first
 * clamped to its section, then offered to one matcher call per keyword, and the call that fits
 * copies the value and advances the cursor. A bad header, checksum or field puts defaults into the
 * affected fields and asks a question whose nonzero answer is returned. The writer checks that
 * both sections fit before it touches the area.
 */
#include "provider/firmware/kv1/vpd/Vpd.h"

#include <cstdio>
#include <cstring>

#include "provider/firmware/kv1/nvram/NvramCore.h"
#include "hxapi_ids.h"

using namespace kv1;

namespace {

// Offset where the read-only half ends and the 0x91 tag of the writable half sits.
constexpr unsigned kReadOnlyEnd = 128;
// Payload limit of the writable section: 128 + 3 header bytes + 124 gives 255, which leaves the
// last byte for the 0x78 end tag.
constexpr unsigned kWritableLength = 124;

unsigned Len16(const unsigned char* p) { return p[0] | unsigned{p[1]} << 8; }

int Pause(const char* text) { return gpNvm && gpNvm->disp_wait ? gpNvm->disp_wait(0, "%s", text) : 0; }

// Defaults of the mask, then the question; its answer is the result.
int Defaults(VpdInfo* info, unsigned mask) { return vpd_set_defaults(info, mask); }

// A field whose length runs past its section's end is cut to the section, as a field over its
// longest value is cut, so no value is read from beyond the area.
void ClampToSection(unsigned char* field, const unsigned char* end) {
    // Callers have checked that the 3-byte header fits, so this cannot go negative. A header at
    // 120 with the end at 128 leaves 5 bytes, and a stored length of 16 becomes 5 in the area
    // itself.
    const auto room = static_cast<size_t>(end - (field + 3));
    if (field[2] > room) field[2] = static_cast<unsigned char>(room);
}

}  // namespace

// Each mask bit picks one field: 0x5E covers part, ec, serial, maker and v0, while 0xA0 covers
// asset and v1. No bit touches yb.
int vpd_set_defaults(VpdInfo* info, unsigned mask) {
    auto set = [](char* field, size_t size, const char* value) { std::snprintf(field, size, "%s", value); };
    if (mask & 0x01) set(info->name, sizeof info->name, "Talvenor Corvexa Gigabit Ethernet Controller");
    if (mask & 0x02) set(info->part, sizeof info->part, "KSX9Q318A6");
    if (mask & 0x04) set(info->ec, sizeof info->ec, "106679-15");
    if (mask & 0x08) set(info->serial, sizeof info->serial, "0123456789");
    if (mask & 0x10) std::snprintf(info->maker, sizeof info->maker, "%04x", HX_PCI_VENDOR_NIC_MAKER & 0xFFFF);
    if (mask & 0x20) set(info->asset, sizeof info->asset, "XYZ01234567");
    if (mask & 0x40) info->v0[0] = 0;
    if (mask & 0x80) info->v1[0] = 0;
    // Without a wait handler the answer is 0, which lets the reader carry on with the defaults
    // just set.
    return gpNvm && gpNvm->disp_wait ? gpNvm->disp_wait(0, "Using Default VPD value?(y/n)\r\n") : 0;
}

bool vpdCheckRegion(unsigned char tag, const unsigned char* p, unsigned limit) {
    return p[0] == tag && Len16(p + 1) <= limit;
}

// Returns 0 when the field was taken, or 1 with the cursor unmoved when the keyword differs. No
// terminator is written: dest must hold limit bytes, and text relies on the record having been
// zeroed.
int vpdCheckField(VpdInfo* info, unsigned char** cursor, const char* keyword, unsigned limit, void* dest) {
    unsigned char* p = *cursor;
    if (p[0] != keyword[0] || p[1] != keyword[1]) return 1;
    unsigned kept = p[2];
    if (kept > limit) {
        Out(kOutError, "** Error: The max length for field %c%c is %d,\r\nbut found %d instead. Truncated\r\n",
            keyword[0], keyword[1], static_cast<int>(limit), static_cast<int>(p[2]));
        Pause("Press any key to continue... (paused)");
        kept = limit;
    }
    // Only the value is cut: the cursor moves past the whole stored field, so the next field is
    // read where it lies instead of from inside the long value (which wiped the others).
    std::memcpy(dest, p + 3, kept);
    if (keyword[0] == 'Y' && keyword[1] == 'B') info->ybLength = static_cast<unsigned char>(kept);
    *cursor = p + 3 + p[2];
    return 0;
}

int get_vpd_info(VpdInfo* info, unsigned char* area, int* altChecksum) {
    std::memset(info, 0, sizeof *info);
    if (altChecksum) *altChecksum = 0;
    if (!vpdCheckRegion(0x82, area, 48)) {
        Out(kOutError, "** Error: No valid VPD header found\r\n");
        return Defaults(info, 0xFF);
    }
    // At most 48 after the check above, so the zeroed 49-byte name keeps its terminator.
    const unsigned nameLength = Len16(area + 1);
    std::memcpy(info->name, area + 3, nameLength);
    unsigned char* r = area + 3 + nameLength;
    const unsigned rOffset = static_cast<unsigned>(r - area);
    // A missing or overlong read-only section is skipped without a message, and the writable half
    // is still read.
    if (rOffset + 3 <= kReadOnlyEnd && r[0] == 0x90 && rOffset + 3 + Len16(r + 1) <= kReadOnlyEnd) {
        unsigned char* c = r + 3;
        // A field header needs 3 bytes inside the section before it is looked at.
        while (c + 3 <= area + kReadOnlyEnd) {
            ClampToSection(c, area + kReadOnlyEnd);
            // A match ends the || chain, so one field is taken per pass and the loop bound is
            // checked again before the next.
            if (!vpdCheckField(info, &c, "PN", 16, info->part) || !vpdCheckField(info, &c, "EC", 10, info->ec) ||
                !vpdCheckField(info, &c, "SN", 16, info->serial) || !vpdCheckField(info, &c, "MN", 4, info->maker) ||
                !vpdCheckField(info, &c, "V0", 16, info->v0))
                continue;
            int answer = 0;
            if (c[0] == 'R' && c[1] == 'V') {
                // Either sum may be zero modulo 256: the one from the area's start, as
                // set_vpd_info builds it, or the one from the 0x90 tag, which is reported through
                // altChecksum. Both include the checksum byte at c + 3.
                unsigned fromTag = 0, fromStart = 0;
                for (unsigned char* q = area; q <= c + 3; ++q) {
                    fromStart += *q;
                    if (q >= r) fromTag += *q;
                }
                if ((fromTag & 0xFF) == 0 && altChecksum) *altChecksum = 1;
                if ((fromTag & 0xFF) == 0 || (fromStart & 0xFF) == 0) break;
                Out(kOutError, "** Error: Invalid checksum in RV field\r\n");
                answer = Defaults(info, 0x5E);
            } else {
                Out(kOutError, "** Error: unknow field %c%c found\r\n", c[0], c[1]);
                answer = Defaults(info, 0x5E);
            }
            // An answer of 0 only leaves this loop; the writable section is still parsed.
            if (answer) return answer;
            break;
        }
    }
    unsigned char* w = area + kReadOnlyEnd;
    if (vpdCheckRegion(0x91, w, kWritableLength)) {
        unsigned char* c = w + 3;
        while (c + 3 <= w + 126 && c + 3 <= area + kVpdBytes) {
            ClampToSection(c, area + kVpdBytes);
            if (!vpdCheckField(info, &c, "YA", 16, info->asset) || !vpdCheckField(info, &c, "V1", 16, info->v1) ||
                !vpdCheckField(info, &c, "YB", 128, info->yb))
                continue;
            // RW and unlisted Y fields are stepped over. An RW field built by set_vpd_info ends at
            // offset 255, so stepping past it ends the loop.
            if ((c[0] == 'R' && c[1] == 'W') || c[0] == 'Y') {
                c += 3 + c[2];
                continue;
            }
            Out(kOutError, "** Error: Unknow field %c%c found\r\n", c[0], c[1]);
            return Defaults(info, 0xA0);
        }
    }
    return 0;
}

int set_vpd_info(const VpdInfo* info, unsigned char* area) {
    // Stops at size - 1, so an array without a terminator is not read past its end.
    auto len = [](const char* s, size_t size) { return static_cast<unsigned>(strnlen(s, size - 1)); };
    const unsigned name = len(info->name, sizeof info->name);
    const char* roKeys[] = {"PN", "EC", "SN", "MN", "V0"};
    const char* roValues[] = {info->part, info->ec, info->serial, info->maker, info->v0};
    const unsigned roSizes[] = {sizeof info->part, sizeof info->ec, sizeof info->serial, sizeof info->maker,
                                sizeof info->v0};
    // PN, EC, SN and MN count even when empty, V0 only when set. With the longest values the sum
    // is 116 without V0, but 135 with it, which is refused.
    unsigned roBytes = 3 + name + 3 + 3 + 1;  // ID string, VPD-R tag, RV header and checksum byte
    for (int i = 0; i < 5; ++i)
        if (i < 4 || len(roValues[i], roSizes[i])) roBytes += 3 + len(roValues[i], roSizes[i]);
    const unsigned asset = len(info->asset, sizeof info->asset), v1 = len(info->v1, sizeof info->v1);
    // The 3-byte 0x91 header is not counted because the limit is for the payload. Full YA and V1
    // fields leave room for 80 YB bytes.
    const unsigned rwBytes = 3 + asset + (v1 ? 3 + v1 : 0) + (info->ybLength ? 3u + info->ybLength : 0) + 3;
    // Fields that do not fit their sections are refused whole rather than cut.
    if (roBytes > kReadOnlyEnd || rwBytes > kWritableLength || info->ybLength > sizeof info->yb) return kBadArgs;

    std::memset(area, 0, kVpdBytes);
    unsigned p = 0;
    area[p++] = 0x82;
    area[p++] = static_cast<unsigned char>(name);
    area[p++] = 0;
    std::memcpy(area + p, info->name, name);
    p += name;
    const unsigned rTag = p;
    area[p++] = 0x90;
    // The section is stretched to offset 128 whatever its fields need: a 44-character name puts
    // the tag at 47 and gives 78.
    const unsigned rLength = kReadOnlyEnd - (rTag + 3);
    area[p++] = static_cast<unsigned char>(rLength);
    area[p++] = static_cast<unsigned char>(rLength >> 8);
    auto field = [&](const char* key, const void* value, unsigned n) {
        area[p++] = static_cast<unsigned char>(key[0]);
        area[p++] = static_cast<unsigned char>(key[1]);
        area[p++] = static_cast<unsigned char>(n);
        std::memcpy(area + p, value, n);
        p += n;
    };
    for (int i = 0; i < 5; ++i) {
        const unsigned n = len(roValues[i], roSizes[i]);
        if (i < 4 || n) field(roKeys[i], roValues[i], n);
    }
    area[p++] = 'R';
    area[p++] = 'V';
    // RV takes in the checksum byte and the zero padding up to offset 127.
    area[p] = static_cast<unsigned char>(kReadOnlyEnd - 1 - p);
    ++p;
    unsigned sum = 0;
    for (unsigned i = 0; i < p; ++i) sum += area[i];
    // The negated sum makes the bytes from the area's start through this one add up to 0 modulo
    // 256, which the reader tests.
    area[p] = static_cast<unsigned char>(-sum);

    p = kReadOnlyEnd;
    area[p++] = 0x91;
    area[p++] = static_cast<unsigned char>(kWritableLength);
    area[p++] = 0;
    field("YA", info->asset, asset);
    if (v1) field("V1", info->v1, v1);
    if (info->ybLength) field("YB", info->yb, info->ybLength);
    area[p++] = 'R';
    area[p++] = 'W';
    // RW fills the rest up to offset 254, just before the end tag.
    area[p] = static_cast<unsigned char>(kVpdBytes - 2 - p);
    area[kVpdBytes - 1] = 0x78;
    return 0;
}
