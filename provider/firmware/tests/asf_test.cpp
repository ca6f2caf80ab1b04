// ASF configuration tables and the ASF/IPMI firmware programmers on simulated NICs: layouts,
// defaults and conversions checked against zlib's CRC-32, every refusal leaving the part as it was.
#include <gtest/gtest.h>
#include <zlib.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>

#include "provider/firmware/kv1/images/AsfTable.h"
#include "provider/firmware/kv1/nvram/ChipTests.h"
#include "provider/firmware/kv1/nvram/Directory.h"
#include "provider/firmware/kv1/EngineCommands.h"
#include "provider/firmware/kv1/images/ImageWriters.h"
#include "provider/firmware/kv1/Kv1Interface.h"
#include "provider/firmware/tests/sim_nic.h"
#include "src/common/testing/temp_dir.h"

namespace {

using kv1img::Image;

uint32_t ZCrc(const uint8_t* p, size_t n) { return static_cast<uint32_t>(crc32(0, p, static_cast<uInt>(n))); }
uint32_t LeAt(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t{p[3]} << 24; }
bool CrcHolds(const uint8_t* t, unsigned size) { return LeAt(t + size - 4) == ZCrc(t, size - 4); }

// A table of a version with recognisable settings (SMBus address, alerts, init data, keys).
std::vector<uint8_t> Table(unsigned version, uint8_t smbus = 0x64) {
    const unsigned size = version == 4 ? 436 : version == 5 ? 468 : 552;
    std::vector<uint8_t> t(size, 0);
    t[0] = static_cast<uint8_t>(version);
    t[1] = smbus;
    if (version == 6) t[2] = 0x02, t[3] = 0x28;
    for (unsigned i = 4; i < 232; ++i) t[i] = static_cast<uint8_t>(i * 3);
    t[18] = 2, t[19] = 12, t[116] = 1, t[117] = 4, t[173] = 3;  // counts within their limits
    const unsigned init = version == 4 ? 232 : 264;
    for (unsigned i = 0; i < 200; ++i) t[init + i] = static_cast<uint8_t>(0xA0 + i);
    if (version >= 5) std::memcpy(&t[232], "site7", 6);
    if (version == 6)
        for (unsigned i = 464; i < 548; ++i) t[i] = static_cast<uint8_t>(i);
    for (int i = 0; i < 4; ++i) t[size - 4 + i] = static_cast<uint8_t>(ZCrc(t.data(), size - 4) >> (8 * i));
    return t;
}

// A legacy part with boot code, the three ASF images (the INIT image opens with its version
// text) and, unless empty, the stored table; SMBus address `mfgSmbus` at 0xAB.
Image AsfNvram(const char* text, const std::vector<uint8_t>& table, uint8_t mfgSmbus = 0x64) {
    Image img(0x20000);
    img.BootCode(0x200, 0x1000, 3, 1);
    for (uint8_t t = 1; t <= 3; ++t) img.Put(t - 1, t, 0x1200 + 0x100u * t, 0x40, false);
    std::memset(&img.b[0x1300], 0, 0x40);
    std::memcpy(&img.b[0x1300], text, std::strlen(text) + 1);
    if (!table.empty()) {
        img.Entry(3, 0, 4, static_cast<uint32_t>((table.size() + 3) & ~3u), 0x1800);
        std::memcpy(&img.b[0x1800], table.data(), table.size());
    }
    img.b[0xAB] = mfgSmbus;
    img.Seal();
    return img;
}

// ASF files, image files and image sets from the test generator (asf_files.py), which lays them
// out from the file formats alone; each recipe is a file name and key=value words.
void Generate(const std::string& dir, const std::vector<std::string>& recipes) {
    std::vector<std::string> cmd{"/usr/bin/python3", std::string(FW_TESTS_DIR) + "/asf_files.py", dir};
    cmd.insert(cmd.end(), recipes.begin(), recipes.end());
    ASSERT_TRUE(qvutest::Succeeds(cmd));
}

// Q362 runs ASF firmware (device byte 5) once its device ID is one of the ASF list.
struct AsfNic : SimNic {
    explicit AsfNic(const Image& img, const char* chip = "Q362") : SimNic(chip, img.b) {
        gNicInfo.adapter_info.device_id = 0x2653;
        writes = Writes();
    }
    // The generated file `name` (the generator's key=value words) in the NIC's directory.
    std::string File(const std::string& recipe, const std::string& name = "asf.bin") {
        Generate(root(), {name + " " + recipe});
        return root() + "/" + name;
    }
    unsigned NewWrites() const { return Writes() - writes; }
    unsigned writes = 0;
};

TEST(AsfTable, SizesAndDefaults) {
    const struct {
        uint8_t b[4];
        int size;
    } sizes[] = {{{4, 0, 0x02, 0x28}, 436}, {{5, 0, 0xFF, 0xFF}, 468}, {{6, 0, 0x02, 0x28}, 552},
                 {{7, 0, 0x01, 0x00}, 256}, {{6, 0, 0, 0}, 0}};
    for (const auto& c : sizes) {
        EXPECT_EQ(asf_table_size(c.b), c.size) << int{c.b[0]};
        EXPECT_EQ(asf_chksum_offset(c.b), c.size - 4);
    }
    // Every default: its named fields, zero elsewhere, the CRC of zlib over the bytes before it.
    struct Field {
        unsigned at;
        uint8_t value;
    };
    const struct {
        void (*build)(unsigned char*);
        unsigned buffer, size;
        std::vector<Field> fields;
    } defaults[] = {
        {asf_default_data_struct_v4, 452, 436, {{0, 4}, {19, 12}, {117, 4}, {214, 10}, {215, 4}}},
        {asf_default_data_struct_v5, 488, 468,
         {{0, 5}, {19, 12}, {117, 4}, {214, 10}, {215, 4}, {232, 'p'}, {233, 'u'}, {234, 'b'}, {235, 'l'},
          {236, 'i'}, {237, 'c'}}},
        {asf_default_data_struct_v6, 552, 552,
         {{0, 6}, {2, 0x02}, {3, 0x28}, {19, 12}, {117, 4}, {188, 0x0C}, {209, 60}, {214, 10}, {215, 4},
          {232, 'p'}, {233, 'u'}, {234, 'b'}, {235, 'l'}, {236, 'i'}, {237, 'c'}, {546, 0x01}, {547, 0x2C}}},
    };
    for (const auto& d : defaults) {
        std::vector<uint8_t> buf(d.buffer, 0xEE);
        d.build(buf.data());
        std::vector<uint8_t> want(d.buffer, 0);
        for (const Field& f : d.fields) want[f.at] = f.value;
        for (int i = 0; i < 4; ++i)
            want[d.size - 4 + i] = static_cast<uint8_t>(ZCrc(want.data(), d.size - 4) >> (8 * i));
        EXPECT_EQ(buf, want) << "version " << d.size;
    }
}

TEST(AsfTable, ConversionsFromTheLibrarysView) {
    // The library's view: the version 6 layout whatever the stored version.
    auto view = [](unsigned version) {
        std::vector<uint8_t> v(1604, 0);
        const auto t = Table(version == 4 ? 5 : version);  // init data at 264 in the view
        std::memcpy(v.data(), t.data(), t.size() - 4);
        v[0] = static_cast<uint8_t>(version);
        if (version == 6) v[2] = 0x02, v[3] = 0x28;
        for (unsigned i = 464; i < 488; ++i) v[i] = 0x77;  // beyond the table: not carried to 552
        return v;
    };
    uint8_t out[552];
    struct Row {
        unsigned want, stored, length;
    };
    for (const Row r : {Row{5, 4, 468}, Row{5, 6, 468}, Row{6, 4, 552}, Row{6, 5, 552}, Row{4, 5, 436},
                        Row{4, 6, 436}, Row{5, 5, 0}, Row{4, 4, 0}, Row{6, 6, 0}}) {
        auto s = view(r.stored);
        ASSERT_EQ(asf::TableFromNic(s.data(), r.stored, r.want, out), r.length) << r.want << " from " << r.stored;
        if (!r.length) continue;
        SCOPED_TRACE(std::to_string(r.want) + " from " + std::to_string(r.stored));
        EXPECT_EQ(out[0], r.want);
        EXPECT_TRUE(CrcHolds(out, r.length));
        EXPECT_EQ(0, std::memcmp(out + 1, s.data() + 1, 1)) << "SMBus address kept";
        EXPECT_EQ(0, std::memcmp(out + 4, s.data() + 4, 228)) << "common settings kept";
        const unsigned init = r.want == 4 ? 232 : 264;
        EXPECT_EQ(0, std::memcmp(out + init, s.data() + 264, 200)) << "SMBus init data";
        if (r.stored == 4 && r.want != 4) {
            EXPECT_STREQ(reinterpret_cast<char*>(out + 232), "public");
        }
        if (r.want == 6) {
            EXPECT_EQ(out[2] << 8 | out[3], 552);
            if (r.stored == 5) {
                for (unsigned i = 464; i < 488; ++i) ASSERT_EQ(out[i], 0x77) << i;
                for (unsigned i = 488; i < 548; ++i) ASSERT_EQ(out[i], 0) << i;
            } else {
                for (unsigned i = 464; i < 548; ++i) ASSERT_EQ(out[i], 0) << i;
            }
        }
    }
    // A version 6 table smaller than 552 bytes is widened, its ASF 2.0 bytes kept.
    auto s = view(6);
    s[2] = 0x02, s[3] = 0x00;  // 512 bytes
    ASSERT_EQ(asf::TableFromNic(s.data(), 6, 6, out), 552u);
    EXPECT_EQ(0, std::memcmp(out + 464, s.data() + 464, 508 - 464));
    for (unsigned i = 508; i < 548; ++i) ASSERT_EQ(out[i], 0) << i;
}

TEST(AsfTable, StoredConversionsOnTheNic) {
    struct Case {
        const char* what;
        unsigned stored;  // 0: no table
        int want;
        unsigned size;    // written table, 0: nothing written
    };
    const Case cases[] = {
        {"5 to 6", 5, 6, 552}, {"6 to 5", 6, 5, 468}, {"4 replaced by 6", 4, 6, 552}, {"6 to 4", 6, 4, 436},
        {"absent, 4", 0, 4, 436}, {"absent, 5", 0, 5, 468}, {"4 kept", 4, 4, 0}, {"6 kept", 6, 6, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto before = c.stored ? Table(c.stored) : std::vector<uint8_t>{};
        AsfNic nic(AsfNvram("ASF 2.10", before));
        ASSERT_EQ(asf_UpdateCfgVersion(c.want), 0) << nic.Text();
        const auto t = EntryBytes(nic, 4);
        if (!c.size) {
            EXPECT_EQ(nic.NewWrites(), 0u);
            EXPECT_EQ(t, before);
            continue;
        }
        ASSERT_GE(t.size(), c.size);
        EXPECT_EQ(t[0], c.want);
        EXPECT_TRUE(CrcHolds(t.data(), c.size));
        if (c.stored == 5 && c.want == 6) {
            EXPECT_EQ(0, std::memcmp(t.data() + 4, before.data() + 4, 460));
            EXPECT_EQ(t[2] << 8 | t[3], 552);
            for (unsigned i = 464; i < 548; ++i) ASSERT_EQ(t[i], 0) << i;
        }
        if (c.stored == 6 && c.want == 5) {
            EXPECT_EQ(0, std::memcmp(t.data() + 1, before.data() + 1, 463)) << "the old size stays in bytes 2-3";
        }
        if (c.stored == 6 && c.want == 4) {
            EXPECT_EQ(0, std::memcmp(t.data() + 232, before.data() + 264, 200));
        }
        if (c.stored == 4) {
            EXPECT_EQ(t[1], 0) << "a version 4 table is replaced by the default";
        }
    }
}

TEST(AsfTable, ExpectedVersionAndSmbusSync) {
    const struct {
        const char* chip;
        const char* text;
        int version;
    } rows[] = {{"Q362", "ASF 2.00", 4},     {"Q362", "ASF 1.05", 4},     {"Q362", "ASF 2.10", 5},
                {"Q689", "ASF 2.10", 0},     {"Q689", "ASF 5.02", 5},     {"Q362", "ASF 5.02", 0},
                {"Q362", "ASF 6.01", 0},     {"Q362", "IPMILITE 2.05", 6}, {"Q362", "ASFIPMI 3.01", 6},
                {"Q362", "ipmilite 3.1", 5}};
    for (const auto& r : rows) {
        AsfNic nic(AsfNvram(r.text, Table(5)), r.chip);
        EXPECT_EQ(findasfcfgtablever(), r.version) << r.chip << " " << r.text;
    }
    {
        AsfNic nic(AsfNvram("ASF 2.10", {}));
        EXPECT_EQ(findasfcfgtablever(), 6) << "an image absent";
    }
    {  // The table's address wins and goes to the manufacturing block.
        AsfNic nic(AsfNvram("ASF 2.10", Table(5, 0x66), 0x64));
        EXPECT_EQ(util_syncSMBaddr(), 0);
        const auto part = nic.Part();
        EXPECT_EQ(part[0xAB], 0x66);
        EXPECT_EQ(LeAt(&part[0xFC]), ZCrc(&part[0x74], 0x88));
        EXPECT_TRUE(CrcHolds(EntryBytes(nic, 4).data(), 468));
    }
    {  // A zero table address takes the manufacturing block's.
        AsfNic nic(AsfNvram("ASF 2.10", Table(6, 0), 0x62));
        EXPECT_EQ(util_syncSMBaddr(), 0);
        const auto t = EntryBytes(nic, 4);
        EXPECT_EQ(t[1], 0x62);
        EXPECT_TRUE(CrcHolds(t.data(), 552));
        EXPECT_NE(nic.Text().find("Sync up SMB address"), std::string::npos);
    }
}

// Every refusal of the ASF file programmer, one row per check and per device row: its code and
// text, no write call, the part byte-identical.
TEST(AsfProgram, RefusalsWriteNothing) {
    struct Setup {
        const char* nvramText = "ASF 2.05";  // null: no ASF firmware on the NIC
        unsigned deviceId = 0x2653;          // in the ASF list only
        unsigned media = 0;                  // the NIC's media type, 4: fibre
        unsigned stored = 5;                 // the stored table's version
        void (*part)(Image&) = nullptr;
        const char* debug = "";
    };
    struct Case {
        const char* what;
        const char* chip;
        const char* recipe;  // the file's generator words; "missing": no file at the path
        int code;
        const char* text;
        Setup nic = {};
    };
    const Case cases[] = {
        {"chip without ASF", "Q613", "", 24, "ASF is not supported by the NIC!"},
        {"unreadable file", "Q362", "missing", 13, "Failed to read file"},
        {"boot code without directory", "Q362", "", 23, "ASF is not supported by the boot code firmware!",
         {.part = [](Image& i) { i.b[0x96] = 2, i.b[0x97] = 5, i.Seal(); }}},
        {"too big", "Q362", "pad=0x3F000", 42, "File is too big!"},
        {"signature", "Q362", "sig=4153461b", 26, "Invalid ASF signature!"},
        {"short header", "Q362", "cut=40", 26, "Invalid ASF signature!"},
        {"image beyond the file", "Q362", "cpub=0x4000", 26, "invalid file format!"},
        {"segment beyond the file", "Q362", "textoff=0x4000", 26, "invalid file format!"},
        {"fibre file on copper", "Q362", "media=1", 22, "Media type mismatch!"},
        {"copper file on fibre", "Q362", "media=0", 22, "Media type mismatch!", {.media = 4}},
        {"unknown kind", "Q362", "code=7", 22, "not a supported Management Firmware"},
        {"IPMI without pass-through", "Q362", "code=2", 22, "IPMI Passthrough is not supported on this device."},
        {"ASF outside the ASF list", "Q362", "code=0", 22, "ASF is not supported on this device.",
         {.deviceId = 0x2648}},
        {"no firmware on the NIC", "Q362", "", 85, "Will not proceed with ASF upgrade", {.nvramText = nullptr}},
        {"IPMI file over ASF firmware", "Q362", "code=2", 83, "Will not proceed with IPMI upgrade",
         {.deviceId = 0x2659}},
        {"ASF file over IPMI firmware", "Q362", "code=1", 85, "Will not proceed with ASF upgrade",
         {.nvramText = "IPMILITE 2.05", .deviceId = 0x2659}},
        // Device rows: the first whose chip test holds decides.
        {"Q386 row", "Q386", "device=5", 22, "Q386/Q642/Q316 : 5 : 0"},
        {"Q284ME row", "Q284ME", "device=5", 22, "Device Type: ASF is incompatible with this device. Q284ME : 5 : 0"},
        {"Q348 row", "Q348", "device=5", 22, "Device Type: ASF is incompatible with this device. Q284ME : 5 : 0"},
        {"Wenrow row", "Q493", "device=5", 22, "Management Firmware is incompatible", {.debug = "Q182: 5 : 0"}},
        {"Oxbrel row", "Q862", "device=8", 22, "Management Firmware is incompatible", {.debug = "Q943/Q614: 8 : 0"}},
        {"Oxbrel C0 row", "Oxbrel-C0", "device=9", 22, "Management Firmware is incompatible",
         {.debug = "Q328/Q839: 9 : 0"}},
        {"Kelvane row", "Q268", "device=4", 22, "Q619/Q382/Q438 : 4 : 0"},
        {"Pomvar row", "Q362", "device=4", 22, "Q619/Q382/Q438 : 4 : 0"},
        {"device 2 unconfirmed", "Q362", "device=2", 22, "Q619/Q382/Q438/Q923M : 2 : 0"},
        {"Q689 row", "Q689", "device=5", 22, "Q689 : 5 : 0"},
        {"every other chip", "Q632", "device=5", 22, "Q129/Q846/Q213 : 5 : 0"},
        {"same version", "Q362", "version=ASF_2.10", 35, "same or older version", {.nvramText = "ASF 2.10"}},
        {"older version", "Q362", "version=ASF_2.09", 35, "same or older version", {.nvramText = "ASF 2.10"}},
        {"stored table version", "Q362", "", 38, "", {.stored = 7}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Image img = AsfNvram(c.nic.nvramText ? c.nic.nvramText : "", Table(c.nic.stored));
        if (!c.nic.nvramText) {  // no ASF images at all
            for (int slot = 0; slot < 4; ++slot) img.Entry(slot, 0, 0, 0, 0);
            img.Seal();
        }
        if (c.nic.part) c.nic.part(img);
        AsfNic nic(img, c.chip);
        gNicInfo.adapter_info.device_id = c.nic.deviceId;
        gNicInfo.qarn_info.info.media_type = c.nic.media;
        const std::string recipe = c.recipe;
        const std::string path = recipe == "missing" ? nic.root() + "/missing.bin" : nic.File(recipe);
        const auto before = nic.Part();
        EXPECT_EQ(program_asf_code(path.c_str(), 0, 0), c.code) << nic.Text();
        EXPECT_NE(nic.Flagged(0x10100).find(c.text), std::string::npos) << nic.Flagged(0x10100);
        EXPECT_NE(nic.Text(Kv1Channel::Debug).find(c.nic.debug), std::string::npos) << nic.Text(Kv1Channel::Debug);
        EXPECT_EQ(nic.NewWrites(), 0u);
        EXPECT_EQ(nic.Part(), before);
    }
}

// The images as the directory writer lays out a segmented image: text, the gap up to the data
// segment filled with 0x55AA55AA, data, CRC word; the table converted or kept.
TEST(AsfProgram, WritesImagesAndConvertsTheTable) {
    const struct {
        const char* what;
        std::vector<uint8_t> stored;
        const char* recipe;
        int force;
        unsigned media;
        unsigned tableSize;
    } cases[] = {
        {"newer, table converted 5 to 6", Table(5), "cfg=6 version=ASF_2.11", 0, 0, 552},
        {"same version forced, table kept", Table(5), "cfg=5 version=ASF_2.10", 1, 0, 468},
        {"version 4 firmware gets a version 4 table", Table(6), "cfg=4 version=ASF_3.00", 0, 0, 436},
        {"media 2 on a fibre NIC", Table(5), "cfg=5 media=2 version=ASF_2.11", 0, 4, 468},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        AsfNic nic(AsfNvram("ASF 2.10", c.stored, 0));
        gNicInfo.qarn_info.info.media_type = c.media;
        const std::string path = nic.File(c.recipe);
        const auto file = ReadBytes(path);
        const uint8_t cfgVersion = file[8];
        ASSERT_EQ(program_asf_code(path.c_str(), 0, c.force), 0) << nic.Text();
        for (uint8_t type = 1; type <= 3; ++type) {
            const auto nv = EntryBytes(nic, type);
            const uint32_t at = LeAt(&file[28 + 8 * (type - 1)]);
            ASSERT_EQ(nv.size(), 0x124u) << int{type};
            EXPECT_EQ(0, std::memcmp(nv.data(), &file[at + 76], 0x80)) << int{type};
            for (unsigned i = 0x80; i < 0x100; i += 4) ASSERT_EQ(LeAt(&nv[i]), 0x55AA55AAu) << i;
            EXPECT_EQ(0, std::memcmp(&nv[0x100], &file[at + 76 + 0x80], 0x20)) << int{type};
            EXPECT_TRUE(CrcHolds(nv.data(), 0x124)) << int{type};
        }
        const auto t = EntryBytes(nic, 4);
        EXPECT_EQ(t[0], cfgVersion);
        EXPECT_TRUE(CrcHolds(t.data(), c.tableSize));
        EXPECT_EQ(t[1], 0x64) << "the table's SMBus address";
        EXPECT_EQ(nic.Part()[0xAB], 0x64) << "synchronised into the manufacturing block";
        EXPECT_EQ(FwKv1DirVerifyChecksum(nullptr, 0, 0), 0);
        const std::string out = nic.Text();
        const auto b = out.find("Erase ASF CPU B"), a = out.find("Erase ASF CPU A"), i = out.find("Erase ASF INIT");
        EXPECT_TRUE(b < a && a < i) << out;
    }
}

// The library's table for CmdAsfPrg, read from the part's own ASF_CFG image into the version
// 6 layout (as the management library reports it).
uint32_t gTableStatus = 0;
// The library's own failure statuses: any nonzero answer is a table it could not read.
constexpr uint32_t kLibNoAsfEntry = 57, kLibReadFailed = 4;
uint32_t TableFromPart(uint32_t, HX_ASF_TABLE* table) {
    if (gTableStatus) return gTableStatus;
    unsigned e[3];
    int index = 0;
    if (FwKv1DirFindEx(4, e, &index) != 0) return kLibNoAsfEntry;
    std::vector<uint8_t> t((e[1] & 0x3FFFFF) * 4);
    if (t.size() < 8 || kv1::NvRead(e[2], t.data(), static_cast<uint32_t>(t.size() / 4))) return kLibReadFailed;
    auto* b = reinterpret_cast<uint8_t*>(table);
    std::memcpy(b, t.data(), std::min<size_t>(t.size() - 4, 548));
    if (t[0] == 4) std::memmove(b + 264, b + 232, 200), std::memset(b + 232, 0, 32);
    table->fw_asfcfg_ver = t[0];
    return 0;
}

TEST(AsfImageSet, ChecksBeforeAnyChange) {
    AsfNic nic(AsfNvram("ASF 2.10", Table(5)));
    nic.table_.get_asf_table = TableFromPart;
    const std::string d = nic.root() + "/";
    Generate(nic.root(), {"s kind=set text=QARN_ASF_v2.11", "c.bin kind=image text=QARN_ASF_v2.1l",
                          "u.bin kind=image text=QARN_ASF_V2.11", "q kind=set text=Quill_2.11",
                          "n kind=set text=QARN_ASF_v2", "m.bin kind=image magic=00000000",
                          "t.bin kind=image textoff=0x1000", "q846-5 kind=set row=Q846 table=5",
                          "q846-4 kind=set row=Q846 table=4", "q846-6 kind=set row=Q846 table=6",
                          "q0xx-6 kind=set row=Q0xx table=6", "q128-5 kind=set row=Q128 table=5"});
    const std::string init = d + "s-init.bin", cpua = d + "s-cpua.bin";
    auto set = [&](const char* name) {
        return std::vector<std::string>{d + name + "-init.bin", d + name + "-cpua.bin", d + name + "-cpub.bin"};
    };
    const struct {
        std::vector<std::string> words;
        uint32_t tableStatus;
        int code;
        const char* text;
    } cases[] = {
        {{init, cpua, d + "c.bin"}, 0, 35, "Inconsistent version between images"},
        {{init, cpua, d + "u.bin"}, 0, 35, "Inconsistent version between images"},
        {set("q"), 0, 36, "Invalid version(Quill 2.11) of Talvenor ASF image!"},
        {set("n"), 0, 36, "Invalid version(QARN ASF v2) of Talvenor ASF image!"},
        {{init, cpua, d + "m.bin"}, 0, 26, "invalid file format"},
        {{init, cpua, d + "t.bin"}, 0, 26, "invalid file format"},
        {{init, cpua, "/nonexistent"}, 0, 13, "Failed to read file (/nonexistent) into memory!"},
        {set("s"), 5, 37, "Failed to read ASF tables from NIC!"},
        // Firmware for the table rows of other chips: not for this Pomvar NIC.
        {set("s"), 0, 35, "The device can not support QARN ASF v2.11!"},
        {set("q846-5"), 0, 35, "The device can not support QARN ASF v2.10!"},
        {set("q846-4"), 0, 35, "The device can not support QARN ASF v2.0!"},
        {set("q846-6"), 0, 35, "The device can not support IPMILITE v2.05!"},
        {set("q0xx-6"), 0, 35, "The device can not support QARN ASF v6.01!"},
        {set("q128-5"), 0, 35, "The device can not support QARN ASF v5.01!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        gTableStatus = c.tableStatus;
        Words w{{"asfprg"}};
        w.words.insert(w.words.end(), c.words.begin(), c.words.end());
        const auto before = nic.Part();
        nic.texts.clear();
        EXPECT_EQ(w.Cmd(CmdAsfPrg), c.code) << nic.Text();
        EXPECT_NE(nic.Text().find(c.text), std::string::npos) << nic.Text();
        EXPECT_EQ(nic.NewWrites(), 0u);
        EXPECT_EQ(nic.Part(), before);
    }
    gTableStatus = 0;
    // The text behind a jump (INIT) and at the segment's start (CPU A) read alike.
    for (const std::string& path : {init, cpua}) {
        char version[17] = {};
        EXPECT_EQ(AsfValidateImage(0, path.c_str(), version), 0);
        EXPECT_STREQ(version, "QARN ASF v2.11");
    }
}

// The NIC-level refusals of the image-set command come before any file is read.
TEST(AsfImageSet, NicRefusalsWriteNothing) {
    const struct {
        const char* what;
        const char* chip;
        const char* nvramText;  // null: no ASF firmware
        unsigned stored;
        int code;
        const char* text;
        uint8_t bootMinor = 1;  // boot code 3.x; 2.5 and older keep no directory
    } cases[] = {
        {"chip without ASF", "Q613", "ASF 2.10", 5, 24, "ASF is not supported by the NIC!"},
        {"boot code without directory", "Q362", "ASF 2.10", 5, 23, "ASF is not supported by the boot code firmware!",
         5},
        {"no ASF firmware", "Q362", nullptr, 5, 85, "Will not proceed with ASF upgrade"},
        {"IPMI firmware", "Q362", "IPMILITE 2.05", 5, 85, "Will not proceed with ASF upgrade"},
        {"table version on the NIC", "Q362", "ASF 2.10", 7, 38, "version 7 of ASF table on NIC is not supported!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Image img = AsfNvram(c.nvramText ? c.nvramText : "", Table(c.stored));
        if (!c.nvramText)
            for (int slot = 0; slot < 3; ++slot) img.Entry(slot, 0, 0, 0, 0);
        if (c.bootMinor != 1) img.b[0x96] = 2, img.b[0x97] = c.bootMinor;
        img.Seal();
        AsfNic nic(img, c.chip);
        nic.table_.get_asf_table = TableFromPart;
        const auto before = nic.Part();
        EXPECT_EQ((Words{{"asfprg", "/nonexistent"}}.Cmd(CmdAsfPrg)), c.code) << nic.Text();
        EXPECT_NE(nic.Flagged(0x10100).find(c.text), std::string::npos) << nic.Text();
        EXPECT_EQ(nic.NewWrites(), 0u);
        EXPECT_EQ(nic.Part(), before);
    }
}

// One image-set run per firmware row a chip row reaches: the stored table converted to the
// version the firmware needs, kept, or created, then the three images and the SMBus address.
TEST(AsfImageSet, TableConvertedKeptOrCreatedPerFirmwareRow) {
    const struct {
        const char* chip;
        const char* set;   // the generator's row and table version
        unsigned stored;   // 0: no table on the part (the firmware checks skipped: bit 0x8)
        unsigned version, size;
        bool written;      // false: the stored table stays as it was
    } cases[] = {
        {"Q0xx", "row=Q0xx table=6", 4, 6, 552, true},
        {"Q0xx-C0", "row=Q0xx table=6", 6, 6, 552, false},
        {"Q846", "row=Q846 table=6", 5, 6, 552, true},
        {"Q846", "row=Q846 table=5", 6, 5, 468, true},
        {"Q213", "row=Q213 table=5", 5, 5, 468, false},
        {"Q213", "row=Q213 table=4", 6, 4, 436, true},
        {"Q846", "row=Q846 table=4", 0, 4, 436, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.chip) + " " + c.set + " over " + std::to_string(c.stored));
        const auto before = c.stored ? Table(c.stored, 0x66) : std::vector<uint8_t>{};
        AsfNic nic(AsfNvram("ASF 2.10", before, 0x62), c.chip);
        nic.table_.get_asf_table = TableFromPart;
        if (!c.stored) g_uFlags |= 0x8;
        Generate(nic.root(), {std::string("s kind=set ") + c.set});
        const std::string d = nic.root() + "/s-";
        ASSERT_EQ((Words{{"asfprg", d + "init.bin", d + "cpua.bin", d + "cpub.bin"}}.Cmd(CmdAsfPrg)), 0)
            << nic.Text();
        const auto t = EntryBytes(nic, 4);
        ASSERT_GE(t.size(), c.size);
        EXPECT_EQ(t[0], c.version);
        EXPECT_TRUE(CrcHolds(t.data(), c.size));
        EXPECT_EQ(nic.Text().find("Create ASF cfg...") != std::string::npos, c.written);
        if (!c.written) {
            EXPECT_EQ(t, before);
        }
        if (c.stored == 4) {
            EXPECT_STREQ(reinterpret_cast<const char*>(&t[232]), "public");
            EXPECT_EQ(0, std::memcmp(&t[264], &before[232], 200)) << "the SMBus init data moved to 264";
        }
        // The table's address wins over the manufacturing block's; a new default has none.
        const uint8_t smbus = c.stored ? 0x66 : 0x62;
        EXPECT_EQ(t[1], smbus);
        const auto part = nic.Part();
        EXPECT_EQ(part[0xAB], smbus);
        EXPECT_EQ(LeAt(&part[0xFC]), ZCrc(&part[0x74], 0x88));
        for (const char* type : {"init", "cpua", "cpub"}) {
            const auto file = ReadBytes(d + type + ".bin");
            const auto nv = EntryBytes(nic, type[1] == 'n' ? 1 : type[3] == 'a' ? 2 : 3);
            ASSERT_EQ(nv.size(), 0x124u) << type;
            EXPECT_EQ(0, std::memcmp(nv.data(), &file[76], 0x80)) << type;
            EXPECT_TRUE(CrcHolds(nv.data(), 0x124)) << type;
        }
    }
}

// The files are read before the old images go: a file that cannot be read changes nothing, and
// an INIT file that disappears right after the first erase is still written, as it was checked.
struct VanishingFile {
    SimNic* nic;
    std::string after, path;
    static void Sink(void* self, Kv1Channel channel, unsigned flags, const char* text) {
        auto* v = static_cast<VanishingFile*>(self);
        v->nic->texts.push_back({channel, flags, text});
        if (v->after == text) std::remove(v->path.c_str());
    }
};

TEST(AsfImageSet, FilesAreReadBeforeTheErases) {
    AsfNic nic(AsfNvram("ASF 2.10", Table(5)), "Q846");
    nic.table_.get_asf_table = TableFromPart;
    Generate(nic.root(), {"s kind=set row=Q846 table=6"});
    const std::string d = nic.root() + "/s-", init = d + "init.bin";
    const std::vector<uint8_t> initBytes = ReadBytes(init);
    // a file that cannot be read at all: refused before anything changes
    const auto before = nic.Part();
    EXPECT_EQ((Words{{"asfprg", init, d + "nothing.bin", d + "cpub.bin"}}.Cmd(CmdAsfPrg)), 13) << nic.Text();
    EXPECT_EQ(nic.NewWrites(), 0u);
    EXPECT_EQ(nic.Part(), before);
    VanishingFile hook{&nic, "Erase ASF CPU B...\r\n", init};
    Kv1SetSink(&VanishingFile::Sink, &hook);
    EXPECT_EQ((Words{{"asfprg", init, d + "cpua.bin", d + "cpub.bin"}}.Cmd(CmdAsfPrg)), 0) << nic.Text();
    EXPECT_FALSE(std::filesystem::exists(init)) << "the file went after the first erase";
    const auto nv = EntryBytes(nic, 1);
    ASSERT_EQ(nv.size(), 0x124u);
    EXPECT_EQ(0, std::memcmp(nv.data(), &initBytes[76], 0x80));
    EXPECT_EQ(EntryBytes(nic, 2).size(), 0x124u);
    EXPECT_EQ(EntryBytes(nic, 3).size(), 0x124u);
    const auto t = EntryBytes(nic, 4);
    ASSERT_GE(t.size(), 552u);
    EXPECT_EQ(t[0], 6);
    EXPECT_TRUE(CrcHolds(t.data(), 552));
}

}  // namespace

namespace {

// fwengine on a private NVRAM file: the SEEPROM program command's ASF form writes the images and
// the converted table; the image-set command refuses firmware this chip cannot take, unchanged.
TEST(AsfTool, SeprgWritesAndAsfprgRefuses) {
    const qvutest::TempDir folder("fwasf");
    const std::string dir = folder.path(), nvram = dir + "/kv1.nvram", file = dir + "/asf.bin";
    SimNic::Write(nvram, AsfNvram("ASF 2.10", Table(5)).b);
    Generate(dir, {"asf.bin cfg=6 version=ASF_2.11", "s kind=set text=QARN_ASF_v2.12"});
    const std::string target = "--nvram " + nvram + " --chip Q362 --device-id 0x2653 ";
    std::string out = RunTool(target + "seprg -a " + file);
    EXPECT_NE(out.find("done: code=0 "), std::string::npos) << out;
    auto part = ReadBytes(nvram);
    // The directory names the new INIT image; its text and the table's version are there.
    for (const auto& [type, slot] : DirSlots(part)) {
        const uint32_t offset = slot.offset, length = (slot.word & 0x3FFFFF) * 4;
        if (type == 1) {
            EXPECT_STREQ(reinterpret_cast<const char*>(&part[offset]), "ASF 2.11");
            EXPECT_TRUE(CrcHolds(&part[offset], length));
        }
        if (type == 4) {
            EXPECT_EQ(part[offset], 6);
            EXPECT_TRUE(CrcHolds(&part[offset], 552));
        }
    }
    out = RunTool(target + "asfprg " + dir + "/s-init.bin " + dir + "/s-cpua.bin " + dir + "/s-cpub.bin");
    EXPECT_NE(out.find("The device can not support QARN ASF v2.12!"), std::string::npos) << out;
    EXPECT_NE(out.find("done: code=35 writes=0"), std::string::npos) << out;
    EXPECT_EQ(ReadBytes(nvram), part);
}

// fwengine's image-set command on a private NVRAM file, one run per firmware row a chip row
// reaches. The simulated library reports no table for these NICs (57): the stored one goes, the
// old images are erased (CPU B, CPU A, INIT), the default table of the row's version is created,
// the images are written in the same order (CPU B loaded for the second CPU, INIT run there, the
// directory checksum made fresh) and the new table takes the manufacturing block's SMBus
// address; the engine's own readers accept the result.
TEST(AsfTool, AsfprgProgramsEachTableRow) {
    const struct {
        const char* chip;
        const char* set;  // the generator's row and table version
        unsigned version, size;
        bool defaults;    // CPU A and CPU B by their default names, INIT named
    } rows[] = {
        {"Q0xx", "row=Q0xx table=6", 6, 552, false},    {"Q0xx-C0", "row=Q0xx table=6", 6, 552, true},
        {"Q846", "row=Q846 table=6", 6, 552, false},    {"Q846", "row=Q846 table=5", 5, 468, false},
        {"Q213", "row=Q213 table=4", 4, 436, false},    {"Q128", "row=Q128 table=5", 5, 468, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.chip) + " " + r.set);
        const qvutest::TempDir folder("fwasfprg");
        const std::string dir = folder.path(), nvram = dir + "/kv1.nvram", s = dir + "/s-";
        SimNic::Write(nvram, AsfNvram("ASF 2.10", Table(5, 0x66), 0x62).b);
        Generate(dir, {std::string("s kind=set ") + r.set});
        std::string cpua = s + "cpua.bin", cpub = s + "cpub.bin", words = s + "init.bin";
        if (r.defaults) {
            std::filesystem::rename(cpua, dir + "/ASFE5xA.bin");
            std::filesystem::rename(cpub, dir + "/ASFE5xB.bin");
            cpua = "ASFE5xA.bin", cpub = "ASFE5xB.bin";
        } else {
            words += " " + cpua + " " + cpub;
        }
        const std::string target = "--nvram " + nvram + " --chip " + r.chip + " ";
        std::string out = RunTool(target + "asfprg " + words, nullptr, "", dir);
        size_t at = 0;
        for (const std::string& line :
             {std::string("Erase ASF CPU B...\r\n"), std::string("Erase ASF CPU A...\r\n"),
              std::string("Erase ASF INIT...\r\n"), std::string("Create ASF cfg...\r\n"), "Programming " + cpub,
              "Programming " + cpua, "Programming " + s + "init.bin", std::string("done: code=0 ")}) {
            at = out.find(line, at);
            ASSERT_NE(at, std::string::npos) << line << " in order\n" << out;
        }
        const auto part = ReadBytes(nvram);
        std::map<unsigned, DirSlot> entries = DirSlots(part);
        const struct {
            unsigned type;
            uint32_t sram, runBits;
            std::string file;
        } images[] = {{1, 0xC0034000, 0x400000, s + "init.bin"},
                      {2, 0x08000000, 0, r.defaults ? dir + "/" + cpua : cpua},
                      {3, 0xC0034000, 0, r.defaults ? dir + "/" + cpub : cpub}};
        for (const auto& i : images) {
            ASSERT_TRUE(entries.count(i.type)) << i.type;
            const auto [sram, word, offset] = entries[i.type];
            EXPECT_EQ(sram, i.sram) << i.type;
            EXPECT_EQ(word & 0xC00000, i.runBits) << i.type;
            ASSERT_EQ((word & 0x3FFFFF) * 4, 0x124u) << i.type;
            EXPECT_EQ(0, std::memcmp(&part[offset], &ReadBytes(i.file)[76], 0x80)) << i.type;
            EXPECT_TRUE(CrcHolds(&part[offset], 0x124)) << i.type;
        }
        ASSERT_TRUE(entries.count(4));
        const uint8_t* t = &part[entries[4].offset];
        EXPECT_EQ(t[0], r.version);
        EXPECT_EQ(t[1], 0x62) << "the manufacturing block's address";
        EXPECT_TRUE(CrcHolds(t, r.size));
        unsigned sum = part[0x75];
        for (size_t i = 0x14; i < 0x74; ++i) sum += part[i];
        EXPECT_EQ(sum & 0xFF, 0u) << "directory checksum";
        EXPECT_EQ(LeAt(&part[0xFC]), ZCrc(&part[0x74], 0x88));
        out = RunTool(target + "dir");
        EXPECT_NE(out.find("done: code=0 "), std::string::npos) << out;
        out = RunTool(target + "asfcfg");  // no input
        EXPECT_NE(out.find("loading data from NVRAM"), std::string::npos) << out;
        EXPECT_EQ(out.find("Creating default"), std::string::npos) << "the table's CRC holds\n" << out;
    }
}

// The default host's first-generation NIC carries ASF firmware: fwengine on a private copy of the
// host lists the four ASF images, loads the stored table without re-creating it, reads the SMBus
// address from the manufacturing block and takes a newer ASF file keeping the version 5 table.
// The downgrade guard reads the whole version text of the firmware in NVRAM, the text the
// management library reports too: an INIT image that opens with its text ("QARN ASF v2.20", as the
// engine writes these files) reads as 2.20, not as its first 12 bytes ("QARN ASF v2." = 2.00), so
// the guard holds after any number of updates. The default NIC starts at 2.17 (behind a jump).
TEST(AsfTool, DowngradeGuardHoldsAfterEachUpdate) {
    const qvutest::TempDir folder("fwkv1");
    const std::string dir = folder.path(), nvram = dir + "/a.nvram";
    std::filesystem::copy_file(std::string(FW_HOSTS_DIR) + "/default/images/kv1.nvram", nvram);
    Generate(dir, {"v210.bin device=5 version=QARN_ASF_v2.10", "v220.bin device=5 version=QARN_ASF_v2.20",
                   "v221.bin device=5 version=QARN_ASF_v2.21"});
    const std::string refused = "Supplied firmware has the same or older version. '-F' option is recommended.";
    struct Step {
        const char* file;
        bool written;
    };
    const Step steps[] = {{"v210", false}, {"v220", true}, {"v220", false}, {"v210", false},
                          {"v221", true},  {"v220", false}, {"v221", false}};
    int n = 0;
    for (const Step& s : steps) {
        const std::string dump = dir + "/d" + std::to_string(n++) + ".bin";
        int exit = 0;
        const std::string out = RunTool("--nvram " + nvram + " --chip Q268 --device-id 0x2601 update -mgmt " + dir +
                                            "/" + s.file + ".bin " + dump,
                                        &exit);
        SCOPED_TRACE(std::string(s.file) + " as step " + std::to_string(n));
        if (s.written) {
            EXPECT_NE(out.find("done: answer=0 code=0 "), std::string::npos) << out;
        } else {
            EXPECT_NE(out.find(refused), std::string::npos) << out;
            EXPECT_NE(out.find("done: answer=1 code=35 writes=0 bytes=0"), std::string::npos) << out;
        }
    }
}

TEST(AsfTool, DefaultHostNicCarriesAsfFirmware) {
    const qvutest::TempDir folder("fwkv1");
    const std::string dir = folder.path();
    std::filesystem::create_directories(dir + "/root");
    std::filesystem::copy(std::string(FW_HOSTS_DIR) + "/default", dir + "/host", std::filesystem::copy_options::recursive);
    auto sh = [&](const std::string& words) {
        return RunTool("--host " + dir + "/host/host.xml --handle 0x1010 " + words, nullptr, dir + "/root");
    };
    std::string out = sh("dir");
    for (const char* line : {"0x02  0x04 Advanced Fw CFG      0x00000000 0x000001D4 0x0000B000",
                             "0x03  0x01 Advanced Fw Init     0xC0034000 0x00000104 0x0000B200",
                             "0x04  0x02 Advanced Fw CPUA     0x08000000 0x00000844 0x0000B400",
                             "0x05  0x03 Advanced Fw CPUB     0xC0034000 0x00000684 0x0000C000"})
        EXPECT_NE(out.find(line), std::string::npos) << out;
    out = sh("seread 0xAB");
    EXPECT_NE(out.find("0000A0: 00000000 00000000 00000064"), std::string::npos) << out;
    out = sh("asfcfg");  // no input
    EXPECT_NE(out.find("loading data from NVRAM"), std::string::npos) << out;
    EXPECT_EQ(out.find("Creating default"), std::string::npos) << "the stored table's CRC holds\n" << out;
    EXPECT_NE(out.find("done: code=12 writes=0"), std::string::npos) << out;
    Generate(dir, {"asf.bin cfg=5 device=5 media=0 version=ASF_2.18"});
    out = sh("seprg -a " + dir + "/asf.bin");
    EXPECT_NE(out.find("done: code=0 "), std::string::npos) << out;
    out = sh("dir");
    for (const char* line : {"0x02  0x04 Advanced Fw CFG      0x00000000 0x000001D4 0x0000B000",
                             "0x05  0x01 Advanced Fw Init     0xC0034000 0x00000124"})
        EXPECT_NE(out.find(line), std::string::npos) << "the version 5 table stays, the new images\n" << out;
    out = sh("seread 0xAB");
    EXPECT_NE(out.find("00000064"), std::string::npos) << out;
}

}  // namespace

namespace {

// The table's word for the management configuration reads the library's area and reports its
// status: a NIC without a management processor has none to give.
TEST(HostTable, MgmtConfigComesFromTheLibrary) {
    AsfNic nic(AsfNvram("ASF 2.10", Table(5)));
    uint8_t buffer[64] = {};
    EXPECT_NE(hx_get_mgmt_config(nic.handle(), buffer, sizeof buffer), 0u);
    EXPECT_TRUE(Called("HxapiGetMgmtConfig"));
}

}  // namespace

namespace {

// Console lines and key answers for the editor; the end of the list is the end of input.
std::vector<std::string> gLines;
size_t gNextLine = 0;
int ScriptedInput(char* buffer, char** line) {
    if (gNextLine >= gLines.size()) return kCloseEvent;
    std::snprintf(buffer, 256, "%s", gLines[gNextLine++].c_str());
    *line = buffer;
    return 0;
}
int ScriptedKey(char* answer, unsigned, const char*, ...) {
    if (gNextLine >= gLines.size()) return kCloseEvent;
    *answer = gLines[gNextLine++][0];
    return 0;
}

struct Editor {
    AsfNic& nic;
    int Run(std::vector<std::string> lines) {
        gLines = std::move(lines);
        gNextLine = 0;
        nic.table_.get_user_input = ScriptedInput;
        nic.table_.yes_no = ScriptedKey;
        return Words{{"asfcfg"}}.Cmd(CmdAsfCfg);
    }
};

std::vector<uint8_t> WithCrc(std::vector<uint8_t> t) {
    const size_t n = t.size();
    for (int i = 0; i < 4; ++i) t[n - 4 + i] = static_cast<uint8_t>(ZCrc(t.data(), n - 4) >> (8 * i));
    return t;
}

TEST(AsfEditor, LoadCorrectionsAndSaving) {
    {  // A bad CRC, non-interactive: the default of its version, written by "Save and Exit".
        auto bad = Table(5);
        bad[100] ^= 1;
        AsfNic nic(AsfNvram("ASF 2.10", bad));
        Editor e{nic};
        EXPECT_EQ(e.Run({"10"}), 0);
        EXPECT_EQ(nic.NewWrites(), 0u) << "leaving writes nothing";
        EXPECT_EQ(e.Run({"9"}), 0) << nic.Text();
        std::vector<uint8_t> want(488);
        asf_default_data_struct_v5(want.data());
        want.resize(468);
        EXPECT_EQ(EntryBytes(nic, 4), want);
    }
    {  // Alerts with a wrong element length are corrected at load and saved so.
        auto t = Table(5);
        t[18] = 3, t[19] = 10;
        t = WithCrc(t);
        AsfNic nic(AsfNvram("ASF 2.10", t));
        Editor e{nic};
        EXPECT_EQ(e.Run({"9"}), 0);
        t[19] = 12;
        EXPECT_EQ(EntryBytes(nic, 4), WithCrc(t));
        // The fourth alert does not exist.
        EXPECT_EQ(e.Run({"3", "2=3", "0", "10"}), 0);
        EXPECT_NE(nic.Text().find("Current max is 3. The valid value is 0..2\r\n"), std::string::npos);
    }
    {  // End of input and "cancel": nothing written, NVRAM unchanged.
        AsfNic nic(AsfNvram("ASF 2.10", Table(5)));
        Editor e{nic};
        const auto before = nic.Part();
        EXPECT_EQ(e.Run({"1", "1"}), 12);
        EXPECT_EQ(e.Run({"1", "4=30", "0"}), 12);
        EXPECT_EQ(nic.Part(), before);
        EXPECT_EQ(nic.NewWrites(), 0u);
        EXPECT_EQ((Words{{"asfcfg", "x"}}.Cmd(CmdAsfCfg)), 2);
    }
}

TEST(AsfEditor, SettingsMenuRules) {
    auto t = Table(6);
    std::memset(&t[232], 0, 32);  // no community name: the default is filled in
    t = WithCrc(t);
    AsfNic nic(AsfNvram("ASF 2.10", t, 0x64));
    Editor e{nic};
    const std::string name19 = "abcdefghijklmnopqrs", name20 = name19 + "t";
    ASSERT_EQ(e.Run({"1", "1", "4=601", "4=0x258", "5=30", "5=29", "14=41", "14=42", "16=" + name20, "0", "9"}), 0)
        << nic.Text();
    const auto out = nic.Text();
    EXPECT_NE(out.find("\r\nIllegal range!\r\n"), std::string::npos);
    EXPECT_NE(out.find("Community Name too long, max=20\r\n"), std::string::npos);
    auto want = t;
    want[188] ^= 0x04;  // RMCP toggled
    want[208] = 0x02, want[209] = 0x58;
    want[214] = 29;
    want[1] = 0x42;
    std::memcpy(&want[232], "public", 6);
    EXPECT_EQ(EntryBytes(nic, 4), WithCrc(want));
    const auto part = nic.Part();
    EXPECT_EQ(part[0xAB], 0x42);
    EXPECT_EQ(part[0xAA], 0) << "a single-port NIC has no second address";
    EXPECT_EQ(LeAt(&part[0xFC]), ZCrc(&part[0x74], 0x88));
    ASSERT_EQ(e.Run({"1", "16=" + name19, "0", "9"}), 0);
    EXPECT_STREQ(reinterpret_cast<const char*>(EntryBytes(nic, 4).data() + 232), name19.c_str());
}

// The ASF 2.0 menu of a version 6 table: a key length past 20 is repaired at once; the keys
// take text or hexadecimal bytes, the rights their low four bits.
TEST(AsfEditor, Asf20MenuRepairsAndSetsTheKeys) {
    auto t = Table(6);
    t[464] = 0, t[465] = 0, t[466] = 0, t[467] = 30;
    t = WithCrc(t);
    AsfNic nic(AsfNvram("ASF 2.10", t), "Q0xx");
    Editor e{nic};
    ASSERT_EQ(e.Run({"7", "1=1", "3=secret", "6=0A0B", "9=0x13", "11=60", "0", "9"}), 0) << nic.Text();
    const std::string out = nic.Text();
    EXPECT_NE(out.find("\r\n!!! Key size(s) repaired (corrupted configuration table?) !!!\r\n"), std::string::npos);
    EXPECT_NE(out.find("3.  Generation Key..................: \"secret\"\r\n"), std::string::npos) << out;
    EXPECT_NE(out.find("1.  Secure RMCP.....................: Enabled\r\n"), std::string::npos);
    const auto got = EntryBytes(nic, 4);
    ASSERT_GE(got.size(), size_t{548});
    EXPECT_EQ(got[191] & 0x40, 0x40);
    EXPECT_EQ(kv1::Be32(&got[464]), 6u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&got[468]), 6), "secret");
    EXPECT_EQ(kv1::Be32(&got[488]), 2u);
    EXPECT_EQ(got[492], 0x0A);
    EXPECT_EQ(got[493], 0x0B);
    EXPECT_EQ(kv1::Be32(&got[536]), 3u);
    EXPECT_EQ(kv1::Be32(&got[asf::kSessionTimeout]), 60u);
}

TEST(AsfEditor, SmbusInitDataListAndSaveToFile) {
    auto t = Table(5);
    for (unsigned i = 0; i < 50; ++i) t[264 + 4 * i] = static_cast<uint8_t>(0x10 + i);
    t = WithCrc(t);
    AsfNic nic(AsfNvram("ASF 2.10", t));
    Editor e{nic};
    // A full list refuses add and insert; deleting entry 0 moves the rest down.
    ASSERT_EQ(e.Run({"8", "a=20 01 02 03", "i=0 20 01 02 03", "d=0", "r", "9"}), 0);
    EXPECT_NE(nic.Flagged(0x10100).find("No more room to insert data\r\n"), std::string::npos);
    auto want = t;
    std::memmove(&want[264], &want[268], 196);
    std::memset(&want[460], 0, 4);
    EXPECT_EQ(EntryBytes(nic, 4), WithCrc(want));
    // "Save to file": the count, little-endian, then the table; 0600, a link at the path replaced.
    const std::string path = nic.root() + "/table.bin", target = nic.root() + "/elsewhere";
    SimNic::Write(target, {1, 2, 3});
    ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);
    const unsigned writes = Writes();
    ASSERT_EQ(e.Run({"0", path, "10"}), 0);
    EXPECT_EQ(Writes(), writes);
    std::vector<uint8_t> file = {0xD4, 0x01, 0, 0};
    const auto stored = EntryBytes(nic, 4);
    file.insert(file.end(), stored.begin(), stored.begin() + 468);
    EXPECT_EQ(ReadBytes(path), file);
    EXPECT_EQ(ReadBytes(target), (std::vector<uint8_t>{1, 2, 3}));
    struct stat st {};
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// fwengine's editor on a private NVRAM file, answers from standard input: python's zlib accepts
// the saved table's CRC word.
TEST(AsfTool, ScriptedEditorRunSavesATableZlibAccepts) {
    const qvutest::TempDir folder("fwasfcfg");
    const std::string dir = folder.path(), nvram = dir + "/kv1.nvram";
    SimNic::Write(nvram, AsfNvram("ASF 2.10", Table(5)).b);
    const std::string script = "1\n2\n6=192.168.10.50\n0\n9\n";
    const std::string out = RunTool({"--nvram", nvram, "--chip", "Q362", "asfcfg"}, nullptr, "", "", script);
    EXPECT_NE(out.find("done: code=0 "), std::string::npos) << out;
    const std::string check =
        "import sys,zlib,struct\nb=open(sys.argv[1],'rb').read()\nfor s in range(8):\n e=0x14+12*s; w,o=struct.unpack('>II',b[e+4:e+12])\n"
        " if w>>24==4 and w&0x3FFFFF:\n  t=b[o:o+468]; assert t[216:220]==bytes([192,168,10,50]); "
        "sys.exit(0 if struct.unpack('<I',t[464:468])[0]==zlib.crc32(t[:464]) else 1)\nsys.exit(2)";
    EXPECT_TRUE(qvutest::Succeeds({"/usr/bin/python3", "-c", check, nvram}));
}

}  // namespace
