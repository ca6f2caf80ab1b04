// The upgrade, restore and restart commands on simulated NICs: argument tables, the dump taken
// first, legacy boot code in place and moved, restores byte-exact, restarts by outcome.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "src/common/chips/ChipRows.h"
#include "provider/firmware/kv1/commands/DeviceState.h"
#include "provider/firmware/kv1/nvram/Directory.h"
#include "provider/firmware/kv1/EngineCommands.h"
#include "provider/firmware/kv1/nvram/RegionCheck.h"
#include "hxapi_sim.h"
#include "provider/firmware/tests/sim_nic.h"

namespace {

using kv1img::Image;

// Builds the 64 KiB part that most tests start from: boot code at 0x200, then directory entry 0
// directly behind it and entry 1 0x800 further on. With the default code length of 0x1000 these
// land at 0x1200 and 0x1A00, and the restore test relies on the latter offset. The default version
// 3.1 is the one the version checks compare against.
Image Nvram(uint8_t major = 3, uint8_t minor = 1, uint32_t code = 0x1000) {
    Image img(0x10000);
    img.BootCode(0x200, code, major, minor);
    img.Put(0, 0x00, 0x200 + code, 0x800, true, 0x10000);
    img.Put(1, 0x07, 0x200 + code + 0x800, 0x100, false);
    const uint8_t mac[] = {0x02, 0xA7, 0xC3, 0x10, 0x16, 0x01};
    std::memcpy(&img.b[0x7C], mac, 6);
    img.b[0xA0] = 0x27;
    img.b[0xA1] = 0x81;  // Q268's device ID
    // Sealing comes after the last byte edit: a byte changed later leaves the checks stale, which
    // the corrupt-code case below uses on purpose.
    img.Seal();
    return img;
}

// A boot-code file: the header, an empty directory and new code of its own pattern.
Image BootFile(uint8_t major, uint8_t minor, uint32_t code = 0x1000) {
    // The file ends exactly where its code ends, so it is 0x1200 bytes by default, not the size of
    // a part.
    Image f(0x200 + code);
    f.BootCode(0x200, code, major, minor);
    // Refills the code range with a pattern other than the NIC's, so a comparison can tell whether
    // the code was really replaced.
    f.CrcRegion(0x200, code, 0x77);
    f.b[0xA0] = 0x27;
    f.b[0xA1] = 0x81;
    f.Seal();
    return f;
}

// Returns the path, so a test can create its input and pass it as a command word in one
// expression.
std::string File(SimNic& nic, const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string p = nic.root() + "/" + name;
    SimNic::Write(p, bytes);
    return p;
}

std::vector<uint8_t> Read(const std::string& p) { return ReadBytes(p); }

TEST(Upgrade, WordsAndStateAreCheckedBeforeAnythingIsRead) {
    // Rows are chosen to show the order of the checks. The same missing file gives 109 while
    // use_nvram is 0 and 13 once it is 1, so the NVRAM state is looked at before the file is
    // opened. The first rows fail on the words alone, whether or not a file exists.
    const struct {
        std::vector<std::string> words;
        unsigned flags;
        uint8_t useNvram;
        int code;
        const char* text;
    } cases[] = {
        {{"upgrade", "-bc"}, 4, 1, 2, "Command parameter Error!\r\n"},
        {{"upgrade", "-noreset", "-bc", "f"}, 0, 1, 2, "The -noreset option is invalid in Interactive Mode\r\n"},
        {{"upgrade", "-bc", "-c", "f"}, 4, 1, 2, "Invalid option"},
        {{"upgrade", "-ib", "-p"}, 4, 1, 2, "Command parameter Error!\r\n"},
        {{"upgrade", "-zz", "f"}, 4, 1, 2, "Invalid firmware type.\r\n"},
        {{"upgrade", "-F", "-bc"}, 4, 1, 2, "Command parameter Error!\r\n"},
        {{"upgrade", "-bc", "/no/such/file"}, 4, 0, 109, "Can't access OTP of the NIC\n"},
        {{"upgrade", "-bc", "/no/such/file"}, 4, 1, 13, "Failed to read file (/no/such/file) into memory!\r\n"},
        {{"upgrade", "-bc", "/etc/hostname", std::string(600, 'd')}, 4, 1, 2, "Command parameter Error!\r\n"},
        {{"upgrade", "-bc", "/" + std::string(600, 'f')}, 4, 1, 2, "Command parameter Error!\r\n"},
    };
    for (const auto& c : cases) {
        SimNic nic("Q268", Nvram().b);
        // Flags and use_nvram are set after the SimNic is built, so the row's values are the ones
        // the command sees. Flags of 0 mean interactive mode, which is what makes the -noreset row
        // fail.
        g_uFlags = c.flags;
        gNicInfo.use_nvram = c.useNvram;
        hxsim_log_clear();
        Words r{c.words};
        EXPECT_EQ(r.Cmd(CmdUpgfrm), c.code) << c.words[1] << " " << c.words.back();
        // Compares the whole output, not a part of it, so an extra message before or after the
        // refusal also fails the row.
        EXPECT_EQ(nic.Text(), c.text);
        EXPECT_EQ(Writes(), 0u);
    }
}

TEST(Upgrade, DumpPathTooLongWithItsMacSuffixIsRefusedBeforeAnyWrite) {
    SimNic nic("Q268", Nvram().b);
    // The file is a valid newer version, which leaves the dump path as the only reason for a
    // refusal.
    const std::string file = File(nic, "bc.bin", BootFile(3, 2).b);
    g_bAppendMACAtEnd = 1;
    const std::string dir = nic.root() + "/";
    // 511 characters fit the engine's path buffer; the "." and MAC that follow do not.
    Words r{{"upgrade", "-bc", file, dir + std::string(511 - dir.size(), 'd')}};
    hxsim_log_clear();
    EXPECT_EQ(r.Cmd(CmdUpgfrm), 2);
    // Cleared before the remaining checks, since it is a global that would change the dump names
    // of later tests. The check above is an EXPECT, so this line runs even when that one fails.
    g_bAppendMACAtEnd = 0;
    EXPECT_NE(nic.Text().find("Command parameter Error!\r\n"), std::string::npos) << nic.Text();
    EXPECT_EQ(Writes(), 0u);
    EXPECT_FALSE(Called("HxapiEnableDevice"));
}

TEST(Upgrade, BootCodeInPlaceAfterAPrivateDump) {
    // Kept as a separate copy because it serves twice: as the base of the expected part and as the
    // exact content the dump must have.
    const Image before = Nvram();
    SimNic nic("Q268", before.b);
    const Image file = BootFile(3, 2);
    const std::string path = File(nic, "bc.bin", file.b), dump = nic.root() + "/dump.bin";
    Words r{{"upgrade", "-bc", path, dump}};
    ASSERT_EQ(r.Cmd(CmdUpgfrm), 0) << nic.Text();
    // The NIC's header data stays; code and version are the file's.
    Image want = before;
    std::memcpy(&want.b[0x200], &file.b[0x200], 0x1000);
    // Bytes 0x96 and 0x97 carry the major and minor version. The code length is unchanged at
    // 0x1000, so no directory entry has to differ from the NIC's, and only these two bytes and the
    // checksums change outside the code.
    want.b[0x96] = 3;
    want.b[0x97] = 2;
    want.Seal();
    EXPECT_EQ(nic.Part(), want.b);
    EXPECT_EQ(Read(dump), before.b);
    struct stat st {};
    ASSERT_EQ(::stat(dump.c_str(), &st), 0);
    // The dump must be readable and writable by its owner alone, whatever the umask of the process
    // running the test.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(nic.Text().find("Programming code image"), std::string::npos);
    EXPECT_TRUE(gNicInfo.update_passed);
}

TEST(Upgrade, LargerBootCodeMovesTheImagesBehindIt) {
    SimNic nic("Q268", Nvram().b);
    // Code of 0x1400 bytes from 0x200 ends at 0x1600, while the NIC's first directory image starts
    // at 0x1200. Writing in place would overwrite that image, so the upgrade has to move it first.
    const Image file = BootFile(3, 5, 0x1400);
    Words r{{"upgrade", "-bc", File(nic, "bc.bin", file.b)}};
    ASSERT_EQ(r.Cmd(CmdUpgfrm), 0) << nic.Text();
    // Unlike the commands, where 0 is success, EpromChksum is expected to answer 1 here.
    EXPECT_EQ(EpromChksum(0), 1) << nic.Text();
    const auto part = nic.Part();
    EXPECT_TRUE(std::equal(file.b.begin() + 0x200, file.b.end(), part.begin() + 0x200));
    unsigned entry[3];
    int index = 0;
    ASSERT_EQ(FwKv1DirFindEx(0x00, entry, &index), 0);
    // The third word of the entry is the image's offset. It may be anywhere from 0x1600, the end
    // of the new code, so the test does not fix the exact place.
    EXPECT_GE(entry[2], 0x1600u);
}

TEST(Upgrade, VersionAndImageRefusalsWriteNothing) {
    // Each row spoils one property of a file that would otherwise be accepted. Version 2.9 is
    // older than the NIC's 3.1 although its minor is higher, so the major decides first. The
    // flipped code byte is not resealed and fails as corrupt with 20, while the changed device ID
    // is resealed, so the checksums pass and the ID check answers 22. The last file is four bytes
    // longer than the 0x10000 part.
    const struct {
        const char* name;
        Image file;
        std::vector<std::string> extra;
        int code;
    } cases[] = {
        {"same version", BootFile(3, 1), {}, 35},
        {"older version", BootFile(2, 9), {}, 35},
        {"self-boot II on NVRAM", [] { Image f = BootFile(3, 2); f.b[3] = 0xB5; return f; }(), {}, 105},
        {"self-boot marker in byte 0", [] { Image f = BootFile(3, 2); f.b[0] = 0xA5; f.b[3] = 0xA5; return f; }(), {}, 51},
        {"corrupt code", [] { Image f = BootFile(3, 2); f.b[0x300] ^= 1; return f; }(), {}, 20},
        {"other device", [] { Image f = BootFile(3, 2); f.b[0xA1] = 0x40; f.Seal(); return f; }(), {}, 22},
        {"larger than the part", Image(0x10004), {}, 27},
    };
    for (const auto& c : cases) {
        const Image before = Nvram();
        SimNic nic("Q268", before.b);
        hxsim_log_clear();
        Words r{{"upgrade", "-bc", File(nic, "bc.bin", c.file.b)}};
        EXPECT_EQ(r.Cmd(CmdUpgfrm), c.code) << c.name << ": " << nic.Text();
        EXPECT_EQ(Writes(), 0u) << c.name;
        // A write count of zero shows no write call was logged; comparing the part also shows that
        // its content is untouched.
        EXPECT_EQ(nic.Part(), before.b) << c.name;
    }
    // Forced, the same version is written.
    SimNic nic("Q268", Nvram().b);
    // The file is the one from the same-version row, which answers 35 without -F.
    Words r{{"upgrade", "-F", "-bc", File(nic, "bc.bin", BootFile(3, 1).b)}};
    EXPECT_EQ(r.Cmd(CmdUpgfrm), 0) << nic.Text();
    EXPECT_GT(Writes(), 0u);
}

TEST(Upgrade, CustodraDriverIsSuspendedAndResumedOnEveryPath) {
    // The failing pass offers the NIC's own version 3.1 and is refused with 35; the other offers
    // 3.2 and succeeds. Both calls are expected either way, so a refusal after the suspend must
    // still reach the resume.
    for (const bool fail : {false, true}) {
        Image img = Nvram();
        // The NIC image and the file both need the Q328 device's ID. If only one had it, the file
        // would be refused for its device before its version mattered.
        img.b[0xA0] = 0x16;
        img.b[0xA1] = 0x31;
        img.Seal();
        SimNic nic("Q328", img.b);
        Image file = BootFile(fail ? 3 : 3, fail ? 1 : 2);
        file.b[0xA0] = 0x16, file.b[0xA1] = 0x31;  // the Q328 row's device
        file.Seal();
        hxsim_log_clear();
        Words r{{"upgrade", "-bc", File(nic, "bc.bin", file.b)}};
        EXPECT_EQ(r.Cmd(CmdUpgfrm), fail ? 35 : 0) << nic.Text();
        EXPECT_TRUE(Called("HxapiSuspendDriverEx"));
        EXPECT_TRUE(Called("HxapiResumeDriverEx"));
    }
}

TEST(Upgrade, FailedWriteIsRolledBackFromTheDump) {
    const Image before = Nvram();
    SimNic nic("Q268", before.b);
    const std::string dump = nic.root() + "/dump.bin";
    // The numbers after the handle are the calls to let through, the calls to fail and the answer
    // given: one write succeeds, the next returns 5.
    hxsim_script_answer_after("HxapiWriteFirmware", 0, 1, 1, 5);  // the second write fails
    Words up{{"upgrade", "-bc", File(nic, "bc.bin", BootFile(3, 2).b), dump}};
    EXPECT_EQ(up.Cmd(CmdUpgfrm), kUpdateFailed) << nic.Text();
    // The first write went through, so the part must differ from its old content; otherwise the
    // restore below would prove nothing.
    EXPECT_NE(nic.Part(), before.b);
    // Runs on the same simulated NIC, because the half-written part and the failed mark in
    // gNicInfo are what the restore has to repair.
    Words restore{{"restorenvram", dump}};
    EXPECT_EQ(restore.Cmd(CmdRestoreNvram), 0) << nic.Text();
    EXPECT_EQ(nic.Part(), before.b);
    EXPECT_EQ(gNicInfo.update_failed, 0u);  // a complete restore clears the failed mark
    EXPECT_EQ(CmdQuit(0, nullptr), kQuit);
}

TEST(Restore, WordsAndDumpChecks) {
    const Image nvram = Nvram();
    auto shortDump = nvram.b;
    // One byte less than the part, 0xFFFF against 0x10000, which are the two sizes the expected
    // message prints.
    shortDump.pop_back();
    // Sound regions, but the code sits where no layout puts it.
    Image badBoot(0x10000);
    badBoot.BootCode(0x300, 0x1000);
    badBoot.CrcRegion(0x200, 140, 5);
    badBoot.b[0xA0] = 0x27;
    badBoot.b[0xA1] = 0x81;
    badBoot.Seal();
    Image otherDevice = nvram;
    otherDevice.b[0xA1] = 0x40;
    // Resealed so that the changed ID is the only thing wrong and the dump gets as far as the
    // device check.
    otherDevice.Seal();
    // The word rows show how the tail is read: "preserve" needs a word after it and is refused
    // alone, while "preserve mac" and "config mac" are accepted and the word behind them is the
    // one named. Those rows use a good dump, so only the words can be at fault.
    const struct {
        std::vector<std::string> tail;
        std::vector<uint8_t> dump;
        int code;
        const char* text;
    } cases[] = {
        {{"preserve"}, nvram.b, 2, "Unexpected/Unknown parameter: preserve!\r\n"},
        {{"config", "mac", "extra"}, nvram.b, 2, "Unexpected/Unknown parameter: extra!\r\n"},
        {{"preserve", "mac", "x"}, nvram.b, 2, "Unexpected/Unknown parameter: x!\r\n"},
        {{}, shortDump, 19, "Wrong file size!\r\nNVRAM size 0x00010000, file size 0x0000FFFF\r\n"},
        {{}, badBoot.b, 26, "Invalid dump file!\r\n"},
        {{}, otherDevice.b, 22, "Device information from image file does not match NIC!\r\n"},
    };
    for (const auto& c : cases) {
        SimNic nic("Q268", nvram.b);
        hxsim_log_clear();
        Words r{{"restorenvram", File(nic, "d.bin", c.dump)}};
        r.words.insert(r.words.end(), c.tail.begin(), c.tail.end());
        EXPECT_EQ(r.Cmd(CmdRestoreNvram), c.code);
        // Looks only at text sent as an error, so the message must carry the right output kind as
        // well as the right wording.
        EXPECT_NE(nic.Flagged(kOutError).find(c.text), std::string::npos) << nic.Text();
        EXPECT_EQ(Writes(), 0u);
    }
    SimNic nic("Q268", nvram.b);
    Words alone{{"restorenvram"}};
    EXPECT_EQ(alone.Cmd(CmdRestoreNvram), 2);
}

// Without extra words a restore is partial. The dump differs from the NIC in four places: 0x7C and
// 0xE0 inside the manufacturing block, the user block at 0x1A00 and plain image data at 0x2000.
// The last must be taken from the file in both modes, the others only in the full one.
TEST(Restore, PartialKeepsTheBoardAndFullTakesTheFile) {
    Image nicImage = Nvram();
    Image dump = Nvram();
    dump.b[0x7C] = 0x0A;       // the dump's MAC differs
    dump.b[0xE0] = 0x5A;       // and a manufacturing word
    dump.Raw(0x2000, 0x100, 9);  // and the image area
    dump.Raw(0x1A00, 0x100, 0x99);  // and the user block
    dump.Seal();
    for (const bool full : {false, true}) {
        SimNic nic("Q268", nicImage.b);
        Words r{{"restorenvram", File(nic, "d.bin", dump.b)}};
        if (full) r.words.insert(r.words.end(), {"preserve", "bmac"});
        hxsim_log_clear();
        ASSERT_EQ(r.Cmd(CmdRestoreNvram), 0) << nic.Text();
        // Partial: the NIC's manufacturing block 0x74-0xFB, CRC over it. Full, "preserve bmac":
        // the file's block and MAC, the NIC's backup MACs (here the same).
        Image want = dump;
        // Partial mode also keeps the NIC's user block.
        if (!full) std::memcpy(&want.b[0x74], &nicImage.b[0x74], 0x88);
        if (!full) std::memcpy(&want.b[0x1A00], &nicImage.b[0x1A00], 0x100);
        // The partial result mixes two images, so the checksums of neither fit it and have to be
        // computed again.
        want.Seal();
        EXPECT_EQ(nic.Part(), want.b) << (full ? "full" : "partial");
        // 4 KiB steps from 0 or from 0x100, then the header again with the user block's slot
        // (one write of 0x00-0xFF, or the partial mode's two header writes)
        EXPECT_EQ(Writes(), full ? 16u + 1u : 2u + 16u + 2u);
    }
}

// Asks the engine to stop once three writes went through.
uint32_t (*gRealWrite)(uint32_t, uint32_t, uint32_t*, uint32_t, char*) = nullptr;
uint32_t WriteThenClose(uint32_t h, uint32_t off, uint32_t* buf, uint32_t n, char* key) {
    // Forwards first, so the count read below already includes this write.
    const uint32_t rc = gRealWrite(h, off, buf, n, key);
    // The count comes from the simulator's log, so the log has to be cleared just before the
    // command for the third write to be the restore's third.
    if (Writes() == 3) g_uFlags |= kFlagClose;
    return rc;
}

// A close request ends the bulk write with 12, a failed write with 18; neither goes on.
TEST(Restore, CloseRequestOrFailedWriteStopsTheBulkWrite) {
    // Both passes end at three writes for different reasons: with the close request the third
    // succeeds and the engine stops before a fourth, and with the scripted failure two succeed and
    // the third answers 12.
    for (const bool close : {true, false}) {
        SimNic nic("Q268", Nvram().b);
        Image dump = Nvram();
        dump.Raw(0x4000, 0x100, 3);
        dump.Seal();
        Words r{{"restorenvram", File(nic, "d.bin", dump.b), "config"}};
        gRealWrite = nic.table_.write_fw;
        if (close) nic.table_.write_fw = WriteThenClose;
        else hxsim_script_answer_after("HxapiWriteFirmware", 0, 2, 1, 12);
        hxsim_log_clear();
        EXPECT_EQ(r.Cmd(CmdRestoreNvram), close ? kCloseEvent : kUpdateFailed);
        EXPECT_EQ(Writes(), 3u);
        // The passed mark is set in both outcomes, so it cannot tell a stopped or failed restore
        // from a finished one; only update_failed separates the failure.
        EXPECT_TRUE(gNicInfo.update_passed);
        EXPECT_EQ(gNicInfo.update_failed, close ? 0u : 1u);
        EXPECT_EQ(nic.Text().find("Update NVRAM complete!"), std::string::npos) << nic.Text();
    }
}

TEST(Restore, DumpOfAPartAbove4MiBIsRestored) {
    Image big(0x800000);
    big.BootCode(0x200, 0x1000);
    big.b[0xA0] = 0x27;
    big.b[0xA1] = 0x81;
    big.Seal();
    SimNic nic("Q268", big.b, {{0x7014, hxchip::StrapBits(0)}});
    // 8 MiB, set by hand after the NIC is built so that the engine's idea of the size agrees with
    // the image.
    gNicInfo.nvram_size = 0x800000;
    Image dump = big;
    // The only difference from the NIC lies at 7 MiB. A restore that stopped at 4 MiB, 0x400000,
    // would leave it out and fail the final comparison.
    dump.Raw(0x700000, 0x100, 4);
    Words r{{"restorenvram", File(nic, "d.bin", dump.b)}};
    EXPECT_EQ(r.Cmd(CmdRestoreNvram), 0) << nic.Text();
    EXPECT_EQ(nic.Part(), dump.b);
}

TEST(Restart, OutcomesByRecordState) {
    // The last column tells whether HxapiEnableDevice was called, which separates equal codes: 95
    // comes both from a NIC that needs a reboot, where no restart is tried, and from a restart
    // that was tried and refused. A failed mark wins over a passed one and gives 18 without a
    // restart.
    const struct {
        const char* name;
        uint32_t passed, failed, noReset, flags;
        const char* failCall;
        int code;
        bool enabled;
    } cases[] = {
        {"nothing updated", 0, 0, 0, 0, nullptr, 1, false},
        {"updated", 1, 0, 0, 0, nullptr, 1, true},
        {"no reset", 1, 0, 1, 0, nullptr, 1, false},
        {"reboot to take effect", 1, 0, 0, 0x8, nullptr, 95, false},
        {"disable fails", 1, 0, 0, 0, "HxapiEnableDevice", 95, true},
        {"failed", 1, 1, 0, 0, nullptr, 18, false},
    };
    for (const auto& c : cases) {
        SimNic nic("Q268", Nvram().b);
        gNicInfo.update_passed = c.passed;
        gNicInfo.update_failed = c.failed;
        gNicInfo.no_reset = c.noReset;
        gNicInfo.qarn_info.SupportedFlags = c.flags;
        // Scripted after the NIC is built and for a single call, so the answer is met by the quit
        // itself.
        if (c.failCall) hxsim_script_answer(c.failCall, 0, 1, 5);
        hxsim_log_clear();
        EXPECT_EQ(CmdQuit(0, nullptr), c.code) << c.name;
        EXPECT_EQ(Called("HxapiEnableDevice"), c.enabled) << c.name;
        // Must hold in the refused-restart row too: quitting may not leave the NIC marked as in
        // diagnostics.
        EXPECT_EQ(gNicInfo.in_diag, 0u) << c.name;
    }
    SimNic nic("Q268", Nvram().b);
    char w0[] = "quit", w1[] = "x";
    char* argv[] = {w0, w1, nullptr};
    // Quit takes no words, so a second one is a parameter error.
    EXPECT_EQ(CmdQuit(2, argv), 2);
    EXPECT_EQ(CmdNicReset(1, argv), 0);
    // By the table above, this mark is what makes a later quit restart the NIC.
    EXPECT_TRUE(gNicInfo.update_passed);
    g_uFlags = 0;
    // The same call that succeeded a moment ago is refused once the flags say interactive mode.
    EXPECT_EQ(CmdNicReset(1, argv), 2);
}

char gQuitAnswer = 0;
// Replaces the console prompt. Any stored character counts as an answer; 0 plays a closed console,
// leaving the answer empty and returning the close event. The prompt text and its arguments are
// ignored.
int QuitAnswer(char* answer, unsigned, const char*, ...) {
    *answer = gQuitAnswer;
    return gQuitAnswer ? 0 : kCloseEvent;
}

// In interactive mode a failed update asks before quitting: no stays, yes quits without a
// restart, a closed console is answered as it stands.
TEST(Restart, FailedUpdateAsksBeforeQuittingInInteractiveMode) {
    const struct {
        char answer;
        int code;
    } cases[] = {{'N', 0}, {'Y', 1}, {0, kCloseEvent}};
    for (const auto& c : cases) {
        SimNic nic("Q268", Nvram().b);
        nic.table_.yes_no = QuitAnswer;
        g_uFlags = 0;
        gQuitAnswer = c.answer;
        // Both marks are set, as after a write that failed midway. The passed mark alone would
        // lead to a restart, so the missing HxapiEnableDevice call below is due to the failed one.
        gNicInfo.update_passed = 1;
        gNicInfo.update_failed = 1;
        hxsim_log_clear();
        EXPECT_EQ(CmdQuit(0, nullptr), c.code) << c.answer;
        EXPECT_FALSE(Called("HxapiEnableDevice")) << c.answer;
        EXPECT_EQ(nic.Text().find("NVRAM update failed!"), std::string::npos) << c.answer;
    }
}

TEST(Upgrade, PortDownRefusesBootCodeOnTheDefaultHost) {
    // The default host's first-generation adapter has its second port down.
    SimNic nic("Q268", Nvram().b);
    // Checked before the other host is loaded, to show that the refusal below comes from that
    // host's port and not from the simulated NIC.
    EXPECT_EQ(util_check_if_all_ports_are_up(), 0);
    ASSERT_EQ(hxsim_load_host((std::string(FW_HOSTS_DIR) + "/default/host.xml").c_str()), 0);
    uint32_t handles[16], count = 0;
    ASSERT_EQ(HxapiGetNumPhyNic(&count), 0u);
    ASSERT_EQ(HxapiGetAllPhyNicHandles(handles, count), 0u);
    bool found = false;
    // Stops at the first adapter of type 2 and makes it the engine's current adapter, since the
    // port check is meant to run against that one.
    for (uint32_t i = 0; i < count && !found; ++i) {
        _HX_ADAPTER_INFO_EX a{};
        a.version = HX_ADAPTER_INFO_EX_VERSION;
        found = HxapiGetPhyNic(handles[i], &a) == 0 && a.info.nic_type == 2;
        if (found) gNicInfo.adapter_info = a;
    }
    // Without this the upgrade would run with the adapter information set up before and the result
    // would say nothing about the port.
    ASSERT_TRUE(found);
    hxsim_log_clear();
    Words r{{"upgrade", "-bc", File(nic, "bc.bin", BootFile(3, 2).b)}};
    EXPECT_EQ(r.Cmd(CmdUpgfrm), 41);
    EXPECT_EQ(Writes(), 0u);
}

// A first-generation device of three functions beside a one-function device on another bus,
// every function's fast-boot register set.
class FastbootHost {
public:
    FastbootHost() {
        // mkdtemp writes the final name into its argument, so this must be a writable array and
        // not a string literal.
        char tmpl[] = "/tmp/fwfast-XXXXXX";
        EXPECT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        // The stream is a temporary and closes at the end of the statement, so the file is
        // complete before the simulator loads it. The functions get handles 0x1010, 0x1020, 0x1030
        // and 0x1040 in the order written here, which is why the register lists in the tests read
        // 0x11, 0x22, 0x33, 0x44 when nothing is cleared.
        std::ofstream(dir_ + "/host.xml") << R"(<host>
  <adapter id="a" nicType="2" bus="3">
    <port number="1"><function pci="0" mac="02:00:00:00:00:01" fastboot="0x11"/></port>
    <port number="2"><function pci="1" mac="02:00:00:00:00:02" fastboot="0x22"/></port>
    <port number="3"><function pci="2" mac="02:00:00:00:00:03" fastboot="0x33"/></port>
  </adapter>
  <adapter id="b" nicType="2" bus="4">
    <port><function mac="02:00:00:00:00:04" fastboot="0x44"/></port>
  </adapter>
</host>)";
        hxsim_set_state_dir((dir_ + "/state").c_str());
        EXPECT_EQ(hxsim_load_host((dir_ + "/host.xml").c_str()), 0) << hxsim_last_error();
        HxapiInitializeEx(0);
        hxsim_log_clear();
    }
    ~FastbootHost() {
        // The library is shut down before its host is taken away, and the directory is removed
        // last, once the simulator has been pointed elsewhere.
        HxapiUninitialize();
        hxsim_set_state_dir(nullptr);
        hxsim_load_host(nullptr);
        RemoveTree(dir_);
    }
    static _HX_ADAPTER_INFO_EX Info(uint32_t handle) {
        _HX_ADAPTER_INFO_EX a{};
        a.version = HX_ADAPTER_INFO_EX_VERSION;
        // EXPECT is used because ASSERT only compiles in functions that return void.
        EXPECT_EQ(HxapiGetPhyNic(handle, &a), 0u);
        return a;
    }
    // The four registers, 0x1010 to 0x1040.
    static std::vector<uint32_t> Regs() {
        std::vector<uint32_t> v;
        for (uint32_t h = 0x1010; h <= 0x1040; h += 0x10) {
            // Preset to a value no function has, so a read that stores nothing shows up as a
            // mismatch instead of as a cleared register.
            uint32_t r = 0xDEAD;
            HxapiReadFastbootReg(h, &r);
            v.push_back(r);
        }
        return v;
    }
    // The lock and register calls of the log as "Lock 1010=0 Write 1010=0 Unlock 1010=0 ...".
    static std::string Calls() {
        std::string s;
        char call[64], text[48];
        uint32_t h = 0, r = 0;
        for (uint32_t i = 0; hxsim_log_entry(i, call, sizeof call, &h, &r) == 0; ++i) {
            const std::string c = call;
            const char* word = c == "HxapiLockFunction" ? "Lock" : c == "HxapiUnlockFunction" ? "Unlock"
                             : c == "HxapiWriteFastbootReg" ? "Write" : nullptr;
            // Other logged calls, such as the adapter queries and the register reads of the
            // helpers above, are left out, so they do not disturb the expected strings.
            if (!word) continue;
            // The handle is printed in hex and the result in decimal, so "Lock 1010=79" is a
            // refused lock on 0x1010. The longest piece, " Unlock FFFFFFFF=4294967295", has 27
            // characters and fits the buffer.
            std::snprintf(text, sizeof text, "%s%s %X=%u", s.empty() ? "" : " ", word, h, r);
            s += text;
        }
        return s;
    }

private:
    std::string dir_;
};

TEST(Fastboot, ClearedOnEveryOtherFunctionOfTheDeviceOnly) {
    FastbootHost host;
    // The reset is asked for by the middle function. Its own 0x22 must survive, 0x1010 and 0x1030
    // share its bus and are cleared, and 0x1040 sits on another bus and keeps 0x44.
    _HX_ADAPTER_INFO_EX self = FastbootHost::Info(0x1020);
    EXPECT_EQ(ResetFastbootRegForNic(&self), 0);
    EXPECT_EQ(FastbootHost::Regs(), (std::vector<uint32_t>{0, 0x22, 0, 0x44}));
    EXPECT_EQ(FastbootHost::Calls(),
              "Lock 1010=0 Write 1010=0 Unlock 1010=0 Lock 1030=0 Write 1030=0 Unlock 1030=0");
    // Every lock was given back: the functions lock again.
    for (uint32_t h : {0x1010u, 0x1030u}) EXPECT_EQ(HxapiLockFunction(h), 0u) << h;
}

TEST(Fastboot, AFunctionThatCannotBeLockedOrUnlockedFailsTheResetButNotTheOthers) {
    // Each step has its own code: 8 for the lock, 43 for the register write, 119 for the unlock. A
    // refused lock skips the write and the unlock of that function, a refused write is still
    // followed by its unlock, and after a failure on 0x1010 the loop goes on to 0x1030.
    const struct {
        const char* name;
        const char* call;  // scripted to answer 79 once on `handle`
        uint32_t handle;
        bool heldElsewhere;  // `handle` is locked by another caller before the reset
        int code;
        std::vector<uint32_t> regs;
        const char* calls;
    } cases[] = {
        {"lock refused", "HxapiLockFunction", 0x1010, false, 8, {0x11, 0x22, 0, 0x44},
         "Lock 1010=79 Lock 1030=0 Write 1030=0 Unlock 1030=0"},
        {"held by another caller", nullptr, 0x1030, true, 8, {0, 0x22, 0x33, 0x44},
         "Lock 1010=0 Write 1010=0 Unlock 1010=0 Lock 1030=79"},
        {"unlock refused", "HxapiUnlockFunction", 0x1010, false, 119, {0, 0x22, 0, 0x44},
         "Lock 1010=0 Write 1010=0 Unlock 1010=79 Lock 1030=0 Write 1030=0 Unlock 1030=0"},
        {"register write refused", "HxapiWriteFastbootReg", 0x1030, false, 43, {0, 0x22, 0x33, 0x44},
         "Lock 1010=0 Write 1010=0 Unlock 1010=0 Lock 1030=0 Write 1030=79 Unlock 1030=0"},
    };
    for (const auto& c : cases) {
        FastbootHost host;
        if (c.heldElsewhere) {
            // Taken before the log is cleared, so this lock does not appear among the calls
            // compared below.
            ASSERT_EQ(HxapiLockFunction(c.handle), 0u);
        }
        if (c.call) hxsim_script_answer(c.call, c.handle, 1, 79);
        hxsim_log_clear();
        _HX_ADAPTER_INFO_EX self = FastbootHost::Info(0x1020);
        EXPECT_EQ(ResetFastbootRegForNic(&self), c.code) << c.name;
        EXPECT_EQ(FastbootHost::Regs(), c.regs) << c.name;
        EXPECT_EQ(FastbootHost::Calls(), c.calls) << c.name;
        // Another caller's lock is not the engine's to release.
        if (c.heldElsewhere) {
            // A second lock must still be refused. If the reset had unlocked a function it failed
            // to lock, this one would succeed.
            EXPECT_EQ(HxapiLockFunction(c.handle), HXAPI_BUSY_LOCKED) << c.name;
        }
    }
}

TEST(Fastboot, AFailedResetFailsTheBootCodeUpgradeAfterItsWrites) {
    SimNic nic("Q268", Nvram().b);
    // Refuses one lock, and only the fast-boot step after the writes is expected to ask for one.
    hxsim_script_answer("HxapiLockFunction", 0, 1, 79);
    Words r{{"upgrade", "-bc", File(nic, "bc.bin", BootFile(3, 2).b)}};
    // The same code as the refused lock in the table above, passed on by the upgrade even though
    // the new boot code is already written. That is why the expected text points to the saved
    // image.
    EXPECT_EQ(r.Cmd(CmdUpgfrm), 8);
    EXPECT_GT(Writes(), 0u);
    EXPECT_NE(nic.Text().find("\r\nFailed\r\nPlease use the saved image to recover the original NVRAM content!\r\n"),
              std::string::npos)
        << nic.Text();
    // One attempt and no retry; without the lock the register must not be written.
    EXPECT_EQ(CountCalls("HxapiLockFunction"), 1u);
    EXPECT_EQ(CountCalls("HxapiWriteFastbootReg"), 0u);
}

}  // namespace
