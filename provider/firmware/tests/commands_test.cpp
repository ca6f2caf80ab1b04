// The engine's own command set on simulated parts: directory, dump, erase and program commands,
// raw NVRAM access by range, and the small commands, with the NVRAM compared byte for byte.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdarg>
#include <deque>

#include "provider/firmware/kv1/commands/CommandCommon.h"
#include "provider/firmware/kv1/nvram/Directory.h"
#include "provider/firmware/kv1/EngineCommands.h"
#include "provider/firmware/tests/sim_nic.h"

namespace {

using kv1img::Image;

// The default host's boot code, boot agent (PXE enabled on both ports) and user block, and one
// ASF image in place of its ASF firmware, with the ASF enable set on port 0 only.
Image Layout() {
    // The result is sealed last, so that its check values cover the edits before it. In the port
    // words 0x82 is the ASF enable 0x80 plus the PXE enable 0x02, and port 1 at 0xD4 holds the PXE
    // bit alone; the erase tests below subtract from these values.
    Image img = kv1img::DefaultHostImage();
    for (int slot = 3; slot < 8; ++slot) img.Entry(slot, 0, 0, 0, 0);
    img.Put(2, 0x01, 0xB000, 0x100);
    img.Be(0xC4, 0x82);
    img.Be(0xD4, 0x02);
    img.Seal();
    return img;
}

// Reads four bytes most significant first, the order of the directory and port words. There is no
// range check, so at + 3 must lie inside the vector.
uint32_t Be(const std::vector<uint8_t>& b, size_t at) { return Be32(&b[at]); }

// The manufacturing block's CRC word as zlib computes it.
bool MfgCrcValid(const std::vector<uint8_t>& b) {
    // 0x88 bytes from 0x74 end at 0xFB, so the sum stops just before its own word at 0xFC.
    const uint32_t want = static_cast<uint32_t>(crc32(0, b.data() + 0x74, 0x88));
    // Unlike the port words, the CRC is stored least significant byte first. The top byte is
    // widened to unsigned before the shift, because a value of 0x80 or more would otherwise run
    // into the sign bit of an int.
    return (b[0xFC] | b[0xFD] << 8 | b[0xFE] << 16 | uint32_t{b[0xFF]} << 24) == want;
}

// Scripted console answers: each question takes the next one; none left answers 12.
std::deque<char> gAnswers;
// The formatted text of each question in the order asked. It is global like the answers, so a test
// clears it before it counts on its contents.
std::vector<std::string> gQuestions;
// Stands in for the yes_no hook of the NIC table: the answer goes through the pointer, and the
// return value tells whether there was one.
int Scripted(char* answer, unsigned, const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    char text[256];
    std::vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    // Recorded before the answer queue is looked at, so a question that meets the end of input is
    // in the list too.
    gQuestions.push_back(text);
    // The answer is left unwritten here, so the caller has to go by the return code.
    if (gAnswers.empty()) return kCloseEvent;
    *answer = gAnswers.front();
    gAnswers.pop_front();
    return 0;
}

// One command line and the range it must give. The first word stands for the command's name, since
// parsing starts at index 1.
struct RangeCase {
    std::vector<std::string> words;
    // Otherwise the index of the first word that the range did not use up, where a command goes on
    // reading, such as the value of a write.
    int next;  // -1: refused
    // Both are in bytes and multiples of four; a refused row leaves them unchecked.
    unsigned offset, count;
};

// The range may be one word, a start and a count, or a start and an inclusive end with the dash in
// either word.
TEST(SeRange, WordsGiveAlignedRangesAndRefuseWhatIsNoNumber) {
    // The start is rounded down and the end up to whole words: 103 with count 2 touches bytes
    // 0x103 and 0x104, so it becomes 0x100 with 8 bytes. In 100-10f the end counts, which gives
    // 0x10 bytes. An end below the start, as in 200-100, falls back to the one word at the start.
    const RangeCase cases[] = {
        {{"x", "100"}, 2, 0x100, 4},          {{"x", "100", "10"}, 3, 0x100, 0x10},
        {{"x", "100-10f"}, 2, 0x100, 0x10},   {{"x", "100", "-10f"}, 3, 0x100, 0x10},
        {{"x", "100-", "10f", "v"}, 3, 0x100, 0x10},
        {{"x", "102", "1"}, 3, 0x100, 4},     {{"x", "103", "2"}, 3, 0x100, 8},
        {{"x", "200-100"}, 2, 0x200, 4},      {{"x", "0", "8", "12345678"}, 3, 0, 8},
        {{"x", "fffffffc", "4"}, 3, 0xFFFFFFFC, 4},
        // No hexadecimal number where one must be, or a range beyond 32 bits.
        {{"x", "-"}, -1, 0, 0},               {{"x", "-5"}, -1, 0, 0},
        {{"x", "+5"}, -1, 0, 0},              {{"x", "zz"}, -1, 0, 0},
        {{"x", "100x"}, -1, 0, 0},            {{"x", "100", "1g"}, -1, 0, 0},
        {{"x", "100", "-z"}, -1, 0, 0},       {{"x", "3", "ffffffff"}, -1, 0, 0},
        {{"x", "1ffffffff"}, -1, 0, 0},
    };
    for (const auto& c : cases) {
        // The row is const while argv needs writable characters, so the words are copied, and the
        // pointers are taken from the copy that lives through the call.
        Words w{c.words};
        std::vector<char*> argv;
        for (auto& s : w.words) argv.push_back(s.data());
        unsigned offset = 0, count = 0;
        const int next = cmd_se_helper(1, static_cast<int>(argv.size()), argv.data(), &offset, &count);
        EXPECT_EQ(next, c.next) << c.words[1];
        // After a refusal there is no range to compare.
        if (next < 0) continue;
        EXPECT_EQ(offset, c.offset) << c.words[1];
        EXPECT_EQ(count, c.count) << c.words[1];
    }
}

TEST(SeCommands, WriteLandsMostSignificantByteFirstAndBadInputWritesNothing) {
    Image img = Layout();
    SimNic nic("Q268", img.b);
    // The value is one 32-bit word repeated over the range, so 8 bytes take it twice, yet the part
    // sees a single write.
    EXPECT_EQ((Words{{"sewrite", "1a04", "8", "12345678"}}.Cmd(CmdSeWrite)), 0);
    EXPECT_EQ(Writes(), 1u);
    const uint8_t want[] = {0x12, 0x34, 0x56, 0x78, 0x12, 0x34, 0x56, 0x78};
    // The expected image gets the same eight bytes, and comparing the whole part then also shows
    // that nothing around them changed.
    std::memcpy(&img.b[0x1A04], want, sizeof want);
    EXPECT_TRUE(nic.Part() == img.b);
    EXPECT_NE(nic.Text().find("Write data 0x12345678 to offset 0x1A04-0x1A0B\r\n"), std::string::npos);
    EXPECT_EQ(gNicInfo.update_passed, 0u);  // nothing for the exit to restart

    // The rows are a missing value, a start that is no number, values that are not hexadecimal,
    // signed or wider than 32 bits, and ranges past the end. With fffc and 8 the range would reach
    // 0x10004 on a part of 0x10000 bytes.
    const std::vector<std::vector<std::string>> refused = {
        {"sewrite", "0", "8"},           {"sewrite", "-", "4", "1"},   {"sewrite", "0", "4", "xyz"},
        {"sewrite", "0", "4", "-1"},     {"sewrite", "0", "4", "100000000"},
        {"sewrite", "fffc", "8", "1"},   {"sewrite", "ffffffff", "1", "1"},
    };
    for (const auto& words : refused) EXPECT_EQ(Words{words}.Cmd(CmdSeWrite), kBadArgs) << words[1];
    // Still the one write from the accepted command above.
    EXPECT_EQ(Writes(), 1u);
    EXPECT_TRUE(nic.Part() == img.b);
    EXPECT_NE(nic.Text().find("Request address range is larger than NVRAM size(00010000)\r\n"), std::string::npos);
}

TEST(SeCommands, ReadPrintsTheCoveringWordsAndChecksumsVerify) {
    Image img = Layout();
    SimNic nic("Q268", img.b);
    // Bytes 0x103 and 0x104 lie in two words, so both are printed on a line that starts with the
    // aligned address 0x100.
    EXPECT_EQ((Words{{"seread", "103", "2"}}.Cmd(CmdSeRead)), 0);
    char line[64];
    std::snprintf(line, sizeof line, "000100: %08X %08X\r\n", Be(img.b, 0x100), Be(img.b, 0x104));
    EXPECT_NE(nic.Text().find(line), std::string::npos) << nic.Text();
    // An explicit count of zero is refused, while a missing count means one word, as the range
    // table shows.
    EXPECT_EQ((Words{{"seread", "0", "0"}}.Cmd(CmdSeRead)), kBadArgs);
    EXPECT_EQ((Words{{"seread"}}.Cmd(CmdSeRead)), kBadArgs);
    // Passes because the layout was sealed; the command takes no further words, so the next call
    // is refused.
    EXPECT_EQ((Words{{"sechksum"}}.Cmd(CmdSeChkSum)), 0);
    EXPECT_EQ((Words{{"sechksum", "x"}}.Cmd(CmdSeChkSum)), kBadArgs);
    EXPECT_EQ((Words{{"seprg", "-x", "f"}}.Cmd(CmdSePrg)), kBadArgs);
    EXPECT_NE(nic.Text().find("Invalid option!\r\n"), std::string::npos);
    EXPECT_EQ(Writes(), 0u);
}

TEST(DirCommand, DeletesByNameInAnyCaseAndRefusesOtherWords) {
    Image img = Layout();
    SimNic nic("Q268", img.b);
    // In turn: a name that is not known, an option that is not known, a stray word, and a surplus
    // word after a valid deletion. The last one shows that the word count is checked before
    // anything is deleted.
    for (const auto& words : std::vector<std::vector<std::string>>{
             {"dir", "-delete", "bogus"}, {"dir", "-remove", "xrb"}, {"dir", "extra"}, {"dir", "-delete", "xrb", "x"}})
        EXPECT_EQ(Words{words}.Cmd(CmdDir), kBadArgs) << words[1];
    EXPECT_EQ(Writes(), 0u);
    EXPECT_EQ((Words{{"dir"}}.Cmd(CmdDir)), 0);
    EXPECT_NE(nic.Text().find("0x00  0x00 PXE"), std::string::npos);
    // Option words match in any case. The name xrb selects type 0x00 alone, so the entry of type
    // 0x07 must still be found afterwards.
    EXPECT_EQ((Words{{"dir", "-DELETE", "xrb"}}.Cmd(CmdDir)), 0);
    int index = 0;
    EXPECT_EQ(FwKv1DirFind(0x00, &index), kEntryNotFound);
    EXPECT_EQ(FwKv1DirFind(0x07, &index), 0);
}

TEST(DumpCommand, WritesTheWholePartToANewFile) {
    Image img = Layout();
    SimNic nic("Q268", img.b);
    const std::string path = nic.root() + "/dump.bin";
    EXPECT_EQ((Words{{"dumpnvram", path}}.Cmd(CmdDumpNvram)), 0);
    // The file is a plain copy of the part, with no header and no change of byte order.
    EXPECT_TRUE(ReadBytes(path) == img.b);
    struct stat st{};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // Readable and writable by the owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_NE((Words{{"dumpnvram", path}}.Cmd(CmdDumpNvram)), 0);  // never over an existing file
    EXPECT_EQ((Words{{"dumpnvram"}}.Cmd(CmdDumpNvram)), kBadArgs);
}

// The part after erasing `types` through the directory layer, with the port words given and a
// fresh manufacturing CRC: what the erase command must leave.
std::vector<uint8_t> Erased(const Image& img, const char* chip, std::initializer_list<unsigned char> types,
                            uint32_t port0, uint32_t port1) {
    std::vector<uint8_t> b;
    {
        // The inner scope ends this simulated part before the caller sets up its own, which is why
        // the tests compute the expected bytes first.
        SimNic nic(chip, img.b);
        for (unsigned char t : types) EXPECT_EQ(FwKv1DirErase(t, 1), 0);
        b = nic.Part();
    }
    // Port words are stored most significant byte first.
    auto put = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
    };
    put(0xC4, port0);
    put(0xD4, port1);
    // Computed after both port words are in place, since 0xC4 and 0xD4 lie inside the summed range
    // 0x74 to 0xFB.
    const uint32_t crc = static_cast<uint32_t>(crc32(0, b.data() + 0x74, 0x88));
    for (int i = 0; i < 4; ++i) b[0xFC + i] = static_cast<uint8_t>(crc >> (8 * i));
    return b;
}

TEST(EraseCommand, AllClearsTheEnablesOfErasedKindsOnBothPortsWithAFreshCrc) {
    const Image img = Layout();
    // With both kinds of image gone, 0x82 on port 0 and 0x02 on port 1 both drop to zero.
    const auto want = Erased(img, "Q268", {0x00, 0x07, 0x01}, 0x0, 0x0);
    SimNic nic("Q268", img.b);
    EXPECT_EQ((Words{{"erase", "all"}}.Cmd(CmdErase)), 0);
    const auto got = nic.Part();
    EXPECT_TRUE(got == want);
    EXPECT_TRUE(MfgCrcValid(got));
    EXPECT_EQ(Be(got, 0xC4), 0u);
    EXPECT_EQ(Be(got, 0xD4), 0u);
    // Slot 2 is where the layout put the ASF image.
    EXPECT_NE(nic.Text().find("Erase entry 2...\r\n"), std::string::npos);
}

TEST(EraseCommand, SinglePortKeepsTheSecondWordAndRangeWordsAreChecked) {
    const Image img = Layout();
    // Entry 0 is the PXE image, so port 0 goes from 0x82 to 0x80 and keeps the ASF enable. The
    // word at 0xD4 stays 0x2, because on this single-port chip it is not treated as a port's
    // settings.
    const auto want = Erased(img, "Q213", {0x00}, 0x80, 0x2);
    SimNic nic("Q213", img.b);
    // The directory has slots 0 to 7, so 8 is the first number out of range; signs and trailing
    // letters are refused as well.
    for (const char* bad : {"8", "-1", "x", "1x"}) EXPECT_EQ((Words{{"erase", bad}}.Cmd(CmdErase)), kBadArgs) << bad;
    EXPECT_EQ((Words{{"erase"}}.Cmd(CmdErase)), kBadArgs);
    EXPECT_EQ(Writes(), 0u);
    // An empty slot is reported but counts as success, and the part is not written.
    EXPECT_EQ((Words{{"erase", "3"}}.Cmd(CmdErase)), 0);
    EXPECT_NE(nic.Text().find("Entry 3 is already empty\r\n"), std::string::npos);
    EXPECT_EQ(Writes(), 0u);
    EXPECT_EQ((Words{{"erase", "0"}}.Cmd(CmdErase)), 0);
    EXPECT_TRUE(nic.Part() == want);
}

TEST(EraseCommand, QuestionsInInteractiveModeAndAnEarlyEndStillStoresWhatWasCleared) {
    const Image img = Layout();
    // Yes to the boot agent, no to the ASF image: the boot agent goes, with its enables; the
    // ASF image and its enable stay.
    const auto want = Erased(img, "Q268", {0x00, 0x07}, 0x80, 0x0);
    SimNic nic("Q268", img.b);
    // Routes the engine's questions to the script; the flags must also be 0 here, or the command
    // would run without asking.
    nic.table_.yes_no = Scripted;
    g_uFlags = 0;
    // The first answer is for the whole command, the next two are for the enabled firmware kinds.
    gAnswers = {'Y', 'Y', 'N'};
    gQuestions.clear();
    EXPECT_EQ((Words{{"erase", "all"}}.Cmd(CmdErase)), 0);
    // Three questions for three images: the entry of type 0x07 goes with the boot agent without a
    // question of its own.
    EXPECT_EQ(gQuestions, (std::vector<std::string>{"Erase all NVRAM directory entries? (y/n)",
                                                   "PXE firmware is enabled. Erase PXE Block? Y/N",
                                                   "Advanced Firmware is enabled. Erase Advanced Firmware Block? Y/N"}));
    EXPECT_TRUE(nic.Part() == want);
    // The end of input answers the first question: nothing written.
    const unsigned writes = Writes();
    gAnswers.clear();
    // With no answers left the hook returns kCloseEvent, and the command passes that code on.
    EXPECT_EQ((Words{{"erase", "2"}}.Cmd(CmdErase)), kCloseEvent);
    EXPECT_EQ(Writes(), writes);
    // The flags are global and outlive this test, so they are set again for the tests that run
    // after it.
    g_uFlags = 4;
}

// Erasing the TPM image puts the sizes into the manufacturing block: the NVRAM's in KB at 0xF2,
// no TPM area at 0xF0, a fresh CRC.
TEST(EraseCommand, TpmEntryUpdatesTheSizeWords) {
    Image img = Layout();
    // Takes the first slot that the layout leaves empty, at an offset behind the ASF image.
    img.Put(3, 0x08, 0xB200, 0x100);
    img.Be(0xF0, 0x00400000);  // 64 KB TPM area, NVRAM size unknown
    img.Seal();
    SimNic nic("Q268", img.b);
    const unsigned kb = GetSeepromSize(0) / 1024;
    // With a size of zero the comparison below could not tell a written size from an unknown one.
    ASSERT_GT(kb, 0u);
    EXPECT_EQ((Words{{"erase", "3"}}.Cmd(CmdErase)), 0) << nic.Text();
    const auto got = nic.Part();
    // Reading both halves as one word checks them together: the upper half, the TPM area, must be
    // zero and the lower half must hold the NVRAM size.
    EXPECT_EQ(Be(got, 0xF0), kb);
    EXPECT_TRUE(MfgCrcValid(got));
    // An entry is 12 bytes from 0x14 on, with type and length in its second word; the low 22 bits
    // are the length in words, and zero marks the slot as unused.
    EXPECT_EQ(Be(got, 0x14 + 12 * 3 + 4) & 0x3FFFFF, 0u) << "entry erased";
}

TEST(NvmPrgCommand, OptionWordsAreParsedBeforeAnythingIsRead) {
    Image img = Layout();
    SimNic nic("Q268", img.b);
    struct Case {
        std::vector<std::string> words;
        int rc;
        const char* text;
    };
    // The third and fourth rows belong together: -p is accepted after -c, so the complaint is
    // about the word behind it, while without -c it is refused itself. Two image options in one
    // call are a parameter error, but an unsupported one among them gives 73 instead.
    const Case cases[] = {
        {{"nvmprg", "-bc", "f"}, 73, "Feature not supported on this platform!\r\n"},
        {{"nvmprg", "-xrb", "f", "-rzp", "g"}, 73, "Feature not supported on this platform!\r\n"},
        {{"nvmprg", "-ib", "f", "-c", "-p", "extra"}, kBadArgs, "Unexpected/Unknown parameter: extra!\r\n"},
        {{"nvmprg", "-ib", "f", "-p"}, kBadArgs, "Unexpected/Unknown parameter: -p!\r\n"},
        {{"nvmprg", "-xrb", "f", "-jvq", "g"}, kBadArgs, "Command parameter Error!\r\n"},
        {{"nvmprg", "-zz", "f"}, kBadArgs, "Unrecognized parameter: -zz.\r\n"},
        {{"nvmprg", "f", "-xrb"}, kBadArgs, "Unrecognized parameter: f.\r\n"},
        {{"nvmprg", "-xrb"}, kBadArgs, "Command parameter Error!\r\n"},
        {{"nvmprg", "-jvq", "/nonexistent/f"}, kReadImageFile, "Failed to read file (/nonexistent/f) into memory!\r\n"},
    };
    for (const auto& c : cases) {
        // Cleared for each row, so that a message from an earlier row cannot satisfy this one.
        nic.texts.clear();
        EXPECT_EQ(Words{c.words}.Cmd(CmdNvmPrg), c.rc) << c.words[1];
        EXPECT_NE(nic.Text().find(c.text), std::string::npos) << c.words[1] << ": " << nic.Text();
    }
    EXPECT_EQ(Writes(), 0u);
}

TEST(SmallCommands, WolSetsTheSelectedPortsBitWithAFreshCrc) {
    Image img = Layout();
    SimNic nic("Q268", img.b);
    // The value must be a single digit, so 10 and the empty word are refused. These word lists
    // start with the option itself, not with a command name.
    for (const auto& words : std::vector<std::vector<std::string>>{{"-w", "10"}, {"-x", "1"}, {"-w", ""}})
        EXPECT_EQ(Words{words}.Cmd(CmdWol), kBadArgs) << words[1];
    EXPECT_EQ((Words{{"-w", "1", "x"}}.Cmd(CmdWol)), kBadArgs);
    EXPECT_EQ(Writes(), 0u);
    EXPECT_EQ((Words{{"-w", "1"}}.Cmd(CmdWol)), 0);
    auto got = nic.Part();
    // Bit 0 is added to the 0x82 of port 0, the selected port; port 1 keeps its 0x2.
    EXPECT_EQ(Be(got, 0xC4), 0x83u);
    EXPECT_EQ(Be(got, 0xD4), 0x2u);
    EXPECT_TRUE(MfgCrcValid(got));
    EXPECT_NE(nic.Text().find("WOL setting is applied\r\n"), std::string::npos);
    EXPECT_EQ((Words{{"-w", "0"}}.Cmd(CmdWol)), 0);
    got = nic.Part();
    // Switching the bit off again brings back the very first bytes, CRC included.
    EXPECT_TRUE(got == img.b);
}

TEST(SmallCommands, OtpCheckDevAndVersionAnswers) {
    Image img = Layout();
    SimNic nic("Q268", img.b);
    EXPECT_EQ((Words{{"otpchk", "-mac", "f", "x"}}.Cmd(CmdOtpChk)), kBadArgs);
    EXPECT_EQ((Words{{"otpchk", "-mac"}}.Cmd(CmdOtpChk)), kBadArgs);
    EXPECT_EQ((Words{{"otpchk", "f", "x"}}.Cmd(CmdOtpChk)), kBadArgs);
    EXPECT_NE(nic.Text().find("Too many command parameters!\r\n"), std::string::npos);
    // Well-formed words get past the parser, and the answer is then that the device does not
    // qualify, under a code of its own.
    EXPECT_EQ((Words{{"otpchk", "-mac", "f"}}.Cmd(CmdOtpChk)), 3);
    EXPECT_NE(nic.Text().find("Not applicable to this device\n"), std::string::npos);

    nic.texts.clear();
    EXPECT_EQ((Words{{"dev", "1"}}.Cmd(CmdDev)), kBadArgs);
    // A refused device number must not even print the heading of the list.
    EXPECT_EQ(nic.Text().find("C Brd"), std::string::npos);
    EXPECT_EQ((Words{{"dev", "0"}}.Cmd(CmdDev)), 0);
    char line[128];
    // The expected line is built from the NIC table, with the address padded to 12 characters as
    // in the listing.
    std::snprintf(line, sizeof line, "0 %04X %-12s Yes ", nic.table_.nics[0].adapter_info.device_id,
                  nic.table_.nics[0].adapter_info.info.permanent_mac_addr);
    EXPECT_NE(nic.Text().find(line), std::string::npos) << nic.Text();
    EXPECT_EQ((Words{{"dev", "0", "1"}}.Cmd(CmdDev)), kBadArgs);

    nic.texts.clear();
    // The argument is the word count, so 1 means the command name alone.
    EXPECT_EQ(CmdVersion(1), 0);
    EXPECT_EQ(nic.Text(), "Talvenor Network Controller Firmware Upgrade Utility for Linux v2.0.13\r\n");
    EXPECT_EQ(CmdVersion(2), kBadArgs);
}

TEST(SmallCommands, LogIsANewPrivateFileAndClosesOnce) {
    Image img = Layout();
    SimNic nic("Q268", img.b);
    const std::string path = nic.root() + "/engine.log";
    EXPECT_EQ((Words{{"log"}}.Cmd(CmdLog)), 0);  // nothing open: nothing closed
    EXPECT_EQ(g_hLogFile, -1);
    EXPECT_EQ((Words{{"log", path}}.Cmd(CmdLog)), 0);
    ASSERT_NE(g_hLogFile, -1);
    struct stat st{};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Kept to show that a failed second open leaves the first log in place under the same
    // descriptor.
    const int fd = g_hLogFile;
    // The command returns 0 although the file exists already; the failure shows in the printed
    // text alone.
    EXPECT_EQ((Words{{"log", path}}.Cmd(CmdLog)), 0);
    EXPECT_NE(nic.Text().find("Failed to create file " + path + "\n"), std::string::npos);
    EXPECT_EQ(g_hLogFile, fd);
    const std::string link = nic.root() + "/link.log";
    // The link points to a file that does not exist, so following it would create the target,
    // which the access check below would find.
    ASSERT_EQ(symlink((nic.root() + "/target").c_str(), link.c_str()), 0);
    EXPECT_EQ((Words{{"log", link}}.Cmd(CmdLog)), 0);
    EXPECT_NE(access((nic.root() + "/target").c_str(), F_OK), 0);  // the link was not followed
    EXPECT_EQ((Words{{"log"}}.Cmd(CmdLog)), 0);
    EXPECT_EQ(g_hLogFile, -1);
}

}  // namespace
