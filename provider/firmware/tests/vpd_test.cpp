// VPD areas and the configuration command's VPD fields on a simulated NIC.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "src/common/testing/sim_host.h"
#include "provider/firmware/kv1/EngineCommands.h"
#include "provider/firmware/kv1/images/ImageWriters.h"
#include "provider/firmware/kv1/nvram/RegionCheck.h"
#include "provider/firmware/kv1/vpd/Vpd.h"
#include "hxapi_sim.h"
#include "provider/firmware/tests/selfboot_fixture.h"
#include "provider/firmware/tests/sim_nic.h"

// Checks how the 256-byte VPD area at NVRAM offset 0x100 is read, built and rewritten, and how the
// commands that set its fields behave. A test builds an image in memory, hands its bytes to a
// SimNic, runs one engine call, then compares the return code, the captured text and the flash
// read back through Part. get_vpd_info and set_vpd_info are inverse steps, so many checks parse
// the flash again instead of comparing raw bytes. Further tests cover the same resources kept as a
// directory image, and Wake-on-LAN passed on to the host's interface.
int util_vpdchksumupdate(int rewrite);

namespace vpd_test {

namespace {

using kv1img::Image;

// The common starting image: 64 KiB with boot code and a VPD area of one name and four fields.
// Seal follows the last edit, and a test that changes the image and later expects EpromChksum to
// pass seals it again.
Image Nvram() {
    Image img(0x10000);
    img.BootCode(0x200, 0x1000);
    img.Vpd("Kestrun Barvind 1Gb 2-port Adapter", {{"PN", "KV1-2P-001"}, {"EC", "A02"}, {"SN", "KS1A2B3C4D"}, {"MN", "f1a5"}});
    img.b[0xA0] = 0x27;
    img.b[0xA1] = 0x81;
    img.Seal();
    return img;
}

// The words are taken by value, so argv can point into strings that are writable and live until
// the command returns. The closing null is not counted in argc.
int Cfg(std::vector<std::string> words) {
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    return CmdNvmCfg(static_cast<int>(words.size()), argv.data());
}

TEST(Vpd, RoundTripAndChecksumForms) {
    SimNic nic("Q268", Nvram().b);
    Image img = Nvram();
    VpdInfo info;
    int alt = -1;
    ASSERT_EQ(get_vpd_info(&info, &img.b[0x100], &alt), 0);
    EXPECT_STREQ(info.name, "Kestrun Barvind 1Gb 2-port Adapter");
    EXPECT_STREQ(info.serial, "KS1A2B3C4D");
    EXPECT_STREQ(info.maker, "f1a5");
    // Form 0 means the checksum holds when summed from the first byte of the area; form 1 means it
    // holds when summed from the VPD-R tag.
    EXPECT_EQ(alt, 0);
    // Built again from the record: the read-only section the image generator writes, byte for
    // byte (the writable one gains its "YA" field).
    unsigned char area[256];
    // 128 bytes are compared because the read-only section ends there and the writable one begins.
    ASSERT_EQ(set_vpd_info(&info, area), 0);
    EXPECT_EQ(std::vector<uint8_t>(area, area + 128), std::vector<uint8_t>(&img.b[0x100], &img.b[0x180]));
    // 0x78 is the end tag of the PCI VPD format, and it takes the last byte of the area.
    EXPECT_EQ(area[255], 0x78);

    std::strcpy(info.v0, "ASSET-0042");
    // YB holds raw bytes, not text, so its length is carried beside it and a zero byte would not
    // end it.
    info.ybLength = 2;
    info.yb[0] = 0x0A;
    info.yb[1] = 0x0B;
    ASSERT_EQ(set_vpd_info(&info, area), 0);
    VpdInfo again;
    ASSERT_EQ(get_vpd_info(&again, area, &alt), 0);
    EXPECT_STREQ(again.v0, "ASSET-0042");
    EXPECT_EQ(again.ybLength, 2);
    EXPECT_EQ(again.yb[1], 0x0B);

    // A checksum that only holds counted from the VPD-R tag.
    unsigned char* rv = static_cast<unsigned char*>(std::memchr(area + 40, 'R', 80));
    while (rv && rv[1] != 'V') rv = static_cast<unsigned char*>(std::memchr(rv + 1, 'R', 80));
    // The search starts at 40, behind the 37 name bytes and the 3-byte VPD-R header, so that an R
    // within the name cannot match.
    ASSERT_NE(rv, nullptr);
    unsigned head = 0;
    // The name resource takes 3 + 34 = 37 bytes. The sum up to the checksum byte is zero from byte
    // 0, so from the tag it is minus head; adding head to the checksum byte brings that shorter
    // sum to zero. With a head of 0x30, a checksum of 0x10 becomes 0x40.
    for (int i = 0; i < 3 + 34; ++i) head += area[i];
    rv[3] = static_cast<unsigned char>(rv[3] + head);
    ASSERT_EQ(get_vpd_info(&again, area, &alt), 0);
    EXPECT_EQ(alt, 1);
    EXPECT_STREQ(again.part, "KV1-2P-001");
}

TEST(Vpd, ChecksumUpdateRewritesOnlyTheTagCountedForm) {
    // The RV byte changed so that the sum only holds counted from the VPD-R tag.
    Image alt = Nvram();
    uint8_t* area = &alt.b[0x100];
    uint8_t* rv = nullptr;
    // RV is recognised by its place as well as its letters: its value must end exactly at 128, the
    // end of the read-only section. An RV at 100 needs length 25, as 100 + 3 + 25 = 128.
    for (int i = 40; i < 125 && !rv; ++i)
        if (area[i] == 'R' && area[i + 1] == 'V' && i + 3 + area[i + 2] == 128) rv = area + i;
    ASSERT_NE(rv, nullptr);
    // The name's length is a little-endian 16-bit number behind the tag byte; 34 characters put
    // the end of the name at 37.
    const unsigned nameEnd = 3 + (area[1] | area[2] << 8);
    unsigned head = 0;
    for (unsigned i = 0; i < nameEnd; ++i) head += area[i];
    rv[3] = static_cast<uint8_t>(rv[3] + head);
    struct Case {
        const char* what;
        Image image;
        int rewrite;
        // Whether the flash may be written at all. The call returns 0 in either case, so the
        // return code cannot tell them apart.
        bool written;
    };
    const Case cases[] = {
        {"tag-counted form", alt, 1, true},
        {"asked not to rewrite", alt, 0, false},
        {"standard form", Nvram(), 1, false},
    };
    for (const auto& c : cases) {
        // A new NIC for each case, so that the flash starts from that case's image and not from
        // the result of the case before.
        SimNic nic("Q268", c.image.b);
        EXPECT_EQ(util_vpdchksumupdate(c.rewrite), 0) << c.what;
        EXPECT_EQ(Writes() != 0, c.written) << c.what;
        const auto part = nic.Part();
        if (!c.written) {
            // A case that must not write is compared over the whole part, not just the VPD area.
            EXPECT_TRUE(part == c.image.b) << c.what;
            continue;
        }
        // The area now sums to zero from its first byte, with every field kept.
        unsigned char again[256];
        // get_vpd_info is given no length, so the buffer handed to it must hold the full 256
        // bytes.
        std::memcpy(again, &part[0x100], sizeof again);
        VpdInfo info;
        int form = -1;
        ASSERT_EQ(get_vpd_info(&info, again, &form), 0) << c.what;
        EXPECT_EQ(form, 0) << c.what;
        EXPECT_STREQ(info.serial, "KS1A2B3C4D");
        // The bytes ahead of the area must come through the rewrite unchanged.
        EXPECT_EQ(std::vector<uint8_t>(part.begin(), part.begin() + 0x100),
                  std::vector<uint8_t>(c.image.b.begin(), c.image.b.begin() + 0x100));
    }
}

TEST(Vpd, TruncationDefaultsAndFieldsThatDoNotFit) {
    SimNic nic("Q268", Nvram().b);
    // 0x200 bytes are just enough for the area, which lies at 0x100 to 0x1FF.
    Image img(0x200);
    img.Vpd("N", {{"PN", std::string(20, 'p')}, {"EC", "A1"}, {"SN", "S123"}});
    const Image stored = img;
    VpdInfo info;
    // The form is not wanted here, and a null pointer for it is accepted.
    ASSERT_EQ(get_vpd_info(&info, &img.b[0x100], nullptr), 0);
    // The long value is cut; the fields behind it are read where they lie, none defaulted.
    EXPECT_STREQ(info.part, std::string(16, 'p').c_str());
    // The walk must step over the 20 stored characters, not the 16 that were kept; stepping by 16
    // would land among the last four p's and lose EC and SN.
    EXPECT_STREQ(info.ec, "A1");
    EXPECT_STREQ(info.serial, "S123");
    EXPECT_EQ(img.b, stored.b) << "the area read is left as it is";
    EXPECT_NE(nic.Text().find("The max length for field PN is 16,\r\nbut found 20 instead. Truncated"), std::string::npos);
    EXPECT_EQ(nic.Text().find("unknow field"), std::string::npos) << nic.Text();

    // A last field whose length runs past the area is cut to the area's end.
    Image tail(0x200);
    tail.Vpd("N", {});
    // Offset 131 is the first field of the writable section, behind its 3-byte header at 128. The
    // length 0xA0 would end the value at 131 + 3 + 160 = 294, so it is cut to 256 - 134 = 122
    // bytes.
    std::memcpy(&tail.b[0x100 + 131], "YB\xA0", 3);  // in place of RW
    ASSERT_EQ(get_vpd_info(&info, &tail.b[0x100], nullptr), 0);
    EXPECT_EQ(info.ybLength, 256 - 131 - 3);

    // An area without a valid name resource still reads with result 0, and built-in defaults take
    // the place of the fields.
    unsigned char area[256] = {0x81};
    ASSERT_EQ(get_vpd_info(&info, area, nullptr), 0);
    EXPECT_STREQ(info.name, "Talvenor Corvexa Gigabit Ethernet Controller");
    EXPECT_STREQ(info.maker, "f1a5");

    // YB alone needs 3 + 120 = 123 bytes, which leaves one byte, less than another field's header.
    info.ybLength = 120;  // YA, YB and RW cannot share 124 bytes
    EXPECT_EQ(set_vpd_info(&info, area), 2);
    EXPECT_EQ(area[0], 0x81);  // nothing built
}

TEST(NvmCfg, FormsAndValues) {
    // Each row is a command line that must be refused, its exit code and a piece of the text it
    // prints. The V0 row uses 17 characters, one more than the limit.
    const struct {
        std::vector<std::string> words;
        int code;
        const char* text;
    } cases[] = {
        {{"cfg"}, 2, "Command parameter Error!\r\n"},
        {{"cfg", "-wol"}, 2, "Command parameter Error!\r\n"},
        {{"cfg", "-show", "nothing"}, 2, "Command parameter Error!\r\n"},
        {{"cfg", "-bogus", "1"}, 2, "Unrecognized parameter: -bogus.\r\n"},
        {{"cfg", "-vpdyb", "01 02 zz"}, 2, "Invalid VPD YB information, '01 02 zz'.\r\n"},
        {{"cfg", "-wol", "2"}, 2, "2 is out of valid range (0 - 1)."},
        {{"cfg", "-xrb_boot_protocol", "3"}, 86, "iSCSI firmware is not in NVRAM, can't set the xrb_boot_protocol to \"iSCSI\"\r\n"},
        {{"cfg", "-vpdv0", std::string(17, 'v')}, 2, "VPD V0 string, \"vvvvvvvvvvvvvvvvv\", should be 16 characters or less\n"},
        {{"cfg", "-wol", "1"}, 60, "Feature not supported.\n"},
    };
    for (const auto& c : cases) {
        const Image before = Nvram();
        SimNic nic("Q268", before.b);
        EXPECT_EQ(Cfg(c.words), c.code) << c.words.back();
        EXPECT_NE(nic.Text().find(c.text), std::string::npos) << nic.Text();
        // A refused command leaves the flash exactly as it was, whichever check turned it down.
        EXPECT_EQ(nic.Part(), before.b);
    }
}

TEST(NvmCfg, VpdFieldsAreWrittenWithAValidChecksum) {
    SimNic nic("Q268", Nvram().b);
    ASSERT_EQ(Cfg({"cfg", "-vpdv0", "ASSET-0042"}), 0) << nic.Text();
    // The second command rebuilds the area, so V0 from the first has to survive it. The bytes here
    // are parted by a tab, where the refused value in the test above used spaces.
    ASSERT_EQ(Cfg({"cfg", "-noreset", "-vpdyb", "0A\t0B"}), 0) << nic.Text();
    EXPECT_TRUE(gNicInfo.update_passed);
    // EpromChksum answers 1 for a sound image, unlike the commands, whose success is 0.
    EXPECT_EQ(EpromChksum(0), 1) << nic.Text();
    const auto part = nic.Part();
    VpdInfo info;
    std::vector<uint8_t> area(part.begin() + 0x100, part.begin() + 0x200);
    int alt = -1;
    ASSERT_EQ(get_vpd_info(&info, area.data(), &alt), 0);
    EXPECT_STREQ(info.v0, "ASSET-0042");
    EXPECT_STREQ(info.serial, "KS1A2B3C4D");
    EXPECT_EQ(alt, 0);
    ASSERT_EQ(info.ybLength, 2);
    EXPECT_EQ(info.yb[0], 0x0A);
    // The earlier texts are dropped so that the value found below can only come from the show
    // command.
    nic.texts.clear();
    ASSERT_EQ(Cfg({"cfg", "-show", "vpdv0"}), 0);
    EXPECT_NE(nic.Text().find("ASSET-0042"), std::string::npos);
}

// Both writers of the VPD area keep every field beside one that was longer than its limit: the
// long one is written back cut, the others as they were.
TEST(NvmCfg, AFieldOverItsLimitIsCutAndTheOthersKept) {
    Image img = Nvram();
    img.Vpd("Kestrun Barvind 1Gb 2-port Adapter", {{"PN", std::string(20, 'P')}, {"EC", "A1"}, {"SN", "S123"}});
    img.Seal();
    struct Case {
        const char* what;
        std::function<int()> run;
    } cases[] = {
        {"cfg -vpdyb", [] { return Cfg({"cfg", "-noreset", "-vpdyb", "0A"}); }},
        {"secfg save", [] { return Words{{"secfg"}}.Cmd(CmdSeCfg); }},
    };
    for (const Case& c : cases) {
        SimNic nic("Q268", img.b);
        // Answers each question with "save", which makes the secfg editor write the area back. The
        // lambda captures nothing, and the four letters with their terminator fit the limit of 8.
        nic.table_.get_user_input = [](char* buffer, char** line) {
            std::snprintf(buffer, 8, "save");
            *line = buffer;
            return 0;
        };
        ASSERT_EQ(c.run(), 0) << c.what << nic.Text();
        const auto part = nic.Part();
        // The flash must have changed. get_vpd_info cuts a long field while reading, so the checks
        // below would pass on an untouched image too.
        ASSERT_NE(part, img.b) << c.what;
        std::vector<uint8_t> area(part.begin() + 0x100, part.begin() + 0x200);
        VpdInfo info;
        ASSERT_EQ(get_vpd_info(&info, area.data(), nullptr), 0) << c.what;
        EXPECT_STREQ(info.part, std::string(16, 'P').c_str()) << c.what;
        EXPECT_STREQ(info.ec, "A1") << c.what;
        EXPECT_STREQ(info.serial, "S123") << c.what;
        EXPECT_STREQ(info.name, "Kestrun Barvind 1Gb 2-port Adapter") << c.what;
        EXPECT_EQ(EpromChksum(0), 1) << c.what << nic.Text();
    }
}

// The extended VPD: the legacy area's resources as directory image 0x14 with a CRC word.
TEST(ExtVpd, SearchAndUpdateKeepTheChecksums) {
    Image img = Nvram();
    // The entry's length 0x104 is the 0x100 bytes of resources plus the 4-byte CRC word, which
    // therefore lies at 0x1300.
    img.Entry(0, 0, 0x14, 0x104, 0x1200);
    std::copy(img.b.begin() + 0x100, img.b.begin() + 0x200, img.b.begin() + 0x1200);
    img.Le(0x1300, kv1img::Crc(&img.b[0x1200], 0x100));
    img.Seal();
    SimNic nic("Q268", img.b);
    unsigned char value[128];
    // The search answers 1 for a field it found and 0 for none, whereas the update below answers 0
    // for success.
    ASSERT_EQ(EXTVPD_search('S', 'N', 1, value), 1);
    EXPECT_STREQ(reinterpret_cast<char*>(value), "KS1A2B3C4D");
    EXPECT_EQ(EXTVPD_search('Z', 'Z', 1, value), 0);
    // Three characters longer than the old serial of ten, so the fields behind it have to move.
    unsigned char serial[] = "NEW-SERIAL-77";
    ASSERT_EQ(EXTVPD_update('S', 'N', 1, serial, 0, 1), 0) << nic.Text();
    // V0 is not in the image yet, so this update adds a field where the one before replaced a
    // value.
    unsigned char asset[] = "ASSET9";
    ASSERT_EQ(EXTVPD_update('V', '0', 1, asset, 0, 1), 0) << nic.Text();
    ASSERT_EQ(EXTVPD_search('S', 'N', 1, value), 1);
    EXPECT_STREQ(reinterpret_cast<char*>(value), "NEW-SERIAL-77");
    ASSERT_EQ(EXTVPD_search('V', '0', 1, value), 1);
    EXPECT_STREQ(reinterpret_cast<char*>(value), "ASSET9");
    ASSERT_EQ(EXTVPD_search('P', 'N', 1, value), 1);
    EXPECT_STREQ(reinterpret_cast<char*>(value), "KV1-2P-001");
    // The image still parses with a sound RV checksum, and its CRC word holds.
    const auto part = nic.Part();
    std::vector<uint8_t> area(part.begin() + 0x1200, part.begin() + 0x1300);
    VpdInfo info;
    int alt = 0;
    EXPECT_EQ(get_vpd_info(&info, area.data(), &alt), 0) << nic.Text();
    EXPECT_STREQ(info.serial, "NEW-SERIAL-77");
    EXPECT_EQ(nic.Text().find("Invalid checksum"), std::string::npos);
    EXPECT_EQ(EpromChksum(0), 1) << nic.Text();
    // A value that no longer fits its section is refused, nothing written.
    unsigned char big[128];
    // 127 characters and a 3-byte field header make 130 bytes, more than the 128-byte half of the
    // area that holds the writable fields.
    std::memset(big, 'x', 127);
    big[127] = 0;
    EXPECT_NE(EXTVPD_update('V', '3', 1, big, 0, 1), 0);
    EXPECT_EQ(nic.Part(), part);
}

}  // namespace

TEST(NvmCfg, WakeOnLanFollowsOnTheRunningInterface) {
    std::vector<uint8_t> part = sbfix::Hw::Nvram(sbfix::Hw{}.Words());
    // The rest of the part is filled with 0xFF, the value of erased flash.
    part.resize(0x800, 0xFF);
    SimNic nic("Q613", part);
    unsigned char name[32] = {};
    ASSERT_EQ(hx_get_svc_name(nic.handle(), name, sizeof name), 0u);
    const std::string root = nic.root() + "/root", iface = reinterpret_cast<char*>(name);
    // With an empty name the paths below would mean the whole net directory, and the remove would
    // be aimed at that.
    ASSERT_FALSE(iface.empty());
    // The checks after this are EXPECTs, so a failed one still reaches the unsetenv calls and
    // later tests do not inherit these variables.
    setenv("QVU_SIM_BIN", qvutest::SimBinDirs().c_str(), 1);
    setenv("QVU_SYSROOT", root.c_str(), 1);
    std::filesystem::create_directories(root + "/sys/class/net/" + iface);
    EXPECT_EQ(Cfg({"cfg", "-wol", "1"}), 0) << nic.Text();
    EXPECT_NE(nic.Text().find("WOL setting in NVRAM was updated successfully\n"), std::string::npos);
    // an interface that is gone: the NVRAM changed, the sync's failure is the answer
    std::filesystem::remove(root + "/sys/class/net/" + iface);
    EXPECT_EQ(Cfg({"cfg", "-wol", "0"}), 18) << nic.Text();
    std::ifstream calls(root + "/var/log/hxsim/ethtool.calls");
    const std::string log{std::istreambuf_iterator<char>(calls), {}};
    // Value 1 becomes "wol g" and 0 becomes "wol d". The second line shows that ethtool was called
    // even though the interface was gone.
    EXPECT_EQ(log, "ethtool -s " + iface + " wol g\nethtool -s " + iface + " wol d\n");
    EXPECT_EQ(nic.Text().find("missing"), std::string::npos) << nic.Text();
    // A host without ethtool: the NVRAM changed, and the sync's failure says ethtool is missing.
    const std::filesystem::path lacking = nic.root() + "/sim-bin";
    std::filesystem::create_directories(lacking);
    // Links every simulated tool but ethtool into a second directory. The targets are made
    // absolute, as a relative link would be resolved from the new directory.
    for (const auto& entry : std::filesystem::directory_iterator(qvutest::SimBinDirs()))
        if (entry.path().filename() != "ethtool")
            std::filesystem::create_symlink(std::filesystem::absolute(entry.path()), lacking / entry.path().filename());
    setenv("QVU_SIM_BIN", lacking.c_str(), 1);
    std::filesystem::create_directories(root + "/sys/class/net/" + iface);
    EXPECT_EQ(Cfg({"cfg", "-wol", "1"}), 18) << nic.Text();
    EXPECT_NE(nic.Text().find("Sync of current WOL setting failed: ethtool is missing on this host"), std::string::npos)
        << nic.Text();
    unsetenv("QVU_SYSROOT");
    unsetenv("QVU_SIM_BIN");
}

}  // namespace vpd_test
