/*
 * Checks the fast CRC-32 against three references: fixed check values, a bit-at-a-time loop, and
 * zlib as run by python3. The loop returns the bare register as the tested function does, so those
 * two compare directly, while the zlib test inverts ours first. A buffer can be split because the
 * result of one call is the right seed for the next.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "provider/core/support/Wz4Crc32.h"
#include "src/common/testing/run_checked.h"

namespace {

// The register loop one bit at a time: the definition the fast version must match.
unsigned BitwiseCrc32(const unsigned char* data, unsigned length, unsigned crc) {
    for (unsigned i = 0; i < length; ++i) {
        unsigned b = data[i];
        for (int bit = 0; bit < 8; ++bit) {
            // The lowest bit of register xor data decides whether the polynomial goes in after the
            // shift. Shifting b along with crc feeds the data bits lowest first, as the reflected
            // polynomial requires.
            crc = ((crc ^ b) & 1u) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
            b >>= 1;
        }
    }
    return crc;
}

// The standard fixes the output of mt19937 for a given seed, so the same arguments give the same
// bytes on each run and a failure can be repeated.
std::vector<unsigned char> RandomBytes(std::size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::vector<unsigned char> v(n);
    for (auto& b : v) b = static_cast<unsigned char>(gen());
    return v;
}

// Runs a program without a shell and returns its standard output.
std::string Capture(const std::vector<std::string>& argv) {
    const qvu::ProcessResult r = qvutest::Run(argv, qvutest::Options(false));
    EXPECT_TRUE(r.ok()) << qvutest::Describe(argv, r);
    return r.output;
}

const unsigned char* Bytes(const char* s) { return reinterpret_cast<const unsigned char*>(s); }

}  // namespace

TEST(Wz4Crc32, CheckValuesAndSeed) {
    EXPECT_EQ(Wz4ComputeCrc32(Bytes("123456789"), 9, 0xFFFFFFFFu), 0x340BC6D9u);
    EXPECT_EQ(Wz4ComputeCrc32(Bytes("123456789"), 9, 0xFFFFFFFFu) ^ 0xFFFFFFFFu, 0xCBF43926u);
    EXPECT_EQ(Wz4ComputeCrc32(Bytes(""), 0, 0xFFFFFFFFu), 0xFFFFFFFFu);
    EXPECT_EQ(Wz4ComputeCrc32(Bytes(""), 0, 0x12345678u), 0x12345678u);
    EXPECT_EQ(Wz4ComputeCrc32(nullptr, 0, 7u), 7u);
}

TEST(Wz4Crc32, DataFollowedByItsCrcLeavesTheResidue) {
    auto data = RandomBytes(1000, 3);
    const unsigned crc = ~Wz4ComputeCrc32(data.data(), 1000, 0xFFFFFFFFu);
    // The inverted register goes in lowest byte first, the order in which a reflected CRC consumes
    // it. The register then ends at the same constant whatever data came before; the length grows
    // from 1000 to 1004.
    for (int i = 0; i < 4; ++i) data.push_back(static_cast<unsigned char>(crc >> (8 * i)));
    EXPECT_EQ(Wz4ComputeCrc32(data.data(), 1004, 0xFFFFFFFFu), 0xDEBB20E3u);
}

// Every alignment and the lengths around the 16-byte step, split anywhere, against the bit loop.
TEST(Wz4Crc32, MatchesTheBitLoopAtAnyAlignmentLengthAndSplit) {
    // The 64 spare bytes cover the largest start: offset 15 plus length 4096 ends at 4111 of 4160.
    const auto buffer = RandomBytes(4096 + 64, 7);
    // Below 64 bytes only the tables run; from 64 on, folding plus a table tail.
    const unsigned lengths[] = {0, 1, 3, 7, 15, 16, 17, 31, 33, 63, 64, 65, 79, 80, 127, 128, 255, 1021, 4096};
    const unsigned seeds[] = {0xFFFFFFFFu, 0u, 0xA5A5A5A5u};
    for (unsigned offset = 0; offset < 16; ++offset) {
        for (unsigned length : lengths) {
            const unsigned char* p = buffer.data() + offset;
            for (unsigned seed : seeds) {
                const unsigned expected = BitwiseCrc32(p, length, seed);
                ASSERT_EQ(Wz4ComputeCrc32(p, length, seed), expected) << offset << '/' << length;
                // The offset moves the cut off the middle: length 17 at offset 2 splits into 8 + 2
                // = 10 and 7 bytes. For short lengths the cut can pass the end, as length 1 at
                // offset 2 gives 2, and length - half would then wrap, hence the check.
                const unsigned half = length / 2 + offset % 3;
                if (half <= length) {
                    const unsigned first = Wz4ComputeCrc32(p, half, seed);
                    ASSERT_EQ(Wz4ComputeCrc32(p + half, length - half, first), expected);
                }
            }
        }
    }
}

// python3's zlib is the independent oracle: its CRC is the complement of ours from 0xFFFFFFFF.
TEST(Wz4Crc32, AgreesWithZlibOfPython) {
    const auto dir = std::filesystem::temp_directory_path() / ("qvu_crc_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::size_t lengths[] = {1, 9, 16, 17, 1023, 4099, 65536 + 5, 1 << 20};
    std::vector<unsigned> ours;
    std::vector<std::string> argv{"/usr/bin/python3", "-c",
                                  "import sys, zlib\n"
                                  "for f in sys.argv[1:]:\n"
                                  "    print('%08x' % zlib.crc32(open(f, 'rb').read()))\n"};
    unsigned seed = 11;
    for (std::size_t n : lengths) {
        const auto data = RandomBytes(n, seed++);
        // Files are named by length, so the lengths must differ or one buffer would overwrite
        // another before python3 reads it.
        const auto file = dir / ("buf" + std::to_string(n));
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), n);
        argv.push_back(file.string());
        ours.push_back(Wz4ComputeCrc32(data.data(), static_cast<unsigned>(n), 0xFFFFFFFFu) ^ 0xFFFFFFFFu);
    }
    std::string expected;
    for (unsigned v : ours) {
        char line[16];
        std::snprintf(line, sizeof line, "%08x\n", v);
        expected += line;
    }
    EXPECT_EQ(Capture(argv), expected);
    std::filesystem::remove_all(dir);
}
