// The extended VPD (directory image 0x14): PCI VPD resources read and edited in place, and the
// legacy VPD area's checksum brought to the form counted from the first byte.
#include <algorithm>
#include <cstring>
#include <vector>

#include "provider/firmware/kv1/nvram/ChipTests.h"
#include "provider/firmware/kv1/nvram/Directory.h"
#include "provider/firmware/kv1/EngineCommands.h"
#include "provider/firmware/kv1/images/ImageCommon.h"
#include "provider/firmware/kv1/images/ImageWriters.h"
#include "provider/firmware/kv1/nvram/NvramUtil.h"
#include "provider/firmware/kv1/vpd/Vpd.h"

using namespace kv1;

int util_vpdchksumupdate(int rewrite);

namespace {

constexpr unsigned char kTypeExtVpd = 0x14;
constexpr unsigned kValueBytes = 128;

struct ExtVpd {
    DirEntry entry;
    std::vector<uint8_t> b;  // the image without its CRC word
    // Data of the VPD-R (readOnly) or VPD-W section: [from, to).
    bool Section(bool readOnly, uint32_t& from, uint32_t& to) const {
        uint64_t at = 0;
        while (at < b.size()) {
            const uint8_t tag = b[at];
            if (tag == 0x78) return false;
            if (!(tag & 0x80)) {
                at += 1 + (tag & 7);
                continue;
            }
            if (at + 3 > b.size()) return false;
            const uint64_t end = at + 3 + Le16(&b[at + 1]);
            if (end > b.size()) return false;
            if (tag == (readOnly ? 0x90 : 0x91)) {
                from = static_cast<uint32_t>(at + 3);
                to = static_cast<uint32_t>(end);
                return true;
            }
            at = end;
        }
        return false;
    }
};

int Load(ExtVpd& v) {
    if (const int rc = FindEntry(kTypeExtVpd, v.entry)) return rc;
    const uint32_t length = v.entry.Length();
    if (length < 8 || uint64_t{v.entry.offset} + length > Nic().nvram_size) return kBadFileFormat;
    std::vector<uint32_t> words(length / 4);
    if (NvRead(v.entry.offset, words.data(), length / 4) != 0) {
        Out(kOutError, "Failed to read NVRAM!\r\n");
        return kNvramReadFailed;
    }
    const auto* p = reinterpret_cast<const uint8_t*>(words.data());
    v.b.assign(p, p + length - 4);
    return kOk;
}

// The field of the keyword inside [from, to): its offset, or 0 when absent.
uint32_t FindField(const std::vector<uint8_t>& b, uint32_t from, uint32_t to, char k1, char k2) {
    for (uint64_t at = from; at + 3 <= to;) {
        if (b[at] == static_cast<uint8_t>(k1) && b[at + 1] == static_cast<uint8_t>(k2) && at + 3 + b[at + 2] <= to)
            return static_cast<uint32_t>(at);
        at += 3 + b[at + 2];
    }
    return 0;
}

}  // namespace

int EXTVPD_search(char k1, char k2, int section, unsigned char* value) {
    ExtVpd v;
    uint32_t from = 0, to = 0;
    if (!value || Load(v) != kOk || !v.Section(section == 1, from, to)) return 0;
    const uint32_t at = FindField(v.b, from, to, k1, k2);
    if (!at) return 0;
    const unsigned n = std::min<unsigned>(v.b[at + 2], kValueBytes - 1);
    std::memcpy(value, &v.b[at + 3], n);
    value[n] = 0;
    return 1;
}

int EXTVPD_update(char k1, char k2, int section, unsigned char* value, int, int) {
    ExtVpd v;
    if (const int rc = Load(v)) return rc;
    uint32_t from = 0, to = 0;
    const bool readOnly = section == 1;
    if (!value || !v.Section(readOnly, from, to)) return kBadFileFormat;
    const unsigned n = static_cast<unsigned>(strnlen(reinterpret_cast<const char*>(value), kValueBytes - 1));
    // The section keeps its size: the closing RV (or RW) field takes up what is left.
    const char closeKey[2] = {'R', readOnly ? 'V' : 'W'};
    std::vector<uint8_t> fields;
    bool placed = false;
    for (uint64_t at = from; at + 3 <= to;) {
        const uint8_t* f = &v.b[at];
        const uint64_t next = at + 3 + f[2];
        if (next > to) return kBadFileFormat;
        if (f[0] == closeKey[0] && f[1] == closeKey[1]) break;
        if (f[0] == static_cast<uint8_t>(k1) && f[1] == static_cast<uint8_t>(k2)) {
            fields.insert(fields.end(), {f[0], f[1], static_cast<uint8_t>(n)});
            fields.insert(fields.end(), value, value + n);
            placed = true;
        } else {
            fields.insert(fields.end(), f, f + (next - at));
        }
        at = next;
    }
    if (!placed) {
        fields.insert(fields.end(), {static_cast<uint8_t>(k1), static_cast<uint8_t>(k2), static_cast<uint8_t>(n)});
        fields.insert(fields.end(), value, value + n);
    }
    const uint32_t room = to - from;
    if (fields.size() + 4 > room) return kNoSpace;
    const uint32_t closeLength = room - static_cast<uint32_t>(fields.size()) - 3;
    if (closeLength > 0xFF) return kBadFileFormat;
    std::copy(fields.begin(), fields.end(), v.b.begin() + from);
    uint8_t* close = &v.b[from + fields.size()];
    close[0] = static_cast<uint8_t>(closeKey[0]), close[1] = static_cast<uint8_t>(closeKey[1]);
    close[2] = static_cast<uint8_t>(closeLength);
    std::memset(close + 3, 0, closeLength);
    if (readOnly) {
        unsigned sum = 0;
        for (uint8_t* p = v.b.data(); p < close + 3; ++p) sum += *p;
        close[3] = static_cast<uint8_t>(0x100 - (sum & 0xFF));
    }
    std::vector<uint8_t> image(v.b);
    image.resize(v.b.size() + 4);
    AppendCrc(image.data(), static_cast<uint32_t>(v.b.size()));
    if (const uint32_t rc = NvWrite(v.entry.offset, image.data(), static_cast<uint32_t>(image.size() / 4))) {
        Dbg("EXTVPD_update() HxapiWriteFirmware() failed %lu\r\n", static_cast<unsigned long>(rc));
        UtilUpdateFWFail();
        return kUpdateFailed;
    }
    UtilUpdateFWPassed();
    return kOk;
}

int util_vpdchksumupdate(int rewrite) {
    if (!rewrite || Nic().use_nvram != 1 || util_isLegacyBootCode() != 1) return kOk;
    alignas(4) uint8_t area[kVpdBytes];
    if (NvRead(kVpdOffset, area, kVpdBytes / 4) != 0) {
        Out(kOutError, "Failed to read NVRAM!\r\n");
        return kNvramReadFailed;
    }
    VpdInfo info;
    int alt = 0;
    // An area that does not parse is left as it is rather than replaced by defaults.
    if (get_vpd_info(&info, area, &alt) != 0 || !alt) return kOk;
    if (set_vpd_info(&info, area) != 0) return kOk;
    if (const uint32_t rc = NvWrite(kVpdOffset, area, kVpdBytes / 4)) {
        Dbg("util_vpdchksumupdate() HxapiWriteFirmware() failed %lu\r\n", static_cast<unsigned long>(rc));
        return kUpdateFailed;
    }
    UtilUpdateFWPassed();
    return kOk;
}

// The extended VPD is written from a text file of keywords and values, and no layout of that
// file is defined for these NICs: reading one would mean guessing at what a field line looks
// like, and a wrong guess would land in the card's identity. So the kind is refused before any
// file is opened or NVRAM written; the image itself stays editable field by field
// (EXTVPD_update).
int EXTVPD_se_program(unsigned char, const char*) {
    Out(kOutError, "The extended VPD cannot be programmed from a file: no file layout is defined for it.\n");
    return kFeatureNotSupported;
}
