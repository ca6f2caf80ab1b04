/*
 * Checks the conversion between the two iSCSI boot block layouts, the word reversal and the check
 * word against values obtained independently of them. One sealed version-1 block with literal
 * offsets feeds the conversion tests; it goes through version 2 and back, and the intermediate
 * block is compared with a stored file. The field offsets are compared with literal numbers and
 * the check word with zlib's CRC-32. Conversions leave the check word alone, so a converted block
 * has to be sealed before it is compared as a whole.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "src/common/bootblock/iscsi_boot_layout.h"

namespace {

using namespace bootlayout;
using Bytes = std::vector<uint8_t>;

// QVU_UPDATE_GOLDEN=1 writes `made` as the golden first.
Bytes Golden(const char* name, const Bytes* made = nullptr) {
    // Any value of the variable triggers the write, even an empty one or 0, because only its
    // presence is tested.
    if (made && std::getenv("QVU_UPDATE_GOLDEN"))
        std::ofstream(std::string(BOOT_LAYOUT_TESTDATA) + "/" + name, std::ios::binary)
            .write(reinterpret_cast<const char*>(made->data()), static_cast<std::streamsize>(made->size()));
    std::ifstream in(std::string(BOOT_LAYOUT_TESTDATA) + "/" + name, std::ios::binary);
    // A file that cannot be opened yields an empty vector, so the caller's comparison fails
    // instead of the read crashing.
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Copies no terminator and checks no bounds: the block must already hold a zero after the text and
// be large enough.
void Put(Bytes& b, size_t at, const std::string& text) { std::memcpy(&b[at], text.data(), text.size()); }
void Put(Bytes& b, size_t at, std::initializer_list<uint8_t> bytes) { std::copy(bytes.begin(), bytes.end(), b.begin() + at); }

// A version-1 block with every field set, at offsets written out by hand.
Bytes Layout1() {
    // The zero fill terminates every text put below. Offsets are literals because taking them from
    // kIscsiV1 would let a wrong offset there cancel itself out in the conversion.
    Bytes b(1024, 0);
    Put(b, 0, {0x69, 0x62, 0x00, 0x01, 0xC9, 0x00, 0x00, 0x00});  // "ib", 256, CHAP | boot | HBA
    Put(b, 8, "VendorClass");
    Put(b, 41, {7, 3});
    Put(b, 100, {0xEE});  // a spare byte of the general part
    Put(b, 128, {0x07, 0x00, 0x02, 0xA7, 0xC3, 0xAA, 0xBB, 0xCC});
    Put(b, 168, {192, 0, 2, 10}), Put(b, 172, {255, 255, 255, 0}), Put(b, 176, {192, 0, 2, 1});
    Put(b, 180, "iqn.2026-01.example:initiator");
    Put(b, 309, "initiator-chap-id");
    Put(b, 342, "initsecret12");
    Put(b, 359, {192, 0, 2, 53}), Put(b, 363, {192, 0, 2, 54});
    for (size_t t = 0; t < 2; ++t) {
        const size_t at = t ? 680 : 424;
        // Flags, port, address and LUN in one run of 10 bytes: BC 0C is port 0x0CBC, 3260, low
        // byte first, and the LUN equals the target's index.
        Put(b, at, {0x01, 0x00, 0xBC, 0x0C, 198, 51, 100, static_cast<uint8_t>(t + 1), static_cast<uint8_t>(t), 0});
        Put(b, at + 10, "target-chap-" + std::to_string(t));
        Put(b, at + 43, "tgtsecret" + std::to_string(t));
        Put(b, at + 60, "iqn.2026-01.example:target" + std::to_string(t));
    }
    // Sealing comes last, since a byte changed afterwards would no longer match the check word.
    SealBootBlock(b.data(), b.size());
    return b;
}

uint32_t Zlib(const Bytes& b) { return static_cast<uint32_t>(crc32(0, b.data(), static_cast<uInt>(b.size() - 4))); }
// The top byte is widened to unsigned first; shifted by 24 as a promoted int, a value of 0x80 or
// more would reach the sign bit.
uint32_t Stored(const Bytes& b) { return b[b.size() - 4] | b[b.size() - 3] << 8 | b[b.size() - 2] << 16 | uint32_t{b.back()} << 24; }

TEST(IscsiBootLayout, PlacesOfBothLayouts) {
    // The header's assertions cover sizes and the check word's place only. Swapping version 1's
    // subnet_mask and gateway would pass them, but puts the mask at 176 instead of 172 here.
    struct Case {
        const char* what;
        size_t got, want;
    } cases[] = {
        {"v1 ip", kIscsiV1.addresses[0], 168},     {"v1 mask", kIscsiV1.addresses[1], 172},
        {"v1 gateway", kIscsiV1.addresses[2], 176}, {"v1 dns1", kIscsiV1.addresses[3], 359},
        {"v1 dns2", kIscsiV1.addresses[4], 363},    {"v1 name", kIscsiV1.name.at, 180},
        {"v1 chap id", kIscsiV1.chapId.at, 309},    {"v1 chap id width", kIscsiV1.chapId.width, 33},
        {"v1 secret", kIscsiV1.chapSecret.at, 342}, {"v1 target 2", kIscsiV1.targets[1], 680},
        {"v1 target lun", kIscsiV1.target.bootLun, 8}, {"v1 target name", kIscsiV1.target.name.at, 60},
        {"v2 ip", kIscsiV2.addresses[0], 168},     {"v2 mask", kIscsiV2.addresses[1], 184},
        {"v2 dns2", kIscsiV2.addresses[4], 232},    {"v2 name", kIscsiV2.name.at, 248},
        {"v2 chap id", kIscsiV2.chapId.at, 377},    {"v2 secret", kIscsiV2.chapSecret.at, 506},
        {"v2 target 1", kIscsiV2.targets[0], 704},  {"v2 target 2", kIscsiV2.targets[1], 1280},
        {"v2 target lun", kIscsiV2.target.bootLun, 20}, {"v2 target chap id", kIscsiV2.target.chapId.at, 22},
        {"v2 target secret", kIscsiV2.target.chapSecret.at, 151}, {"v2 target name", kIscsiV2.target.name.at, 168},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

// The golden version-2 block was checked field by field against the offsets above with a hex dump.
TEST(IscsiBootLayout, Layout1IntoLayout2AndBack) {
    const Bytes v1 = Layout1();
    Bytes v2(2048), back(1024);
    IscsiV1ToV2(v1.data(), v2.data(), kCarryHeader | kCarryAddresses);
    SealBootBlock(v2.data(), v2.size());
    // In an update run this compares the block with itself, so only the zlib and round-trip checks
    // still judge the conversion.
    EXPECT_EQ(v2, Golden("iscsi_v2_from_v1.bin", &v2));
    EXPECT_EQ(Stored(v2), Zlib(v2)) << "the check word as zlib computes it";
    IscsiV2ToV1(v2.data(), back.data(), kCarryHeader | kCarryAddresses);
    SealBootBlock(back.data(), back.size());
    EXPECT_EQ(back, v1);
}

TEST(IscsiBootLayout, WhatEachCarryLeavesOut) {
    const Bytes v1 = Layout1();
    Bytes bare(2048);
    IscsiV1ToV2(v1.data(), bare.data(), 0);
    for (size_t at : {0, 2, 4, 100}) EXPECT_EQ(bare[at], 0) << "header or spare byte at " << at;
    for (size_t at : kIscsiV2.addresses) EXPECT_EQ(bare[at], 0) << "address at " << at;
    EXPECT_EQ(bare[kIscsiV2.targets[0] + kIscsiV2.target.address], 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bare[8])), "VendorClass");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bare[kIscsiV2.targets[1] + kIscsiV2.target.name.at])),
              "iqn.2026-01.example:target1");
    EXPECT_EQ(bare[kIscsiV2.targets[0] + kIscsiV2.target.tcpPort], 0xBC);
}

TEST(IscsiBootLayout, TextsAreCutToTheNarrowerFieldAndTerminated) {
    // The 0xFF fill exposes any byte of the destination that the conversion fails to clear or
    // terminate.
    Bytes v2(2048, 0), v1(1024, 0xFF);
    const std::string longId(100, 'c'), fullName(129, 'n');
    Put(v2, kIscsiV2.chapId.at, longId);
    Put(v2, kIscsiV2.targets[1] + kIscsiV2.target.chapId.at, longId);
    Put(v2, kIscsiV2.name.at, fullName);  // fills its field without a terminator
    IscsiV2ToV1(v2.data(), v1.data(), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&v1[309])), longId.substr(0, 32));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&v1[680 + 10])), longId.substr(0, 32));
    // The name field spans 180 to 308 and the CHAP id follows at 309, so without a zero at 308 the
    // string would run on into the c characters.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&v1[180])), fullName.substr(0, 128));
    EXPECT_EQ(v1[1000], 0) << "the block is cleared first";
}

TEST(IscsiBootLayout, WordsReversedAndSealed) {
    Bytes b = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    ReverseBootWords(b.data(), b.size());
    EXPECT_EQ(b, (Bytes{4, 3, 2, 1, 8, 7, 6, 5, 9, 10})) << "a trailing part word stays";
    for (size_t size : {size_t{1024}, size_t{2048}}) {
        Bytes block(size);
        for (size_t i = 0; i < size; ++i) block[i] = static_cast<uint8_t>(i * 7);
        SealBootBlock(block.data(), size);
        EXPECT_EQ(Stored(block), Zlib(block));
        EXPECT_TRUE(BootBlockSealed(block.data(), size));
        // Byte 5 lies under the check word, and a CRC detects every single-bit change.
        block[5] ^= 1;
        EXPECT_FALSE(BootBlockSealed(block.data(), size));
    }
    Bytes tiny = {1, 2, 3};
    SealBootBlock(tiny.data(), tiny.size());
    EXPECT_EQ(tiny, (Bytes{1, 2, 3}));
    EXPECT_FALSE(BootBlockSealed(tiny.data(), tiny.size()));
}

}  // namespace
