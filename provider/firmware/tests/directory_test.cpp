// The legacy directory on simulated parts: lookups, checksums, writing, space and compaction,
// region checks and free space, each against byte-exact expected images.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "src/common/chips/ChipRows.h"
#include "provider/firmware/kv1/nvram/Directory.h"
#include "provider/firmware/kv1/nvram/NvramUtil.h"
#include "provider/firmware/kv1/nvram/RegionCheck.h"
#include "provider/firmware/tests/sim_nic.h"

namespace {

using kv1img::Image;

// 64 KiB part on the default host's row: boot code 0x200-0x11FF.
Image Base(size_t size = 0x10000) {
    // Boot code from 0x200 with 0x1000 bytes ends at 0x11FF, so 0x1200 is the first free offset
    // that the tests below build on. Callers that add entries seal the image again.
    Image img(size);
    img.BootCode(0x200, 0x1000);
    img.Seal();
    return img;
}

// Where the images differ, for a readable failure.
std::string FirstDifference(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want) {
    // Different sizes end the comparison here, so the loop can index both vectors by the length of
    // one.
    if (got.size() != want.size()) return "size " + std::to_string(got.size()) + " != " + std::to_string(want.size());
    for (size_t i = 0; i < got.size(); ++i)
        if (got[i] != want[i]) {
            char s[64];
            std::snprintf(s, sizeof s, "at 0x%zX: 0x%02X != 0x%02X", i, got[i], want[i]);
            return s;
        }
    // An empty string means equal, which is what EXPECT_PART compares with.
    return "";
}

// Compares the whole part with an image and, on failure, shows the first differing byte instead of
// two large vectors. It expands to a plain EXPECT_EQ, so further text can be streamed behind it.
#define EXPECT_PART(nic, want) EXPECT_EQ(FirstDifference((nic).Part(), (want).b), "")

TEST(DirLookup, FindRulesOverPrimaryAndExtendedEntries) {
    Image img = Base();
    img.Put(1, 0x05, 0x1200, 0x40);
    img.Put(4, 0x05, 0x1300, 0x40);       // the same type again: the lower entry wins
    img.Entry(2, 0, 0x09, 0, 0x1400);     // type matches, length 0: not in use
    img.Entry(5, 0, 0x10, 196, 0x2000);   // two extended blocks; only the second holds 0x81
    img.Entry(6, 0, 0x10, 196, 0x2100);
    std::memset(&img.b[0x2000], 0, 196);
    std::memset(&img.b[0x2100], 0, 196);
    // Entry 3 of the second block: the type is the top byte and the low 22 bits are the length in
    // words, so 0x10 stands for 0x40 bytes.
    img.Be(0x2100 + 12 * 3 + 4, 0x81000010);
    img.Be(0x2100 + 12 * 3 + 8, 0x3000);
    img.Seal();
    SimNic nic("Q268", img.b);
    int index = -1;
    EXPECT_EQ(FwKv1DirFind(0x05, &index), 0);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(FwKv1DirFind(0x09, &index), kEntryNotFound);
    EXPECT_EQ(FwKv1DirFind(0x81, &index), 0);
    // Extended entries are numbered from 0x80 within their block, so entry 3 gives 0x83. The
    // number does not tell which of the two blocks it came from.
    EXPECT_EQ(index, 0x83);
    unsigned entry[3];
    EXPECT_EQ(FwKv1DirFindEx(0x81, entry, &index), kEntryNotFound);  // only the first block counts
    EXPECT_EQ(FwKv1DirFind(0x80, &index), kEntryNotFound);
    unsigned* info = DirInfo(0x05);
    ASSERT_NE(info, nullptr);
    // The entry comes back in its stored byte order, so its third word, the offset, has to be read
    // most significant byte first.
    EXPECT_EQ(kv1::Be32(reinterpret_cast<uint8_t*>(info) + 8), 0x1200u);
    EXPECT_EQ(std::string(UtilCodeImageStr(0x19)) + "/" + UtilCodeImageStr(0x8A) + "/" + UtilCodeImageStr(0x88),
              "Unknown entry/Unknown entry/JVQ");
}

TEST(DirLookup, SecondBootCodeAndValidBootCodeVersions) {
    Image img = Base();
    // A second boot code is recognised by this magic word directly behind the first one, followed
    // by its length at 0x1204.
    img.Be(0x1200, 0x669955AA);
    img.Be(0x1204, 0x100);
    img.Seal();
    SimNic nic("Q268", img.b);
    unsigned start = 0, length = 0;
    int second = 0;
    EXPECT_EQ(FwKv1DirNVRAMGetBootStartandLen(&start, &length, &second), 0);
    EXPECT_EQ(start, 0x200u);
    // The second part adds its 0x100 bytes and the two words, magic and length, in front of them:
    // 0x1000 + 8 + 0x100.
    EXPECT_EQ(length, 0x1000u + 0x108u);
    EXPECT_EQ(second, 1);
    // Version 2.6 is the lowest one accepted, and the minor number does not matter once the major
    // one is higher. The last row has a good version but the magic in reversed byte order.
    const struct {
        uint8_t major, minor;
        uint32_t magic;
        int valid;
    } cases[] = {{2, 5, 0x669955AA, 0}, {2, 6, 0x669955AA, 1}, {3, 0, 0x669955AA, 1}, {3, 0, 0xAA559966, 0}};
    for (const auto& c : cases) {
        // The cached header is changed directly and the part is left alone, since the check works
        // from the cache.
        kv1::PutBe32(kv1::Nic().nvram_header, c.magic);
        kv1::Nic().nvram_header[0x96] = c.major;
        kv1::Nic().nvram_header[0x97] = c.minor;
        EXPECT_EQ(FwKv1DirValidBootCode(), c.valid) << int(c.major) << "." << int(c.minor);
    }
    // One message for four calls: the wrong magic is reported, while the version that is too old
    // merely returns 0.
    EXPECT_EQ(nic.Flagged(kOutError), "Invalid NVRAM content\r\n");
}

TEST(DirChecksum, DirectoryByteRules) {
    // The stored byte must bring the sum to zero modulo 256. With a sum of 0x37 that is 0xC9, as
    // 0x37 + 0xC9 = 0x100, and 0xC8 is one short. A stored 0x00 is accepted whatever the sum.
    const struct {
        uint8_t stored;
        int result;
        const char* verdict;
    } cases[] = {{0x00, 0, "Ok\r\n"}, {0xC9, 0, "Ok\r\n"}, {0xC8, kNvramChecksum, "Failed\r\n"}};
    for (const auto& c : cases) {
        Image img = Base();
        // The type 0x25 and the 0x12 of the offset are the nonzero bytes, which gives 0x37.
        img.Entry(0, 0, 0x25, 0, 0x1200);  // directory bytes summing to 0x37
        img.Seal();
        // Set after sealing, which would otherwise put the matching checksum here.
        img.b[0x75] = c.stored;
        SimNic nic("Q268", img.b);
        // The table depends on this sum, so the test stops if the entry layout ever gives another
        // one.
        ASSERT_EQ(util_2s_complement(&img.b[0x14], 96, 0), 0x37u);
        // The cached header gets the same byte as the part, so both hold the value under test.
        kv1::Nic().nvram_header[0x75] = c.stored;
        // Offset 20 is 0x14, the start of the directory, and 96 bytes are its 8 entries of 12
        // bytes.
        EXPECT_EQ(FwKv1DirVerifyChecksum("Directory", 20, 96), c.result);
        EXPECT_EQ(nic.Text(), std::string("Directory        00000014-00000073 000000") +
                                  (c.stored == 0 ? "00" : c.stored == 0xC9 ? "C9" : "C8") + " 00000037 " + c.verdict);
        // The check on an image in memory has to follow the same three rules.
        EXPECT_EQ(FwKv1DirVerifyImageChecksum("Directory", 20, 96, img.b.data(), 0), c.result);
    }
    Image sealed = Base();
    sealed.Seal();
    SimNic nic("Q268", sealed.b);
    // With the last argument set the range is printed without a verdict, and the image pointer may
    // be null because no bytes are summed.
    EXPECT_EQ(FwKv1DirVerifyImageChecksum("Directory", 20, 96, nullptr, 1), 0);
    EXPECT_EQ(nic.Text(), "Directory        00000014-00000073 \r\n");
    // Without an extended directory, and with a correct CRC, nothing is written.
    EXPECT_EQ(FwKv1DirExtUpdateChecksum(), 0);
    EXPECT_EQ(FwKv1DirUpdateChecksum(), 0);  // a sealed image: the same bytes again
    EXPECT_PART(nic, sealed);
}

TEST(DirWrite, ReplacesInPlaceAndPadsTheLength) {
    Image img = Base();
    img.Put(3, 0x05, 0x1200, 0x100);
    img.Seal();
    SimNic nic("Q268", img.b);
    std::vector<uint8_t> data(0x10, 0xAB);
    // The length 0x0D is not a multiple of four, so the entry must record 0x10 and the last word
    // is filled up.
    EXPECT_EQ(FwKv1DirWrite(0x05, data.data(), 0x0D, 0, 0, 0, 1), 0);
    // Starting from the old image keeps the bytes from 0x1210 on: the rest of the longer image
    // that was there is not cleared.
    Image want = img;
    std::memset(&want.b[0x1200], 0xAB, 0x0D);
    std::memset(&want.b[0x120D], 0x00, 3);  // the padding of the last word
    want.Entry(3, 0, 0x05, 0x10, 0x1200);   // slot 3 kept although slot 0 was free
    want.Seal();
    EXPECT_PART(nic, want);
    EXPECT_EQ(kv1::Nic().update_passed, 1u);
    EXPECT_EQ(kv1::Nic().update_failed, 0u);
}

TEST(DirWrite, ManufacturingBlockWrittenByTheEngineIsNotRevertedByTheNextEntry) {
    // A feature word changed in NVRAM by an engine write, then an image written: the directory
    // checksum update writes the manufacturing block back from the cached header, which must
    // hold the new word.
    SimNic nic("Q268", Base().b);
    // The block is 140 bytes from 0x74 to 0xFF, CRC included. The calls below count in words,
    // hence 35.
    alignas(4) uint8_t block[140];
    ASSERT_EQ(kv1::NvRead(0x74, block, 35), 0u);
    kv1::PutBe32(block + (0xC4 - 0x74), 0x82);
    // The CRC word goes in as it was read. The expected image is sealed after the change, so by
    // the end of the entry write the CRC has to fit the new word.
    ASSERT_EQ(kv1::NvWrite(0x74, block, 35), 0u);
    std::vector<uint8_t> data(0x10, 0x11);
    // This write is what would bring back the old word if the cached header had missed the change.
    EXPECT_EQ(FwKv1DirWrite(0x05, data.data(), 0x10, 0, 0, 0, 1), 0);
    Image want = Base();
    want.Be(0xC4, 0x82);
    std::memset(&want.b[0x1200], 0x11, 0x10);
    want.Entry(0, 0, 0x05, 0x10, 0x1200);
    want.Seal();
    EXPECT_PART(nic, want);
}

TEST(DirWrite, FirstExtendedTypeCreatesTheBlock) {
    Image img = Base();
    // Occupies 0x1200 to 0x19FF, so the new block has to start at 0x1A00.
    img.Put(0, 0x00, 0x1200, 0x800, true, 0x10000);
    img.Seal();
    SimNic nic("Q268", img.b);
    std::vector<uint8_t> data(0x40, 0x5C);
    EXPECT_EQ(FwKv1DirWrite(0x81, data.data(), 0x40, 0, 0, 0, 1), 0);
    Image want = img;
    std::memset(&want.b[0x1A00], 0, 192);
    // 196 bytes are 16 entries of 12 bytes and a CRC word.
    want.Entry(1, 0, 0x10, 196, 0x1A00);
    // The image follows the block at once: 0x1A00 + 196 = 0x1AC4.
    std::memset(&want.b[0x1AC4], 0x5C, 0x40);
    want.Be(0x1A00 + 4, 0x81000010);
    want.Be(0x1A00 + 8, 0x1AC4);
    // The CRC covers the 192 entry bytes and comes after the new entry has been set; it is stored
    // least significant byte first.
    want.Le(0x1A00 + 192, kv1img::Crc(&want.b[0x1A00], 192));
    want.Seal();
    EXPECT_PART(nic, want);
    EXPECT_NE(nic.Text().find("Creating Extended directory block 196 bytes at NVRAM offset 00001A00.\n"),
              std::string::npos);

    // The same type again: its entry is erased at once and index 0x80 reused.
    std::vector<uint8_t> again(0x20, 0x77);
    EXPECT_EQ(FwKv1DirWrite(0x81, again.data(), 0x20, 0, 0, 0, 1), 0);
    int index = 0;
    EXPECT_EQ(FwKv1DirFind(0x81, &index), 0);
    // Still 0x80, the first entry of the block, and not the next one.
    EXPECT_EQ(index, 0x80);
}

TEST(DirWrite, SegmentedImageIsLaidOutByAddress) {
    // A header of 76 bytes, 0x100 bytes of text and 0x10 bytes of data.
    std::vector<uint8_t> file(76 + 0x110, 0);
    // Header fields are little-endian in the file, unlike the directory words in NVRAM.
    auto le = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) file[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    const uint8_t magic[] = {0x11, 0x10, 0x90, 0x45};
    std::memcpy(file.data(), magic, 4);
    le(12, 0xC0000000);
    // Each segment is described by its file offset, its load address and its length. The data
    // loads 0x200 above the text although it follows at 0x100 in the file, which leaves a gap to
    // fill.
    le(16, 76), le(20, 0xC0000000), le(24, 0x100);          // Text
    le(40, 76 + 0x100), le(44, 0xC0000200), le(48, 0x10);   // Data
    // Each byte holds the low part of its own position, so a segment copied from the wrong place
    // shows up.
    for (size_t i = 76; i < file.size(); ++i) file[i] = static_cast<uint8_t>(i);
    file[76] = 0x20;  // no version indirection

    SimNic nic("Q268", Base().b);
    EXPECT_EQ(FwKv1DirWriteBuffer(0x02, file.data(), static_cast<unsigned>(file.size()), 1, 1, 1), 0);
    Image want = Base();
    std::memcpy(&want.b[0x1200], &file[76], 0x100);
    // The gap between the end of the text and the start of the data, filled with a fixed word.
    for (size_t at = 0x1300; at < 0x1400; at += 4) want.Le(at, 0x55AA55AA);
    std::memcpy(&want.b[0x1400], &file[76 + 0x100], 0x10);
    // The CRC runs over text, gap and data, 0x210 bytes in all, and brings the stored length to
    // 0x214, which is 0x85 words.
    want.Le(0x1410, kv1img::Crc(&want.b[0x1200], 0x210));
    want.Entry(0, 0xC0034000, 0x02, 0x85 * 4, 0x1200, 0x400000);  // CPU B, run
    want.Seal();
    EXPECT_PART(nic, want);

    // Segments outside the file, out of order or overlapping: refused, nothing written.
    const struct {
        // Byte position of the header field that is overwritten. The first row ends the data 8
        // bytes past the file, the second starts it inside the text at 0xC00000F0, and the third
        // moves the text above the data.
        size_t field;
        uint32_t value;
    } bad[] = {{40, 76 + 0x108}, {44, 0xC00000F0}, {20, 0xC0000300}};
    for (const auto& b : bad) {
        // A fresh copy for each row, so that one field at a time is wrong.
        std::vector<uint8_t> f = file;
        for (int i = 0; i < 4; ++i) f[b.field + i] = static_cast<uint8_t>(b.value >> (8 * i));
        SimNic fresh("Q268", Base().b);
        EXPECT_EQ(FwKv1DirWriteBuffer(0x02, f.data(), static_cast<unsigned>(f.size()), 0, 0, 1), kBadFileFormat);
        EXPECT_PART(fresh, Base());
    }
}

TEST(DirWrite, EraseMissingTypeWritesNothing) {
    SimNic nic("Q268", Base().b);
    EXPECT_EQ(FwKv1DirErase(0x05, 0), kEntryNotFound);
    // Index 0x85 names an extended entry, but this image has no extended directory to hold one.
    EXPECT_EQ(FwKv1DirEraseExtIndex(0x85), kEntryNotFound);
    EXPECT_PART(nic, Base());
}

TEST(DirSpace, FirstFitAndTheTpmBound) {
    // The search takes the lowest gap that is large enough. Between 0x1200 and 0x2000 there is
    // room for 0x800, but the 0x600 between 0x1A00 and 0x2000 is too small, so that request goes
    // to 0x2800. Below the TPM image exactly 0x3CE00 bytes fit, and four more are refused although
    // the free space in total would be larger.
    const struct {
        const char* name;
        size_t part;
        std::vector<std::tuple<uint8_t, uint32_t, uint32_t>> images;  // type, offset, length
        unsigned request;
        int result;
        unsigned offset;
    } cases[] = {
        {"behind the boot code", 0x10000, {}, 0x100, 0, 0x1200},
        {"between images", 0x10000, {{0x05, 0x2000, 0x800}}, 0x800, 0, 0x1200},
        {"after the second image", 0x10000, {{0x05, 0x1200, 0x800}, {0x06, 0x2000, 0x800}}, 0x800, 0, 0x2800},
        {"under a TPM image", 0x40000, {{0x08, 0x3E000, 0x1000}}, 0x3CE00, 0, 0x1200},
        {"not above it", 0x40000, {{0x08, 0x3E000, 0x1000}}, 0x3CE04, kNoSpace, 0},
    };
    for (const auto& c : cases) {
        Image img = Base(c.part);
        int slot = 0;
        for (const auto& [type, off, len] : c.images) img.Put(slot++, type, off, len);
        img.Seal();
        // The strap value tells the engine the size of the part, so it has to match the image: 6
        // for 64 KiB, 17 for 256 KiB.
        SimNic nic("Q268", img.b, {{0x7014, hxchip::StrapBits(c.part == 0x10000 ? 6 : 17)}});
        ASSERT_TRUE(HasEEPROMInfo()) << c.name;
        DirCopy copy{};
        // 24 words are the 96 bytes of the directory, which the search takes from the caller as a
        // copy.
        ASSERT_EQ(kv1::NvRead(kDirOffset, copy.bytes, 24), 0u);
        unsigned offset = 0;
        EXPECT_EQ(FwKv1DirFindNvramSpace(copy, &offset, c.request, 1), c.result) << c.name;
        // A refused request gives no offset to compare.
        if (c.result == 0) {
            EXPECT_EQ(offset, c.offset) << c.name;
        }
    }
}

TEST(DirSpace, CompactionMovesImagesDownAndTheOverflowIsRefused) {
    Image img = Base();
    img.Put(0, 0x05, 0x1200, 0x800);
    // Free are 0x2600 bytes between the images and 0x1000 behind the second, so a request for
    // 0x3000 fits in neither gap but fits once they are joined.
    img.Put(1, 0x06, 0x4000, 0xB000);
    img.Seal();
    SimNic nic("Q268", img.b);
    std::vector<uint8_t> data(0x3000, 0x3C);
    EXPECT_EQ(FwKv1DirWrite(0x0B, data.data(), 0x3000, 0, 0, 0, 1), 0);
    Image want = img;
    // Moved down, the second image ends at 0xCA00, where the new one goes; that one ends at
    // 0xFA00.
    std::memmove(&want.b[0x1A00], &img.b[0x4000], 0xB000);
    want.Entry(1, 0, 0x06, 0xB000, 0x1A00);
    std::memset(&want.b[0xCA00], 0x3C, 0x3000);
    want.Entry(2, 0, 0x0B, 0x3000, 0xCA00);
    want.Seal();
    EXPECT_PART(nic, want);
    EXPECT_NE(nic.Text().find("Moving image size 0x0000B000 from offset 0x00004000 to 0x00001A00\r\n"),
              std::string::npos);

    nic.texts.clear();
    // From 0xFA00 to the end of the part 0x600 bytes are left, and with no gap between the images
    // compaction cannot gain more.
    std::vector<uint8_t> big(0x700, 0);
    EXPECT_EQ(FwKv1DirWrite(0x0C, big.data(), 0x700, 0, 0, 0, 1), kNoSpace);
    EXPECT_EQ(nic.Flagged(kOutError),
              "Insufficient NVRAM space.\r\nNeeded 0x00000700 (1792) bytes, but only 0x00000600 (1536) left.\r\n");
    // The refusal comes before the part is touched.
    EXPECT_PART(nic, want);
}

TEST(DirSpace, BootCodeRoomPacksImagesBehindIt) {
    Image img = Base();
    img.Put(0, 0x05, 0x1200, 0x800);
    img.Put(1, 0x06, 0x3000, 0x400);
    img.Seal();
    SimNic nic("Q268", img.b);
    ASSERT_TRUE(HasEEPROMInfo());
    DirCopy copy{};
    ASSERT_EQ(kv1::NvRead(kDirOffset, copy.bytes, 24), 0u);
    unsigned offset = 0;
    // Below the first image, from 0x200 to 0x11FF, there are 0x1000 bytes for boot code.
    EXPECT_EQ(FwKv1DirFindBootCodeSpace(copy, &offset, 0xF00, 0), 0);  // fits below: nothing moves
    EXPECT_PART(nic, img);
    // Boot code of 0x2000 bytes would end at 0x21FF, so the images are packed from 0x2200 on. The
    // first moves up to 0x2200, and the second moves down from 0x3000 to 0x2A00, directly behind
    // it.
    EXPECT_EQ(FwKv1DirFindBootCodeSpace(copy, &offset, 0x2000, 0), 0);
    EXPECT_EQ(offset, 0x200u);
    Image want = img;
    // Both copies read from the untouched original. The old bytes stay wherever nothing was
    // written over them, and the boot code itself is not written by this call.
    std::memcpy(&want.b[0x2200], &img.b[0x1200], 0x800);
    std::memcpy(&want.b[0x2A00], &img.b[0x3000], 0x400);
    want.Entry(0, 0, 0x05, 0x800, 0x2200);
    want.Entry(1, 0, 0x06, 0x400, 0x2A00);
    want.Seal();
    EXPECT_PART(nic, want);
}

// ---- region checks and free space -----------------------------------------------------------

std::string Golden(const std::string& name) {
    // Binary mode keeps the carriage returns of the expected text. A file that cannot be opened
    // gives an empty string, which fails the comparison in the caller.
    std::ifstream f(std::string(FW_TESTDATA) + "/" + name, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// An extended directory block is checked, then each image it names; a damaged one ends the check.
TEST(Regions, ImagesOfAnExtendedDirectoryAreChecked) {
    Image img = Base();
    std::memset(&img.b[0x2000], 0, 192);
    img.Be(0x2000 + 4, 0x82000010);  // type 0x82, 0x40 bytes at 0x3000
    img.Be(0x2000 + 8, 0x3000);
    img.CrcRegion(0x3000, 0x40, 0x55);
    // Computed once the entry is in place, because it covers all 192 entry bytes.
    img.Le(0x2000 + 192, kv1img::Crc(&img.b[0x2000], 192));
    img.Entry(1, 0, 0x10, 196, 0x2000);
    img.Seal();
    {
        SimNic nic("Q268", img.b);
        EXPECT_EQ(EpromChksum(0), 1) << nic.Text();
        EXPECT_NE(nic.Text().find("00003000-0000303F"), std::string::npos) << nic.Text();
    }
    // One bit changes inside the named image while its CRC stays, so the directory block still
    // passes and the image fails.
    img.b[0x3004] ^= 1;
    SimNic nic("Q268", img.b);
    EXPECT_EQ(EpromChksum(0), 0);
    const std::string text = nic.Text();
    EXPECT_NE(text.find("00003000-0000303F"), std::string::npos) << text;
    // The verdict has 8 characters with its line end. As the last text printed, it shows that
    // nothing was checked after the failure.
    EXPECT_EQ(text.substr(text.size() - 8), "Failed\r\n") << text;
}

int AnswerYes(char* answer, unsigned, const char*, ...) {
    *answer = 'Y';
    return 0;
}

// Asked to fix, the check rewrites a region's CRC word and goes on with the next region.
// The fix rewrites a region's CRC word (with the word before it) and nothing outside the region;
// a region of one word is its CRC word alone, the word before belonging to the neighbour.
TEST(Regions, FixRewritesTheCrcWordOfARegion) {
    // In both rows the flipped byte lies in the CRC word: a region of 0x40 bytes at 0x1200 has it
    // at 0x123C, and a region of 4 bytes at 0x1200 itself.
    const struct {
        unsigned length;
        unsigned flipped;
    } cases[] = {{0x40, 0x123C}, {4, 0x1200}};
    for (const auto& c : cases) {
        Image good = Base();
        good.Put(1, 0x09, 0x1200, c.length);
        good.Seal();
        Image bad = good;
        bad.b[c.flipped] ^= 1;
        SimNic nic("Q268", bad.b);
        // The check asks before it corrects, so the hook has to agree.
        nic.table_.yes_no = AnswerYes;
        EXPECT_EQ(EpromChksum(1), 1) << c.length << "\n" << nic.Text();
        EXPECT_NE(nic.Text().find(" -- Corrected\r\n"), std::string::npos) << nic.Text();
        // The repaired part must equal the undamaged image everywhere, the neighbouring region
        // included.
        EXPECT_PART(nic, good) << c.length;
    }
}

TEST(Regions, DefaultHostImageInNvramAndInMemory) {
    const Image img = kv1img::DefaultHostImage();
    SimNic nic("Q268", img.b);
    EXPECT_EQ(EpromChksum(0), 1);
    // The check of the part and the check of a buffer share one expected text, so their output
    // must not drift apart.
    EXPECT_EQ(nic.Text(), Golden("regions_default.txt"));
    nic.texts.clear();
    EXPECT_EQ(EpromChksumInMem(img.b.data(), static_cast<unsigned>(img.b.size())), 1);
    EXPECT_EQ(nic.Text(), Golden("regions_default.txt"));
}

TEST(Regions, FailuresEndTheCheck) {
    Image badMfg = kv1img::DefaultHostImage();
    // Not sealed again, unlike the two images below, whose check values are right and whose
    // entries are the problem.
    badMfg.b[0x90] ^= 1;  // manufacturing CRC no longer holds
    Image pastEnd = kv1img::DefaultHostImage();
    // 0xFF80 + 0x100 is 0x10080, which is 0x80 bytes past the end of the 64 KiB image.
    pastEnd.Entry(2, 0, 0x09, 0x100, 0xFF80);
    pastEnd.Seal();
    Image tiny = kv1img::DefaultHostImage();
    tiny.Entry(2, 0, 0x09, 0, 0x2000);
    // Slot 2 starts at 0x14 + 24, and its second word takes type 0x09 with a length of one word.
    tiny.Be(0x14 + 24 + 4, 0x09000001);  // a region of one word cannot carry a CRC
    tiny.Seal();
    const struct {
        const char* name;
        const Image* img;
        const char* lastLine;
    } cases[] = {
        {"manufacture", &badMfg, "Manufacture      00000074-000000FF "},
        {"past the image", &pastEnd, "iSCSI Boot       0000FF80-0001007F "},
        {"one word", &tiny, "iSCSI Boot       00002000-00002003 "},
    };
    for (const auto& c : cases) {
        // The simulated part holds a good image, so a failure can come from the buffer passed in
        // and not from the NVRAM.
        SimNic nic("Q268", kv1img::DefaultHostImage().b);
        EXPECT_EQ(EpromChksumInMem(c.img->b.data(), static_cast<unsigned>(c.img->b.size())), 0) << c.name;
        const std::string text = nic.Text();
        EXPECT_NE(text.find(c.lastLine), std::string::npos) << c.name << "\n" << text;
        EXPECT_EQ(text.substr(text.size() - 8), "Failed\r\n") << c.name;
        // The verdict is the one text sent as an error; the range in front of it is ordinary
        // output.
        EXPECT_EQ(nic.Flagged(kOutError), "Failed\r\n") << c.name;
    }
}

TEST(Regions, FreeSpaceExamples) {
    Image a = Base();
    a.Seal();
    SimNic nicA("Q268", a.b);
    // Everything behind the boot code: 0x10000 - 0x1200. Type 0x19 is not in the directory, so no
    // entry is left out of the count.
    EXPECT_EQ(eprom_free_space(0x19, 0x19, 0x19), 0xEE00);

    Image b = Base(0x40000);
    b.Put(0, 0x08, 0x3E000, 0x1000, false);
    b.Seal();
    SimNic nicB("Q268", b.b, {{0x7014, hxchip::StrapBits(17)}});
    ASSERT_TRUE(HasEEPROMInfo());
    // The TPM image splits the free space into 0x3CE00 bytes below it and 0x1000 above it, and
    // both are counted.
    const int below = 0x3E000 - 0x1200, above = 0x40000 - 0x3F000;
    EXPECT_EQ(eprom_free_space(0x19, 0x19, 0x19), below + above);
    // Naming the type of a present image counts its space as free, as if it were about to be
    // replaced.
    EXPECT_EQ(eprom_free_space(0x08, 0x19, 0x19), below + above + 0x1000);
}

TEST(Regions, CrcWordsAgreeWithZlib) {
    // An independent oracle: python3's zlib over every CRC region of the default host's image.
    const std::string path = std::string(FW_HOSTS_DIR) + "/default/images/kv1.nvram";
    // The regions are the first 20 bytes, the manufacturing block, the boot code with start and
    // length taken from the header, and each used directory entry except those of type 7. Each
    // region ends with its own CRC, stored little-endian, so the sum leaves out the last four
    // bytes.
    const std::string script =
        "import sys,zlib,struct\n"
        "b=open(sys.argv[1],'rb').read()\n"
        "be=lambda o: struct.unpack('>I',b[o:o+4])[0]\n"
        "regions=[(0,20),(0x74,140),(be(12),be(8)*4)]\n"
        "for i in range(8):\n"
        "  w=be(0x18+12*i)\n"
        "  if w&0x3FFFFF and (w>>24)!=7: regions.append((be(0x1C+12*i),(w&0x3FFFFF)*4))\n"
        "for s,n in regions:\n"
        "  print('%X %d' % (s, zlib.crc32(b[s:s+n-4]) == struct.unpack('<I',b[s+n-4:s+n])[0]))\n";
    const std::vector<std::string> python{"/usr/bin/python3", "-", path};
    // The dash makes Python read the script from standard input, and the image path becomes its
    // first argument.
    const qvu::ProcessResult run = qvutest::Run(python, qvutest::Options(false, script));
    ASSERT_TRUE(run.ok()) << qvutest::Describe(python, run);
    // Three fixed regions and five directory entries, each with its start in hexadecimal and 1 for
    // a matching CRC.
    EXPECT_EQ(run.output, "0 1\n74 1\n200 1\n1200 1\nB000 1\nB200 1\nB400 1\nC000 1\n");
    // And the shipped image is what the builder makes.
    std::ifstream f(path, std::ios::binary);
    const std::vector<uint8_t> shipped((std::istreambuf_iterator<char>(f)), {});
    EXPECT_TRUE(shipped == kv1img::DefaultHostImage().b);
}

}  // namespace
