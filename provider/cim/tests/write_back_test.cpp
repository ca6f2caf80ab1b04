// A write-back writes only a dump of the NIC it is installed onto: the file's MAC addresses against
// the NIC's permanent ones, its VPD serial number where the NIC reports no MAC address, in each
// NVRAM form as it carries them (legacy, software and hardware self-boot); a self-boot image that
// names no NIC and a file of no known form are left to the engine's checks. Its copy is placed whole, and a refusal leaves none.
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "provider/cim/software/write_back.h"
#include "provider/firmware/tests/selfboot_fixture.h"
#include "provider/firmware/tools/kv1_image.h"
#include "src/common/testing/temp_dir.h"

namespace {

using software::DumpOwner;

// Bytes are copied by range, so the zero bytes inside an image stay in the string.
std::string Bytes(const kv1img::Image& img) { return std::string(img.b.begin(), img.b.end()); }

// The default host's NVRAM with the given MAC address bytes (the last of each field) and serial.
std::string Nvram(unsigned char port1, unsigned char port2, const std::string& serial) {
    // Each port's address field is eight bytes long, at 0x7C and 0xCC, so its last byte lies at
    // 0x7C + 7 = 0x83 and 0xCC + 7 = 0xD3. With 0x01 and 0x02 the image reads back as 02A7C3101601
    // and 02A7C3101602.
    kv1img::Image img = kv1img::DefaultHostImage();
    img.b[0x83] = port1;
    img.b[0xD3] = port2;
    img.Vpd("Kestrun Barvind 1Gb 2-port Adapter", {{"PN", "KV1-2P-001"}, {"EC", "A02"}, {"SN", serial}, {"MN", "f1a5"}});
    img.Seal();
    return Bytes(img);
}

// A NIC as the installation job would describe it. An empty `mac` or `serial` stands for a NIC
// that does not report one. `source` and `copy` stay unset here; the last test reads them back
// from the record of a placed copy and expects them still empty after refusals.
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
    EXPECT_EQ(id.form, software::DumpForm::Legacy);
    // Compared as a vector, so the order counts: port 1 first, each address as twelve upper-case
    // hex digits.
    EXPECT_EQ(id.macs, (std::vector<std::string>{"02A7C3101601", "02A7C3101602"}));
    EXPECT_EQ(id.serial, "KS1A2B3C4D");
    std::string noMacs = own;
    // Clears both address fields whole, in place, so later offsets do not move and the VPD serial
    // stays. The image is not sealed again, yet the case using it still expects the refusal about
    // addresses.
    for (const size_t at : {0x7Cu, 0xCCu}) noMacs.replace(at, 8, 8, '\0');
    // 64 KiB of one repeated byte, which matches no known NVRAM form.
    std::string random(0x10000, '\x5A');
    // Where the NIC has a MAC address, that alone decides: its own addresses pass with a foreign
    // serial, and foreign addresses are refused although the serial agrees. The serial counts once
    // the owner has no address, so the same foreign addresses then pass. The last case cuts the
    // dump to 0x1FF bytes, and is not refused here.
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
    // The whole refusal is compared, so a change of its wording, or of singular and plural, fails
    // here too.
    for (const auto& c : cases) EXPECT_EQ(software::NotThatNicsDump(c.file, c.owner), c.refusal) << c.name;
}

std::string Text(const std::vector<uint8_t>& b) { return std::string(b.begin(), b.end()); }

// A software self-boot file (words least significant byte first, as the engine dumps it) with
// port 0's address ending in `last`; revision 6 with the four ports' addresses ending in `last`
// and the next three.
std::string SoftwareSelfBoot(unsigned char last, bool fourPorts = false) {
    sbfix::Sb sb;
    const uint8_t mac[6] = {0x02, 0xA7, 0xC3, 0x10, 0x16, last};
    std::memcpy(sb.mac, mac, 6);
    // The revision has to be set before Bytes() builds the file from the fixture.
    if (fourPorts) sb.rev = 6;
    std::vector<uint8_t> b = sb.Bytes();
    // Ports 1 to 3 are patched into the finished bytes; with one port the loop never runs.
    for (unsigned port = 1; fourPorts && port < 4; ++port) {
        // The upper half of an address shares its word with other data in the low 16 bits, which
        // are kept. Port 2's word is 7 + 2 = 9, at byte 36, and its upper half becomes 0x02A7.
        const uint32_t high = sbfix::GetLe(b, 4 * (7 + port)) & 0xFFFF;
        sbfix::PutLe(b, 4 * (7 + port), high | 0x02A7u << 16);
        // The other four bytes fill a word of their own: for `last` 0x31, port 2 gets 0xC3101633
        // in word 15, at byte 60. The cast keeps the sum within one byte, so it cannot carry into
        // the rest of the address.
        sbfix::PutLe(b, 4 * (13 + port), 0xC3101600u | static_cast<uint8_t>(last + port));
    }
    return Text(b);
}

// A hardware self-boot header in NVRAM byte order with the address ending in `last` and, unless
// `serial` is null, its VPD carrying that serial number (none: no VPD at all).
std::string HardwareSelfBoot(unsigned char last, const char* serial) {
    sbfix::Hw hw;
    const uint8_t mac[6] = {0x02, 0xA7, 0xC3, 0x10, 0x16, last};
    std::memcpy(hw.mac, mac, 6);
    hw.vpd = serial != nullptr;
    std::vector<uint8_t> b = sbfix::Hw::Nvram(hw.Words());
    if (serial) {
        // The fixture's VPD with its part number's field renamed and refilled as the serial.
        const std::vector<uint8_t> area = sbfix::Vpd("Test NIC", serial);
        // The copy overwrites bytes already there and does not lengthen `b`, so the header from
        // Nvram() must have room for the area after byte 32.
        std::copy(area.begin(), area.end(), b.begin() + 32);
        // Three bytes come before the name and three after it, so the first field's two-letter
        // keyword is at 32 + 3 + 8 + 3 = 46.
        const size_t field = 32 + 3 + std::strlen("Test NIC") + 3;
        b[field] = 'S', b[field + 1] = 'N';
    }
    return Text(b);
}

TEST(WriteBack, ASelfBootDumpIsMatchedByWhatItCarries) {
    const DumpOwner nic = Owner("02A7C3101601", "02A7C3101602", "KS1A2B3C4D");
    const DumpOwner bySerial = Owner("", "", "KS1A2B3C4D");
    // The four-port case "its own at port 2" starts with addresses ending in 7F, 80, 81 and 82,
    // then turns port 2's into 02A7C3101602, so one match among four is enough. An image without
    // any address passes here, unlike a legacy dump with its addresses cleared. One that has an
    // address but no serial is refused when the NIC is known by its serial alone.
    const struct {
        const char* name;
        std::string file;
        DumpOwner owner;
        software::DumpForm form;
        const char* refusal;  // empty: written
    } cases[] = {
        {"software: its own", SoftwareSelfBoot(0x01), nic, software::DumpForm::SoftwareSelfBoot, ""},
        {"software: its second port's", SoftwareSelfBoot(0x02), nic, software::DumpForm::SoftwareSelfBoot, ""},
        {"software: another NIC's", SoftwareSelfBoot(0x31), nic, software::DumpForm::SoftwareSelfBoot,
         "it is not a dump of that NIC: it holds the MAC address 02A7C3101631, the NIC has the MAC addresses "
         "02A7C3101601 and 02A7C3101602"},
        {"software, four ports: another NIC's", SoftwareSelfBoot(0x31, true), nic, software::DumpForm::SoftwareSelfBoot,
         "it is not a dump of that NIC: it holds the MAC addresses 02A7C3101631, 02A7C3101632, 02A7C3101633 and "
         "02A7C3101634, the NIC has the MAC addresses 02A7C3101601 and 02A7C3101602"},
        {"software, four ports: its own at port 2", SoftwareSelfBoot(0x7F, true).replace(4 * 9 + 2, 2, "\xA7\x02")
                                                        .replace(4 * 15, 4, "\x02\x16\x10\xC3"),
         nic, software::DumpForm::SoftwareSelfBoot, ""},
        {"software: no address", SoftwareSelfBoot(0x00).replace(0, 2, 2, '\0').replace(4, 4, 4, '\0'), nic,
         software::DumpForm::SoftwareSelfBoot, ""},
        {"software: a NIC known by its serial", SoftwareSelfBoot(0x01), bySerial, software::DumpForm::SoftwareSelfBoot,
         "it is not a dump of that NIC: it holds no serial number, the NIC has the serial number KS1A2B3C4D"},
        {"hardware: its own", HardwareSelfBoot(0x01, "KS1A2B3C4D"), nic, software::DumpForm::HardwareSelfBoot, ""},
        {"hardware: another NIC's", HardwareSelfBoot(0x41, "KS9Z8Y7X6W"), nic, software::DumpForm::HardwareSelfBoot,
         "it is not a dump of that NIC: it holds the MAC address 02A7C3101641, the NIC has the MAC addresses "
         "02A7C3101601 and 02A7C3101602"},
        {"hardware: by serial", HardwareSelfBoot(0x41, "KS1A2B3C4D"), bySerial, software::DumpForm::HardwareSelfBoot, ""},
        {"hardware: another serial", HardwareSelfBoot(0x01, "KS9Z8Y7X6W"), bySerial,
         software::DumpForm::HardwareSelfBoot,
         "it is not a dump of that NIC: it holds the serial number KS9Z8Y7X6W, the NIC has the serial number KS1A2B3C4D"},
        {"hardware: no VPD, known by its serial", HardwareSelfBoot(0x01, nullptr), bySerial,
         software::DumpForm::HardwareSelfBoot,
         "it is not a dump of that NIC: it holds no serial number, the NIC has the serial number KS1A2B3C4D"},
        {"hardware: no address, no VPD", HardwareSelfBoot(0x00, nullptr).replace(18, 6, 6, '\0'), nic,
         software::DumpForm::HardwareSelfBoot, ""},
        {"hardware: nothing names the NIC", HardwareSelfBoot(0x01, nullptr), Owner("", "", ""),
         software::DumpForm::HardwareSelfBoot,
         "the NIC reports neither a permanent MAC address nor a serial number, so the file cannot be matched to it"},
        {"software: in NVRAM byte order (the engine refuses it)", Text(sbfix::ToNvram(sbfix::Sb{}.Bytes())), nic,
         software::DumpForm::Other, ""},
    };
    for (const auto& c : cases) {
        // The form is checked as well because an empty refusal is also what an unrecognised file
        // gets; without this a misread image could pass as a match.
        EXPECT_EQ(software::ReadDumpIdentity(c.file).form, c.form) << c.name;
        EXPECT_EQ(software::NotThatNicsDump(c.file, c.owner), c.refusal) << c.name;
    }
}

TEST(WriteBack, TheCopyIsPlacedWholeAndRecordedOrNotAtAll) {
    const qvutest::TempDir dir("qvu-write-back");
    const std::string dump = dir.path() + "/nvram_dump.bin", file = dir.path() + "/kept.bin";
    const std::string own = Nvram(0x01, 0x02, "KS1A2B3C4D");
    // The temporary stream closes at the end of the statement, so the file is complete before it
    // is read.
    std::ofstream(file, std::ios::binary) << own;
    DumpOwner owner = Owner("02A7C3101601", "02A7C3101602", "KS1A2B3C4D");
    EXPECT_EQ(software::PlaceWriteBackCopy(file, "tftp://127.0.0.1:69/kept.bin", dump, owner), "");
    std::ifstream in(dump, std::ios::binary);
    // Compared inside EXPECT_TRUE, so a mismatch does not print the whole binary image.
    EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(in), {}) == own);
    DumpOwner read;
    // Stops the test if the record is unreadable, since the fields checked next would mean
    // nothing.
    ASSERT_EQ(software::ReadOwner(dump, read), software::OwnerRecord::Readable);
    EXPECT_EQ(read.source, "tftp://127.0.0.1:69/kept.bin");
    EXPECT_EQ(read.copy, dump);
    struct stat st {};
    ASSERT_EQ(::stat(dump.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ::unlink(dump.c_str());
    // The record is separate from the copy, so both must go before the refusals below; otherwise
    // the final checks would find what the successful placement left.
    software::RemoveOwner(dump);

    // Same serial but another NIC's addresses, so the content is what gets this file refused.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << Nvram(0x11, 0x12, "KS1A2B3C4D");
    // A fresh owner, so that its empty fields at the end can be put down to the refused calls.
    DumpOwner other = Owner("02A7C3101601", "02A7C3101602", "KS1A2B3C4D");
    EXPECT_NE(software::PlaceWriteBackCopy(file, file, dump, other).find(file + " was refused: it is not a dump"), std::string::npos);
    EXPECT_NE(software::PlaceWriteBackCopy(dir.path() + "/gone.bin", "gone.bin", dump, other),
              "");
    // On Linux a folder can be opened for reading and fails only when read, which makes this a
    // different failure from the missing file above.
    EXPECT_NE(software::PlaceWriteBackCopy(dir.path(), "a folder", dump, other), "");
    struct stat none {};
    // Checked once after all three refusals: none of them may have left a copy or a record.
    EXPECT_NE(::stat(dump.c_str(), &none), 0);
    EXPECT_EQ(software::ReadOwner(dump, read), software::OwnerRecord::None);
    EXPECT_TRUE(other.copy.empty() && other.source.empty());
}

}  // namespace
