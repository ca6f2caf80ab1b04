// The image writers on simulated NICs: signed management images, boot-agent ROM chains, iSCSI
// segments and configuration blocks, management-port firmware and the pre-boot configuration.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "src/common/chips/ChipRows.h"
#include "provider/firmware/kv1/nvram/Directory.h"
#include "provider/firmware/kv1/EngineCommands.h"
#include "provider/firmware/kv1/images/ImageWriters.h"
#include "provider/firmware/kv1/IscsiBlock.h"
#include "provider/firmware/kv1/images/Rzp.h"
#include "provider/firmware/kv1/nvram/RegionCheck.h"
#include "provider/firmware/kv1/images/Signature.h"
#include "hxapi_sim.h"
#include "provider/firmware/tests/iscsi_fixture.h"
#include "provider/firmware/tests/sim_nic.h"
#include "src/common/testing/temp_dir.h"

// Declared here by hand, so the parameter lists must match the definitions exactly: in C++ a
// different parameter type is a different function, and the mismatch shows up at link time. The
// array parameter is a plain pointer to the callee, which can't see its size, so callers here hand
// over 8 bytes.
bool valid_xrb_hdr(const uint8_t* buffer, unsigned size, unsigned* x86, unsigned* efi);
int program_pxe_code_helper(unsigned char* image, unsigned size, unsigned vendor, unsigned device,
                            unsigned char seen[8], int deviceList);
int SetPxeExpRomSize(unsigned length);

namespace image_writers_test {

namespace {

using kv1img::Image;

std::vector<uint8_t> ReadFile(const std::string& p) { return ReadBytes(p); }

using iscsifix::BootCodeData;
using iscsifix::IscsiNvram;
using iscsifix::kTagBoot4;
using iscsifix::kTagBoot6;
using iscsifix::kTagCfgV1;
using iscsifix::kTagCfgV2;
using iscsifix::kTagProgram;
using iscsifix::PutLe;
using iscsifix::Segment;
using iscsifix::Text;
using iscsifix::V1Block;
using iscsifix::ZCrc;
// Reads four bytes, low byte first: 78 56 34 12 gives 0x12345678. The caller must keep at + 3
// inside the vector, as nothing is checked here.
uint32_t GetLe(const std::vector<uint8_t>& b, size_t at) {
    // The top byte is widened before the shift, because a uint8_t is promoted to int and a value
    // of 0x80 or more shifted by 24 would not fit in one.
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t{b[at + 3]} << 24;
}

// Two RSA-2048 keys made by openssl once per run; signatures by `openssl dgst -sha1 -sign`.
struct Keys {
    // The members key and other are paths of private key files, but pub holds the PEM text itself,
    // since the key setters in these tests are given text and not a path.
    std::string dir, key, other, pub;
};
// Makes the keys on the first call and hands out the same set afterwards. The folder has to be
// constructed before the lambda runs, because the lambda takes its path. A failing openssl call is
// reported in whichever test happens to ask first.
const Keys& TestKeys() {
    static const qvutest::TempDir folder("fwkeys");  // private keys: gone when the program ends
    static const Keys k = [] {
        Keys r;
        r.dir = folder.path();
        r.key = r.dir + "/key.pem";
        r.other = r.dir + "/other.pem";
        for (const std::string& p : {r.key, r.other})
            EXPECT_TRUE(qvutest::Succeeds({"openssl", "genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048",
                                           "-out", p}));
        // The public half is exported for one key alone. Signatures made with the other key are
        // well formed but must fail against pub.
        EXPECT_TRUE(qvutest::Succeeds({"openssl", "pkey", "-in", r.key, "-pubout", "-out", r.dir + "/pub.pem"}));
        const auto pem = ReadFile(r.dir + "/pub.pem");
        r.pub.assign(pem.begin(), pem.end());
        return r;
    }();
    return k;
}

// Returns the raw signature, 256 bytes for a 2048-bit key. Each call overwrites the same two files
// in the key folder and reads the result back before it returns, so calls have to run one after
// another.
std::vector<uint8_t> Sign(const std::vector<uint8_t>& body, const std::string& key) {
    const std::string in = TestKeys().dir + "/body.bin", out = TestKeys().dir + "/sig.bin";
    SimNic::Write(in, body);
    EXPECT_TRUE(qvutest::Succeeds({"openssl", "dgst", "-sha1", "-sign", key, "-out", out, in}));
    return ReadFile(out);
}

// A signed management image: header, body, signature, CRC word.
std::vector<uint8_t> MgmtFile(uint32_t version, uint8_t media = 3, const std::string& key = TestKeys().key,
                              unsigned bodyBytes = 0x400) {
    std::vector<uint8_t> b(bodyBytes);
    // A varying pattern (1, 6, 11, 16, ...) makes neighbouring bytes differ, so a missing or wrong
    // byte swap within a word shows up in a comparison. The header fields below are then written
    // over it.
    for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(i * 5 + 1);
    std::memcpy(b.data(), "KSX\x1A", 4);
    b[4] = 0, b[5] = 11, b[6] = 16, b[7] = media;
    // Low byte first in the file. Reversing the bytes of each word on the way to NVRAM turns this
    // into the big-endian form that FendrakNvram stores at the same offset.
    PutLe(b, 24, version);
    // The signature covers header and body, so the magic, media and version must be in place by
    // now. The CRC added last covers the signature too: 0x400 + 256 bytes, then 4 bytes of CRC,
    // 0x504 in all.
    const auto sig = Sign(b, key);
    b.insert(b.end(), sig.begin(), sig.end());
    // Growing first makes size() - 4 both the place of the CRC word and the number of bytes it
    // covers.
    b.resize(b.size() + 4);
    PutLe(b, b.size() - 4, ZCrc(b.data(), b.size() - 4));
    return b;
}

// A Fendrak NVRAM: code at 0x28C behind the manufacturing II block, a management image of
// type 13 (NVRAM word order, version 0x0100) and a user block.
Image FendrakNvram(uint32_t mgmtBytes = 0x800) {
    Image img(0x40000);
    img.BootCode(0x28C, 0x1000, 3, 1);
    img.Put(0, 0x0D, 0x2000, mgmtBytes, true, 11);
    // Must come before the CRC below, which covers it. The version decides the outcome in the
    // tests: a file with 0x0200 is an upgrade over this 0x0100, and one with 0x0100 is refused.
    img.Be(0x2000 + 24, 0x0100);
    // The last word of the image holds the CRC of all bytes before it. With the default size that
    // is 0x7FC bytes from 0x2000, and the word lies at 0x27FC.
    img.Le(0x2000 + mgmtBytes - 4, kv1img::Crc(&img.b[0x2000], mgmtBytes - 4));
    // The user block begins right where the management image ends, at 0x2800 by default, so it
    // moves along when mgmtBytes changes.
    img.Put(1, 0x07, 0x2000 + mgmtBytes, 0x100, false);
    img.b[0xA0] = 0x16;
    img.b[0xA1] = 0x80;
    // Sealing comes after the last byte is set, as in the other NVRAM builders here. The tests
    // expect EpromChksum(0) to answer 1 after a successful write.
    img.Seal(true);
    return img;
}

// Runs one file per case against a fresh NIC. Every refusal must leave the write count at 0 and
// the NVRAM byte for byte as it was, while an accepted file is compared with a separately built
// expected image.
TEST(MgmtImage, SignedImagesAreCheckedBeforeAnythingIsErased) {
    SetMgmtPublicKey(TestKeys().pub.c_str());
    const auto good = MgmtFile(0x0200);
    auto tamperedBody = good;
    tamperedBody[0x80] ^= 1;
    // The CRC is made right again after the change, so the signature is the one thing left to
    // refuse the file, with code 118 and not the CRC code 103.
    PutLe(tamperedBody, tamperedBody.size() - 4, ZCrc(tamperedBody.data(), tamperedBody.size() - 4));
    auto tamperedSig = good;
    // Ten bytes from the end lies inside the signature, since the CRC word takes just the last
    // four.
    tamperedSig[good.size() - 10] ^= 1;
    PutLe(tamperedSig, tamperedSig.size() - 4, ZCrc(tamperedSig.data(), tamperedSig.size() - 4));
    auto badCrc = good;
    badCrc.back() ^= 1;
    auto seed0 = good;
    // The same bytes with a CRC computed from seed 0 instead of the one ZCrc gives. The writer
    // must accept both forms, and the stored image must come out the same.
    PutLe(seed0, seed0.size() - 4, Wz4ComputeCrc32(good.data(), static_cast<unsigned>(good.size() - 4), 0));
    const struct {
        const char* name;
        std::vector<uint8_t> file;
        // The media type given to the simulated NIC. The file's own media byte is at offset 7, and
        // a file with 0 there is refused with 22 on a NIC of type 4.
        unsigned media;
        int code;
    } cases[] = {
        {"valid", good, 0, 0},
        {"seed-0 CRC", seed0, 0, 0},
        {"tampered body", tamperedBody, 0, 118},
        {"tampered signature", tamperedSig, 0, 118},
        {"other key", MgmtFile(0x0200, 3, TestKeys().other), 0, 118},
        {"bad CRC", badCrc, 0, 103},
        {"media 0 on a medium-4 NIC", MgmtFile(0x0200, 0), 4, 22},
        {"same version", MgmtFile(0x0100), 0, 35},
        {"too short to hold a signature", std::vector<uint8_t>(100, 0), 0, 120},
    };
    for (const auto& c : cases) {
        const Image before = FendrakNvram();
        SimNic nic("Q632", before.b);
        // Set after the NIC is built and before the call, because the writer compares it with the
        // file's media byte.
        gNicInfo.qarn_info.info.media_type = c.media;
        const std::string path = nic.root() + "/mgmt.bin";
        SimNic::Write(path, c.file);
        // Drops whatever setting up the NIC has logged, so that Writes() counts the call under
        // test alone.
        hxsim_log_clear();
        EXPECT_EQ(program_mpe_code(path.c_str(), 0x0D, 0, 0, 0), c.code) << c.name << ": " << nic.Text();
        if (c.code != 0) {
            EXPECT_EQ(Writes(), 0u) << c.name;
            EXPECT_EQ(nic.Part(), before.b) << c.name;
            continue;
        }
        // Stored in NVRAM word order, padded with zeros to the present image's size, then the
        // standard CRC-32 of those bytes.
        std::vector<uint8_t> want(0x800 - 4, 0);
        // The bound leaves out the file's own CRC word: of 0x504 bytes, 0x500 are copied, each
        // word reversed (file bytes 3, 2, 1, 0 go to 0, 1, 2, 3). Bytes 0x500 to 0x7FB stay zero
        // as padding.
        for (size_t i = 0; i + 4 <= c.file.size() - 4; i += 4)
            for (int k = 0; k < 4; ++k) want[i + k] = c.file[i + 3 - k];
        want.resize(0x800);
        // The file's CRC can't be kept, because word order and padding have changed the bytes it
        // covered. The new one sits in the last word of the 0x800-byte image.
        PutLe(want, 0x7FC, ZCrc(want.data(), 0x7FC));
        EXPECT_EQ(EntryBytes(nic, 0x0D), want) << c.name;
        EXPECT_EQ(EpromChksum(0), 1) << c.name << nic.Text();
    }
    // The key is shared by the whole program, so it is taken back here, or later tests would run
    // with it.
    SetMgmtPublicKey(nullptr);
}

// The image with the wrong magic carries a genuine signature and a correct CRC. The magic is thus
// the one reason for its refusal, and the code is 120, not the 118 of a failed signature.
TEST(MgmtImage, WrongMagicIsAnInvalidImageAndNoKeyVerifiesNothing) {
    SetMgmtPublicKey(TestKeys().pub.c_str());
    std::vector<uint8_t> b(0x400, 0x11);
    std::memcpy(b.data(), "QQQ\x1A", 4);
    const auto sig = Sign(b, TestKeys().key);
    b.insert(b.end(), sig.begin(), sig.end());
    b.resize(b.size() + 4);
    PutLe(b, b.size() - 4, ZCrc(b.data(), b.size() - 4));
    {
        SimNic nic("Q632", FendrakNvram().b);
        const std::string path = nic.root() + "/mgmt.bin";
        SimNic::Write(path, b);
        EXPECT_EQ(program_mpe_code(path.c_str(), 0x0D, 0, 0, 0), 120);
        EXPECT_NE(nic.Text().find("Invalid MPE firmware header signature!"), std::string::npos);
    }
    SetMgmtPublicKey("");
    SimNic nic("Q632", FendrakNvram().b);
    const std::string path = nic.root() + "/mgmt.bin";
    SimNic::Write(path, MgmtFile(0x0200));
    hxsim_log_clear();
    EXPECT_EQ(program_mpe_code(path.c_str(), 0x0D, 0, 0, 0), 118);
    EXPECT_EQ(Writes(), 0u);
    SetMgmtPublicKey(nullptr);
}

TEST(MgmtImage, BootCodeSignatureInMemory) {
    SetBootCodePublicKey(TestKeys().pub.c_str());
    std::vector<uint8_t> code(0x400, 0x5A);
    const auto sig = Sign(code, TestKeys().key);
    code.insert(code.end(), sig.begin(), sig.end());
    code.resize(code.size() + 4);
    PutLe(code, code.size() - 4, ZCrc(code.data(), code.size() - 4));
    // The answer is 0 when the signature verifies and 1 when it does not, and a length of 0 also
    // gives 1. The image is handed over in memory, with no file name.
    EXPECT_EQ(check_rsa_signature(nullptr, code.data(), static_cast<unsigned>(code.size())), 0);
    code[3] ^= 1;
    EXPECT_EQ(check_rsa_signature(nullptr, code.data(), static_cast<unsigned>(code.size())), 1);
    EXPECT_EQ(check_rsa_signature(nullptr, code.data(), 0), 1);
    SetBootCodePublicKey(nullptr);
}

// --- Boot agent ---------------------------------------------------------------------------

// One ROM image: 55 AA, initialization size, the PCI data structure at 0x40; no vendor data.
std::vector<uint8_t> Rom(unsigned type, unsigned device, unsigned revision, bool last, unsigned blocks = 2,
                         unsigned lengthBlocks = ~0u) {
    // Sizes count in blocks of 512 bytes. The default lengthBlocks stands for the real size;
    // another value makes the header disagree with the data, which the broken chains below rely
    // on.
    std::vector<uint8_t> r(blocks * 512, 0);
    // The fill starts at 0x60 to leave the header and the PCI data structure zero. Adding the type
    // makes an x86 and an EFI image differ in content.
    for (size_t i = 0x60; i < r.size(); ++i) r[i] = static_cast<uint8_t>(i * 3 + type);
    // The initialization size is a single byte, so blocks must stay below 256. The 32 KiB image
    // uses 64.
    r[0] = 0x55, r[1] = 0xAA, r[2] = static_cast<uint8_t>(blocks);
    r[0x18] = 0x40;
    std::memcpy(&r[0x40], "PCIR", 4);
    r[0x44] = 0xA5, r[0x45] = 0xF1;  // the maker's vendor ID
    r[0x46] = static_cast<uint8_t>(device), r[0x47] = static_cast<uint8_t>(device >> 8);
    const unsigned length = lengthBlocks == ~0u ? blocks : lengthBlocks;
    // This length, not the initialization size, tells a walker where the next image starts: 64
    // blocks put it at 0x8000.
    r[0x50] = static_cast<uint8_t>(length), r[0x51] = static_cast<uint8_t>(length >> 8);
    r[0x52] = static_cast<uint8_t>(revision), r[0x53] = static_cast<uint8_t>(revision >> 8);
    r[0x54] = static_cast<uint8_t>(type);
    // Bit 7 marks the last image. Without it a walk has to go on to another header.
    r[0x55] = last ? 0x80 : 0;
    return r;
}

// An x86 image of 32 KiB and an EFI image: the second image starts the second window.
constexpr size_t kX86 = 0x8000;
// The first image is 64 blocks and not the last, the second has 2 blocks and is, so the chain is
// 0x8400 bytes long and its EFI header is at kX86.
std::vector<uint8_t> Chain(unsigned x86Rev, unsigned efiRev) {
    auto a = Rom(0, 0x2655, x86Rev, false, kX86 / 512), b = Rom(3, 0x2655, efiRev, true);
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A Kelvane NVRAM whose boot agent is a ROM chain with its CRC word.
Image AgentNvram(bool withAgent = true) {
    Image img(0x10000);
    img.BootCode(0x200, 0x1000, 3, 1);
    if (withAgent) {
        const auto chain = Chain(0x0100, 0x0100);
        // The entry's length includes the CRC word: 0x8404 bytes from 0x1200, which ends at 0x9604
        // and so stays below the user block at 0xA000.
        img.Entry(0, 0x10000, 0x00, static_cast<uint32_t>(chain.size() + 4), 0x1200);
        std::copy(chain.begin(), chain.end(), img.b.begin() + 0x1200);
        img.Le(0x1200 + chain.size(), kv1img::Crc(chain.data(), chain.size()));
    }
    img.Put(1, 0x07, 0xA000, 0x100, false);
    img.b[0xA0] = 0x27;
    img.b[0xA1] = 0x81;
    img.Seal();
    return img;
}

// Writes a chain with a newer x86 image and then checks the stored copy in the order the values
// depend on each other: IDs first, then the x86 byte sum, then the CRC over everything.
TEST(BootAgent, ChainIsStampedChecksummedAndSized) {
    SimNic nic("Q268", AgentNvram().b);
    auto file = Chain(0x0200, 0x0100);
    const size_t size = file.size();
    // The buffer gets four spare bytes behind the chain for the CRC word, while the size passed on
    // still counts the chain alone. The stored entry is size + 4 bytes long.
    file.resize(size + 4);
    ASSERT_EQ(ProgramPXECode(file.data(), static_cast<unsigned>(size), 0), 0) << nic.Text();
    const auto agent = EntryBytes(nic, 0x00);
    ASSERT_EQ(agent.size(), size + 4);
    const unsigned vendor = gNicInfo.adapter_info.vendor_id & 0xFFFF, device = gNicInfo.adapter_info.device_id & 0xFFFF;
    // The chain was built with device 0x2655. Both headers, at 0 and at 0x8000, must now carry the
    // IDs held in gNicInfo.
    for (size_t at : {size_t{0}, kX86}) {
        EXPECT_EQ(agent[at + 0x44] | agent[at + 0x45] << 8, vendor);
        EXPECT_EQ(agent[at + 0x46] | agent[at + 0x47] << 8, device);
    }
    unsigned sum = 0;
    for (size_t i = 0; i < kX86; ++i) sum += agent[i];
    EXPECT_EQ(sum & 0xFF, 0u);  // the x86 image sums to 0 over its initialization size
    // Holds only if the CRC was computed after the IDs and the checksum byte had been put in,
    // because both lie in the range it covers.
    EXPECT_EQ(GetLe(agent, size), ZCrc(agent.data(), size));
    // The low four bits hold the ROM size class. A chain of 0x8400 bytes is below 64 KiB and
    // therefore class 0.
    EXPECT_EQ(nic.Part()[0xC6] & 0x0F, 0);
    EXPECT_EQ(EpromChksum(0), 1) << nic.Text();
    unsigned x86 = 0, efi = 0;
    EXPECT_EQ(GetPXEVer(&x86, &efi), 0);
    EXPECT_EQ(x86, 0x0200u);
    EXPECT_EQ(efi, 0x0100u);
}

// A newer x86 image is enough for an update even when the EFI image is older, while an equal or
// older x86 with the same EFI gives 35. Force does not help a broken chain, which still ends in
// 46. No refusal may write.
TEST(BootAgent, VersionRuleAndRefusals) {
    const struct {
        const char* name;
        bool agent;
        std::vector<uint8_t> file;
        unsigned flags;
        int code;
    } cases[] = {
        {"same version", true, Chain(0x0100, 0x0100), 0, 35},
        {"older x86, same EFI", true, Chain(0x00FF, 0x0100), 0, 35},
        {"no boot agent on the NIC", false, Chain(0x0200, 0x0100), 0, 81},
        {"broken chain", true, Rom(0, 0x2655, 0x0200, false, 2, 0), kPrgForce, 46},
        {"newer x86 with an older EFI is written", true, Chain(0x0200, 0x00FF), 0, 0},
    };
    for (const auto& c : cases) {
        const Image before = AgentNvram(c.agent);
        SimNic nic("Q268", before.b);
        auto file = c.file;
        const size_t size = file.size();
        file.resize(size + 4);
        hxsim_log_clear();
        EXPECT_EQ(ProgramPXECode(file.data(), static_cast<unsigned>(size), c.flags), c.code) << c.name << nic.Text();
        if (c.code) {
            EXPECT_EQ(Writes(), 0u) << c.name;
        }
    }
}

// Feeds the same chains to the header check and to the ID stamper, which must agree on what is
// well formed. Their answers run in opposite senses: the check is true for a good chain, the
// stamper returns 0.
TEST(BootAgent, ChainWalksStayInsideTheFile) {
    // Its length leads exactly to the end of the file, 1024 bytes, yet it is not marked as the
    // last image, so there is no header left to read.
    auto lastless = Rom(0, 0x2655, 1, false);
    // With a length of 0 a walk would stay on the same header for ever unless it refuses the
    // image.
    auto zeroLength = Rom(0, 0x2655, 1, false, 2, 0);
    auto pastEnd = Rom(0, 0x2655, 1, false, 2, 8);  // next image would start past the end
    // Clears the 0x55 that starts the second image, so the first image is fine and the fault
    // appears one step along the chain.
    auto noSignature = Chain(1, 1);
    noSignature[kX86] = 0;
    auto unknownDevice = Rom(0, 0x1234, 1, true);
    auto good = Chain(1, 1);
    const struct {
        const char* name;
        std::vector<uint8_t> file;
        bool valid;
    } cases[] = {
        {"good", good, true},           {"no last image", lastless, false}, {"length 0", zeroLength, false},
        {"past the end", pastEnd, false}, {"second without 55 AA", noSignature, false},
    };
    for (const auto& c : cases) {
        unsigned x = 0, e = 0;
        EXPECT_EQ(valid_xrb_hdr(c.file.data(), static_cast<unsigned>(c.file.size()), &x, &e), c.valid) << c.name;
    }
    SimNic nic("Q268", AgentNvram().b);
    unsigned char seen[8];
    for (const auto& c : cases) {
        // Works on a copy because the stamper changes the image it is given.
        auto f = c.file;
        EXPECT_EQ(program_pxe_code_helper(f.data(), static_cast<unsigned>(f.size()), 0xF1A5, 0x2781, seen, 0), c.valid ? 0 : 1)
            << c.name;
    }
    // This chain is well formed; the device ID 0x1234 alone gets it refused.
    EXPECT_EQ(program_pxe_code_helper(unknownDevice.data(), static_cast<unsigned>(unknownDevice.size()), 0xF1A5, 0x2781,
                                      seen, 0),
              1);
    // An image already carrying the NIC's IDs is left as it is, checksum byte included.
    auto stamped = Rom(0, 0x2655, 1, true);
    // Changing this byte upsets the image's sum. Had the stamper recomputed the checksum, the copy
    // would no longer equal the original.
    stamped[7] = 0x77;
    auto copy = stamped;
    EXPECT_EQ(program_pxe_code_helper(copy.data(), static_cast<unsigned>(copy.size()), 0xF1A5, 0x2655, seen, 0), 0);
    EXPECT_EQ(copy, stamped);
}

// The class is the smallest n for which the length fits in 0x10000 << n. So 0x20000 is class 1,
// 0x20001 needs class 2, 0x800000 is exactly class 7, and one byte more gives 8.
TEST(BootAgent, RomSizeClassIsStoredInTheManufacturingBlock) {
    const struct {
        unsigned length, sizeClass;
    } cases[] = {{0x800, 0}, {0x10000, 0}, {0x10001, 1}, {0x20000, 1}, {0x20001, 2}, {0x800000, 7}, {0x800001, 8}};
    for (const auto& c : cases) {
        Image img = AgentNvram();
        // Puts a pattern in the upper four bits, which must survive the write. The image has to be
        // sealed again because the byte changes after AgentNvram() sealed it.
        img.b[0xC6] = 0xA0;
        img.Seal();
        SimNic nic("Q268", img.b);
        ASSERT_EQ(SetPxeExpRomSize(c.length), 0) << nic.Text();
        const auto part = nic.Part();
        EXPECT_EQ(part[0xC6], 0xA0 | c.sizeClass) << c.length;
        EXPECT_EQ(part[0xD6] & 0x0F, c.sizeClass) << "dual-port NIC";
        EXPECT_EQ(EpromChksum(0), 1);
    }
}

// --- iSCSI ---------------------------------------------------------------------------------

TEST(Iscsi, ConfigurationBlocksKeepTheSettingsAcrossLayouts) {
    const auto v1 = V1Block();
    // A version-1 block has 1024 bytes and a version-2 block 2048. Both end in a CRC word, which
    // is why the seal calls below are given the block's size.
    std::vector<uint8_t> v2(2048), back(1024);
    ib_migrate_cfgblk_v1_to_v2(v1.data(), v2.data(), 0);
    IscsiCfgSeal(v2.data(), 2048);
    // The version-2 block, field by field (IPv4 addresses in the first 4 bytes of 16).
    std::vector<uint8_t> want(2048, 0);
    want[0] = 'i', want[1] = 'b', want[2] = 0x00, want[3] = 0x02;
    std::memcpy(&want[4], &v1[4], 39);
    std::memcpy(&want[128], &v1[128], 40);
    // Each pair is a version-1 offset and its version-2 offset. The five addresses, 4 bytes each
    // before, now start 16 bytes apart, from 168 to 232, and the next field follows at 248.
    for (auto [from, to] : {std::pair{168, 168}, {172, 184}, {176, 200}, {359, 216}, {363, 232}})
        std::memcpy(&want[to], &v1[from], 4);
    std::memcpy(&want[248], &v1[180], 129);
    // The field grows from 33 bytes, 32 characters and a terminator, to 129: it starts at 377 and
    // the next one at 506. That is why a long id fits in version 2 but gets cut on the way back.
    std::memcpy(&want[377], &v1[309], 33);
    std::memcpy(&want[506], &v1[342], 17);
    for (int t = 0; t < 2; ++t) {
        // Start of each target's settings in the old and the new block. The distance between the
        // two targets grows from 256 to 576 bytes.
        const size_t o1 = t ? 680 : 424, o2 = t ? 1280 : 704;
        std::memcpy(&want[o2], &v1[o1], 8);
        // The target's address sits at +4, so its 16-byte slot runs to +19. The 12 bytes behind
        // the IPv4 address are zero, and the next field moves from +8 to +20.
        std::memset(&want[o2 + 8], 0, 12);
        std::memcpy(&want[o2 + 20], &v1[o1 + 8], 2);
        std::memcpy(&want[o2 + 22], &v1[o1 + 10], 33);
        std::memcpy(&want[o2 + 151], &v1[o1 + 43], 17);
        std::memcpy(&want[o2 + 168], &v1[o1 + 60], 129);
    }
    PutLe(want, 2044, ZCrc(want.data(), 2044));
    EXPECT_EQ(v2, want);
    // And back: the same version-1 block.
    ib_migrate_cfgblk_v2_to_v1(v2.data(), back.data());
    IscsiCfgSeal(back.data(), 1024);
    EXPECT_EQ(back, v1);

    // IPv6 mode: no version-1 address survives, CHAP ids are cut to 32 characters.
    std::vector<uint8_t> six = v2;
    ib_migrate_v2_cfgblk(six.data(), 0);
    EXPECT_EQ(GetLe(six, 4) & 0x100, 0x100u);
    // In IPv6 mode this slot holds the number 64 instead of address bytes. Going back to IPv4
    // below must clear it again.
    EXPECT_EQ(six[184], 64);
    // The other address slots of the block, with those of the two targets at 704 + 4 and 1280 + 4.
    for (size_t at : {168, 200, 216, 232, 708, 1284}) EXPECT_EQ(six[at], 0) << at;
    const std::string longId(100, 'c');
    Text(six, 377, longId);
    Text(six, 704 + 22, longId);
    ib_migrate_cfgblk_v2_to_v1(six.data(), back.data());
    EXPECT_EQ(GetLe(back, 4) & 0x100, 0u);
    for (size_t at : {168, 172, 176, 359, 363, 428, 684}) EXPECT_EQ(GetLe(back, at), 0u) << at;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&back[309])), longId.substr(0, 32));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&back[424 + 10])), longId.substr(0, 32));
    // IPv6 back to IPv4: mode bit cleared, addresses cleared.
    ib_migrate_v2_cfgblk(six.data(), 1);
    EXPECT_EQ(GetLe(six, 4) & 0x100, 0u);
    EXPECT_EQ(six[184], 0);
}

// The NIC starts with a version-1 block and the file brings an almost empty version-2 one. The
// stored result must equal the NIC's own block after migration, so the file's zeros must not
// replace its settings.
TEST(Iscsi, NewFormatFileMigratesTheNicsBlockAndWritesTheRequestedBootCode) {
    SimNic nic("Q268", IscsiNvram().b);
    std::vector<uint8_t> v2File(2048, 0);
    v2File[0] = 'i', v2File[1] = 'b', v2File[3] = 0x02;
    auto file = Segment(kTagBoot4, BootCodeData("v1.2.0"));
    // Appends the IPv6 boot code and the configuration block behind the IPv4 boot code. The call
    // below must leave the IPv6 part unwritten.
    for (auto seg : {Segment(kTagBoot6, BootCodeData("v1.2.0", 0x300)), Segment(kTagCfgV2, v2File)})
        file.insert(file.end(), seg.begin(), seg.end());
    ASSERT_EQ(program_iscsi_code(file.data(), static_cast<unsigned>(file.size()), 0, 0, 0), 0) << nic.Text();
    // Only the IPv4 boot code, with its CRC word.
    auto boot = BootCodeData("v1.2.0");
    boot.resize(boot.size() + 4);
    PutLe(boot, boot.size() - 4, ZCrc(boot.data(), boot.size() - 4));
    EXPECT_EQ(EntryBytes(nic, 0x09), boot);
    // The NIC's settings, now in a 2048-byte block.
    std::vector<uint8_t> want(2048);
    ib_migrate_cfgblk_v1_to_v2(V1Block().data(), want.data(), 0);
    IscsiCfgSeal(want.data(), 2048);
    EXPECT_EQ(EntryBytes(nic, 0x05), want);
    EXPECT_EQ(EpromChksum(0), 1) << nic.Text();
    // The block's CHAP ids and secrets went through the engine, never into any of its texts.
    for (const auto& c : nic.texts)
        for (const char* secret : {"initiator-chap-id", "initsecret12", "target-chap-", "tgtsecret"})
            EXPECT_EQ(c.text.find(secret), std::string::npos) << secret;
    // The same file again is no upgrade.
    hxsim_log_clear();
    EXPECT_EQ(program_iscsi_code(file.data(), static_cast<unsigned>(file.size()), 0, 0, 0), 35);
    EXPECT_EQ(Writes(), 0u);
}

TEST(Iscsi, RefusalsAndAFailedThirdSegment) {
    auto file = Segment(kTagBoot4, BootCodeData("v1.3.0"));
    const auto program = Segment(kTagProgram, std::vector<uint8_t>(0x80, 0x42));
    const auto cfg = Segment(kTagCfgV1, V1Block());
    file.insert(file.end(), program.begin(), program.end());
    // Remembers where the third segment begins, so that the file can be cut there, or shortly
    // after it, below.
    const size_t twoSegments = file.size();
    file.insert(file.end(), cfg.begin(), cfg.end());
    {
        SimNic nic("Q268", IscsiNvram(false).b);
        hxsim_log_clear();
        EXPECT_EQ(program_iscsi_code(file.data(), static_cast<unsigned>(file.size()), 0, 0, 0), 84);
        EXPECT_EQ(Writes(), 0u);
    }
    {
        SimNic nic("Q268", IscsiNvram().b);
        auto cut = file;
        cut.resize(twoSegments + 10);  // a header past the end
        hxsim_log_clear();
        // The first two segments are whole, yet nothing may be written. The segment chain
        // therefore has to be checked to its end before the first write.
        EXPECT_EQ(program_iscsi_code(cut.data(), static_cast<unsigned>(cut.size()), 0, 0, 0), 1);
        EXPECT_EQ(Writes(), 0u);
    }
    // The writes of the first two segments, counted on a twin NIC; the next one fails.
    unsigned firstTwo = 0;
    {
        SimNic nic("Q268", IscsiNvram().b);
        auto two = file;
        two.resize(twoSegments);
        hxsim_log_clear();
        ASSERT_EQ(program_iscsi_code(two.data(), static_cast<unsigned>(two.size()), 1, 1, 0), 0) << nic.Text();
        // This count depends on how the writer splits its work, so it is measured and not written
        // down as a number.
        firstTwo = Writes();
    }
    SimNic nic("Q268", IscsiNvram().b);
    // Lets as many writes through as the first two segments took, so the failure falls on the
    // first write of the configuration segment.
    hxsim_script_answer_after("HxapiWriteFirmware", nic.handle(), firstTwo, 1, 12);
    EXPECT_NE(program_iscsi_code(file.data(), static_cast<unsigned>(file.size()), 1, 1, 0), 0);
    int index = 0;
    // The directory search answers 30 when the NIC has no entry of the type. Both entries from the
    // finished segments must be gone, not just the one that failed.
    EXPECT_EQ(FwKv1DirFind(0x09, &index), 30) << "boot code written by the call is erased again";
    EXPECT_EQ(FwKv1DirFind(0x06, &index), 30);
}

// --- The tool's update road ---------------------------------------------------------------

TEST(MgmtImage, ToolUpdateWritesASignedImageAndRefusesATamperedOne) {
    const qvutest::TempDir folder("fwmgmt");
    const std::string dir = folder.path();
    const std::string nvram = dir + "/nic.nvram", good = dir + "/good.bin", bad = dir + "/bad.bin",
                      dump = dir + "/dump.bin", key = TestKeys().dir + "/pub.pem";
    // Kept in memory to prove two things: a refused update leaves the file as it was, and the dump
    // of the good one holds the content from before the write.
    const Image before = FendrakNvram();
    SimNic::Write(nvram, before.b);
    auto file = MgmtFile(0x0200);
    SimNic::Write(good, file);
    file[0x100] ^= 1;
    // With a correct CRC the changed byte can be found through the signature alone, hence code
    // 118.
    PutLe(file, file.size() - 4, ZCrc(file.data(), file.size() - 4));
    SimNic::Write(bad, file);
    // A strap with a fixed part size: no size probe writes its markers.
    const std::string part = "--nvram " + nvram + " --chip Q632 --reg 0x7014=" + std::to_string(hxchip::StrapBits(21)) + " ";
    // The key goes into a separate prefix, so that the last run can use the same NIC without one.
    const std::string nic = part + "--mpe-key " + key + " ";

    std::string out = RunTool(nic + "update -mgmt " + bad + " " + dump);
    EXPECT_NE(out.find("done: answer=1 code=118 writes=0 bytes=0"), std::string::npos) << out;
    EXPECT_EQ(ReadFile(nvram), before.b);
    out = RunTool(nic + "update -mgmt " + good + " " + dump);
    EXPECT_NE(out.find("done: answer=0 code=0 "), std::string::npos) << out;
    EXPECT_EQ(ReadFile(dump), before.b);
    EXPECT_NE(ReadFile(nvram), before.b);
    out = RunTool(part + "regions");
    EXPECT_EQ(out.find("Failed"), std::string::npos) << out;
    // Without the key nothing verifies (a new dump: the last one is never replaced).
    out = RunTool(part + "update -F -mgmt " + good + " " + dir + "/dump2.bin");
    EXPECT_NE(out.find("done: answer=1 code=118 writes=0"), std::string::npos) << out;
}

// --- Pre-boot configuration and management-port firmware ---------------------------------

std::vector<uint8_t> JvqFile(uint8_t major, uint8_t minor, uint8_t build) {
    // The length 0x42 is no multiple of 4 on purpose, to make the writer pad it. Bytes 16 to 18
    // carry the version.
    std::vector<uint8_t> data(0x42, 0x6E);
    data[16] = major, data[17] = minor, data[18] = build;
    return Segment(0x71766A00, data);  // 00 "jvq"
}

// Without an entry on the NIC the plain call answers 30, and kPrgCommand is what allows one to be
// added. Once it exists, the same version gives 105 with or without that flag, and a higher build
// number is written.
TEST(Jvq, AddedByTheProgramCommandAndUpgradedByVersion) {
    SimNic nic("Q268", AgentNvram().b);
    auto file = JvqFile(1, 2, 3);
    EXPECT_EQ(fwkv1_program_jvq_code(file.data(), static_cast<unsigned>(file.size()), 0), 30);
    ASSERT_EQ(fwkv1_program_jvq_code(file.data(), static_cast<unsigned>(file.size()), kPrgCommand), 0) << nic.Text();
    std::vector<uint8_t> want(file.begin() + 20, file.end());
    // The 20-byte segment header is not stored. The 0x42 data bytes are padded to 0x44, and the
    // CRC of those 0x44 bytes follows, so the entry is 0x48 bytes long.
    want.resize(0x44 + 4, 0);
    PutLe(want, 0x44, ZCrc(want.data(), 0x44));
    EXPECT_EQ(EntryBytes(nic, 0x88), want);
    EXPECT_EQ(fwkv1_program_jvq_code(file.data(), static_cast<unsigned>(file.size()), kPrgCommand), 105);
    hxsim_log_clear();
    EXPECT_EQ(fwkv1_program_jvq_code(file.data(), static_cast<unsigned>(file.size()), 0), 105);
    EXPECT_NE(nic.Text().find("Please use '-F' option to downgrade\n"), std::string::npos);
    EXPECT_EQ(Writes(), 0u);
    auto newer = JvqFile(1, 2, 4);
    EXPECT_EQ(fwkv1_program_jvq_code(newer.data(), static_cast<unsigned>(newer.size()), 0), 0) << nic.Text();
    EXPECT_EQ(EntryBytes(nic, 0x88)[18], 4);
    // No JVQ segment: nothing to do; a header past the end: refused.
    auto other = Segment(kTagBoot4, BootCodeData("v1.0.0"));
    hxsim_log_clear();
    EXPECT_EQ(fwkv1_program_jvq_code(other.data(), static_cast<unsigned>(other.size()), kPrgForce), 0);
    EXPECT_EQ(Writes(), 0u);
    // One byte short is enough for a refusal, and kPrgForce does not override it.
    other.resize(other.size() - 1);
    EXPECT_EQ(fwkv1_program_jvq_code(other.data(), static_cast<unsigned>(other.size()), kPrgForce), 121);
}

// A segmented image (text only) as the directory writer takes it.
std::vector<uint8_t> SegImage(uint8_t fill, uint32_t bytes, const char* text) {
    std::vector<uint8_t> f(76 + bytes, fill);
    const uint8_t magic[] = {0x11, 0x10, 0x90, 0x45};
    std::memcpy(f.data(), magic, 4);
    // Clears the rest of the 76-byte header, which the fill value has covered, so that fields not
    // set below read as zero.
    std::memset(&f[4], 0, 72);
    PutLe(f, 12, 0xC0000000);
    // Where the code lies in the file, its address and its length. The offset 76 is the first byte
    // behind the header.
    PutLe(f, 16, 76), PutLe(f, 20, 0xC0000000), PutLe(f, 24, bytes);
    f[76] = 0x20;  // the code starts with its version text
    std::memcpy(&f[77], text, std::strlen(text));
    return f;
}

std::vector<uint8_t> RzpFile(uint8_t cfgVersion, const char* version) {
    std::vector<uint8_t> f(48, 0);
    std::memcpy(f.data(), "RZP\x1A", 4);
    f[8] = cfgVersion, f[10] = 4, f[11] = 3;
    // The text has to end before offset 28, where the image offsets begin.
    std::memcpy(&f[12], version, std::strlen(version));
    for (int i = 0; i < 3; ++i) {
        // Taken before the image is appended, so it is the image's own start. Each image is 76 +
        // 0x80 = 204 bytes long, which gives the offsets 48, 252 and 456.
        PutLe(f, 28 + 8 * i, static_cast<uint32_t>(f.size()));
        // Skips the first four characters, so "RZP 1.05" in the file header becomes "1.05" in each
        // image. The different fill keeps the three images apart.
        const auto img = SegImage(static_cast<uint8_t>(0x30 + i), 0x80, version + 4);
        f.insert(f.end(), img.begin(), img.end());
    }
    return f;
}

// A legacy part of the chip family that carries management-port firmware.
Image QuorvelNvram() {
    Image img(0x20000);
    img.BootCode(0x200, 0x1000, 3, 1);
    img.Seal();
    return img;
}

// Takes one NIC through a first installation, an equal version, a forced rewrite and an upgrade.
// Each step relies on what the one before left in the NVRAM, so their order matters.
TEST(Rzp, RecordAndVersionRules) {
    const auto run = [](SimNic& nic, const std::vector<uint8_t>& file, int force) {
        const std::string path = nic.root() + "/rzp.bin";
        SimNic::Write(path, file);
        return program_rzp_code(path.c_str(), force);
    };
    {
        // Other families cannot carry it, whatever else they run.
        SimNic nic("Q632", FendrakNvram().b);
        const auto before = nic.Part();
        EXPECT_EQ(run(nic, RzpFile(2, "RZP 1.05"), 0), 64);
        EXPECT_NE(nic.Text().find("Cannot support RZP on this chip\n"), std::string::npos);
        EXPECT_EQ(nic.Part(), before);
    }
    {
        SimNic nic("Q386", QuorvelNvram().b);
        EXPECT_EQ(run(nic, RzpFile(2, "RZP 1.05"), 0), 82) << "no management-port firmware on the NIC";
        // With this bit set the firmware may be added to a NIC that has none, the case that gave
        // 82 just above. The flags are global, so the bit is cleared again before the version
        // rules are tested.
        g_uFlags |= 0x8;
        ASSERT_EQ(run(nic, RzpFile(2, "RZP 1.05"), 0), 0) << nic.Text();
        std::vector<uint8_t> record(16, 0);
        std::memcpy(record.data(), "UCFG", 4);
        record[4] = 2;
        // The 16-byte record ends in the CRC of its first 12 bytes. Byte 4 repeats the
        // configuration version from the file.
        PutLe(record, 12, ZCrc(record.data(), 12));
        EXPECT_EQ(EntryBytes(nic, 0x04), record);
        // The three images of the file end up as entries 1, 2 and 3.
        for (unsigned char t : {1, 2, 3}) EXPECT_FALSE(EntryBytes(nic, t).empty()) << int{t};
        g_uFlags &= ~0x8u;
        int major = 0, minor = 0, undetermined = 0;
        EXPECT_EQ(rzp_GetNvramVersion(&major, &minor, &undetermined), 0);
        hxsim_log_clear();
        EXPECT_EQ(run(nic, RzpFile(2, "RZP 1.05"), 0), 35) << nic.Text();
        EXPECT_EQ(Writes(), 0u);
        EXPECT_EQ(run(nic, RzpFile(2, "RZP 1.05"), 1), 0) << nic.Text();
        EXPECT_EQ(run(nic, RzpFile(3, "RZP 1.06"), 0), 0) << nic.Text();
        EXPECT_EQ(EntryBytes(nic, 0x04)[4], 3);
        // A record of a later configuration version needs a later tool.
        ASSERT_EQ(rzp_UpdateCfgVersion(4), 0);
        // The firmware version 1.07 is newer than the stored 1.06, but the file's configuration
        // version 2 is below the record's 4, and that decides: code 66.
        EXPECT_EQ(run(nic, RzpFile(2, "RZP 1.07"), 0), 66);
        EXPECT_NE(nic.Text().find("quillprog"), std::string::npos);
    }
}

}  // namespace

}  // namespace image_writers_test
