#pragma once
// Builds legacy first-generation NVRAM images: header, directory, manufacturing block, VPD, boot
// code and directory images, every check value computed. Used by tests, the benchmark and the
// generator of the simulated hosts' images.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "provider/core/support/Wz4Crc32.h"

namespace kv1img {

inline uint32_t Crc(const uint8_t* p, size_t n) { return ~Wz4ComputeCrc32(p, static_cast<unsigned>(n), 0xFFFFFFFFu); }

class Image {
public:
    explicit Image(size_t size, uint8_t fill = 0xFF) : b(size, fill) {
        if (size) std::memset(b.data(), 0, 0x200 < size ? 0x200 : size);
    }

    void Be(size_t at, uint32_t v) {
        b[at] = static_cast<uint8_t>(v >> 24);
        b[at + 1] = static_cast<uint8_t>(v >> 16);
        b[at + 2] = static_cast<uint8_t>(v >> 8);
        b[at + 3] = static_cast<uint8_t>(v);
    }
    void Le(size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    }
    uint32_t BeAt(size_t at) const {
        return uint32_t{b[at]} << 24 | uint32_t{b[at + 1]} << 16 | uint32_t{b[at + 2]} << 8 | b[at + 3];
    }

    // Fills [at, at + len) with a pattern and closes it with its CRC word (len includes it).
    void CrcRegion(size_t at, size_t len, uint8_t seed) {
        for (size_t i = 0; i + 4 < len; ++i) b[at + i] = static_cast<uint8_t>(seed + i * 7);
        Le(at + len - 4, Crc(&b[at], len - 4));
    }
    // Raw bytes without a CRC word.
    void Raw(size_t at, size_t len, uint8_t seed) {
        for (size_t i = 0; i < len; ++i) b[at + i] = static_cast<uint8_t>(seed ^ (i * 13));
    }

    // Boot code of `bytes` (CRC word included) at `offset`, version major.minor in the
    // manufacturing block. With a `text`, the code opens as released boot code does: a jump over
    // its version text (entry word, zero word, the text's address from the load address 0), then
    // the text, NUL-padded to 16 bytes.
    void BootCode(uint32_t offset, uint32_t bytes, uint8_t major = 3, uint8_t minor = 1, const char* text = nullptr) {
        Be(0x000, 0x669955AA);
        Be(0x004, 0);
        Be(0x008, bytes / 4);
        Be(0x00C, offset);
        b[0x96] = major;
        b[0x97] = minor;
        CrcRegion(offset, bytes, 0x31);
        if (!text) return;
        Be(offset, 0x0C000004);
        Be(offset + 4, 0);
        Be(offset + 8, 0x10);
        Be(offset + 12, 0);
        std::memset(&b[offset + 0x10], 0, 16);
        std::memcpy(&b[offset + 0x10], text, std::min<size_t>(std::strlen(text), 15));
        Le(offset + bytes - 4, Crc(&b[offset], bytes - 4));
    }
    // A boot agent (a chain of expansion ROM images) as the directory writer stores it: entry
    // type 0 loaded at 0x10000, the chain, its CRC word.
    void Agent(int slot, uint32_t offset, const std::vector<uint8_t>& chain) {
        const auto bytes = static_cast<uint32_t>(chain.size() + 4);
        Entry(slot, 0x10000, 0x00, bytes, offset);
        std::memcpy(&b[offset], chain.data(), chain.size());
        Le(offset + static_cast<uint32_t>(chain.size()), Crc(&b[offset], chain.size()));
    }
    void Entry(int slot, uint32_t sram, uint8_t type, uint32_t bytes, uint32_t offset, uint32_t runBits = 0) {
        const size_t at = 0x14 + 12 * static_cast<size_t>(slot);
        Be(at, sram);
        Be(at + 4, uint32_t{type} << 24 | runBits | bytes / 4);
        Be(at + 8, offset);
    }
    // A directory image with a CRC word (or raw bytes for the types that carry none).
    void Put(int slot, uint8_t type, uint32_t offset, uint32_t bytes, bool crc = true, uint32_t sram = 0) {
        Entry(slot, sram, type, bytes, offset);
        if (crc) CrcRegion(offset, bytes, static_cast<uint8_t>(0x40 + slot));
        else Raw(offset, bytes, static_cast<uint8_t>(0x40 + slot));
    }

    // PCI VPD area at 0x100: ID string, VPD-R closed by RV at byte 127, VPD-W closed by RW.
    void Vpd(const std::string& name, const std::vector<std::pair<std::string, std::string>>& fields) {
        uint8_t* v = &b[0x100];
        std::memset(v, 0, 256);
        size_t p = 0;
        v[p++] = 0x82;
        v[p++] = static_cast<uint8_t>(name.size());
        v[p++] = 0;
        std::memcpy(v + p, name.data(), name.size());
        p += name.size();
        const size_t rTag = p;
        v[p++] = 0x90;
        p += 2;
        for (const auto& [k, val] : fields) {
            v[p++] = static_cast<uint8_t>(k[0]);
            v[p++] = static_cast<uint8_t>(k[1]);
            v[p++] = static_cast<uint8_t>(val.size());
            std::memcpy(v + p, val.data(), val.size());
            p += val.size();
        }
        v[p++] = 'R';
        v[p++] = 'V';
        const size_t rvLen = 127 - p;  // RV data runs to byte 127
        v[p++] = static_cast<uint8_t>(rvLen);
        const size_t sumAt = p;
        const size_t rLen = 128 - (rTag + 3);
        v[rTag + 1] = static_cast<uint8_t>(rLen);
        v[rTag + 2] = static_cast<uint8_t>(rLen >> 8);
        unsigned sum = 0;
        for (size_t i = 0; i < sumAt; ++i) sum += v[i];
        v[sumAt] = static_cast<uint8_t>(0x100 - (sum & 0xFF));
        v[128] = 0x91;
        v[129] = 124;
        v[130] = 0;
        v[131] = 'R';
        v[132] = 'W';
        v[133] = 121;  // reserved space to byte 254
        v[255] = 0x78;
    }

    // Directory checksum byte, manufacturing CRC, bootstrap CRC (and the manufacturing II CRC
    // when the image has that block).
    void Seal(bool mfg2 = false) {
        unsigned sum = 0;
        for (size_t i = 0x14; i < 0x74; ++i) sum += b[i];
        b[0x75] = static_cast<uint8_t>((0x100 - (sum & 0xFF)) & 0xFF);
        Le(0xFC, Crc(&b[0x74], 136));
        Le(0x10, Crc(&b[0], 16));
        if (mfg2) Le(0x288, Crc(&b[0x200], 136));
    }

    // A segmented firmware image as the directory writer lays it out: each (SRAM address, bytes)
    // segment at its place relative to `start`, gaps filled with 0x55AA55AA (stored least
    // significant byte first), a CRC word behind; `dirSram` goes to the entry (0xC0034000 for CPU B).
    uint32_t Segmented(int slot, uint8_t type, uint32_t offset, uint32_t start,
                       const std::vector<std::pair<uint32_t, std::vector<uint8_t>>>& segments, uint32_t dirSram,
                       uint32_t runBits) {
        uint32_t end = 0;
        for (const auto& [sram, bytes] : segments) {
            const uint32_t rel = sram - start;
            for (uint32_t at = end; at + 4 <= rel; at += 4) Le(offset + at, 0x55AA55AA);
            std::memcpy(&b[offset + rel], bytes.data(), bytes.size());
            end = rel + static_cast<uint32_t>(bytes.size());
        }
        Le(offset + end, Crc(&b[offset], end));
        Entry(slot, dirSram, type, end + 4, offset, runBits);
        return end + 4;
    }

    std::vector<uint8_t> b;
};

// A code segment that opens with a jump over its version text (how the ASF images carry it):
// jump word, zero word, the text's offset, then the text padded to 16 bytes, then filler.
inline std::vector<uint8_t> AsfCode(const char* text, size_t bytes, uint8_t seed) {
    std::vector<uint8_t> c(bytes);
    for (size_t i = 0; i < bytes; ++i) c[i] = static_cast<uint8_t>(seed + i * 5);
    const uint8_t head[12] = {0x0C, 0x00, 0x00, 0x10, 0, 0, 0, 0, 0x00, 0x00, 0x00, 0x10};
    std::memcpy(c.data(), head, 12);
    std::memset(&c[12], 0, 20);
    std::memcpy(&c[16], text, std::strlen(text));
    return c;
}

// A version 5 ASF configuration table with the NIC's SMBus address, RMCP and PET on, CRC word
// at 464.
inline std::vector<uint8_t> AsfTableV5(uint8_t smbus) {
    std::vector<uint8_t> t(468, 0);
    t[0] = 5;
    t[1] = smbus;
    t[19] = 12;   // alert element length
    t[117] = 4;   // control element length
    t[188] = 0x0C;
    t[214] = 10;  // PET retransmit, seconds
    t[215] = 4;   // legacy poll, seconds
    std::memcpy(&t[232], "public", 6);
    const uint32_t crc = Crc(t.data(), 464);
    for (int i = 0; i < 4; ++i) t[464 + i] = static_cast<uint8_t>(crc >> (8 * i));
    return t;
}

// One expansion ROM image of a boot agent: 55 AA, its size in 512-byte blocks, the PCI data
// structure at 0x40 (vendor and device ID, image length, code revision, code type, last-image
// flag). The IDs are the maker's and a boot-agent device of the file as shipped; the writer stamps
// the NIC's over them. An x86 image sums to 0 over its size, as its checksum byte makes it.
inline std::vector<uint8_t> AgentRom(unsigned type, unsigned revision, bool last, unsigned blocks,
                                     uint16_t vendor = 0xF1A5, uint16_t device = 0x2655) {
    std::vector<uint8_t> r(blocks * 512, 0);
    for (size_t i = 0x60; i < r.size(); ++i) r[i] = static_cast<uint8_t>(i * 5 + type);
    const auto put16 = [&](size_t at, unsigned v) {
        r[at] = static_cast<uint8_t>(v), r[at + 1] = static_cast<uint8_t>(v >> 8);
    };
    r[0] = 0x55, r[1] = 0xAA, r[2] = static_cast<uint8_t>(blocks), r[0x18] = 0x40;
    if (type == 3) put16(0x0A, 0x8664);  // an EFI image for x64
    std::memcpy(&r[0x40], "PCIR", 4);
    put16(0x44, vendor);
    put16(0x46, device);
    put16(0x50, blocks);
    put16(0x52, revision);
    r[0x54] = static_cast<uint8_t>(type);
    r[0x55] = last ? 0x80 : 0;
    if (type == 0) {
        unsigned sum = 0;
        for (uint8_t v : r) sum += v;
        r[7] = static_cast<uint8_t>(0x100 - (sum & 0xFF));
    }
    return r;
}

// A boot agent as it ships (some 33 KiB): a 32 KiB x86 image, then the EFI image that ends the
// chain.
inline std::vector<uint8_t> AgentChain(unsigned x86Revision, unsigned efiRevision = 0x0100,
                                       uint16_t vendor = 0xF1A5, uint16_t device = 0x2655) {
    std::vector<uint8_t> chain = AgentRom(0, x86Revision, false, 64, vendor, device);
    const std::vector<uint8_t> efi = AgentRom(3, efiRevision, true, 2, vendor, device);
    chain.insert(chain.end(), efi.begin(), efi.end());
    return chain;
}

// The first-generation image of the default simulated host's type-2 adapter: every image its
// host.xml reports. Boot code 5.2.3; boot agent 8.3.9 with EFI x64 6.2.1 (as the writer leaves
// it, the NIC's device ID in its headers), the user block behind it; ASF firmware.
inline Image DefaultHostImage() {
    Image img(0x10000);
    img.BootCode(0x200, 0x1000, 5, 2, "5.2.3");
    img.Agent(0, 0x1200, AgentChain(0x0839, 0x0621, 0xF1A5, 0x2601));
    img.Put(1, 0x07, 0x9604, 0x100, false);  // user block, right behind the agent
    // Manufacturing block: MAC addresses of both ports (the low six bytes of the 8-byte fields
    // at 0x7C and 0xCC), the PCI device ID of host.xml at 0xA0, port features, SMBus address.
    const uint8_t mac1[] = {0x02, 0xA7, 0xC3, 0x10, 0x16, 0x01}, mac2[] = {0x02, 0xA7, 0xC3, 0x10, 0x16, 0x02};
    std::memcpy(&img.b[0x7E], mac1, 6);
    std::memcpy(&img.b[0xCE], mac2, 6);
    img.b[0xA0] = 0x26;
    img.b[0xA1] = 0x01;
    img.b[0xAB] = 0x64;
    img.Be(0xC4, 0x82);  // boot agent (0x2) and ASF firmware (0x80) enabled on both ports
    img.Be(0xD4, 0x82);
    // ASF firmware: the three images as the directory writer stores them (CPU B and INIT for CPU
    // B, INIT run), and the version 5 table of ASF 2.x firmware; placed high, behind the boot
    // agent and the user block.
    const auto table = AsfTableV5(0x64);
    img.Entry(2, 0, 0x04, static_cast<uint32_t>(table.size()), 0xB000);
    std::memcpy(&img.b[0xB000], table.data(), table.size());
    const char* version = "QARN ASF v2.17";
    img.Segmented(3, 0x01, 0xB200, 0xC0000000, {{0xC0000000, AsfCode(version, 0x100, 0x11)}}, 0xC0034000, 0x400000);
    img.Segmented(4, 0x02, 0xB400, 0x08000000,
                  {{0x08000000, AsfCode(version, 0x600, 0x22)}, {0x08000800, std::vector<uint8_t>(0x40, 0xA2)}},
                  0x08000000, 0);
    img.Segmented(5, 0x03, 0xC000, 0x08000000,
                  {{0x08000000, AsfCode(version, 0x500, 0x33)}, {0x08000600, std::vector<uint8_t>(0x80, 0xB3)}},
                  0xC0034000, 0);
    img.Vpd("Kestrun Barvind 1Gb 2-port Adapter",
            {{"PN", "KV1-2P-001"}, {"EC", "A02"}, {"SN", "KS1A2B3C4D"}, {"MN", "f1a5"}});
    img.Seal();
    return img;
}

// The default image's boot code as a legacy boot-code file: its header, manufacturing block, VPD
// and code, with an empty directory.
inline Image DefaultHostBootCodeFile(uint8_t minor = 2, const char* text = "5.2.3") {
    const Image nic = DefaultHostImage();
    Image f(0x200 + 0x1000);
    std::memcpy(f.b.data(), nic.b.data(), 0x200);
    std::memset(&f.b[0x14], 0, 0x60);
    f.BootCode(0x200, 0x1000, 5, minor, text);
    f.Seal();
    return f;
}

}  // namespace kv1img
