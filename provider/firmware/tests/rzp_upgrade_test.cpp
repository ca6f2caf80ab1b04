// Management-port firmware end to end through fwengine: the upgrade on the chip family that
// carries it, its version and record rules, its refusals (nothing written), and a write failure
// at every position restored from the dump the upgrade took.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "src/common/chips/ChipRows.h"
#include "provider/firmware/tools/kv1_image.h"
#include "provider/firmware/tests/sim_nic.h"

namespace rzp_upgrade {
namespace {

namespace fs = std::filesystem;
using kv1img::Image;

void PutLe(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// The "UCFG" record: magic, configuration version, reserved word, CRC of the first 12 bytes.
std::vector<uint8_t> Record(uint8_t cfgVersion) {
    std::vector<uint8_t> r(16, 0);
    std::memcpy(r.data(), "UCFG", 4);
    r[4] = cfgVersion;
    PutLe(r, 12, kv1img::Crc(r.data(), 12));
    return r;
}

// A Q386 part with boot code alone, on the family's flash without 264-byte pages (so offsets in
// the header are plain byte offsets); that flash needs boot code 3.27 or later.
Image Blank() {
    Image img(0x20000);
    img.BootCode(0x200, 0x1000, 3, 30);
    img.b[0xA0] = 0x16, img.b[0xA1] = 0x60;  // the chip's device ID, as a restore checks it
    img.Seal();
    return img;
}

// A Q386 part with management-port firmware of `version` (its three images, the text behind a
// jump as the images carry it) and a record of `cfgVersion`.
Image QuorvelWithRzp(const char* version, uint8_t cfgVersion) {
    Image img = Blank();
    const auto record = Record(cfgVersion);
    img.Entry(0, 0, 0x04, 16, 0x1400);
    std::memcpy(&img.b[0x1400], record.data(), record.size());
    img.Segmented(1, 0x01, 0x1600, 0x08000000, {{0x08000000, kv1img::AsfCode(version, 0x100, 0x11)}}, 0x08000000, 0x400000);
    img.Segmented(2, 0x02, 0x1800, 0x08000000, {{0x08000000, kv1img::AsfCode(version, 0x200, 0x22)}}, 0x08000000, 0);
    img.Segmented(3, 0x03, 0x1C00, 0x08000000, {{0x08000000, kv1img::AsfCode(version, 0x200, 0x33)}}, 0x08000000, 0);
    img.Seal();
    return img;
}

// The same part on the family's own strap, a flash with 264-byte pages: the header keeps the
// boot code's offset in page form (0x2F8 for 0x200).
Image Paged(Image img) {
    img.Be(0x0C, 0x2F8);
    img.Seal();
    return img;
}

// A segmented image whose code opens with a jump over the version text.
std::vector<uint8_t> SegImage(const char* text, uint8_t seed) {
    const auto code = kv1img::AsfCode(text, 0x180, seed);
    std::vector<uint8_t> f(76, 0);
    const uint8_t magic[] = {0x11, 0x10, 0x90, 0x45};
    std::memcpy(f.data(), magic, 4);
    PutLe(f, 12, 0x08000000);
    PutLe(f, 16, 76), PutLe(f, 20, 0x08000000), PutLe(f, 24, static_cast<uint32_t>(code.size()));
    f.insert(f.end(), code.begin(), code.end());
    return f;
}

// An RZP file: the header (magic, revision, configuration version, code type, device kind,
// media, version text, offsets of the type 1, 2 and 3 images), then the images.
struct RzpFile {
    const char* version = "RZP v1.06";
    uint8_t cfgVersion = 2, device = 4, media = 3;
    const char* magic = "RZP\x1A";
    uint32_t cpuaAt = 0;  // replaces the type-2 image's offset when set
    std::vector<uint8_t> Bytes() const {
        std::vector<uint8_t> f(52, 0);
        std::memcpy(f.data(), magic, 4);
        f[8] = cfgVersion, f[10] = device, f[11] = media;
        std::memcpy(&f[12], version, std::strlen(version));
        for (int i = 0; i < 3; ++i) {
            PutLe(f, 28 + 8 * i, static_cast<uint32_t>(f.size()));
            const auto img = SegImage(version, static_cast<uint8_t>(0x40 + 0x10 * i));
            PutLe(f, 32 + 8 * i, static_cast<uint32_t>(img.size()));
            f.insert(f.end(), img.begin(), img.end());
        }
        if (cpuaAt) PutLe(f, 36, cpuaAt);
        return f;
    }
};

class RzpTool : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/fwrzp-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    std::string Part(const Image& img) const {
        SimNic::Write(dir_ + "/part.nvram", img.b);
        return dir_ + "/part.nvram";
    }
    std::string File(const std::vector<uint8_t>& bytes, const char* name = "rzp.bin") const {
        SimNic::Write(dir_ + "/" + name, bytes);
        return dir_ + "/" + name;
    }
    std::vector<uint8_t> Now() const { return ReadBytes(dir_ + "/part.nvram"); }
    // A dump path not used yet: the engine never overwrites a dump.
    std::string Dump() { return dir_ + "/dump" + std::to_string(++dumps_); }
    std::string Run(const std::string& args, int* exit, const char* chip = "Q386") const {
        char reg[32];
        std::snprintf(reg, sizeof reg, "0x7014=0x%X", hxchip::StrapBits(strap_));
        return RunTool("--nvram " + dir_ + "/part.nvram --chip " + std::string(chip) + " --reg " + reg + " " + args,
                       exit);
    }
    std::string dir_;
    unsigned dumps_ = 0;
    unsigned strap_ = 14;  // 1 Mbit, not AT-paged
};

TEST_F(RzpTool, UpgradeAndVersionRules) {
    const Image nic = QuorvelWithRzp("RZP v1.05", 2);
    int exit = -1;
    Part(nic);
    std::string out = Run("regions", &exit);
    ASSERT_EQ(exit, 0) << "the fixture's regions hold\n" << out;

    // A newer file: the three images replaced, the record kept at the file's version.
    out = Run("upgrade -rzp " + File(RzpFile{}.Bytes()) + " " + Dump(), &exit);
    EXPECT_EQ(exit, 0) << out;
    EXPECT_NE(out.find("Current RZP Version: 1.05"), std::string::npos) << out;
    EXPECT_EQ(ReadBytes(dir_ + "/dump1"), nic.b) << "the dump holds the part as it was";
    const auto upgraded = Now();
    EXPECT_NE(upgraded, nic.b);
    out = Run("regions", &exit);
    EXPECT_EQ(exit, 0) << out;
    out = Run("upgrade -rzp " + File(RzpFile{}.Bytes()) + " " + Dump(), &exit);
    EXPECT_NE(out.find("Current RZP Version: 1.06"), std::string::npos) << out;
    EXPECT_NE(out.find("No downgrade!"), std::string::npos) << "the same version unforced" << out;
    EXPECT_EQ(Now(), upgraded);
    out = Run("upgrade -F -rzp " + File(RzpFile{}.Bytes()) + " " + Dump(), &exit);
    EXPECT_EQ(exit, 0) << "forced" << out;
    EXPECT_EQ(Now(), upgraded) << "the same images again";

    // A file of another configuration version moves the record to it.
    RzpFile cfg3;
    cfg3.version = "RZP v1.07", cfg3.cfgVersion = 3;
    out = Run("upgrade -rzp " + File(cfg3.Bytes()) + " " + Dump(), &exit);
    EXPECT_EQ(exit, 0) << out;
    out = Run("get 4 " + dir_ + "/record", &exit);
    EXPECT_EQ(exit, 0) << out;
    EXPECT_EQ(ReadBytes(dir_ + "/record"), Record(3));
    out = Run("regions", &exit);
    EXPECT_EQ(exit, 0) << out;
}

TEST_F(RzpTool, RefusalsWriteNothing) {
    RzpFile device5, media, magic, older, pastEnd, notAnImage;
    pastEnd.cpuaAt = 0x10000;
    notAnImage.cpuaAt = 12;  // the version text
    device5.device = 5;
    media.media = 1;  // a file for media type 4 only
    magic.magic = "ASF\x1A";
    older.version = "RZP v1.04";
    const struct {
        const char* what;
        Image nic;
        std::vector<uint8_t> file;
        const char* chip;
        int code;
        const char* text;
    } cases[] = {
        {"another device kind", QuorvelWithRzp("RZP v1.05", 2), device5.Bytes(), "Q386", 22,
         "Device Type: RZP is incompatible with this device. Q386/Q642/Q316 : 5\n"},
        {"another medium", QuorvelWithRzp("RZP v1.05", 2), media.Bytes(), "Q386", 22,
         "Media Type 1: RZP is incompatible with this device )\n"},
        {"not an RZP file", QuorvelWithRzp("RZP v1.05", 2), magic.Bytes(), "Q386", 26, "Invalid signature!\r\n"},
        {"an image past the file's end", QuorvelWithRzp("RZP v1.05", 2), pastEnd.Bytes(), "Q386", 26,
         "invalid file format!\r\n"},
        {"an offset at no image", QuorvelWithRzp("RZP v1.05", 2), notAnImage.Bytes(), "Q386", 26,
         "invalid file format!\r\n"},
        {"older, unforced", QuorvelWithRzp("RZP v1.05", 2), older.Bytes(), "Q386", 35, "No downgrade!\r\n"},
        {"a record of a later tool", QuorvelWithRzp("RZP v1.05", 4), RzpFile{}.Bytes(), "Q386", 66,
         "Please use the latest version of quillprog to program this version of RZP firmware.\n"},
        {"no management-port firmware on the NIC", Blank(), RzpFile{}.Bytes(), "Q386", 82, "Unsupported operation attempted. Will not proceed with RZP upgrade!.\r\n"},
        {"a chip outside the family", QuorvelWithRzp("RZP v1.05", 2), RzpFile{}.Bytes(), "Q268", 60,
         "N/A to this device.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Part(c.nic);
        int exit = -1;
        const std::string out = Run("upgrade -rzp " + File(c.file) + " " + Dump(), &exit, c.chip);
        EXPECT_NE(out.find("done: code=" + std::to_string(c.code) + " "), std::string::npos) << out;
        EXPECT_NE(out.find(c.text), std::string::npos) << out;
        EXPECT_EQ(Now(), c.nic.b);
    }
}

// Whichever write of the upgrade fails, the failure is answered and the dump it took first
// brings the part back byte for byte (the rollback an update runs after a failure), on plain
// and on AT-paged flash (the family's own strap 11).
TEST_F(RzpTool, AFailedWriteAtEveryPositionIsRestoredFromTheDump) {
    // A file of the NIC's own record version, and one of another, whose record write comes first.
    for (const auto& [strap, cfgVersion] : {std::pair{14u, 2}, {11u, 2}, {14u, 3}, {11u, 3}}) {
        SCOPED_TRACE("strap " + std::to_string(strap) + ", file of configuration version " + std::to_string(cfgVersion));
        strap_ = strap;
        const Image nic = strap == 11 ? Paged(QuorvelWithRzp("RZP v1.05", 2)) : QuorvelWithRzp("RZP v1.05", 2);
        RzpFile rzp;
        rzp.cfgVersion = static_cast<uint8_t>(cfgVersion);
        const std::string file = File(rzp.Bytes());
        Part(nic);
        int exit = -1;
        std::string out = Run("upgrade -F -rzp " + file + " " + Dump(), &exit);
        ASSERT_EQ(exit, 0) << out;
        const size_t at = out.find("writes=");
        ASSERT_NE(at, std::string::npos) << out;
        const unsigned writes = static_cast<unsigned>(std::stoul(out.substr(at + 7)));
        ASSERT_GT(writes, 6u) << "three erases and three images at least";
        for (unsigned n = 1; n <= writes; ++n) {
            SCOPED_TRACE("write " + std::to_string(n) + " of " + std::to_string(writes));
            Part(nic);
            const std::string dump = Dump();
            out = Run("--fail-write " + std::to_string(n) + " upgrade -F -rzp " + file + " " + dump, &exit);
            EXPECT_NE(exit, 0) << "a failed write is not reported as success\n" << out;
            EXPECT_EQ(ReadBytes(dump), nic.b);
            out = Run("restorenvram " + dump, &exit);
            EXPECT_EQ(exit, 0) << out;
            EXPECT_EQ(Now(), nic.b);
        }
    }
}

}  // namespace
}  // namespace rzp_upgrade
