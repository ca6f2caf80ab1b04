// fwengine end to end: NVRAM files written back, usage errors, a refused access key.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "provider/firmware/Kv1Host.h"
#include "provider/firmware/tools/kv1_image.h"
#include "provider/firmware/tests/sim_nic.h"

namespace {

namespace fs = std::filesystem;

// Outcome of one fwengine process. `out` holds both output streams, so a test can look for engine
// texts and the closing `done:` line in one string.
struct ToolRun {
    int exit;
    std::string out;
};

// Runs the tool to its end with `args` split into words. The exit status starts at -1 and RunTool
// overwrites it through the pointer, so -1 in a failed check means the process did not exit by
// itself.
ToolRun Fwengine(const std::string& args) {
    ToolRun r{-1, {}};
    r.out = RunTool(args, &r.exit);
    return r;
}

// The same with `input` on standard input (the console's answers).
ToolRun Fwengine(const std::string& what, const std::string& args, const std::string& input) {
    SCOPED_TRACE(what);
    ToolRun r{-1, {}};
    // The two empty strings are the simulated root and the working directory. With both empty,
    // RunTool starts the tool directly instead of through env.
    r.out = RunTool(args, &r.exit, "", "", input);
    return r;
}

// Reads a whole file. One that cannot be opened gives an empty vector, so comparing it with a real
// image fails the check instead of ending the test.
std::vector<uint8_t> Bytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

// Gives each test its own directory, with the default host image both in `image_` and in the file
// `nvram_`. Every tool run is a separate process, so state passes from one run to the next through
// that file, and a test's steps depend on their order. A test that changes `image_` must write the
// file again before running the tool.
class Tool : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/fwtool-XXXXXX";
        // mkdtemp fills in the X characters in place, which is why the template is a writable
        // array and not a string literal.
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        nvram_ = dir_ + "/nic.nvram";
        image_ = kv1img::DefaultHostImage();
        std::ofstream(nvram_, std::ios::binary)
            .write(reinterpret_cast<const char*>(image_.b.data()), static_cast<std::streamsize>(image_.b.size()));
    }
    void TearDown() override {
        // With an error code passed, remove_all reports a failure there instead of throwing out of
        // the teardown.
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    std::string dir_, nvram_;
    kv1img::Image image_{0};
};

// Builds the expected part independently and compares it whole, so a stray byte anywhere fails the
// test, not just a wrong entry.
TEST_F(Tool, PutWritesTheFileBackAndUsageErrorsWriteNothing) {
    std::ofstream(dir_ + "/blob", std::ios::binary) << std::string(0x20, 'x');
    ToolRun r = Fwengine("--nvram " + nvram_ + " --chip Q268 put 5 " + dir_ + "/blob");
    EXPECT_EQ(r.exit, 0) << r.out;
    EXPECT_NE(r.out.find("Programming 32(0x20) bytes to eeprom offset 0x00009704\r\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("done: code=0 writes=3 bytes="), std::string::npos) << r.out;
    kv1img::Image want = image_;
    std::memset(&want.b[0x9704], 'x', 0x20);
    want.Entry(6, 0, 0x05, 0x20, 0x9704);  // the first free space: behind the default host's user block
    // Sealed after the last edit, as with the other images here whose bytes are patched by hand.
    want.Seal();
    EXPECT_TRUE(Bytes(nvram_) == want.b);

    // Each of these must stop at argument checking with exit status 2, where a command that ran
    // and failed gives 1. A directory type occupies one byte, so 0x100 is just past the largest,
    // and the second `--chip` follows a valid one.
    for (const char* bad : {"flash", "put 0x100 /x", "remove five", "free 1 2 3 4", "--chip Q9999 list"}) {
        r = Fwengine("--nvram " + nvram_ + " --chip Q268 " + bad);
        EXPECT_EQ(r.exit, 2) << bad;
        EXPECT_NE(r.out.find("usage: fwengine"), std::string::npos) << bad;
    }
    EXPECT_TRUE(Bytes(nvram_) == want.b);
}

// Takes a segmented file through putseg, list, get and remove. The file is a 76-byte header
// followed by 0x40 bytes of payload, and what comes back is the payload without that header.
TEST_F(Tool, SegmentedImageRoundTrip) {
    std::vector<uint8_t> file(76 + 0x40, 0);
    const uint8_t magic[] = {0x11, 0x10, 0x90, 0x45};
    std::memcpy(file.data(), magic, 4);
    // Stores a word low byte first: le(16, 76) puts 4C 00 00 00 at offset 16. The part's own
    // directory words are the other way round, high byte first.
    auto le = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) file[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    // The words at 16 and 24 must agree with the layout above: the payload starts at 76 and is
    // 0x40 bytes long.
    le(12, 0x08000000), le(16, 76), le(20, 0x08000000), le(24, 0x40);
    // All 64 payload bytes differ, so shifted data cannot compare equal. Byte 76 holds 0x2C (0x20
    // + 12), byte 127 holds 0x5F, and byte 128 starts again at 0x20.
    for (size_t i = 76; i < file.size(); ++i) file[i] = static_cast<uint8_t>(0x20 + i % 64);
    std::ofstream(dir_ + "/asf.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));

    ToolRun r = Fwengine("--nvram " + nvram_ + " --chip Q268 putseg 2 " + dir_ + "/asf.bin 1 1");
    EXPECT_EQ(r.exit, 0) << r.out;
    r = Fwengine("--nvram " + nvram_ + " --chip Q268 list");
    // The listed length is 0x44, the 0x40 payload bytes and four more. The offset is the same
    // first free space that the put test gets.
    EXPECT_NE(r.out.find("0x04  0x02 Advanced Fw CPUA     0xC0034000 0x00000044 0x00009704\n"), std::string::npos)
        << r.out;
    r = Fwengine("--nvram " + nvram_ + " --chip Q268 get 2 " + dir_ + "/back.bin");
    EXPECT_EQ(r.exit, 0) << r.out;
    const std::vector<uint8_t> back = Bytes(dir_ + "/back.bin");
    // Must stop the test on a mismatch, since the comparison below reads 0x40 bytes from `back`
    // without checking its size.
    ASSERT_EQ(back.size(), 0x44u);
    // Compares the payload alone; the last four bytes of `back` are left out.
    EXPECT_TRUE(std::equal(file.begin() + 76, file.end(), back.begin()));
    EXPECT_EQ(Fwengine("--nvram " + nvram_ + " --chip Q268 regions").exit, 0);
    EXPECT_EQ(Fwengine("--nvram " + nvram_ + " --chip Q268 remove 2").exit, 0);
    // The first remove took the entry away, so the same command now fails with its own code and
    // writes nothing.
    r = Fwengine("--nvram " + nvram_ + " --chip Q268 remove 2");
    EXPECT_EQ(r.exit, 1);
    EXPECT_NE(r.out.find("done: code=30 writes=0 bytes=0"), std::string::npos) << r.out;
}

// Probing the size writes to the part, so it has to put back what it touched, even when one of its
// writes fails.
TEST_F(Tool, FailedWriteMidProbeLeavesTheFileAsItWas) {
    std::vector<uint8_t> part(0x80000);
    // Mixing in the next higher byte makes neighbouring 256-byte blocks differ: offset 0 holds
    // 0x00 and offset 0x100 holds 0x01. Data put back at the wrong block would show.
    for (size_t i = 0; i < part.size(); ++i) part[i] = static_cast<uint8_t>(i ^ (i >> 8));
    std::ofstream(nvram_, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(part.data()), static_cast<std::streamsize>(part.size()));
    ToolRun r = Fwengine("--nvram " + nvram_ + " --chip Q632 --fail-write 2 --flags probe");
    // A failed probe write does not fail the command. It shows in the text and in the size
    // reported, 0x40000 instead of the 0x80000 that the file has.
    EXPECT_EQ(r.exit, 0) << r.out;
    EXPECT_NE(r.out.find("[0x10100] Failed to write NVRAM!\r\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("strap=3 size=0x40000 "), std::string::npos) << r.out;
    EXPECT_TRUE(Bytes(nvram_) == part);
    // The same file without the injected failure gives the full size, which ties the smaller
    // answer above to the failed write.
    r = Fwengine("--nvram " + nvram_ + " --chip Q632 probe");
    EXPECT_NE(r.out.find("strap=3 size=0x80000 "), std::string::npos) << r.out;
    EXPECT_TRUE(Bytes(nvram_) == part);
}

TEST_F(Tool, AnotherAccessKeyIsRefusedAndTheKeyNeverShows) {
    const std::string host = dir_ + "/host.xml";
    // A host description is written by hand because the library's key has to differ from the
    // tool's own; `--handle` then picks the adapter in it.
    std::ofstream(host) << "<host>\n  <library version=\"6.23.6\" accessKey=\"someone-elses-key\"/>\n"
                           "  <adapter id=\"nic\" nicType=\"2\" bus=\"1\" chip=\"Q268\" nvram=\""
                        << nvram_
                        << "\">\n    <port number=\"1\" link=\"up\"><function pci=\"0\" mac=\"02:00:00:00:00:01\"/>"
                           "</port>\n  </adapter>\n</host>\n";
    for (const char* word : {"list", "regions", "save " }) {
        // The trailing space in "save " marks the one word that needs a file name and also
        // separates the two, giving "save <dir>/dump".
        const std::string args = std::string(word) == "save " ? std::string(word) + dir_ + "/dump" : word;
        ToolRun r = Fwengine("--flags --host " + host + " --handle 0x1010 " + args);
        EXPECT_EQ(r.exit, 1) << word << r.out;
        EXPECT_NE(r.out.find("done: code=4 writes=0"), std::string::npos) << word << r.out;
        // Looks for the program's own key in everything printed, since a refusal text could
        // otherwise quote it.
        EXPECT_EQ(r.out.find(Kv1AccessKey()), std::string::npos) << word;
    }
    EXPECT_FALSE(fs::exists(dir_ + "/dump"));
}

TEST_F(Tool, SaveMakesAPrivateNewFileOnly) {
    const std::string dump = dir_ + "/dump";
    ToolRun r = Fwengine("--nvram " + nvram_ + " --chip Q268 save " + dump);
    EXPECT_EQ(r.exit, 0) << r.out;
    EXPECT_TRUE(Bytes(dump) == image_.b);
    // Exactly owner read and write, 0600. The mask drops the bits outside the nine permission bits
    // before the comparison.
    EXPECT_EQ(fs::status(dump).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    // An existing file or a planted link is never written through.
    fs::create_symlink(dir_ + "/elsewhere", dir_ + "/link");
    // `dump` exists from the save above, and the link points at a name that does not exist. An
    // open that followed the link would create that name, which the last check of the test looks
    // for.
    for (const std::string& target : {dump, dir_ + "/link"}) {
        r = Fwengine("--nvram " + nvram_ + " --chip Q268 save " + target);
        EXPECT_EQ(r.exit, 1) << target;
        EXPECT_NE(r.out.find("done: code=10"), std::string::npos) << r.out;
    }
    EXPECT_FALSE(fs::exists(dir_ + "/elsewhere"));
}

}  // namespace

namespace {

// A boot-code file for the early chip row: header, empty directory, code of its own pattern;
// version 5.minor (the default image holds 5.2).
kv1img::Image EarlyBootFile(uint8_t minor, uint32_t code) {
    // The file is 0x200 bytes of header and directory followed by `code` bytes, so 0x1400 gives
    // 0x1600 in all. The last CrcRegion argument follows the version, 0x53 for 5.3 and 0x54 for
    // 5.4, so that the two files differ in their code as well.
    kv1img::Image f(0x200 + code);
    f.BootCode(0x200, code, 5, minor);
    f.CrcRegion(0x200, code, static_cast<uint8_t>(0x50 + minor));
    f.b[0xA0] = 0x16;
    f.b[0xA1] = 0x07;
    f.Seal();
    return f;
}

// Replaces whatever the file held, which lets a test put its own image over the one from SetUp.
void Save(const std::string& path, const std::vector<uint8_t>& b) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()),
                                                static_cast<std::streamsize>(b.size()));
}

}  // namespace

// One NIC goes through four updates, each starting from what the last one left: 5.2 becomes 5.3,
// then an existing dump, an equal version and a failed write each leave it at 5.3.
TEST_F(Tool, UpdateMovesImagesRefusesTheSameVersionAndRestoresAFailedWrite) {
    image_.b[0xA0] = 0x16;
    image_.b[0xA1] = 0x07;  // the early chip row's device
    image_.Seal();
    Save(nvram_, image_.b);
    const std::string nic = "--nvram " + nvram_ + " --chip Early-A0 ";
    const std::string newer = dir_ + "/newer.bin", newest = dir_ + "/newest.bin", dump = dir_ + "/dump.bin";
    Save(newer, EarlyBootFile(3, 0x1400).b);
    Save(newest, EarlyBootFile(4, 0x1800).b);

    ToolRun r = Fwengine(nic + "update -bc " + newer + " " + dump);
    EXPECT_EQ(r.exit, 0) << r.out;
    EXPECT_NE(r.out.find("done: answer=0 code=0 writes="), std::string::npos) << r.out;
    // The dump equals the image from before the update, so it was taken ahead of the first write.
    EXPECT_TRUE(Bytes(dump) == image_.b);
    r = Fwengine(nic + "regions");
    EXPECT_EQ(r.exit, 0) << r.out;

    // A dump that is there already may be a NIC's only good copy: it is neither replaced nor
    // restored, and nothing is written.
    r = Fwengine(nic + "update -bc " + newest + " " + dump);
    EXPECT_EQ(r.exit, 1) << r.out;
    // The 5.4 file is newer than the 5.3 now on the NIC, so the version cannot be the reason for
    // this refusal; the existing dump is.
    EXPECT_NE(r.out.find("done: answer=1 code=50 writes=0 bytes=0"), std::string::npos) << r.out;
    EXPECT_TRUE(Bytes(dump) == image_.b);

    // A fresh dump name rules out the refusal above, and the file's 5.3 is what the NIC already
    // holds.
    r = Fwengine(nic + "update -bc " + newer + " " + dir_ + "/dump2.bin");
    EXPECT_EQ(r.exit, 1) << r.out;
    EXPECT_NE(r.out.find("done: answer=1 code=35 writes=0 bytes=0"), std::string::npos) << r.out;

    // The state to come back to is the updated 5.3 part, not `image_`. The old dump has to go
    // first, or the run would end with code 50 before reaching the write that is meant to fail.
    const auto before = Bytes(nvram_);
    ::unlink(dump.c_str());
    // The second write fails, so the first has already changed the part and the tool has something
    // to undo.
    r = Fwengine(nic + "--fail-write 2 update -bc " + newest + " " + dump);
    EXPECT_EQ(r.exit, 1) << r.out;
    EXPECT_NE(r.out.find("done: answer=1 code=18 "), std::string::npos) << r.out;
    EXPECT_TRUE(Bytes(nvram_) == before);
    EXPECT_FALSE(std::filesystem::exists(dump)) << "restored: the dump holds nothing the NIC lacks";
}

// A later run restores a NIC whose header a torn write left unreadable from the dump taken before.
TEST_F(Tool, RestoreBringsBackANicWhoseHeaderNoLongerReads) {
    image_.b[0xA0] = 0x27;
    image_.b[0xA1] = 0x81;  // Q268
    image_.Seal();
    const std::string dump = dir_ + "/dump.bin";
    Save(dump, image_.b);
    // Only the first 8 bytes are lost; the rest of the part still matches the dump.
    std::vector<uint8_t> torn = image_.b;
    std::fill(torn.begin(), torn.begin() + 8, 0xFF);
    Save(nvram_, torn);
    const ToolRun r = Fwengine("--nvram " + nvram_ + " --chip Q268 restorenvram " + dump);
    EXPECT_EQ(r.exit, 0) << r.out;
    EXPECT_NE(r.out.find("done: code=0 "), std::string::npos) << r.out;
    EXPECT_TRUE(Bytes(nvram_) == image_.b);
}

// A boot-code file that is no regular file is refused at once: a FIFO nobody writes would
// otherwise hold the update for ever.
TEST_F(Tool, UpdateRefusesAFifoWithoutWaitingOnIt) {
    const std::string fifo = dir_ + "/bc.fifo", dump = dir_ + "/dump.bin";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    qvu::RunOptions options = qvutest::Options();
    // Turns a tool that blocks on the FIFO into a failed test after 20 seconds instead of a hung
    // one.
    options.timeoutMs = 20000;
    // the engine's own command, and the provider's road with its dump
    for (const std::vector<std::string>& words : {std::vector<std::string>{"upgrade", "-bc", fifo},
                                                  std::vector<std::string>{"update", "-bc", fifo, dump}}) {
        SCOPED_TRACE(words[0]);
        std::vector<std::string> argv{FWENGINE, "--nvram", nvram_, "--chip", "Q268"};
        argv.insert(argv.end(), words.begin(), words.end());
        const qvu::ProcessResult r = qvutest::Run(argv, options);
        ASSERT_FALSE(r.timedOut) << r.output;
        EXPECT_EQ(r.exitStatus, 1) << r.output;
        // The text starts at `code=` because an update prints `answer=` between `done:` and the
        // code.
        EXPECT_NE(r.output.find("code=13 writes=0 "), std::string::npos) << r.output;
        EXPECT_TRUE(Bytes(nvram_) == image_.b);
    }
}

// Function 0x1010 is updated and 0x1020 is the other one. Both the final register values and the
// order of the library calls are checked.
TEST_F(Tool, BootCodeUpdateClearsTheOtherFunctionsFastbootRegisterBeforeTheRestart) {
    kv1img::Image file(0x1200);
    file.BootCode(0x200, 0x1000, 5, 3);  // newer than the default image's 5.2
    file.CrcRegion(0x200, 0x1000, 0x61);
    file.b[0xA0] = 0x27;
    file.b[0xA1] = 0x81;  // Q268
    file.Seal();
    Save(dir_ + "/bc.bin", file.b);
    const ToolRun r = Fwengine("--nvram " + nvram_ + " --chip Q268 --fastboot 0x80001234 --calls update -bc " +
                               dir_ + "/bc.bin " + dir_ + "/dump.bin");
    EXPECT_EQ(r.exit, 0) << r.out;
    EXPECT_NE(r.out.find("done: answer=0 code=0 "), std::string::npos) << r.out;
    // The updated function keeps the value given on the command line; the other function's
    // register reads zero.
    EXPECT_NE(r.out.find("\nfastboot: 0x1010=0x80001234 0x1020=0x0\n"), std::string::npos) << r.out;
    // The road's order: the boot code written, the other function's register cleared under its
    // lock, then the restart of the updated function.
    std::vector<std::string> road;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        // Prefix test: rfind from position 0 matches at the start of the line or not at all. The
        // prefix is 6 characters long, hence the 6 in the calls below.
        if (line.rfind("call: ", 0) != 0) continue;
        // The space after each name keeps a longer name with the same beginning from matching.
        // Repeated neighbours are folded, so many firmware writes count as one step, yet a write
        // after the restart would appear as an extra step and fail the comparison.
        for (const char* c : {"HxapiWriteFirmware ", "HxapiLockFunction ", "HxapiWriteFastbootReg ",
                              "HxapiUnlockFunction ", "HxapiEnableDevice "})
            if (line.compare(6, std::strlen(c), c) == 0 && (road.empty() || road.back() != line.substr(6)))
                road.push_back(line.substr(6));
    }
    EXPECT_EQ(road, (std::vector<std::string>{"HxapiWriteFirmware 0x1010 0", "HxapiLockFunction 0x1020 0",
                                              "HxapiWriteFastbootReg 0x1020 0 value=0x00000000",
                                              "HxapiUnlockFunction 0x1020 0", "HxapiEnableDevice 0x1010 0"}))
        << r.out;
}

TEST_F(Tool, UpdateSetsVpdV0WithAValidChecksum) {
    std::ofstream(dir_ + "/v0.txt") << "ASSET-0042\nsecond line\n";
    ToolRun r = Fwengine("--nvram " + nvram_ + " --chip Q268 update -vpdv0 " + dir_ + "/v0.txt " + dir_ + "/d.bin");
    EXPECT_EQ(r.exit, 0) << r.out;
    EXPECT_NE(r.out.find("done: answer=0 code=0 writes=1 bytes=256"), std::string::npos) << r.out;
    const auto part = Bytes(nvram_);
    // The field is its keyword, a length byte and the text: 0x0A for the 10 characters of
    // ASSET-0042, so the second line of the file is not part of it. The literal is split because
    // the hex escape would otherwise take in the A. The end is moved back by one to leave out the
    // terminating zero, and search returns the window's end, 0x180, when nothing matches.
    EXPECT_NE(std::search(part.begin() + 0x100, part.begin() + 0x180, std::begin("V0\x0A" "ASSET-0042"),
                          std::end("V0\x0A" "ASSET-0042") - 1),
              part.begin() + 0x180);
    r = Fwengine("--nvram " + nvram_ + " --chip Q268 regions");
    EXPECT_EQ(r.exit, 0) << r.out;
}

namespace {

// python3's zlib on the manufacturing block: true when the stored CRC word is its CRC-32.
::testing::AssertionResult PythonAcceptsMfgCrc(const std::string& nvram) {
    // A second CRC implementation checks the engine's result, so an error in the engine's own
    // routine cannot hide itself. It covers the 136 bytes from 0x74 to 0xFB against the word at
    // 0xFC, which is stored low byte first.
    return qvutest::Succeeds({"/usr/bin/python3", "-c",
                              "import sys,zlib,struct; b=open(sys.argv[1],'rb').read(); "
                              "sys.exit(0 if zlib.crc32(b[0x74:0xFC])==struct.unpack('<I',b[0xFC:0x100])[0] else 1)",
                              nvram});
}

// Reads a word stored high byte first: CA FE F0 0D gives 0xCAFEF00D. The caller must make sure
// that four bytes are there, as nothing checks the size.
uint32_t BeAt(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t{b[at]} << 24 | uint32_t{b[at + 1]} << 16 | uint32_t{b[at + 2]} << 8 | b[at + 3];
}

}  // namespace

TEST_F(Tool, EngineWordsReadWriteAndEraseTheFileBackedPart) {
    const std::string nic = "--nvram " + nvram_ + " --chip Q268 ";
    ToolRun r = Fwengine(nic + "dir");
    EXPECT_EQ(r.exit, 0) << r.out;
    EXPECT_NE(r.out.find("0x00  0x00 PXE"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("done: code=0 writes=0 bytes=0"), std::string::npos) << r.out;

    r = Fwengine(nic + "seread 1a00 8");
    EXPECT_NE(r.out.find("001A00: "), std::string::npos) << r.out;
    // Numbers are hex without a prefix and the range includes its end, so 1a00-1a07 is 8 bytes and
    // the one value fills two words.
    r = Fwengine(nic + "sewrite 1a00-1a07 CAFEF00D");
    EXPECT_EQ(r.exit, 0) << r.out;
    EXPECT_NE(r.out.find("done: code=0 writes=1 bytes=8"), std::string::npos) << r.out;
    auto want = image_.b;
    for (size_t at : {0x1A00u, 0x1A04u}) want[at] = 0xCA, want[at + 1] = 0xFE, want[at + 2] = 0xF0, want[at + 3] = 0x0D;
    EXPECT_TRUE(Bytes(nvram_) == want);
    // These get past the tool's usage check and are refused by the command itself, hence exit
    // status 1 and not 2. The first would end at 0xFFFC + 8 = 0x10004, beyond the 0x10000 at which
    // the last one starts.
    for (const char* bad : {"sewrite fffc 8 1", "sewrite - 4 1", "sewrite 0 4 zz", "seread 10000 4"}) {
        r = Fwengine(nic + bad);
        EXPECT_EQ(r.exit, 1) << bad << r.out;
        EXPECT_NE(r.out.find("done: code=2 writes=0 bytes=0"), std::string::npos) << bad << r.out;
    }
    EXPECT_TRUE(Bytes(nvram_) == want);

    // A question at the console that meets the end of input ends the command with nothing written.
    r = Fwengine("--interactive " + nic + "erase all");  // no input
    EXPECT_NE(r.out.find("Erase all NVRAM directory entries? (y/n)"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("done: code=12 writes=0 bytes=0"), std::string::npos) << r.out;
    EXPECT_TRUE(Bytes(nvram_) == want);

    // Without `--interactive` the same command needs no answers and goes through.
    r = Fwengine(nic + "erase all");
    EXPECT_EQ(r.exit, 0) << r.out;
    const auto part = Bytes(nvram_);
    // Both words lie inside the manufacturing block, so clearing their bits also calls for a new
    // CRC, which is checked next.
    EXPECT_EQ(BeAt(part, 0xC4) & 0x2, 0u);
    EXPECT_EQ(BeAt(part, 0xD4) & 0x2, 0u);
    EXPECT_TRUE(PythonAcceptsMfgCrc(nvram_));
    r = Fwengine(nic + "dir");
    EXPECT_EQ(r.out.find("0x00  0x00 PXE"), std::string::npos) << r.out;
    EXPECT_EQ(Fwengine(nic + "regions").exit, 0);
}

TEST_F(Tool, ConsoleAnswersDriveTheEraseQuestions) {
    const std::string nic = "--interactive --nvram " + nvram_ + " --chip Q268 ";
    // Yes to erasing everything, no to the enabled boot agent: the command ends, nothing written.
    ToolRun r = Fwengine("erase all", nic + "erase all", "Y\nN\n");
    EXPECT_NE(r.out.find("PXE firmware is enabled. Erase PXE Block? Y/N"), std::string::npos) << r.out;
    // Answering no is a normal end with code 0, unlike the end of input, which gives code 12.
    EXPECT_NE(r.out.find("done: code=0 writes=0 bytes=0"), std::string::npos) << r.out;
    EXPECT_TRUE(Bytes(nvram_) == image_.b);
    // The declined run left the part as it was, so this one starts from the default image again.
    r = Fwengine("erase 0", nic + "erase 0", "Y\n");
    EXPECT_NE(r.out.find("Erase entry 0...\r\n"), std::string::npos) << r.out;
    EXPECT_EQ(BeAt(Bytes(nvram_), 0xC4) & 0x2, 0u);
    EXPECT_TRUE(PythonAcceptsMfgCrc(nvram_));
}

// Failures and refusals say what happened: a failed configuration write took no dump and left
// nothing to restore, a kind the NIC refuses says why, and a dump never goes over a file.
TEST_F(Tool, FailuresAndRefusalsSayWhy) {
    const std::string nic = "--nvram " + nvram_ + " --chip Q268 --device-id 0x2601 ";
    const auto before = Bytes(nvram_);
    std::ofstream(dir_ + "/yb.txt") << "0A\n";
    // The first write is the one that fails, so nothing on the part has changed. The dump file
    // named here must not appear either.
    ToolRun r = Fwengine(nic + "--fail-write 1 update -vpdyb " + dir_ + "/yb.txt " + dir_ + "/dd.bin");
    EXPECT_EQ(r.exit, 1) << r.out;
    EXPECT_NE(r.out.find("code=18"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("The NVRAM write failed. No dump was taken before it"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("left mixed"), std::string::npos) << r.out;
    EXPECT_FALSE(fs::exists(dir_ + "/dd.bin"));
    EXPECT_TRUE(Bytes(nvram_) == before);

    const std::string dump = dir_ + "/taken.bin";
    // Known contents make any replacement or truncation by the two commands visible at the end.
    std::ofstream(dump) << "kept";
    for (const char* word : {"dumpnvram", "save"}) {
        r = Fwengine(nic + std::string(word) + " " + dump);
        EXPECT_EQ(r.exit, 1) << word;
        EXPECT_NE(r.out.find("code=10"), std::string::npos) << word << r.out;
        EXPECT_NE(r.out.find("The file " + dump + " already exists"), std::string::npos) << word << r.out;
    }
    std::ifstream kept(dump);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "kept");

    // A NIC with an extended-VPD entry: the kind is refused with its reason.
    const std::string extended = dir_ + "/ext.bin", vpd = dir_ + "/vpd.txt";
    Save(extended, std::vector<uint8_t>(64, 0));
    std::ofstream(vpd) << "MN=1234\n";
    const std::string q812 = "--nvram " + nvram_ + " --chip Q812 ";
    r = Fwengine(q812 + "put 0x14 " + extended);
    // The refusal below depends on this entry being on the part, so the test stops here if it
    // could not be stored.
    ASSERT_EQ(r.exit, 0) << r.out;
    r = Fwengine(q812 + "upgrade -vpd " + vpd + " " + dir_ + "/vpd.dump");
    EXPECT_NE(r.out.find("code=60"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("cannot be programmed from a file"), std::string::npos) << r.out;
}
