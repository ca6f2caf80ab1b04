#pragma once
// iSCSI files and NVRAM images for the engine's tests: segments of an iSCSI file, boot code with
// its version text, a version-1 configuration block with every part set, and a Kelvane NVRAM
// holding iSCSI boot code and such a block for port 0.
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "provider/firmware/kv1/IscsiBlock.h"
#include "provider/firmware/tools/kv1_image.h"

namespace iscsifix {

using kv1img::Image;

inline uint32_t ZCrc(const uint8_t* p, size_t n) { return static_cast<uint32_t>(crc32(0, p, static_cast<uInt>(n))); }
inline void PutLe(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

inline std::vector<uint8_t> Segment(uint32_t tag, const std::vector<uint8_t>& data) {
    std::vector<uint8_t> h(20, 0);
    PutLe(h, 0, 0x669955AA);
    PutLe(h, 4, 2);
    PutLe(h, 8, tag);  // tags are given as the file holds their bytes, read little-endian
    PutLe(h, 16, static_cast<uint32_t>(data.size()));
    h.insert(h.end(), data.begin(), data.end());
    return h;
}
constexpr uint32_t kTagBoot4 = 0x62690000, kTagBoot6 = 0x36626900, kTagCfgV1 = 0x63626900, kTagCfgV2 = 0x36636269,
                   kTagProgram = 0x6C706269;

// Boot code whose word at 4 points at its version text; byte 12 holds the new-format tag.
inline std::vector<uint8_t> BootCodeData(const char* version, uint32_t bytes = 0x200) {
    std::vector<uint8_t> d(bytes, 0x3C);
    PutLe(d, 4, 0x40);
    PutLe(d, 12, 0x0800);
    std::memcpy(&d[0x40], version, std::strlen(version) + 1);
    return d;
}

inline void Text(std::vector<uint8_t>& b, size_t at, const std::string& t) { std::memcpy(&b[at], t.c_str(), t.size() + 1); }

// A version-1 block with addresses, names and CHAP ids in every part.
inline std::vector<uint8_t> V1Block() {
    std::vector<uint8_t> b(1024, 0);
    b[0] = 'i', b[1] = 'b', b[2] = 0x00, b[3] = 0x01;
    PutLe(b, 4, 0x11);
    Text(b, 8, "vendor-id");
    b[41] = 7, b[42] = 3;
    for (int i = 0; i < 6; ++i) b[130 + i] = static_cast<uint8_t>(0xA0 + i);
    const uint8_t ip[] = {192, 0, 2, 10}, mask[] = {255, 255, 255, 0}, gw[] = {192, 0, 2, 1}, dns1[] = {192, 0, 2, 53},
                  dns2[] = {192, 0, 2, 54}, t1[] = {198, 51, 100, 1}, t2[] = {198, 51, 100, 2};
    std::memcpy(&b[168], ip, 4), std::memcpy(&b[172], mask, 4), std::memcpy(&b[176], gw, 4);
    std::memcpy(&b[359], dns1, 4), std::memcpy(&b[363], dns2, 4);
    Text(b, 180, "iqn.2026-01.example:init");
    Text(b, 309, "initiator-chap-id");
    Text(b, 342, "initsecret12");
    for (int t = 0; t < 2; ++t) {
        const size_t base = t ? 680 : 424;
        b[base] = 0x3;
        b[base + 2] = 0xBC, b[base + 3] = 0x0C;  // port 3260
        std::memcpy(&b[base + 4], t ? t2 : t1, 4);
        b[base + 8] = static_cast<uint8_t>(t + 1);
        Text(b, base + 10, "target-chap-" + std::to_string(t));
        Text(b, base + 43, "tgtsecret" + std::to_string(t));
        Text(b, base + 60, "iqn.2026-01.example:target" + std::to_string(t));
    }
    IscsiCfgSeal(b.data(), 1024);
    return b;
}

// A Kelvane NVRAM with iSCSI boot code v1.0.0, a version-1 block for port 0 and the legacy
// configuration program.
inline Image IscsiNvram(bool withBoot = true) {
    Image img(0x10000);
    img.BootCode(0x200, 0x1000, 3, 1);
    img.Put(0, 0x07, 0x1200, 0x100, false);
    if (withBoot) {
        auto code = BootCodeData("v1.0.0");
        code.resize(code.size() + 4);
        PutLe(code, code.size() - 4, ZCrc(code.data(), code.size() - 4));
        img.Entry(1, 0x10000, 0x09, static_cast<uint32_t>(code.size()), 0x1400);
        std::copy(code.begin(), code.end(), img.b.begin() + 0x1400);
    }
    auto block = V1Block();
    block.resize(1028);
    PutLe(block, 1024, ZCrc(block.data(), 1024));
    img.Entry(2, 0, 0x05, 1028, 0x1800);
    std::copy(block.begin(), block.end(), img.b.begin() + 0x1800);
    img.Put(3, 0x06, 0x1C10, 0x100, true);
    img.b[0xA0] = 0x27;
    img.b[0xA1] = 0x81;
    img.Seal();
    return img;
}

}  // namespace iscsifix
