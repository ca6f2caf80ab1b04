// The iSCSI general configuration records: golden document, round trip and the readers' list,
// map and category rules.
#include <gtest/gtest.h>

#include <string>

#include "provider/serviceapi/structs/iscsi_general_cfg.h"
#include "provider/serviceapi/structs/record_table.h"
#include "provider/serviceapi/xml/tests/run_tool.h"
#include "provider/serviceapi/structs/tests/struct_test_support.h"

namespace qvu::structs::test {
namespace {

// Configuration records are written and read back here, and handmade documents probe the reader's
// rules. WrittenCfg produces text and checks the writer's status, FullRecord supplies a filled
// record and ExpectSame compares two of them. Cfg wraps the shared kLists text, so a test adds
// just the scalars and trailing containers it cares about. The reader changes the record it is
// given, so tests put old values in first to see which are cleared, replaced or kept.
std::string WrittenCfg(const XML_ISCSI_GENERAL_CFG_EX_INFO& r) {
    int rc = -1;
    std::string text = WriteDocument([&](xmlTextWriter* w) { return AddISCSICfgExInfoNode(w, r); }, &rc);
    EXPECT_EQ(0, rc);
    return text;
}

XML_ISCSI_GENERAL_CFG_EX_INFO FullRecord() {
    XML_ISCSI_GENERAL_CFG_EX_INFO r;
    r.MTU = 9000;
    // With all 32 bits set, the number has to survive the round trip as unsigned.
    r.VLANID = 0xFFFFFFFFu;
    r.IPv4EnableDHCP = true;
    r.IPv4Addresses = {"192.168.1.10", "192.168.2.10"};
    r.IPv4DefaultGateways = {"192.168.1.1"};
    r.IPv4SubnetMasks = {"255.255.255.0"};
    r.IPv6Addresses = {{"fe80::1", 64}};
    // An entry without a prefix length carries this marker, in contrast to the 64 above.
    r.IPv6Gateways = {{"fe80::fe", kNoPrefixLength}};
    XML_IFACE_FILE_INFO v4;
    v4.IPCategory = 1;
    v4.isIPv4 = true;
    v4.VLAN_ID = 100;
    v4.IFACE_NUM = 0;
    v4.InitiatorName = "iqn.2026-01.test:host";
    v4.IPv4Address = "192.168.1.10";
    v4.MTU = 1500;
    // isIPv4, VLAN_ID, InitiatorName and MTU are left at their defaults here. ExpectSame compares
    // them too, so defaults must also survive the round trip.
    XML_IFACE_FILE_INFO v6;
    v6.IPCategory = 2;
    v6.IFACE_NUM = 1;
    v6.IPv6Address = "fe80::1";
    v6.prefixlen = 64;
    v6.ModifiedState = 2;
    // The entries go in as b, then a, so the golden document also fixes the order in which the map
    // is written.
    r.IFACES["iface.b"] = v6;
    r.IFACES["iface.a"] = v4;
    return r;
}

// The sizes are asserted before elements are compared, which keeps the indexing within both lists.
// A failed ASSERT leaves this helper but not the calling test, which carries on with its next
// statement.
void ExpectSame(const XML_ISCSI_GENERAL_CFG_EX_INFO& a, const XML_ISCSI_GENERAL_CFG_EX_INFO& b) {
    EXPECT_EQ(a.MTU, b.MTU);
    EXPECT_EQ(a.VLANID, b.VLANID);
    EXPECT_EQ(a.IPv4EnableDHCP, b.IPv4EnableDHCP);
    EXPECT_EQ(a.IPv4Addresses, b.IPv4Addresses);
    EXPECT_EQ(a.IPv4DefaultGateways, b.IPv4DefaultGateways);
    EXPECT_EQ(a.IPv4SubnetMasks, b.IPv4SubnetMasks);
    ASSERT_EQ(a.IPv6Addresses.size(), b.IPv6Addresses.size());
    for (size_t i = 0; i < a.IPv6Addresses.size(); ++i) {
        EXPECT_EQ(a.IPv6Addresses[i].address, b.IPv6Addresses[i].address);
        EXPECT_EQ(a.IPv6Addresses[i].prefixlen, b.IPv6Addresses[i].prefixlen);
    }
    ASSERT_EQ(a.IFACES.size(), b.IFACES.size());
    for (const auto& [name, e] : a.IFACES) {
        SCOPED_TRACE(name.c_str());
        // The sizes are equal and at() throws for an unknown key, so once the loop finishes both
        // maps hold the same names.
        const XML_IFACE_FILE_INFO& f = b.IFACES.at(name);
        EXPECT_EQ(e.IPCategory, f.IPCategory);
        EXPECT_EQ(e.isIPv4, f.isIPv4);
        EXPECT_EQ(e.VLAN_ID, f.VLAN_ID);
        EXPECT_EQ(e.InitiatorName, f.InitiatorName);
        EXPECT_EQ(e.IPv6Address, f.IPv6Address);
        EXPECT_EQ(e.prefixlen, f.prefixlen);
        EXPECT_EQ(e.ModifiedState, f.ModifiedState);
        EXPECT_EQ(e.MTU, f.MTU);
    }
}

TEST(IscsiGeneralCfg, GoldenAndRoundTrip) {
    std::string text = WrittenCfg(FullRecord());
    EXPECT_EQ(GoldenText("iscsi_general_cfg.xml", text), text);
    // The check above ties the fresh text to the golden file, and this one runs xmllint on that
    // file in the source tree, so together they cover the written document.
    EXPECT_EQ(0, serviceapi::test::RunTool({"xmllint", "--noout", std::string(QVU_SOURCE_DIR) +
                                            "/provider/serviceapi/structs/tests/testdata/iscsi_general_cfg.xml"}));
    Doc doc = Parse(text);
    XML_ISCSI_GENERAL_CFG_EX_INFO back;
    // The reader must drop this old address, or the list comparison in ExpectSame fails.
    back.IPv4Addresses = {"stale"};
    ASSERT_EQ(0, ReadISCSICfgExInfoNode(RootOf(doc), back));
    ExpectSame(FullRecord(), back);

    XML_ISCSI_GENERAL_CFG_EX_INFO empty;
    text = WrittenCfg(empty);
    // The six containers are the three IPv4 lists, the two IPv6 lists and "IFACES". They are
    // written even when empty because the reader reports an absent one as an error.
    EXPECT_EQ(5u + 6u, ElementChildren(RootOf(Parse(text)), "ISCSICfgExInfo_OUTPUT"));  // scalars, containers
    // Starting from a full record shows that an empty container clears the old entries.
    XML_ISCSI_GENERAL_CFG_EX_INFO refilled = FullRecord();
    ASSERT_EQ(0, ReadISCSICfgExInfoNode(RootOf(Parse(text)), refilled));
    EXPECT_TRUE(refilled.IPv4Addresses.empty());
    EXPECT_TRUE(refilled.IPv6Gateways.empty());
    EXPECT_TRUE(refilled.IFACES.empty());
}

// Four of the six containers, followed by whatever the caller adds. The first list holds an empty
// address, a foreign element and an address after it, to show what the reader skips and where it
// stops.
const std::string kLists =
    "<IPv4Addresses><address>a</address><address></address><address>b</address><x/>"
    "<address>c</address></IPv4Addresses><IPv4DefaultGateways/><IPv4SubnetMasks/>"
    "<IPv6Addresses><addr_info><prefixlen>48</prefixlen></addr_info></IPv6Addresses>";

// Scalars go before the lists and rest after them. An empty rest leaves out both "IPv6Gateways"
// and "IFACES".
std::string Cfg(const std::string& scalars, const std::string& rest) {
    return "<R><ISCSICfgExInfo_OUTPUT>" + scalars + kLists + rest + "</ISCSICfgExInfo_OUTPUT></R>";
}

TEST(IscsiGeneralCfg, ListsAndMissingContainers) {
    XML_ISCSI_GENERAL_CFG_EX_INFO r;
    // Old values to be kept: the gateway because its container is absent, and MTU because "x" is
    // no number.
    r.IPv6Gateways = {{"kept", 1}};
    r.MTU = 77;
    Doc doc = Parse(Cfg("<MTU>x</MTU><ProcessRouterAdvertisements>5</ProcessRouterAdvertisements>", ""));
    // The error comes after the scalars and the four earlier lists have been read, so the record
    // is partly updated on failure.
    EXPECT_EQ(kElementMissing, ReadISCSICfgExInfoNode(RootOf(doc), r));  // no "IPv6Gateways"
    EXPECT_EQ(77u, r.MTU);
    EXPECT_TRUE(r.ProcessRouterAdvertisements);
    // The empty address is skipped and "x" ends the list, so c is never reached.
    EXPECT_EQ((std::vector<QarnStringT<char>>{"a", "b"}), r.IPv4Addresses);
    ASSERT_EQ(1u, r.IPv6Addresses.size());
    // An addr_info without an address still becomes an entry, with empty text and its prefix
    // length.
    EXPECT_EQ("", r.IPv6Addresses[0].address);
    EXPECT_EQ(48u, r.IPv6Addresses[0].prefixlen);
    EXPECT_EQ("kept", r.IPv6Gateways[0].address);

    // The 5 above sets the flag, while a negative number, zero and plain text clear it. Unlike
    // MTU, a flag that is no number does not keep its old value, which is why it starts true here.
    for (const char* text : {"-1", "0", "yes"}) {
        SCOPED_TRACE(text);
        XML_ISCSI_GENERAL_CFG_EX_INFO f;
        f.ProcessRouterAdvertisements = true;
        Doc d = Parse(Cfg(std::string("<ProcessRouterAdvertisements>") + text + "</ProcessRouterAdvertisements>",
                          "<IPv6Gateways/><IFACES/>"));
        EXPECT_EQ(0, ReadISCSICfgExInfoNode(RootOf(d), f));
        EXPECT_FALSE(f.ProcessRouterAdvertisements);
    }

    XML_ISCSI_GENERAL_CFG_INFO old;
    EXPECT_EQ(kElementMissing, ReadISCSICfgInfoNode(RootOf(doc), old));  // other record element
    Doc olderDoc = Parse("<R><ISCSICfgInfo_OUTPUT>" + kLists + "<IPv6Gateways/></ISCSICfgInfo_OUTPUT></R>");
    EXPECT_EQ(kElementMissing, ReadISCSICfgInfoNode(RootOf(olderDoc), old));  // no "IFACES"
}

TEST(IscsiGeneralCfg, IfaceEntries) {
    struct Row {
        const char* what;
        std::string items;  // inside "IFACES"
        const char* key;
        uint32_t category, prefixlen;
        size_t entries;
    };
    auto item = [](const std::string& inner) { return "<IFACE_INFO>" + inner + "</IFACE_INFO>"; };
    // The category comes from "IPCategory" when that is present. Otherwise "isDHCP" decides: 1
    // gives category 1, while 0 or no element gives 2. In the "category wins" row isDHCP alone
    // would give 1, but the explicit 2 stands. An empty "prefixlen" counts as none. In the last
    // row two items share the key i, so one entry is left, with the later category 1.
    const Row rows[] = {
        {"DHCP without category", item("<iFaceFileName>i</iFaceFileName><isDHCP>1</isDHCP>"), "i", 1,
         kNoPrefixLength, 1},
        {"no DHCP, no category", item("<iFaceFileName>i</iFaceFileName><isDHCP>0</isDHCP>"), "i", 2,
         kNoPrefixLength, 1},
        {"DHCP absent", item("<iFaceFileName>i</iFaceFileName>"), "i", 2, kNoPrefixLength, 1},
        {"category wins", item("<iFaceFileName>i</iFaceFileName><isDHCP>1</isDHCP><IPCategory>2</IPCategory>"),
         "i", 2, kNoPrefixLength, 1},
        {"prefix length", item("<iFaceFileName>i</iFaceFileName><prefixlen>64</prefixlen>"), "i", 2, 64, 1},
        {"no name: the empty key", item("<prefixlen></prefixlen>"), "", 2, kNoPrefixLength, 1},
        {"the later entry of one name replaces",
         item("<iFaceFileName>i</iFaceFileName><IPCategory>0</IPCategory>") +
             item("<iFaceFileName>i</iFaceFileName><IPCategory>1</IPCategory>"),
         "i", 1, kNoPrefixLength, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        XML_ISCSI_GENERAL_CFG_EX_INFO r;
        // An old entry under another key. The size check fails if the reader adds to the map
        // instead of replacing it.
        r.IFACES["stale"] = {};
        Doc doc = Parse(Cfg("", "<IPv6Gateways/><IFACES>" + row.items + "</IFACES>"));
        ASSERT_EQ(0, ReadISCSICfgExInfoNode(RootOf(doc), r));
        ASSERT_EQ(row.entries, r.IFACES.size());
        const XML_IFACE_FILE_INFO& e = r.IFACES.at(row.key);
        EXPECT_EQ(row.category, e.IPCategory);
        EXPECT_EQ(row.prefixlen, e.prefixlen);
    }
    // Written: "isDHCP" from the category, "prefixlen" only when there is one.
    XML_ISCSI_GENERAL_CFG_EX_INFO r;
    // Category 1 is written as isDHCP 1 and category 0 as isDHCP 0.
    r.IFACES["a"].IPCategory = 1;
    r.IFACES["b"].IPCategory = 0;
    r.IFACES["b"].prefixlen = 64;
    std::string text = WrittenCfg(r);
    EXPECT_NE(std::string::npos, text.find("<iFaceFileName>a</iFaceFileName><isDHCP>1</isDHCP>"));
    EXPECT_NE(std::string::npos, text.find("<iFaceFileName>b</iFaceFileName><isDHCP>0</isDHCP>"));
    // Equal first and last positions rule out a second element: b has a length and a has none. The
    // IPv6 lists must stay empty here, since their entries can carry the same element name.
    EXPECT_EQ(text.find("<prefixlen>"), text.rfind("<prefixlen>"));
}

}  // namespace
}  // namespace qvu::structs::test
