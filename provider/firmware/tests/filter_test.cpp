// The firmware-file filter: kinds and their format checks, version texts, supported chips,
// downgrade rules, and dump matching; the boot-code layout rule and the restore of a dump whose
// header the NIC lost.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "src/common/chips/ChipRows.h"
#include "provider/firmware/kv1/EngineCommands.h"
#include "provider/firmware/kv1/images/Signature.h"
#include "hxapi_sim.h"
#include "provider/firmware/kv1/filter/FilterDevices.h"
#include "provider/firmware/kv1/nvram/RegionCheck.h"
#include "provider/firmware/tests/selfboot_fixture.h"
#include "provider/firmware/tests/sim_nic.h"
#include "src/common/testing/temp_dir.h"

bool isOtherBootCodeDowngrade(unsigned nic, unsigned file);

namespace {

using kv1img::Image;

void PutLe(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

std::vector<uint8_t> Bytes(const char* magic, size_t n, size_t textAt = 0, const char* text = nullptr) {
    std::vector<uint8_t> b(n, 0);
    std::memcpy(b.data(), magic, 4);
    if (text) std::memcpy(&b[textAt], text, std::strlen(text) + 1);
    return b;
}

std::vector<uint8_t> Seg(const uint8_t tag[4], std::vector<uint8_t> data) {
    std::vector<uint8_t> h(20, 0);
    PutLe(h, 0, 0x669955AA);
    PutLe(h, 4, 2);
    std::memcpy(&h[8], tag, 4);
    PutLe(h, 16, static_cast<uint32_t>(data.size()));
    h.insert(h.end(), data.begin(), data.end());
    return h;
}

// A PCI Express boot agent: vendor data declaring the bus, version word 0x00010203.
std::vector<uint8_t> PcieAgent(uint16_t flags = 0x1800, uint16_t device = 0x2677) {
    std::vector<uint8_t> r(0x400, 0);
    r[0] = 0x55, r[1] = 0xAA, r[2] = 2;
    r[8] = 0x80;
    r[0x18] = 0x40;
    std::memcpy(&r[0x40], "PCIR", 4);
    r[0x46] = static_cast<uint8_t>(device), r[0x47] = static_cast<uint8_t>(device >> 8);
    r[0x50] = 2, r[0x55] = 0x80;
    r[0x80] = static_cast<uint8_t>(flags), r[0x81] = static_cast<uint8_t>(flags >> 8);
    PutLe(r, 0x80 + 0x1C, 0x00010203);
    return r;
}

Image LegacyNvram() {
    Image img(0x10000);
    img.BootCode(0x200, 0x1000, 3, 1);
    img.Put(0, 0x07, 0x1200, 0x100, false);
    img.b[0xA0] = 0x27;
    img.b[0xA1] = 0x81;
    img.Seal();
    return img;
}

TEST(Filter, KindsFormatChecksAndVersionTexts) {
    SimNic nic("Q268", LegacyNvram().b);
    const uint8_t boot[] = {0, 0, 'i', 'b'}, jvq[] = {0, 'j', 'v', 'q'};
    std::vector<uint8_t> bootData(0x60, 0);
    PutLe(bootData, 4, 0x20);
    std::memcpy(&bootData[0x20], "v2.7.1", 7);
    std::vector<uint8_t> ncsi = Bytes("KSX\x1A", 64, 8, "NCSI 1.4.2");
    ncsi[5] = 7;
    auto dash = ncsi, smash = ncsi;
    dash[5] = 6, smash[5] = 13;
    const struct {
        const char* name;
        eFwFileType kind;
        std::vector<uint8_t> file;
        int code;  // 0: valid
        const char* version;
    } cases[] = {
        {"legacy boot code", kBootCode, LegacyNvram().b, 0, "v3.1"},
        {"not boot code", kBootCode, std::vector<uint8_t>(64, 0x11), 75, nullptr},
        {"word-swapped self-boot", kBootCode, std::vector<uint8_t>{0xA5, 0, 0x20, 0xA5}, 75, nullptr},
        {"self-boot II on an NVRAM NIC", kBootCode, std::vector<uint8_t>{0, 0, 0, 0xB5}, 75, nullptr},
        {"PCI Express agent", kXrb, PcieAgent(), 0, "v1.2.3"},
        {"agent for conventional PCI", kXrb, PcieAgent(0x0800), 69, nullptr},
        {"PCI Express agent of another device", kXrb, PcieAgent(0x1800, 0x2645), 69, nullptr},
        {"ASF", kAsf, Bytes("ASF\x1A", 32, 12, "QARN ASF 2.10"), 0, "QARN ASF 2.10"},
        {"not ASF", kAsf, Bytes("ASX\x1A", 32), 36, nullptr},
        {"IPMI", kIpmi, Bytes("ASF\x1A", 32, 12, "ASFIPMI 1.05"), 0, "ASFIPMI 1.05"},
        {"ASF as IPMI", kIpmi, Bytes("ASF\x1A", 32, 12, "QARN ASF 2.10"), 68, nullptr},
        {"management", kMgmt, Bytes("KSX\x1A", 32), 0, nullptr},
        {"not management", kMgmt, Bytes("KSY\x1A", 32), 68, nullptr},
        {"NCSI", kNcsi, ncsi, 0, "NCSI 1.4.2"},
        {"DASH", kDash, dash, 0, "NCSI 1.4.2"},
        {"SMASH", kSmash, smash, 0, "NCSI 1.4.2"},
        {"DASH as NCSI", kNcsi, dash, 68, nullptr},
        {"RZP", kRzp, Bytes("RZP\x1A", 48, 12, "RZP 1.05"), 0, "RZP 1.05"},
        {"not RZP", kRzp, Bytes("RZQ\x1A", 48), 68, nullptr},
        {"iSCSI", kIscsi, Seg(boot, bootData), 0, "v2.7.1"},
        {"bare iSCSI code", kIscsi, std::vector<uint8_t>{0, 0, 'i', 'b', 0}, 0, nullptr},
        {"iSCSI header past the end", kIscsi, [&] { auto s = Seg(boot, bootData); s.resize(30); return s; }(), 67, nullptr},
        {"dump", kDump, LegacyNvram().b, 0, nullptr},
        {"not a dump", kDump, std::vector<uint8_t>(64, 0), 77, nullptr},
        {"JVQ", kJvq, Seg(jvq, std::vector<uint8_t>(32, 1)), 0, nullptr},
        {"JVQ with an iSCSI segment", kJvq, Seg(boot, bootData), 121, nullptr},
        {"no kind", kUnknown, std::vector<uint8_t>(4, 0), 78, nullptr},
        {"any NIC", kQarn, std::vector<uint8_t>(4, 0), 0, nullptr},
    };
    for (const auto& c : cases) {
        FilterDevices f(reinterpret_cast<const char*>(c.file.data()), static_cast<unsigned>(c.file.size()), c.kind);
        EXPECT_EQ(f.isValid(), c.code == 0) << c.name;
        EXPECT_EQ(f.errorCode(), c.code) << c.name;
        char text[kFwVersionText] = "unchanged";
        EXPECT_EQ(f.isValid() && f.getFwFileVerStr(text), c.version != nullptr) << c.name;
        if (c.version) {
            EXPECT_STREQ(text, c.version) << c.name;
        }
    }
    // Version texts are bounded by the caller's buffer.
    const auto asf = Bytes("ASF\x1A", 32, 12, "QARN ASF 2.10");
    FilterDevices f(reinterpret_cast<const char*>(asf.data()), 32, kAsf);
    char small[5];
    ASSERT_TRUE(f.getFwFileVerStr(small, sizeof small));
    EXPECT_STREQ(small, "QARN");
    // A name that does not exist is a read failure; a name too long to hold is refused whole.
    EXPECT_EQ(FilterDevices("/no/such/file", kBootCode).errorCode(), 13);
    EXPECT_EQ(FilterDevices(std::string(600, 'x').c_str(), kBootCode).errorCode(), 2);
}

TEST(Filter, SupportedChipsAndDowngradeRules) {
    const struct {
        uint32_t code;
        bool supported;
    } chips[] = {{0x0, true}, {0xC, true}, {0xD, false}, {hxchip::ChipRowByName("Q268")->code, true},
                 {hxchip::ChipRowByName("Q638")->code, false}, {hxchip::ChipRowByName("Q923")->code, true}};
    for (const auto& c : chips) {
        _HX_ADAPTER_INFO_EX a{};
        a.upper_misc_host_ctrl_reg = c.code << 12;
        EXPECT_EQ(FilterDevices::isDeviceSupported(a), c.supported) << std::hex << c.code;
    }
    // Legacy boot code: major in the low byte, minor in the high byte.
    const struct {
        unsigned nic, file;
        bool downgrade;
    } legacy[] = {{0x0103, 0x0103, true}, {0x0103, 0x0203, false}, {0x0203, 0x0103, true},
                  {0x0003, 0x0004, false}, {0x0904, 0x0103, true}};
    for (const auto& c : legacy) EXPECT_EQ(isOtherBootCodeDowngrade(c.nic, c.file), c.downgrade) << std::hex << c.nic;
    // Self-boot revisions: minor in byte 0, major in bits 0-2 and build in bits 3-7 of byte 1.
    const struct {
        uint8_t nic[2], file[2];
        bool downgrade;
    } selfboot[] = {{{5, 0x01}, {5, 0x01}, true},  {{5, 0x01}, {5, 0x09}, false}, {{5, 0x09}, {5, 0x01}, true},
                    {{4, 0x01}, {5, 0x01}, false}, {{5, 0x02}, {9, 0x01}, true}};
    for (const auto& c : selfboot) EXPECT_EQ(FilterDevices::isSelfBootDowngrade(c.nic, c.file), c.downgrade);
}

// The table's boot-code row end to end: a legacy file against the NIC's revision word at 0x96
// (major in the low byte), read through the filter; kinds without a rule are refused.
TEST(Filter, BootCodeRowReadsBothSidesThroughTheTable) {
    const struct {
        uint8_t nicMajor, nicMinor, fileMajor, fileMinor;
        bool downgrade;
    } rows[] = {{3, 1, 3, 1, true}, {3, 1, 3, 2, false}, {3, 1, 4, 0, false}, {4, 0, 3, 9, true}};
    for (const auto& r : rows) {
        Image nicImage = LegacyNvram();
        nicImage.b[0x96] = r.nicMajor, nicImage.b[0x97] = r.nicMinor;
        nicImage.Seal();
        SimNic nic("Q268", nicImage.b);
        Image file = LegacyNvram();
        file.b[0x96] = r.fileMajor, file.b[0x97] = r.fileMinor;
        file.Seal();
        FilterDevices f(reinterpret_cast<const char*>(file.b.data()), static_cast<unsigned>(file.b.size()), kBootCode);
        bool downgrade = !r.downgrade;
        ASSERT_TRUE(f.isBootCodeDowngrade(downgrade)) << f.errorCode();
        EXPECT_EQ(downgrade, r.downgrade) << int{r.nicMajor} << "." << int{r.nicMinor};
    }
    SimNic nic("Q268", LegacyNvram().b);
    const std::vector<uint8_t> tiny(0x40, 0);
    FilterDevices f(reinterpret_cast<const char*>(tiny.data()), static_cast<unsigned>(tiny.size()), kBootCode);
    bool downgrade = false;
    EXPECT_FALSE(f.isBootCodeDowngrade(downgrade));
    EXPECT_EQ(f.errorCode(), 75);
    FilterDevices dump(reinterpret_cast<const char*>(LegacyNvram().b.data()), 0x10000, kDump);
    EXPECT_FALSE(dump.isDowngrade(kDump, downgrade));
    EXPECT_EQ(dump.errorCode(), kBadFileFormat);
}

// A legacy part with management firmware images of types 1-3 (and the configuration table,
// type 4, when `cfg`); the text opens the first image (ASF) or the third (RZP).
Image WithMgmtFirmware(const char* text, bool rzp, bool cfg) {
    Image img = LegacyNvram();
    for (uint8_t t = 1; t <= (cfg ? 4 : 3); ++t) img.Put(t, t, 0x1300 + 0x100u * t, 0x40, false);
    std::memcpy(&img.b[rzp ? 0x1600 : 0x1400], text, std::strlen(text) + 1);
    if (cfg) img.b[0x1700] = 5;
    img.Seal();
    return img;
}

TEST(Filter, AsfAndRzpDowngradeRowByRow) {
    struct Case {
        const char* what;
        const char* nvramText;
        bool rzp, cfg;
        const char* magic;
        uint8_t kind;  // byte 9: 2 and 3 are IPMI files
        const char* fileText;
        bool answered, downgrade;
        int code;
    };
    const Case cases[] = {
        {"asf newer", "ASF 2.05", false, true, "ASF\x1A", 1, "ASF v2.06", true, false, 0},
        {"asf same", "ASF 2.05", false, true, "ASF\x1A", 1, "ASF v2.05", true, true, 0},
        {"asf older", "ASF 2.05", false, true, "ASF\x1A", 1, "ASF v1.99", true, true, 0},
        {"asf major", "ASF 2.05", false, true, "ASF\x1A", 1, "ASF v3.00", true, false, 0},
        {"ipmi file on asf", "ASF 2.05", false, true, "ASF\x1A", 2, "IPMI v2.10", false, false, 80},
        {"ipmi on ipmi", "ASFIPMI 3.10", false, true, "ASF\x1A", 3, "IPMI v3.11", true, false, 0},
        {"asf file on ipmi", "ASFIPMI 3.10", false, true, "ASF\x1A", 1, "ASF v3.11", false, false, 80},
        {"not an asf file", "ASF 2.05", false, true, "RZP\x1A", 1, "ASF v2.06", false, false, 36},
        {"no table", "ASF 2.05", false, false, "ASF\x1A", 1, "ASF v2.06", false, false, 0},
        {"rzp newer", "RZP 1.05", true, false, "RZP\x1A", 0, "RZP v1.06", true, false, 0},
        {"rzp same", "RZP 1.05", true, false, "RZP\x1A", 0, "RZP v1.05", true, true, 0},
        {"rzp older", "RZP 1.05", true, false, "RZP\x1A", 0, "RZP v0.99", true, true, 0},
        {"not an rzp file", "RZP 1.05", true, false, "ASF\x1A", 0, "RZP v1.06", false, false, 68},
        {"rzp version unknown", "RZP none", true, false, "RZP\x1A", 0, "RZP v1.06", false, false, 65},
    };
    for (const auto& c : cases) {
        SimNic nic("Q386", WithMgmtFirmware(c.nvramText, c.rzp, c.cfg).b);  // ASF and management-port firmware
        const unsigned probeWrites = Writes();  // the part's size probe
        std::vector<uint8_t> file = Bytes(c.magic, 0x100, 12, c.fileText);
        file[9] = c.kind;
        const bool rzpFile = std::string(c.what).find("rzp") != std::string::npos;
        FilterDevices f(reinterpret_cast<const char*>(file.data()), static_cast<unsigned>(file.size()),
                        rzpFile ? kRzp : kAsf);
        bool downgrade = false;
        const bool answered = rzpFile ? f.isRZPVersionDowngrade(downgrade) : f.isASFVersionDowngrade(downgrade);
        EXPECT_EQ(answered, c.answered) << c.what;
        EXPECT_EQ(downgrade, c.downgrade) << c.what;
        if (!answered) {
            EXPECT_EQ(f.errorCode(), c.code) << c.what;
        }
        EXPECT_EQ(Writes(), probeWrites) << c.what;
    }
    // A chip without management-port firmware support never answers the RZP question.
    SimNic nic("Q268", WithMgmtFirmware("RZP 1.05", true, false).b);
    std::vector<uint8_t> file = Bytes("RZP\x1A", 0x100, 12, "RZP v1.06");
    FilterDevices f(reinterpret_cast<const char*>(file.data()), static_cast<unsigned>(file.size()), kRzp);
    bool downgrade = false;
    EXPECT_FALSE(f.isRZPVersionDowngrade(downgrade));
    EXPECT_EQ(f.errorCode(), 64);
}

// The NIC and dumps differing from it in one directory image.
Image WithEntry(Image img, int slot, uint8_t type, uint32_t offset) {
    img.Put(slot, type, offset, 0x100, true);
    img.Seal();
    return img;
}

TEST(Filter, DumpsMustHoldTheNicsImages) {
    const Image nicImage = WithEntry(LegacyNvram(), 1, 0x09, 0x1400);
    const struct {
        const char* name;
        Image dump;
        bool valid;
        int code;
    } cases[] = {
        {"the NIC's own", nicImage, true, 0},
        {"boot agent only in the dump", WithEntry(nicImage, 2, 0x00, 0x1600), false, 81},
        {"iSCSI boot missing from the dump", LegacyNvram(), false, 84},
        {"ASF configuration only in the dump", WithEntry(nicImage, 2, 0x04, 0x1600), false, 85},
        {"management code only in the dump", WithEntry(nicImage, 2, 0x0D, 0x1600), false, 80},
        {"another size", [&] { Image i = nicImage; i.b.resize(0x8000); return i; }(), false, 19},
    };
    for (const auto& c : cases) {
        SimNic nic("Q268", nicImage.b);
        FilterDevices f(reinterpret_cast<const char*>(c.dump.b.data()), static_cast<unsigned>(c.dump.b.size()), kDump);
        ASSERT_TRUE(f.isValid()) << c.name;
        EXPECT_EQ(f.isDumpValidForDevice(0u), c.valid) << c.name << nic.Text();
        EXPECT_EQ(f.errorCode(), c.code) << c.name;
    }
    // An iSCSI boot image only in the dump may be added on this chip.
    SimNic nic("Q268", LegacyNvram().b);
    FilterDevices f(reinterpret_cast<const char*>(nicImage.b.data()), static_cast<unsigned>(nicImage.b.size()), kDump);
    EXPECT_TRUE(f.isDumpValidForDevice(0u)) << nic.Text();
    std::vector<unsigned> devices;
    EXPECT_TRUE(f.getDumpSupportedDevList(devices));
    EXPECT_EQ(devices, std::vector<unsigned>{0});
    EXPECT_FALSE(f.isDumpValidForDevice(1u));
    EXPECT_EQ(f.errorCode(), 7);
}

std::vector<uint8_t> ReadAll(const std::string& p) { return ReadBytes(p); }

// A NIC whose header no longer reads is restored whole from a dump whose own header holds,
// whether or not the write that tore it was seen to fail; a dump with a torn header is refused.
TEST(Restore, DumpRestoresANicWhoseHeaderNoLongerReads) {
    const Image before = LegacyNvram();
    Image tornDump = before;
    tornDump.b[0x10] ^= 0xFF;  // bootstrap CRC
    const struct {
        const char* what;
        bool failedMark;
        const Image* dump;
        int code;
    } cases[] = {
        {"a failed write", true, &before, 0},
        {"a write that passed but tore the header", false, &before, 0},
        {"a dump whose header is torn too", false, &tornDump, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SimNic nic("Q268", before.b);
        const std::string dump = nic.root() + "/dump.bin";
        SimNic::Write(dump, c.dump->b);
        // A write into the header that stopped half way.
        uint32_t torn[4] = {0xFFFFFFFF, 0x12345678, 0, 0};
        ASSERT_EQ(HxapiWriteFirmware(nic.handle(), 0, torn, 4, Kv1AccessKey()), 0u);
        const std::vector<uint8_t> broken = nic.Part();
        gNicInfo.nvram_info_cached = 0;
        gNicInfo.update_failed = c.failedMark;
        Words r{{"restorenvram", dump}};
        EXPECT_EQ(r.Cmd(CmdRestoreNvram), c.code) << nic.Text();
        EXPECT_EQ(nic.Part(), c.code ? broken : before.b);
    }
}

// The NIC's PCI VPD is its board's, as its MAC addresses are: a restore keeps the NIC's area whole
// (every field and its check byte) whatever VPD the dump carries. An area of the NIC that does not
// hold (none written, or a byte of it changed) is the dump's.
TEST(Restore, KeepsTheNicsVpdAreaWhileItHolds) {
    auto withVpd = [](const char* serial) {
        Image img = LegacyNvram();
        img.Vpd("Kestrun Barvind 1Gb 2-port Adapter", {{"PN", "KV1-2P-001"}, {"EC", "A02"}, {"SN", serial}});
        return img;
    };
    const Image own = withVpd("KS1A2B3C4D"), dump = withVpd("KS9Z8Y7X6W");
    Image changed = own;
    changed.b[0x105] ^= 0x01;  // a letter of the identifier string: the area's sum no longer holds
    const struct {
        const char* what;
        const Image* nic;
        bool kept;
    } cases[] = {
        {"the NIC's own", &own, true},
        {"a byte of the NIC's changed", &changed, false},
        {"none on the NIC", nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Image nicImage = c.nic ? *c.nic : LegacyNvram();
        SimNic nic("Q268", nicImage.b);
        const std::string path = nic.root() + "/dump.bin";
        SimNic::Write(path, dump.b);
        Words r{{"restorenvram", path}};
        ASSERT_EQ(r.Cmd(CmdRestoreNvram), 0) << nic.Text();
        std::vector<uint8_t> want = dump.b;
        if (c.kept) std::copy(nicImage.b.begin() + 0x100, nicImage.b.begin() + 0x200, want.begin() + 0x100);
        EXPECT_EQ(nic.Part(), want);
    }
}

// A self-boot NIC keeps its board data through a restore as a legacy one does, whatever the dump
// carries: its MAC address (software and hardware self-boot) and its VPD (the hardware header's
// words 8-39), while the rest of the dump (here its firmware version) is written.
TEST(Restore, ASelfBootNicKeepsItsAddressAndVpd) {
    constexpr size_t kPart = 0x800;
    const uint8_t ownMac[6] = {0x02, 0xA7, 0xC3, 0x10, 0x16, 0x01}, otherMac[6] = {0x02, 0xA7, 0xC3, 0x10, 0x17, 0x41};
    auto padded = [](std::vector<uint8_t> b) {
        b.resize(kPart, 0xFF);
        return b;
    };
    {
        SCOPED_TRACE("software self-boot");
        sbfix::Sb own;
        own.deviceId = 0x1641;
        own.sections = 0x83;
        std::memcpy(own.mac, ownMac, 6);
        sbfix::Sb dump = own;
        std::memcpy(dump.mac, otherMac, 6);
        dump.minor = 9;
        SimNic nic("Q392", padded(sbfix::ToNvram(own.Bytes())));
        const std::string path = nic.root() + "/dump.bin";
        SimNic::Write(path, padded(dump.Bytes()));
        Words r{{"restorenvram", path}};
        ASSERT_EQ(r.Cmd(CmdRestoreNvram), 0) << nic.Text();
        sbfix::Sb want = dump;
        std::memcpy(want.mac, ownMac, 6);
        const std::vector<uint8_t> wanted = sbfix::ToNvram(want.Bytes()), part = nic.Part();
        EXPECT_TRUE(std::equal(wanted.begin(), wanted.end(), part.begin())) << nic.Text();
    }
    {
        SCOPED_TRACE("hardware self-boot");
        sbfix::Hw own;
        std::memcpy(own.mac, ownMac, 6);
        sbfix::Hw dump = own;
        std::memcpy(dump.mac, otherMac, 6);
        dump.minor = 9;
        dump.part = "PN-9999";
        SimNic nic("Q613", padded(sbfix::Hw::Nvram(own.Words())));
        const std::string path = nic.root() + "/dump.bin";
        SimNic::Write(path, padded(sbfix::Hw::Nvram(dump.Words())));
        Words r{{"restorenvram", path}};
        ASSERT_EQ(r.Cmd(CmdRestoreNvram), 0) << nic.Text();
        sbfix::Hw want = dump;
        std::memcpy(want.mac, ownMac, 6);
        want.part = own.part;
        const std::vector<uint8_t> wanted = sbfix::Hw::Nvram(want.Words()), part = nic.Part();
        EXPECT_TRUE(std::equal(wanted.begin(), wanted.end(), part.begin())) << nic.Text();
    }
}

// A 264-byte-page part (Kelvane strap 3) keeps the boot code's offset in its header in page
// form, 0x2F8 for 0x200, and so does its dump; a boot-code file keeps the plain offset.
Image Paged(Image img) {
    img.Be(0x0C, 0x2F8);
    img.Seal();
    return img;
}

// Whatever reads the offset from a dump in memory finds the boot code where it is: the region
// check, the dump's match with idmatch, and the restore, which keeps the NIC's user block (the
// NIC's NVRAM holds together) and writes the header back in page form.
TEST(Restore, DumpsOfPagedFlashNameTheBootCodeInPageForm) {
    const std::vector<std::pair<uint32_t, uint32_t>> paged = {{0x7014, hxchip::StrapBits(3)}};
    Image dump = Paged(LegacyNvram());
    {
        // The identities the part reports, as a dump of it holds them.
        SimNic probe("Q268", dump.b, paged);
        const HX_QARN_ADAPTER_INFO& q = gNicInfo.qarn_info.info;
        const std::pair<unsigned, unsigned> ids[] = {
            {0xA0, q.device_id}, {0xA2, q.vendor_id}, {0xA4, q.subsystem_id}, {0xA6, q.subsystem_vendor_id}};
        for (const auto& [at, id] : ids) dump.b[at] = static_cast<uint8_t>(id >> 8), dump.b[at + 1] = static_cast<uint8_t>(id);
        dump.Seal();
    }
    const struct {
        const char* what;
        bool pagedPart;
        const Image image;
        int result;
    } checks[] = {
        {"a dump of the paged part", true, dump, 1},
        {"a boot-code file on the paged part", true, LegacyNvram(), 1},
        {"the same words on a part without pages", false, dump, 0},
    };
    for (const auto& c : checks) {
        SimNic nic("Q268", c.image.b, c.pagedPart ? paged : decltype(paged){});
        EXPECT_EQ(EpromChksumInMem(c.image.b.data(), static_cast<unsigned>(c.image.b.size())), c.result)
            << c.what << nic.Text();
    }

    SimNic nic("Q268", dump.b, paged);
    FilterDevices f(reinterpret_cast<const char*>(dump.b.data()), static_cast<unsigned>(dump.b.size()), kDump);
    g_bIdMatchFlag = 1;
    EXPECT_TRUE(f.isDumpValidForDevice(0u)) << f.errorCode() << nic.Text();
    g_bIdMatchFlag = 0;

    const std::string path = nic.root() + "/dump.bin";
    SimNic::Write(path, dump.b);
    std::vector<uint32_t> user(0x40, 0x5A5A5A5A);  // the NIC's user block, changed since the dump
    ASSERT_EQ(HxapiWriteFirmware(nic.handle(), 0x1200, user.data(), 0x40, Kv1AccessKey()), 0u);
    const std::vector<uint8_t> now = nic.Part();
    Words r{{"restorenvram", path}};
    EXPECT_EQ(r.Cmd(CmdRestoreNvram), 0) << nic.Text();
    EXPECT_EQ(nic.Part(), now) << "the NIC's own content, header in page form and user block kept";
}

// The block at 0x200 the multi-SDID feature names is the manufacturing II block: every row of
// the families that keep it lists the feature, and no other row does.
TEST(ChipRowsData, MultiSdidRowsAreTheManufacturingTwoFamilies) {
    using hxchip::Family;
    unsigned count = 0;
    const hxchip::ChipRow* rows = hxchip::ChipRowsAll(&count);
    for (unsigned i = 0; i < count; ++i) {
        const Family f = rows[i].family;
        const bool block2 = f == Family::Fendrak || f == Family::Lumbrek || f == Family::Gorrim || f == Family::Zarnik;
        EXPECT_EQ((rows[i].features & hxchip::kFeatMultiSdid) != 0, block2) << rows[i].name;
    }
}

// Boot code for each Zarnik row (code from 0x28C behind the manufacturing II block) is upgraded,
// not refused with 108.
TEST(Upgrade, ZarnikBootCodeWithItsSignatureIsUpgraded) {
    const qvutest::TempDir folder("fwzk");
    const std::string dir = folder.path();
    ASSERT_TRUE(qvutest::Succeeds(
        {"openssl", "genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048", "-out", dir + "/k.pem"}));
    ASSERT_TRUE(qvutest::Succeeds({"openssl", "pkey", "-in", dir + "/k.pem", "-pubout", "-out", dir + "/p.pem"}));
    const auto pub = ReadAll(dir + "/p.pem");
    SetBootCodePublicKey(std::string(pub.begin(), pub.end()).c_str());
    // Signed code: body, signature over it, CRC word over both.
    auto code = [&](uint8_t seed) {
        std::vector<uint8_t> body(0x800);
        for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<uint8_t>(seed + i * 11);
        SimNic::Write(dir + "/body", body);
        EXPECT_TRUE(qvutest::Succeeds({"openssl", "dgst", "-sha1", "-sign", dir + "/k.pem", "-out", dir + "/sig", dir + "/body"}));
        const auto sig = ReadAll(dir + "/sig");
        body.insert(body.end(), sig.begin(), sig.end());
        body.resize(body.size() + 4);
        PutLe(body, body.size() - 4, static_cast<uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size() - 4))));
        return body;
    };
    auto image = [&](size_t size, uint8_t major, uint8_t minor, uint8_t seed) {
        Image img(size);
        const auto c = code(seed);
        img.BootCode(0x28C, static_cast<uint32_t>(c.size()), major, minor);
        std::copy(c.begin(), c.end(), img.b.begin() + 0x28C);
        img.b[0xA0] = 0x16;
        img.b[0xA1] = 0xC3;
        img.Seal(true);
        return img;
    };
    for (const char* row : {"Q913", "Q923", "Zarnik-A0", "Zarnik-B0"}) {
        SCOPED_TRACE(row);
        const uint32_t device = hxchip::ChipRowByName(row)->deviceId;
        auto forRow = [&](Image img) {
            img.b[0xA0] = static_cast<uint8_t>(device >> 8);
            img.b[0xA1] = static_cast<uint8_t>(device);
            img.Seal(true);
            return img;
        };
        Image nvram = image(0x40000, 3, 1, 1);
        nvram.Put(0, 0x07, 0x2000, 0x100, false);
        nvram = forRow(nvram);
        SimNic nic(row, nvram.b);
        ASSERT_EQ(gNicInfo.use_nvram, 1);
        const Image file = forRow(image(0x28C + 0x800 + 260, 3, 2, 9));
        const std::string path = nic.root() + "/bc.bin";
        SimNic::Write(path, file.b);
        Words r{{"upgrade", "-bc", path}};
        EXPECT_EQ(r.Cmd(CmdUpgfrm), 0) << nic.Text();
        const auto part = nic.Part();
        EXPECT_TRUE(std::equal(file.b.begin() + 0x28C, file.b.end(), part.begin() + 0x28C));
        EXPECT_EQ(part[0x97], 2);
        // the provider's road through fwengine, over the NVRAM as a file (of the Zarnik rows only
        // Q923's chip code is one the update serves)
        if (std::string(row) != "Q923") continue;
        SimNic::Write(dir + "/part.nvram", nvram.b);
        int exit = -1;
        const std::string out = RunTool("--nvram " + dir + "/part.nvram --chip " + row + " --bootcode-key " + dir +
                                            "/p.pem update -bc " + path + " " + dir + "/dump.bin",
                                        &exit);
        std::remove((dir + "/dump.bin").c_str());
        EXPECT_EQ(exit, 0) << out;
        EXPECT_NE(out.find("done: answer=0 code=0 "), std::string::npos) << out;
        EXPECT_EQ(ReadAll(dir + "/part.nvram"), part);
    }
    SetBootCodePublicKey(nullptr);
}

}  // namespace
