// A write-back writes only a dump of the NIC it is installed onto: the file's MAC addresses against
// the NIC's permanent ones, its VPD serial number where the NIC reports no MAC address; a file of
// another form is left to the engine's checks. Its copy is placed whole, and a refusal leaves none.
#include <sys/stat.h>

#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "provider/cim/software/write_back.h"
#include "provider/firmware/tools/kv1_image.h"
#include "src/common/testing/temp_dir.h"

namespace {

using software::DumpOwner;

std::string Bytes(const kv1img::Image& img) { return std::string(img.b.begin(), img.b.end()); }

// The default host's NVRAM with the given MAC address bytes (the last of each field) and serial.
std::string Nvram(unsigned char port1, unsigned char port2, const std::string& serial) {
    kv1img::Image img = kv1img::DefaultHostImage();
    img.b[0x83] = port1;
    img.b[0xD3] = port2;
    img.Vpd("Kestrun Barvind 1Gb 2-port Adapter", {{"PN", "KV1-2P-001"}, {"EC", "A02"}, {"SN", serial}, {"MN", "f1a5"}});
    img.Seal();
    return Bytes(img);
}

DumpOwner Owner(const std::string& mac, const std::string& others, const std::string& serial) {
    DumpOwner o;
    o.elementId = "2:0:0:vyx1nd";
    o.jobId = "QARN:ConcreteJob_SoftwareInstallationService_1";
    o.mac = mac;
    o.otherMacs = others;
    o.serial = serial;
    return o;
}

TEST(WriteBack, OnlyADumpOfThatNicIsWritten) {
    const std::string own = Nvram(0x01, 0x02, "KS1A2B3C4D");
    const software::DumpIdentity id = software::ReadDumpIdentity(own);
    EXPECT_TRUE(id.legacy);
    EXPECT_EQ(id.macs, (std::vector<std::string>{"02A7C3101601", "02A7C3101602"}));
    EXPECT_EQ(id.serial, "KS1A2B3C4D");
    std::string noMacs = own;
    for (const size_t at : {0x7Cu, 0xCCu}) noMacs.replace(at, 8, 8, '\0');
    std::string random(0x10000, '\x5A');
    const struct {
        const char* name;
        std::string file;
        DumpOwner owner;
        const char* refusal;  // empty: written
    } cases[] = {
        {"its own", own, Owner("02A7C3101601", "02A7C3101602", "KS1A2B3C4D"), ""},
        {"through its second function", own, Owner("02A7C3101602", "02A7C3101601", "KS1A2B3C4D"), ""},
        {"its own with another serial", Nvram(0x01, 0x02, "KS9Z8Y7X6W"), Owner("02A7C3101601", "", "KS1A2B3C4D"), ""},
        {"another NIC's", Nvram(0x11, 0x12, "KS1A2B3C4D"), Owner("02A7C3101601", "02A7C3101602", "KS1A2B3C4D"),
         "it is not a dump of that NIC: it holds the MAC addresses 02A7C3101611 and 02A7C3101612, the NIC has the MAC "
         "addresses 02A7C3101601 and 02A7C3101602"},
        {"no MAC address", noMacs, Owner("02A7C3101601", "", ""),
         "it is not a dump of that NIC: it holds no MAC address, the NIC has the MAC address 02A7C3101601"},
        {"by serial", Nvram(0x11, 0x12, "KS1A2B3C4D"), Owner("", "", "KS1A2B3C4D"), ""},
        {"another serial", Nvram(0x01, 0x02, "KS9Z8Y7X6W"), Owner("", "", "KS1A2B3C4D"),
         "it is not a dump of that NIC: it holds the serial number KS9Z8Y7X6W, the NIC has the serial number KS1A2B3C4D"},
        {"nothing names the NIC", own, Owner("", "", ""),
         "the NIC reports neither a permanent MAC address nor a serial number, so the file cannot be matched to it"},
        {"another form", random, Owner("02A7C3101601", "", ""), ""},
        {"shorter than a header", own.substr(0, 0x1FF), Owner("02A7C3101601", "", ""), ""},
    };
    for (const auto& c : cases) EXPECT_EQ(software::NotThatNicsDump(c.file, c.owner), c.refusal) << c.name;
}

TEST(WriteBack, TheCopyIsPlacedWholeAndRecordedOrNotAtAll) {
    const qvutest::TempDir dir("qvu-write-back");
    const std::string dump = dir.path() + "/nvram_dump.bin", file = dir.path() + "/kept.bin";
    const std::string own = Nvram(0x01, 0x02, "KS1A2B3C4D");
    std::ofstream(file, std::ios::binary) << own;
    DumpOwner owner = Owner("02A7C3101601", "02A7C3101602", "KS1A2B3C4D");
    EXPECT_EQ(software::PlaceWriteBackCopy(file, "tftp://127.0.0.1:69/kept.bin", dump, owner), "");
    std::ifstream in(dump, std::ios::binary);
    EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(in), {}) == own);
    DumpOwner read;
    ASSERT_EQ(software::ReadOwner(dump, read), software::OwnerRecord::Readable);
    EXPECT_EQ(read.source, "tftp://127.0.0.1:69/kept.bin");
    EXPECT_EQ(read.copy, dump);
    struct stat st {};
    ASSERT_EQ(::stat(dump.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ::unlink(dump.c_str());
    software::RemoveOwner(dump);

    std::ofstream(file, std::ios::binary | std::ios::trunc) << Nvram(0x11, 0x12, "KS1A2B3C4D");
    DumpOwner other = Owner("02A7C3101601", "02A7C3101602", "KS1A2B3C4D");
    EXPECT_NE(software::PlaceWriteBackCopy(file, file, dump, other).find(file + " was refused: it is not a dump"), std::string::npos);
    EXPECT_NE(software::PlaceWriteBackCopy(dir.path() + "/gone.bin", "gone.bin", dump, other),
              "");
    EXPECT_NE(software::PlaceWriteBackCopy(dir.path(), "a folder", dump, other), "");
    struct stat none {};
    EXPECT_NE(::stat(dump.c_str(), &none), 0);
    EXPECT_EQ(software::ReadOwner(dump, read), software::OwnerRecord::None);
    EXPECT_TRUE(other.copy.empty() && other.source.empty());
}

}  // namespace
