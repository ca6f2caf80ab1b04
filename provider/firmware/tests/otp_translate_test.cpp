// Self-boot files and self-boot II blocks in both directions, the block compared with a file and
// dumped to one. The files are built here from the layouts, apart from the engine's parser.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <vector>

#include "provider/firmware/kv1/nvram/ChipTests.h"
#include "provider/firmware/selfboot/OtpConfig.h"
#include "provider/firmware/selfboot/OtpCpv.h"
#include "provider/firmware/selfboot/OtpImage.h"
#include "provider/firmware/selfboot/OtpLayout.h"
#include "provider/firmware/selfboot/OtpPatch.h"
#include "provider/firmware/selfboot/OtpSynthesis.h"
#include "provider/firmware/selfboot/OtpTranslate.h"
#include "provider/firmware/kv1/images/SelfBootWriters.h"
#include "provider/firmware/tests/sim_nic.h"

namespace {

// A software self-boot file of revision 3, 5 or 7 for an OTP chip (words least significant byte
// first): the header, and with patches the format word and the ICP and SCP blocks.
struct OtpSbFile {
    struct Patch {
        uint16_t header;
        std::vector<uint8_t> data;
    };
    static Patch P(unsigned number, std::vector<uint32_t> words, unsigned type = 1, unsigned override = 0) {
        Patch p{static_cast<uint16_t>(type | override << 1 | 4 * words.size() | number << 11), {}};
        for (uint32_t w : words)
            for (int i = 0; i < 4; ++i) p.data.push_back(static_cast<uint8_t>(w >> (8 * i)));
        return p;
    }
    unsigned rev = 3;
    uint8_t mac[6] = {0x02, 0xA7, 0xC3, 0xAA, 0xBB, 0xCC};
    uint16_t svid = 0x1111, ssid0 = 0x2222, did = 0x1234;
    uint32_t cfg = 0;             // word 3 bits 0-15
    uint32_t w5 = 0;
    uint32_t ids[4] = {};         // words 6-9 as the revision has them
    unsigned minor = 5, major = 0, chipRev = 0;
    bool format1 = true;
    int blockDataDelta = 0;       // added to the ICP header's data bytes
    std::vector<Patch> icp, scp;

    static void Put(std::vector<uint8_t>& b, uint32_t w) {
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(w >> (8 * i)));
    }
    static uint8_t Sum(const std::vector<uint8_t>& b, size_t from) {
        unsigned s = 0;
        for (size_t i = from; i < b.size(); ++i) s += b[i];
        return static_cast<uint8_t>(0x100 - (s & 0xFF));
    }
    std::vector<uint8_t> Bytes() const {
        std::vector<uint8_t> b;
        Put(b, 0xB5000000u | (format1 ? 1u : 0u) << 21 | rev << 16 | unsigned{mac[0]} << 8 | mac[1]);
        Put(b, uint32_t{mac[2]} << 24 | uint32_t{mac[3]} << 16 | uint32_t{mac[4]} << 8 | mac[5]);
        Put(b, uint32_t{ssid0} << 16 | svid);
        Put(b, uint32_t{did} << 16 | cfg);
        Put(b, 0);
        Put(b, w5);
        for (unsigned i = 0; i < (rev == 3 ? 0u : rev == 5 ? 2u : 4u); ++i) Put(b, ids[i]);
        if (!format1) return b;
        Put(b, minor | major << 8 | (icp.empty() ? 0u : 1u << 20) | (scp.empty() ? 0u : 1u << 21));
        b[b.size() - 1] = Sum(b, 0);
        for (const auto* list : {&icp, &scp}) {
            if (list->empty()) continue;
            const size_t at = b.size();
            unsigned data = 0;
            for (const Patch& p : *list) data += static_cast<unsigned>(p.data.size());
            if (list == &icp) data += blockDataDelta;
            Put(b, data | static_cast<uint32_t>(list->size()) << 13 | (chipRev & 0x3F) << 18);
            for (size_t i = 0; i < list->size(); i += 2)
                Put(b, uint32_t{(*list)[i].header} << 16 | (i + 1 < list->size() ? (*list)[i + 1].header : 0u));
            for (const Patch& p : *list) b.insert(b.end(), p.data.begin(), p.data.end());
            b[at + 3] = Sum(b, at);
        }
        return b;
    }
};

struct Family {
    const char* chip;
    unsigned rev, blockAt, blockBytes, headerBytes;
};
const Family kFamilies[] = {{"Wenrow-A1", 3, 20, 172, 24}, {"Oxbrel-A0", 5, 32, 224, 32}, {"Zarnik-A0", 7, 80, 240, 40}};

unsigned ChipRev() {
    const uint32_t w = kv1::Nic().adapter_info.upper_misc_host_ctrl_reg;
    return ((w >> 8 & 0xF) * 16 | (w & 0xFF)) & 0x3F;
}

// A file every field of which survives the way into OTP and back on the selected chip.
OtpSbFile RoundTripFile(unsigned rev) {
    OtpSbFile f;
    f.rev = rev;
    f.chipRev = ChipRev();
    f.major = rev == 7 ? sb2_get_major_revision() : oxb_otp_get_majorRev();
    // WoL on, limit off, LOM on, auto power down off, LED mode 2, fixed bits of the revision
    f.cfg = 0x1 | 0x10 | 2u << 8 | 0x80 | (rev == 3 ? 0x4 | 0x6000 : rev == 5 ? 0x6000 | 0x1000 : 0x1000);
    if (rev != 3) {
        uint16_t did = 0;
        oxb_otp_get_didn(&did, 0);
        f.did = rev == 5 ? did : 0x2687;
        // polarities 0 and 2, SD LED mode 2, bus LED, overrides 3, 1, 2, 0
        f.w5 = 0x1 | 0x4 | 2u << 5 | 0x80 | 3u << 12 | 1u << 14 | 2u << 16;
        if (rev == 5) {
            f.w5 |= 1u << 20 | (util_isXDSupported() ? 1u << 21 : 0);
            f.ids[0] = 0x26BCu << 16 | 0x3333, f.ids[1] = 0x4444u << 16 | 0x5555;
        } else {
            f.w5 |= 1u << 25 | 1u << 26;
            f.ids[0] = 0x2640u << 16 | 0x26BE, f.ids[1] = 0x26BFu << 16 | 0x26B8;
            f.ids[2] = 0x3333u << 16 | 0x4444, f.ids[3] = 0x5555u << 16 | 0x6666;
        }
    }
    f.icp = {OtpSbFile::P(1, {0x11111111, 0x22222222}), OtpSbFile::P(4, {0x33333333}, 0, 1)};
    f.scp = {OtpSbFile::P(2, {0x44444444, 0x55555555, 0x66666666})};
    return f;
}

std::unique_ptr<selfboot_r6_t> Parse(const std::vector<uint8_t>& bytes) {
    auto image = std::make_unique<selfboot_r6_t>();
    EXPECT_EQ(sb_loadimage2structure(bytes.data(), static_cast<unsigned>(bytes.size()), image.get(), nullptr), 0);
    return image;
}

// The file as the selected chip's block bytes (as they lie in OTP); the translator's result.
int Translate(const std::vector<uint8_t>& file, std::vector<uint8_t>& block, uint32_t* count, uint8_t filter = 0) {
    const auto image = Parse(file);
    int rc = 0;
    switch (sb2_kind()) {
    case OtpKind::Wenrow: {
        selfboot_otp_t otp;
        rc = sb_otp_translateImage(image.get(), &otp, count, filter);
        std::unique_ptr<uint8_t[]> bytes(sb_otp_loadstructure2image(&otp));
        block.assign(bytes.get(), bytes.get() + 172);
        break;
    }
    case OtpKind::Oxbrel: {
        selfboot_oxb_otp_t otp;
        rc = oxb_otp_translateImage(1, image.get(), &otp, count);
        block.assign(otp.bytes, otp.bytes + sizeof otp.bytes);
        break;
    }
    default: {
        selfboot_zar_otp_t otp;
        rc = zar_otp_translateImage(1, image.get(), &otp, count);
        block.assign(otp.bytes, otp.bytes + sizeof otp.bytes);
    }
    }
    return rc;
}

// The block back as a self-boot file.
std::vector<uint8_t> Back(std::vector<uint8_t> block, uint16_t minor) {
    SbBuilt built;
    uint32_t bytes = 0;
    switch (sb2_kind()) {
    case OtpKind::Wenrow: {
        selfboot_otp_t otp;
        sb_otp_loadimage2structure(block.data(), &otp, static_cast<unsigned>(block.size()));
        sb2_tosbr3(&otp, &built, &bytes, minor);
        break;
    }
    case OtpKind::Oxbrel: {
        selfboot_oxb_otp_t otp;
        std::memcpy(otp.bytes, block.data(), sizeof otp.bytes);
        sb2_tosbr5(&otp, &built, &bytes, minor);
        break;
    }
    default: {
        selfboot_zar_otp_t otp;
        std::memcpy(otp.bytes, block.data(), sizeof otp.bytes);
        sb2_tosbr7(&otp, &built, &bytes, minor);
    }
    }
    const auto* p = reinterpret_cast<const uint8_t*>(built.word);
    return {p, p + bytes};
}

uint32_t WordOf(const std::vector<uint8_t>& b, unsigned at) {
    uint32_t w = 0;
    std::memcpy(&w, b.data() + at, 4);
    return w;
}

std::vector<uint8_t> AllOnes() { return std::vector<uint8_t>(0x800, 0xFF); }

void SetWord(std::vector<uint8_t>& b, unsigned at, uint32_t w) { std::memcpy(b.data() + at, &w, 4); }

// The round-trip file as the first version for `chip` (its own device ID, minor revision 1);
// `block` receives it translated.
OtpSbFile FirstFile(const char* chip, unsigned rev, std::vector<uint8_t>* block = nullptr) {
    SimNic nic(chip, AllOnes());
    OtpSbFile f = RoundTripFile(rev);
    f.did = static_cast<uint16_t>(kv1::Nic().adapter_info.device_id);
    f.minor = 1;
    uint32_t count = 0;
    if (block) {
        EXPECT_EQ(Translate(f.Bytes(), *block, &count), 0);
    }
    return f;
}

// A block's words at their OTP addresses, the block starting at `at`.
std::vector<std::pair<unsigned, uint32_t>> BlockWords(const std::vector<uint8_t>& block, unsigned at) {
    std::vector<std::pair<unsigned, uint32_t>> words;
    for (unsigned i = 0; i + 4 <= block.size(); i += 4) words.push_back({at + i, WordOf(block, i)});
    return words;
}

}  // namespace

namespace {

// The descriptors of a block's patch area (`area`: its first byte): offset and words of each.
std::vector<std::pair<unsigned, std::vector<uint32_t>>> Descriptors(const std::vector<uint8_t>& block, unsigned area) {
    std::vector<std::pair<unsigned, std::vector<uint32_t>>> out;
    for (unsigned at = area; at + 4 <= block.size();) {
        const uint32_t cpd = WordOf(block, at);
        if (cpd == 0) break;
        std::vector<uint32_t> words;
        for (unsigned i = 0; i <= cpd_length(cpd) && at + 4 * i + 4 <= block.size(); ++i) words.push_back(WordOf(block, at + 4 * i));
        out.push_back({at, words});
        at += 4 * (cpd_length(cpd) + 1);
    }
    return out;
}

// The check value of each descriptor (with its patch words) from the python reference.
std::vector<unsigned> ReferenceChecks(const std::vector<std::pair<unsigned, std::vector<uint32_t>>>& cpds) {
    std::vector<std::string> cmd{"/usr/bin/python3", std::string(FW_TESTS_DIR) + "/ecc_reference.py", "seal"};
    for (const auto& c : cpds) {
        std::string words;
        for (uint32_t w : c.second) words += std::to_string(w) + " ";
        cmd.push_back(words);
    }
    std::vector<unsigned> out;
    std::istringstream in(qvutest::RunToEnd(cmd, qvutest::Options(false)).output);
    for (unsigned v = 0; in >> v;) out.push_back(v);
    return out;
}

}  // namespace

// Each family's block for the round-trip file is also compared byte for byte with its golden,
// which holds it with the descriptors' check bits clear: those come from the python reference of
// the code, not from the engine's codec. QVU_UPDATE_GOLDEN=1 rewrites the goldens.
TEST(OtpTranslate, EachFamilyRoundTripsAFileThroughItsGoldenBlock) {
    const struct {
        const char* chip;
        unsigned rev;
        const char* golden;
    } kChips[] = {{"Wenrow-A1", 3, "otp_block_wenrow_a1.bin"}, {"Oxbrel-A0", 5, "otp_block_oxbrel_a0.bin"},
                  {"Oxbrel-C0", 5, "otp_block_oxbrel_c0.bin"}, {"Zarnik-A0", 7, "otp_block_zarnik_a0.bin"}};
    for (const auto& fam : kChips) {
        SCOPED_TRACE(fam.chip);
        SimNic nic(fam.chip, AllOnes());
        const OtpSbFile f = RoundTripFile(fam.rev);
        const std::vector<uint8_t> file = f.Bytes();
        std::vector<uint8_t> block;
        uint32_t count = 0;
        ASSERT_EQ(Translate(file, block, &count), 0);
        EXPECT_EQ(count, 3u);
        // descriptors: ICP 1 and 4, then SCP 2, each sealed, lengths in words
        const unsigned area = fam.rev == 3 ? 52 : fam.rev == 5 ? 84 : 96;
        struct Want {
            unsigned number, words, scp, type;
        } want[] = {{1, 2, 0, 1}, {4, 1, 0, 0}, {2, 3, 1, 1}};
        unsigned at = area;
        for (unsigned i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            uint32_t cpd[16] = {};
            std::memcpy(cpd, block.data() + at, 4 * (want[i].words + 1));
            EXPECT_EQ(cpd_number(cpd[0]), want[i].number);
            EXPECT_EQ(cpd_length(cpd[0]), want[i].words);
            EXPECT_EQ(cpd[0] >> 2 & 1, want[i].scp);
            EXPECT_EQ(cpd[0] & 1, want[i].type);
            EXPECT_EQ(cpd_activation(cpd[0]), 0u);
            EXPECT_EQ(sb_otp_checkCPD(cpd, want[i].words + 1), 1);
            // the version nibble: Wenrow's first descriptor carries the minor revision; the
            // others' SCP descriptors repeat their length
            const unsigned nibble = cpd[0] >> 12 & 0xF;
            if (fam.rev == 3) EXPECT_EQ(nibble, i == 0 ? f.minor : 0u);
            else EXPECT_EQ(nibble, want[i].scp ? want[i].words : 0u);
            at += 4 * (want[i].words + 1);
        }
        EXPECT_EQ(WordOf(block, at), 0u);
        // the block passes its verifier and holds the minor revision where its family keeps it
        uint32_t used = 0;
        EXPECT_EQ(sb2_verifyBlock(block.data(), &used, 0, 1), 0);
        uint16_t minor = 0;
        if (fam.rev == 3) {
            selfboot_otp_t otp;
            sb_otp_loadimage2structure(block.data(), &otp, 172);
            uint16_t state = 0;
            EXPECT_NE(sb_otp_findCPV(&otp, &minor, &state), nullptr);
        } else {
            oxb_otp_get_minorRev(reinterpret_cast<const uint32_t*>(block.data()), &minor, nullptr, nullptr);
        }
        EXPECT_EQ(minor, f.minor);
        EXPECT_EQ(Back(block, minor), file);

        const std::string path = std::string(FW_TESTDATA) + "/" + fam.golden;
        if (std::getenv("QVU_UPDATE_GOLDEN")) {
            std::vector<uint8_t> open = block;
            for (const auto& c : Descriptors(block, area)) SetWord(open, c.first, c.second[0] & 0x003FFFFFu);
            SimNic::Write(path, open);
        }
        std::vector<uint8_t> golden = ReadBytes(path);
        ASSERT_EQ(golden.size(), block.size());
        const auto cpds = Descriptors(golden, area);
        ASSERT_EQ(cpds.size(), 3u);
        const std::vector<unsigned> checks = ReferenceChecks(cpds);
        ASSERT_EQ(checks.size(), cpds.size());
        for (size_t i = 0; i < cpds.size(); ++i) {
            ASSERT_EQ(cpds[i].second[0] >> 22, 0u) << "a golden descriptor carries no check bits";
            SetWord(golden, cpds[i].first, cpds[i].second[0] | checks[i] << 22);
        }
        EXPECT_EQ(block, golden);
    }
}


// Patch headers as real images carry them: bits 2-10 are the byte length of the body, so 0x0809
// is patch 1, MIP, two words. Each list goes into OTP as descriptors of that many words and comes
// back as the same file on every family.
TEST(OtpTranslate, RealPatchHeadersKeepTheirLengthInBytes) {
    const struct {
        std::vector<uint16_t> icp, scp;
    } kLists[] = {
        {{0x0809}, {0x1009}},
        {{0x0018, 0xC808}, {}},
        {{0x8818}, {0x0010}},
        {{}, {0x8810}},
    };
    for (const Family& fam : kFamilies) {
        SimNic nic(fam.chip, AllOnes());
        const unsigned area = fam.rev == 3 ? 52 : fam.rev == 5 ? 84 : 96;
        for (const auto& list : kLists) {
            SCOPED_TRACE(std::string(fam.chip) + " " + std::to_string(list.icp.empty() ? 0 : list.icp[0]));
            OtpSbFile f = RoundTripFile(fam.rev);
            std::vector<std::pair<uint16_t, uint8_t>> order;  // header and body byte, ICP then SCP
            auto patches = [&](const std::vector<uint16_t>& headers) {
                std::vector<OtpSbFile::Patch> out;
                for (uint16_t h : headers) {
                    order.push_back({h, static_cast<uint8_t>(0x10 + order.size())});
                    out.push_back({h, std::vector<uint8_t>(h & 0x7FC, order.back().second)});
                }
                return out;
            };
            f.icp = patches(list.icp);
            f.scp = patches(list.scp);
            std::vector<uint8_t> block;
            uint32_t count = 0;
            ASSERT_EQ(Translate(f.Bytes(), block, &count), 0);
            EXPECT_EQ(count, order.size());
            unsigned at = area;
            for (const auto& [h, body] : order) {
                SCOPED_TRACE(h);
                const unsigned bytes = h & 0x7FC;
                const uint32_t cpd = WordOf(block, at);
                EXPECT_EQ(cpd_length(cpd), bytes / 4);
                EXPECT_EQ(cpd_number(cpd), h >> 11u);
                EXPECT_EQ(cpd & 3, h & 3u);
                EXPECT_EQ(WordOf(block, at + 4), 0x01010101u * body);
                EXPECT_EQ(WordOf(block, at + bytes), 0x01010101u * body);
                at += 4 + bytes;
            }
            EXPECT_EQ(WordOf(block, at), 0u);
            EXPECT_EQ(Back(block, f.minor), f.Bytes());
        }
    }
}

TEST(OtpTranslate, RefusalsAndLimits) {
    SimNic wenrow("Wenrow-A1", AllOnes());
    std::vector<uint8_t> block;
    uint32_t count = 0;
    OtpSbFile f = RoundTripFile(3);
    struct Case {
        const char* what;
        std::vector<OtpSbFile::Patch> icp;
        int delta;
        int rc;
    } cases[] = {
        {"a 64-byte patch", {OtpSbFile::P(1, std::vector<uint32_t>(16, 1))}, 0, 17},
        {"15 words fit", {OtpSbFile::P(1, std::vector<uint32_t>(15, 1))}, 0, 0},
        {"past the area", {OtpSbFile::P(1, std::vector<uint32_t>(15, 1)), OtpSbFile::P(2, std::vector<uint32_t>(15, 1))}, 0, 17},
        {"past the block's data", {OtpSbFile::P(1, {1, 2})}, -4, 17},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        f.icp = c.icp;
        f.scp.clear();
        f.blockDataDelta = c.delta;
        EXPECT_EQ(Translate(f.Bytes(), block, &count), c.rc);
    }
    // a revision-5 file on Wenrow: 18, its configuration already laid out
    OtpSbFile r5 = RoundTripFile(5);
    EXPECT_EQ(Translate(r5.Bytes(), block, &count), 18);
    EXPECT_EQ(WordOf(block, 0) >> 28, 0xAu);
    EXPECT_EQ(WordOf(block, 4), r5.did);  // device ID slot 1
}

TEST(OtpTranslate, OxbrelRefusesOtherRevisionsAndTakesFormatZero) {
    SimNic nic("Oxbrel-A0", AllOnes());
    std::vector<uint8_t> block;
    uint32_t count = 9;
    EXPECT_EQ(Translate(RoundTripFile(3).Bytes(), block, &count), 18);
    OtpSbFile f = RoundTripFile(5);
    f.format1 = false;
    EXPECT_EQ(Translate(f.Bytes(), block, &count), 0);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(WordOf(block, 84), 0u);
    // back: a header-only image of 32 bytes
    EXPECT_EQ(Back(block, 0), f.Bytes());
}

TEST(OtpTranslate, XrayFilterDropsListedPatchesWhichStillCountAgainstTheArea) {
    SimNic nic("Wenrow-A1", AllOnes());
    OtpSbFile f = RoundTripFile(3);
    OtpSbFile::Patch xray{0x0010, std::vector<uint8_t>(16, 0xEE)};  // patch 0, four words
    f.icp = {xray, OtpSbFile::P(3, {7}), OtpSbFile::P(5, {8, 9})};
    f.scp.clear();
    std::vector<uint8_t> block;
    uint32_t count = 0;
    ASSERT_EQ(Translate(f.Bytes(), block, &count, 1), 0);
    EXPECT_EQ(count, 3u);
    const uint32_t first = WordOf(block, 52), second = WordOf(block, 60);
    EXPECT_EQ(cpd_number(first), 3u);
    EXPECT_EQ(first >> 12 & 0xF, f.minor);  // the first translated one takes the minor revision
    EXPECT_EQ(WordOf(block, 56), 7u);
    EXPECT_EQ(WordOf(block, 72), 0u);
    EXPECT_EQ(cpd_number(second), 5u);
    EXPECT_EQ(second >> 12 & 0xF, 0u);
    EXPECT_NE(nic.Text(Kv1Channel::Debug).find("Removed 1 patch\n"), std::string::npos);
    // without the filter all three are translated
    ASSERT_EQ(Translate(f.Bytes(), block, &count, 0), 0);
    EXPECT_EQ(WordOf(block, 52) & 0xFFF, 0x400u);
    EXPECT_EQ(WordOf(block, 68), 0xEEEEEEEEu);
    EXPECT_EQ(cpd_number(WordOf(block, 72)), 3u);
}

TEST(OtpTranslate, BlocksBackLeaveOutInactivePatchesAndOrderIcpFirst) {
    for (const Family& fam : kFamilies) {
        SCOPED_TRACE(fam.chip);
        SimNic nic(fam.chip, AllOnes());
        // a blank block: the header alone, format 0
        std::vector<uint8_t> blank(fam.blockBytes, 0);
        const std::vector<uint8_t> header = Back(blank, 0);
        ASSERT_EQ(header.size(), fam.headerBytes);
        EXPECT_EQ(WordOf(header, 0) >> 21 & 7, 0u);
        // SCP only: one block right after the format word, flagged by bit 21
        OtpSbFile f = RoundTripFile(fam.rev);
        f.icp.clear();
        std::vector<uint8_t> block;
        uint32_t count = 0;
        ASSERT_EQ(Translate(f.Bytes(), block, &count), 0);
        std::vector<uint8_t> back = Back(block, f.minor);
        EXPECT_EQ(back, f.Bytes());
        EXPECT_EQ(WordOf(back, fam.headerBytes) >> 20 & 3, 2u);
        // the only descriptor deactivated (one activation bit): format 1 without blocks
        const unsigned area = fam.blockBytes == 172 ? 52 : fam.rev == 5 ? 84 : 96;
        uint32_t cpd = WordOf(block, area) | 1u << 16;
        std::memcpy(block.data() + area, &cpd, 4);
        back = Back(block, f.minor);
        ASSERT_EQ(back.size(), fam.headerBytes + 4);
        EXPECT_EQ(WordOf(back, 0) >> 21 & 7, 1u);
        EXPECT_EQ(WordOf(back, fam.headerBytes) >> 20 & 3, 0u);
        unsigned sum = 0;
        for (uint8_t b : back) sum += b;
        EXPECT_EQ(sum & 0xFF, 0u);
    }
}

TEST(OtpCompare, FileAgainstTheProgrammedBlock) {
    SimNic nic("Wenrow-A1", AllOnes());
    const OtpSbFile f = RoundTripFile(3);
    std::vector<uint8_t> block;
    uint32_t count = 0;
    ASSERT_EQ(Translate(f.Bytes(), block, &count), 0);
    selfboot_otp_t programmed;
    sb_otp_loadimage2structure(block.data(), &programmed, 172);
    const std::string path = nic.root() + "/file.bin";
    auto compare = [&](const std::vector<uint8_t>& file, uint8_t keepMac, uint8_t keepCfg) {
        SimNic::Write(path, file);
        nic.texts.clear();
        selfboot_otp_t copy = programmed;
        return sb2_patch_compare_to_file(1, path.c_str(), reinterpret_cast<uint8_t*>(&copy), keepMac, keepCfg);
    };
    EXPECT_EQ(compare(f.Bytes(), 0, 0), 0);
    EXPECT_EQ(nic.Flagged(0x10200), "Passed\n");
    // another MAC address differs unless the chip keeps its own
    OtpSbFile other = f;
    other.mac[5] = 0x01;
    EXPECT_EQ(compare(other.Bytes(), 0, 0), 7);
    EXPECT_EQ(nic.Flagged(0x10100), "Diffed at 1, src=0xc3aabbcc, dest=0xc3aabb01\nFailed\n");
    EXPECT_EQ(compare(other.Bytes(), 1, 0), 0);
    // another subsystem vendor: only with the configuration kept
    other = f;
    other.svid = 0x9999;
    EXPECT_EQ(compare(other.Bytes(), 1, 0), 7);
    EXPECT_EQ(compare(other.Bytes(), 1, 1), 0);
    // patches in number order in the file although the chip holds 4 before 1
    OtpSbFile reversed = f;
    std::swap(reversed.icp[0], reversed.icp[1]);
    ASSERT_EQ(Translate(reversed.Bytes(), block, &count), 0);
    sb_otp_loadimage2structure(block.data(), &programmed, 172);
    EXPECT_EQ(compare(f.Bytes(), 0, 0), 0);
    // refusals without a verdict, then failures with one
    std::vector<uint8_t> msbFirst = f.Bytes();
    for (size_t i = 0; i + 4 <= msbFirst.size(); i += 4) std::reverse(msbFirst.begin() + i, msbFirst.begin() + i + 4);
    EXPECT_EQ(compare(msbFirst, 1, 1), 1);
    EXPECT_EQ(nic.Text(), "Error : This file has an invalid image for OTP device\n");
    OtpSbFile r5 = f;
    r5.rev = 5;
    EXPECT_EQ(compare(r5.Bytes(), 1, 1), 1);
    EXPECT_EQ(nic.Flagged(0x10100), "\nInternal Error @ sb2_patch_compare_to_file.\nFailed\n");
    std::vector<uint8_t> cut = f.Bytes();
    cut.resize(40);
    EXPECT_NE(compare(cut, 1, 1), 0);
    EXPECT_EQ(nic.Flagged(0x10200), "");
    EXPECT_NE(nic.Flagged(0x10100).find("Failed\n"), std::string::npos);
}

TEST(OtpDump, FwengineDumpsAndComparesEachFamily) {
    for (const Family& fam : kFamilies) {
        SCOPED_TRACE(fam.chip);
        std::vector<uint8_t> file, block;
        {
            SimNic nic(fam.chip, AllOnes());
            file = RoundTripFile(fam.rev).Bytes();
            uint32_t count = 0;
            ASSERT_EQ(Translate(file, block, &count), 0);
        }
        OtpTool t(fam.chip, BlockWords(block, fam.blockAt));
        const std::string fileAt = t.dir + "/sb.bin", dump = t.dir + "/dump.bin", victim = t.dir + "/victim";
        SimNic::Write(fileAt, file);
        std::string out = t.Run("otpcompare " + fileAt);
        EXPECT_NE(out.find("Passed\n"), std::string::npos) << out;
        // a link at the dump's path is replaced, its target untouched
        SimNic::Write(victim, {1, 2, 3});
        ASSERT_EQ(symlink(victim.c_str(), dump.c_str()), 0);
        const std::vector<uint8_t> otp = ReadBytes(t.otp);
        out = t.Run("otpdump " + dump);
        EXPECT_NE(out.find("Saving " + std::to_string(file.size()) + " (0x"), std::string::npos) << out;
        EXPECT_EQ(ReadBytes(dump), file);
        EXPECT_EQ(ReadBytes(victim), (std::vector<uint8_t>{1, 2, 3}));
        struct stat st {};
        ASSERT_EQ(lstat(dump.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_EQ(ReadBytes(t.otp), otp);
        out = t.Run("sbshow " + dump);
        EXPECT_NE(out.find("revision=" + std::to_string(fam.rev) + " format=1\n"), std::string::npos) << out;
        EXPECT_NE(out.find("sums=0\n"), std::string::npos) << out;
    }
}

// Wenrow and Oxbrel start from a blank OTP programmed fresh; a fresh Zarnik block is refused
// (105), so Zarnik starts from an OTP preprogrammed with the first file's block.
TEST(OtpUpgrade, FwengineProgramsABlankOtpThenUpgradesTwice) {
    for (const Family& fam : kFamilies) {
        SCOPED_TRACE(fam.chip);
        const bool zarnik = fam.rev == 7;
        std::vector<uint8_t> v1Block;
        OtpSbFile v1 = FirstFile(fam.chip, fam.rev, zarnik ? &v1Block : nullptr), v2, v3;
        // an Oxbrel model whose own device ID the block reports back
        const std::string reg = fam.rev == 5 ? "--reg 0x7014=0 --device-id 0x26B1" : "--reg 0x7014=0";
        if (fam.rev == 5) v1.did = 0x26B1, v1.major = 1;  // an A0 of that model: major OTP revision 1
        // v2: patch 1 replaced, 4 kept, SCP 2 dropped, 6 new; v3: back to v1's patches. (Patches
        // are told apart by their check bits alone: the new patch 1 must not share them.)
        v2 = v1;
        v2.minor = 2;
        v2.icp = {OtpSbFile::P(1, {0x77777777, 0x12345678}), v1.icp[1], OtpSbFile::P(6, {0x99999999})};
        v2.scp.clear();
        v3 = v1;
        v3.minor = 3;
        OtpTool t(fam.chip, BlockWords(v1Block, fam.blockAt));
        std::vector<std::string> paths;
        for (const OtpSbFile* f : {&v1, &v2, &v3}) {
            paths.push_back(t.dir + "/v" + std::to_string(paths.size() + 1) + ".bin");
            SimNic::Write(paths.back(), f->Bytes());
        }
        std::vector<uint8_t> before = ReadBytes(t.otp);
        std::string out = t.Run("bootcode " + paths[0] + " --fresh", reg);
        ASSERT_NE(out.find(zarnik ? "done: code=105" : "done: code=0"), std::string::npos) << out;
        if (zarnik) {
            ASSERT_EQ(ReadBytes(t.otp), before);
        }
        for (size_t step = 0; step < 3; ++step) {
            SCOPED_TRACE(step);
            if (step) {
                out = t.Run("bootcode " + paths[step], reg);
                ASSERT_NE(out.find("done: code=0"), std::string::npos) << out;
            }
            // only bits were added
            const std::vector<uint8_t> after = ReadBytes(t.otp);
            for (size_t i = 0; i < after.size(); ++i) ASSERT_EQ(before[i] & ~after[i], 0) << i;
            before = after;
            out = t.Run("otpcompare " + paths[step], reg);
            EXPECT_NE(out.find("Passed\n"), std::string::npos) << out;
        }
        // the dump holds the newest file's patches in number order (a Zarnik block reports its
        // family's device ID)
        OtpSbFile newest = v3;
        if (zarnik) newest.did = 0x2687;
        out = t.Run("otpdump " + t.dir + "/dump.bin", reg);
        EXPECT_EQ(ReadBytes(t.dir + "/dump.bin"), newest.Bytes()) << out;
        // so does the engine's NVRAM dump of an OTP-only NIC, which never replaces a file
        out = t.Run("save " + t.dir + "/saved.bin", reg);
        EXPECT_EQ(ReadBytes(t.dir + "/saved.bin"), newest.Bytes()) << out;
        out = t.Run("save " + t.dir + "/saved.bin", reg);
        EXPECT_EQ(out.find("done: code=0"), std::string::npos) << out;
        // the same version again is refused, nothing programmed
        out = t.Run("bootcode " + paths[2], reg);
        EXPECT_NE(out.find("done: code=35"), std::string::npos) << out;
        EXPECT_EQ(ReadBytes(t.otp), before);
    }
}

namespace {

// Oxbrel and Zarnik blocks are their bytes as they lie in OTP.
template <class Image>
int SynthesizeBlock(std::vector<uint8_t>& prog, const std::vector<uint8_t>& file, uint32_t* length,
                    int (*synthesize)(int, Image*, Image*, uint32_t*)) {
    Image p, f;
    std::memcpy(p.bytes, prog.data(), sizeof p.bytes);
    std::memcpy(f.bytes, file.data(), sizeof f.bytes);
    const int rc = synthesize(0, &p, &f, length);
    prog.assign(p.bytes, p.bytes + sizeof p.bytes);
    return rc;
}

// The programmed block `prog` after synthesis with the file block `file` (both as they lie in OTP).
int Synthesize(std::vector<uint8_t>& prog, std::vector<uint8_t> file, uint32_t* length) {
    if (sb2_kind() == OtpKind::Wenrow) {
        selfboot_otp_t p, f;
        sb_otp_loadimage2structure(prog.data(), &p, 172);
        sb_otp_loadimage2structure(file.data(), &f, 172);
        uint16_t state = 0;
        const int rc = sb_otp_SynthesizeImage(&p, &f, length, &state, 1);
        std::unique_ptr<uint8_t[]> bytes(sb_otp_loadstructure2image(&p));
        prog.assign(bytes.get(), bytes.get() + 172);
        return rc;
    }
    return sb2_kind() == OtpKind::Zarnik ? SynthesizeBlock(prog, file, length, zar_otp_SynthesizeImage)
                                         : SynthesizeBlock(prog, file, length, oxb_otp_SynthesizeImage);
}

}  // namespace

TEST(OtpSynthesis, FiveRulesOnEachFamily) {
    for (const Family& fam : kFamilies) {
        SCOPED_TRACE(fam.chip);
        SimNic nic(fam.chip, AllOnes());
        const unsigned area = fam.rev == 3 ? 52 : fam.rev == 5 ? 84 : 96;
        OtpSbFile base = RoundTripFile(fam.rev);
        base.scp.clear();
        base.icp = {OtpSbFile::P(1, {0x11111111, 0x22222222}), OtpSbFile::P(4, {0x33333333})};
        std::vector<uint8_t> programmed, file, prog;
        uint32_t count = 0, length = 0;
        ASSERT_EQ(Translate(base.Bytes(), programmed, &count), 0);
        const uint32_t p1 = WordOf(programmed, area), p4 = WordOf(programmed, area + 12);
        auto activation = [&](unsigned at) { return WordOf(prog, at) >> 16 & 0x3F; };

        // Rule1: the same patches, nothing changes
        prog = programmed;
        ASSERT_EQ(Translate(base.Bytes(), file, &count), 0);
        ASSERT_EQ(Synthesize(prog, file, &length), 0);
        EXPECT_EQ(length, 20u);
        EXPECT_EQ(std::vector<uint8_t>(prog.begin() + area, prog.begin() + area + 20),
                  std::vector<uint8_t>(programmed.begin() + area, programmed.begin() + area + 20));

        // Rule3 and Rule5: patch 1 replaced (the old one toggled off), patch 6 new, patch 4
        // dropped (Rule4); the new ones appended at the first free word
        OtpSbFile next = base;
        next.minor = 6;
        next.icp = {OtpSbFile::P(1, {0x77777777, 0x12345678}), OtpSbFile::P(6, {0x99999999})};
        ASSERT_EQ(Translate(next.Bytes(), file, &count), 0);
        prog = programmed;
        ASSERT_EQ(Synthesize(prog, file, &length), 0);
        EXPECT_EQ(length, 20u + 12 + 8);
        EXPECT_EQ(activation(area), 1u);
        EXPECT_EQ(activation(area + 12), 1u);
        EXPECT_EQ(cpd_number(WordOf(prog, area + 20)), 1u);
        EXPECT_EQ(WordOf(prog, area + 24), 0x77777777u);
        EXPECT_EQ(cpd_number(WordOf(prog, area + 32)), 6u);
        for (unsigned i = 0; i < prog.size(); ++i) ASSERT_EQ(programmed[i] & ~prog[i], 0) << i;

        // Rule2: an inactive copy is switched on again by one more bit
        prog = programmed;
        SetWord(prog, area, p1 | 1u << 16);
        ASSERT_EQ(Translate(base.Bytes(), file, &count), 0);
        ASSERT_EQ(Synthesize(prog, file, &length), 0);
        EXPECT_EQ(activation(area), 3u);
        EXPECT_EQ(length, 20u);

        // an exhausted active rival (six bits, an even count) is retired, the new one appended
        prog = programmed;
        SetWord(prog, area, p1 | 0x3Fu << 16);
        ASSERT_EQ(Translate(next.Bytes(), file, &count), 0);
        ASSERT_EQ(Synthesize(prog, file, &length), 0);
        EXPECT_EQ(cpd_number(WordOf(prog, area)), kCpdRetired);
        EXPECT_EQ(cpd_number(WordOf(prog, area + 20)), 1u);
        EXPECT_EQ(WordOf(prog, area + 12) & ~0xF000u, (p4 | 1u << 16) & ~0xF000u);  // Wenrow: the version nibble

        // no room left for a patch that must be appended: 1
        OtpSbFile full = base, more = base;
        full.icp = {OtpSbFile::P(1, std::vector<uint32_t>(15, 0x5A5A5A5A)),
                    OtpSbFile::P(2, std::vector<uint32_t>(fam.rev == 3 ? 10 : 15, 0x1))};
        more.icp = {OtpSbFile::P(3, {1, 2, 3, 4})};  // one word past Zarnik's room
        ASSERT_EQ(Translate(full.Bytes(), prog, &count), 0);
        ASSERT_EQ(Translate(more.Bytes(), file, &count), 0);
        EXPECT_EQ(Synthesize(prog, file, &length), 1);
    }
}

// A new patch fits while it ends within the family's capacity in words from the block start:
// Wenrow 43 (42 when the minor revision lives in the RIRS word), Oxbrel 56, Zarnik 60. Dropped
// patches keep their words.
TEST(OtpSynthesis, CapacityOfEachFamilyAndTheRirsReserve) {
    const std::vector<uint32_t> fifteen(15, 0x5A5A5A5A), other(15, 0x3C3C3C3C);
    const struct {
        const char* chip;
        unsigned rev;
        bool rirs;                  // Wenrow: the minor revision in the RIRS word
        std::vector<unsigned> kept;  // programmed patch lengths beside patch 1 (dropped by the file)
        unsigned fits;               // the longest new patch that fits
    } cases[] = {
        {"Wenrow-A1", 3, false, {1}, 11},
        {"Wenrow-A1", 3, true, {1}, 10},
        {"Oxbrel-A0", 5, false, {15}, 2},
        {"Zarnik-A0", 7, false, {15}, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.chip) + (c.rirs ? " RIRS" : ""));
        SimNic nic(c.chip, AllOnes());
        OtpSbFile programmedFile = RoundTripFile(c.rev);
        programmedFile.scp.clear();
        programmedFile.icp = {OtpSbFile::P(1, fifteen)};
        for (unsigned n : c.kept) programmedFile.icp.push_back(OtpSbFile::P(3, std::vector<uint32_t>(other.begin(), other.begin() + n)));
        std::vector<uint8_t> programmed, file, prog;
        uint32_t count = 0, length = 0;
        ASSERT_EQ(Translate(programmedFile.Bytes(), programmed, &count), 0);
        if (c.rirs) {
            SetWord(programmed, 52, WordOf(programmed, 52) | 0xF000u);  // the descriptor's CPV retired
            SetWord(programmed, 168, uint32_t{programmedFile.minor} << 28);
        }
        for (const unsigned extra : {0u, 1u}) {
            SCOPED_TRACE(extra);
            OtpSbFile next = programmedFile;
            next.icp = {OtpSbFile::P(1, fifteen), OtpSbFile::P(2, std::vector<uint32_t>(c.fits + extra, 0x11))};
            ASSERT_EQ(Translate(next.Bytes(), file, &count), 0);
            prog = programmed;
            EXPECT_EQ(Synthesize(prog, file, &length), extra ? 1 : 0);
        }
    }
}

TEST(OtpCache, RefreshedFromTheChipAndVerified) {
    std::vector<uint8_t> block, otp(0x400, 0);
    {
        SimNic nic("Wenrow-A1", AllOnes());
        uint32_t count = 0;
        ASSERT_EQ(Translate(RoundTripFile(3).Bytes(), block, &count), 0);
    }
    std::copy(block.begin(), block.end(), otp.begin() + 20);
    for (const bool corrupt : {false, true}) {
        SCOPED_TRACE(corrupt);
        if (corrupt) otp[20 + 52 + 4] ^= 0x03;  // two bits of the first patch word: not correctable
        SimNic nic("Wenrow-A1", AllOnes(), {}, otp);
        _NIC_INFO& n = kv1::Nic();
        std::memset(n.otp_cache, 0xEE, sizeof n.otp_cache);
        n.otp_cache_in_use = 1;
        EXPECT_EQ(util_update_gOTP(1, 0), corrupt ? 109 : 0);
        EXPECT_EQ(std::vector<uint8_t>(n.otp_cache + 20, n.otp_cache + 192),
                  std::vector<uint8_t>(otp.begin() + 20, otp.begin() + 192));
        EXPECT_EQ(n.otp_cache_in_use, 1);
    }
}

// Programming faults on an Oxbrel OTP: a failing MAC word moves the MAC to the next slot, four
// fail the programming; an upgrade over a spent first signature takes the second one.
TEST(OtpFaults, OxbrelProgrammingRecoversOrFailsCleanly) {
    OtpSbFile v1;
    {
        SimNic nic("Oxbrel-A0", AllOnes());
        v1 = RoundTripFile(5);
    }
    v1.did = 0x26B1, v1.major = 1, v1.minor = 1;
    OtpSbFile v2 = v1;
    v2.minor = 2;
    v2.icp = {OtpSbFile::P(1, {0x77777777, 0x12345678}), v1.icp[1]};
    const std::string reg = "--reg 0x7014=0 --device-id 0x26B1";
    constexpr unsigned kStart = 32;
    auto program = [&](const OtpTool& t, const OtpSbFile& f, const std::string& fresh, const std::string& fails = "") {
        SimNic::Write(t.dir + "/sb.bin", f.Bytes());
        const std::vector<uint8_t> before = ReadBytes(t.otp);
        const std::string out = t.Run("bootcode " + t.dir + "/sb.bin" + fresh, reg + fails);
        const std::vector<uint8_t> after = ReadBytes(t.otp);
        for (size_t i = 0; i < after.size(); ++i) EXPECT_EQ(before[i] & ~after[i], 0) << i;
        return out;
    };
    auto passes = [&](const OtpTool& t) { return t.Run("otpcompare " + t.dir + "/sb.bin", reg).find("Passed\n") != std::string::npos; };
    auto setWord = [](const OtpTool& t, unsigned at, uint32_t w) {
        std::vector<uint8_t> b = ReadBytes(t.otp);
        std::memcpy(b.data() + at, &w, 4);
        SimNic::Write(t.otp, b);
    };
    {
        OtpTool t("Oxbrel-A0");
        EXPECT_NE(program(t, v1, " --fresh", " --otp-fail 48").find("done: code=0"), std::string::npos);
        EXPECT_NE(t.Run("otpshow", reg).find("mac=02A7C3AABBCC slot=2\n"), std::string::npos);
        EXPECT_TRUE(passes(t));
    }
    {
        OtpTool t("Oxbrel-A0");
        EXPECT_NE(program(t, v1, " --fresh", " --otp-fail 48 --otp-fail 52 --otp-fail 56 --otp-fail 60").find("done: code=110"),
                  std::string::npos);
        EXPECT_NE(t.Run("otpshow", reg).find("mac=02A7C3000000 slot=0\n"), std::string::npos);
    }
    {
        OtpTool t("Oxbrel-A0");
        ASSERT_NE(program(t, v1, " --fresh").find("done: code=0"), std::string::npos);
        // the first signature spent, the second one taken
        setWord(t, kStart, (t.Word(kStart) & 0x00FFFFFFu) | 0x5A000000u);
        ASSERT_TRUE(passes(t));
        std::string out = program(t, v2, "");
        EXPECT_NE(out.find("Sign_I is bad"), std::string::npos) << out;
        EXPECT_NE(out.find("done: code=0"), std::string::npos) << out;
        EXPECT_EQ(t.Word(kStart) >> 24, 0xFAu);
        EXPECT_TRUE(passes(t));
    }
    // The first descriptor's length nibble does not stick: the second length field carries it and
    // the chain goes on behind it; when that one does not stick either, programming fails there.
    constexpr unsigned kFirstCpd = 116;
    std::vector<uint8_t> sound;
    {
        OtpTool t("Oxbrel-A0");
        ASSERT_NE(program(t, v1, " --fresh").find("done: code=0"), std::string::npos);
        sound = ReadBytes(t.otp);
    }
    uint32_t cpd = 0;
    std::memcpy(&cpd, sound.data() + kFirstCpd, 4);
    ASSERT_EQ(cpd_length(cpd), 2u);
    ASSERT_EQ(cpd >> 12 & 0xF, 0u);
    {
        OtpTool t("Oxbrel-A0");
        EXPECT_NE(program(t, v1, " --fresh", " --otp-weak 116=0xF00").find("done: code=0"), std::string::npos);
        std::vector<uint8_t> want = sound;
        SetWord(want, kFirstCpd, (cpd & ~0xF00u) | 2u << 12);
        EXPECT_EQ(ReadBytes(t.otp), want);
        EXPECT_EQ(oxb_otp_patchLen(t.Word(kFirstCpd)), 2u);
    }
    {
        OtpTool t("Oxbrel-A0");
        EXPECT_NE(program(t, v1, " --fresh", " --otp-weak 116=0xFF00").find("done: code=110"), std::string::npos);
        EXPECT_EQ(t.Word(kFirstCpd), cpd & ~0xF00u);
        const std::vector<uint8_t> otp = ReadBytes(t.otp);
        EXPECT_EQ(std::vector<uint8_t>(otp.begin() + kFirstCpd + 4, otp.end()),
                  std::vector<uint8_t>(otp.size() - kFirstCpd - 4, 0));
    }
}

// A silent A1 Wenrow programs a file twice: the second time translated through the Xray filter
// and keeping what the first pass programmed, so the listed patches end switched off. The same
// file on an A1 that is not silent leaves them active.
TEST(OtpSilentA1, SecondPassSwitchesTheXrayPatchesOff) {
    constexpr unsigned kXrayCpd = 20 + 52, kNextCpd = kXrayCpd + 20;
    for (const char* chip : {"Wenrow-A1", "Wenrow-A1-Plain"}) {
        SCOPED_TRACE(chip);
        const bool silent = std::string(chip) == "Wenrow-A1";
        OtpSbFile v1 = FirstFile(chip, 3), v2;
        v1.icp = {OtpSbFile::P(0, {0xEEEEEEEE, 0xEEEEEEEE, 0xEEEEEEEE, 0xEEEEEEEE}, 0), OtpSbFile::P(1, {0x11111111, 0x22222222})};
        ASSERT_EQ(v1.icp[0].header, 0x0010);  // on the filter's list
        v2 = v1;
        v2.minor = 2;
        v2.icp[1] = OtpSbFile::P(1, {0x77777777, 0x12345678});
        OtpTool t(chip);
        const std::string path = t.dir + "/sb.bin";
        struct Step {
            const OtpSbFile* file;
            const char* fresh;
            unsigned xrayActivation;  // bits of the filtered patch's activation field
        } steps[] = {{&v1, " --fresh", silent ? 0x01u : 0u}, {&v2, "", silent ? 0x07u : 0u}};
        std::vector<uint8_t> before = ReadBytes(t.otp);
        for (const Step& s : steps) {
            SCOPED_TRACE(s.file->minor);
            SimNic::Write(path, s.file->Bytes());
            const std::string out = t.Run("bootcode " + path + s.fresh, "--reg 0x7014=0");
            ASSERT_NE(out.find("done: code=0"), std::string::npos) << out;
            EXPECT_EQ(cpd_number(t.Word(kXrayCpd)), 0u);
            EXPECT_EQ(cpd_activation(t.Word(kXrayCpd)), s.xrayActivation);
            EXPECT_EQ(cpd_number(t.Word(kNextCpd)), 1u);
            EXPECT_EQ(cpd_activation(t.Word(kNextCpd)), s.file == &v1 ? 0u : 1u);  // replaced by v2's patch 1
            const std::vector<uint8_t> after = ReadBytes(t.otp);
            for (size_t i = 0; i < after.size(); ++i) ASSERT_EQ(before[i] & ~after[i], 0) << i;
            before = after;
        }
    }
}


// Every refusal of the self-boot II writers answers its code and text before anything is
// programmed: OTP and NVRAM stay byte-identical and the tool exits non-zero.
TEST(OtpRefusals, SelfBootTwoWritersCheckEverythingBeforeProgramming) {
    enum Otp { Blank, Programmed, Corrupt, Foreign };
    const struct Case {
        const char* what;
        const char* chip;
        Otp otp;
        const char* file;  // "good", "forced" (with flag 0x1), "format0", "otherDevice", "bigPatch"
        bool fresh;
        int code;
        const char* text;
    } cases[] = {
        {"an empty OTP upgraded", "Wenrow-A1", Blank, "good", false, 75, "Can't upgrade target NIC to SelfbootII format\n"},
        {"an OTP of something else", "Wenrow-A1", Foreign, "good", true, 78, "Cannot upgrade firmware from this image file.\r\n"},
        {"another device's file", "Wenrow-A1", Blank, "otherDevice", true, 22, "Device information from image file does not match NIC!\r\n"},
        {"a corrupt Wenrow OTP programmed fresh", "Wenrow-A1", Corrupt, "good", true, 29, "*Error detected in OTP content.\r\n"},
        {"a corrupt Oxbrel OTP programmed fresh", "Oxbrel-A0", Corrupt, "good", true, 109, "*Error detected in OTP content.\r\n"},
        {"a corrupt Wenrow OTP upgraded", "Wenrow-A1", Corrupt, "good", false, 29, "Error detected in OTP content\r\n"},
        {"the same version forced on Wenrow", "Wenrow-A1", Programmed, "forced", false, 35, "Firmware downgrade is not supported, current version = 2.1\n"},
        {"a format 0 upgrade", "Oxbrel-A0", Programmed, "format0", false, 59, "upgrade command does not support Format 0 Selfboot image upgrade.\r\n"},
        {"a patch too long for OTP", "Wenrow-A1", Blank, "bigPatch", true, 112, "Failed to translate SBI to SBII. Please check your input file.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Family& fam = *std::find_if(std::begin(kFamilies), std::end(kFamilies),
                                          [&](const Family& f) { return std::string(f.chip).substr(0, 4) == std::string(c.chip).substr(0, 4); });
        std::vector<uint8_t> block;
        OtpSbFile f = FirstFile(c.chip, fam.rev, &block);
        std::vector<std::pair<unsigned, uint32_t>> words;
        if (c.otp != Blank) words = BlockWords(block, fam.blockAt);
        if (c.otp == Corrupt) words[fam.blockBytes == 172 ? 14 : 22].second ^= 0x3;  // two bits of the first patch word
        if (c.otp == Foreign) words = {{fam.blockAt, 0x12345678}};
        if (std::string(c.file) == "format0") f.format1 = false;
        if (std::string(c.file) == "otherDevice") f.did ^= 0x0100;
        if (std::string(c.file) == "bigPatch") f.icp = {OtpSbFile::P(1, std::vector<uint32_t>(16, 1))};
        OtpTool t(c.chip, words);
        SimNic::Write(t.dir + "/sb.bin", f.Bytes());
        const std::vector<uint8_t> otp = ReadBytes(t.otp), nvram = ReadBytes(t.nvram);
        const std::string extra = std::string("--reg 0x7014=0") + (fam.rev == 5 ? " --device-id 0x16B1" : "");
        int exit = 0;
        const std::string out = t.Run("bootcode " + t.dir + "/sb.bin" + (c.fresh ? " --fresh" : "") +
                                          (std::string(c.file) == "forced" ? " --flags 1" : ""),
                                      extra, &exit);
        EXPECT_NE(out.find("done: code=" + std::to_string(c.code) + " "), std::string::npos) << out;
        EXPECT_NE(out.find(c.text), std::string::npos) << out;
        EXPECT_NE(exit, 0);
        EXPECT_EQ(ReadBytes(t.otp), otp);
        EXPECT_EQ(ReadBytes(t.nvram), nvram);
    }
    // a NIC whose boot code lives in NVRAM takes no self-boot II code
    SimNic nic("Wenrow-A1", AllOnes());
    kv1::Nic().use_nvram = 1;
    std::vector<uint8_t> file = RoundTripFile(3).Bytes();
    hxsim_log_clear();
    EXPECT_EQ(ProgramBootCodeForSwSelfBootII(file.data(), static_cast<unsigned>(file.size()), 0, 0, 1), 105);
    EXPECT_EQ(nic.Text(), "Can't program SB-II boot code to NVRAM\n");
    EXPECT_EQ(CountCalls("HxapiWriteFirmware2") + Writes(), 0u);
}

namespace {

// The OTP images that ship with the tests, one a family: a whole OTP region (1 KiB, what
// `fwengine --otp` reads, indexed by OTP byte address) whose block, at the family's start
// address, holds a first self-boot file of the chip's own identity with sealed descriptors; and
// a second file that upgrades it. (The otp_block_*.bin goldens above are bare blocks with their
// check bits clear: they are not OTP regions and do not verify as such.)
struct ShippedOtp {
    const char* chip;
    const char* name;
    unsigned rev, blockAt;
    const char* extra;  // fwengine options that make the NIC OTP-only (and an Oxbrel model's ID)
};
const ShippedOtp kShipped[] = {
    {"Wenrow-A1", "wenrow_a1", 3, 20, "--reg 0x7014=0"},
    {"Oxbrel-A0", "oxbrel_a0", 5, 32, "--reg 0x7014=0 --device-id 0x26B1"},
    {"Oxbrel-C0", "oxbrel_c0", 5, 32, "--reg 0x7014=0 --device-id 0x26B2"},
    {"Zarnik-A0", "zarnik_a0", 7, 80, "--reg 0x7014=0"},
};

// Writes `bytes` to the golden at `path` under QVU_UPDATE_GOLDEN=1, else holds them against it.
void HoldGolden(const std::string& path, const std::vector<uint8_t>& bytes) {
    if (std::getenv("QVU_UPDATE_GOLDEN")) SimNic::Write(path, bytes);
    EXPECT_EQ(ReadBytes(path), bytes) << path;
}

std::vector<uint8_t> TextBytes(const std::string& s) { return {s.begin(), s.end()}; }

}  // namespace

// Every OTP command of the engine on each shipped image: the block's check and readers, the
// comparison with its file, the dump back to a file, the one-time configuration and identity
// edits, and an upgrade by a newer file (translation, synthesis with what the OTP holds, and
// programming), then the same version refused. The provider's road (`upgrade -bc`) refuses an
// OTP-only NIC before reading the file. Each answer is held against a golden transcript.
TEST(OtpShippedImages, EveryOtpCommandRunsOnEachFamilysImage) {
    for (const ShippedOtp& s : kShipped) {
        SCOPED_TRACE(s.chip);
        const std::string base = std::string(FW_TESTDATA) + "/otp/" + s.name;
        OtpSbFile v1, v2;
        std::vector<uint8_t> block;
        v1 = FirstFile(s.chip, s.rev);
        {
            SimNic nic(s.chip, AllOnes());
            // Oxbrel models whose own device IDs the block reports back (that model's A0: major 1)
            if (std::strcmp(s.chip, "Oxbrel-A0") == 0) v1.did = 0x26B1, v1.major = 1;
            if (std::strcmp(s.chip, "Oxbrel-C0") == 0) v1.did = 0x26B2;
            uint32_t count = 0;
            ASSERT_EQ(Translate(v1.Bytes(), block, &count), 0);
            v2 = v1;
            v2.minor = 2;
            v2.icp = {OtpSbFile::P(1, {0x77777777, 0x12345678}), v1.icp[1], OtpSbFile::P(6, {0x99999999})};
        }
        std::vector<uint8_t> region(0x400, 0);
        std::copy(block.begin(), block.end(), region.begin() + s.blockAt);
        HoldGolden(base + ".otp", region);
        HoldGolden(base + "_v1.bin", v1.Bytes());
        HoldGolden(base + "_v2.bin", v2.Bytes());

        OtpTool t(s.chip);
        SimNic::Write(t.otp, ReadBytes(base + ".otp"));
        const std::string v1Path = base + "_v1.bin", v2Path = base + "_v2.bin", dump = t.dir + "/dump.bin";
        const char* const kWords[] = {"otpshow", "otpcompare V1", "otpdump DUMP", "sbshow DUMP", "otpcompare DUMP",
                                      "otpcfg -show", "otpcfg -wol 0", "otpcfg -mac 02A7C3000102", "otpshow",
                                      "bootcode V2", "otpcompare V2", "otpshow", "bootcode V2", "upgrade -bc V2"};
        std::string transcript;
        for (std::string words : kWords) {
            for (const auto& [name, path] : {std::pair{"V1", v1Path}, {"V2", v2Path}, {"DUMP", dump}}) {
                const size_t at = words.find(name);
                if (at != std::string::npos) words = words.substr(0, at) + path + words.substr(at + std::strlen(name));
            }
            int exit = 0;
            std::string out = t.Run(words, s.extra, &exit);
            for (const auto& [path, name] : {std::pair{v1Path, "V1"}, {v2Path, "V2"}, {dump, "DUMP"}})
                for (size_t at; (at = out.find(path)) != std::string::npos;) out.replace(at, path.size(), name);
            std::string shown = words;
            for (const auto& [path, name] : {std::pair{v1Path, "V1"}, {v2Path, "V2"}, {dump, "DUMP"}})
                for (size_t at; (at = shown.find(path)) != std::string::npos;) shown.replace(at, path.size(), name);
            transcript += "$ fwengine " + shown + "\n" + out + "exit " + std::to_string(exit) + "\n";
        }
        HoldGolden(base + ".transcript", TextBytes(transcript));
        // the dump is the first file back (a Zarnik block keeps no device ID: its family's is given)
        OtpSbFile back = v1;
        if (s.rev == 7) back.did = 0x2687;
        EXPECT_EQ(ReadBytes(dump), back.Bytes());
    }
}
