// The iSCSI and FCoE boot configuration blocks through requests 148 to 151: fixture blocks built
// here from the adapters' byte layouts (independently of the provider's tables), served by a
// copy of the default host that names them, read, edited and written back; every CRC word the
// provider writes is checked with python3's zlib.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <zlib.h>

#include "provider/core/data_container.h"
#include "provider/core/support/QarnSleep.h"
#include "provider/serviceapi/tests/request_test_helpers.h"
#include "src/common/testing/run_checked.h"

namespace {

using namespace sapitest;
using Bytes = std::vector<std::uint8_t>;

void Put16(Bytes& b, size_t at, std::uint16_t v) { std::memcpy(&b[at], &v, 2); }
void Put32(Bytes& b, size_t at, std::uint32_t v) { std::memcpy(&b[at], &v, 4); }
void PutText(Bytes& b, size_t at, const std::string& text) { std::memcpy(&b[at], text.data(), text.size()); }
void PutBytes(Bytes& b, size_t at, std::initializer_list<std::uint8_t> bytes) {
    std::copy(bytes.begin(), bytes.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
}

std::uint32_t Crc32(const std::uint8_t* data, size_t n) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A block as the adapter keeps it: the words of the layout reversed or not, then the CRC of
// those bytes, little-endian and not reversed.
Bytes AsStored(Bytes layout, bool reversed) {
    const size_t n = layout.size();
    if (reversed) {
        for (size_t w = 0; w + 4 < n; w += 4) std::reverse(layout.begin() + w, layout.begin() + w + 4);
    }
    Put32(layout, n - 4, Crc32(layout.data(), n - 4));
    return layout;
}

const std::string kInitiator = "iqn.1995-05.com.example:host1";
const std::string kTarget = "iqn.2001-05.com.example:storage.array1";

Bytes IscsiLayout2() {
    Bytes b(2048, 0);
    Put16(b, 0, 0x4953);
    Put16(b, 2, 512);
    Put32(b, 4, 0x00010003);
    PutText(b, 8, "QVU-BOOT");
    b[41] = 5;
    PutBytes(b, 130, {0x02, 0xA7, 0xC3, 0x5A, 0x31, 0x14});
    PutBytes(b, 168, {192, 168, 50, 41});
    PutBytes(b, 184, {255, 255, 255, 0});
    PutBytes(b, 200, {192, 168, 50, 1});
    PutText(b, 248, kInitiator);
    PutText(b, 377, "initiator-chap");
    PutText(b, 506, "s3cret-initiat0r");
    Put16(b, 704, 1);
    Put16(b, 706, 3260);
    PutBytes(b, 708, {192, 168, 50, 10});
    Put16(b, 724, 3);
    PutText(b, 726, "target-chap");
    PutText(b, 855, "t@rget-secret-01");
    PutText(b, 872, kTarget);
    return b;
}

Bytes IscsiLayout1() {
    Bytes b(1024, 0);
    Put16(b, 0, 0x4953);
    Put16(b, 2, 256);
    PutBytes(b, 130, {0x02, 0xA7, 0xC3, 0x20, 0x16, 0x11});
    PutBytes(b, 168, {10, 1, 2, 3});
    PutBytes(b, 172, {255, 255, 0, 0});
    PutBytes(b, 176, {10, 1, 0, 1});
    PutText(b, 180, kInitiator);
    PutText(b, 309, "v1-chap-id");
    PutText(b, 342, "v1-chap-secret");
    PutBytes(b, 359, {10, 1, 0, 53});
    Put16(b, 424, 1);
    Put16(b, 426, 3260);
    PutBytes(b, 428, {10, 1, 0, 20});
    Put16(b, 432, 0);
    PutText(b, 434, "v1-target-chap");
    PutText(b, 484, kTarget);
    return b;
}

Bytes FcoeBlock() {
    Bytes b(1024, 0);
    Put16(b, 0, 0x4346);
    Put16(b, 2, 1);
    b[8] = 4;
    b[160] = 1;
    PutText(b, 161, "fcoe-chap");
    PutText(b, 290, "fcoe-secret");
    Put16(b, 512, 1002);
    PutBytes(b, 514, {0x10, 0x00, 0x02, 0xA7, 0xC3, 0x5A, 0x31, 0x12});
    PutBytes(b, 522, {0x20, 0x00, 0x02, 0xA7, 0xC3, 0x5A, 0x31, 0x12});
    PutText(b, 530, "vyx2fc v2.3.10 over eth4");
    Put16(b, 768, 1);
    PutBytes(b, 770, {0x50, 0x2A, 0x7D, 0x20, 0x3B, 0xA0, 0x12, 0x34});
    Put16(b, 778, 0);
    return b;
}

void WriteFile(const std::string& path, const Bytes& b) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A response compared byte for byte with its golden file (QVU_UPDATE_GOLDEN=1 rewrites it).
void ExpectGolden(const std::string& response, const std::string& name) {
    const std::string path = std::string(QVU_TESTDATA) + "/" + name;
    if (getenv("QVU_UPDATE_GOLDEN")) WriteFile(path, Bytes(response.begin(), response.end()));
    EXPECT_EQ(response, ReadText(path)) << name;
}

// python3's zlib on stored blocks (one interpreter for all): the last word of each must be
// the CRC-32 of the bytes before it.
::testing::AssertionResult ZlibConfirms(const std::string& dir, const std::vector<Bytes>& blocks) {
    std::vector<std::string> cmd{QVU_PYTHON3, "-c",
                                 "import sys,zlib; sys.exit(any(zlib.crc32(d[:-4]) != int.from_bytes(d[-4:], "
                                 "'little') for d in (open(p,'rb').read() for p in sys.argv[1:])))"};
    for (size_t i = 0; i < blocks.size(); ++i) {
        const std::string path = dir + "/written" + std::to_string(i) + ".bin";
        WriteFile(path, blocks[i]);
        cmd.push_back(path);
    }
    return qvutest::Succeeds(cmd);
}

std::string Replace(std::string doc, const std::string& from, const std::string& to) {
    const size_t at = doc.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) doc.replace(at, from.size(), to);
    return doc;
}

// The element `from` renamed, open and close tags.
std::string Rename(const std::string& doc, const std::string& from, const std::string& to) {
    return Replace(Replace(doc, "<" + from + ">", "<" + to + ">"), "</" + from + ">", "</" + to + ">");
}

// The block element of a 148 or 150 answer, sent back as the setter's document.
std::string SetterDocument(const std::string& root, const std::string& pnp, const std::string& answer,
                           const std::string& block) {
    const size_t at = answer.find("<" + block + ">");
    const size_t end = answer.find("</" + block + ">");
    EXPECT_NE(at, std::string::npos);
    return Doc(root, PnpElement(pnp) + answer.substr(at, end + block.size() + 3 - at));
}

class BootBlockTest : public RequestsTest {
protected:
    void SetUp() override {
        RequestsTest::SetUp();
        dir_ = (root_ / "blocks").string();
        std::filesystem::create_directories(dir_);
        v2_ = AsStored(IscsiLayout2(), true);
        v1_ = AsStored(IscsiLayout1(), true);
        plain_ = AsStored(IscsiLayout2(), false);
        fcoe_ = AsStored(FcoeBlock(), true);
        WriteFile(dir_ + "/v2.bin", v2_);
        WriteFile(dir_ + "/v1.bin", v1_);
        WriteFile(dir_ + "/plain.bin", plain_);
        WriteFile(dir_ + "/fcoe.bin", fcoe_);
        // The default host, its images found where they are, the fixtures named on three adapters.
        const std::string source = getenv("QVU_SIM_HOST");
        const std::string base = source.substr(0, source.rfind('/') + 1);
        // Boot images the host names already give way to the fixtures.
        std::string xml = std::regex_replace(ReadText(source), std::regex("\\s+(iscsiBoot|fcoeBoot)=\"[^\"]*\""), "");
        for (size_t at = xml.find("=\"images/"); at != std::string::npos; at = xml.find("=\"images/", at + 1))
            xml.insert(at + 2, base);
        xml = Replace(xml, "<adapter id=\"kv2-10g\"",
                      "<adapter id=\"kv2-10g\" iscsiBoot=\"" + dir_ + "/v2.bin\" fcoeBoot=\"" + dir_ + "/fcoe.bin\"");
        xml = Replace(xml, "<adapter id=\"kv2-1g\"", "<adapter id=\"kv2-1g\" iscsiBoot=\"" + dir_ + "/v1.bin\"");
        xml = Replace(xml, "<adapter id=\"kv1\"", "<adapter id=\"kv1\" iscsiBoot=\"" + dir_ + "/plain.bin\"");
        WriteFile(dir_ + "/host.xml", Bytes(xml.begin(), xml.end()));
        ASSERT_EQ(hxsim_load_host((dir_ + "/host.xml").c_str()), 0) << hxsim_last_error();
        ASSERT_EQ(HxapiInitializeEx(0), 0u);
    }
    void TearDown() override {
        hxsim_load_host(nullptr);
        RequestsTest::TearDown();
    }
    // What the library now holds for the function.
    static Bytes Stored(const char* call, std::uint32_t handle) {
        std::uint32_t size = 0;
        const bool iscsi = std::string(call) == "HxapiGetIscsiCfg";
        EXPECT_EQ(iscsi ? HxapiGetIscsiCfg(handle, nullptr, &size) : HxapiGetFcoeCfg(handle, nullptr, &size), 0u);
        Bytes b(size);
        EXPECT_EQ(iscsi ? HxapiGetIscsiCfg(handle, b.data(), &size) : HxapiGetFcoeCfg(handle, b.data(), &size), 0u);
        return b;
    }
    Outcome Read(std::uint16_t number, const Function& f) {
        const char* root = number == 148 ? "HxapiGetIscsiCfg_INPUT" : "HxapiGetFcoeCfg_INPUT";
        return Call(number, Doc(root, PnpElement(f.pnp)).c_str());
    }
    std::string dir_;
    Bytes v2_, v1_, plain_, fcoe_;
};

TEST_F(BootBlockTest, FixturesCarryTheCrcThatZlibComputes) {
    EXPECT_TRUE(ZlibConfirms(dir_, {v2_, v1_, plain_, fcoe_}));
    EXPECT_FALSE(ZlibConfirms(dir_, {v2_, Bytes(1024, 1)})) << "the oracle tells a wrong word";
}

TEST_F(BootBlockTest, Layout2IsReadInTheAdaptersByteOrder) {
    // The offload adapter's block comes back with its words reversed into the layout, the CRC
    // word included; the type-2 adapter's block is taken as the library gives it.
    const Outcome reversed = Read(148, OfType(5));
    ASSERT_EQ(reversed.retVal, 0u);
    ExpectGolden(reversed.response, "iscsi_boot_v2_response.xml");
    {
        const Function* f = &OfType(2);
        const Outcome o = Read(148, *f);
        ASSERT_EQ(o.retVal, 0u);
        std::string expected = reversed.response;
        {
            const std::uint32_t crc = Crc32(plain_.data(), 2044);
            std::uint32_t stored = 0;
            std::memcpy(&stored, &v2_[2044], 4);
            const std::uint32_t shown = __builtin_bswap32(stored);
            expected = Replace(expected, "<crc32>" + std::to_string(shown) + "</crc32>", "<crc32>" + std::to_string(crc) + "</crc32>");
        }
        EXPECT_EQ(o.response, expected);
    }
}

TEST_F(BootBlockTest, Layout1IsShownInTheLayout2Form) {
    const Outcome o = Read(148, OfType(4));
    ASSERT_EQ(o.retVal, 0u);
    EXPECT_EQ(First(o.response, "version"), "256");
    const std::string initiator = Elements(o.response, "initiator").front();
    std::vector<std::string> address;
    for (int i = 0; i < 16; ++i) address.push_back(Elements(initiator, "ipv6.addr8_" + std::to_string(i)).front());
    EXPECT_EQ(address, (std::vector<std::string>{"10", "1", "2", "3", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0",
                                                 "0", "0"}));
    EXPECT_EQ(Elements(initiator, "chap_id").front(), "v1-chap-id");
    EXPECT_EQ(Elements(initiator, "iscsi_name").front(), kInitiator);
    EXPECT_EQ(Elements(o.response, "mac_address_5").front(), "17");
    const std::string target1 = Elements(o.response, "target1").front();
    EXPECT_EQ(Elements(target1, "iscsi_name").front(), kTarget);
    EXPECT_EQ(Elements(target1, "tcp_port").front(), "3260");
}

TEST_F(BootBlockTest, IscsiBlocksWrittenBackWithAFreshCrc) {
    struct Case {
        const char* what;
        std::uint32_t nicType;
        const Bytes* original;
    } cases[] = {{"layout 2, reversed", 5, &v2_}, {"layout 2, as given", 2, &plain_}, {"layout 1", 4, &v1_}};
    std::vector<Bytes> written;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Function& f = OfType(c.nicType);
        const Outcome read = Read(148, f);
        ASSERT_EQ(read.retVal, 0u);
        // Sent back unchanged, without its CRC element: the very bytes the adapter held.
        std::string doc = SetterDocument("HxapiSetIscsiCfg_INPUT", f.pnp, read.response,
                                         "XML_NVM_ISCSI_CFG_BLOCK_V2_OUTPUT");
        doc = Replace(doc, "<crc32>" + First(read.response, "crc32") + "</crc32>", "");
        Outcome o = Call(149, doc.c_str());
        ASSERT_EQ(o.retVal, 0u);
        EXPECT_NE(o.response.find("<HxapiSetIscsiCfg_OUTPUT/>"), std::string::npos);
        EXPECT_EQ(Stored("HxapiGetIscsiCfg", f.handle), *c.original);

        // An edited CHAP id of 40 characters: layout 2 keeps it; layout 1 holds 32 and refuses it
        // (nothing written), then takes 32.
        const std::string longId(40, 'c');
        const bool layout1 = c.nicType == 4;
        const std::string edited =
            Replace(doc, "<chap_id>" + First(read.response, "chap_id") + "</chap_id>", "<chap_id>" + longId + "</chap_id>");
        EXPECT_EQ(Call(149, edited.c_str()).retVal, layout1 ? 2042u : 0u);
        const std::string kept = layout1 ? longId.substr(0, 32) : longId;
        if (layout1) {
            EXPECT_EQ(Stored("HxapiGetIscsiCfg", f.handle), *c.original);
            doc = Replace(doc, "<chap_id>" + First(read.response, "chap_id") + "</chap_id>", "<chap_id>" + kept + "</chap_id>");
            ASSERT_EQ(Call(149, doc.c_str()).retVal, 0u);
        }
        written.push_back(Stored("HxapiGetIscsiCfg", f.handle));
        EXPECT_EQ(written.back().size(), c.original->size());
        const Outcome back = Read(148, f);
        EXPECT_EQ(First(back.response, "chap_id"), kept);
        EXPECT_EQ(First(back.response, "iscsi_name"), kInitiator);
    }
    EXPECT_TRUE(ZlibConfirms(dir_, written));
}

// The hold the sleep hook lets go in a refused setter's pause after its try: a refusal that read
// its holder after the pause found the port free and named no holder.
std::unique_ptr<HeldPortLock> gLeavesInThePause;
void LetGoInThePause(unsigned) { gLeavesInThePause.reset(); }

TEST_F(BootBlockTest, IscsiRefusals) {
    const Function& f = OfType(5);
    const Outcome read = Read(148, f);
    const std::string doc = SetterDocument("HxapiSetIscsiCfg_INPUT", f.pnp, read.response, "XML_NVM_ISCSI_CFG_BLOCK_V2_OUTPUT");

    {
        HeldPortLock held(f.pnp);
        hxsim_log_clear();
        EXPECT_EQ(Call(149, doc.c_str()).retVal, 2006u);
        EXPECT_EQ(Call(151, SetterDocument("HxapiSetFcoeCfg_INPUT", f.pnp, Read(150, f).response,
                                           "XML_NVM_FCB_CFG_BLOCK_OUTPUT").c_str())
                      .retVal,
                  2006u);
        EXPECT_TRUE(LoggedHandles("HxapiSetIscsiCfg").empty());
        EXPECT_TRUE(LoggedHandles("HxapiSetFcoeCfg").empty());
        EXPECT_TRUE(Call(149, doc.c_str()).response.empty()) << "an unnamed holder is not named";
        EXPECT_EQ(Read(148, f).response.find("XML_PORT_HELD"), std::string::npos);
    }
    {
        // A self test's hold is named in the refusal's document.
        HeldPortLock selfTest(f.pnp, kSelfTestHolder);
        const Outcome refused = Call(149, doc.c_str());
        EXPECT_EQ(refused.retVal, 2006u);
        EXPECT_EQ(refused.response, "<XML_PORT_HELD><HeldBy>a self test</HeldBy></XML_PORT_HELD>");
        EXPECT_TRUE(LoggedHandles("HxapiSetIscsiCfg").empty());
        // The reads of the blocks say it too, beside the block, so that a dialogue knows it before
        // it asks; the hold is only looked at.
        for (unsigned number : {148u, 150u}) {
            const Outcome held = Read(number, f);
            EXPECT_EQ(held.retVal, 0u) << number;
            EXPECT_EQ(Count(held.response, "<XML_PORT_HELD><HeldBy>a self test</HeldBy></XML_PORT_HELD></"), 1u)
                << number << ": " << held.response;
        }
    }
    {
        // A self test that lets the port go while the refused save pauses is still what refused it.
        gLeavesInThePause = std::make_unique<HeldPortLock>(f.pnp, kSelfTestHolder);
        QarnSetSleepHook(LetGoInThePause);
        const Outcome refused = Call(149, doc.c_str());
        QarnSetSleepHook(nullptr);
        EXPECT_EQ(gLeavesInThePause, nullptr) << "the refused try made no pause";
        gLeavesInThePause.reset();
        EXPECT_EQ(refused.retVal, 2006u);
        EXPECT_EQ(refused.response, "<XML_PORT_HELD><HeldBy>a self test</HeldBy></XML_PORT_HELD>");
        EXPECT_TRUE(LoggedHandles("HxapiSetIscsiCfg").empty());
    }
    for (unsigned number : {148u, 150u})
        EXPECT_EQ(Read(number, f).response.find("XML_PORT_HELD"), std::string::npos) << "a free port: " << number;
    // A version word other than the adapter's layout is refused, writes nothing and leaves the
    // port's lock free.
    hxsim_log_clear();
    EXPECT_EQ(Call(149, Replace(doc, "<version>512</version>", "<version>300</version>").c_str()).retVal, 2042u);
    EXPECT_TRUE(LoggedHandles("HxapiSetIscsiCfg").empty());
    EXPECT_EQ(Call(149, doc.c_str()).retVal, 0u);

    // A value its field cannot hold makes the document unusable: nothing is cut into another
    // value and nothing is written. The largest values that fit are taken.
    const auto element = [&](const std::string& name, const std::string& value) {
        return "<" + name + ">" + value + "</" + name + ">";
    };
    const auto with = [&](const std::string& name, const std::string& value) {
        return Replace(doc, element(name, First(read.response, name)), element(name, value));
    };
    const struct {
        const char* name;
        std::string value;
        bool fits;
    } values[] = {{"boot_lun", "70000", false},       {"boot_lun", "65536", false},
                  {"boot_lun", "-1", false},          {"boot_lun", "4294967301", false},
                  {"boot_lun", "65535", true},        {"lun_busy_retry_count", "70000", false},
                  {"lun_busy_retry_count", "256", false}, {"lun_busy_retry_count", "61", false},
                  {"lun_busy_retry_count", "60", true}, {"link_up_delay", "256", false},
                  {"link_up_delay", "100", false},    {"link_up_delay", "99", true},    {"tcp_port", "65536", false},
                  {"ctrl_flags", "4294967296", false}, {"ipv6.addr8_0", "256", false},
                  {"mac_address_0", "300", false},    {"iscsi_name", "iqn." + std::string(125, 'n'), false},
                  {"iscsi_name", "iqn." + std::string(124, 'n'), true}, {"iscsi_name", "notaname", false}, {"chap_password", std::string(17, 's'), false},
                  {"chap_password", "ab", false},     {"chap_password", std::string(12, 's'), true},
                  {"dhcp_vendor_id", std::string(33, 'v'), false}};
    for (const auto& v : values) {
        SCOPED_TRACE(std::string(v.name) + "=" + v.value);
        const Bytes before = Stored("HxapiGetIscsiCfg", f.handle);
        hxsim_log_clear();
        EXPECT_EQ(Call(149, with(v.name, v.value).c_str()).retVal, v.fits ? 0u : 2042u);
        EXPECT_EQ(LoggedHandles("HxapiSetIscsiCfg").empty(), !v.fits);
        if (v.fits) {
            EXPECT_EQ(First(Read(148, f).response, v.name), v.value);
        } else {
            EXPECT_EQ(Stored("HxapiGetIscsiCfg", f.handle), before);
        }
    }
    ASSERT_EQ(Call(149, doc.c_str()).retVal, 0u);

    // The block's domain, as its other writers keep it: no static initiator address or subnet
    // mask, and no connected target, at the unspecified address.
    const auto unspecified = [](std::string d, const std::string& part, const std::string& address) {
        const size_t start = d.find("<" + address + ">", d.find("<" + part + ">"));
        for (int i = 0; i < 4; ++i) {
            const std::string open = "<ipv6.addr8_" + std::to_string(i) + ">";
            const size_t from = d.find(open, start) + open.size();
            d.replace(from, d.find('<', from) - from, "0");
        }
        return d;
    };
    const std::string staticInitiator = Replace(doc, "<ctrl_flags>65539</ctrl_flags>", "<ctrl_flags>65537</ctrl_flags>");
    ASSERT_EQ(Call(149, staticInitiator.c_str()).retVal, 0u);
    for (const std::string& unusable : {unspecified(staticInitiator, "initiator", "ip_addr"),
                                        unspecified(staticInitiator, "initiator", "subnet_mask"),
                                        unspecified(doc, "target1", "ip_addr")}) {
        const Bytes before = Stored("HxapiGetIscsiCfg", f.handle);
        EXPECT_EQ(Call(149, unusable.c_str()).retVal, 2042u);
        EXPECT_EQ(Stored("HxapiGetIscsiCfg", f.handle), before);
    }
    EXPECT_EQ(Call(149, unspecified(doc, "initiator", "gateway").c_str()).retVal, 0u);  // no gateway
    ASSERT_EQ(Call(149, doc.c_str()).retVal, 0u);

    // A connected target has a port: 0 is refused for the first target, which is connected, and
    // taken for it once it is not, but not when the same document connects it again.
    const auto target1 = [&](std::string d, const std::string& flags, const std::string& port) {
        const size_t at = d.find("<target1>");
        for (const auto& [name, value] : {std::pair{std::string("ctrl_flags"), flags}, {std::string("tcp_port"), port}}) {
            const size_t from = d.find("<" + name + ">", at) + name.size() + 2;
            d.replace(from, d.find('<', from) - from, value);
        }
        return d;
    };
    const std::string connected = First(doc.substr(doc.find("<target1>")), "ctrl_flags");
    ASSERT_EQ(std::stoul(connected) & 1, 1u) << doc;
    const Bytes before = Stored("HxapiGetIscsiCfg", f.handle);
    EXPECT_EQ(Call(149, target1(doc, connected, "0").c_str()).retVal, 2042u);
    EXPECT_EQ(Stored("HxapiGetIscsiCfg", f.handle), before);
    const std::string disconnected = std::to_string(std::stoul(connected) & ~1ul);
    EXPECT_EQ(Call(149, target1(doc, disconnected, "0").c_str()).retVal, 0u);
    EXPECT_EQ(Call(149, target1(doc, connected, "0").c_str()).retVal, 2042u) << "connected now";
    for (const char* port : {"1", "65535"}) EXPECT_EQ(Call(149, target1(doc, connected, port).c_str()).retVal, 0u);
    ASSERT_EQ(Call(149, doc.c_str()).retVal, 0u);

    // A missing part or address is a missing element; a library refusal is the library's code.
    EXPECT_EQ(Call(149, Rename(doc, "target2", "targetB").c_str()).retVal, 2025u);
    EXPECT_EQ(Call(149, Rename(doc, "gateway", "gw").c_str()).retVal, 2025u);
    hxsim_script_answer("HxapiSetIscsiCfg", 0, 1, 12);
    EXPECT_EQ(Call(149, doc.c_str()).retVal, 12u);

    // The read: a block of another size than its layout's, or a library refusal.
    hxsim_script_size("HxapiGetIscsiCfg", f.handle, 1024);
    hxsim_log_clear();
    EXPECT_EQ(Read(148, f).retVal, 3u) << "the library will not fill a 1,024-byte buffer with 2,048 bytes";
    hxsim_reset();
    ASSERT_EQ(hxsim_load_host((dir_ + "/host.xml").c_str()), 0);
    ASSERT_EQ(HxapiInitializeEx(0), 0u);
    // The first half of a version-2 block, with a check word the library accepts.
    Bytes shortV2(v2_.begin(), v2_.begin() + 1024);
    const uint32_t check = static_cast<uint32_t>(crc32(0, shortV2.data(), 1020));
    std::memcpy(shortV2.data() + 1020, &check, 4);
    ASSERT_EQ(HxapiSetIscsiCfg(f.handle, shortV2.data(), 1024), 0u);
    EXPECT_EQ(Read(148, f).retVal, 2006u) << "version 512 in a 1,024-byte block";
    hxsim_script_answer("HxapiGetIscsiCfg", 0, 1, 9);
    EXPECT_EQ(Read(148, f).retVal, 9u);
}

TEST_F(BootBlockTest, FillingCallReportingMoreStaysInItsBuffer) {
    const Function& f = OfType(5);
    const std::string before = Read(148, f).response;
    const std::string fcoe = Read(150, f).response;
    hxsim_script_overreport("HxapiGetIscsiCfg", 0, 1u << 20);
    hxsim_script_overreport("HxapiGetFcoeCfg", 0, 1u << 20);
    EXPECT_EQ(Read(148, f).response, before);
    EXPECT_EQ(Read(150, f).response, fcoe);
}

TEST_F(BootBlockTest, FcoeBlockRoundTrip) {
    const Function& f = OfType(5);
    const Outcome read = Read(150, f);
    ASSERT_EQ(read.retVal, 0u);
    ExpectGolden(read.response, "fcoe_boot_response.xml");
    EXPECT_EQ(Decode(First(read.response, "chap_id")), "fcoe-chap");

    std::string doc = SetterDocument("HxapiSetFcoeCfg_INPUT", f.pnp, read.response, "XML_NVM_FCB_CFG_BLOCK_OUTPUT");
    ASSERT_EQ(Call(151, Replace(doc, "<crc32>", "<crc32>1").c_str()).retVal, 0u) << "a wrong CRC is ignored";
    EXPECT_EQ(Stored("HxapiGetFcoeCfg", f.handle), fcoe_);

    // A CHAP id of 128 characters, the longest its field holds, is written with a fresh CRC.
    const std::string longId(128, 'k');
    ASSERT_EQ(Call(151, Replace(doc, "<chap_id>" + First(read.response, "chap_id"), "<chap_id>" + Base64(longId)).c_str())
                  .retVal,
              0u);
    EXPECT_TRUE(ZlibConfirms(dir_, {Stored("HxapiGetFcoeCfg", f.handle)}));
    EXPECT_EQ(Decode(First(Read(150, f).response, "chap_id")), longId);

    // Seven targets: unusable, nothing written; a missing part: 2025.
    hxsim_log_clear();
    const std::string seven = doc.substr(0, doc.find("<target_7>")) + doc.substr(doc.find("</target_7>") + 11);
    EXPECT_EQ(Call(151, seven.c_str()).retVal, 2042u);
    EXPECT_EQ(Call(151, Rename(doc, "security", "secure").c_str()).retVal, 2025u);
    EXPECT_TRUE(LoggedHandles("HxapiSetFcoeCfg").empty());

    // The library's refusal is passed on as it is.
    hxsim_script_answer("HxapiSetFcoeCfg", 0, 1, 12);
    EXPECT_EQ(Call(151, doc.c_str()).retVal, 12u);
}

// A value the FCoE block cannot hold, or beyond the range the boot code takes, makes the document
// unusable: nothing is cut or wrapped into another value and nothing is written. The largest values
// that fit are taken.
TEST_F(BootBlockTest, FcoeRefusals) {
    const Function& f = OfType(5);
    const Outcome read = Read(150, f);
    ASSERT_EQ(read.retVal, 0u);
    const std::string doc = SetterDocument("HxapiSetFcoeCfg_INPUT", f.pnp, read.response, "XML_NVM_FCB_CFG_BLOCK_OUTPUT");
    const auto with = [&](const std::string& name, const std::string& value) {
        const auto element = [&](const std::string& v) { return "<" + name + ">" + v + "</" + name + ">"; };
        return Replace(doc, element(First(read.response, name)), element(value));
    };
    const auto text = [](std::size_t n) { return Base64(std::string(n, 't')); };
    const struct {
        const char* name;
        std::string value;
        bool fits;
    } values[] = {{"link_up_delay", "300", false},
                  {"link_up_delay", "255", true},
                  {"lun_busy_retry_count", "256", false},
                  {"lun_busy_retry_count", "61", false},
                  {"lun_busy_retry_count", "60", true},
                  {"fabric_discovery_timeout", "70000", false},
                  {"fabric_discovery_timeout", "9", false},
                  {"fabric_discovery_timeout", "8", true},
                  {"fip_vlan", "70000", false},
                  {"fip_vlan", "65536", false},
                  {"fip_vlan", "2047", true},
                  {"boot_lun", "65537", false},
                  {"boot_lun", "65535", true},
                  {"ctrl_flags", "4294967296", false},
                  // The general flag word holds the bits every road writes (1 to 4 and 9), no other.
                  {"ctrl_flags", "65536", false},
                  {"ctrl_flags", "1", false},
                  {"ctrl_flags", "542", true},
                  // The block's signature is the adapter's; an empty number is no number.
                  {"signature", "1", false},
                  {"link_up_delay", "", false},
                  {"fip_vlan", "", false},
                  {"node_name_0", "", false},
                  {"authentication_mode", "256", false},
                  {"mac_address_0", "300", false},
                  {"chap_id", text(129), false},
                  {"chap_id", text(128), true},
                  {"chap_password", text(20), false},
                  {"chap_password", text(17), false},
                  {"chap_password", text(16), true},
                  {"reversed_chap_password", text(17), false},
                  {"reversed_chap_id", text(200), false},
                  {"symbolic_port_name", text(200), false},
                  {"symbolic_port_name", text(128), true}};
    std::vector<std::remove_const_t<std::remove_reference_t<decltype(values[0])>>> cases(std::begin(values), std::end(values));
    // Every base64 field takes only a whole encoding of a text its field holds: a masked "***",
    // a text that is no encoding or one cut short would store the few bytes decoded before the
    // first stray character, a zero byte would end the text early. The empty text is the
    // encoding of the empty text.
    for (const char* field : {"chap_id", "chap_password", "reversed_chap_id", "reversed_chap_password", "symbolic_port_name"}) {
        for (const char* unfit : {"***", "not*base64!", "plainsecret12", "c2VjcmV0", "c2VjcmV0MQ", "c2Vj=mV0", "AAAA", "c2VjcmV0MQ==="})
            cases.push_back({field, unfit, std::string(unfit) == "c2VjcmV0"});  // "secret" is one
        cases.push_back({field, Base64("secret1"), true});
        cases.push_back({field, "", true});
    }
    for (const auto& v : cases) {
        SCOPED_TRACE(std::string(v.name) + "=" + v.value);
        const Bytes before = Stored("HxapiGetFcoeCfg", f.handle);
        hxsim_log_clear();
        EXPECT_EQ(Call(151, with(v.name, v.value).c_str()).retVal, v.fits ? 0u : 2042u);
        EXPECT_EQ(LoggedHandles("HxapiSetFcoeCfg").empty(), !v.fits);
        if (v.fits) {
            EXPECT_EQ(First(Read(150, f).response, v.name), v.value);
        } else {
            EXPECT_EQ(Stored("HxapiGetFcoeCfg", f.handle), before);
        }
    }
    ASSERT_EQ(Call(151, doc.c_str()).retVal, 0u);
}

// A block written through the provider lives in the adapter, where no host file shows the change:
// the next call builds the views again, also after a write the library refused.
TEST_F(BootBlockTest, WrittenBlocksRefreshTheViewsAtTheNextCall) {
    VyxCIMDataContainerImp* container = VyxCIMDataContainer::GetContainer(false)->GetImp();
    const Function& f = OfType(5);
    const struct {
        std::uint16_t read, write;
        const char *input, *output;
    } setters[] = {{148, 149, "HxapiSetIscsiCfg_INPUT", "XML_NVM_ISCSI_CFG_BLOCK_V2_OUTPUT"},
                   {150, 151, "HxapiSetFcoeCfg_INPUT", "XML_NVM_FCB_CFG_BLOCK_OUTPUT"}};
    for (const auto& s : setters) {
        SCOPED_TRACE(s.write);
        const Outcome read = Read(s.read, f);
        ASSERT_EQ(read.retVal, 0u);
        std::string doc = SetterDocument(s.input, f.pnp, read.response, s.output);
        doc = Replace(doc, "<crc32>" + First(read.response, "crc32") + "</crc32>", "");
        ASSERT_NE(VyxCIMDataContainer::GetContainer(true), nullptr);  // a due refresh runs now
        ASSERT_FALSE(container->refreshPending());
        hxsim_script_answer(s.write == 149 ? "HxapiSetIscsiCfg" : "HxapiSetFcoeCfg", 0, 1, 12);
        EXPECT_NE(Call(s.write, doc.c_str()).retVal, 0u);
        EXPECT_TRUE(container->refreshPending()) << "a refused write may have written part of the block";
        ASSERT_NE(VyxCIMDataContainer::GetContainer(true), nullptr);
        ASSERT_FALSE(container->refreshPending());
        ASSERT_EQ(Call(s.write, doc.c_str()).retVal, 0u);
        EXPECT_TRUE(container->refreshPending());
    }
}

TEST_F(BootBlockTest, ShortFcoeBlockIsRefused) {
    const Function& f = OfType(5);
    const Bytes shortBlock(fcoe_.begin(), fcoe_.begin() + 512);
    WriteFile(dir_ + "/fcoe.bin", shortBlock);
    EXPECT_EQ(Read(150, f).retVal, 2006u);
}

}  // namespace
