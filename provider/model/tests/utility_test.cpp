/*
 * Checks the HxUtility helpers against small made-up systems. Most tests first build a TestTree,
 * which redirects the system root, and then call the helpers with ordinary paths such as /sys/x;
 * the tree has to exist before the call and live until after it. Tables of cases drive the release
 * file and device number tests by parameter and several others by loop. The text and number
 * conversions need no tree, and the SCSI tool readers run shell scripts found through QVU_SIM_BIN
 * in place of the installed programs.
 */
#include <gtest/gtest.h>
#include <sys/sysmacros.h>

#include <cstring>
#include <list>

#include "provider/model/system/HxUtility.h"
#include "provider/model/tests/test_tree.h"
#include "src/common/testing/machine_environment.h"

namespace {

// One release file and what must be read from it. A null file means that no release file is made
// at all, and name becomes the suffix of the test's name.
struct OsCase {
    const char* name;
    const char* file;
    const char* content;
    DistroType type;
    const char* distro;
    const char* version;
    unsigned major, minor;
};

class OsInfoTest : public ::testing::TestWithParam<OsCase> {};

TEST_P(OsInfoTest, ReadsReleaseFile) {
    const OsCase& c = GetParam();
    TestTree tree;
    // The directory is made for each case, so the one without a release file tests a missing file
    // and not a missing /etc.
    tree.Dir("/etc");
    if (c.file) tree.File(c.file, c.content);
    EXPECT_EQ(HxUtility::getDistroType(), c.type);
    ISCSI_PLATFORM_INFO info;
    HxUtility::getISCIDistroProperties(HxUtility::getDistroType(), info);
    EXPECT_STREQ(info.OsInfo.DistroName.c_str(), c.distro);
    EXPECT_STREQ(info.OsInfo.Version.c_str(), c.version);
    EXPECT_EQ(info.OsInfo.Major, c.major);
    EXPECT_EQ(info.OsInfo.Minor, c.minor);
    EXPECT_STREQ(info.ConnectionClassDir.c_str(), "/sys/class/iscsi_connection");
    // The connection class directory is the same for all the cases, but the node directory depends
    // on the distribution and stays empty for an unknown one.
    const char* nodes = c.type == DISTRO_REDHAT ? "/var/lib/iscsi/nodes" : c.type == DISTRO_SUSE ? "/etc/iscsi/nodes" : "";
    EXPECT_STREQ(info.NodesDir.c_str(), nodes);
    EXPECT_EQ(info.OsInfo.Architecture, 1);  // the build machine is x86_64
}

// The distribution name is the text before the number, so "release" stays in it. For the
// redhat-release file "5.4" splits into 5 and 4, and "12" keeps its text with a minor of 0. For
// SUSE the version is put together from VERSION and PATCHLEVEL: 11 and 3 give "11.3", and a
// missing patch level counts as 0, giving "11.0".
INSTANTIATE_TEST_SUITE_P(
    Releases, OsInfoTest,
    ::testing::Values(
        OsCase{"redhat", "/etc/redhat-release", "Red Hat Enterprise Linux Server release 5.4 (Tikanga)\n",
               DISTRO_REDHAT, "Red Hat Enterprise Linux Server release", "5.4", 5, 4},
        OsCase{"fedora", "/etc/redhat-release", "Fedora release 12 (Constantine)\n", DISTRO_REDHAT,
               "Fedora release", "12", 12, 0},
        OsCase{"suse_no_patchlevel", "/etc/SuSE-release", "SUSE Linux Enterprise Server 11 (x86_64)\nVERSION = 11\n",
               DISTRO_SUSE, "SUSE Linux Enterprise Server", "11.0", 11, 0},
        OsCase{"suse_patchlevel", "/etc/SuSE-release",
               "SUSE Linux Enterprise Server 11 (x86_64)\nVERSION = 11\nPATCHLEVEL = 3\n", DISTRO_SUSE,
               "SUSE Linux Enterprise Server", "11.3", 11, 3},
        OsCase{"other", nullptr, "", DISTRO_OTHER, "", "", 0, 0}),
    [](const ::testing::TestParamInfo<OsCase>& info) { return std::string(info.param.name); });

TEST(Utility, OneLineReaders) {
    TestTree tree;
    tree.File("/sys/x/hex", "0x10\n");
    tree.File("/sys/x/junk", "12abc\n");
    tree.File("/sys/x/wwn", "0x200002a7daa0b0c1\n");
    unsigned v = 0;
    EXPECT_TRUE(HxUtility::read_u32("/sys/x", "hex", v));
    EXPECT_EQ(v, 16u);
    // Trailing text makes the read fail, but the digits before it are still stored: "12abc" leaves
    // 12 in v. Callers must go by the result and not by the value.
    EXPECT_FALSE(HxUtility::read_u32("/sys/x", "junk", v));
    EXPECT_EQ(v, 12u);
    EXPECT_FALSE(HxUtility::read_u32("/sys/x", "missing", v));
    HBA_wwn wwn{};
    ASSERT_TRUE(HxUtility::readWWN("/sys/x", "wwn", wwn));
    // The hex digits are stored in the order they are written, so the leading 20 becomes byte 0
    // and the trailing c1 byte 7.
    const unsigned char expected[8] = {0x20, 0x00, 0x02, 0xa7, 0xda, 0xa0, 0xb0, 0xc1};
    EXPECT_EQ(0, std::memcmp(wwn.wwn, expected, 8));
    EXPECT_TRUE(HxUtility::IsPathFileExists("/sys/x", "hex"));
    EXPECT_FALSE(HxUtility::IsPathFileExists("/sys/x", "nope"));
}

TEST(Utility, KeyValueWritersGoThroughTheSystemRoot) {
    TestTree tree;
    // The key is present only in a commented line at first, so the value read back can come from
    // nothing but the write.
    tree.File("/etc/iscsi/iscsid.conf", "#isns.address = 192.168.1.2\n");
    KEY_PAIR_INFO pair{"isns.address", "10.0.0.5"};
    EXPECT_EQ(HxUtility::write_key_value("/etc/iscsi/iscsid.conf", pair, "=", true, false), 0u);
    char value[32] = {};
    // The two calls report success differently: the writer returns 0, the reader 1.
    EXPECT_EQ(HxUtility::read_key_value("/etc/iscsi/iscsid.conf", "isns.address", value, sizeof value, "="), 1);
    EXPECT_STREQ(value, "10.0.0.5");
}

// The text is edited in place. With the marker present, what follows it is kept, less a trailing
// "#" note and the blanks around it: "key = value # note" becomes "value". Without the marker the
// result is false, but the note is still cut off, and here the blank before it stays.
TEST(Utility, TextExtractors) {
    struct Case {
        const char* text;
        const char* marker;
        bool found;
        const char* after;
    } cases[] = {
        {"Product revision level: 0001\r\n", ":", true, "0001"},
        {"key = value # note", "=", true, "value"},
        {"no marker here # x", ":", false, "no marker here "},
        {"", ":", false, ""},
    };
    for (const auto& c : cases) {
        QarnStringT<char> text(c.text);
        EXPECT_EQ(HxUtility::ReverseFindStr(text, c.marker), c.found) << c.text;
        EXPECT_STREQ(text.c_str(), c.after) << c.text;
    }
    QarnStringT<char> address;
    unsigned short port = 0;
    // The address ends at the first comma and the port at the second; the last number is not
    // returned. Without a comma there is no port, and the call fails.
    EXPECT_TRUE(HxUtility::GetPortalIPAndPort("10.1.1.1,3260,1", address, port));
    EXPECT_STREQ(address.c_str(), "10.1.1.1");
    EXPECT_EQ(port, 3260);
    EXPECT_FALSE(HxUtility::GetPortalIPAndPort("10.1.1.1", address, port));
}

TEST(Utility, SmallConversions) {
    const unsigned char mac1[6] = {0x00, 0x00, 0x00, 0x33, 0x44, 0x55};
    const unsigned char mac2[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
    QarnStringT<char> text;
    // The interface part of the address is built from the MAC: ff:fe goes in between its third and
    // fourth bytes, and the 0x02 bit of the first byte is flipped. That turns 00 into 02 for mac1
    // and 02 into 00 for mac2.
    HxUtility::GetIPv6LinkLocalAddress(mac1, text);
    EXPECT_STREQ(text.c_str(), "fe80::0200:00ff:fe33:4455");
    HxUtility::GetIPv6LinkLocalAddress(mac2, text);
    EXPECT_STREQ(text.c_str(), "fe80::0011:22ff:fe33:4455");
    // Halves go away from zero on both sides, so -2.5 gives -3 and not -2.
    EXPECT_EQ(HxUtility::round(2.5), 3.0);
    EXPECT_EQ(HxUtility::round(-2.5), -3.0);
    EXPECT_EQ(HxUtility::round(0.0), 0.0);
    unsigned char out[6];
    // The accepted form is 0x and twelve digits, two for each byte; the short text with colons is
    // refused.
    EXPECT_TRUE(HxUtility::getMacAddress("0x0211223344AA", out));
    EXPECT_EQ(out[0], 0x02);
    EXPECT_EQ(out[5], 0xAA);
    EXPECT_FALSE(HxUtility::getMacAddress("02:11", out));
    EXPECT_TRUE(HxUtility::IsUserInRootGroup("root"));
    EXPECT_FALSE(HxUtility::IsUserInRootGroup("qvu-no-such-user"));
    // GetOneLine moves the cursor past the whole run of breaks after a line, so the empty line
    // between a and b is never returned. At the end it gives null and leaves the cursor on the
    // terminator, which sizeof counts, hence the - 1 below.
    char buffer[] = "a\r\n\r\nb\n";
    char* cursor = buffer;
    char line[16];
    EXPECT_STREQ(HxUtility::GetOneLine(cursor, line, sizeof line), "a");
    EXPECT_STREQ(HxUtility::GetOneLine(cursor, line, sizeof line), "b");
    EXPECT_EQ(HxUtility::GetOneLine(cursor, line, sizeof line), nullptr);
    EXPECT_EQ(cursor, buffer + sizeof buffer - 1);

    // GetLine keeps the breaks after the line; leading breaks are still skipped.
    char lines[] = "\nx\r\n\ny\nz";
    // The first break is skipped and the run after x comes back with it, as "x\r\n\n". The last
    // line has no break and is still returned.
    cursor = lines;
    EXPECT_STREQ(HxUtility::GetLine(cursor, line, sizeof line), "x\r\n\n");
    EXPECT_STREQ(HxUtility::GetLine(cursor, line, sizeof line), "y\n");
    EXPECT_STREQ(HxUtility::GetLine(cursor, line, sizeof line), "z");
    // Calling again at the end must not move the cursor, or a reading loop could run past the
    // terminator.
    char* end = cursor;
    EXPECT_EQ(HxUtility::GetLine(cursor, line, sizeof line), nullptr);
    EXPECT_EQ(cursor, end);

    // A line longer than the buffer is cut to it; nothing is written past it and the next call
    // starts at the next line.
    char longLines[] = "0123456789abcdef-overflow\r\nnext\n";
    // The guard lies directly behind the small buffer, with no padding between char arrays, so a
    // write past the end would change its G's.
    struct {
        char small[8];
        char guard[8];
    } cut;
    // Both readers have the same signature and must cut alike. Eight bytes hold seven characters
    // and the terminator, hence "0123456"; the rest of that line is dropped and not returned as a
    // line of its own.
    for (auto get : {&HxUtility::GetOneLine, &HxUtility::GetLine}) {
        std::memset(cut.guard, 'G', sizeof cut.guard);
        cursor = longLines;
        EXPECT_STREQ(get(cursor, cut.small, sizeof cut.small), "0123456");
        EXPECT_EQ(std::string(cut.guard, sizeof cut.guard), "GGGGGGGG");
        // Only four characters are compared because GetLine keeps the break after "next" and
        // GetOneLine does not.
        EXPECT_EQ(std::string(get(cursor, cut.small, sizeof cut.small)).substr(0, 4), "next");
        EXPECT_EQ(get(cursor, cut.small, 0), nullptr);
    }
}

TEST(Utility, ExecShellCmdPassesArgumentsIntact) {
    const qvutest::WithoutSeams onTheMachine;  // the machine's printf and sh
    char buffer[64];
    // Each element of the list has to reach the program as one argument. If the words were joined
    // and given to a shell, the semicolon would end the command and the $(...) part would be run;
    // here printf gives them back as plain text.
    EXPECT_TRUE(HxUtility::ExecShellCmd({"printf", "%s", "x; rm -rf / $(reboot)"}, buffer, sizeof buffer, true));
    EXPECT_STREQ(buffer, "x; rm -rf / $(reboot)");
    // The program starts and runs, but an exit status other than 0 counts as failure.
    EXPECT_FALSE(HxUtility::ExecShellCmd({"sh", "-c", "exit 3"}, buffer, sizeof buffer, true));
}

// ---- sysfs walkers ---------------------------------------------------------------------------

TEST(Sysfs, MountPoint) {
    // The mount is recognised by its file system type, in upper or lower case, and not by its
    // device name, which is "none" in the second case. The result is the mount point as the table
    // gives it, without the temporary root.
    struct Case {
        const char* mounts;
        bool found;
        const char* root;
    } cases[] = {
        {"proc /proc proc rw 0 0\nsysfs /sys sysfs rw,nosuid 0 0\n", true, "/sys"},
        {"proc /proc proc rw 0 0\nnone /elsewhere SYSFS rw 0 0\n", true, "/elsewhere"},
        {"proc /proc proc rw 0 0\n", false, ""},
    };
    for (const auto& c : cases) {
        TestTree tree;
        tree.File("/proc/mounts", c.mounts);
        QarnStringT<char> root;
        EXPECT_EQ(HxUtility::Find_Sysfs_RootDir(root), c.found) << c.mounts;
        EXPECT_STREQ(root.c_str(), c.root);
    }
    // With no mount table to read, an existing /sys/class is enough for the answer /sys.
    TestTree noProc;
    noProc.Dir("/sys/class");
    QarnStringT<char> root;
    EXPECT_TRUE(HxUtility::Find_Sysfs_RootDir(root));
    EXPECT_STREQ(root.c_str(), "/sys");
}

// One way a device directory can be laid out, and whether the generic (sg) or the block node is
// asked for. The pairs 8:0 and 21:0 differ, so picking the wrong node shows up in the numbers.
struct HctlLayout {
    const char* name;
    bool sg;
    bool olderLayout;
    int major, minor;
};

class HctlEntryTest : public ::testing::TestWithParam<HctlLayout> {};

TEST_P(HctlEntryTest, FindsDeviceNumbers) {
    const HctlLayout& c = GetParam();
    TestTree tree;
    const std::string dev = "/sys/bus/scsi/devices/2:0:0:0";
    // The older layout has links named block:sda and scsi_generic:sg0 directly in the device
    // directory, the newer one has subdirectories. The links point to full paths inside the tree,
    // since a plain /sys target would lead to the real machine.
    if (c.olderLayout) {
        tree.File(dev + "/real_block/dev", "8:0\n");
        tree.File(dev + "/real_sg/dev", "21:0\n");
        tree.Link(tree.Path(dev + "/real_block"), dev + "/block:sda");
        tree.Link(tree.Path(dev + "/real_sg"), dev + "/scsi_generic:sg0");
    } else {
        tree.File(dev + "/block/sda/dev", "8:0\n");
        tree.File(dev + "/scsi_generic/sg0/dev", "21:0\n");
    }
    tree.File(dev + "/state", "running\n");
    // No case expects -1, so a match shows that both numbers were really written, the minor of 0
    // included.
    int major = -1, minor = -1;
    ASSERT_TRUE(HxUtility::Process_hctl_Entry(dev.c_str(), major, minor, c.sg));
    EXPECT_EQ(major, c.major);
    EXPECT_EQ(minor, c.minor);
}

INSTANTIATE_TEST_SUITE_P(Layouts, HctlEntryTest,
                         ::testing::Values(HctlLayout{"block_dir", false, false, 8, 0},
                                           HctlLayout{"sg_dir", true, false, 21, 0},
                                           HctlLayout{"block_link", false, true, 8, 0},
                                           HctlLayout{"sg_link", true, true, 21, 0}),
                         [](const ::testing::TestParamInfo<HctlLayout>& info) { return std::string(info.param.name); });

TEST(Sysfs, DeviceNameMatchesDevNodes) {
    TestTree tree;
    tree.File("/proc/mounts", "sysfs /sys sysfs rw 0 0\n");
    tree.File("/sys/bus/scsi/devices/2:0:0:0/block/sda/dev", "8:0\n");
    // This disk is known to sysfs but gets no node under /dev, so the lookup of LUN 1 below must
    // fail at the matching step. Host 3 fails earlier, having no sysfs entry.
    tree.File("/sys/bus/scsi/devices/2:0:0:1/block/sdb/dev", "8:16\n");
    tree.Dir("/dev");
    // Making a block node needs privileges that an ordinary user lacks, so the test is skipped
    // there instead of failing.
    if (mknod(tree.Path("/dev/sda").c_str(), S_IFBLK | 0600, makedev(8, 0)) != 0)
        GTEST_SKIP() << "device nodes cannot be made here";
    // A regular file among the nodes has to be passed over: the match is by device number, not by
    // name.
    tree.File("/dev/plain", "not a node");
    QarnStringT<char> path;
    EXPECT_TRUE(HxUtility::GetDeviceName(HCTL_INFO{2, 0, 0, 0}, path, false));
    EXPECT_STREQ(path.c_str(), "/dev/sda");
    EXPECT_FALSE(HxUtility::GetDeviceName(HCTL_INFO{2, 0, 0, 1}, path, false));
    EXPECT_FALSE(HxUtility::GetDeviceName(HCTL_INFO{3, 0, 0, 0}, path, false));
}

TEST(Sysfs, HctlListKeepsRunningDevices) {
    TestTree tree;
    const std::string port = "/sys/class/fc_remote_ports/rport-6:0-0/device";
    // Of the three devices only this one may be listed. The second is offline, the third has no
    // state file, and power is not an address of four numbers.
    tree.File(port + "/target6:0:0/6:0:0:0/state", "running\n");
    tree.File(port + "/target6:0:0/6:0:0:1/state", "offline\n");
    tree.Dir(port + "/target6:0:0/6:0:0:2");
    tree.Dir(port + "/target6:0:0/power");
    QarnStringT<char> dir(port.c_str()), prefix("target");
    std::list<HCTL_INFO> list;
    EXPECT_EQ(HxUtility::GetHctlList(dir, prefix, list), 0u);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list.front().host, 6u);
    EXPECT_EQ(list.front().lun, 0u);
    // The directory argument is also an output: it comes back extended by the target directory
    // that was found.
    EXPECT_STREQ(dir.c_str(), (port + "/target6:0:0").c_str());
    QarnStringT<char> none("/sys/none"), p2("target");
    EXPECT_EQ(HxUtility::GetHctlList(none, p2, list), 1u);
}

TEST(Sysfs, SpeedAndColonText) {
    struct Case {
        const char* line;
        bool ok;
        uint64_t mbps;
    } cases[] = {{"unknown\n", true, 0}, {"8 Gbit\n", true, 8000}, {"10 Gbit\n", true, 10000},
                 {"100 Mbit\n", true, 100}, {"8Gbit\n", false, 0}, {"\n", false, 0}};
    // "unknown" is a valid answer and reads as 0, while "8 Gbit" gives 8 * 1000 = 8000. Number and
    // unit must be apart, so "8Gbit" fails, and a failure leaves the 77 in place.
    for (const auto& c : cases) {
        TestTree tree;
        tree.File("/sys/class/fc_host/host6/speed", c.line);
        uint64_t mbps = 77;
        EXPECT_EQ(HxUtility::GetSpeed("/sys/class/fc_host/host6", "speed", mbps), c.ok) << c.line;
        EXPECT_EQ(mbps, c.ok ? c.mbps : 77u) << c.line;
    }
    // All four numbers are required, in the order host, channel, target and LUN; three of them are
    // refused.
    char good[] = "2:0:1:3", bad[] = "2:0:1";
    HCTL_INFO hctl;
    EXPECT_TRUE(HxUtility::parseColonStr(good, &hctl));
    EXPECT_EQ(hctl.target, 1u);
    EXPECT_EQ(hctl.lun, 3u);
    EXPECT_FALSE(HxUtility::parseColonStr(bad, &hctl));
}

TEST(Sysfs, DirectoryListingAndVirtualPorts) {
    TestTree tree;
    tree.File("/sys/class/fc_host/host6/device/vport-6:0-0/fc_vports/vport-6:0-0/port_name", "0x200002a7daa0b0c2\n");
    tree.Dir("/sys/class/fc_host/host6/device/Vport-6:0-1");
    tree.Dir("/sys/class/fc_host/host6/device/..hidden");
    std::list<QarnStringT<char>> names;
    // The filter ignores case, so vport-6:0-0 and Vport-6:0-1 both count and the hidden entry does
    // not.
    EXPECT_EQ(HxUtility::EnumerateDirectories("/sys/class/fc_host/host6/device", "vport", 4, names), 0);
    EXPECT_EQ(names.size(), 2u);
    EXPECT_NE(HxUtility::EnumerateDirectories("/sys/none", 4, names), 0);
    std::list<HBA_wwn> wwns;
    // An empty list of names succeeds and adds nothing, which is why one entry is expected after
    // the next call.
    EXPECT_TRUE(HxUtility::ReadPortInfo({}, "host6", wwns));
    EXPECT_TRUE(HxUtility::ReadPortInfo({"vport-6:0-0"}, "host6", wwns));
    ASSERT_EQ(wwns.size(), 1u);
    EXPECT_EQ(wwns.front().wwn[7], 0xc2);
    // One name without a readable port_name makes the whole call fail, even though the other one
    // can be read.
    EXPECT_FALSE(HxUtility::ReadPortInfo({"vport-6:0-0", "vport-6:0-1"}, "host6", wwns));
    DIR_INFO info;
    EXPECT_FALSE(HxUtility::Get_First_Directory("/sys/none", info));
    EXPECT_FALSE(HxUtility::Get_SG_Device("/sys/none", info));
    EXPECT_FALSE(HxUtility::Get_Non_SG_Devices("/sys/none", info));
}

// ---- sg3_utils readers through the real process road ------------------------------------------

class Sg3ToolsTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/qvu_model_bin_XXXXXX";
        bin_ = mkdtemp(pattern);
        // The sg_inq script chooses its recording by the end of its first argument: a path ending
        // in /sdb gets the type 10 one, other paths the disk.
        const std::string data = std::string(QVU_MODEL_TESTDATA) + "/sg3/";
        // Stand-ins print recorded output of the real tools for the device they are given.
        Script("sg_inq", "case \"$1\" in */sdb) cat '" + data + "sg_inq_type10.txt';; *) cat '" + data +
                             "sg_inq_disk.txt';; esac");
        // Any number of arguments but one ends in status 9. A device path that got split on its
        // way here would therefore fail the capacity test.
        Script("sg_readcap", "[ \"$#\" = 1 ] || exit 9; cat '" + data + "sg_readcap_disk.txt'");
        // The old values are copied into strings before setenv runs, as it may invalidate what
        // getenv returned. A null result becomes "", because a std::string cannot be built from
        // null.
        const char* old = getenv("QVU_SIM_BIN");
        oldSimBin_ = old ? old : "";
        const char* oldRoot = getenv("QVU_SYSROOT");
        oldRoot_ = oldRoot ? oldRoot : "";
        // Stand-ins make a simulated run, which has a root of its own: an empty one will do.
        setenv("QVU_SIM_BIN", bin_.c_str(), 1);
        setenv("QVU_SYSROOT", bin_.c_str(), 1);
    }
    void TearDown() override {
        setenv("QVU_SIM_BIN", oldSimBin_.c_str(), 1);
        setenv("QVU_SYSROOT", oldRoot_.c_str(), 1);
        std::filesystem::remove_all(bin_);
    }
    // The temporary stream is closed at the end of its statement, so the script is complete before
    // chmod adds the execute bits that a newly written file lacks.
    void Script(const std::string& name, const std::string& body) {
        const std::string path = bin_ + "/" + name;
        std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
        chmod(path.c_str(), 0755);
    }
    std::string bin_, oldSimBin_, oldRoot_;
};

TEST_F(Sg3ToolsTest, ReadsInquiryAndCapacity) {
    // Starting from a type that the recording does not contain shows that the call sets it.
    _SCSI_DEVICE_TYPE type = SCSI_DEVICE_PRINTER;
    EXPECT_EQ(HxUtility::GetDeviceType("/dev/sda", type), 0u);
    EXPECT_EQ(type, SCSI_DEVICE_DIRECT_ACCESS);
    EXPECT_EQ(HxUtility::GetDeviceType("/dev/sdb", type), 1u);
    QarnStringT<char> text;
    EXPECT_EQ(HxUtility::GetVendorID("/dev/sda", text), 0u);
    EXPECT_STREQ(text.c_str(), "QVSTOR");
    EXPECT_EQ(HxUtility::GetProductID("/dev/sda", text), 0u);
    EXPECT_STREQ(text.c_str(), "VIRTUAL-DISK");
    EXPECT_EQ(HxUtility::GetProductRevision("/dev/sda", text), 0u);
    EXPECT_STREQ(text.c_str(), "0001");
    uint64_t size = 0;
    // The semicolon and the blank belong to the device name. The sg_readcap script accepts exactly
    // one argument, so success here means that the name arrived whole.
    EXPECT_EQ(HxUtility::GetReadCapacity("/dev/sda; reboot", size), 0u);
    EXPECT_EQ(size, 70006u);
}

}  // namespace
