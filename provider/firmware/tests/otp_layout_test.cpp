// Self-boot II blocks: the one-time and mode field rules, identity slots, the minor revision of
// each family, the block verifiers and probes, and block access on the simulated OTP.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "provider/firmware/selfboot/OtpCpv.h"
#include "provider/firmware/selfboot/OtpImage.h"
#include "provider/firmware/selfboot/OtpLayout.h"
#include "provider/firmware/selfboot/OtpPatch.h"
#include "provider/firmware/selfboot/OtpProgram.h"
#include "provider/firmware/tests/sim_nic.h"

namespace {

// A descriptor with its patch words, sealed with its check bits, placed at word `at` of `area`.
uint32_t SealCpd(uint32_t* area, size_t at, unsigned number, std::vector<uint32_t> patch, unsigned version = 0) {
    // The number goes to bit 3 and up and the length to bit 8 and up; two patch words give 0x200
    // in the length bits. The array holds one descriptor and at most 15 patch words, so a longer
    // `patch` would overrun it.
    uint32_t w[16] = {(number << 3) | static_cast<uint32_t>(patch.size()) << 8};
    for (size_t i = 0; i < patch.size(); ++i) w[i + 1] = patch[i];
    // The check bits are computed while the version nibble is still 0, and both are then merged in
    // one step. The nibble is thus not part of what is sealed here, which lets the recording tests
    // below change it without sealing the descriptor again.
    w[0] |= uint32_t{sb_otp_genECC(w)} << 22 | (version & 0xF) << 12;
    area[at] = w[0];
    for (size_t i = 0; i < patch.size(); ++i) area[at + 1 + i] = patch[i];
    return w[0];
}

std::vector<uint8_t> Blank() { return std::vector<uint8_t>(0x800, 0xFF); }

// A one-time field can only gain bits, so its state is the parity of its ones: with sense 1 an odd
// count means enabled, with sense 0 an even count does. A change adds one bit above the highest
// one. That is why 0b1000 cannot be disabled although three lower bits are clear: nothing is left
// above bit 3.
TEST(OtpLayout, OneTimeFieldRule) {
    SimNic nic("Wenrow-A1", Blank());
    struct Case {
        uint16_t bits;
        unsigned width, sense;
        int want;
        uint16_t after;
        int result;
        const char* refusal;
    } cases[] = {
        {0b01, 2, 0, 1, 0b11, 0, nullptr},                      // inactive sense-0 field enabled by bit 1
        {0b11, 2, 0, 0, 0b11, 1, "To disable %s is NOT allowed\n"},
        {0b11, 2, 0, 1, 0b11, 0, nullptr},                      // already as wanted
        {0b0100, 4, 1, 0, 0b1100, 0, nullptr},                  // next bit is above the highest set
        {0b0000, 4, 1, 1, 0b0001, 0, nullptr},
        {0b1111, 4, 1, 1, 0b1111, 1, "To enable %s is NOT allowed\n"},
        {0b1000, 4, 1, 0, 0b1000, 1, "To disable %s is NOT allowed\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        // Texts pile up on the NIC, so they are dropped before each case; otherwise an earlier
        // refusal would show up in the comparison below.
        nic.texts.clear();
        uint16_t f = c.bits;
        EXPECT_EQ(otp_field_change(&f, c.width, c.sense, c.want, "WOL"), c.result);
        EXPECT_EQ(f, c.after);
        // Stays empty when no refusal is expected, so the comparison also proves that a successful
        // change prints nothing under flag 0.
        std::string want;
        if (c.refusal) {
            char text[64];
            std::snprintf(text, sizeof text, c.refusal, "WOL");
            want = text;
        }
        EXPECT_EQ(nic.Flagged(0), want);
    }
    // Positions count from 1, so bit 2 answers 3. The count looks only at the given width: 0xFFFF
    // has sixteen ones, but four are counted.
    EXPECT_EQ(first_1_at(0b0100, 4), 3);
    EXPECT_EQ(field_1count(0xFFFF, 4), 4);
}

TEST(OtpLayout, ModeRules) {
    // Four 3-bit slots, slot 1 in the lowest bits, where all ones marks a spent slot. 0x02F is 7
    // in slot 1 and 5 in slot 2, so the value is 5 with two slots used. 0x007 has slot 1 spent and
    // slot 2 still 0, which reads as value 0 with two used, unlike a blank field with none used.
    // With all four spent the answer is 7.
    struct Wenrow {
        uint32_t field;
        uint16_t value;
        unsigned used;
    } wenrow[] = {{0x000, 0, 0}, {0x007, 0, 2}, {0xFFF, 7, 4}, {0x02F, 5, 2}, {0x002, 2, 1}};
    for (const auto& c : wenrow) {
        uint16_t v = 99;
        EXPECT_EQ(sb_otp_getConfig(c.field, &v, 3, 4), c.used) << std::hex << c.field;
        EXPECT_EQ(v, c.value) << std::hex << c.field;
    }
    // `w` is the slot width and `n` the number of slots. The obsolete index is reported apart from
    // the live position: 0x00000F20 has 2 in slot 2 and a retired slot 3, and 0x00000E05, read as
    // 3-bit slots, has 5 in slot 1 and a retired slot 4.
    struct Oxbrel {
        uint32_t field;
        unsigned w, n;
        uint16_t position, value, obsolete;
    } oxbrel[] = {
        {0x00000F20, 4, 8, 2, 2, 3},
        {0x00000000, 4, 8, 0, 0, 0},
        {0x00000FFF, 4, 8, 3, 0, 3},  // only retired slots: the obsolete position, value 0
        {0xF0000001, 4, 8, 1, 1, 8},
        {0x00000E05, 3, 4, 1, 5, 4},
    };
    for (const auto& c : oxbrel) {
        // 99 is not an expected answer in the table, so a reader that leaves an output unwritten
        // fails the checks.
        uint16_t v = 99, o = 99;
        EXPECT_EQ(oxb_otp_get_mode(c.field, &v, c.w, c.n, &o), c.position) << std::hex << c.field;
        EXPECT_EQ(v, c.value) << std::hex << c.field;
        EXPECT_EQ(o, c.obsolete) << std::hex << c.field;
        // The Zarnik reader must find the same position, and it accepts a null pointer for the
        // obsolete index.
        EXPECT_EQ(zar_otp_get_mode(c.field, &v, c.w, c.n, nullptr), c.position);
    }
}

TEST(OtpLayout, IdentitySlots) {
    SimNic nic("Zarnik-A0", Blank());
    uint32_t base[24] = {};
    OtpMac mac{};
    // With no slot programmed the reader answers slot 0 and a default address, so a zero return
    // means "default", not failure.
    EXPECT_EQ(zar_otp_get_MacAddress(base, &mac), 0u);
    EXPECT_EQ(mac.high, 0x02A7);
    EXPECT_EQ(mac.low, 0xC3000000u);
    base[6] = 1;  // slot 3: high part 0, low part 1
    EXPECT_EQ(zar_otp_get_MacAddress(base, &mac), 3u);
    EXPECT_EQ(mac.high, 0);
    EXPECT_EQ(mac.low, 1u);
    // Slot 3 is still programmed at this point, so the answer 4 shows that the higher slot wins,
    // and that a nonzero high part alone is enough to make a slot count.
    base[3] = 0x12340000;  // slot 4 high part only
    EXPECT_EQ(oxb_otp_get_MacAddress(base, &mac), 4u);
    EXPECT_EQ(mac.high, 0x1234);
    EXPECT_NE(nic.Text(Kv1Channel::Debug).find("used_idx 3 \n"), std::string::npos);

    // Two words hold four 16-bit slots, the low half of `a` being slot 1 and the high half of `b`
    // slot 4. The highest half that is neither 0 nor 0xFFFF wins: 0x00020001 with 0xFFFF0005 skips
    // the retired slot 4 and gives 5 from slot 3. Only when all four halves are 0xFFFF is 0xFFFF
    // itself the answer, from slot 4.
    struct Svid {
        uint32_t a, b;
        uint16_t id;
        unsigned slot;
    } svids[] = {
        {0xFFFFFFFF, 0x0000FFFF, kNicMakerVendorId, 0},  // every half 0 or obsolete
        {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFF, 4},
        {0x00020001, 0x00080004, 8, 4},
        {0x00020001, 0xFFFF0005, 5, 3},
        {0x00020001, 0, 2, 2},
        {0x00000001, 0, 1, 1},
        {0, 0, kNicMakerVendorId, 0},
    };
    for (const auto& c : svids) {
        uint32_t words[24] = {};
        words[11] = c.a;
        words[12] = c.b;
        uint16_t id = 0;
        EXPECT_EQ(oxb_otp_get_svid(words, &id), c.slot) << std::hex << c.a << " " << c.b;
        EXPECT_EQ(id, c.id);
        // the same rule for a function's subsystem device ID (words 13 + 2f, 14 + 2f), default 0
        words[17] = c.a;
        words[18] = c.b;
        uint32_t used = 9;
        ASSERT_EQ(zar_otp_get_ssidn(words, &id, &used, 2), 0);
        EXPECT_EQ(used, c.slot);
        // The two identities differ in their fallback: with slot 0 the vendor ID reads as the
        // maker's, but the subsystem device ID reads as 0.
        EXPECT_EQ(id, c.slot ? c.id : 0);
    }
    // A preset value shows that a refused function number leaves the output alone. Oxbrel already
    // refuses function 4, Zarnik refuses 5.
    uint16_t id = 0x1111;
    uint32_t used = 7;
    EXPECT_EQ(oxb_otp_get_ssidn(base, &id, &used, 4), 1);
    EXPECT_EQ(zar_otp_get_ssidn(base, &id, &used, 5), 1);
    EXPECT_EQ(id, 0x1111);
    // Function 4 still has a device ID on Zarnik. Past it this reader writes 0xFFFF into the
    // output, where the subsystem reader above returns 1 and leaves it as it was.
    zar_otp_get_didn(&id, 4);
    EXPECT_EQ(id, 0x26B8);
    zar_otp_get_didn(&id, 5);
    EXPECT_EQ(id, 0xFFFF);
}

TEST(OtpLayout, OxbrelAndZarnikMinorRevision) {
    SimNic nic("Oxbrel-A0", Blank());
    // Positions 1 to 8 are the nibbles of word 1 from the lowest up (Ver_II), and 9 to 14 the six
    // low nibbles of word 0 (Ver_I). So 0x00000030 is value 3 at position 2, while a 2 in word 0's
    // lowest nibble is position 9 and wins over slot 8. In the spent case the obsolete index 6
    // counts within Ver_I, not from 1 to 14.
    struct Case {
        uint32_t word0, word1;
        uint16_t value, position, obsolete;
    } cases[] = {
        {0x0A000002, 0x10000000, 2, 9, 0},  // Ver_II full at slot 8: Ver_I continues
        {0x0A000000, 0x00000030, 3, 2, 0},
        {0x0AFFFFFF, 0x1F2F3F4F, 1, 8, 6},  // Ver_I spent
        {0x0A000000, 0x00000000, 0, 0, 0},
    };
    for (const auto& c : cases) {
        const uint32_t base[2] = {c.word0, c.word1};
        uint16_t v = 99, p = 99, o = 99;
        oxb_otp_get_minorRev(base, &v, &p, &o);
        EXPECT_EQ(v, c.value) << std::hex << c.word1;
        EXPECT_EQ(p, c.position) << std::hex << c.word1;
        EXPECT_EQ(o, c.obsolete) << std::hex << c.word1;
    }
    EXPECT_NE(nic.Text(Kv1Channel::Debug).find("pos=9,v=2,obsolete_idx=0\n"), std::string::npos);
}

TEST(OtpLayout, MajorRevisionsAndTexts) {
    const struct {
        const char* chip;
        unsigned major;
    } rows[] = {{"Wenrow-A0", 1}, {"Wenrow-A1", 2}, {"Zarnik-A0", 1}, {"Zarnik-B0", 2}, {"Q632", 0}};
    for (const auto& r : rows) {
        // The getter takes no chip argument and answers for the NIC in use, so every row builds
        // its own simulated one.
        SimNic nic(r.chip, Blank());
        EXPECT_EQ(sb2_get_major_revision(), r.major) << r.chip;
    }
    EXPECT_STREQ(sb_otp_LEDMode(6), "Unknown");
    EXPECT_STREQ(oxb_otp_LEDMode(6), "PHY 2 (PHY) Mode");
    EXPECT_STREQ(oxb_SD_LED_Output(7), "Field Obsolete");
    EXPECT_STREQ(oxb_Override_mode(42), "Error");
    EXPECT_STREQ(sb_otp_RNWayMode(1), "Reverse N-Way(10->100->1000)");
}

TEST(OtpImage, VerifiersAndProbes) {
    SimNic nic("Oxbrel-A0", Blank());
    // 56 words are the 224-byte Oxbrel block. The first 21 are its base, which is why a block
    // without descriptors measures 84 bytes, and the patch area starts at word 21.
    std::vector<uint32_t> block(56, 0);
    uint32_t size = 0;
    struct Magic {
        uint32_t word;
        uint8_t result;
    } magics[] = {{0x0A000000, 0}, {0xA0000000, 0}, {0, 3}, {0xFFFFFFFF, 2}, {0x0B000000, 4}};
    for (const auto& m : magics) {
        block[0] = m.word;
        EXPECT_EQ(oxb_otp_VerifyContent(reinterpret_cast<uint8_t*>(block.data()), &size, 0, 0), m.result)
            << std::hex << m.word;
        // The size must be reset to 0 on failure. It still holds 84 from an earlier good pass, so
        // a verifier that left it alone would be caught here.
        EXPECT_EQ(size, m.result ? 0u : 84u);
    }
    // a descriptor claiming 15 words with two words of area left: past the area from a file, judged
    // by its check bits from OTP
    block[0] = 0x0A000000;
    // The chain is laid without gaps: 16 words from 21, 16 from 37 and a bare descriptor at 53.
    // The overlong one therefore starts at word 54, with only word 55 behind it.
    SealCpd(block.data(), 21, 1, std::vector<uint32_t>(15, 0x01010101));
    SealCpd(block.data(), 37, 2, std::vector<uint32_t>(15, 0x02020202));
    SealCpd(block.data(), 53, 3, {});
    uint32_t words[16] = {(2u << 3) | 15u << 8};
    // Sealed over two words, the descriptor and the single patch word that exists in the area, not
    // over the 16 words it claims. The OTP verdict below depends on the check covering just that
    // part.
    words[0] |= uint32_t{sb_otp_genECC(words, 2)} << 22;
    block[54] = words[0];
    const auto* bytes = reinterpret_cast<uint8_t*>(block.data());
    EXPECT_EQ(oxb_otp_VerifyContent(bytes, &size, 0, 1), kOtpPastArea);
    EXPECT_EQ(oxb_otp_VerifyContent(bytes, &size, 0, 0), kOtpGood);
    // The size follows the claimed lengths: 84 for the base, 132 for the 33 words of the first
    // three descriptors and 64 for the last one. The total of 280 is larger than the 224-byte
    // block, so a caller must not use it as a bound for reading the block.
    EXPECT_EQ(size, 84u + 132 + 64);
    // Two flipped bits are beyond what the check code can correct, so the descriptor has to be
    // rejected.
    block[22] ^= 0x3;  // two bits of the first patch word
    EXPECT_EQ(oxb_otp_VerifyContent(bytes, &size, 1, 0), kOtpBadCpd);
    EXPECT_EQ(nic.Flagged(0x10100), "Invalid");
    EXPECT_EQ(oxb_otp_VerifyContent(bytes, &size, 0, 0), kOtpBadCpd);
    EXPECT_NE(nic.Text(Kv1Channel::Debug).find("patch_num = 0x1\n"), std::string::npos);
}

TEST(OtpImage, WenrowRirsWordAndBlankProbes) {
    SimNic nic("Wenrow-A1", Blank());
    selfboot_otp_t image{};
    image.base[0] = 0xA0000000;
    // One descriptor and one patch word occupy patch words 0 and 1. The expected size is the
    // 52-byte base plus these 8 bytes; the value in patch word 29 must not add to it.
    SealCpd(image.patch, 0, 1, {0x1234});
    image.patch[29] = 0x30000000;  // RIRS word: not a descriptor
    uint32_t size = 0;
    EXPECT_EQ(sb_otp_VerifyContent(&image, &size, 1), kOtpGood);
    EXPECT_EQ(size, 52u + 8);
    image.base[0] = 0;
    EXPECT_EQ(sb_otp_VerifyContent(&image, &size, 0), kOtpEmpty);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(sb2_otpIsSelfbootIIEmpty(), 1);
    EXPECT_EQ(sb2_otpIsSelfbootII(), 0);
    // The simulated NIC built last is the one probed. A blank Zarnik OTP does not count as an
    // empty self-boot II block, although a blank Wenrow one does.
    SimNic zarnik("Zarnik-A0", Blank());
    EXPECT_EQ(sb2_otpIsSelfbootIIEmpty(), 0);
}

TEST(OtpImage, BlockAccessOnTheSimulatedOtp) {
    std::vector<uint8_t> otp(0x400, 0);
    const uint32_t magic = 0x0A000000, word1 = 0x00000030;
    // The Oxbrel block starts at OTP byte 32, so the magic word and the word after it are placed
    // at 32 and 36.
    std::memcpy(otp.data() + 32, &magic, 4);
    std::memcpy(otp.data() + 36, &word1, 4);
    SimNic nic("Oxbrel-A0", Blank(), {}, otp);
    EXPECT_EQ(sb2_otpIsSelfbootII(), 1);
    // The loaded image is an array the caller must free; the smart pointer takes it over.
    std::unique_ptr<uint8_t[]> block(sb_otp_loadImage());
    ASSERT_TRUE(block);
    EXPECT_EQ(std::memcmp(block.get(), otp.data() + 32, 224), 0);

    // programming ORs; a start outside the window writes nothing and says so
    const uint32_t more[2] = {0x00000001, 0x00000100};
    // Programming merges with what is there: 0x0A000000 with 1 gives 0x0A000001, and 0x30 with
    // 0x100 gives 0x130.
    EXPECT_EQ(oxb_otp_writeBlock(32, more, 2), 0);
    EXPECT_EQ(oxb_otp_writeBlock(16, more, 2), 110);
    // The window ends at 32 + 224 = 256, so the first address behind it is refused even for one
    // word.
    EXPECT_EQ(oxb_otp_writeBlock(256, more, 1), 110);
    std::vector<uint8_t> now = nic.Otp();
    uint32_t w[2];
    std::memcpy(w, now.data() + 32, 8);
    EXPECT_EQ(w[0], 0x0A000001u);
    EXPECT_EQ(w[1], 0x00000130u);
    EXPECT_EQ(std::count_if(now.begin(), now.begin() + 32, [](uint8_t b) { return b != 0; }), 0);

    // The last argument selects what fails: 0 makes programming fail at that address, 1 makes
    // reading fail.
    hxsim_otp_fail(nic.handle(), 40, 0);
    EXPECT_EQ(oxb_otp_writeBlock(36, more, 2), 110);
    EXPECT_EQ(nic.Flagged(0x10100), "Failed to write data to OTP.\r\n");
    EXPECT_NE(nic.Text(Kv1Channel::Debug).find("oxb_otp_writeBlock: HxapiWriteFirmware2() failed"), std::string::npos);
    // The refused write covered 36 and 40, and only 40 was set to fail. Word 36 would have become
    // 0x131, so unchanged contents show that a failing block write does not leave its first word
    // programmed.
    EXPECT_EQ(nic.Otp(), now);
    hxsim_otp_fail(nic.handle(), 36, 1);
    EXPECT_EQ(sb_otp_loadImage(), nullptr);
}

TEST(OtpCpv, RirsWordRecording) {
    SimNic nic("Wenrow-A1", Blank());
    // Nibbles are used from the top down. 3 becomes 7 in place because that only adds bits; 4
    // lacks the bits of 3, so the top nibble is retired to 0xF and the next takes 4. When the last
    // nibble holds 3 there is nowhere to go, and the word must stay as it was.
    struct Case {
        uint32_t rirs;
        unsigned cpv;
        int result;
        uint32_t after;
    } cases[] = {
        {0x00000000, 3, 0, 0x30000000},
        {0x30000000, 7, 0, 0x70000000},
        {0x30000000, 4, 0, 0xF4000000},
        {0xFFFFFFF3, 4, 1, 0xFFFFFFF3},
        {0xFFFFFFFF, 1, 1, 0xFFFFFFFF},
    };
    for (const auto& c : cases) {
        selfboot_otp_t image{};
        image.base[0] = 0xA0000000;
        SealCpd(image.patch, 0, 1, {0x1});
        image.patch[29] = c.rirs;
        // Cleared for every case so that the check below proves the call itself sets the flag,
        // also when it refuses to record.
        gNicInfo.rirs_in_use = 0;
        EXPECT_EQ(sb2_insertCPV_at_RIRS(&image, c.cpv), c.result) << std::hex << c.rirs;
        EXPECT_EQ(image.patch[29], c.after) << std::hex << c.rirs;
        EXPECT_EQ(gNicInfo.rirs_in_use, 1);
    }
    EXPECT_NE(nic.Text(Kv1Channel::Debug).find("Error : Can not overwrite the last CPV at RIRS.\n"), std::string::npos);
}

TEST(OtpCpv, LookupAndRecordingAtDescriptors) {
    SimNic nic("Wenrow-A1", Blank());
    selfboot_otp_t image{};
    image.base[0] = 0xA0000000;
    SealCpd(image.patch, 0, 1, {0x1}, 3);
    SealCpd(image.patch, 2, 2, {0x2}, 0);
    uint16_t minor = 0, state = 9;
    // The returned pointer is the descriptor that carries the minor revision, here the one whose
    // version nibble is 3; the second one still has 0.
    EXPECT_EQ(sb_otp_findCPV(&image, &minor, &state), &image.patch[0]);
    EXPECT_EQ(minor, 3);
    EXPECT_EQ(state, kCpvAtCpd);

    EXPECT_EQ(sb_otp_insertCPV(&image, 7, 0, &state), 0);  // 7 keeps the bits of 3: same descriptor
    EXPECT_EQ(image.patch[0] >> 12 & 0xF, 7u);
    EXPECT_EQ(sb_otp_insertCPV(&image, 8, 0, &state), 0);  // next descriptor, the first retired
    EXPECT_EQ(image.patch[0] >> 12 & 0xF, 0xFu);
    EXPECT_EQ(image.patch[2] >> 12 & 0xF, 8u);
    sb_otp_findCPV(&image, &minor, &state);
    EXPECT_EQ(minor, 8);
    // A version nibble holds 0 to 15, so 16 is refused.
    EXPECT_EQ(sb_otp_insertCPV(&image, 16, 0, &state), 1);

    // a descriptor and the RIRS word that disagree
    selfboot_otp_t two{};
    SealCpd(two.patch, 0, 1, {0x1}, 2);
    two.patch[29] = 0x50000000;
    // With 2 in the descriptor and 5 in the RIRS word there is no valid answer, and the lookup
    // returns null instead of preferring one of them.
    EXPECT_EQ(sb_otp_findCPV(&two, &minor, &state), nullptr);
    EXPECT_NE(nic.Text(Kv1Channel::Debug).find("Error : Two different CPVs found from CPD and RIRS.\n"),
              std::string::npos);
    // the RIRS word with every descriptor retired: state 3, recorded in the RIRS word
    two.patch[0] |= 0xF000;
    EXPECT_NE(sb_otp_findCPV(&two, &minor, &state), nullptr);
    EXPECT_EQ(state, kCpvRirsRetired);
    EXPECT_EQ(minor, 5);
    // 5 is 0101 and 6 is 0110, so bit 0 would have to be cleared. The top nibble is retired
    // instead and the next one takes 6.
    EXPECT_EQ(sb_otp_insertCPV(&two, 6, 0, &state), 0);
    EXPECT_EQ(two.patch[29], 0xF6000000u);
}

}  // namespace


TEST(OtpEditor, WakeOnLanTogglesUntilTheFieldIsSpent) {
    // On Wenrow the setting shares its word with the magic value at byte 20; on the other two it
    // sits in a word of its own. This is why the magic nibble is checked again at the end.
    const struct {
        const char* chip;
        unsigned cfgAt, magicAt;
        uint32_t magic;
    } rows[] = {{"Wenrow-A1", 20, 20, 0xA0000000u}, {"Oxbrel-A0", 64, 32, 0x0A000000u}, {"Zarnik-A0", 112, 80, 0x0A000000u}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.chip);
        OtpTool t(r.chip, {{r.magicAt, r.magic}});
        // the same state asked again changes nothing
        EXPECT_NE(t.Run("otpcfg -wol 0").find("changed=0\n"), std::string::npos);
        // Each toggle adds the next bit, so on and off alternate as the count of ones goes 1, 2,
        // 3, 4. After 0xF the field is off for good and another request to switch it on must fail.
        const uint32_t expected[] = {0x1, 0x3, 0x7, 0xF};
        for (unsigned i = 0; i < 4; ++i) {
            const std::string out = t.Run(std::string("otpcfg -wol ") + (i % 2 ? "0" : "1"));
            EXPECT_NE(out.find("changed=1\ndone: code=0"), std::string::npos) << out;
            EXPECT_EQ(t.Word(r.cfgAt) & 0xF, expected[i]);
            EXPECT_NE(t.Run("otpshow").find(std::string("wol=") + (i % 2 ? "0" : "1") + " used=" +
                                            std::to_string(i + 1) + "/4\n"),
                      std::string::npos);
        }
        // The whole OTP file is kept for comparison, so a refused change that programmed a word
        // elsewhere would be noticed too.
        const std::vector<uint8_t> spent = ReadBytes(t.otp);
        const std::string out = t.Run("otpcfg -wol 1");
        EXPECT_NE(out.find("Unable to change WOL_Enable due to OTP limitation\nchanged=0\n"), std::string::npos) << out;
        EXPECT_EQ(ReadBytes(t.otp), spent);
        EXPECT_EQ(t.Word(r.magicAt) & 0xF0000000u, r.magic & 0xF0000000u);
    }
}

TEST(OtpEditor, MacMovesToTheNextSlotWhenAWordFails) {
    // Oxbrel: the MAC in slot 1, a new address that clears bits goes to slot 2 (low word at 52);
    // with 52 failing it lands in slot 3 (56 and the low half of 44)
    OtpTool t("Oxbrel-A0", {{32, 0x0A000000u}, {40, 0x00000211u}, {48, 0x22334455u}});
    EXPECT_NE(t.Run("otpshow").find("mac=021122334455 slot=1\n"), std::string::npos);
    std::string out = t.Run("otpcfg -mac 020000000001", "--otp-fail 52");
    EXPECT_NE(out.find("changed=1\ndone: code=0"), std::string::npos) << out;
    // A failing word must stay blank, and the address has to be complete in slot 3: its low word
    // at 56 and its high part in the low half of 44.
    EXPECT_EQ(t.Word(52), 0u);
    EXPECT_EQ(t.Word(56), 0x00000001u);
    EXPECT_EQ(t.Word(44) & 0xFFFF, 0x0200u);
    EXPECT_NE(t.Run("otpshow").find("mac=020000000001 slot=3\n"), std::string::npos);
    // the same address again: identical, nothing programmed
    const std::vector<uint8_t> before = ReadBytes(t.otp);
    out = t.Run("otpcfg -mac 020000000001");
    EXPECT_NE(out.find("changed=0\n"), std::string::npos) << out;
    EXPECT_EQ(ReadBytes(t.otp), before);
}

TEST(OtpEditor, WenrowWakeOnLanBitRetryAndSlotFailures) {
    std::vector<uint8_t> otp(0x400, 0);
    {
        // WoL bits 0b0011 asked for: the highest bit moves up while a position cannot be programmed
        SimNic nic("Wenrow-A1", Blank(), {}, otp);
        selfboot_otp_t img{};
        img.base[0] = 0xA0000003;
        // One refused write hits bit 1. The bit moves up to bit 2, which gives 0b0101: still two
        // ones, so the parity and with it the setting are as asked.
        hxsim_script_answer_after("HxapiWriteFirmware2", nic.handle(), 0, 1, 12);
        EXPECT_EQ(sb_otp_updateCfg(&img), 0);
        uint32_t w = 0;
        std::memcpy(&w, nic.Otp().data() + 20, 4);
        EXPECT_EQ(w, 0xA0000005u);
        EXPECT_EQ(gNicInfo.otp_cache[20], 0x05) << "the cached copy follows";
    }
    {
        // A new NIC on the same blank contents, so the bits programmed in the block above do not
        // carry over.
        SimNic nic("Wenrow-A1", Blank(), {}, otp);
        selfboot_otp_t img{};
        img.base[0] = 0xA0000003;
        // Three refused writes use up bits 1, 2 and 3. The field has no higher position, so the
        // update fails with 16 and nothing is programmed.
        hxsim_script_answer_after("HxapiWriteFirmware2", nic.handle(), 0, 3, 12);
        EXPECT_EQ(sb_otp_updateCfg(&img), 16);
        EXPECT_NE(nic.Flagged(0x10100).find("\nError : Failed to udpate WOL_ENABLE\n"), std::string::npos);
        EXPECT_EQ(nic.Otp(), otp);
    }
    SimNic nic("Oxbrel-A0", Blank(), {}, otp);
    // 76 and 80 are words 11 and 12 of the block that starts at 32 and hold the four vendor ID
    // slots. With both failing no slot is left, and the writer answers 15.
    for (unsigned at : {76u, 80u}) hxsim_otp_fail(nic.handle(), at, 0);
    EXPECT_EQ(oxb_updateSVID(0x1234, 1), 15);
    EXPECT_EQ(oxb_updateSVID(0x1234, 0), 0);  // the default: nothing programmed
    // The arguments are value, slot and function. Function 1's words are 13 + 2 = 15 and 16, at
    // bytes 92 and 96, and recording 0xFFFF in slot 4 retires the lower slots along with it.
    EXPECT_EQ(oxb_updateSSIDn(0xFFFF, 4, 1), 0);
    uint32_t w[2];
    std::memcpy(w, nic.Otp().data() + 92, 8);
    EXPECT_EQ(w[0], 0xFFFFFFFFu);
    EXPECT_EQ(w[1], 0xFFFFFFFFu);
}

TEST(OtpCpv, OxbrelMinorRevisionStore) {
    SimNic nic("Oxbrel-A0", Blank());
    // A value stays in its nibble when only bits are added, as 2 to 6. Otherwise the next nibble
    // takes it and the old one is left, because the later position wins on reading. At position 14
    // no next one exists: the 3 there is retired to 0xF and the blank nibble below it takes 4,
    // giving 0x0AF40000.
    struct Case {
        uint32_t word0, word1;
        unsigned minor;
        int result;
        uint32_t after0, after1;
        uint16_t readBack;
    } cases[] = {
        {0x0A000000, 0x00000000, 5, 0, 0x0A000000, 0x00000005, 5},
        {0x0A000000, 0x00000200, 6, 0, 0x0A000000, 0x00000600, 6},     // slot 3 grows
        {0x0A000000, 0x00000200, 1, 0, 0x0A000000, 0x00001200, 1},     // slot 4 takes it
        {0x0A000000, 0x30000000, 4, 0, 0x0A000004, 0x30000000, 4},     // past slot 8: Ver_I
        {0x0A300000, 0x11111111, 4, 0, 0x0AF40000, 0x11111111, 4},     // slot 14 spent: recycled in Ver_I
        {0x0AFFFFFF, 0x1F2F3F4F, 8, 1, 0x0AFFFFFF, 0x1F2F3F4F, 1},     // nothing can take 8
        {0x0A000000, 0x00000030, 3, 0, 0x0A000000, 0x00000030, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.word0 << " " << c.word1 << " " << c.minor);
        uint32_t base[2] = {c.word0, c.word1};
        EXPECT_EQ(oxb_otp_store_minorRev(base, c.minor), c.result);
        EXPECT_EQ(base[0], c.after0);
        EXPECT_EQ(base[1], c.after1);
        // Compares with the starting words, since OTP bits can go from 0 to 1 but not back; a
        // refused value passes by leaving both words alone.
        EXPECT_TRUE(util_OTP_is0to1(c.word0, base[0]) && util_OTP_is0to1(c.word1, base[1]));
        uint16_t v = 0;
        // Read back with the Zarnik reader, which shares the Oxbrel layout and accepts null for
        // the outputs that are not wanted.
        zar_otp_get_minorRev(base, &v, nullptr, nullptr);
        EXPECT_EQ(v, c.readBack);
    }
}

TEST(OtpImage, OtpOnlyNicSizeAndMinorRevision) {
    // without NVRAM the size is where the family's block ends
    const struct {
        const char* chip;
        const char* size;
    } rows[] = {{"Wenrow-A0", "size=0xA0 "}, {"Wenrow-A1", "size=0xC0 "}, {"Oxbrel-A0", "size=0x100 "},
                {"Zarnik-A0", "size=0x140 "}};
    for (const auto& r : rows) {
        OtpTool t(r.chip);
        const std::string out = t.Run("probe", "--reg 0x7014=0");
        EXPECT_NE(out.find(r.size), std::string::npos) << r.chip << ": " << out;
        EXPECT_NE(out.find("use_nvram=0"), std::string::npos) << out;
    }
    // the Wenrow minor revision from a descriptor's version nibble, into the NIC record (an A0
    // block: 7 base words)
    std::vector<uint8_t> otp(0x400, 0);
    uint32_t block[35] = {0xA0000000};
    SealCpd(block + 7, 0, 1, {0x1234}, 3);
    std::memcpy(otp.data() + 20, block, sizeof block);
    SimNic nic("Wenrow-A0", Blank(), {}, otp);
    EXPECT_EQ(util_get_minor_rev_from_OTP(), 0);
    EXPECT_EQ(gNicInfo.otp_minor_rev, 3);
    // Byte 24 is the second word of the block. When it cannot be read, the call reports 109.
    hxsim_otp_fail(nic.handle(), 24, 1);
    EXPECT_EQ(util_get_minor_rev_from_OTP(), 109);
    EXPECT_NE(nic.Flagged(0x10100).find("\nCan not read image from OTP\n"), std::string::npos);
}

// The Oxbrel record writers on an in-memory block: an identity or mode value either lands in a
// slot the readers then find, or the writer answers its code and changes nothing. A slot already
// retired (all ones) never swallows a value that then reads as the old one.
TEST(OtpRecords, IdentityAndModeWritersStoreTheValueOrRefuse) {
    SimNic nic("Oxbrel-A0", Blank());
    // `rc` -1 stands for the writer's own refusal code. In the second row 8 cannot become 5, so
    // slot 4 is retired and slot 3 goes from 4 to 5 by one added bit. In the fourth, none of 3, 6,
    // 5 and 12 can become 1, and no half may be changed before that is known.
    struct IdCase {
        const char* what;
        uint32_t a, b;
        uint16_t id;
        int rc;
        uint32_t wantA, wantB;
        unsigned slot;  // where the readers then find `id`
    } ids[] = {
        {"blank, the maker's own ID", 0, 0, kNicMakerVendorId, 0, 0, 0, 0},
        {"slot 4 not reachable, slot 3 takes it", 0x00020001, 0x00080004, 5, 0, 0x00020001, 0xFFFF0005, 3},
        {"0xFFFF retires every slot", 0x00020001, 0x00080004, 0xFFFF, 0, 0xFFFFFFFF, 0xFFFFFFFF, 4},
        {"no slot can take it", 0x00060003, 0x000C0005, 1, -1, 0x00060003, 0x000C0005, 0},
        {"reachable in slot 1", 0x00000001, 0, 3, 0, 0x00000003, 0, 1},
        {"next slot retired: reused instead", 0xFFFF0002, 0, 5, 0, 0xFFFF0002, 0xFFFF0005, 3},
    };
    for (const IdCase& c : ids) {
        SCOPED_TRACE(c.what);
        for (const bool svid : {true, false}) {
            // The subsystem device ID defaults to 0, so writing the maker's ID there would program
            // a slot rather than leave the words blank as the row expects.
            if (!svid && c.id == kNicMakerVendorId) continue;  // the vendor ID's default only
            uint32_t base[56] = {};
            const unsigned at = svid ? 11 : 13;  // vendor ID words, or function 0's subsystem device ID
            base[at] = c.a, base[at + 1] = c.b;
            const int rc = svid ? oxb_otp_save_svid(base, c.id) : oxb_otp_save_ssidn(base, c.id, 0);
            EXPECT_EQ(rc, c.rc < 0 ? (svid ? 11 : 10) : c.rc) << svid;
            EXPECT_EQ(base[at], c.wantA) << svid;
            EXPECT_EQ(base[at + 1], c.wantB) << svid;
            // Slot 0 marks rows where the value is not in a slot: it is the default or was
            // refused, so there is nothing to read back.
            if (!c.slot) continue;
            uint16_t got = 0;
            uint32_t used = 0;
            if (svid) used = oxb_otp_get_svid(base, &got);
            else ASSERT_EQ(oxb_otp_get_ssidn(base, &got, &used, 0), 0);
            EXPECT_EQ(got, c.id) << svid;
            EXPECT_EQ(used, c.slot) << svid;
        }
    }
    // four-slot and two-slot mode fields (LED_mode at cfg bits 10-21, Override_mode_1 at cfg3 bits 8-13)
    struct ModeCase {
        const char* what;
        OtpField field;
        uint32_t slots;  // the field's own bits
        uint16_t value;
        int rc;
        uint32_t want;
    } modes[] = {
        {"slot 1 reachable", kLedMode, 02, 3, 0, 03},
        {"slot 1 not reachable: slot 2", kLedMode, 02, 4, 0, 042},
        {"slot 4 not reachable: slot 3 reused", kLedMode, 01241, 6, 0, 07641},
        {"two slots spent", kOverrideMode1, 042, 1, 16, 042},
        {"next slot retired: reused instead", kLedMode, 072, 5, 0, 07572},
    };
    for (const ModeCase& c : modes) {
        SCOPED_TRACE(c.what);
        const unsigned word = c.field == kLedMode ? 8 : 10, off = c.field == kLedMode ? 10 : 8;
        uint32_t base[56] = {};
        base[word] = c.slots << off;
        oxb_config record{};
        // The record is first filled from the block and only one value is then changed, so the
        // other fields of the group are saved as they already stand.
        ASSERT_EQ(oxb_getCfg(base, &record), 0);
        record.value[c.field] = c.value;
        // The group selects which configuration word is written: 1 for the word with the LED mode,
        // 3 for the one with the override mode.
        const int group = c.field == kLedMode ? 1 : 3;
        EXPECT_EQ(oxb_otp_save_confign(base, &record, group), c.rc);
        EXPECT_EQ(base[word] >> off & 07777, c.want) << std::oct << (base[word] >> off & 07777);
        if (c.rc) continue;
        oxb_config back{};
        ASSERT_EQ(oxb_getCfg(base, &back), 0);
        EXPECT_EQ(back.value[c.field], c.value);
    }
}

// The slot writers on the simulated OTP: a failing word costs a slot, not the setting; after slot
// 4 the writer's own code. Word addresses are the chips' own.
TEST(OtpSlotWriters, FailingWordsMoveToTheNextSlotUntilSlotFour) {
    struct Case {
        const char* what;
        const char* chip;
        std::vector<uint32_t> failing;
        // Lambdas without captures turn into plain function pointers. They act on the NIC in use,
        // so they may only be called after the case has built its own.
        int (*write)();
        int rc;
        std::vector<std::pair<unsigned, uint32_t>> words;  // OTP words afterwards (others stay 0)
    } cases[] = {
        {"Oxbrel MAC, slot 2's low word fails", "Oxbrel-A0", {52},
         [] { return oxb_updateMAC(0x02A7, 0xC3AABBCC, 2); }, 0, {{44, 0x02A7}, {56, 0xC3AABBCC}}},
        {"Oxbrel MAC, every low word fails", "Oxbrel-A0", {48, 52, 56, 60},
         [] { return oxb_updateMAC(0x02A7, 0xC3AABBCC, 1); }, 12, {}},
        {"Wenrow MAC, slot 2's low word fails", "Wenrow-A1", {44},
         [] {
             // Slot 3 of this chip lies at 60 and 64, and slot 2's high part stays 0 in the
             // expected contents: a failing low word must not leave half an address behind.
             const OtpMac mac{0x02A7, 0xC3AABBCC};
             return sb2_updateMAC(&mac, 2);
         },
         0, {{60, 0x02A7}, {64, 0xC3AABBCC}}},
        {"Wenrow vendor ID, both words fail", "Wenrow-A1", {32, 56},
         [] { return sb2_updateSubVendorID(0x1234, 1); }, 15, {}},
        {"Oxbrel function 1's ID retired at slot 4", "Oxbrel-A0", {},
         [] { return oxb_updateSSIDn(0xFFFF, 4, 1); }, 0, {{92, 0xFFFFFFFF}, {96, 0xFFFFFFFF}}},
        {"slot 0: the default, nothing programmed", "Oxbrel-A0", {},
         [] { return oxb_updateSVID(0x1234, 0); }, 0, {}},
        {"the default MAC, nothing programmed", "Zarnik-A0", {},
         [] { return zar_updateMAC(0x02A7, 0xC3000000, 1); }, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SimNic nic(c.chip, Blank());
        for (uint32_t at : c.failing) hxsim_otp_fail(nic.handle(), at, 0);
        EXPECT_EQ(c.write(), c.rc);
        // The expected contents start as a blank 1 KiB OTP and receive only the listed words, so
        // comparing the whole region also catches a stray write to a slot that was given up.
        std::vector<uint8_t> want(0x400, 0);
        for (const auto& [at, w] : c.words) std::memcpy(want.data() + at, &w, 4);
        EXPECT_EQ(nic.Otp(), want);
    }
}
