// An iface entry of request 199 that leaves elements out: each absent number or flag is zero, the
// prefix length none, whatever the model's own fresh record holds.
#include <gtest/gtest.h>

#include <string>

#include "provider/serviceapi/structs/iscsi_general_cfg.h"
#include "provider/serviceapi/structs/tests/struct_test_support.h"

namespace qvu::structs::test {
namespace {

TEST(IscsiIfaceEntry, AbsentElementsAreZeroAndNoPrefix) {
    XML_ISCSI_GENERAL_CFG_EX_INFO r;
    Doc doc = Parse(
        "<R><ISCSICfgExInfo_OUTPUT><IPv4Addresses/><IPv4DefaultGateways/><IPv4SubnetMasks/><IPv6Addresses/>"
        "<IPv6Gateways/><IFACES><IFACE_INFO><iFaceFileName>i</iFaceFileName></IFACE_INFO></IFACES>"
        "</ISCSICfgExInfo_OUTPUT></R>");
    ASSERT_EQ(0, ReadISCSICfgExInfoNode(RootOf(doc), r));
    const XML_IFACE_FILE_INFO& e = r.IFACES.at("i");
    EXPECT_FALSE(e.isIPv4);
    EXPECT_EQ(0u, e.VLAN_ID);
    EXPECT_EQ(0u, e.IFACE_NUM);
    EXPECT_EQ(0u, e.ModifiedState);
    EXPECT_EQ(0u, e.MTU);
    EXPECT_EQ(kNoPrefixLength, e.prefixlen);
    EXPECT_TRUE(e.InitiatorName.IsEmpty());

    // The model's fresh record stands for an IPv4 iface whose numbers are unknown.
    const IFACE_FILE_INFO model;
    EXPECT_TRUE(model.isIPv4);
    EXPECT_EQ(-1, model.VLAN_ID);
    EXPECT_EQ(-1, model.IFACE_NUM);
    EXPECT_EQ(-1, model.prefixlen);
    EXPECT_EQ(0xFFFFFFFFu, model.MTU);
}

}  // namespace
}  // namespace qvu::structs::test
