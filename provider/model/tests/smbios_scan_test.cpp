#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "provider/model/parsers/smbios_scan.h"

namespace smbios_scan_test {

namespace {

constexpr uint32_t kTableAddress = 0x000F1000;

// A 2.x entry point at `offset` of a 64 KB area, pointing at a table of `count` structures.
std::vector<uint8_t> Area(size_t offset, uint8_t major, uint8_t minor, uint16_t length, uint16_t count) {
    // Room behind the scanned 64 KB so an entry point near its end can be written.
    std::vector<uint8_t> area(0x10000 + 0x20, 0);
    uint8_t* e = area.data() + offset;
    std::memcpy(e, "_SM_", 4);
    e[6] = major;
    e[7] = minor;
    e[0x16] = static_cast<uint8_t>(length);
    e[0x17] = static_cast<uint8_t>(length >> 8);
    std::memcpy(e + 0x18, &kTableAddress, 4);
    e[0x1C] = static_cast<uint8_t>(count);
    return area;
}

// Type 0 (no strings), type 1 with UUID 00..0F and one string, then the end structure.
std::vector<uint8_t> Table() {
    std::vector<uint8_t> t = {0, 4, 0, 0, 0, 0};
    std::vector<uint8_t> system = {1, 25, 1, 0, 1, 2, 3, 4};
    for (uint8_t i = 0; i < 16; ++i) system.push_back(i);
    system.push_back(6);  // wake-up type, the 25th byte
    system.insert(system.end(), {'Q', 'V', 0, 0});
    t.insert(t.end(), system.begin(), system.end());
    t.insert(t.end(), {127, 4, 2, 0, 0, 0});
    return t;
}

hxmodel::PhysicalReader ReaderOf(const std::vector<uint8_t>& table, unsigned* calls = nullptr) {
    return [table, calls](uint64_t address, uint8_t* buffer, uint32_t length) -> unsigned {
        if (calls) ++*calls;
        if (address != kTableAddress || length > table.size()) return 1;
        std::memcpy(buffer, table.data(), length);
        return 0;
    };
}

struct Case {
    const char* name;
    std::vector<uint8_t> area;
    uint32_t scanLength;
    std::vector<uint8_t> table;
    int found;
};

class SmbiosScanTest : public ::testing::TestWithParam<Case> {};

TEST_P(SmbiosScanTest, Scans) {
    const Case& c = GetParam();
    uint8_t uuid[16] = {};
    ASSERT_EQ(hxmodel::ScanSMBios(uuid, c.area.data(), c.scanLength, ReaderOf(c.table)), c.found);
    if (c.found) {
        for (uint8_t i = 0; i < 16; ++i) EXPECT_EQ(uuid[i], i);
    }
}

std::vector<uint8_t> CorruptedTable() {
    auto t = Table();
    t[7] = 200;  // type 1 claims more formatted bytes than the table holds
    return t;
}

std::vector<uint8_t> Unterminated() {
    std::vector<uint8_t> t = {0, 4, 0, 0, 'a', 'b'};
    return t;
}

const uint16_t kLen = static_cast<uint16_t>(Table().size());

INSTANTIATE_TEST_SUITE_P(
    Cases, SmbiosScanTest,
    ::testing::Values(
        Case{"version_2_4", Area(0x20, 2, 4, kLen, 3), 0x10000, Table(), 1},
        Case{"version_3_0", Area(0x8000, 3, 0, kLen, 3), 0x10000, Table(), 1},
        Case{"version_2_0_refused", Area(0x20, 2, 0, kLen, 3), 0x10000, Table(), 0},
        Case{"version_1_refused", Area(0x20, 1, 9, kLen, 3), 0x10000, Table(), 0},
        Case{"no_anchor", std::vector<uint8_t>(0x10000, 0), 0x10000, Table(), 0},
        // The anchor stands in the last 16 bytes: the entry point would run past the buffer.
        Case{"anchor_at_end_refused", Area(0xFFF0, 2, 4, kLen, 3), 0x10000, Table(), 0},
        Case{"entry_point_exactly_fits", Area(0xFFE0, 2, 4, kLen, 3), 0x10000, Table(), 1},
        Case{"count_stops_before_type_1", Area(0x20, 2, 4, kLen, 1), 0x10000, Table(), 0},
        Case{"corrupted_length", Area(0x20, 2, 4, kLen, 3), 0x10000, CorruptedTable(), 0},
        Case{"unterminated_strings", Area(0x20, 2, 4, 6, 3), 0x10000, Unterminated(), 0},
        Case{"table_unreadable", Area(0x20, 2, 4, 0x8000, 3), 0x10000, Table(), 0}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(SmbiosScan, ShortBufferNeverReadsPastItsEnd) {
    // Only 20 bytes exist behind the anchor: copy them to the heap so a sanitizer sees any overread.
    const auto area = Area(0, 2, 4, kLen, 3);
    std::vector<uint8_t> shortBuffer(area.begin(), area.begin() + 20);
    uint8_t uuid[16] = {};
    unsigned calls = 0;
    EXPECT_EQ(hxmodel::ScanSMBios(uuid, shortBuffer.data(), static_cast<uint32_t>(shortBuffer.size()),
                                  ReaderOf(Table(), &calls)),
              0);
    EXPECT_EQ(calls, 0u);
}

TEST(SmbiosScan, EmptyTableIsNotRead) {
    uint8_t uuid[16] = {};
    unsigned calls = 0;
    const auto area = Area(0x20, 2, 4, 0, 3);
    EXPECT_EQ(hxmodel::ScanSMBios(uuid, area.data(), 0x10000, ReaderOf(Table(), &calls)), 0);
    EXPECT_EQ(calls, 0u);
}

}  // namespace

}  // namespace smbios_scan_test
