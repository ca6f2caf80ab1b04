// The region check of both self-boot forms, on the NIC (sechksum) and in memory: the hardware
// header's parity lines and VPD checksum, the software image's sums with their corrections.
#include <gtest/gtest.h>

#include "provider/firmware/kv1/EngineCommands.h"
#include "provider/firmware/kv1/nvram/RegionCheck.h"
#include "provider/firmware/selfboot/SelfBoot.h"
#include "provider/firmware/tests/selfboot_fixture.h"
#include "provider/firmware/tests/sim_nic.h"

namespace selfboot_regions {
namespace {

using sbfix::Hw;
using sbfix::Sb;

// Size in bytes of the simulated parts. The images built here are far shorter, the longest
// hardware one being 160 bytes.
constexpr size_t kPart = 0x800;

// Fills the rest of the part with 0xFF, as in erased flash. resize would also cut a longer image,
// so the input has to stay within kPart.
std::vector<uint8_t> Padded(std::vector<uint8_t> b) {
    b.resize(kPart, 0xFF);
    return b;
}

int SeChkSumCommand() { return Words{{"sechksum"}}.Cmd(CmdSeChkSum); }

// ---- hardware self-boot ---------------------------------------------------------------------

struct HwCase {
    // The words are in host order. result is what both forms of the check return: 1 for a pass, 0
    // for a failure.
    const char* what;
    std::vector<uint32_t> words;
    std::string lines;
    int result;
};

std::vector<HwCase> HwCases() {
    const std::vector<uint32_t> good = Hw{}.Words();
    std::vector<uint32_t> groups = good;
    // Flips the lowest stored parity bit of each group: bit 25 of words 0 and 2, bit 16 of word 4.
    // These bits lie outside the bytes the parity covers, so the expected values stay the same and
    // just the stored ones disagree.
    groups[0] ^= 0x02000000, groups[2] ^= 0x02000000, groups[4] ^= 0x00010000;
    Hw bare;
    bare.vpd = false;
    std::vector<uint32_t> bareGroups = bare.Words();
    bareGroups[0] ^= 0x02000000, bareGroups[2] ^= 0x02000000, bareGroups[4] ^= 0x00010000;
    std::vector<uint32_t> vpd = good;
    // Word 9 holds VPD bytes 4-7, and its low byte is the space in "Test NIC", which becomes 0x21.
    // VPD words belong to no parity group, so the three parity lines still read OK.
    vpd[9] ^= 0x01;  // a byte of the product name: the RV sum no longer holds
    // Builds the report line for one group. Groups 0 and 1 store 7 bits (four bytes plus three),
    // group 2 stores 14 (4 + 4 + 4 + 2). The expected value comes from hw_sb_parity itself, so
    // this pins the report's format and verdict rather than the parity rule.
    auto line = [](const std::vector<uint32_t>& w, int g) {
        static const unsigned kWord[3] = {0, 2, 4}, kShift[3] = {25, 25, 16}, kMask[3] = {0x7F, 0x7F, 0x3FFF};
        char text[80];
        const unsigned stored = w[kWord[g]] >> kShift[g] & kMask[g], exp = hw_sb_parity(g, w.data());
        std::snprintf(text, sizeof text, "Parity %d:  NVR = %04X  Exp = %04X  Status = %s\n", g + 1, stored, exp,
                      stored == exp ? "OK" : "ERROR");
        return std::string(text);
    };
    // The closing line break is there even when vpdLine is empty, so a report without VPD still
    // ends in a blank line.
    auto all = [&](const std::vector<uint32_t>& w, const char* vpdLine) {
        return line(w, 0) + line(w, 1) + line(w, 2) + vpdLine + "\n";
    };
    return {
        {"sound", good, all(good, "VPD Chksum:  Status = OK\n"), 1},
        {"every group wrong: reported, never failed", groups, all(groups, "VPD Chksum:  Status = OK\n"), 1},
        {"no VPD section: no VPD line", bareGroups, all(bareGroups, ""), 1},
        {"VPD checksum wrong", vpd, all(vpd, "VPD Chksum:  Status = ERROR\n"), 0},
    };
}

TEST(SelfBootRegions, HardwareParityLinesAndVpdChecksum) {
    for (const HwCase& c : HwCases()) {
        const auto nvram = Padded(Hw::Nvram(c.words));
        {
            // The argument 1 asks for correction, yet a hardware image must come back unchanged
            // with no write made, whatever the verdict.
            SimNic nic("Q613", nvram);
            EXPECT_EQ(EpromChksum(1), c.result) << c.what;
            EXPECT_EQ(nic.Text(), c.lines) << c.what;
            EXPECT_EQ(nic.Part(), nvram) << c.what << ": nothing is corrected";
            EXPECT_EQ(Writes(), 0u) << c.what;
            nic.texts.clear();
            EXPECT_EQ(SeChkSumCommand(), c.result ? 0 : 21) << c.what;
        }
        {
            SimNic nic("Q613", nvram);
            // The hardware form takes the buffer in NVRAM byte order, unlike the software form
            // below, which takes the file's order.
            EXPECT_EQ(EpromChksumInMem(nvram.data(), static_cast<unsigned>(nvram.size())), c.result) << c.what;
            EXPECT_EQ(nic.Text(), c.lines) << c.what << " (in memory)";
        }
    }
}

// ---- software self-boot ---------------------------------------------------------------------

// Two patch blocks, both with sound sums.
std::vector<uint8_t> TwoBlocks() {
    Sb sb;
    sb.blocks = {sbfix::Block{}, sbfix::Block{3, 2, 0, 0x31}};
    std::vector<uint8_t> b = sb.Bytes();
    // Revision 2 has 20 configuration bytes and a 4-byte format word, so the first block starts at
    // 0x18. Its header word reads 0x4010 below the checksum byte: 2 patches make one header word
    // and 0x10 data bytes follow, so 4 + 4 + 16 = 24 bytes and the second block starts at 0x30.
    const unsigned config = sbfix::ConfigBytes(sb.rev) + 4;
    const unsigned first = sbfix::GetLe(b, config), firstBytes = 4 + 4 * ((((first >> 13) + 1) >> 1) & 0xF) + (first & 0x1FFC);
    const size_t second = config + firstBytes;
    // The fixture seals just the first block. Taking the present sum off the top byte of the
    // second block's header brings that block's sum to 0 modulo 256.
    b[second + 3] = static_cast<uint8_t>(b[second + 3] - sbfix::Sum(b, second, b.size() - second));
    return b;
}

struct SwCase {
    const char* what;
    std::vector<uint8_t> file;
    std::vector<const char*> lines;  // each must be there
    int result;                      // without correction
    bool correctable;                // the NIC's check puts it right
};

std::vector<SwCase> SwCases() {
    const std::vector<uint8_t> good = TwoBlocks();
    std::vector<uint8_t> header = good;
    header[0x17] ^= 0x10;  // the checksum byte of the revision-2 format word
    std::vector<uint8_t> patch = good;
    // The block starts with its 4-byte header and one word of patch headers, so offset 8 is the
    // first data byte; 0x11 becomes 0x10.
    patch[0x18 + 8] ^= 0x01;  // a byte of the ICP block
    std::vector<uint8_t> revision1 = Sb{}.Bytes();
    // Replaces the low five bits with revision 1 and keeps the upper three, where bit 5 marks
    // format 1.
    revision1[2] = static_cast<uint8_t>((revision1[2] & 0xE0) | 1);
    Sb f0;
    f0.format1 = false;
    return {
        {"sound",
         good,
         {"Region           Address Range     NVR Exp  Status\n", "---------------- ----------------- --- ---  -------\n",
          "Selfboot Format1 00000000-00000017  ", "OK\n", "ICP Patch        00000018-", "SCP Patch        "},
         1,
         false},
        {"header checksum byte wrong", header, {"Selfboot Format1 00000000-00000017  ", "Failed"}, 0, true},
        {"ICP block sum wrong", patch, {"ICP Patch        00000018-", "Failed"}, 0, true},
        {"revision 1", revision1, {"Error : Invalid Revision when checking CRC.\n"}, 0, false},
        {"format 0", f0.Bytes(), {"No checksum for Selfboot format0\r\n"}, 1, false},
    };
}

TEST(SelfBootRegions, SoftwareSumsInMemoryAndOnTheNic) {
    for (const SwCase& c : SwCases()) {
        // In memory: the file's word order, nothing written, nothing corrected.
        const auto file = Padded(c.file);
        {
            SimNic nic("Q362", sbfix::ToNvram(file));
            EXPECT_EQ(EpromChksumInMem(file.data(), static_cast<unsigned>(file.size())), c.result) << c.what;
            for (const char* line : c.lines) EXPECT_NE(nic.Text().find(line), std::string::npos) << c.what << ": " << line << "\n" << nic.Text();
            EXPECT_EQ(Writes(), 0u) << c.what;
        }
        // On the NIC: the same verdict without correction, and sechksum corrects the sums.
        const auto nvram = sbfix::ToNvram(file);
        SimNic nic("Q362", nvram);
        // The argument 0 asks for the verdict alone, so even the correctable cases must leave the
        // part as it was.
        EXPECT_EQ(EpromChksum(0), c.result) << c.what;
        for (const char* line : c.lines) EXPECT_NE(nic.Text().find(line), std::string::npos) << c.what << ": " << line;
        EXPECT_EQ(nic.Part(), nvram) << c.what;
        nic.texts.clear();
        // The command answers 0 for an image that was sound, for one without sums and for one it
        // could put right; 21 is left for the rest.
        const bool passes = c.result == 1 || c.correctable;
        EXPECT_EQ(SeChkSumCommand(), passes ? 0 : 21) << c.what << nic.Text();
        if (!c.correctable) {
            EXPECT_EQ(nic.Part(), nvram) << c.what;
            continue;
        }
        EXPECT_NE(nic.Text().find(" -- Corrected"), std::string::npos) << c.what;
        // Only the one checksum byte moved, and the NVRAM now checks.
        const auto part = nic.Part();
        unsigned changed = 0;
        for (size_t i = 0; i < part.size(); ++i) changed += part[i] != nvram[i];
        EXPECT_EQ(changed, 1u) << c.what;
        nic.texts.clear();
        // A second check without correction proves that the corrected sum really reached the
        // NVRAM.
        EXPECT_EQ(EpromChksum(0), 1) << c.what << nic.Text();
    }
}

TEST(SelfBootRegions, SoftwareCorrectionThatDoesNotHoldIsAFailure) {
    std::vector<uint8_t> file = TwoBlocks();
    // The same damage that is correctable in the table above, so the failing write is what turns
    // the outcome into 21.
    file[0x17] ^= 0x10;
    const auto nvram = sbfix::ToNvram(Padded(file));
    SimNic nic("Q362", nvram);
    hxsim_script_answer("HxapiWriteFirmware", 0, 1, 12);
    EXPECT_EQ(SeChkSumCommand(), 21);
    EXPECT_NE(nic.Text().find(" -- Correctedbut failed"), std::string::npos) << nic.Text();
    EXPECT_EQ(nic.Part(), nvram);
}

TEST(SelfBootRegions, PatchBlockLongerThanThePatchAreaIsNotRead) {
    std::vector<uint8_t> file = TwoBlocks();
    const size_t at = 0x18;
    // 0x1FFC is 8188 data bytes. With the 4-byte header and one word of patch headers the block is
    // 8196 bytes long, so its last byte is 0x18 + 8196 - 1 = 0x201B, the end address the report
    // must show.
    sbfix::PutLe(file, at, (sbfix::GetLe(file, at) & 0xFFFFE000u) | 0x1FFC);  // with its header words: past 8192
    const auto nvram = sbfix::ToNvram(Padded(file));
    SimNic nic("Q362", nvram);
    const unsigned reads = CountCalls("HxapiReadFirmware");
    EXPECT_EQ(EpromChksum(1), 0);
    EXPECT_NE(nic.Text().find("ICP Patch        00000018-0000201B"), std::string::npos) << nic.Text();
    EXPECT_NE(nic.Text().find("Failed"), std::string::npos) << nic.Text();
    // Reading 8196 bytes word by word would take 2049 calls, so a limit of 40 leaves room for the
    // headers and still exposes a read of the block.
    EXPECT_LT(CountCalls("HxapiReadFirmware") - reads, 40u) << "the block itself is not read";
    EXPECT_EQ(nic.Part(), nvram) << "nor corrected";
}

// An NVRAM whose information cannot be read is not a check that passed.
TEST(SelfBootRegions, UnreadableNvramFailsTheCommand) {
    kv1img::Image img(0x10000);
    img.BootCode(0x200, 0x1000);
    img.Seal();
    SimNic nic("Q268", img.b);
    // The sound image must pass first, so that the failure below can come from the read alone.
    ASSERT_EQ(SeChkSumCommand(), 0) << nic.Text();
    // Without dropping the cached information the command could answer from it and never meet the
    // scripted read failure.
    gNicInfo.nvram_info_cached = 0;
    hxsim_script_answer("HxapiReadFirmware", 0, 1, 12);
    EXPECT_EQ(SeChkSumCommand(), 4) << nic.Text();
    EXPECT_NE(nic.Text().find("Failed to get NVRAM information!"), std::string::npos) << nic.Text();
}

}  // namespace
}  // namespace selfboot_regions
