// Chip tests over every row, strap encoders, NVRAM sizes by family, lockout, buffering, page
// size and address translation, and the aliasing probes on simulated parts.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "src/common/chips/ChipRows.h"
#include "provider/firmware/kv1/nvram/ChipTests.h"
#include "provider/firmware/kv1/nvram/NvramUtil.h"
#include "provider/firmware/tests/sim_nic.h"

namespace {

// Fills a part with a position-dependent pattern. 31 is odd, so any 256 consecutive bytes within a
// 512-byte block all differ, and the shift adds one for each further block: offset 0 holds 0x00
// and offset 0x200 holds 0x01. The pattern repeats every 0x20000 bytes, so 0x20000 holds 0x00
// again.
std::vector<uint8_t> Blank(size_t size) {
    std::vector<uint8_t> b(size);
    for (size_t i = 0; i < size; ++i) b[i] = static_cast<uint8_t>(i * 31 + (i >> 9));
    return b;
}

// Runs each chip test against each row by rewriting one fake NIC record in place, then compares
// the collected listing with the stored one as a whole. Adding a row, or renaming or reordering a
// test, therefore means updating the stored listing as well.
TEST(ChipRows, EveryTestOverEveryRowMatchesTheGoldenListing) {
    unsigned rows = 0, tests = 0;
    const hxchip::ChipRow* row = hxchip::ChipRowsAll(&rows);
    const Kv1ChipTest* t = Kv1ChipTestsAll(&tests);
    std::ostringstream out;
    _NIC_INFO nic{};
    unsigned count = 1, sel = 0, flags = 4;
    _KV1_NVM_INTERFACE_ table{};
    table.nics = &nic;
    // The table holds the addresses of these locals, so they must stay alive while it is
    // installed. The scope object is declared after them and is destroyed first.
    table.m_global_vars = {nullptr, &count, &sel, &flags, nullptr, nullptr, nullptr};
    SObject scope(&table);
    for (unsigned r = 0; r < rows; ++r) {
        // The chip word and the device ID are what change from row to row, and the selected chip
        // is looked up from this record afresh on each pass.
        nic.adapter_info.upper_misc_host_ctrl_reg = hxchip::AsicWord(row[r]);
        nic.adapter_info.device_id = row[r].deviceId;
        nic.adapter_info.info.nic_type = 2;
        // An assertion rather than an expectation: if a row resolves to another one, the names
        // printed after it would describe the wrong chip, so the test stops here.
        ASSERT_EQ(kv1::SelectedChip().name, row[r].name) << "rows are found by their own IDs";
        out << row[r].name << ":";
        // Only tests that answer true are listed, in table order, so a row that passes none still
        // leaves its name and a colon.
        for (unsigned i = 0; i < tests; ++i)
            if (t[i].test()) out << " " << t[i].name;
        out << "\n";
    }
    // A listing that cannot be opened leaves the wanted text empty, and the comparison then fails
    // instead of being skipped.
    std::ifstream golden(std::string(FW_TESTDATA) + "/chip_tests.txt");
    std::stringstream want;
    want << golden.rdbuf();
    EXPECT_EQ(out.str(), want.str());
}

TEST(ChipRows, SupportedModelsAndEarlyChipsAndTheDefaultHostsRow) {
    // The rows the firmware filter will accept: every early chip and eleven named models.
    for (const char* name : {"Q194", "Q407", "Q268", "Q392", "Q148", "Q923", "Q269", "Q632", "Q839", "Q986",
                             "Q314", "Early-A0"})
        EXPECT_NE(hxchip::ChipRowByName(name), nullptr) << name;
    // 0xC is the highest chip code the filter test accepts as an early chip; 0xD is already
    // refused there.
    EXPECT_LE(hxchip::ChipRowByName("Early-A0")->code, 0xCu);
    EXPECT_EQ(hxchip::ChipRowByName("Q923")->code, 0x2A52u);
    EXPECT_EQ(hxchip::ChipRowByName("Q269")->code, 0x2A55u);
    EXPECT_EQ(hxchip::ChipRowByName("Q986")->code, 0x2A87u);
    // An unknown chip is generic.
    EXPECT_EQ(hxchip::ChipRowFor(0x7777000, 0x1).family, hxchip::Family::Generic);
}

// Each register bit has its own weight, and the order is not monotonic: bit 1 counts 1 while bit 0
// counts 2. Code 17 is 16 + 1, so it is bits 22 and 1, register value 0x400002. Bits 27 to 31 must
// not affect the code.
TEST(StrapCodes, EncodersMapEachPinAndInvertTheRowsRegister) {
    const struct {
        uint32_t reg;
        unsigned code;
    } pins[] = {{1u << 1, 1}, {1u << 0, 2}, {1u << 24, 4}, {1u << 25, 8}, {1u << 22, 16}, {1u << 23, 32},
                {1u << 27 | 1u << 31 | 0x70000000, 0}};
    for (const auto& p : pins) {
        EXPECT_EQ(tessmorNvEnc(p.reg), p.code) << std::hex << p.reg;
        // The Quorvel encoder has only four code bits, so the pins worth 16 and 32 give 0 here.
        EXPECT_EQ(quorvelNvEnc(p.reg), p.code & 0xF) << std::hex << p.reg;
    }
    // Single pins cannot show that weights combine properly, so all 64 codes go through the row
    // helper and back.
    for (unsigned code = 0; code < 64; ++code) EXPECT_EQ(tessmorNvEnc(hxchip::StrapBits(code)), code);
}

// One family's size function over a few codes: sizes, -1, the lockout boundary, and an invalid
// code with its line on its channel.
struct SizeCase {
    const char* chip;
    // The strap code, not the register value; the test turns it into register bits. Code 5 becomes
    // bits 1 and 24, which is why its error line prints 0x7014=1000002.
    unsigned code;
    // The expected answer. Rows with an error line expect 0x8000, while -1 comes without one, so
    // the two must not be merged.
    int size;
    Kv1Channel channel;      // of the error line (invalid codes)
    const char* line;        // "" for valid codes
    uint32_t extraReg = 0;   // OR-ed into 0x7014 (lockout bit)
};

// Drives the common size entry point, which has to choose the family's table from the simulated
// chip. The same code can mean different things: 2 is 0x20000 on Q689, -1 on Q812 and invalid on
// Q268.
TEST(NvramSize, FamilyTables) {
    const Kv1Channel O = Kv1Channel::Output, S = Kv1Channel::Stdout, D = Kv1Channel::Debug;
    const SizeCase cases[] = {
        {"Q218", 17, 0x40000, O, ""},
        {"Q218", 8, -1, O, ""},
        {"Q218", 1, 0x8000, O, "Invalid Tessmor flash mode (0x7014=2, Table Enc=1)\n"},
        {"Q218", 17, 0x30000, O, "", 1u << 27},  // lockout: the boundary register
        {"Q218-A0", 17, 0x40000, O, "", 1u << 27},  // A0 strapped outside 24-26: no lockout answer
        {"Q632", 21, 0x40000, O, ""},
        {"Q632", 10, -1, O, ""},
        {"Q632", 1, 0x8000, S, "Invalid FENDRAK flash mode (0x7014=2, Table Enc=1)\n"},
        {"Q689", 2, 0x20000, O, ""},
        {"Q689", 1, 0x8000, S, "Invalid LUMBREK flash mode (0x7014=2, Table Enc=1)\n"},
        {"Q812", 7, 0x100000, O, ""},
        {"Q812", 2, -1, O, ""},
        {"Q812", 0, 0x8000, S, "Invalid GORRIM flash mode (0x7014=0, Table Enc=0)\n"},
        {"Zarnik-A0", 60, 0x200000, O, "", 1u << 27},  // 60-62 are never bounded
        {"Zarnik-A0", 33, 0x30000, O, "", 1u << 27},
        {"Zarnik-A0", 7, -1, O, ""},
        {"Zarnik-A0", 1, 0x8000, S, "Invalid ZARNIK flash mode (0x7014=2, Table Enc=1)\n"},
        {"Zarnik-B0", 0, 0x40000, O, ""},
        {"Zarnik-B0", 15, -1, O, ""},
        {"Zarnik-B0", 2, 0x8000, S, "Invalid ZARNIK flash mode (0x7014=1, Table Enc=2)\n"},
        {"Q314", 2, 0x200000, O, ""},
        {"Q314", 5, 0x8000, D, "Invalid DRAVETH flash mode (0x7014=1000002, Table Enc=5)\n"},
        {"Q268", 6, 0x10000, O, ""},
        {"Q268", 61, -1, O, ""},
        {"Q268", 2, 0x8000, O, "Invalid KELVANE flash mode (0x7014=1, Table Enc=2)\n"},
        {"Q862", 18, 0x80000, O, ""},
        {"Q862", 0, 0x100, O, ""},  // an OTP chip strapped 0 runs without NVRAM: its OTP
        {"Q862", 1, 0x8000, O, "Invalid Oxbrel nvram mode (0x7014=2, Table Enc=1)\n"},
        {"Wenrow-A0", 0, 0xA0, O, ""},
        {"Q362", 0, -1, O, ""},
        {"Q362", 1, 0x8000, O, "Invalid POMVAR nvram mode (0x7014=2, Table Enc=1)\n"},
        {"Q386", 11, 0x20000, O, ""},
        {"Q386", 1, 0x8000, O, "Invalid QUORVEL nvram mode (0x7014=2, Table Enc=1)\n"},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(std::string(c.chip) + " code " + std::to_string(c.code));
        const uint32_t reg = hxchip::StrapBits(c.code) | c.extraReg;
        // The boundary register is set for every row, but it should matter only when bit 27 is in
        // the strap register. Q218 with code 17 gives 0x40000 without that bit and 0x30000 with
        // it.
        SimNic nic(c.chip, Blank(0x40000), {{kFlashCfg1, reg}, {kLockoutBoundary, 0x30000}});
        EXPECT_EQ(GetRawNvmSeepromSize(reg), c.size);
        if (*c.line) {
            EXPECT_EQ(nic.Text(c.channel), c.line);
            // Lines on the Output channel must also carry the error flag; for the other two
            // channels only the text is compared.
            if (c.channel == O) {
                EXPECT_EQ(nic.Flagged(kOutError), c.line);
            }
        } else {
            // The Debug channel is left out of this silence check, so text there does not fail a
            // valid code.
            EXPECT_EQ(nic.Text(O) + nic.Text(S), "");
        }
    }
    // Pelk has no caller on the road; its table still answers.
    SimNic pelk("Q613", Blank(0x1000));
    // Called directly, because the common entry point does not lead to this table.
    EXPECT_EQ(nvram_size_pelk(hxchip::StrapBits(12)), -1);
    EXPECT_EQ(nvram_size_pelk(hxchip::StrapBits(1)), 0x8000);
    EXPECT_EQ(pelk.Flagged(kOutError), "Invalid PELK nvram mode (0x7014=2, Table Enc=1)\n");
}

// The counterpart of the Q862 row with code 0 above, which answers 0x100: once the NIC is marked
// as using its NVRAM, the OTP size no longer applies.
TEST(NvramSize, OxbrelUsingItsNvramHasNoSizeForCodeZero) {
    SimNic nic("Q862", Blank(0x1000), {{kFlashCfg1, 0}});
    kv1::Nic().use_nvram = 1;
    EXPECT_EQ(nvram_size_oxbrel(0), -1);
}

TEST(NvramSize, LockoutBoundaryOfA264BytePagePart) {
    // Code 11 stores the boundary in the physical form: page 0x100 of 512 bytes is logical 0x10800.
    SimNic nic("Q218", Blank(0x1000), {{kFlashCfg1, hxchip::StrapBits(11) | 1u << 27}, {kLockoutBoundary, 0x20000}});
    // Starts at 0 so that the 1 checked below can only come from the call, whose return value is a
    // separate status.
    int enabled = 0;
    EXPECT_EQ(util_nvLockout(&enabled), 0);
    EXPECT_EQ(enabled, 1);
    // 0x20000 / 512 is page 256, and 256 * 264 is 67584, or 0x10800.
    EXPECT_EQ(util_nvBoundary(11), 0x10800u);
    // The same register value under a code without 264-byte pages is returned unconverted.
    EXPECT_EQ(util_nvBoundary(17), 0x20000u);
}

TEST(FlashKind, BufferingPerChipAndCode) {
    const struct {
        const char* chip;
        uint32_t reg;
        // The three answers are independent, not opposites. Q314 with code 3 is buffered but not
        // of the AT kind, and Q862 with code 8 is none of the three.
        int non, at, buffered;
    } cases[] = {
        {"Zarnik-B0", hxchip::StrapBits(9), 0, 0, 0},
        {"Zarnik-B0", hxchip::StrapBits(4), 0, 1, 1},
        {"Zarnik-A0", hxchip::StrapBits(6), 0, 0, 0},
        {"Q812", hxchip::StrapBits(4), 0, 1, 1},
        {"Q812", hxchip::StrapBits(2), 0, 0, 0},
        {"Q632", hxchip::StrapBits(6), 0, 1, 1},
        {"Q632", hxchip::StrapBits(10), 0, 0, 0},
        {"Q314", hxchip::StrapBits(4), 0, 1, 1},
        {"Q314", hxchip::StrapBits(3), 0, 0, 1},
        {"Q268", hxchip::StrapBits(6), 1, 0, 0},
        {"Q268", hxchip::StrapBits(3), 0, 1, 1},
        {"Q862", hxchip::StrapBits(16), 0, 1, 1},
        {"Q862", hxchip::StrapBits(8), 0, 0, 0},
        {"Wenrow-A0", hxchip::StrapBits(16), 0, 1, 1},
        {"Q362", hxchip::StrapBits(16), 0, 0, 0},
        {"Q613", hxchip::StrapBits(8), 0, 0, 0},
        {"Q386", hxchip::StrapBits(11), 0, 1, 1},
        {"Q386", hxchip::StrapBits(3), 1, 0, 0},
        {"Q986", 0x3, 0, 1, 1},            // generic, new access method
        {"Q986", 0x1, 1, 0, 0},
        {"Q986", 0x80000003, 0, 0, 0},     // bit 31: the old method, no flash tests
        {"Q148", 0x3, 0, 0, 0},            // before the new access method
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.chip) + " reg " + std::to_string(c.reg));
        SimNic nic(c.chip, Blank(0x1000), {{kFlashCfg1, c.reg}});
        // Starting from -1 exposes a function that returns 1 but never stores its answer. The
        // return value is 1 even when the stored answer is 0.
        int non = -1, at = -1, buffered = -1;
        EXPECT_EQ(IsNonBufferedFlash(&non), 1);
        EXPECT_EQ(IsATBufferedFlash(&at), 1);
        EXPECT_EQ(IsBufferedFlash(&buffered), 1);
        EXPECT_EQ(non, c.non);
        EXPECT_EQ(at, c.at);
        EXPECT_EQ(buffered, c.buffered);
    }
}

TEST(FlashKind, PageSizeAndAddressTranslation) {
    const struct {
        const char* chip;
        // The page code sits in bits 28 to 30 of the register, and its meaning depends on the
        // chip: code 1 is 512 bytes on Q314 but 264 on Q268.
        uint32_t pageCode;
        int page;
    } cases[] = {{"Q314", 0, 256}, {"Q314", 1, 512}, {"Q314", 4, 4096}, {"Q314", 6, 264},
                 {"Q268", 1, 264}, {"Q493", 2, 1024}};
    for (const auto& c : cases) {
        SimNic nic(c.chip, Blank(0x1000), {{kFlashCfg1, c.pageCode << 28}});
        EXPECT_EQ(nvram_BufferedFlashPageSize(), c.page) << c.chip << " " << c.pageCode;
    }
    SimNic paged("Q268", Blank(0x1000));
    // With 264-byte pages each page starts on a 512-byte physical boundary, so logical 264 is page
    // 1, offset 0. In the other direction 0x20A is page 1, offset 10, giving 264 + 10 = 274, or
    // 0x112.
    EXPECT_EQ(FlashLogicalToPhysicalAddress(264), 512u);
    EXPECT_EQ(FlashPhysicalToLogicalAddress(512), 264u);
    EXPECT_EQ(FlashPhysicalToLogicalAddress(0x20A), 0x112u);
    // Page code 0 means 256-byte pages here, and addresses then pass through unchanged in both
    // directions.
    SimNic flat("Q314", Blank(0x1000), {{kFlashCfg1, 0}});
    EXPECT_EQ(FlashLogicalToPhysicalAddress(264), 264u);
    EXPECT_EQ(FlashPhysicalToLogicalAddress(512), 512u);
}

TEST(Selection, ChangeCurSelVisitsAndRestoresOnlyValidIndexes) {
    SimNic nic("Q268", Blank(0x1000));
    {
        // The inner blocks end each visit, running its destructor, before the final checks look at
        // the state left behind.
        ChangeCurSel visit(1);  // beyond the one record: nothing changes, nothing to restore
        EXPECT_EQ(g_uCurSel, 0u);
    }
    {
        ChangeCurSel visit(0);
        EXPECT_EQ(g_uCurSel, 0u);
    }
    EXPECT_EQ(nic.Text(), "");
    EXPECT_EQ(kv1::Nic().in_diag, 1u);
}

// ---- aliasing probes ------------------------------------------------------------------------

struct ProbeCase {
    const char* chip;
    unsigned code;
    // The real size of the simulated part, which may differ from the answer: a probe reports the
    // first address where its marker shows up, so a 0x20000 part is reported as 0x40000.
    size_t part;
    int size;
};

TEST(Probe, AliasingPartsGiveTheirSizeAndStayUnchanged) {
    const ProbeCase cases[] = {
        {"Q632", 3, 0x80000, 0x80000},    // marker first read back at 0x80000
        {"Q632", 3, 0x20000, 0x40000},    // 0x40000 already aliases
        {"Q689", 9, 0x100000, 0x100000},
        {"Zarnik-B0", 45, 0x200000, 0x200000},
        {"Zarnik-B0", 45, 0x400000, 0x400000},
        {"Zarnik-A0", 5, 0x400000, 0x400000},
        {"Zarnik-A0", 9, 0x40000, 0x40000},
        {"Zarnik-A0", 45, 0x400000, 0x400000},
    };
    for (const ProbeCase& c : cases) {
        SCOPED_TRACE(std::string(c.chip) + " " + std::to_string(c.part));
        // Kept apart from the simulated part because probing writes to it; every overwritten word
        // has to be back by the time the two are compared.
        const std::vector<uint8_t> image = Blank(c.part);
        SimNic nic(c.chip, image, {{kFlashCfg1, hxchip::StrapBits(c.code)}});
        EXPECT_EQ(GetRawNvmSeepromSize(hxchip::StrapBits(c.code)), c.size);
        EXPECT_TRUE(nic.Part() == image) << "the probe must leave the part as it found it";
    }
}

TEST(Probe, LargerFendrakPartKeepsSizeZero) {
    // No probe address aliases on a 2 MiB part: the size stays unknown (callers refuse with 5).
    SimNic nic("Q632", Blank(0x200000), {{kFlashCfg1, hxchip::StrapBits(3)}});
    EXPECT_EQ(GetRawNvmSeepromSize(hxchip::StrapBits(3)), 0);
    // The outer size call must pass the 0 on rather than replace it with a default such as the
    // 0x8000 of invalid straps.
    EXPECT_EQ(GetSeepromSize(0), 0u);
}

// Whichever write fails, the answer falls back to 0x40000 although the part is 0x80000, a single
// error line appears, and the words already overwritten are put back.
TEST(Probe, AWriteFailingMidProbeLeavesThePartAsItWas) {
    for (uint32_t failing : {1u, 2u, 4u}) {  // a probe address, the second one, the marker
        SCOPED_TRACE(failing);
        const std::vector<uint8_t> image = Blank(0x80000);
        SimNic nic("Q632", image, {{kFlashCfg1, hxchip::StrapBits(3)}});
        // Lets failing - 1 writes through and then fails one with 12, so the writes that restore
        // the part still succeed. For 4, three writes pass first.
        hxsim_script_answer_after("HxapiWriteFirmware", nic.handle(), failing - 1, 1, 12);
        EXPECT_EQ(GetRawNvmSeepromSize(hxchip::StrapBits(3)), 0x40000);
        EXPECT_EQ(nic.Flagged(kOutError), "Failed to write NVRAM!\r\n");
        EXPECT_TRUE(nic.Part() == image);
    }
}

TEST(Probe, ShowModeTexts) {
    const struct {
        const char* chip;
        // Besides the strap, the low bits choose the access mode shown: bit 3 gives bitbang, bit 2
        // gives passthru, and neither gives Auto.
        uint32_t reg;
        const char* text;
    } cases[] = {
        {"Q268", hxchip::StrapBits(61), "Current mode: New NVRAM Access, Auto\r\ndevice: EEPROM - 376KHz, Lockout Disable\n\r\n"},
        {"Q314", hxchip::StrapBits(42) | 8, "Current mode: New NVRAM Access, bitbang\r\ndevice: Flash - STMP25PE20 (with buffer) -  2 Mbit, Lockout Disable\n\r\n"},
        {"Q862", 4, "Current mode: New NVRAM Access, passthru\r\ndevice: OTP\n\r\n"},
        {"Q613", 0, "Current mode: New NVRAM Access, Auto\r\ndevice: EEPROM - 400KHz\r\n"},
        {"Q986", 0x3, "Current mode: New NVRAM Access, Auto\r\ndevice: Flash - ATMEL (with buffer) - 1Mbit\r\n"},
    };
    for (const auto& c : cases) {
        SimNic nic(c.chip, Blank(0x1000), {{kFlashCfg1, c.reg}});
        // Drops whatever was captured while the NIC was set up, so the exact comparison, mixed
        // line endings included, sees only the mode text.
        nic.texts.clear();
        EXPECT_EQ(nvram_showMode(), 0) << c.chip;
        EXPECT_EQ(nic.Text(), c.text) << c.chip;
    }
    SimNic bad("Q218", Blank(0x1000), {{kFlashCfg1, hxchip::StrapBits(1)}});
    // An invalid strap makes this call fail, whereas the size functions still return 0x8000. Its
    // message also ends in \r\n where theirs ends in \n.
    EXPECT_EQ(nvram_showMode(), kRegisterRead);
    EXPECT_EQ(bad.Flagged(kOutError), "Invalid Tessmor flash mode (0x7014=2, Table Enc=1)\r\n");
}

}  // namespace
