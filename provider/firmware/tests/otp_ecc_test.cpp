// The descriptor code against a reference written from the construction in python3 (every
// column, check values of random blocks and descriptors), every single and double error, and the
// descriptor rules built on it.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "provider/firmware/selfboot/OtpPatch.h"
#include "provider/firmware/tests/sim_nic.h"

namespace {

// Checks the ten-bit error code of patch descriptors and the functions that read, repair, walk and
// sort such descriptors. Load runs a Python script and collects its lines as expected columns,
// blocks and descriptors, which are compared with the C++ results. Gen computes the check value of
// a plain block, and Seal places a finished descriptor in a word area for the chain tests. Errors
// are made by flipping chosen bits in copies of valid data, so the right answer is known in
// advance.
struct Reference {
    std::vector<unsigned> columns;
    std::vector<std::pair<std::vector<uint32_t>, unsigned>> blocks;
    struct Cpd {
        std::vector<uint32_t> words;  // descriptor, then its patch words
        unsigned check;
    };
    std::vector<Cpd> cpds;
};

// Lines that start with none of the three known words are skipped. If the script fails or prints
// too little, nothing is reported here; the size checks at the use of each list catch it.
Reference Load() {
    Reference r;
    std::istringstream in(
        qvutest::RunToEnd({"/usr/bin/python3", std::string(FW_TESTS_DIR) + "/ecc_reference.py", "7"}, qvutest::Options(false)).output);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream l(line);
        std::string kind;
        l >> kind;
        if (kind == "col") {
            // The index is read to get past it; columns are stored in the order of the lines.
            unsigned k = 0, v = 0;
            l >> k >> v;
            r.columns.push_back(v);
        } else if (kind == "block") {
            std::vector<uint32_t> w(16);
            for (auto& x : w) l >> x;
            unsigned c = 0;
            l >> c;
            r.blocks.push_back({w, c});
        } else if (kind == "cpd") {
            Reference::Cpd c;
            // A descriptor has a varying number of words, so they are read up to the bar, and the
            // check value follows it.
            std::string t;
            while (l >> t && t != "|") c.words.push_back(static_cast<uint32_t>(std::stoul(t)));
            l >> c.check;
            r.cpds.push_back(c);
        }
    }
    return r;
}

// Calls ECC in its generating mode. The caller must pass 16 words, the block size used throughout;
// the corrected data and the error flags are not used.
uint16_t Gen(const std::vector<uint32_t>& data) {
    uint32_t out[16];
    uint16_t check = 0;
    uint8_t s = 0, d = 0;
    ECC(1, 1, data.data(), out, 0, &check, &s, &d);
    return check;
}

TEST(OtpEcc, AgreesWithTheReferenceAndCorrectsEverySingleError) {
    const Reference ref = Load();
    // A block has 16 * 32 = 512 bits; ten are taken by the check value, which leaves 502 data
    // bits.
    ASSERT_EQ(ref.columns.size(), 502u);
    for (unsigned k = 0; k < 502; ++k) EXPECT_EQ(ecc_column(k), ref.columns[k]) << k;
    // the rows the layout names
    const uint16_t first[8] = {0x3CE, 0x3CB, 0x3D3, 0x3D5, 0x3D6, 0x3D9, 0x3DA, 0x3DC};
    const uint16_t last[8] = {0x3C1, 0x03E, 0x03D, 0x03B, 0x038, 0x037, 0x032, 0x02F};
    for (unsigned i = 0; i < 8; ++i) {
        EXPECT_EQ(ecc_column(i), first[i]);
        EXPECT_EQ(ecc_column(494 + i), last[i]);
    }
    EXPECT_EQ(ecc_column(263), 0x1FF);

    ASSERT_EQ(ref.blocks.size(), 64u);
    unsigned blocks = 0;
    for (const auto& [data, check] : ref.blocks) {
        ASSERT_EQ(Gen(data), check);
        // The counter is raised first, so blocks 1 to 8 go through the error patterns and the
        // others stop after the check value.
        if (++blocks > 8) continue;  // the check values of all, the error patterns of a few
        uint32_t out[16];
        uint16_t corrected = 0;
        uint8_t single = 0, dbl = 0;
        // every data bit
        for (unsigned k = 0; k < 502; ++k) {
            auto bad = data;
            // Bit k lies in word k / 32 at position k % 32; k = 70 flips bit 6 of word 2.
            bad[k / 32] ^= 1u << (k % 32);
            ECC(0, 0, bad.data(), out, static_cast<uint16_t>(check), &corrected, &single, &dbl);
            ASSERT_TRUE(single && !dbl) << k;
            ASSERT_TRUE(std::equal(data.begin(), data.end(), out)) << k;
            ASSERT_EQ(corrected, check);
        }
        // every check bit
        for (unsigned r = 0; r < 10; ++r) {
            // The shift binds tighter than the exclusive or, so this flips the single check bit r.
            ECC(0, 0, data.data(), out, static_cast<uint16_t>(check ^ 1u << r), &corrected, &single, &dbl);
            EXPECT_TRUE(single && !dbl);
            EXPECT_EQ(corrected, check);
            // With the second argument 1 the check value comes back as it was passed in, although
            // the error is the same as above.
            ECC(0, 1, data.data(), out, static_cast<uint16_t>(check ^ 1u << r), &corrected, &single, &dbl);
            EXPECT_EQ(corrected, check ^ 1u << r) << "kept as stored";
        }
        // double errors: two data bits, a data and a check bit
        for (unsigned k = 0; k < 502; k += 37) {
            auto bad = data;
            bad[k / 32] ^= 1u << (k % 32);
            // The second bit is 101 places on, wrapped at 502, so it never meets the first. For k
            // = 481 it is bit 80, which is bit 16 of word 2.
            bad[(k + 101) % 502 / 32] ^= 1u << ((k + 101) % 502 % 32);
            ECC(0, 0, bad.data(), out, static_cast<uint16_t>(check), &corrected, &single, &dbl);
            EXPECT_TRUE(dbl && !single) << k;
            // With two errors there is no corrected check value to give, and 0 is returned.
            EXPECT_EQ(corrected, 0);
            bad = data;
            bad[k / 32] ^= 1u << (k % 32);
            ECC(0, 0, bad.data(), out, static_cast<uint16_t>(check ^ 0x40), &corrected, &single, &dbl);
            EXPECT_TRUE(dbl && !single) << k;
        }
    }
    ASSERT_EQ(ref.cpds.size(), 64u);
    for (const auto& c : ref.cpds) {
        auto words = c.words;
        // Fills the rest of the block with zeros, as the descriptor and its patch words can be
        // shorter than 16 words.
        words.resize(16);
        EXPECT_EQ(sb_otp_genECC(words.data()), c.check);
    }
}

TEST(OtpEcc, DescriptorRules) {
    // the layout's own examples
    std::vector<uint32_t> zero(16, 0);
    // An all-zero block has a check value other than zero.
    EXPECT_EQ(Gen(zero), 0x00C);
    uint32_t d1[16] = {0x00000006};
    EXPECT_EQ(sb_otp_genECC(d1), 0x014);
    uint32_t d2[16] = {0x00000101, 0x12345678};
    EXPECT_EQ(sb_otp_genECC(d2), 0x3EA);

    // a sealed descriptor with one wrong patch bit is repaired in memory; two wrong bits are not
    uint32_t cpd[16] = {0x00000201 | 3u << 3, 0xCAFEF00D, 0x0BADBEEF};
    // The check value goes into the top ten bits, 22 to 31. It is computed while they are still
    // zero, from a word with number 3 at bit 3 and length 2 at bit 8.
    cpd[0] |= uint32_t{sb_otp_genECC(cpd)} << 22;
    const uint32_t sealed[3] = {cpd[0], cpd[1], cpd[2]};
    EXPECT_EQ(sb_otp_checkCPD(cpd), 1);
    cpd[2] ^= 0x100;
    EXPECT_EQ(sb_otp_1_bit_correct(cpd), 1);
    EXPECT_EQ(cpd[2], sealed[2]);
    cpd[0] ^= 0x1000;  // the version nibble lies outside the code
    EXPECT_EQ(sb_otp_checkCPD(cpd), 1);
    cpd[0] ^= 0x1000;
    // Flips bits 0 and 1 of one patch word, an error that is detected but cannot be repaired.
    cpd[1] ^= 3;
    char text[8];
    uint8_t code = 0;
    sb2_patch_ECC_check_result(cpd, text, &code);
    EXPECT_STREQ(text, "2B_ERR");
    EXPECT_EQ(code, 3);
    EXPECT_EQ(sb_otp_checkECC_Ex(cpd), 0);
    EXPECT_EQ(sb_otp_isPatchActive(cpd), 0);

    // A null text means that the result text is not compared. In the activation field at bit 16,
    // no ones give 6, 0x01 gives 5 and 0x03 gives 4; the patch is active for the first and third
    // and inactive for the second.
    struct Case {
        const char* what;
        uint32_t cpd;
        int good, active;
        uint8_t toa;
        int toaResult;
        const char* text;
    } cases[] = {
        {"ECC field all ones", 0xFFC00000u | 2u << 3, 1, 1, 6, 0, "SKIP"},
        {"retired", (31u << 3) | 0x3FCu << 22, 1, 0, 0, 0, nullptr},
        {"activation 0x05 is not a run", 0xFFC00000u | 0x05u << 16, 1, 1, 0, 1, "SKIP"},
        {"activation 0x03 spent twice", 0xFFC00000u | 0x03u << 16, 1, 1, 4, 0, "SKIP"},
        {"activation 0x01: inactive", 0xFFC00000u | 0x01u << 16, 1, 0, 5, 0, "SKIP"},
        {"zero word", 0, 0, 0, 6, 0, nullptr},
    };
    for (const Case& c : cases) {
        uint32_t w[16] = {c.cpd};
        EXPECT_EQ(sb_otp_checkCPD(w), c.good) << c.what;
        EXPECT_EQ(sb_otp_isPatchActive(w), c.active) << c.what;
        // 9 is expected by no case, so an output left unwritten would fail.
        uint8_t toa = 9;
        EXPECT_EQ(sb2_get_patch_TOA(c.cpd, &toa), c.toaResult) << c.what;
        EXPECT_EQ(toa, c.toa) << c.what;
        if (c.text) {
            sb2_patch_ECC_check_result(w, text, &code);
            EXPECT_STREQ(text, c.text) << c.what;
        }
    }
    // In 0x2500 the length comes from bits 12 to 15, which hold 2; in 0x0500 those are zero and
    // the 5 at bit 8 counts.
    EXPECT_EQ(oxb_otp_patchLen(0x2500), 2u);
    EXPECT_EQ(oxb_otp_patchLen(0x0500), 5u);
}

// A descriptor sealed with its code.
uint32_t Seal(std::vector<uint32_t>& area, size_t at, unsigned number, std::vector<uint32_t> patch) {
    // The number goes to bit 3 and the patch length to bit 8. The block has room for 15 patch
    // words, and the area must have room for the patch and one word more from at.
    uint32_t w[16] = {(number << 3) | static_cast<uint32_t>(patch.size()) << 8};
    for (size_t i = 0; i < patch.size(); ++i) w[i + 1] = patch[i];
    w[0] |= uint32_t{sb_otp_genECC(w)} << 22;
    area[at] = w[0];
    for (size_t i = 0; i < patch.size(); ++i) area[at + 1 + i] = patch[i];
    return w[0];
}

TEST(OtpEcc, ChainWalksAndSortedExtraction) {
    SimNic nic("Oxbrel-A0", std::vector<uint8_t>(0x800, 0xFF));
    // Oxbrel: area of 35 words from byte 84
    std::vector<uint32_t> image(56, 0);
    // Byte 84 is word 21. Each descriptor starts right behind the previous patch, at words 21, 23,
    // 26 and 28, so the walk can step by length.
    Seal(image, 21, 5, {0x11111111});
    Seal(image, 23, 2, {0x22222222, 0x22222223});
    const uint32_t inactive = Seal(image, 26, 1, {0x33333333});
    image[26] = inactive | 0x1u << 16;  // deactivated after the check bits
    Seal(image, 28, 5, {0x55555555});   // the later of two with number 5
    uint16_t size = 0, count = 0;
    auto* bytes = reinterpret_cast<uint8_t*>(image.data());
    oxb_otp_patchSize(bytes, &size, &count);
    EXPECT_EQ(count, 4);
    // The four take 2 + 3 + 2 + 2 = 9 words; the inactive one is counted too.
    EXPECT_EQ(size, 4 * 9);
    uint32_t sorted = 0;
    // The result is a new array that the caller owns.
    std::unique_ptr<uint8_t[]> out(sb2_sort_patch(bytes, &sorted));
    ASSERT_TRUE(out);
    // Seven words: the nine above less the two of the inactive descriptor.
    EXPECT_EQ(sorted, 4u * 7);
    std::vector<uint32_t> got(7);
    std::memcpy(got.data(), out.get(), 28);
    // Number 2 comes first and takes three words, so the next descriptors start at words 3 and 5.
    EXPECT_EQ(got[0], image[23]);
    EXPECT_EQ(got[3], image[28]) << "on a tie the later descriptor first";
    EXPECT_EQ(got[5], image[21]);

    // many zero-length descriptors: every one the area holds is tracked
    std::vector<uint32_t> many(56, 0);
    // One word each, these fill words 21 to 55 exactly. The remainder keeps the numbers below 31,
    // the retired one: they run 4 down to 0, then 30 down to 1.
    for (unsigned i = 0; i < 35; ++i) Seal(many, 21 + i, (35 - i) % 31, {});
    out.reset(sb2_sort_patch(reinterpret_cast<uint8_t*>(many.data()), &sorted));
    EXPECT_EQ(sorted, 4u * 35);

    // Wenrow: a corrupt descriptor stops the walk
    SimNic wenrow("Wenrow-A1", std::vector<uint8_t>(0x800, 0xFF));
    std::vector<uint32_t> w(51, 0);
    Seal(w, 13, 1, {0xABCDEF01});
    Seal(w, 15, 2, {0x1});
    // Two wrong bits in the second descriptor's patch word are beyond repair.
    w[16] ^= 0x30;
    sb_otp_patchSize(reinterpret_cast<uint8_t*>(w.data()), &size, &count);
    // Only the intact first descriptor is counted; the message numbers from 0, so #1 is the
    // second.
    EXPECT_EQ(count, 1);
    EXPECT_NE(wenrow.Text().find("\nFatal Error: The #1 patch was corrupted in OTP\n"), std::string::npos);
}

}  // namespace
