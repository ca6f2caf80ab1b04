/*
 * Checks the boot block parsers against stored images, for iSCSI in a 1024-byte and a 2048-byte
 * layout and for FCoE. An image is read in wire order, swapped to host order, decoded into a
 * record, changed or left alone, and encoded again. Encoding takes the record together with the
 * host-order block it came from, so bytes no field covers carry over, and it gives wire order back
 * with the check word renewed. A record that does not fit returns 1 and leaves the output alone.
 * The last test covers the hex group parser on its own.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <fstream>
#include <iterator>
#include <vector>

#include "provider/model/parsers/boot_blocks.h"

namespace {

// A file that cannot be opened gives an empty vector, not an error, so a wrong name shows up only
// in the caller's assertions.
std::vector<uint8_t> Image(const char* name) {
    std::ifstream in(std::string(QVU_DEFAULT_IMAGES) + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Takes its argument by value because the swap works in place: the caller's wire copy stays as it
// was and can still be compared with the encoder's result. Decoding, and the held block given to
// an encoder, need this order; the check word is tested on the wire order.
std::vector<uint8_t> HostOrder(std::vector<uint8_t> wire) {
    hxmodel::SwapBootWords(wire);
    return wire;
}

TEST(IscsiBootBlockTest, DefaultImagesReadAndWriteBackUnchanged) {
    for (const char* name : {"kv2-1g.iscsi.boot", "kv2-10g.iscsi.boot"}) {
        SCOPED_TRACE(name);
        const std::vector<uint8_t> wire = Image(name);
        ASSERT_TRUE(hxmodel::BootCheckWordMatches(wire));
        const std::vector<uint8_t> held = HostOrder(wire);
        ISCSI_BOOT_CFG_INFO info;
        ASSERT_EQ(hxmodel::DecodeIscsiBootBlock(held, info), 0);
        EXPECT_EQ(info.Valid, 1);
        std::vector<uint8_t> again;
        ASSERT_EQ(hxmodel::EncodeIscsiBootBlock(info, held, again), 0);
        // Equality over the whole block covers the check word and the bytes outside the fields as
        // well, so an unchanged record must not disturb anything.
        EXPECT_EQ(again, wire);
    }
    ISCSI_BOOT_CFG_INFO v1, v2;
    hxmodel::DecodeIscsiBootBlock(HostOrder(Image("kv2-1g.iscsi.boot")), v1);
    EXPECT_EQ(v1.IPMode, 1);
    EXPECT_STREQ(v1.IPAddress.c_str(), "192.168.50.31");
    EXPECT_STREQ(v1.Targets[0].Name.c_str(), "iqn.2001-05.com.example:storage.array1");
    EXPECT_EQ(v1.Targets[0].TCPPort, 3260);
    EXPECT_FALSE(v1.Targets[1].Enabled);
    v2.IPMode = 2;
    hxmodel::DecodeIscsiBootBlock(HostOrder(Image("kv2-10g.iscsi.boot")), v2);
    EXPECT_STREQ(v2.Targets[0].Address.c_str(), "fd00:50::10");
    EXPECT_STREQ(v2.SecondaryDevice.c_str(), "02:A7:C3:5A:31:15");
    EXPECT_TRUE(v2.SecondaryUseIndependentTargetPortal);
    EXPECT_TRUE(v2.ChapAuthentication);
}

TEST(IscsiBootBlockTest, WriteBackKeepsWhatTheRecordDoesNotCarry) {
    std::vector<uint8_t> held = HostOrder(Image("kv2-1g.iscsi.boot"));
    // Both bytes are changed in the held block without renewing its check word. Decoding accepts
    // that, and the encoder has to compute a new word for the match at the end of this test to
    // hold.
    held[0] = 0x5A;   // signature
    held[100] = 0x77;  // a byte no field covers
    ISCSI_BOOT_CFG_INFO info;
    ASSERT_EQ(hxmodel::DecodeIscsiBootBlock(held, info), 0);
    info.InitiatorName = "iqn.2001-05.com.example:short";
    std::vector<uint8_t> wire;
    ASSERT_EQ(hxmodel::EncodeIscsiBootBlock(info, held, wire), 0);
    const std::vector<uint8_t> back = HostOrder(wire);
    EXPECT_EQ(back[0], 0x5A);
    EXPECT_EQ(back[100], 0x77);
    // Bytes 2 and 3 form a little-endian number that names the layout: 0x00 | 0x01 << 8 = 256
    // means the 1024-byte one. It must survive the write, or the block would be decoded with the
    // wrong layout.
    EXPECT_EQ(back[2] | back[3] << 8, 256);
    ISCSI_BOOT_CFG_INFO again;
    ASSERT_EQ(hxmodel::DecodeIscsiBootBlock(back, again), 0);
    EXPECT_STREQ(again.InitiatorName.c_str(), "iqn.2001-05.com.example:short");  // the old tail cleared
    EXPECT_TRUE(hxmodel::BootCheckWordMatches(wire));
}

TEST(IscsiBootBlockTest, Refusals) {
    const std::vector<uint8_t> held = HostOrder(Image("kv2-1g.iscsi.boot"));
    ISCSI_BOOT_CFG_INFO info;
    ASSERT_EQ(hxmodel::DecodeIscsiBootBlock(held, info), 0);
    // Filled beforehand so that a refusal which clears or partly writes the output is noticed; an
    // empty vector would hide a clear.
    std::vector<uint8_t> wire = {1, 2, 3};
    const std::vector<uint8_t> untouched = wire;
    // The record comes by value and each case below starts from the good one with one property
    // changed, so that property must be the cause of the refusal. Both conditions count: the
    // return code 1 and an output still equal to 1, 2, 3.
    auto refused = [&](ISCSI_BOOT_CFG_INFO r, const std::vector<uint8_t>& block) {
        return hxmodel::EncodeIscsiBootBlock(r, block, wire) == 1 && wire == untouched;
    };
    ISCSI_BOOT_CFG_INFO v6 = info;
    v6.IPMode = 2;
    EXPECT_TRUE(refused(v6, held));  // IPv6 does not fit the 1024-byte layout
    ISCSI_BOOT_CFG_INFO badAddress = info;
    badAddress.IPGateway = "gateway.example";
    EXPECT_TRUE(refused(badAddress, held));
    ISCSI_BOOT_CFG_INFO gappedMask = info;
    // Every octet is valid by itself, but in binary the ones are interrupted: eight ones, eight
    // zeros, eight ones, eight zeros. A netmask needs its ones in a single leading run.
    gappedMask.IPSubnetMask = "255.0.255.0";
    EXPECT_TRUE(refused(gappedMask, held));
    ISCSI_BOOT_CFG_INFO badTarget = info;
    // A well-formed address of the wrong family: the record is in IP mode 1, which keeps IPv4
    // addresses, and targets are held to that too.
    badTarget.Targets[0].Address = "fd00::1";
    EXPECT_TRUE(refused(badTarget, held));
    ISCSI_BOOT_CFG_INFO badMac = info;
    badMac.SecondaryDevice = "02:A7:C3:5A:31:1G";
    EXPECT_TRUE(refused(badMac, held));
    ISCSI_BOOT_CFG_INFO notRead = info;
    // Decoding sets Valid to 1 on success. A record without it was not filled from a block, and
    // writing it would replace real settings with defaults.
    notRead.Valid = 0;
    EXPECT_TRUE(refused(notRead, held));
    // The record is good here and the held block is at fault: 1000 bytes cannot contain the
    // 1024-byte layout its own header names.
    EXPECT_TRUE(refused(info, std::vector<uint8_t>(held.begin(), held.begin() + 1000)));
    // A short block naming the larger layout is refused, never read past.
    std::vector<uint8_t> shortBlock(1024, 0);
    // Byte 3 stays 0, so the number in bytes 2 and 3 is 1.
    shortBlock[2] = 1;  // not 256: the 2048-byte layout
    ISCSI_BOOT_CFG_INFO out;
    EXPECT_EQ(hxmodel::DecodeIscsiBootBlock(shortBlock, out), 1);
    EXPECT_EQ(out.Valid, 0);
}

TEST(FcoeBootBlockTest, DefaultImageRoundTripAndFipVlan) {
    const std::vector<uint8_t> wire = Image("kv2-10g.fcoe.boot");
    ASSERT_TRUE(hxmodel::BootCheckWordMatches(wire));
    FCOE_BOOT_CFG_INFO info;
    ASSERT_EQ(hxmodel::DecodeFcoeBootBlock(HostOrder(wire), info), 0);
    EXPECT_EQ(info.FIPVLAN, 1002);
    EXPECT_EQ(info.FIPPriority, 3);
    EXPECT_EQ(info.BootToFCoETarget, 1);
    const uint8_t target[8] = {0x50, 0x2A, 0x7D, 0x20, 0x3B, 0xA0, 0x12, 0x34};
    EXPECT_EQ(std::memcmp(info.Targets[0].WWPN, target, 8), 0);
    std::vector<uint8_t> again;
    ASSERT_EQ(hxmodel::EncodeFcoeBootBlock(info, HostOrder(wire), again), 0);
    EXPECT_EQ(again, wire);

    info.FIPVLAN = 0x7FF;
    info.FIPPriority = 7;
    ASSERT_EQ(hxmodel::EncodeFcoeBootBlock(info, HostOrder(wire), again), 0);
    const std::vector<uint8_t> host = HostOrder(again);
    // The two settings share the 16-bit word at offset 512, with the priority in the top three
    // bits: 7 << 13 = 0xE000, and 0xE000 | 0x7FF = 0xE7FF. Bits 11 and 12 stay clear.
    EXPECT_EQ(host[512] | host[513] << 8, 0xE7FF);
    // 0x800 is one more than 0x7FF and needs bit 11, so it is refused and not masked to 0.
    info.FIPVLAN = 0x800;
    EXPECT_EQ(hxmodel::EncodeFcoeBootBlock(info, HostOrder(wire), again), 1);
    struct Target {
        uint8_t mode;
        uint32_t bits;
    };
    // Three modes are spread over two separate flag bits of the word at offset 4: mode 0 sets bit
    // 2 (0x4), mode 2 sets bit 9 (0x200, which is bit 1 of byte 5), and mode 1 sets neither.
    for (const Target& t : {Target{0, 0x4}, Target{1, 0}, Target{2, 0x200}}) {
        // Puts a VLAN that fits back in place of the 0x800 above, without which each encode in
        // this loop would be refused.
        info.FIPVLAN = 1;
        info.BootToFCoETarget = t.mode;
        ASSERT_EQ(hxmodel::EncodeFcoeBootBlock(info, HostOrder(wire), again), 0);
        const std::vector<uint8_t> h = HostOrder(again);
        // The mask 0x204 keeps both mode bits, so a bit left over from the held block's own mode
        // fails the comparison as much as a missing one.
        EXPECT_EQ((h[4] | h[5] << 8) & 0x204u, t.bits);
        FCOE_BOOT_CFG_INFO back;
        hxmodel::DecodeFcoeBootBlock(h, back);
        EXPECT_EQ(back.BootToFCoETarget, t.mode);
    }
}

// Disabled targets keep their details both ways, so that reordering or re-enabling loses nothing.
TEST(BootBlockTest, DisabledTargetsKeepTheirDetails) {
    const std::vector<uint8_t> wire = Image("kv2-10g.fcoe.boot");
    FCOE_BOOT_CFG_INFO f;
    ASSERT_EQ(hxmodel::DecodeFcoeBootBlock(HostOrder(wire), f), 0);
    EXPECT_FALSE(f.Targets[5].Enabled);
    EXPECT_EQ(f.Targets[5].WWPN[7], 5);  // the image's disabled entry still naming its port
    EXPECT_EQ(f.Targets[5].LUN, 5);
    // Only the flag is cleared. The encoder must still write the port name of this target instead
    // of blanking the entry.
    f.Targets[0].Enabled = 0;
    std::vector<uint8_t> again;
    ASSERT_EQ(hxmodel::EncodeFcoeBootBlock(f, HostOrder(wire), again), 0);
    FCOE_BOOT_CFG_INFO back;
    ASSERT_EQ(hxmodel::DecodeFcoeBootBlock(HostOrder(again), back), 0);
    EXPECT_FALSE(back.Targets[0].Enabled);
    EXPECT_EQ(std::memcmp(back.Targets[0].WWPN, f.Targets[0].WWPN, 8), 0);

    const std::vector<uint8_t> held = HostOrder(Image("kv2-10g.iscsi.boot"));
    ISCSI_BOOT_CFG_INFO i;
    ASSERT_EQ(hxmodel::DecodeIscsiBootBlock(held, i), 0);
    i.Targets[1].Enabled = false;
    // The same rule for the iSCSI block, where address, port and secret of a disabled target all
    // have to survive.
    ASSERT_EQ(hxmodel::EncodeIscsiBootBlock(i, held, again), 0);
    ISCSI_BOOT_CFG_INFO j;
    ASSERT_EQ(hxmodel::DecodeIscsiBootBlock(HostOrder(again), j), 0);
    EXPECT_FALSE(j.Targets[1].Enabled);
    EXPECT_STREQ(j.Targets[1].Address.c_str(), "fd00:50::11");
    EXPECT_EQ(j.Targets[1].TCPPort, 3261);
    EXPECT_STREQ(j.Targets[1].ChapSecret.c_str(), "sim-boot-chap-3");
    // A target never given an address reads none, and enabling it without one is refused.
    ISCSI_BOOT_CFG_INFO v1;
    ASSERT_EQ(hxmodel::DecodeIscsiBootBlock(HostOrder(Image("kv2-1g.iscsi.boot")), v1), 0);
    EXPECT_TRUE(v1.Targets[1].Address.IsEmpty());
    v1.Targets[1].Enabled = true;
    EXPECT_EQ(hxmodel::EncodeIscsiBootBlock(v1, HostOrder(Image("kv2-1g.iscsi.boot")), again), 1);
}

// The IP mode read back writes the block's mode again: 1 on the small layout, 2 on a large one in
// IPv6 mode and 0 on a large one in IPv4 mode.
TEST(BootBlockTest, IpModeFollowsTheBlock) {
    ISCSI_BOOT_CFG_INFO info;
    ASSERT_EQ(hxmodel::DecodeIscsiBootBlock(HostOrder(Image("kv2-1g.iscsi.boot")), info), 0);
    EXPECT_EQ(info.IPMode, 1);
    const std::vector<uint8_t> v6 = HostOrder(Image("kv2-10g.iscsi.boot"));
    ASSERT_EQ(hxmodel::DecodeIscsiBootBlock(v6, info), 0);
    EXPECT_EQ(info.IPMode, 2);
    std::vector<uint8_t> v4 = v6;
    // Bit 8 of the little-endian word at offset 4 is bit 0 of byte 5, so the mask 0xFE clears it
    // and leaves the other flags alone.
    v4[5] &= static_cast<uint8_t>(~1u);  // flag bit 8 off: IPv4 addresses in the large layout
    ASSERT_EQ(hxmodel::DecodeIscsiBootBlock(v4, info), 0);
    EXPECT_EQ(info.IPMode, 0);
    std::vector<uint8_t> wire;
    // Only the mode flag was switched, so the address fields still hold bytes written for IPv6.
    // The record gets IPv4 text for them before it is encoded in IPv4 mode.
    info.IPAddress = "192.168.50.41";
    info.IPSubnetMask = "255.255.255.0";
    info.IPGateway = info.IPDNS1 = info.IPDNS2 = "0.0.0.0";  // none
    for (ISCSI_BOOT_TARGET& t : info.Targets) t.Address = "192.168.50.10";
    ASSERT_EQ(hxmodel::EncodeIscsiBootBlock(info, v4, wire), 0);
    EXPECT_EQ(HostOrder(wire)[5] & 1, 0);  // still IPv4
}

// The iSCSI record's domain in each layout: the IP modes each encodes, the CHAP id its field holds,
// and what the block already holds, which is never the reason for a refusal unless the record
// gives it a new meaning (DHCP turned off).
TEST(IscsiBootBlockTest, DomainFollowsTheLayoutAndWhatChanges) {
    struct Layout {
        const char* image;
        // Passed to the check in place of a block: the size alone tells it which layout's limits
        // apply.
        size_t size;
    } layouts[] = {{"kv2-1g.iscsi.boot", 1024}, {"kv2-10g-2.iscsi.boot", 2048}};
    for (const Layout& l : layouts) {
        SCOPED_TRACE(l.image);
        ISCSI_BOOT_CFG_INFO kept;
        ASSERT_EQ(hxmodel::DecodeIscsiBootBlock(HostOrder(Image(l.image)), kept), 0);
        const bool small = l.size == 1024;
        // Applies one change to a copy of the decoded record and returns the refusal as "property:
        // reason", or an empty string when the record fits. The check gets the changed and the
        // kept record, because values equal to the kept ones are not judged. The unfit details are
        // read only when the check returns true.
        const auto why = [&](const std::function<void(ISCSI_BOOT_CFG_INFO&)>& change) {
            ISCSI_BOOT_CFG_INFO r = kept;
            change(r);
            hxmodel::BootUnfit unfit{};
            return hxmodel::FindIscsiBootUnfit(r, kept, l.size, unfit) ? std::string(unfit.property) + ": " + unfit.why : "";
        };
        EXPECT_EQ(why([](ISCSI_BOOT_CFG_INFO&) {}), "");
        EXPECT_EQ(why([](ISCSI_BOOT_CFG_INFO& r) { r.IPMode = 7; }),
                  small ? "IPMode: this boot block keeps IPv4 addresses only: give 1, not 7"
                        : "IPMode: give 0 (IPv4 addresses) or 2 (IPv6 addresses), not 7");
        EXPECT_EQ(why([](ISCSI_BOOT_CFG_INFO& r) { r.IPMode = 0; }),
                  small ? "IPMode: this boot block keeps IPv4 addresses only: give 1, not 0" : "");
        // 33 characters lie between the two limits: one too many for the small layout's 32, well
        // within the large one's 128.
        EXPECT_EQ(why([](ISCSI_BOOT_CFG_INFO& r) { r.ChapID = std::string(33, 'c').c_str(); }),
                  small ? "ChapID: the boot block holds at most 32 characters, the value has 33" : "");
        // 129 is over both limits, so each layout refuses and reports its own. Messages count
        // targets from 1, so Targets[0] is called Target 1.
        EXPECT_EQ(why([](ISCSI_BOOT_CFG_INFO& r) { r.Targets[0].ChapID = std::string(129, 'c').c_str(); }),
                  std::string("Target 1 ChapID: the boot block holds at most ") + (small ? "32" : "128") +
                      " characters, the value has 129");
        EXPECT_EQ(why([](ISCSI_BOOT_CFG_INFO& r) { r.LinkUpDelay = 100; }),
                  "LinkUpDelay: give a whole number from 0 to 99, not 100");
        EXPECT_EQ(why([](ISCSI_BOOT_CFG_INFO& r) { r.ChapSecret = "short"; }),
                  "ChapSecret: give 12 to 16 characters, or none for no secret; the value has 5");
        // An empty secret means none and is exempt from the minimum of 12 characters.
        EXPECT_EQ(why([](ISCSI_BOOT_CFG_INFO& r) { r.ChapSecret = ""; }), "");
        EXPECT_EQ(why([](ISCSI_BOOT_CFG_INFO& r) { r.IPGateway = "0.0.0.0"; }), "");
        EXPECT_EQ(why([](ISCSI_BOOT_CFG_INFO& r) { r.IPAddress = "0.0.0.0"; }),
                  "IPAddress: a static initiator address cannot be 0.0.0.0, which the port takes as DHCP; give the "
                  "initiator's address or turn DHCP on");
        EXPECT_EQ(why([](ISCSI_BOOT_CFG_INFO& r) {
                      r.Targets[1].Enabled = false;
                      r.Targets[1].Address = "0.0.0.0";
                  }),
                  "");
    }
    // Held beyond the domain: kept as it is, refused once given anew; kept addresses once DHCP no
    // longer assigns them.
    ISCSI_BOOT_CFG_INFO held;
    ASSERT_EQ(hxmodel::DecodeIscsiBootBlock(HostOrder(Image("kv2-10g-2.iscsi.boot")), held), 0);
    // Three values a new record could not bring in: a delay above 99, a secret shorter than 12
    // characters, and a zero static address.
    held.LinkUpDelay = 200;
    held.ChapSecret = "ab";
    held.IPAddress = "0.0.0.0";
    hxmodel::BootUnfit unfit{};
    ISCSI_BOOT_CFG_INFO r = held;
    // An unrelated property changes while the three bad values equal the held ones, so the record
    // passes. Otherwise a block with old odd values could not be edited at all.
    r.HBAMode = !r.HBAMode;
    EXPECT_FALSE(hxmodel::FindIscsiBootUnfit(r, held, 2048, unfit));
    // 201 is no worse than the held 200, but it differs from it, so now it is judged against the
    // range 0 to 99 and refused.
    r.LinkUpDelay = 201;
    EXPECT_TRUE(hxmodel::FindIscsiBootUnfit(r, held, 2048, unfit));
    held.UseDHCPForInitiator = true;
    r = held;
    r.UseDHCPForInitiator = false;
    ASSERT_TRUE(hxmodel::FindIscsiBootUnfit(r, held, 2048, unfit));
    EXPECT_STREQ(unfit.property, "IPAddress");
}

// A record the FCoE block cannot hold, or beyond the ranges the boot code takes, gives no block:
// nothing is cut, wrapped or stored as another code. The refusal names the property; the largest
// values that fit are written.
TEST(BootBlockTest, FcoeValuesBeyondTheBlockAreRefused) {
    const std::vector<uint8_t> held = HostOrder(Image("kv2-10g.fcoe.boot"));
    FCOE_BOOT_CFG_INFO stored;
    ASSERT_EQ(hxmodel::DecodeFcoeBootBlock(held, stored), 0);
    const struct {
        const char* property;
        // With true it stores a value beyond the limit, with false the largest one that fits, so
        // one case covers both sides. A new limited property needs an entry here with the exact
        // name the check reports.
        std::function<void(FCOE_BOOT_CFG_INFO&, bool)> set;
    } cases[] = {
        {"BootToFCoETarget", [](FCOE_BOOT_CFG_INFO& r, bool over) { r.BootToFCoETarget = over ? 3 : 2; }},
        {"LUNBusyRetryCount", [](FCOE_BOOT_CFG_INFO& r, bool over) { r.LUNBusyRetryCount = over ? 61 : 60; }},
        {"FabricDiscoveryTimeout", [](FCOE_BOOT_CFG_INFO& r, bool over) { r.FabricDiscoveryTimeout = over ? 9 : 8; }},
        {"FIPVLAN", [](FCOE_BOOT_CFG_INFO& r, bool over) { r.FIPVLAN = over ? 0x800 : 0x7FF; }},
        {"FIPPriority", [](FCOE_BOOT_CFG_INFO& r, bool over) { r.FIPPriority = over ? 8 : 7; }},
        {"ChapID", [](FCOE_BOOT_CFG_INFO& r, bool over) { r.ChapID = std::string(over ? 129 : 128, 'i').c_str(); }},
        {"ChapSecret", [](FCOE_BOOT_CFG_INFO& r, bool over) { r.ChapSecret = std::string(over ? 17 : 16, 's').c_str(); }},
        {"ReversedChapID", [](FCOE_BOOT_CFG_INFO& r, bool over) { r.ReversedChapID = std::string(over ? 129 : 128, 'i').c_str(); }},
        {"ReversedChapSecret", [](FCOE_BOOT_CFG_INFO& r, bool over) { r.ReversedChapSecret = std::string(over ? 20 : 16, 's').c_str(); }},
        {"SymbolicPortName", [](FCOE_BOOT_CFG_INFO& r, bool over) { r.SymbolicPortName = std::string(over ? 200 : 128, 'n').c_str(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.property);
        // A fresh copy for each case: a value left over from the case before could otherwise be
        // what is reported.
        FCOE_BOOT_CFG_INFO info = stored;
        c.set(info, true);
        const auto unfit = hxmodel::FindFcoeBootUnfit(info);
        // Has to stop the test when nothing was found, because the next line dereferences the
        // optional.
        ASSERT_TRUE(unfit.has_value());
        EXPECT_STREQ(unfit->property, c.property);
        std::vector<uint8_t> wire;
        EXPECT_EQ(hxmodel::EncodeFcoeBootBlock(info, held, wire), 1);
        EXPECT_TRUE(wire.empty());
        // Overwrites the bad value in the same record, so the refusal above is shown to depend on
        // that property alone.
        c.set(info, false);
        EXPECT_FALSE(hxmodel::FindFcoeBootUnfit(info).has_value());
        ASSERT_EQ(hxmodel::EncodeFcoeBootBlock(info, held, wire), 0);
        FCOE_BOOT_CFG_INFO back;
        ASSERT_EQ(hxmodel::DecodeFcoeBootBlock(HostOrder(wire), back), 0);
        // Comparing blocks avoids a separate comparison for each property: if a 128-character
        // ChapID came back with 127, encoding it again would give a different block.
        std::vector<uint8_t> again;  // the value read back is the one written, whole
        ASSERT_EQ(hxmodel::EncodeFcoeBootBlock(back, held, again), 0);
        EXPECT_EQ(again, wire);
    }
}

TEST(ParseHexBytesTest, ColonSeparatedGroups) {
    struct Case {
        const char* text;
        uint8_t count;
        int rc;
        // Expected values of the first byte and of byte count - 1. They are not looked at when rc
        // is 1.
        uint8_t first, last;
    };
    // A group is one or two hex digits, so "2" gives 0x02 while "020" and "1G" fail the whole
    // parse. Too few groups are accepted but no group at all is an error. In "02:A7::5A:31:15" the
    // double colon does not stand for an empty group: five groups are found and the sixth byte
    // becomes zero.
    const Case cases[] = {
        {"02:A7:C3:5a:31:15", 6, 0, 0x02, 0x15}, {"2:a7:c3:5a:31:5", 6, 0, 0x02, 0x05},
        {"02:A7:C3:5A:31", 6, 0, 0x02, 0x00},     // missing groups are zero bytes
        {"02:A7:C3:5A:31:15:GG", 6, 0, 0x02, 0x15},  // groups past the count are not read
        {"02:A7::5A:31:15", 6, 0, 0x02, 0x00},    // a run of delimiters is one
        {":02:A7:C3:5A:31:15:", 6, 0, 0x02, 0x15},
        {"02:A7:C3:5A:31:1G", 6, 1, 0, 0},        {"020:A7:C3:5A:31:15", 6, 1, 0, 0},
        {"", 6, 1, 0, 0},                         {":::", 6, 1, 0, 0},
    };
    for (const Case& c : cases) {
        // The filler tells written bytes from untouched ones: a zero for a missing group must come
        // from the parser, and after an error the first byte must still be 0xEE, even when the bad
        // group is the last one.
        uint8_t out[8] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
        EXPECT_EQ(ParseHexBytes(c.text, ":", out, c.count), c.rc) << c.text;
        if (c.rc == 0) {
            EXPECT_EQ(out[0], c.first);
            EXPECT_EQ(out[c.count - 1], c.last);
        } else {
            EXPECT_EQ(out[0], 0xEE) << c.text;
        }
    }
}

}  // namespace
