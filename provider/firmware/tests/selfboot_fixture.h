#pragma once
// Self-boot files built from the layouts alone (not from the engine's parser): software
// self-boot images of every revision and format with sections, patch blocks and sums, and
// hardware self-boot images with their parity groups and VPD.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace sbfix {

inline unsigned ConfigBytes(unsigned rev) {
    static const unsigned k[8] = {16, 0, 20, 24, 28, 32, 76, 40};
    return rev < 8 ? k[rev] : 0;
}

inline uint8_t Sum(const std::vector<uint8_t>& b, size_t from, size_t n) {
    unsigned s = 0;
    for (size_t i = 0; i < n; ++i) s += b[from + i];
    return static_cast<uint8_t>(s);
}

inline void PutLe(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
inline uint32_t GetLe(const std::vector<uint8_t>& b, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | b[at + i];
    return v;
}

struct Block {
    unsigned patches = 2;       // 16-bit patch headers
    unsigned dataWords = 4;     // patch data
    uint8_t chipRev = 0;
    uint8_t fill = 0x11;
};

// A software self-boot file (words least significant byte first).
struct Sb {
    unsigned rev = 2;
    bool format1 = true;
    uint8_t major = 1, minor = 2, build = 0;
    uint16_t deviceId = 0x1640;
    uint8_t mac[6] = {0x0A, 0x5E, 0x11, 0xAA, 0xBB, 0xCC};  // locally administered
    bool wol = false;
    uint32_t sections = 0;      // flags 0x01, 0x02, 0x04, 0x08, 0x80 (bits 16-23 of the format word)
    unsigned variableBytes = 8; // multiple of 4, at most 256
    uint8_t configFill = 0x20;  // the configuration bytes the engine does not interpret
    bool flag6 = false;
    std::vector<Block> blocks{Block{}};

    std::vector<uint8_t> Bytes() const {
        const unsigned L = ConfigBytes(rev);
        std::vector<uint8_t> b(L, 0);
        for (unsigned i = 8; i < L; ++i) b[i] = static_cast<uint8_t>(configFill + i);
        PutLe(b, 0, 0xA5000000u | (format1 ? 1u : 0u) << 21 | rev << 16 | unsigned{mac[0]} << 8 | mac[1]);
        PutLe(b, 4, uint32_t{mac[2]} << 24 | uint32_t{mac[3]} << 16 | uint32_t{mac[4]} << 8 | mac[5]);
        PutLe(b, 8, 0x0E55F1A6u);  // subsystem IDs: device 0x0E55 of the invented vendor 0xF1A6
        PutLe(b, 12, uint32_t{deviceId} << 16 | 0x0300u | (wol ? 1u : 0u));
        if (!format1) return b;
        uint32_t flags = sections;
        if (blocks.size() >= 1) flags |= 0x10;
        if (blocks.size() >= 2) flags |= 0x20;
        if (flag6) flags |= 0x40;
        const uint32_t format = flags << 16 | uint32_t{build} << 11 | uint32_t{major & 7u} << 8 | minor;
        b.resize(L + 4);
        PutLe(b, L, format);
        // checksum byte: configuration block and format word sum to 0
        b[L + 3] = static_cast<uint8_t>(0x100 - Sum(b, 0, L + 4));
        auto append = [&](unsigned bytes, uint8_t seed) {
            for (unsigned i = 0; i < bytes; ++i) b.push_back(static_cast<uint8_t>(seed + i));
        };
        if (sections & 0x01) append(4, 0x40);
        if (sections & 0x02) append(16, 0x50);
        if (sections & 0x04) append(52, 0x60);
        if (sections & 0x08) append(76, 0x70);
        if (sections & 0x80) {
            const size_t at = b.size();
            append(variableBytes, 0x80);
            PutLe(b, at, variableBytes - 4);
        }
        for (size_t i = 0; i < blocks.size(); ++i) {
            const Block& k = blocks[i];
            const size_t at = b.size();
            const unsigned headerWords = ((k.patches + 1) / 2) & 0xF;  // 31 patches: none (the count wraps)
            b.resize(at + 4 + 4 * headerWords + 4 * k.dataWords);
            PutLe(b, at, uint32_t{k.chipRev} << 18 | k.patches << 13 | 4 * k.dataWords);
            for (unsigned h = 0; h < headerWords; ++h) PutLe(b, at + 4 + 4 * h, 0x08040804u + h);
            for (unsigned d = 0; d < 4 * k.dataWords; ++d) b[at + 4 + 4 * headerWords + d] = static_cast<uint8_t>(k.fill + d);
            if (i == 0) b[at + 3] = static_cast<uint8_t>(0x100 - Sum(b, at, b.size() - at));
        }
        return b;
    }
};

// Each word most significant byte first, as NVRAM keeps it.
inline std::vector<uint8_t> ToNvram(const std::vector<uint8_t>& file) {
    std::vector<uint8_t> n(file);
    for (size_t i = 0; i + 4 <= n.size(); i += 4) {
        std::swap(n[i], n[i + 3]);
        std::swap(n[i + 1], n[i + 2]);
    }
    return n;
}

// Odd parity of each of the first `n` bytes.
inline unsigned OddParity(uint32_t v, int n) {
    unsigned p = 0;
    for (int i = 0; i < n; ++i) {
        unsigned byte = v >> (8 * i) & 0xFF, ones = 0;
        for (; byte; byte >>= 1) ones += byte & 1;
        if (ones % 2 == 0) p |= 1u << i;
    }
    return p;
}

// 128 bytes of read-only VPD: ID string, VPD-R with a part number and the RV sum.
inline std::vector<uint8_t> Vpd(const std::string& name = "Test NIC", const std::string& part = "PN-0042") {
    std::vector<uint8_t> a(128, 0);
    size_t i = 0;
    a[i++] = 0x82, a[i++] = static_cast<uint8_t>(name.size()), a[i++] = 0;
    for (char c : name) a[i++] = static_cast<uint8_t>(c);
    const size_t r = i;
    a[i++] = 0x90, a[i++] = 0, a[i++] = 0;
    a[i++] = 'P', a[i++] = 'N', a[i++] = static_cast<uint8_t>(part.size());
    for (char c : part) a[i++] = static_cast<uint8_t>(c);
    a[i++] = 'R', a[i++] = 'V';
    a[i] = static_cast<uint8_t>(127 - i);  // the RV field fills the section
    const size_t sumAt = i + 1;
    a[r + 1] = static_cast<uint8_t>(128 - (r + 3));
    a[sumAt] = 0;
    a[sumAt] = static_cast<uint8_t>(0x100 - Sum(a, 0, sumAt + 1));
    return a;
}

// A hardware self-boot image in host word order: header words 0-7, VPD words 8-39.
struct Hw {
    uint8_t major = 3, minor = 4, metal = 0, base = 0;
    bool vpd = true, wol = false;
    uint8_t mac[6] = {0x0A, 0x5E, 0x11, 0x01, 0x02, 0x03};  // locally administered
    uint32_t config[4] = {0x00350000u, 0x00ABCDEFu, 0x11223344u, 0x55667788u};  // words 2, 3, 6, 7
    std::string part = "PN-0042";

    std::vector<uint32_t> Words() const {
        std::vector<uint32_t> w(8 + (vpd ? 32 : 0), 0);
        w[0] = 0x00120000u | 0xABCD;
        w[1] = uint32_t{major} << 27 | uint32_t{minor} << 22 | uint32_t{base} << 17 | uint32_t{metal} << 13 |
               (vpd ? 0x40u : 0) | (wol ? 1u : 0) | 0x0800u;
        w[2] = config[0];
        w[3] = config[1];
        w[4] = uint32_t{mac[0]} << 8 | mac[1];
        w[5] = uint32_t{mac[2]} << 24 | uint32_t{mac[3]} << 16 | uint32_t{mac[4]} << 8 | mac[5];
        w[6] = config[2];
        w[7] = config[3];
        if (vpd) {
            const auto a = Vpd("Test NIC", part);
            for (unsigned i = 0; i < 32; ++i)
                w[8 + i] = uint32_t{a[4 * i]} << 24 | uint32_t{a[4 * i + 1]} << 16 | uint32_t{a[4 * i + 2]} << 8 | a[4 * i + 3];
        }
        Seal(w);
        return w;
    }
    static void Seal(std::vector<uint32_t>& w) {
        const unsigned g0 = OddParity(w[1], 4) | OddParity(w[0], 3) << 4;
        const unsigned g1 = OddParity(w[3], 4) | OddParity(w[2], 3) << 4;
        const unsigned g2 = OddParity(w[7], 4) | OddParity(w[6], 4) << 4 | OddParity(w[5], 4) << 8 | OddParity(w[4], 2) << 12;
        w[0] = (w[0] & 0x01FFFFFFu) | g0 << 25;
        w[2] = (w[2] & 0x01FFFFFFu) | g1 << 25;
        w[4] = (w[4] & 0xC000FFFFu) | g2 << 16;
    }
    // NVRAM bytes of host-order words.
    static std::vector<uint8_t> Nvram(const std::vector<uint32_t>& w) {
        std::vector<uint8_t> b;
        for (uint32_t x : w)
            for (int i = 3; i >= 0; --i) b.push_back(static_cast<uint8_t>(x >> (8 * i)));
        return b;
    }
};

}  // namespace sbfix
