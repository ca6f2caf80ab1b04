// The board-configuration editor on simulated NICs: scripted console input, the bytes it writes
// checked field by field and its CRC words against zlib; leaving without "save" writes nothing.
#include <gtest/gtest.h>
#include <zlib.h>

#include <unistd.h>

#include <cstdarg>
#include <cstring>

#include "provider/firmware/kv1/EngineCommands.h"
#include "provider/firmware/kv1/Kv1Interface.h"
#include "provider/firmware/tests/sim_nic.h"
#include "src/common/testing/temp_dir.h"
#include "src/common/testing/terminal_run.h"

namespace secfg_cases {

using kv1img::Image;

uint32_t ZCrc(const uint8_t* p, size_t n) { return static_cast<uint32_t>(crc32(0, p, static_cast<uInt>(n))); }
uint32_t LeAt(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t{p[3]} << 24; }
uint32_t BeAt(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t{b[at]} << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3];
}

// A version 5 ASF table (468 bytes) with its CRC word.
std::vector<uint8_t> AsfTable() {
    std::vector<uint8_t> t(468, 0);
    t[0] = 5, t[1] = 0x64;
    for (unsigned i = 4; i < 232; ++i) t[i] = static_cast<uint8_t>(i * 3);
    const uint32_t crc = ZCrc(t.data(), 464);
    for (int i = 0; i < 4; ++i) t[464 + i] = static_cast<uint8_t>(crc >> (8 * i));
    return t;
}

// A legacy part: boot code, VPD, port words; with `asf` the three ASF images and a table.
Image Part(bool asf, uint32_t feature1 = 0) {
    Image img(0x20000);
    img.BootCode(0x200, 0x1000, 3, 1);
    if (asf) {
        for (uint8_t t = 1; t <= 3; ++t) img.Put(t - 1, t, 0x1200 + 0x100u * t, 0x40, false);
        std::memset(&img.b[0x1300], 0, 0x40);
        std::memcpy(&img.b[0x1300], "ASF 2.10", 9);
        const auto table = AsfTable();
        img.Entry(3, 0, 4, static_cast<uint32_t>(table.size()), 0x1800);
        std::memcpy(&img.b[0x1800], table.data(), table.size());
    }
    img.b[0xAB] = 0x64;
    img.b[0xA4] = 0x12, img.b[0xA5] = 0x34;  // subsystem device ID
    img.Be(0xC4, 0x2);
    img.Be(0xD4, feature1);
    img.Vpd("Kestrun Adapter", {{"PN", "KV1-001"}, {"EC", "A02"}, {"SN", "KS1A2B"}, {"MN", "f1a5"}});
    img.Seal();
    return img;
}

// Console script: lines for input and questions, every pause and notice recorded.
std::vector<std::string> gLines;
size_t gNext = 0;
std::string gShown;
int Input(char* buffer, char** line) {
    if (gNext >= gLines.size()) return 12;
    std::snprintf(buffer, 256, "%s", gLines[gNext++].c_str());
    *line = buffer;
    return 0;
}
void Show(const char* format, va_list ap) {
    char text[512];
    std::vsnprintf(text, sizeof text, format, ap);
    gShown += std::string(text) + "\n";
}
int Key(char* answer, unsigned, const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    Show(format, ap);
    va_end(ap);
    if (gNext >= gLines.size()) return 12;
    *answer = gLines[gNext++][0];
    return 0;
}
int Wait(unsigned, const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    Show(format, ap);
    va_end(ap);
    return 0;
}

struct EditorNic : SimNic {
    explicit EditorNic(const Image& img, const char* chip = "Q362") : SimNic(chip, img.b) {
        gNicInfo.adapter_info.device_id = 0x2653;  // an ASF-capable device
        table_.get_user_input = Input;
        table_.yes_no = Key;
        table_.disp_wait = Wait;
        writes = Writes();
    }
    int Run(std::vector<std::string> lines) {
        gLines = std::move(lines);
        gNext = 0;
        gShown.clear();
        return Words{{"secfg"}}.Cmd(CmdSeCfg);
    }
    unsigned NewWrites() const { return Writes() - writes; }
    unsigned writes = 0;
};

std::vector<uint8_t> AsfTableNow(const SimNic& nic) { return EntryBytes(nic, 4); }

TEST(SeCfgEditor, EditsLandInTheirBitsAndBothCrcsHold) {
    EditorNic nic(Part(true));
    const auto before = nic.Part();
    ASSERT_EQ(nic.Run({"12=PN-77", "12=ABCDEFGHIJKLMNOPQ", "26=4", "23=5", "10=1", "9=3", "51=41", "51=66",
                       "1=2:a7:c3:0:0:9", "2=1:2:3:300", "20=1", "x=1", "17=B3", "save"}),
              0)
        << nic.Text() << gShown;
    for (const char* shown : {"Range is 0..2\n", "Invalid SMBUS address. Hit any key to continue.\n",
                              "Invalid option entered\n"})
        EXPECT_NE(gShown.find(shown), std::string::npos) << shown;
    const auto part = nic.Part();
    // Feature word: WoL on, PXE kept, speed 3, boot protocol kept at 0.
    EXPECT_EQ(BeAt(part, 0xC4), 0x2u | 0x1u | 3u << 2);
    // Configuration word: retry limit on with count 5.
    EXPECT_EQ(BeAt(part, 0xC8), 1u << 6 | 5u << 7);
    EXPECT_EQ(std::vector<uint8_t>(&part[0x7E], &part[0x84]), (std::vector<uint8_t>{2, 0xA7, 0xC3, 0, 0, 9}));
    EXPECT_EQ(std::vector<uint8_t>(&part[0xBC], &part[0xC0]), std::vector<uint8_t>(&before[0xBC], &before[0xC0]))
        << "a power value above 255 changes nothing";
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&part[0x84])), "PN-77");
    EXPECT_EQ(part[0x93], 0);
    EXPECT_EQ(part[0x94], 'B');
    EXPECT_EQ(part[0x95], '3');
    const std::string vpd(reinterpret_cast<const char*>(&part[0x100]), 128);
    EXPECT_NE(vpd.find(std::string("PN\x05PN-77", 8)), std::string::npos);
    EXPECT_NE(vpd.find(std::string("SN\x06KS1A2B", 9)), std::string::npos) << "other VPD fields kept";
    EXPECT_EQ(LeAt(&part[0xFC]), ZCrc(&part[0x74], 0x88));
    EXPECT_EQ(part[0xAB], 0x66);
    const auto table = AsfTableNow(nic);
    ASSERT_GE(table.size(), 468u);
    EXPECT_EQ(table[1], 0x66);
    EXPECT_EQ(LeAt(&table[464]), ZCrc(table.data(), 464));
    // Nothing else moved (the table may be written to a new place).
    for (size_t i = 0x200; i < 0x1540; ++i)  // boot code and the ASF images
        if (part[i] != before[i]) ADD_FAILURE() << std::hex << "byte 0x" << i << " changed";
}

TEST(SeCfgEditor, LeavingWithoutSaveWritesNothing) {
    EditorNic nic(Part(true));
    const auto before = nic.Part();
    EXPECT_EQ(nic.Run({"8=2", "10=1", "cancel"}), 0);
    EXPECT_NE(nic.Text().find("\r\nExit...without saving... \r\n"), std::string::npos);
    EXPECT_EQ(nic.Run({"23=8", "q"}), 0);
    EXPECT_EQ(nic.Run({"10=1"}), 12) << "end of input";
    EXPECT_EQ(nic.Part(), before);
    EXPECT_EQ(nic.NewWrites(), 0u);
    EXPECT_EQ((Words{{"secfg", "x"}}.Cmd(CmdSeCfg)), 2);
}

TEST(SeCfgEditor, DamagedAsfTableBlocksTheSmbusFieldAndTheTableWrite) {
    Image img = Part(true);
    img.b[0x1800 + 100] ^= 1;
    EditorNic nic(img);
    const auto before = EntryBytes(nic, 4);
    ASSERT_EQ(nic.Run({"51=66", "23=8", "save"}), 0);
    EXPECT_NE(gShown.find("ASF/IPMI CFG CHKSUM ERROR: Please reprogram ASF/IPMI firmware. Hit any key to continue."),
              std::string::npos);
    EXPECT_EQ(nic.Part()[0xAB], 0x64);
    EXPECT_EQ(EntryBytes(nic, 4), before);
}

// Interactive: questions asked, the reboot notice only for a changed identifier, the TT-mode rule
// of a dual-port NIC.
TEST(SeCfgEditor, InteractiveQuestionsAndRebootNotice) {
    EditorNic nic(Part(false, 0x83), "Q148");
    g_uFlags = 0;
    ASSERT_EQ(nic.Run({"7=1234", "save"}), 0);
    EXPECT_EQ(nic.Text().find("This change requires system reboot."), std::string::npos);
    ASSERT_EQ(nic.Run({"7=abcd", "save"}), 0);
    EXPECT_NE(nic.Flagged(0x10300).find("This change requires system reboot.\r\n"), std::string::npos);
    EXPECT_EQ(BeAt(nic.Part(), 0xA4) >> 16, 0xABCDu);

    // Port 1 runs WoL, PXE and ASF: mode 3 asks; "n" keeps everything, "y" clears them.
    ASSERT_EQ(nic.Run({"25=3", "n", "25=5", "save"}), 0);
    EXPECT_NE(gShown.find("WoL/PXE/ASF cannot be enabled in secondary port in TTMode, disable it?(y/n)"),
              std::string::npos);
    EXPECT_NE(gShown.find("Range is 0..4 or 7 (B0 only)"), std::string::npos);
    auto part = nic.Part();
    EXPECT_EQ(BeAt(part, 0xD4), 0x83u);
    EXPECT_EQ(BeAt(part, 0xC8) >> 10 & 3, 0u);
    ASSERT_EQ(nic.Run({"25=3", "y", "save"}), 0);
    part = nic.Part();
    EXPECT_EQ(BeAt(part, 0xD4), 0u);
    EXPECT_EQ(BeAt(part, 0xC8) >> 10 & 3, 3u);
    EXPECT_EQ(LeAt(&part[0xFC]), ZCrc(&part[0x74], 0x88));
    g_uFlags = 4;
}

// fwengine's editor on a private NVRAM file: the pauses and the command line read from standard
// input, python's zlib accepts the manufacturing CRC written.
TEST(SeCfgTool, ScriptedRunSavesThroughTheEngine) {
    const qvutest::TempDir folder("fwsecfg");
    const std::string dir = folder.path(), nvram = dir + "/kv1.nvram";
    SimNic::Write(nvram, Part(false).b);
    const std::vector<std::string> editor{"--nvram", nvram, "--chip", "Q148", "secfg"};
    const std::string out = RunTool(editor, nullptr, "", "", "\n\n23=3\nsave\n");
    EXPECT_NE(out.find("done: code=0 "), std::string::npos) << out;
    const std::string check = "import sys,zlib,struct\nb=open(sys.argv[1],'rb').read()\nw=struct.unpack('>I',b[0xC8:0xCC])[0]\n"
                              "sys.exit(0 if struct.unpack('<I',b[0xFC:0x100])[0]==zlib.crc32(b[0x74:0xFC]) "
                              "and w==(1<<6|3<<7) else 1)";
    EXPECT_TRUE(qvutest::Succeeds({"/usr/bin/python3", "-c", check, nvram}));
    // End of input: nothing written.
    const auto saved = ReadBytes(nvram);
    const std::string ended = RunTool(editor, nullptr, "", "", "\n\n23=8\n");
    EXPECT_NE(ended.find("done: code=12 writes=0"), std::string::npos) << ended;
    EXPECT_EQ(ReadBytes(nvram), saved);
}

// fwengine at a terminal: the dialogue typed into a pseudo-terminal, everything it printed until
// it ended.
std::string AtTerminal(const std::vector<std::string>& args, const std::string& typed) {
    qvutest::ChildProgram engine;
    engine.argv = {FWENGINE};
    engine.argv.insert(engine.argv.end(), args.begin(), args.end());
    return qvutest::RunInTerminal(engine, {{"", typed, false, true}}).transcript;
}

TEST(SeCfgTool, InteractiveDialoguesAtATerminal) {
    const qvutest::TempDir folder("fwsecfgpty");
    const std::string dir = folder.path(), nvram = dir + "/kv1.nvram";
    SimNic::Write(nvram, Part(false).b);
    const std::vector<std::string> editor = {"--nvram", nvram, "--chip", "Q148", "--interactive", "secfg"};
    // A changed subsystem ID is saved with the reboot notice.
    std::string out = AtTerminal(editor, "\n\n7=abcd\nsave\n");
    EXPECT_NE(out.find("Enter your choice (option=paramter/save/cancel) -> "), std::string::npos) << out;
    EXPECT_NE(out.find("This change requires system reboot."), std::string::npos) << out;
    EXPECT_NE(out.find("done: code=0 "), std::string::npos) << out;
    const auto saved = ReadBytes(nvram);
    EXPECT_EQ(saved[0xA4], 0xAB);
    EXPECT_EQ(saved[0xA5], 0xCD);
    // End of input (Ctrl-D) in the middle of an edit: nothing written.
    out = AtTerminal(editor, "\n\n23=5\n\x04");
    EXPECT_NE(out.find("done: code=12 writes=0"), std::string::npos) << out;
    EXPECT_EQ(ReadBytes(nvram), saved);
    // The ASF editor: a settings change, then end of input at its main menu: nothing written.
    const std::string asf = dir + "/asf.nvram";
    SimNic::Write(asf, Part(true).b);
    out = AtTerminal({"--nvram", asf, "--chip", "Q362", "--device-id", "0x2653", "--interactive", "asfcfg"},
                     "1\n5=20\n0\n\x04");
    EXPECT_NE(out.find("Enter your choice -> "), std::string::npos) << out;
    EXPECT_NE(out.find("done: code=12 writes=0"), std::string::npos) << out;
    EXPECT_EQ(ReadBytes(asf), Part(true).b);
}

}  // namespace secfg_cases
