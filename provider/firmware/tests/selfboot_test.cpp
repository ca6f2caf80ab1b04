// Self-boot images on simulated NICs: hardware self-boot parity, verification and upgrade on a
// Pelk chip; software self-boot parsing, sums, NVRAM round trip, configuration edits and the
// upgrade that keeps the NIC's MAC address and configuration.
#include <gtest/gtest.h>

#include <memory>

#include "provider/firmware/kv1/images/ImageWriters.h"
#include "provider/firmware/kv1/filter/FilterDevices.h"
#include "provider/firmware/selfboot/SelfBoot.h"
#include "provider/firmware/kv1/images/SelfBootWriters.h"
#include "provider/firmware/tests/selfboot_fixture.h"
#include "provider/firmware/tests/sim_nic.h"
#include "src/common/testing/temp_dir.h"

namespace {

using sbfix::Hw;
using sbfix::Sb;

// Extends an image to the size of a part, or of a file buffer, with 0xFF bytes. A size below the
// image's own would cut it.
std::vector<uint8_t> Padded(std::vector<uint8_t> b, size_t size) {
    b.resize(size, 0xFF);
    return b;
}

// Reads a word of the part as a host value; NVRAM keeps the most significant byte first. The index
// counts words, and the caller keeps it inside the part.
uint32_t NvWord(const std::vector<uint8_t>& part, unsigned index) {
    return kv1::Be32(part.data() + 4 * index);
}

// Part size for the simulated NICs, 2048 bytes, which leaves erased space after each image.
constexpr size_t kPart = 0x800;

// ---- hardware self-boot ---------------------------------------------------------------------

TEST(HwSelfBoot, ParityGroupsCoverTheirBytesOnly) {
    SimNic nic("Q613", Padded(Hw::Nvram(Hw{}.Words()), kPart));
    std::vector<uint32_t> w = Hw{}.Words();
    std::vector<uint32_t> sealed = w;
    // Sealing an already sealed header again must change nothing. This ties the engine's parity to
    // the fixture's, which is worked out from the layout alone.
    hw_sb_setParity(sealed.data());
    EXPECT_EQ(sealed, w) << "the engine's groups agree with the layout";

    // Each case flips bits in one header word and names the groups whose computed parity must
    // change. A single flipped bit in a covered byte always turns that byte's parity over; for
    // example 0x0100 in word 4 is in its second byte, which group 2 covers.
    struct Case {
        const char* what;
        unsigned word;
        uint32_t flip;
        bool groups[3];
    } cases[] = {
        {"MAC high", 4, 0x0100, {false, false, true}},
        {"MAC low", 5, 0x00010000, {false, false, true}},
        {"WoL", 1, 0x1, {true, false, false}},
        {"word 3", 3, 0x80000000u, {false, true, false}},
        {"word 0 bit 24 is uncovered", 0, 0x01000000, {false, false, false}},
        {"word 4 bits 30-31 are uncovered", 4, 0xC0000000u, {false, false, false}},
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> x = w;
        x[c.word] ^= c.flip;
        for (int g = 0; g < 3; ++g)
            EXPECT_EQ(hw_sb_parity(g, x.data()) != hw_sb_parity(g, w.data()), c.groups[g]) << c.what << " group " << g;
        // Writing the parity back must touch nothing but the parity fields. Bit 24 of word 0 and
        // bits 30-31 of word 4 sit right beside those fields, so a mask that is too wide would
        // wipe the flip and show here.
        hw_sb_setParity(x.data());
        EXPECT_EQ(x[c.word] & c.flip, (w[c.word] ^ c.flip) & c.flip) << c.what << ": the bit itself stays";
    }
    // A group number outside 0-2 is answered as group 0.
    EXPECT_EQ(hw_sb_parity(7, w.data()), hw_sb_parity(0, w.data()));
}

TEST(HwSelfBoot, VerificationRunsEveryCheck) {
    SimNic nic("Q613", Padded(Hw::Nvram(Hw{}.Words()), kPart));
    const std::vector<uint32_t> good = Hw{}.Words();
    // The same good image passes as a buffer in host word order and as the NIC's own NVRAM
    // contents.
    EXPECT_EQ(hw_sb_verifyContent_buff(good.data(), 1, 1), 0);
    EXPECT_EQ(hw_sb_verifyEepromContent(1), 0);

    std::vector<uint32_t> x = good;
    // Changes the low half of word 0 from 0xABCD to 0xABCE and seals again, so parity holds and
    // the answer 52 can come from the signature alone.
    x[0] = (x[0] & ~0xFFFFu) | 0xABCE;
    Hw::Seal(x);
    EXPECT_EQ(hw_sb_verifyContent_buff(x.data(), 1, 1), 52);

    x = good;
    x[0] ^= 0x02000000;   // group 0
    x[4] ^= 0x00010000;   // group 2
    x[9] ^= 0x01;         // inside the VPD name: its RV sum fails
    // Drops the earlier messages, so that the debug text searched below belongs to this
    // verification.
    nic.texts.clear();
    EXPECT_EQ(hw_sb_verifyContent_buff(x.data(), 1, 1), 54);
    const std::string dbg = nic.Text(Kv1Channel::Debug);
    // The call returns one code, but both damaged groups must be named in the debug text, and the
    // sound group 1 must not be.
    EXPECT_NE(dbg.find("Parity0: NVRAM = 0x"), std::string::npos) << dbg;
    EXPECT_NE(dbg.find("Parity2: NVRAM = 0x"), std::string::npos) << dbg;
    EXPECT_EQ(dbg.find("Parity1"), std::string::npos) << dbg;

    // chip revision: a 4-bit metal field never matches metal 0x10
    EXPECT_EQ(hw_sb_verifyContent_ChRev(good.data(), 0), 0);
    // Replaces the low 12 bits of the register with 0x010. Cut to four bits, 0x10 would read as 0
    // and match the image's metal 0, so the answer 55 shows that the chip's whole value is
    // compared.
    gNicInfo.adapter_info.upper_misc_host_ctrl_reg = (gNicInfo.adapter_info.upper_misc_host_ctrl_reg & ~0xFFFu) | 0x10;
    EXPECT_EQ(hw_sb_verifyContent_ChRev(good.data(), 0), 55);
}

// Option 0x2 sets the MAC address and option 0x40 sets Wake on LAN. The expected header is built
// by the fixture with the new address, which makes the comparison cover the recomputed parity as
// well as the address.
TEST(HwSelfBoot, ConfigurationEditsRecomputeParityAndWriteSixWords) {
    const auto before = Padded(Hw::Nvram(Hw{}.Words()), kPart);
    SimNic nic("Q613", before);
    SbCfgRequest rq;
    rq.option = 0x2;
    const uint8_t mac[6] = {0x02, 0xA7, 0xC3, 0x01, 0x02, 0x03};
    std::memcpy(rq.mac, mac, 6);
    int changed = 0;
    EXPECT_EQ(hw_sb_nvmcfg(rq, &changed), 0);
    EXPECT_EQ(changed, 1);
    auto part = nic.Part();
    // The first two MAC bytes are in the low half of word 4; the upper half carries group 2's
    // parity and is left out of this comparison.
    EXPECT_EQ(NvWord(part, 4) & 0xFFFF, 0x02A7u);
    EXPECT_EQ(NvWord(part, 5), 0xC3010203u);
    Hw want;
    std::memcpy(want.mac, mac, 6);
    // 24 bytes are words 0-5, the part of the header that the edit writes. From byte 24 on, the
    // part must equal what it held before.
    EXPECT_TRUE(std::equal(part.begin(), part.begin() + 24, Hw::Nvram(want.Words()).begin()));
    EXPECT_TRUE(std::equal(part.begin() + 24, part.end(), before.begin() + 24));

    rq.option = 0x40;
    rq.value = 1;
    EXPECT_EQ(hw_sb_nvmcfg(rq, &changed), 0);
    EXPECT_EQ(NvWord(nic.Part(), 1) & 1, 1u);
    // Value 2 has bit 0 clear, so it switches Wake on LAN off again after the edit above switched
    // it on.
    rq.value = 2;  // only bit 0 counts
    EXPECT_EQ(hw_sb_nvmcfg(rq, &changed), 0);
    EXPECT_EQ(NvWord(nic.Part(), 1) & 1, 0u);
    EXPECT_EQ(hw_sb_verifyEepromContent(1), 0);

    const auto now = nic.Part();
    // Options a hardware image does not take are answered with 60. changed still holds 1 from the
    // last edit, so finding 0 proves that the refusal resets it.
    for (uint32_t option : {0x80u, 0x4u}) {
        rq.option = option;
        EXPECT_EQ(hw_sb_nvmcfg(rq, &changed), 60);
        EXPECT_EQ(changed, 0);
    }
    // a read that fails edits nothing; a write that fails is answered
    rq.option = 0x40;
    // The read failure gives 4 and the write failure gives 18. The second call gets as far as its
    // write, so the scripted read failure served one call.
    hxsim_script_answer("HxapiReadFirmware", 0, 1, 12);
    EXPECT_EQ(hw_sb_nvmcfg(rq, &changed), 4);
    hxsim_script_answer("HxapiWriteFirmware", 0, 1, 12);
    EXPECT_EQ(hw_sb_nvmcfg(rq, &changed), 18);
    EXPECT_EQ(changed, 0);
    EXPECT_EQ(nic.Part(), now);
}

// Wake on LAN lies in parity group 0 alone: the edit recomputes that group and leaves the others
// as stored, so a header already damaged there still fails its check afterwards.
TEST(HwSelfBoot, WakeOnLanEditRecomputesOnlyItsOwnGroup) {
    std::vector<uint32_t> damaged = Hw{}.Words();
    damaged[2] ^= 0x02000000;  // group 1's stored value
    damaged[4] ^= 0x00010000;  // group 2's stored value
    // The damage is written after sealing, so groups 1 and 2 start out with stored values that
    // disagree with their data.
    SimNic nic("Q613", Padded(Hw::Nvram(damaged), kPart));
    SbCfgRequest rq;
    rq.option = 0x40;
    rq.value = 1;
    int changed = 0;
    ASSERT_EQ(hw_sb_nvmcfg(rq, &changed), 0) << nic.Text();
    EXPECT_EQ(changed, 1);
    const auto part = nic.Part();
    std::vector<uint32_t> now(8);
    for (unsigned i = 0; i < 8; ++i) now[i] = NvWord(part, i);
    EXPECT_EQ(now[1] & 1, 1u);
    // Group 0's seven bits fill word 0 from bit 25 up, so the shift alone isolates them.
    EXPECT_EQ(now[0] >> 25, hw_sb_parity(0, now.data())) << "group 0 follows the edit";
    EXPECT_EQ(now[2], damaged[2]) << "group 1 kept as stored";
    EXPECT_EQ(now[4], damaged[4]) << "group 2 kept as stored";
    // Had the edit sealed the whole header, the damage would have been covered up and this check
    // would pass.
    EXPECT_NE(hw_sb_verifyEepromContent(1), 0) << "the damage is still seen";
}

// One upgrade run: the flags given, and which fields must then come from the file rather than from
// the NIC.
struct HwUpgrade {
    const char* what;
    unsigned flags;
    bool macFromFile, configFromFile;
};

TEST(HwSelfBoot, UpgradeKeepsWhatTheFlagsDoNotTake) {
    // The file differs from the NIC in version, MAC, two configuration words (3 and 6) and part
    // number, so a field taken from the wrong side shows up in the comparison.
    Hw nicImage;
    nicImage.minor = 4;
    Hw fileImage;
    fileImage.minor = 6;
    fileImage.mac[5] = 0x77;
    fileImage.config[1] = 0x00FEDCBAu;
    fileImage.config[2] = 0x99999999u;
    fileImage.part = "PN-FILE";
    const auto file = Hw::Nvram(fileImage.Words());
    // Flag 0x2 takes the configuration from the file. Flag 0x4 takes the MAC too, but has no
    // effect unless 0x2 is also set.
    for (const HwUpgrade& c : {HwUpgrade{"kept", 0, false, false}, HwUpgrade{"configuration", 0x2, false, true},
                               HwUpgrade{"both", 0x6, true, true}, HwUpgrade{"MAC alone needs 0x2", 0x4, false, false}}) {
        SimNic nic("Q613", Padded(Hw::Nvram(nicImage.Words()), kPart));
        // ProgramBootCode gets a writable buffer, so each case starts from a fresh copy.
        auto f = file;
        EXPECT_EQ(ProgramBootCode(f.data(), static_cast<unsigned>(f.size()), 1, c.flags, 0), 0) << c.what << nic.Text();
        Hw want = fileImage;
        if (!c.macFromFile) std::memcpy(want.mac, nicImage.mac, 6);
        // Copies the four configuration words 2, 3, 6 and 7. Words() seals the header afterwards,
        // so the expected parity fits the mixture of both images and not either one of them.
        if (!c.configFromFile) std::memcpy(want.config, nicImage.config, sizeof want.config);
        want.part = nicImage.part;  // the NIC's VPD always stays
        const auto part = nic.Part();
        // Compares the whole image of 160 bytes: the 32-byte header and 128 bytes of VPD.
        EXPECT_TRUE(std::equal(part.begin(), part.begin() + static_cast<long>(file.size()), Hw::Nvram(want.Words()).begin()))
            << c.what;
        EXPECT_TRUE(gNicInfo.update_passed);
    }
}

TEST(HwSelfBoot, UpgradeRefusalsWriteNothing) {
    Hw nicImage;
    struct Case {
        const char* what;
        Hw file;
        unsigned flags;
        int rc;
    };
    // Flag 0x1 forces an upgrade past the version check. It must not get past a different major
    // version or a VPD section that is present on one side alone.
    Hw otherMajor, same, noVpd, newer;
    otherMajor.major = 4, otherMajor.minor = 9;
    noVpd.vpd = false, noVpd.minor = 9;
    newer.minor = 9;
    Case cases[] = {{"other major even forced", otherMajor, 0x1, 35},
                    {"same version", same, 0, 35},
                    {"VPD on one side only", noVpd, 0x1, 56}};
    for (const Case& c : cases) {
        const auto before = Padded(Hw::Nvram(nicImage.Words()), kPart);
        SimNic nic("Q613", before);
        auto f = Hw::Nvram(c.file.Words());
        EXPECT_EQ(ProgramBootCode(f.data(), static_cast<unsigned>(f.size()), 1, c.flags, 0), c.rc) << c.what;
        EXPECT_EQ(nic.Part(), before) << c.what;
    }
    SimNic nic("Q613", Padded(Hw::Nvram(nicImage.Words()), kPart));
    auto f = Hw::Nvram(newer.Words());
    // Byte 0x30 lies past the 32-byte header, at VPD byte 16. The header's parity stays sound, so
    // 54 comes from the file's VPD.
    f[0x30] ^= 0x10;  // file VPD
    EXPECT_EQ(ProgramBootCode(f.data(), static_cast<unsigned>(f.size()), 1, 0, 0), 54);
    // Builds the sound file again, so the upgrade reaches the write and the answer is the write's
    // failure, 18.
    f = Hw::Nvram(newer.Words());
    hxsim_script_answer("HxapiWriteFirmware", 0, 1, 12);
    EXPECT_EQ(ProgramBootCode(f.data(), static_cast<unsigned>(f.size()), 1, 0, 0), 18);
}

// ---- software self-boot: the image ----------------------------------------------------------

TEST(SwSelfBootImage, LayoutOfEveryRevision) {
    // Covers each supported revision without optional sections, with the first one, and with all
    // five. For each, the engine must use up the file to its last byte and find the patches where
    // the fixture put them.
    SimNic nic("Q362", Padded(sbfix::ToNvram(Sb{}.Bytes()), kPart));
    for (unsigned rev : {0u, 2u, 3u, 4u, 5u, 6u, 7u}) {
        for (uint32_t sections : {0x00u, 0x01u, 0x8Fu}) {
            Sb s;
            s.rev = rev;
            s.sections = sections;
            s.variableBytes = 256;
            // The first block takes 4 + 4 + 16 = 24 bytes. The second has 31 patches and takes 4 +
            // 8 = 12, because (31 + 1) / 2 = 16 is cut to 0 header words.
            s.blocks = {sbfix::Block{2, 4}, sbfix::Block{31, 2}};
            const auto file = s.Bytes();
            auto image = std::make_unique<selfboot_r6_t>();
            unsigned used = 0;
            ASSERT_EQ(sb_loadimage2structure(file.data(), static_cast<unsigned>(file.size()), image.get(), &used), 0)
                << rev << " " << sections;
            EXPECT_EQ(used, file.size()) << rev;
            EXPECT_EQ(sb_configBytes(rev), sbfix::ConfigBytes(rev));
            // In the file the format word's place moves with the revision, from byte 16 for
            // revision 0 to byte 76 for revision 6. In the structure it has one fixed index.
            EXPECT_EQ(image->word[kSbFormatWord], sbfix::GetLe(file, sbfix::ConfigBytes(rev)));
            // a block of 31 patches counts no header words (16 & 0xF)
            const unsigned first = 4 + 4 + 16;
            EXPECT_EQ(sb_patchSize(image.get()), first + 4 + 8u) << rev;
            EXPECT_EQ(sb_patchOffset(image.get()) + sb_patchSize(image.get()), file.size());
            EXPECT_EQ(sb_verifyContent_buff(image.get(), 1, 1), 0) << rev << nic.Text();
            // The version packs major, minor and build into a byte each: 1.2 with build 0 gives
            // 0x10200.
            EXPECT_EQ(sb_getVersion(reinterpret_cast<const uint8_t*>(&image->word[kSbFormatWord])), 0x10200u);
        }
    }
    // In 0x4010, bits 13-17 give 2 patches, thus one header word, and the low bits give 0x10 data
    // bytes: 4 + 4 + 16 = 24.
    EXPECT_EQ(sb_patchBlockBytes(0x00004010), 24u);
}

TEST(SwSelfBootImage, BadFilesAreRefusedWithoutReadingPastThem) {
    SimNic nic("Q362", Padded(sbfix::ToNvram(Sb{}.Bytes()), kPart));
    auto image = std::make_unique<selfboot_r6_t>();
    // Neither revision has a known configuration size, so the loader cannot tell where the format
    // word would be and must refuse by the revision number.
    for (unsigned rev : {1u, 8u}) {
        Sb s;
        auto file = s.Bytes();
        file[2] = static_cast<uint8_t>((file[2] & 0xE0) | rev);
        nic.texts.clear();
        EXPECT_EQ(sb_loadimage2structure(file.data(), static_cast<unsigned>(file.size()), image.get(), nullptr), 1);
        EXPECT_NE(nic.Text().find("Error : Rev " + std::to_string(rev) + " is not supported.\n"), std::string::npos);
    }
    Sb noPatch;
    // With no blocks the fixture sets neither patch flag, 0x10 nor 0x20, while the file still says
    // it is format 1.
    noPatch.blocks.clear();
    auto file = noPatch.Bytes();
    EXPECT_EQ(sb_loadimage2structure(file.data(), static_cast<unsigned>(file.size()), image.get(), nullptr), 1);
    EXPECT_NE(nic.Text().find("Error : Missing patch in Format1 image\n"), std::string::npos);

    Sb full;
    // All optional sections and two blocks, so the cuts below fall inside every kind of part the
    // format has, as well as on the borders between them.
    full.sections = 0x8F;
    full.blocks = {sbfix::Block{}, sbfix::Block{}};
    file = full.Bytes();
    // The whole file is 228 bytes. Even a cut at 204, right after a complete first block, is
    // refused, because flag 0x20 promises a second block. At n = 0 the vector is empty and its
    // data() may be null.
    for (size_t n = 0; n < file.size(); ++n) {
        // an exact-size copy, so that a read past it is caught
        std::vector<uint8_t> cut(file.begin(), file.begin() + static_cast<long>(n));
        EXPECT_EQ(sb_loadimage2structure(cut.data(), static_cast<unsigned>(n), image.get(), nullptr), kBadFileFormat) << n;
    }
}

TEST(SwSelfBootImage, SumsAndChipRevision) {
    SimNic nic("Q362", Padded(sbfix::ToNvram(Sb{}.Bytes()), kPart));
    auto image = std::make_unique<selfboot_r6_t>();
    // Parses into the one shared image. The cases check that parsing succeeds first, so the code
    // tested afterwards comes from the verification and not from the loader.
    auto parse = [&](const std::vector<uint8_t>& f) {
        return sb_loadimage2structure(f.data(), static_cast<unsigned>(f.size()), image.get(), nullptr);
    };
    const auto good = Sb{}.Bytes();
    // Byte 21 holds the major version and build, not the section flags of byte 22, so the damaged
    // file still parses and just the sum fails.
    struct Case {
        const char* what;
        size_t at;
        int rc;
    } cases[] = {{"configuration byte", 9, 20}, {"format word", 21, 20}, {"first patch data", 30, 20},
                 {"signature", 3, 52}};
    for (const Case& c : cases) {
        auto f = good;
        f[c.at] ^= 0x5A;
        // Byte 3 is the signature's and is also part of the configuration sum. Getting 52 and not
        // 20 shows that the signature is judged before the sums.
        if (c.rc == 52) f[3] = 0x5A;
        ASSERT_EQ(parse(f), 0) << c.what;
        EXPECT_EQ(sb_verifyContent_buff(image.get(), 1, 1), c.rc) << c.what;
    }
    // format 0: a good signature passes without sums
    Sb f0;
    f0.format1 = false;
    ASSERT_EQ(parse(f0.Bytes()), 0);
    EXPECT_EQ(sb_verifyContent_buff(image.get(), 1, 1), 0);
    EXPECT_EQ(sb_verifyContent_ChRev(image.get(), 0), 0);

    // a patch made for chip revision 3 does not suit an A0 chip
    Sb rev3;
    // The fixture writes the revision into the block header before it sums the block, so the sums
    // hold and the revision is the single mismatch.
    rev3.blocks[0].chipRev = 3;
    ASSERT_EQ(parse(rev3.Bytes()), 0);
    EXPECT_EQ(sb_verifyContent_ChRev(image.get(), 0), 55);
    gNicInfo.adapter_info.upper_misc_host_ctrl_reg |= 0x100;  // base revision 1: any patch suits
    EXPECT_EQ(sb_verifyContent_ChRev(image.get(), 0), 0);
}

// The same file must pass on one model and fail on the other, so the rule depends on the NIC and
// not on the image.
TEST(SwSelfBootImage, RevisionTwoLeavesWordFourOutOnTheSingledOutModels) {
    // re-sealed without word 4, as those models sum it
    Sb s;
    auto file = s.Bytes();
    // Word 4 is bytes 16-19, filled with 0x30 to 0x33. The flip turns 0x31 into 0x71, and the word
    // then adds up to 0x106, which is 6 modulo 256. A sum that includes the word is therefore 6,
    // not 0.
    file[17] ^= 0x40;
    file[23] = 0;
    // Makes words 0-3 and 5 sum to 0, with bytes 16-19 left out. The checksum byte is cleared
    // first because it lies inside the second range.
    file[23] = static_cast<uint8_t>(0x100 - sbfix::Sum(file, 0, 16) - sbfix::Sum(file, 20, 4));
    for (const char* chip : {"Q423", "Q362"}) {
        SimNic nic(chip, Padded(sbfix::ToNvram(Sb{}.Bytes()), kPart));
        auto image = std::make_unique<selfboot_r6_t>();
        ASSERT_EQ(sb_loadimage2structure(file.data(), static_cast<unsigned>(file.size()), image.get(), nullptr), 0);
        EXPECT_EQ(sb_verifyContent_buff(image.get(), 1, 1), std::string(chip) == "Q423" ? 0 : 20) << chip;
    }
}

// ---- software self-boot: NVRAM -----------------------------------------------------------------

TEST(SwSelfBootNvram, LoadSizeAndSaveRoundTrip) {
    // The image is 160 bytes: 76 of configuration, 4 of format word, 4 + 16 + 12 of sections, then
    // blocks of 32 and 16 bytes.
    Sb s;
    s.rev = 6;
    s.sections = 0x83;
    s.variableBytes = 12;
    s.blocks = {sbfix::Block{3, 5}, sbfix::Block{1, 2}};
    const auto file = s.Bytes();
    const auto before = Padded(sbfix::ToNvram(file), kPart);
    SimNic nic("Q632", before);
    EXPECT_EQ(sb_nvramIsSelfboot(), 1);
    EXPECT_EQ(sb_NVRAM_data_size(), file.size());
    auto loaded = std::make_unique<selfboot_r6_t>(), parsed = std::make_unique<selfboot_r6_t>();
    // Mode 3 loads the whole image. Loading from NVRAM and parsing the file must give identical
    // structures, although the two sources keep their bytes in opposite order within each word.
    ASSERT_EQ(sb_loadImage(loaded.get(), 3), 0);
    ASSERT_EQ(sb_loadimage2structure(file.data(), static_cast<unsigned>(file.size()), parsed.get(), nullptr), 0);
    EXPECT_EQ(std::memcmp(loaded.get(), parsed.get(), sizeof(selfboot_r6_t)), 0);
    // Success is answered with the number of bytes written, failure with an error code, as the
    // last lines of this test show.
    EXPECT_EQ(sb_saveImage(loaded.get()), static_cast<int>(file.size()));
    EXPECT_EQ(nic.Part(), before);
    EXPECT_EQ(std::memcmp(loaded.get(), parsed.get(), sizeof(selfboot_r6_t)), 0) << "words back in host order";

    // mode 1 stops after the configuration block
    ASSERT_EQ(sb_loadImage(loaded.get(), 1), 0);
    EXPECT_EQ(loaded->word[kSbFormatWord], 0u);
    // a failed write ends the save and is answered
    hxsim_script_answer_after("HxapiWriteFirmware", 0, 1, 1, 12);
    EXPECT_EQ(sb_saveImage(parsed.get()), 18);
}

// One MAC edit: the image's form, the NIC's port, and the exact NVRAM words that may differ
// afterwards.
struct SwEditCase {
    const char* what;
    unsigned rev;
    bool format1;
    unsigned port;
    std::vector<unsigned> changedWords;
};

TEST(SwSelfBootNvram, MacAndWolEditsKeepTheChecksum) {
    const uint8_t mac[6] = {0x02, 0xA7, 0xC3, 0x01, 0x02, 0x03};
    // The last word listed for the format 1 cases is the format word with the checksum byte. Its
    // index follows the configuration size: 20 / 4 = 5 for revision 2, 16 / 4 = 4 for revision 0
    // and 76 / 4 = 19 for revision 6.
    const SwEditCase cases[] = {
        {"revision 2", 2, true, 0, {0, 1, 5}},
        {"revision 0 format 1: six words", 0, true, 0, {0, 1, 4}},
        {"format 0: no checksum byte", 2, false, 0, {0, 1}},
        {"revision 6 port 2", 6, true, 2, {9, 15, 19}},
    };
    for (const SwEditCase& c : cases) {
        Sb s;
        s.rev = c.rev;
        s.format1 = c.format1;
        const auto before = Padded(sbfix::ToNvram(s.Bytes()), kPart);
        SimNic nic("Q632", before);  // a four-port family: its port picks the revision-6 fields
        gNicInfo.qarn_info.port_id = c.port;
        SbCfgRequest rq;
        rq.option = 0x2;
        std::memcpy(rq.mac, mac, 6);
        int changed = 0;
        ASSERT_EQ(sb_nvmcfg(rq, &changed), 0) << c.what;
        EXPECT_EQ(changed, 1);
        const auto part = nic.Part();
        // 24 words take in the configuration block and format word of the longest revision here,
        // which end at word 19. Both directions are checked: listed words must change and the
        // others must not.
        for (unsigned w = 0; w < 24; ++w) {
            const bool expected = std::find(c.changedWords.begin(), c.changedWords.end(), w) != c.changedWords.end();
            EXPECT_EQ(NvWord(part, w) != NvWord(before, w), expected) << c.what << " word " << w;
        }
        // Port 0 uses words 0 and 1. Port 2 uses words 7 + 2 = 9 and 13 + 2 = 15.
        const unsigned hi = c.port ? 7 + c.port : 0, lo = c.port ? 13 + c.port : 1;
        // Port 0 keeps the first two MAC bytes in the low half of word 0, beside the signature.
        // The other port keeps them in the upper half of its word, whose bit 0 is its Wake on LAN
        // bit.
        EXPECT_EQ(c.port ? NvWord(part, hi) >> 16 : NvWord(part, hi) & 0xFFFF, 0x02A7u) << c.what;
        EXPECT_EQ(NvWord(part, lo), 0xC3010203u) << c.what;
        if (c.format1) {
            EXPECT_EQ(sb_verifyEepromContent(1), 0) << c.what;
        }

        rq.option = 0x40;
        rq.value = 1;
        ASSERT_EQ(sb_nvmcfg(rq, &changed), 0);
        // Port 0 has its Wake on LAN bit in word 3; port 2 has it in the same word 9 that holds
        // the top of its MAC address.
        EXPECT_EQ(NvWord(nic.Part(), c.port ? 7 + c.port : 3) & 1, 1u) << c.what;
        if (c.format1) {
            EXPECT_EQ(sb_verifyEepromContent(1), 0) << c.what;
        }
        // A refused option must also clear changed, which the edit before it has set.
        rq.option = 0x80;
        EXPECT_EQ(sb_nvmcfg(rq, &changed), 60);
        EXPECT_EQ(changed, 0);
    }
}

TEST(SwSelfBootNvram, FailedAccessIsAnswered) {
    const auto before = Padded(sbfix::ToNvram(Sb{}.Bytes()), kPart);
    SimNic nic("Q362", before);
    SbCfgRequest rq;
    rq.option = 0x40;
    rq.value = 1;
    int changed = 0;
    // The read fails before anything is edited; in the second call the edit is ready and its write
    // fails. Neither may report a change or alter the part.
    hxsim_script_answer("HxapiReadFirmware", 0, 1, 12);
    EXPECT_EQ(sb_nvmcfg(rq, &changed), 4);
    hxsim_script_answer("HxapiWriteFirmware", 0, 1, 12);
    EXPECT_EQ(sb_nvmcfg(rq, &changed), 18);
    EXPECT_EQ(changed, 0);
    EXPECT_TRUE(gNicInfo.update_failed);
    EXPECT_EQ(nic.Part(), before);
}

// ---- software self-boot: the upgrade ------------------------------------------------------------

TEST(SwSelfBootUpgrade, MergeKeepsTheNicsMacAndConfiguration) {
    // The file's patches are larger than the NIC's: blocks of 36 and 20 bytes replace one of 16.
    // The upgrade therefore writes beyond the old image as well as merging the configuration.
    Sb nicImage;
    nicImage.wol = true;
    nicImage.configFill = 0x30;
    nicImage.blocks = {sbfix::Block{1, 2, 0, 0x44}};
    Sb file = nicImage;
    file.minor = 3;
    file.build = 2;
    file.wol = false;
    file.mac[5] = 0x99;
    file.configFill = 0x60;
    file.blocks = {sbfix::Block{3, 6, 0, 0x22}, sbfix::Block{2, 3, 0, 0x33}};

    struct Case {
        const char* what;
        unsigned flags;
    } cases[] = {{"kept", 0}, {"configuration from the file", 0x2}, {"MAC from the file", 0x4}};
    for (const Case& c : cases) {
        SimNic nic("Q362", Padded(sbfix::ToNvram(nicImage.Bytes()), kPart));
        // The image must fit this size; a size that is too small is refused with 27, as a later
        // test shows.
        gNicInfo.nvram_size = kPart;
        auto f = file.Bytes();
        ASSERT_EQ(ProgramBootCode(f.data(), static_cast<unsigned>(f.size()), 1, 0x10 | c.flags, 0), 0) << c.what << nic.Text();
        // Build 2 is printed as the letter b, and build 0 adds no letter.
        EXPECT_NE(nic.Text().find("Version 1.02 to Version 1.03b\r\n"), std::string::npos) << nic.Text();
        // what the NIC must hold: the file's version and patches, the kept fields of the NIC
        auto want = file.Bytes();
        const auto nv = nicImage.Bytes();
        // Copies a range of the NIC's bytes over the expected image. Offsets are in file order,
        // where the low byte of a word comes first.
        auto take = [&](size_t at, size_t n) { std::copy(nv.begin() + static_cast<long>(at), nv.begin() + static_cast<long>(at + n), want.begin() + static_cast<long>(at)); };
        // Bytes 0-1 hold the first two MAC bytes and 4-7 the other four. Bytes 2-3 are the format,
        // revision and signature, which stay the file's.
        if (!(c.flags & 0x4)) take(0, 2), take(4, 4);
        take(8, 4);  // subsystem IDs always the NIC's
        // Bytes 12-13 are the low half of word 3, with Wake on LAN in bit 0. The NIC has it on and
        // the file has it off, so the two sources can be told apart. Bytes 14-15 are the device
        // ID.
        if (!(c.flags & 0x2)) take(12, 2);
        take(14, 2);
        // bytes 16-19 come from the file (revision 2 on both sides); the checksum byte follows
        want[23] = 0;
        // The mixture needs a sum of its own: neither source's checksum byte fits it. Byte 23 is
        // cleared first, so summing all 24 bytes adds nothing for it.
        want[23] = static_cast<uint8_t>(0x100 - sbfix::Sum(want, 0, 24));
        const auto part = nic.Part();
        // ToNvram reverses the bytes of each word, so applying it to NVRAM contents gives back the
        // file's order.
        EXPECT_TRUE(std::equal(want.begin(), want.end(), sbfix::ToNvram(std::vector<uint8_t>(part.begin(), part.begin() + static_cast<long>(want.size()))).begin()))
            << c.what;
        EXPECT_EQ(sb_verifyEepromContent(1), 0) << c.what;
    }
}

TEST(SwSelfBootUpgrade, RefusalsWriteNothing) {
    // Each file differs from the NIC's image in the one respect under test. Those refused for
    // another reason than their version carry a newer minor version or another format, so that the
    // version check does not answer in their place.
    Sb nicImage;
    Sb older = nicImage;
    older.minor = 1;
    Sb format0 = nicImage;
    format0.format1 = false;
    Sb otherDevice = nicImage;
    otherDevice.minor = 5;
    otherDevice.deviceId = 0x1641;
    Sb badPatch = nicImage;
    badPatch.minor = 5;
    badPatch.blocks[0].chipRev = 9;
    struct Case {
        const char* what;
        Sb file;
        unsigned flags;
        int rc;
    } cases[] = {{"same version", nicImage, 0x10, 35},
                 {"older version", older, 0x10, 35},
                 {"format 0 file", format0, 0x10, 59},
                 {"another device", otherDevice, 0x10, 22},
                 {"patch for another chip revision", badPatch, 0x10, 55}};
    for (const Case& c : cases) {
        const auto before = Padded(sbfix::ToNvram(nicImage.Bytes()), kPart);
        SimNic nic("Q362", before);
        auto f = c.file.Bytes();
        EXPECT_EQ(ProgramBootCode(f.data(), static_cast<unsigned>(f.size()), 1, c.flags, 0), c.rc) << c.what;
        EXPECT_EQ(nic.Part(), before) << c.what;
    }
    // forced, the same version is written
    SimNic nic("Q362", Padded(sbfix::ToNvram(nicImage.Bytes()), kPart));
    // Flag 0x1 in 0x11 forces the version that was refused above with 0x10.
    auto f = nicImage.Bytes();
    EXPECT_EQ(ProgramBootCode(f.data(), static_cast<unsigned>(f.size()), 1, 0x11, 0), 0);
    // a write that fails is answered (it used to pass as success)
    hxsim_script_answer("HxapiWriteFirmware", 0, 1, 12);
    EXPECT_EQ(ProgramBootCode(f.data(), static_cast<unsigned>(f.size()), 1, 0x11, 0), 18);
    EXPECT_TRUE(gNicInfo.update_failed);
}

// The NIC holds a bare configuration block of 76 bytes, with no format word or patches, so there
// is nothing to merge the patches into. The file is written whole, with the NIC's own fields
// carried over.
TEST(SwSelfBootUpgrade, FormatZeroNvramIsReplacedWholeWithTheNicsFields) {
    Sb nicImage;
    nicImage.format1 = false;
    nicImage.rev = 6;
    nicImage.configFill = 0x30;
    nicImage.deviceId = 0x1680;
    Sb file;
    file.rev = 6;
    file.deviceId = 0x1680;
    file.configFill = 0x70;
    file.mac[5] = 0x99;
    SimNic nic("Q632", Padded(sbfix::ToNvram(nicImage.Bytes()), kPart));
    auto f = file.Bytes();
    // 16 bytes cannot hold the image, so the upgrade is refused. The size is then set right and
    // the same call succeeds.
    gNicInfo.nvram_size = 16;
    EXPECT_EQ(ProgramBootCode(f.data(), static_cast<unsigned>(f.size()), 1, 0x10, 0), 27);
    gNicInfo.nvram_size = kPart;
    ASSERT_EQ(ProgramBootCode(f.data(), static_cast<unsigned>(f.size()), 1, 0x10, 0), 0) << nic.Text();
    EXPECT_NE(nic.Text().find("to Version 1.02\r\n"), std::string::npos);
    const auto part = nic.Part();
    const auto got = sbfix::ToNvram(std::vector<uint8_t>(part.begin(), part.begin() + static_cast<long>(f.size())));
    const auto nv = nicImage.Bytes();
    // Offsets in file order that must keep the NIC's value: the MAC in 0-1 and 4-7, the subsystem
    // IDs in 8-11, and configuration bytes after that. The fills start at 0x30 on the NIC and 0x70
    // in the file, so a byte from the wrong side cannot match by chance.
    for (size_t at : {0u, 1u, 4u, 5u, 6u, 7u, 8u, 9u, 10u, 11u, 12u, 13u, 16u, 17u, 18u, 32u, 33u, 34u, 35u})
        EXPECT_EQ(got[at], nv[at]) << at;
    EXPECT_EQ(got[20], f[20]) << "configuration the NIC does not keep comes from the file";
    // 80 bytes are the 76 of configuration and the 4 of the format word.
    EXPECT_EQ(sbfix::Sum(got, 0, 80), 0) << "configuration block and format word sum to 0";
}

TEST(SwSelfBootUpgrade, RevisionZeroSpliceKeepsTheNicsExtraWord) {
    Sb nicImage;
    nicImage.rev = 0;
    nicImage.flag6 = true;
    // Three patches take two header words, so the block's data starts at word 3, counting the
    // block header as word 0.
    nicImage.blocks = {sbfix::Block{3, 4, 0, 0x40}};  // two header words: k = 3
    Sb file;
    file.rev = 0;
    file.minor = 7;
    file.blocks = {sbfix::Block{3, 6, 0, 0x50}};
    SimNic nic("Q362", Padded(sbfix::ToNvram(nicImage.Bytes()), kPart));
    const auto nv = nicImage.Bytes();
    const size_t patchAt = sbfix::ConfigBytes(0) + 4;
    // Word 4 of the block is the second data word. With fill 0x40 its bytes are 0x44 to 0x47, read
    // as 0x47464544.
    const uint32_t kept = sbfix::GetLe(nv, patchAt + 4 * 4);
    auto f = file.Bytes();
    ASSERT_EQ(ProgramBootCode(f.data(), static_cast<unsigned>(f.size()), 1, 0x10, 0), 0) << nic.Text();
    const auto part = nic.Part();
    const auto got = sbfix::ToNvram(std::vector<uint8_t>(part.begin(), part.begin() + 0x100));
    const auto fb = file.Bytes();
    // Two words are put in front of the file's patch data, so the length field grows by 8 bytes:
    // 0x6018 for six data words becomes 0x6020. The mask leaves out the checksum byte, which is
    // tested by the sum below.
    EXPECT_EQ(sbfix::GetLe(got, patchAt) & 0x00FFFFFFu, (sbfix::GetLe(fb, patchAt) & 0x00FFFFFFu) + 8);
    // 2 << 18 is 0x80000, which adds 8 to the upper of the two 16-bit patch headers: 0x08040804
    // becomes 0x080C0804.
    EXPECT_EQ(sbfix::GetLe(got, patchAt + 4), sbfix::GetLe(fb, patchAt + 4) + (2u << 18));
    // The inserted pair comes right after the header words: a fixed word at word 3, then the word
    // kept from the NIC at word 4.
    EXPECT_EQ(sbfix::GetLe(got, patchAt + 12), 0xF7F00004u);
    EXPECT_EQ(sbfix::GetLe(got, patchAt + 16), kept);
    EXPECT_EQ(sbfix::Sum(got, 0, 20), 0) << "configuration block and format word";
    // k = 3 header words in; the sum covers them and the grown data
    EXPECT_EQ(sbfix::Sum(got, patchAt, 4 * 2 + 8 * 4 + 4), 0) << "patch checksum";
}

// ---- the firmware-file filter -------------------------------------------------------------------

TEST(SelfBootFilter, FormsDeviceChecksAndVersions) {
    // The NIC's contents and the file, the form the filter must recognise, and its two answers:
    // whether the file suits the device and whether it counts as a downgrade. The same version
    // counts as one.
    struct Case {
        const char* what;
        const char* chip;
        std::vector<uint8_t> nvram, file;
        eBootCodeType form;
        bool valid, downgrade;
    };
    Sb nicSb, newerSb, sameSb, otherDevice;
    nicSb.minor = newerSb.minor = sameSb.minor = otherDevice.minor = 4;
    newerSb.minor = 5, otherDevice.minor = 5, otherDevice.deviceId = 0x1641;
    Hw nicHw, newerHw, otherMajor;
    newerHw.minor = 9, otherMajor.major = 5;
    const Case cases[] = {
        {"software, newer", "Q362", sbfix::ToNvram(nicSb.Bytes()), newerSb.Bytes(), kSwSelfBoot, true, false},
        {"software, same", "Q362", sbfix::ToNvram(nicSb.Bytes()), sameSb.Bytes(), kSwSelfBoot, false, true},
        {"software, another device", "Q362", sbfix::ToNvram(nicSb.Bytes()), otherDevice.Bytes(), kSwSelfBoot, false, false},
        {"hardware, newer", "Q613", Hw::Nvram(nicHw.Words()), Hw::Nvram(newerHw.Words()), kHwSelfBoot, true, false},
        {"hardware, same", "Q613", Hw::Nvram(nicHw.Words()), Hw::Nvram(nicHw.Words()), kHwSelfBoot, false, true},
    };
    for (const Case& c : cases) {
        SimNic nic(c.chip, Padded(c.nvram, kPart));
        gNicInfo.nvram_size = kPart;
        // Extends shorter files to 544 bytes with 0xFF, so the form must be recognised with filler
        // after the image.
        const auto file = Padded(c.file, std::max<size_t>(c.file.size(), 544));
        FilterDevices f(reinterpret_cast<const char*>(file.data()), static_cast<unsigned>(file.size()), kBootCode);
        eBootCodeType form = kInvalid;
        ASSERT_TRUE(f.isValidBootCodeFile(file.data(), static_cast<unsigned>(file.size()), kBootCode, form)) << c.what;
        EXPECT_EQ(form, c.form) << c.what;
        EXPECT_EQ(f.isBootCodeValidForDevice(file.data(), static_cast<unsigned>(file.size()), kBootCode, form, 0, true),
                  c.valid)
            << c.what;
        // Starts from the opposite of the expected answer, so a call that leaves the variable
        // alone is noticed.
        bool downgrade = !c.downgrade;
        // A file for another device is refused before versions matter, so no downgrade answer is
        // asked of it.
        if (std::string(c.what) != "software, another device") {
            EXPECT_TRUE(f.isBootCodeDowngrade(downgrade)) << c.what;
            EXPECT_EQ(downgrade, c.downgrade) << c.what;
        }
    }
    // a hardware header with a bad parity or another major version is not taken
    SimNic nic("Q613", Padded(Hw::Nvram(nicHw.Words()), kPart));
    auto bad = Padded(Hw::Nvram(newerHw.Words()), 544);
    // Byte 1 is bits 16-23 of word 0, which group 0 covers. The stored parity is not renewed, so
    // the header no longer agrees with it while the signature in bytes 2-3 stays right.
    bad[1] ^= 0x01;
    FilterDevices f(reinterpret_cast<const char*>(bad.data()), static_cast<unsigned>(bad.size()), kBootCode);
    eBootCodeType form = kInvalid;
    EXPECT_FALSE(f.isValidBootCodeFile(bad.data(), static_cast<unsigned>(bad.size()), kBootCode, form));
    const auto major = Padded(Hw::Nvram(otherMajor.Words()), 544);
    FilterDevices m(reinterpret_cast<const char*>(major.data()), static_cast<unsigned>(major.size()), kBootCode);
    bool downgrade = false;
    // Here false means that no comparison was made, not that the file is newer: versions are
    // compared within one major version.
    EXPECT_FALSE(m.isBootCodeDowngrade(downgrade));
}

// ---- the provider's road ------------------------------------------------------------------------

TEST(SelfBootTool, UpdateBootCodeKeepsTheNicsMac) {
    const qvutest::TempDir folder("fwsb");
    const std::string dir = folder.path();
    const std::string nvram = dir + "/nic.nvram", file = dir + "/sb.bin", dump = dir + "/dump.bin";
    Sb nicImage;
    nicImage.deviceId = 0x1641;  // a model the provider updates
    Sb newer = nicImage;
    newer.minor = 9;
    // Gives the file another MAC address, so that a copied address would show.
    newer.mac[5] = 0x99;
    const auto before = Padded(sbfix::ToNvram(nicImage.Bytes()), kPart);
    SimNic::Write(nvram, before);
    SimNic::Write(file, newer.Bytes());
    std::string out = RunTool("--nvram " + nvram + " --chip Q392 update -bc " + file + " " + dump);
    EXPECT_NE(out.find("done: answer=0 code=0 "), std::string::npos) << out;
    // The dump holds the NVRAM as it was, laid out as a software self-boot file (each word least
    // significant byte first), so that the file checks and the restore take it.
    const auto dumped = ReadBytes(dump);
    // The NVRAM before the update, turned into file order, including the erased rest of the part.
    const auto wantDump = sbfix::ToNvram(before);
    ASSERT_GE(dumped.size(), wantDump.size());
    EXPECT_TRUE(std::equal(wantDump.begin(), wantDump.end(), dumped.begin()));
    const auto asFile = nicImage.Bytes();
    EXPECT_TRUE(std::equal(asFile.begin(), asFile.end(), dumped.begin()));
    const auto after = ReadBytes(nvram);
    EXPECT_EQ(NvWord(after, 1), NvWord(before, 1)) << "MAC kept";
    // Just the low half of word 0 belongs to the MAC; the upper half has the signature, format and
    // revision.
    EXPECT_EQ(NvWord(after, 0) & 0xFFFF, NvWord(before, 0) & 0xFFFF);
    // The format word is at bytes 20-23, and NVRAM puts its low byte, the minor version, last. In
    // file order that same offset would be the checksum byte.
    EXPECT_EQ(after[23], 9) << "the file's minor version";
    // the same file again is a downgrade
    out = RunTool("--nvram " + nvram + " --chip Q392 update -bc " + file + " " + dir + "/dump2.bin");
    EXPECT_NE(out.find("answer=1 code=35"), std::string::npos) << out;
    // The refused second run must leave the NVRAM file as the first run left it.
    EXPECT_EQ(ReadBytes(nvram), after);

    // a Pelk row, through the engine's own upgrade command (the provider does not update Pelk)
    Hw older, hwNewer;
    hwNewer.minor = 9;
    hwNewer.mac[5] = 0x55;
    const auto hwBefore = Padded(Hw::Nvram(older.Words()), kPart);
    SimNic::Write(nvram, hwBefore);
    SimNic::Write(file, Hw::Nvram(hwNewer.Words()));
    out = RunTool("--nvram " + nvram + " --chip Q613 upgrade -bc " + file + " " + dir + "/dump3.bin");
    EXPECT_NE(out.find("done: code=0 "), std::string::npos) << out;
    // The file's image with the NIC's MAC address. The VPD is the same on both sides here, so it
    // needs no adjustment.
    Hw want = hwNewer;
    std::memcpy(want.mac, older.mac, 6);
    const auto hwAfter = ReadBytes(nvram);
    // 160 bytes are the eight header words and 32 VPD words.
    EXPECT_TRUE(std::equal(hwAfter.begin(), hwAfter.begin() + 160, Hw::Nvram(want.Words()).begin())) << out;
}

}  // namespace
