// The offload adapter's provider operations against a stand-in provider: TCP/IP (operation 3 and
// the port values of operation 2), boot block (20, 21), the provider's part of 14, 17 and 19, and
// iSNS (23-25). Request documents are compared whole where their form matters.
#include <gtest/gtest.h>

#include <functional>

#include "core/iscsi/tests/adapter_test_support.h"
#include "core/api/tests/core_test_support.h"
#include "core/iscsi/tests/fake_provider.h"
#include "core/api/qvu_convert.h"
#include "core/api/qvu_localization.h"
#include "core/api/qvu_log.h"
#include "core/iscsi/zw_ois_adapter.h"

namespace {

using adaptertest::FakeProvider;
using adaptertest::Raised;
using coretest::ReadFile;

// The request documents are compared whole or by prefix, so this declaration must match what the
// adapter sends character for character, including the missing line break after it.
const std::wstring kHeader = L"<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
// Stored in m_pnpId below and expected back as PhyPnpId in requests 198, 199 and 149 and as PnpId
// in request 177. The expected documents spell the value out as a literal, so changing it here
// means changing them too.
const std::wstring kPnp = L"UENJXzA1";

// Gives the adapter its device identity directly in the constructor, and opens its inherited port
// fields to the tests through one method.
class Offload : public ZWOISAdapter {
 public:
  Offload() : ZWOISAdapter(L"zwois") { m_pnpId = kPnp; }
  // Joins thirteen fields into one string, so that a case can compare the whole port state at
  // once. The order is the key to the expected strings: MTU, IPv4 DHCP, address, mask, gateway,
  // VLAN enabled, VLAN ID, VLAN priority, IPv6 DHCP, address, prefix length, gateway, and last the
  // iface file name.
  std::string Values() const {
    return m_mtu + "|" + m_dhcpEnabled + "|" + m_ipAddress + "|" + m_subnetMask + "|" + m_gateway + "|" +
           m_vlanEnabled + "|" + m_vlanId + "|" + m_vlanPriority + "|" + m_dhcpEnabledIpv6 + "|" +
           m_staticIpv6 + "|" + m_staticPrefixLen + "|" + m_gatewayIpv6 + "|" + m_ifaceFileName;
  }
};

// The provider member is declared before the adapter, so it is constructed first and destroyed
// last. Tests that need fresh counters or other answers create a further FakeProvider locally, and
// the requests made after that are counted there.
class OffloadOperationsTest : public adaptertest::AdapterTest {
 protected:
  FakeProvider provider_{{}};
  Offload adapter_;
};

// ---- TCP/IP ----------------------------------------------------------------------------------

std::wstring Entry(const std::wstring& file, const std::wstring& category, const std::wstring& ipv4,
                   const std::wstring& vlan, const std::wstring& address, const std::wstring& gateway,
                   const std::wstring& ipv6, const std::wstring& prefix) {
  // Builds one iface entry as request 198 reports it. The isDHCP element is 0 even for category 1,
  // so it is IPCategory that tells DHCP from static in these tests. Mask, MTU and ModifiedState
  // are fixed, and an empty IPv6 argument gives the self-closing element. The element order
  // matters, because the write tests compare entries built here with the documents sent. Arguments
  // go in unescaped.
  return L"<IFACE_INFO><iFaceFileName>" + file + L"</iFaceFileName><isDHCP>0</isDHCP><IPCategory>" + category +
         L"</IPCategory><isIPv4>" + ipv4 + L"</isIPv4><VLAN_ID>" + vlan + L"</VLAN_ID><IPv4Address>" + address +
         L"</IPv4Address><IPv4SubnetMask>255.255.255.0</IPv4SubnetMask><DefaultGateway>" + gateway +
         L"</DefaultGateway>" + (ipv6.empty() ? L"<IPv6Address/>" : L"<IPv6Address>" + ipv6 + L"</IPv6Address>") +
         L"<prefixlen>" + prefix +
         L"</prefixlen><ModifiedState>0</ModifiedState><MTU>9000</MTU></IFACE_INFO>";
}

// Puts the IPv4 entry before the IPv6 entry. An empty second argument gives a document with a
// single entry, which the 0x8000 case below relies on.
std::wstring Config(const std::wstring& v4, const std::wstring& v6) {
  return L"<HxapiGetISCSIConfigExInfo_OUTPUT><ISCSICfgExInfo_OUTPUT><IFACES>" + v4 + v6 +
         L"</IFACES></ISCSICfgExInfo_OUTPUT></HxapiGetISCSIConfigExInfo_OUTPUT>";
}

TEST_F(OffloadOperationsTest, PortValuesFromBothEntries) {
  // Each row holds the answer to request 198, the expected result of InitTCPIPConfig and the
  // expected Values string. Category 2 reads as DHCP "No" and category 1 as "Yes". A VLAN_ID of 0
  // or 4294967295 gives VLAN enabled "No" while the number itself is still reported, so the second
  // row ends up with "No|4294967295", whereas 100 and 7 give "Yes".
  const struct {
    std::wstring doc;
    int result;
    std::string values;
  } cases[] = {
      // static IPv4 with DHCP IPv6: the IPv4 side reports its own category
      {Config(Entry(L"vyx2i.m_0", L"2", L"1", L"100", L"192.168.50.41", L"192.168.50.1", L"", L"0"),
              Entry(L"vyx2i.m_1", L"1", L"0", L"100", L"0.0.0.0", L"::", L"::", L"0")),
       0, "9000|No|192.168.50.41|255.255.255.0|192.168.50.1|Yes|100|0|Yes|0000:0000:0000:0000:0000:0000:0000:0000|"
          "0|0000:0000:0000:0000:0000:0000:0000:0000|vyx2i.m_0"},
      // both static; VLAN "none" is not a VLAN
      {Config(Entry(L"vyx2i.m_0", L"2", L"1", L"4294967295", L"10.1.1.7", L"10.1.1.1", L"", L"0"),
              Entry(L"vyx2i.m_1", L"2", L"0", L"4294967295", L"0.0.0.0", L"fe80::1", L"2001:db8::7", L"64")),
       0, "9000|No|10.1.1.7|255.255.255.0|10.1.1.1|No|4294967295|0|No|2001:db8::7|64|fe80::1|vyx2i.m_0"},
      // a VLAN on the IPv4 entry only (an IPv4 command leaves the IPv6 entry): the port's VLAN
      {Config(Entry(L"vyx2i.m_0", L"2", L"1", L"7", L"192.168.50.42", L"192.168.50.1", L"", L"0"),
              Entry(L"vyx2i.m_1", L"1", L"0", L"0", L"0.0.0.0", L"::", L"::", L"0")),
       0, "9000|No|192.168.50.42|255.255.255.0|192.168.50.1|Yes|7|0|Yes|0000:0000:0000:0000:0000:0000:0000:0000|"
          "0|0000:0000:0000:0000:0000:0000:0000:0000|vyx2i.m_0"},
      // the VLAN shown is the IPv4 entry's, and so is whether one is enabled (an IPv6 entry left
      // with another VLAN by a write of the IPv4 entry alone changes neither)
      {Config(Entry(L"f", L"2", L"1", L"0", L"10.1.1.7", L"10.1.1.1", L"", L"0"),
              Entry(L"f6", L"1", L"0", L"7", L"0.0.0.0", L"::", L"::", L"0")),
       0, "9000|No|10.1.1.7|255.255.255.0|10.1.1.1|No|0|0|Yes|0000:0000:0000:0000:0000:0000:0000:0000|0|"
          "0000:0000:0000:0000:0000:0000:0000:0000|f"},
      {Config(Entry(L"f", L"2", L"1", L"7", L"10.1.1.7", L"10.1.1.1", L"", L"0"),
              Entry(L"f6", L"1", L"0", L"0", L"0.0.0.0", L"::", L"::", L"0")),
       0, "9000|No|10.1.1.7|255.255.255.0|10.1.1.1|Yes|7|0|Yes|0000:0000:0000:0000:0000:0000:0000:0000|0|"
          "0000:0000:0000:0000:0000:0000:0000:0000|f"},
      // both DHCP: no address is taken; only one entry: 0x8000, DHCP still from the first
      {Config(Entry(L"f", L"1", L"1", L"0", L"10.9.9.9", L"g", L"", L"0"),
              Entry(L"f6", L"1", L"0", L"0", L"0.0.0.0", L"::", L"::", L"0")),
       0, "9000|Yes|0.0.0.0|0.0.0.0|0.0.0.0|No|0|0|Yes|0000:0000:0000:0000:0000:0000:0000:0000|0|"
          "0000:0000:0000:0000:0000:0000:0000:0000|f"},
      {Config(Entry(L"f", L"1", L"1", L"0", L"10.9.9.9", L"g", L"", L"0"), L""), 0x8000,
       "9000|Yes|0.0.0.0|0.0.0.0|0.0.0.0|No|0|0|Yes|0000:0000:0000:0000:0000:0000:0000:0000|0|"
       "0000:0000:0000:0000:0000:0000:0000:0000|f"},
  };
  // A new adapter for every row, so that a field the call leaves alone shows its initial value and
  // not one from the row before.
  for (const auto& c : cases) {
    provider_.answers[L"198"] = c.doc;
    Offload adapter;
    EXPECT_EQ(adapter.InitTCPIPConfig(), c.result);
    EXPECT_EQ(adapter.Values(), c.values);
  }
  // When the read itself fails, the result is the request's code 0x1002 and not the 0x8000 of an
  // incomplete answer. The fields then show placeholders: "NOT AVAILABLE" for both DHCP flags and
  // the VLAN ID, zeros for addresses, and an empty iface name.
  provider_.failing = {L"198"};
  Offload failed;
  EXPECT_EQ(failed.InitTCPIPConfig(), 0x1002);
  EXPECT_EQ(failed.Values(), "0|NOT AVAILABLE|0.0.0.0|0.0.0.0|0.0.0.0|No|NOT AVAILABLE|0|NOT AVAILABLE|"
                             "0000:0000:0000:0000:0000:0000:0000:0000|0|0000:0000:0000:0000:0000:0000:0000:0000|");
}

// A valid record with both address families static, which the tests copy and then spoil or change
// one setting at a time. Every field set here must stay acceptable, or the refusal tests would
// pass for the wrong reason.
_iSCSITcpIPConfigDTO_ StaticConfig() {
  _iSCSITcpIPConfigDTO_ c;
  c.DHCPEnabled = "No", c.IPAddress = "10.1.1.9", c.SubnetMask = "255.255.255.0", c.Gateway = "10.1.1.1";
  // The empty frame size asks for no change: the entries written still carry the MTU of 9000 that
  // was read.
  c.VlanEnabled = "Yes", c.VlanID = "12", c.MaxFrameSize = "";
  c.DHCPEnabledIpv6 = "No", c.StaticIpv6 = "2001:db8::9", c.StaticPrefixlen = "56", c.GatewayIpv6 = "fe80::9";
  return c;
}

TEST_F(OffloadOperationsTest, TcpIpConfigurationWritesTheIpv4ThenTheIpv6Entry) {
  // The IPv6 entry starts as category 1 and the record asks for static values, so the second pass
  // has something to change and must write.
  provider_.answers[L"198"] = Config(Entry(L"a", L"2", L"1", L"0", L"1.1.1.1", L"1.1.1.254", L"", L"0"),
                                     Entry(L"b", L"1", L"0", L"0", L"0.0.0.0", L"::", L"::", L"0"));
  provider_.answers[L"199"] = L"<HxapiSetISCSIConfigExInfo_OUTPUT/>";
  _iSCSITcpIPConfigDTO_ config = StaticConfig();
  EXPECT_EQ(adapter_.iSCSISetTcpIpConfiguration(&config, nullptr), 0);
  // The operation writes into the caller's record: IsIPv4 is "0" after a run that went on to the
  // IPv6 pass, and "1" after the run further down that stopped at IPv4.
  EXPECT_EQ(config.IsIPv4, "0");
  // Each pass reads the configuration again before it writes, hence two reads for two writes. The
  // ASSERT form matters here, since the lines below index into the recorded requests.
  ASSERT_EQ(provider_.Count(L"198"), 2u);
  ASSERT_EQ(provider_.Count(L"199"), 2u);
  EXPECT_EQ(provider_.requests[L"198"][0],
            kHeader + L"<HxapiGetISCSIConfigExInfo_INPUT><PhyPnpId>UENJXzA1</PhyPnpId></HxapiGetISCSIConfigExInfo_INPUT>");
  // The entry for the IPv4 pass takes its name from the read and its settings from the record. It
  // also carries the record's IPv6 address and prefix, although isIPv4 is 1. ModifiedState goes
  // from 0 to 1 on the entry being changed.
  const std::wstring v4 = L"<IFACE_INFO><iFaceFileName>a</iFaceFileName><isDHCP>0</isDHCP><IPCategory>2"
                          L"</IPCategory><isIPv4>1</isIPv4><VLAN_ID>12</VLAN_ID><IPv4Address>10.1.1.9</IPv4Address>"
                          L"<IPv4SubnetMask>255.255.255.0</IPv4SubnetMask><DefaultGateway>10.1.1.1</DefaultGateway>"
                          L"<IPv6Address>2001:db8::9</IPv6Address><prefixlen>56</prefixlen><ModifiedState>1"
                          L"</ModifiedState><MTU>9000</MTU></IFACE_INFO>";
  // This differs from the IPv4 entry in three places: the iface name, isIPv4, and DefaultGateway,
  // which now holds the IPv6 gateway. The IPv4 address and mask of the record are written here as
  // well.
  const std::wstring v6 = L"<IFACE_INFO><iFaceFileName>b</iFaceFileName><isDHCP>0</isDHCP><IPCategory>2"
                          L"</IPCategory><isIPv4>0</isIPv4><VLAN_ID>12</VLAN_ID><IPv4Address>10.1.1.9</IPv4Address>"
                          L"<IPv4SubnetMask>255.255.255.0</IPv4SubnetMask><DefaultGateway>fe80::9</DefaultGateway>"
                          L"<IPv6Address>2001:db8::9</IPv6Address><prefixlen>56</prefixlen><ModifiedState>1"
                          L"</ModifiedState><MTU>9000</MTU></IFACE_INFO>";
  // The entry that a pass does not change goes back exactly as it was read, with ModifiedState 0.
  // These two are built with the same arguments as the answer to request 198.
  const std::wstring readV4 = Entry(L"a", L"2", L"1", L"0", L"1.1.1.1", L"1.1.1.254", L"", L"0");
  const std::wstring readV6 = Entry(L"b", L"1", L"0", L"0", L"0.0.0.0", L"::", L"::", L"0");
  const std::wstring prefix = kHeader + L"<HxapiSetISCSIConfigExInfo_INPUT><PhyPnpId>UENJXzA1</PhyPnpId>"
                                        L"<ISCSICfgExInfo_OUTPUT><IFACES>";
  const std::wstring suffix = L"</IFACES></ISCSICfgExInfo_OUTPUT></HxapiSetISCSIConfigExInfo_INPUT>";
  EXPECT_EQ(provider_.requests[L"199"][0], prefix + v4 + readV6 + suffix);
  EXPECT_EQ(provider_.requests[L"199"][1], prefix + readV4 + v6 + suffix);
  EXPECT_NE(Log().find("Set TCPIP success with DHCP NoIP: 10.1.1.9, Subnetmask is 255.255.255.0,Gateway is "
                       "10.1.1.1 ,VLAN is 12"), std::string::npos);
  EXPECT_NE(Log().find("iSCSISetTcpIpV6Configuration, set TCPIP success with IPv6: 2001:db8::9 ,VLAN is 12"),
            std::string::npos);

  // a record without IPv6 values leaves the IPv6 entry alone
  _iSCSITcpIPConfigDTO_ ipv4Only = StaticConfig();
  // All three IPv6 values must be empty for this. DHCPEnabledIpv6 is still "No" while the entry
  // read is category 1, and even so no IPv6 write follows: the count goes from 2 to 3, for the
  // IPv4 entry alone.
  ipv4Only.StaticIpv6 = ipv4Only.GatewayIpv6 = ipv4Only.StaticPrefixlen = "";
  EXPECT_EQ(adapter_.iSCSISetTcpIpConfiguration(&ipv4Only, nullptr), 0);
  EXPECT_EQ(provider_.Count(L"199"), 3u);
  EXPECT_EQ(ipv4Only.IsIPv4, "1");
}

// The IPv4 commands send the port's IPv6 values back as read: the IPv6 entry is written only when
// the record asks for something else, so its address form and VLAN stay as they were.
TEST_F(OffloadOperationsTest, TcpIpConfigurationRewritesTheIpv6EntryOnlyForOtherSettings) {
  const std::wstring dhcpV6 = Entry(L"b", L"1", L"0", L"0", L"0.0.0.0", L"::", L"::", L"0");
  const std::wstring staticV6 = Entry(L"b", L"2", L"0", L"0", L"0.0.0.0", L"fe80::9", L"2001:db8::9", L"56");
  const std::string zero = "0000:0000:0000:0000:0000:0000:0000:0000";
  // The last column is the number of 199 requests: 1 means the IPv4 entry alone was written, 2
  // that the IPv6 entry followed. Addresses are compared by value, so 2001:0db8:0:0:0:0:0:9 equals
  // 2001:db8::9 and FE80::9 equals fe80::9. An empty address or prefix keeps what was read, but an
  // empty gateway counts as a different one. While the entry is and stays autoconfigured, static
  // values in the record are ignored.
  const struct {
    const char* what;
    std::wstring v6;
    std::string dhcp, address, prefix, gateway;
    size_t writes;
  } cases[] = {
      {"autoconfigured, as the port reports it", dhcpV6, "Yes", zero, "0", zero, 1},
      {"autoconfigured, static values given", dhcpV6, "Yes", "2001:db8::1", "64", "fe80::1", 1},
      {"autoconfigured made static", dhcpV6, "No", "2001:db8::1", "64", "fe80::1", 2},
      {"static, same values in another form", staticV6, "No", "2001:0db8:0:0:0:0:0:9", "56", "FE80::9", 1},
      {"static, address kept as read", staticV6, "No", "", "", "fe80::9", 1},
      {"static, another address", staticV6, "No", "2001:db8::a", "56", "fe80::9", 2},
      {"static, another prefix", staticV6, "No", "2001:db8::9", "64", "fe80::9", 2},
      {"static, another gateway", staticV6, "No", "2001:db8::9", "56", "", 2},
      {"static made autoconfigured", staticV6, "Yes", "2001:db8::9", "56", "fe80::9", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A provider per row starts the request counts at zero, whereas the adapter is shared by all
    // rows.
    FakeProvider provider({});
    provider.answers[L"198"] = Config(Entry(L"a", L"2", L"1", L"0", L"1.1.1.1", L"1.1.1.254", L"", L"0"), c.v6);
    provider.answers[L"199"] = L"<HxapiSetISCSIConfigExInfo_OUTPUT/>";
    // The record's VLAN is 12 and the entries read have 0, so the rows with one write also show
    // that a different VLAN alone does not cause an IPv6 write.
    _iSCSITcpIPConfigDTO_ config = StaticConfig();
    config.DHCPEnabledIpv6 = c.dhcp, config.StaticIpv6 = c.address, config.StaticPrefixlen = c.prefix;
    config.GatewayIpv6 = c.gateway;
    EXPECT_EQ(adapter_.iSCSISetTcpIpConfiguration(&config, nullptr), 0);
    EXPECT_EQ(provider.Count(L"199"), c.writes);
    // Guards the index in the next check, which would otherwise read from an empty list if nothing
    // had been written.
    ASSERT_GE(provider.Count(L"199"), 1u);
    // the IPv4 write carries the IPv6 entry as read
    EXPECT_NE(provider.requests[L"199"][0].find(c.v6), std::wstring::npos);
  }
}

TEST_F(OffloadOperationsTest, TcpIpConfigurationFailures) {
  provider_.answers[L"198"] = Config(Entry(L"a", L"2", L"1", L"0", L"1.1.1.1", L"g", L"", L"0"),
                                     Entry(L"b", L"1", L"0", L"0", L"0.0.0.0", L"::", L"::", L"0"));
  provider_.answers[L"199"] = L"<HxapiSetISCSIConfigExInfo_OUTPUT/>";
  // A second provider with the same answers, whose write request fails. The counts below are taken
  // from this one.
  FakeProvider provider({});
  provider.answers = provider_.answers;
  provider.failing = {L"199"};
  _iSCSITcpIPConfigDTO_ config = StaticConfig();
  const auto [code, additional] = Raised([&] { adapter_.iSCSISetTcpIpConfiguration(&config, nullptr); });
  EXPECT_EQ(code, 0x9018u);
  EXPECT_EQ(provider.Count(L"198"), 1u);  // no IPv6 pass
  // The log prints the code in decimal: 4098 is 0x1002. The misspelt word is part of the text the
  // adapter logs, so it has to stay as it is here.
  EXPECT_NE(Log().find("Falied to ExecKSXServiceAPI with Return code4098"), std::string::npos);

  // With the provider answering again, a refusal in the rows below can come from the check of the
  // record alone.
  provider.failing.clear();
  // Each row overwrites one field of a valid record through a member pointer. The values include
  // near misses that a loose parser would let through: a trailing space after the mask, a line
  // feed after "No", an IPv4 address given as the IPv6 gateway, a prefix of 129 where an IPv6
  // address has 128 bits, and a mask whose one bits are not contiguous.
  const struct {
    std::string _iSCSITcpIPConfigDTO_::*field;
    const char* value;
  } bad[] = {{&_iSCSITcpIPConfigDTO_::IPAddress, "10.1.1"},      {&_iSCSITcpIPConfigDTO_::IPAddress, "host"},
             {&_iSCSITcpIPConfigDTO_::SubnetMask, "255.255.255.0 "}, {&_iSCSITcpIPConfigDTO_::StaticIpv6, "2001:db8::g"},
             {&_iSCSITcpIPConfigDTO_::GatewayIpv6, "10.1.1.1"},  {&_iSCSITcpIPConfigDTO_::StaticPrefixlen, "129"},
             {&_iSCSITcpIPConfigDTO_::VlanID, "4095"},           {&_iSCSITcpIPConfigDTO_::VlanID, "-1"},
             {&_iSCSITcpIPConfigDTO_::MaxFrameSize, "9k"},       {&_iSCSITcpIPConfigDTO_::DHCPEnabled, "No\n"},
             {&_iSCSITcpIPConfigDTO_::SubnetMask, "255.0.255.0"}};
  for (const auto& c : bad) {
    _iSCSITcpIPConfigDTO_ refused = StaticConfig();
    refused.*c.field = c.value;
    EXPECT_EQ(Raised([&] { adapter_.iSCSISetTcpIpConfiguration(&refused, nullptr); }).first, 0x9018u) << c.value;
  }
  EXPECT_EQ(provider.Count(L"198"), 1u);  // nothing more was sent
  // The same mask once more, this time to check that the message names the refused value and does
  // not just carry the code.
  _iSCSITcpIPConfigDTO_ gapped = StaticConfig();
  gapped.SubnetMask = "255.0.255.0";
  EXPECT_NE(Raised([&] { adapter_.iSCSISetTcpIpConfiguration(&gapped, nullptr); }).second.find(L"255.0.255.0"),
            std::wstring::npos);
  EXPECT_EQ(adapter_.ModifyTCpIpRegistry(&config), 0);

  // The provider answers per iface: one it did not change (a session uses it) fails the command,
  // named with why; nothing after it is sent.
  FakeProvider refusing({});
  refusing.answers = provider_.answers;
  // The answer lists iface b with code 0 ahead of iface a with 2051, so the adapter has to look at
  // every return code and not stop at the first. The call itself succeeds here, and the refusal
  // shows in the document alone.
  refusing.answers[L"199"] =
      L"<HxapiSetISCSIConfigExInfo_OUTPUT><IFACE_RETURN_CODE><iFaceFileName>b</iFaceFileName><iFaceReturnCode>0"
      L"</iFaceReturnCode></IFACE_RETURN_CODE><IFACE_RETURN_CODE><iFaceFileName>a</iFaceFileName><iFaceReturnCode>"
      L"2051</iFaceReturnCode></IFACE_RETURN_CODE></HxapiSetISCSIConfigExInfo_OUTPUT>";
  _iSCSITcpIPConfigDTO_ held = StaticConfig();
  const auto refused = Raised([&] { adapter_.iSCSISetTcpIpConfiguration(&held, nullptr); });
  EXPECT_EQ(refused.first, 0x9018u);
  EXPECT_EQ(refused.second, L"The iface a was not updated: a session is using it; log the session out first.");
  // The refusal came in the answer to the IPv4 write, and the IPv6 write was not sent after it.
  EXPECT_EQ(refusing.Count(L"199"), 1u);
}

// Each pass writes its own entry: once one of them is written, a failure of the other (its read,
// its write, an iface the provider refused) fails the operation with which part was applied and
// why the other was not; nothing is told as a success or as a change that was not made. A call
// whose reads both fail wrote nothing and answers the IPv4 read's code.
TEST_F(OffloadOperationsTest, TcpIpConfigurationAppliedInPartSaysWhichPart) {
  work_.InstallLocalization("en");
  // Drops any instance that already exists, so that the next call creates one after the texts have
  // been installed. The expected details below are whole sentences and include one from
  // LocalizeMessage, so this has to come before the table.
  Localization::DeleteInstance();
  Localization::Instance(L"en");
  const std::wstring read = Config(Entry(L"a", L"2", L"1", L"0", L"1.1.1.1", L"g", L"", L"0"),
                                   Entry(L"b", L"1", L"0", L"0", L"0.0.0.0", L"::", L"::", L"0"));
  const std::wstring refusedB =
      L"<HxapiSetISCSIConfigExInfo_OUTPUT><IFACE_RETURN_CODE><iFaceFileName>b</iFaceFileName><iFaceReturnCode>"
      L"2051</iFaceReturnCode></IFACE_RETURN_CODE></HxapiSetISCSIConfigExInfo_OUTPUT>";
  const std::wstring failedRequest = L"The request to the CIM provider failed.";
  // The rows expect 0x9023 when one half was applied and the other was not, and the plain 0x1002
  // with no detail when nothing was written. The IPv6 pass still runs after a failed IPv4 read,
  // which is why that row expects one write. The refused iface counts as a write too: the request
  // went through and only its answer says no, hence 2 in that row.
  const struct {
    const char* name;
    std::wstring failing;  // "198#2": the second request 198 fails
    std::wstring secondWrite;  // the answer of the second request 199
    unsigned long code;
    std::wstring detail;
    size_t writes;
  } cases[] = {
      {"the IPv6 read fails", L"198#2", L"", 0x9023,
       L"The IPv4 settings were applied; the IPv6 settings were not: reading the IPv6 entry failed: " + failedRequest, 1},
      {"the IPv6 write fails", L"199#2", L"", 0x9023,
       L"The IPv4 settings were applied; the IPv6 settings were not: writing the IPv6 entry failed: " +
           LocalizeMessage(0x1002, L""), 1},
      {"the IPv6 iface is refused", L"", refusedB, 0x9023,
       L"The IPv4 settings were applied; the IPv6 settings were not: writing the IPv6 entry failed: The iface b was "
       L"not updated: a session is using it; log the session out first.", 2},
      {"the IPv4 read fails", L"198#1", L"", 0x9023,
       L"The IPv6 settings were applied; the IPv4 settings were not: reading the IPv4 entry failed: " + failedRequest, 1},
      {"both reads fail", L"198#1 198#2", L"", 0x1002, L"", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::map<std::wstring, int> calls;
    size_t writes = 0;
    // Replaces the transport with a function that can fail one particular call, by its position
    // among the calls with the same number. It holds references to locals of this loop, so it must
    // not be called once they are gone: the next round installs a new one before any request, and
    // the line after the loop removes the last.
    KSXCIMParser::SetTransportForTesting([&](const std::wstring& number, const std::wstring&, const std::wstring&,
                                             std::wstring& retVal, std::wstring& apiRet, std::wstring& out) {
      // Numbers the calls per request from 1, so the second read becomes "198#2". That key is then
      // looked up as a substring of the failing column, which lets a row list several calls
      // separated by spaces.
      const std::wstring call = number + L"#" + std::to_wstring(++calls[number]);
      const bool fail = c.failing.find(call) != std::wstring::npos;
      retVal = fail ? L"2049" : L"0", apiRet = fail ? L"1" : L"0";
      // A read gets the same configuration each time. The second write gets the row's own answer
      // if there is one, and any other write gets an empty success document.
      out = number == L"198" ? read : call == L"199#2" && !c.secondWrite.empty() ? c.secondWrite
                                                                                 : L"<HxapiSetISCSIConfigExInfo_OUTPUT/>";
      // Counts the writes the provider accepted as requests. A failed one is left out, so "the
      // IPv6 write fails" expects 1 although two were attempted.
      if (number == L"199" && !fail) ++writes;
      return fail ? 0x1002 : 0;
    });
    _iSCSITcpIPConfigDTO_ config = StaticConfig();
    const auto [code, detail] = adaptertest::Answered([&] { return adapter_.iSCSISetTcpIpConfiguration(&config, nullptr); });
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(detail, c.detail);
    EXPECT_EQ(writes, c.writes);
  }
  // The checks in the loop are EXPECT, which do not leave the function, so this reset is still
  // reached after a failed row.
  KSXCIMParser::SetTransportForTesting(nullptr);
}

// ---- boot block ------------------------------------------------------------------------------

std::wstring BootBlock() {
  // The file is read once to test for content and again to convert it, so an empty read gives an
  // empty document without passing through the conversion.
  return coretest::ReadFile(std::string(QVU_SOURCE_DIR) + "/provider/serviceapi/tests/testdata/iscsi_boot_v2_response.xml")
             .empty()
             ? L""
             : QVU_ConvertToWstring(coretest::ReadFile(std::string(QVU_SOURCE_DIR) +
                                                       "/provider/serviceapi/tests/testdata/iscsi_boot_v2_response.xml"));
}

TEST_F(OffloadOperationsTest, BootConfigurationReadThenWrittenWhole) {
  provider_.answers[L"148"] = BootBlock();
  provider_.answers[L"149"] = L"<HxapiSetIscsiCfg_OUTPUT/>";
  _IscsiBootConfiguration_ boot;
  ASSERT_EQ(adapter_.iSCSIGetBootConfig(nullptr, &boot), 0);
  EXPECT_EQ(boot.iSCSIName_Primary, "iqn.2001-05.com.example:storage.array1");
  EXPECT_EQ(boot.ISCSITargetBoot, "");
  boot.IPAddress_Primary = "192.168.50.11";
  ASSERT_EQ(adapter_.iSCSISetBootConfig(&boot, nullptr), 0);
  // One read comes from the get and one from the set: the set reads the block afresh before it
  // writes, since the record covers just part of what the block holds.
  ASSERT_EQ(provider_.Count(L"148"), 2u);
  ASSERT_EQ(provider_.Count(L"149"), 1u);
  const std::wstring& set = provider_.requests[L"149"][0];
  // Searching backwards from position 0 matches at the start or not at all, so this is a prefix
  // test. The block goes back under the root element name it was read with, now nested inside the
  // input document.
  EXPECT_EQ(set.rfind(kHeader + L"<HxapiSetIscsiCfg_INPUT><PhyPnpId>UENJXzA1</PhyPnpId>"
                                L"<XML_NVM_ISCSI_CFG_BLOCK_V2_OUTPUT><gen>", 0), 0u);
  EXPECT_NE(set.find(L"<ip_addr><XML_IP_ADDR_OUTPUT><ipv6.addr8_0>192</ipv6.addr8_0><ipv6.addr8_1>168"
                     L"</ipv6.addr8_1><ipv6.addr8_2>50</ipv6.addr8_2><ipv6.addr8_3>11</ipv6.addr8_3>"),
            std::wstring::npos);
  // the secrets travel in the document only
  EXPECT_EQ(Log().find("t@rget-secret-01"), std::string::npos);

  provider_.failing = {L"148"};
  // Without the block there is nothing to merge the record into, so a failed read ends the set
  // before any write and the count of 149 stays at 1.
  EXPECT_EQ(adapter_.iSCSISetBootConfig(&boot, nullptr), 0x1002);
  EXPECT_EQ(provider_.Count(L"149"), 1u);
  EXPECT_NE(Log().find("Falied to get iSCSI boot configuration with HXAPI return value - 2"), std::string::npos);
  // A failed read must leave the caller's record as it was, shown here by a field that is still
  // empty.
  _IscsiBootConfiguration_ untouched;
  EXPECT_EQ(adapter_.iSCSIGetBootConfig(nullptr, &untouched), 0x1002);
  EXPECT_EQ(untouched.CHAP, "");
}

TEST_F(OffloadOperationsTest, BootConfigurationRefusesWhatTheBlockCannotHold) {
  work_.InstallLocalization("en");  // the detail's form
  Localization::DeleteInstance();
  Localization::Instance(L"en");
  provider_.answers[L"148"] = BootBlock();
  using Boot = _IscsiBootConfiguration_;
  // Each refused with the setting named, before anything is sent; a number its field cannot
  // hold, or beyond the range the boot code takes, is never cut into another one. What no field
  // can hold is refused before the block is read; what lies beyond the boot code's domain once
  // the block is read, as a value the record leaves as the block holds it is not refused for it.
  const struct {
    std::string Boot::*field;
    // Several values would turn into plausible ones if cut to a smaller field: 65536 becomes 0 in
    // 16 bits, and 4294967301, which is 2^32 + 5, becomes 5 in 32. The name is 14 + 115 = 129
    // characters, one more than the longest accepted below.
    std::string value;
    const wchar_t* setting;
    // True where the refusal is expected after the block was read, which adds one 148 request. The
    // retry count shows both kinds: 256 is refused at once, 61 after the read.
    bool afterTheRead = false;
  } bad[] = {{&Boot::IPAddress, "10.1.2", L"Initiator IP address"},
             {&Boot::IPAddress, "10.0.0.05", L"Initiator IP address"},
             {&Boot::IPAddress_Secondary, "::1", L"Secondary target IP address"},
             {&Boot::iSCSIName, "iqn.2001-05.x:" + std::string(115, 'a'), L"Initiator iSCSI name"},
             {&Boot::TargetSecret_Primary, "seventeen-bytes!!", L"Primary target CHAP secret"},
             {&Boot::Secondary_MAC, "02-A7-C3-5A-31", L"Secondary device MAC address"},
             {&Boot::Port_Primary, "65536", L"Primary target TCP port"},
             {&Boot::BootLun_Primary, "70000", L"Primary target boot LUN"},
             {&Boot::BootLun_Primary, "65536", L"Primary target boot LUN"},
             {&Boot::BootLun_Secondary, "4294967301", L"Secondary target boot LUN"},
             {&Boot::BootLun_Secondary, "-1", L"Secondary target boot LUN"},
             {&Boot::LUNRetryCount, "70000", L"LUN busy retry count"},
             {&Boot::LUNRetryCount, "256", L"LUN busy retry count"},
             {&Boot::LUNRetryCount, "61", L"LUN busy retry count", true},
             {&Boot::LinkUpDelay, "256", L"Link-up delay"},
             {&Boot::LinkUpDelay, "100", L"Link-up delay", true},
             {&Boot::InitiatorSecret, "eleven-byte", L"Initiator CHAP secret", true},
             {&Boot::DHCPVendorID, std::string(33, 'v'), L"DHCP vendor ID"},
             {&Boot::DHCPVendorID, "a\tb", L"DHCP vendor ID"},
             {&Boot::SubnetMask, "255.0.255.0", L"Subnet mask", true}};
  std::size_t read = 0;
  for (const auto& c : bad) {
    // Keeps the running total of expected reads, as all rows share one provider. The flag adds 1
    // or 0.
    read += c.afterTheRead;
    Boot boot;
    // The secondary MAC address is checked while MPIO is enabled, so it is switched on for the row
    // that tests it. The valid address keeps the other rows from being refused because of that
    // field.
    boot.MPIO_Enabled = "Enabled", boot.Secondary_MAC = "02-A7-C3-5A-31-14";
    boot.*c.field = c.value;
    // Filled by the catch alone: if the call does not raise, the record stays as constructed and
    // the error code check reports the row.
    __ErrorMessageDTO__ error;
    try {
      adapter_.iSCSISetBootConfig(&boot, nullptr);
    } catch (const QVUException& e) {
      error = e.GetExceptionMessage();
    }
    EXPECT_EQ(error.errorCode, QVU_ERR_ISCSI_BOOT_SETTING) << c.value;
    EXPECT_EQ(error.additional.rfind(std::wstring(c.setting) + L": ", 0), 0u) << c.value;
    EXPECT_EQ(error.detail.rfind(std::wstring(c.setting) + L": ", 0), 0u) << c.value;
    // The detail shows the value (a control character as \xNN), a secret by its length alone.
    const bool secret = c.field == &Boot::TargetSecret_Primary || c.field == &Boot::InitiatorSecret;
    std::string shown = c.value;
    if (const auto tab = shown.find('\t'); tab != std::string::npos) shown.replace(tab, 1, "\\x09");
    // The left side is true when the quoted value is missing from the detail. It must equal the
    // secret flag: a secret must not appear, any other value must.
    EXPECT_EQ(error.detail.find(L"\"" + QVU_ConvertToWstring(shown) + L"\"") == std::wstring::npos, secret)
        << c.value;
    // The additional text names the setting but never repeats the value, for secrets and ordinary
    // settings alike.
    EXPECT_EQ(error.additional.find(QVU_ConvertToWstring(c.value)), std::wstring::npos) << c.value;
    EXPECT_EQ(provider_.Count(L"148"), read) << c.value;
  }
  EXPECT_EQ(provider_.Count(L"149"), 0u);
  read = provider_.Count(L"148");
  // No record at all is refused with a reason.
  const auto [code, additional] = Raised([&] { adapter_.iSCSISetBootConfig(nullptr, nullptr); });
  EXPECT_EQ(code, 0x8000u);
  EXPECT_FALSE(additional.empty());
  EXPECT_EQ(provider_.Count(L"148"), read);
  // The accepted counterpart of the table, with values right at the limits: a 128-byte name
  // against 129, 65535 against 65536, a retry count of 60 against 61, a link-up delay of 99
  // against 100, and a vendor ID of 32 characters against 33. Move these together with the rows
  // above if a limit changes.
  _IscsiBootConfiguration_ fits;
  fits.iSCSIName = "iqn.2001-05.x:" + std::string(114, 'a');  // 128 bytes
  fits.TargetSecret_Primary = "sixteen-bytes!!!";
  fits.Secondary_MAC = "not checked while MPIO is off";
  fits.BootLun_Primary = fits.Port_Secondary = "65535", fits.LUNRetryCount = "60", fits.LinkUpDelay = "99";
  fits.DHCPVendorID = std::string(32, 'v');
  // Set this late because no call before it may reach the write, which the count of 0 above has
  // confirmed.
  provider_.answers[L"149"] = L"<HxapiSetIscsiCfg_OUTPUT/>";
  EXPECT_EQ(adapter_.iSCSISetBootConfig(&fits, nullptr), 0);
}

// ---- sessions, defaults, LUNs ----------------------------------------------------------------

TEST_F(OffloadOperationsTest, ProviderPartsOfSessionsDefaultsAndLuns) {
  provider_.answers[L"56"] =
      L"<HxapiGetISCSISessionStatistics_OUTPUT><SessionStatistics><S><SessionId>4</SessionId><BytesSent>9"
      L"</BytesSent></S></SessionStatistics></HxapiGetISCSISessionStatistics_OUTPUT>";
  provider_.answers[L"177"] = L"<GetiSCSINegotiationSettings_OUTPUT><NegotiationSettings_OUTPUT><MaxConnections>1"
                              L"</MaxConnections></NegotiationSettings_OUTPUT></GetiSCSINegotiationSettings_OUTPUT>";
  provider_.answers[L"61"] = L"<GetiSCSITargetPortalAndLuns_OUTPUT><IScsiLuns><L><SCSIUnitNumber>0</SCSIUnitNumber>"
                             L"</L></IScsiLuns></GetiSCSITargetPortalAndLuns_OUTPUT>";
  IscsiTargetSessionInfoDTO in, out;
  // The session ID passed in is a position in the list and not the provider's number. Position 0
  // picks the single entry, whose own SessionId 4 comes back as ISID, while SessionID stays "0"
  // and BytesSent becomes XmtDataOctets.
  in.TargetName = "iqn.2001-05.com.example:t", in.SessionID = "0";
  EXPECT_EQ(adapter_.GetSessionInformation(&in, &out), 0);
  EXPECT_EQ(out.TargetName + "|" + out.SessionID + "|" + out.ISID + "|" + out.XmtDataOctets,
            "iqn.2001-05.com.example:t|0|4|9");
  // Past the end of a readable list: no such session, said as such.
  in.SessionID = "1";
  EXPECT_EQ(Raised([&] { adapter_.GetSessionInformation(&in, &out); }).first, 0x9014u);

  _IscsiDefaultDriverParameters_ defaults;
  EXPECT_EQ(adapter_.GetDefaultDriverParameter(&defaults), 0);
  EXPECT_EQ(defaults.MaxConnections, "1");
  // This request names the device in PnpId, unlike the PhyPnpId of requests 198 and 148's
  // counterpart 149.
  EXPECT_EQ(provider_.requests[L"177"][0],
            kHeader + L"<GetiSCSINegotiationSettings_INPUT><PnpId>UENJXzA1</PnpId></GetiSCSINegotiationSettings_INPUT>");

  std::list<IscsiTargetLunDTO> luns;
  // A writable array, as the call takes a plain char pointer. The name contains the characters
  // that XML reserves, so the request check below also proves that they are escaped.
  char target[] = "iqn.2001-05.com.example:a&b<c>";
  EXPECT_EQ(adapter_.GetRefreshLunList(target, &luns), 0);
  EXPECT_EQ(adapter_.GetRefreshLunList(target, &luns), 0);
  EXPECT_EQ(luns.size(), 2u);  // appended twice
  EXPECT_EQ(provider_.requests[L"61"][0],
            kHeader + L"<GetiSCSITargetPortalAndLuns_INPUT><TargetId>iqn.2001-05.com.example:a&amp;b&lt;c&gt;"
                      L"</TargetId></GetiSCSITargetPortalAndLuns_INPUT>");

  // A readable answer without LUNs is a target that has none; an unreadable one is a failure.
  for (const auto& [answer, result] : std::vector<std::pair<std::wstring, int>>{
           {L"<GetiSCSITargetPortalAndLuns_OUTPUT></GetiSCSITargetPortalAndLuns_OUTPUT>", 0},
           {L"<GetiSCSITargetPortalAndLuns_OUTPUT><IScsiLuns>", 0x8000}}) {
    // The first answer is well formed and has no LUN list, so the result is 0. The second breaks
    // off inside an element and gives 0x8000. Neither adds to the two LUNs already in the list.
    provider_.answers[L"61"] = answer;
    EXPECT_EQ(adapter_.GetRefreshLunList(target, &luns), result);
    EXPECT_EQ(luns.size(), 2u);
  }

  provider_.failing = {L"56", L"177", L"61"};
  _IscsiDefaultDriverParameters_ empty;
  EXPECT_EQ(adapter_.GetDefaultDriverParameter(&empty), 0x1002);
  EXPECT_EQ(adapter_.GetRefreshLunList(target, &luns), 0x1002);
  EXPECT_EQ(luns.size(), 2u);
}

// ---- iSNS ------------------------------------------------------------------------------------

TEST_F(OffloadOperationsTest, IsnsServers) {
  provider_.answers[L"57"] = L"<AddISNSServer_OUTPUT/>";
  // Holds three Server elements and one lower-case server. XML names are case-sensitive, so the
  // lower-case one is skipped.
  provider_.answers[L"59"] = L"<ReportISNSServerList_OUTPUT><Server>10.1.1.5</Server><server>x</server>"
                             L"<Server>isns.example</Server><Server/></ReportISNSServerList_OUTPUT>";
  char server[] = "fd00:50::6";
  EXPECT_EQ(adapter_.iSCSIAddiSNSServer(server, nullptr), 0);
  EXPECT_EQ(provider_.requests[L"57"][0],
            kHeader + L"<AddISNSServer_INPUT><Address>fd00:50::6</Address></AddISNSServer_INPUT>");
  // A server that is no IPv4 or IPv6 address (the provider takes no name either) is refused with
  // the reason and never sent.
  const auto refused = [](const std::function<int()>& call) {
    try {
      call();
    } catch (const QVUException& e) {
      return e.GetErrorCode();
    }
    // Zero stands for a call that raised nothing, which no row expects. The suffix matters: both
    // returns of the lambda must have the same type for it to be deduced.
    return 0ul;
  };
  for (const char* bad : {"10.1.1.5&", "", "a b", "x/../y", "10.1.1.5\n", "1.2.3", "300.1.1.1", "10.01.1.5",
                          "isns.example"}) {
    // A copy, because the operations take a writable char pointer and the table holds constant
    // literals.
    std::string word = bad;
    EXPECT_EQ(refused([&] { return adapter_.iSCSIAddiSNSServer(word.data(), nullptr); }), 0x9022ul) << bad;
    EXPECT_EQ(refused([&] { return adapter_.iSCSIRemoveiSNSServer(word.data(), nullptr); }), 0x9022ul) << bad;
  }
  EXPECT_EQ(refused([&] { return adapter_.iSCSIAddiSNSServer(nullptr, nullptr); }), 0x9022ul);
  // The single request is the valid add at the top of the test. No refused word reached the
  // provider, for adding or removing.
  EXPECT_EQ(provider_.Count(L"57"), 1u);
  EXPECT_EQ(provider_.Count(L"68"), 0u);
  // The list starts with one blank record, to show that the call appends: 1 + 3 Server elements
  // gives 4. The empty element becomes a record with an empty address, and the name isns.example
  // is listed although adding it is refused.
  std::list<_IscsiIsnsDTO_> servers(1);
  EXPECT_EQ(adapter_.iSCSIGetiSNSServerList(nullptr, &servers), 0);
  ASSERT_EQ(servers.size(), 4u);
  EXPECT_EQ(std::next(servers.begin())->IPAddress, "10.1.1.5");
  EXPECT_EQ(servers.back().IPAddress, "");
  EXPECT_EQ(provider_.requests[L"59"][0], kHeader + L"<ReportISNSServerList_INPUT></ReportISNSServerList_INPUT>");

  provider_.failing = {L"57", L"68", L"59"};
  char failing[] = "10.1.1.5";
  EXPECT_EQ(adapter_.iSCSIAddiSNSServer(failing, nullptr), 0x1002);
  EXPECT_EQ(adapter_.iSCSIRemoveiSNSServer(failing, nullptr), 0x1002);
  EXPECT_EQ(adapter_.iSCSIGetiSNSServerList(nullptr, &servers), 0x1002);
  // A failed listing neither clears nor extends the caller's list.
  EXPECT_EQ(servers.size(), 4u);
  EXPECT_NE(Log().find("Add ISNS server failed with ISNS address 10.1.1.5, reutrn code4098"), std::string::npos);
  EXPECT_NE(Log().find("Remove isns server failed with ISNS address 10.1.1.5, reutrn code4098"), std::string::npos);
  EXPECT_NE(Log().find("Get isns list failed with return code: 4098"), std::string::npos);

  // iscsiadm refused the change (the provider's 2100 plus its exit status): raised with its
  // reason; another request code stays the request's failure.
  provider_.failing.clear();
  // Here the two codes are 2100 + 4 and 2100 + 6, and the messages below end with exit status 4
  // and 6.
  provider_.failingWith = {{L"57", L"2104"}, {L"68", L"2106"}};
  const auto added = Raised([&] { adapter_.iSCSIAddiSNSServer(failing, nullptr); });
  EXPECT_EQ(added.first, QVU_ERR_ISNS_DISCOVERY_FAILED);
  EXPECT_EQ(added.second, L"iscsiadm: the connection to the portal failed (exit status 4)");
  const auto removed = Raised([&] { adapter_.iSCSIRemoveiSNSServer(failing, nullptr); });
  EXPECT_EQ(removed.first, QVU_ERR_ISNS_REMOVAL_FAILED);
  EXPECT_EQ(removed.second, L"iscsiadm: the iSCSI record database could not be read or changed (exit status 6)");
  // 2006 lies below 2100 and so holds no exit status. The call then returns 0x1002 and does not
  // raise.
  provider_.failingWith = {{L"57", L"2006"}};
  EXPECT_EQ(adapter_.iSCSIAddiSNSServer(failing, nullptr), 0x1002);
}

}  // namespace
