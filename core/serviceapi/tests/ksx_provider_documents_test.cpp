// The provider documents that the adapter layers read and change: boot blocks, the TCP/IP
// configuration, session counters, negotiation defaults, LUNs and FCoE statistics. Boot blocks
// round-trip on responses recorded from the provider; the edge tables use small documents.
#include <gtest/gtest.h>

#include <regex>

#include "core/serviceapi/tests/answered_request.h"
#include "core/serviceapi/cim_session.h"
#include "core/api/tests/core_test_support.h"
#include "core/serviceapi/ksx_cim_parser.h"
#include "core/api/qvu_convert.h"
#include "core/api/qvu_localization.h"
#include "core/api/qvu_log.h"

namespace {

using coretest::ReadFile;

// Starts from QVU_SOURCE_DIR and not from the current directory, which is where the tests look for
// qvucore.log.
const std::string kProviderTestdata = std::string(QVU_SOURCE_DIR) + "/provider/serviceapi/tests/testdata/";

std::wstring Wide(const std::string& s) { return QVU_ConvertToWstring(s); }

// The text between the first "<name>" and its end tag, as written without indentation.
std::wstring Element(const std::wstring& doc, const std::wstring& name) {
  // Matches a start tag without attributes and takes the first end tag behind it. A missing start
  // tag makes the second search fail too, so both cases end in an empty text. The end tag's own
  // length is added so that the result is a complete element.
  const size_t start = doc.find(L"<" + name + L">");
  const std::wstring end = L"</" + name + L">";
  const size_t stop = doc.find(end, start);
  return start == std::wstring::npos || stop == std::wstring::npos
             ? L""
             : doc.substr(start, stop + end.size() - start);
}

// The writer closes empty elements in the short form.
std::wstring SelfClosed(const std::wstring& doc) {
  // The back-reference makes the two names agree, so <a></a> becomes <a/> while <a></b> is left
  // alone. The pattern is static because building a regular expression on every call would be
  // slow.
  static const std::wregex empty(L"<([A-Za-z0-9_.]+)></\\1>");
  return std::regex_replace(doc, empty, L"<$1/>");
}

// Replaces the first occurrence of `from` (which must be there) by `to`.
std::wstring Replaced(std::wstring doc, const std::wstring& from, const std::wstring& to) {
  // A function that returns a value cannot use ASSERT, so the miss is reported with EXPECT and the
  // replacement is skipped. Without the condition, replace() would throw on npos.
  const size_t at = doc.find(from);
  EXPECT_NE(at, std::wstring::npos) << QVU_ConvertToString(from);
  if (at != std::wstring::npos) doc.replace(at, from.size(), to);
  return doc;
}

// The same care for process-wide state as in any test that installs a transport: it is removed
// before the localization and the log are closed, because its captures died with the test body.
class ProviderDocumentsTest : public ::testing::Test {
 protected:
  void SetUp() override { Localization::Instance(L"en"); }
  void TearDown() override {
    KSXCIMParser::SetTransportForTesting(nullptr);
    Localization::DeleteInstance();
    CloseLog();
  }
  std::string Log() { return ReadFile("qvucore.log"); }

  // A request object that received `response` as the answer to request `number`.
  static KSXCIMParser Answered(APINumber number, const std::wstring& response) {
    return coretest::AnsweredRequest(number, response);
  }

  coretest::TempWorkDir work_;
};

// ---- iSCSI boot block ------------------------------------------------------------------------

std::wstring IscsiBootResponse() { return Wide(ReadFile(kProviderTestdata + "iscsi_boot_v2_response.xml")); }

// Reads the recorded block into a record and checks flags, plain texts, the MAC and the addresses,
// as well as fields this reader does not fill.
TEST_F(ProviderDocumentsTest, IscsiBootBlockReadsTheProvidersResponse) {
  KSXCIMParser read = Answered(API_HxapiGetIscsiCfg, IscsiBootResponse());
  _IscsiBootConfiguration_ boot;
  // Preset to show that the reader leaves this field alone; it does not clear the record first.
  boot.ISCSITargetBoot = "kept";
  ASSERT_EQ(read.ProcessXMLGetiSCSIBootCmd(boot), 0);
  // general ctrl_flags 65539: bits 0 and 1
  EXPECT_EQ(boot.CHAP, "Enabled");
  // 65539 is 65536 + 2 + 1. Bit 0 stands for CHAP, bit 1 for TCP_DHCP and bit 2 for ISCSI_DHCP, so
  // the first two read as Enabled and the third as Disabled.
  EXPECT_EQ(boot.TCP_DHCP, "Enabled");
  EXPECT_EQ(boot.ISCSI_DHCP, "Disabled");
  EXPECT_EQ(boot.DHCPVendorID, "QVU-BOOT");
  EXPECT_EQ(boot.LinkUpDelay, "5");
  EXPECT_EQ(boot.Secondary_MAC, "02-A7-C3-5A-31-14");
  EXPECT_EQ(boot.MPIO_Enabled, "Disabled");
  EXPECT_EQ(boot.IPAddress, "192.168.50.41");
  EXPECT_EQ(boot.SubnetMask, "255.255.255.0");
  EXPECT_EQ(boot.ISCSITargetBoot, "kept");
  EXPECT_EQ(boot.HBABootMode, "");
}

// A layout-2 block in IPv6 mode holds no IPv4 address: none is made of its IPv6 bytes.
TEST_F(ProviderDocumentsTest, IscsiBootBlockInIpv6ModeShowsNoAddress) {
  const std::string na = kIscsiBootAddressNotAvailable;
  // 65795 is 65539 + 256, so bit 8 marks the IPv6 mode. It counts only together with version 512,
  // layout 2. With version 256, layout 1, the same bit is ignored and the IPv4 addresses are
  // shown.
  struct Case {
    const wchar_t *version, *flags;
    std::string initiator, mask, gateway, primary, secondary;
  } cases[] = {{L"512", L"65795", na, na, na, na, na},
               {L"512", L"65539", "192.168.50.41", "255.255.255.0", "192.168.50.1", "192.168.50.10", "0.0.0.0"},
               // layout 1 has no IPv6 mode
               {L"256", L"65795", "192.168.50.41", "255.255.255.0", "192.168.50.1", "192.168.50.10", "0.0.0.0"}};
  for (const Case& c : cases) {
    // Both edits go through Replaced, so a recorded response that no longer contains these exact
    // values fails the test instead of quietly testing the unedited block.
    const std::wstring response = Replaced(Replaced(IscsiBootResponse(), L"<version>512</version>",
                                                    L"<version>" + std::wstring(c.version) + L"</version>"),
                                           L"<ctrl_flags>65539</ctrl_flags>",
                                           L"<ctrl_flags>" + std::wstring(c.flags) + L"</ctrl_flags>");
    KSXCIMParser read = Answered(API_HxapiGetIscsiCfg, response);
    _IscsiBootConfiguration_ boot;
    ASSERT_EQ(read.ProcessXMLGetiSCSIBootCmd(boot), 0);
    EXPECT_EQ(std::vector<std::string>({boot.IPAddress, boot.SubnetMask, boot.DefaultGateway, boot.IPAddress_Primary,
                                        boot.IPAddress_Secondary}),
              std::vector<std::string>({c.initiator, c.mask, c.gateway, c.primary, c.secondary}));
    // The mode affects the addresses alone; the initiator name is read in every row.
    EXPECT_EQ(boot.iSCSIName, "iqn.1995-05.com.example:host1");
  }
}

// Reading a block and writing the same record back must not lose or reorder anything, so the whole
// text is compared. The writer edits the response that the request object still holds and returns
// the inner block without the outer response element.
TEST_F(ProviderDocumentsTest, IscsiBootBlockUnchangedRecordReturnsTheSameBlock) {
  const std::wstring response = IscsiBootResponse();
  KSXCIMParser request = Answered(API_HxapiGetIscsiCfg, response);
  _IscsiBootConfiguration_ boot;
  ASSERT_EQ(request.ProcessXMLGetiSCSIBootCmd(boot), 0);
  std::wstring block;
  ASSERT_EQ(request.SetiSCSIBootXML(boot, block), 0);
  // Only the general flags change: bits 3 and 7 are always set (65539 | 136).
  const std::wstring expected = Replaced(Element(response, L"XML_NVM_ISCSI_CFG_BLOCK_V2_OUTPUT"),
                                         L"<ctrl_flags>65539</ctrl_flags>",
                                         L"<ctrl_flags>65675</ctrl_flags>");
  // No SelfClosed is needed here: this writer's text is compared with the recorded block directly,
  // unlike the FCoE writer below, which closes empty elements in the short form.
  EXPECT_EQ(block, expected);
}

// A small block: general flags, secondary NIC, initiator address, one target.
std::wstring SmallIscsiBlock(const std::wstring& generalFlags, const std::wstring& secondaryFlags) {
  std::wstring ip;
  // The address field has room for 16 bytes and an IPv4 address uses the first four. The other
  // twelve have distinct values, so a write that reaches too far would show.
  const int bytes[16] = {192, 168, 0, 10, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  for (int i = 0; i < 16; ++i)
    ip += L"<ipv6.addr8_" + std::to_wstring(i) + L">" + std::to_wstring(bytes[i]) + L"</ipv6.addr8_" +
          std::to_wstring(i) + L">";
  // The block is kept to the parts that the flag tests change, plus one element they must pass
  // through, crc32. There is no target2, so the fields of the second target have no source.
  return L"<HxapiGetIscsiCfg_OUTPUT><XML_NVM_ISCSI_CFG_BLOCK_V2_OUTPUT>"
         L"<gen><XML_NVM_ISCSI_GENERAL_INFO_OUTPUT><signature>1</signature><ctrl_flags>" + generalFlags +
         L"</ctrl_flags><dhcp_vendor_id>v</dhcp_vendor_id></XML_NVM_ISCSI_GENERAL_INFO_OUTPUT></gen>"
         L"<secondary_device><XML_NVM_ISCSI_SECONDARY_NIC_INFO_OUTPUT><ctrl_flags>" + secondaryFlags +
         L"</ctrl_flags><mac_address_0>2</mac_address_0><mac_address_1>167</mac_address_1>"
         L"<mac_address_2>195</mac_address_2><mac_address_3>171</mac_address_3><mac_address_4>205"
         L"</mac_address_4><mac_address_5>239</mac_address_5></XML_NVM_ISCSI_SECONDARY_NIC_INFO_OUTPUT>"
         L"</secondary_device><initiator><XML_NVM_ISCSI_INITIATOR_INFO_V2_OUTPUT><ip_addr><XML_IP_ADDR_OUTPUT>" +
         ip + L"</XML_IP_ADDR_OUTPUT></ip_addr><iscsi_name>iqn.x</iscsi_name><chap_password>s</chap_password>"
         L"</XML_NVM_ISCSI_INITIATOR_INFO_V2_OUTPUT></initiator>"
         L"<target1><XML_NVM_ISCSI_TARGET_INFO_V2_OUTPUT><ctrl_flags>6</ctrl_flags><tcp_port>3260</tcp_port>"
         L"</XML_NVM_ISCSI_TARGET_INFO_V2_OUTPUT></target1><crc32>77</crc32>"
         L"</XML_NVM_ISCSI_CFG_BLOCK_V2_OUTPUT></HxapiGetIscsiCfg_OUTPUT>";
}

TEST_F(ProviderDocumentsTest, IscsiBootBlockFlagsMacAndAddresses) {
  {
    // General flags 5 are bits 0 and 2, giving CHAP and ISCSI_DHCP without TCP_DHCP. Secondary
    // flags 12 are 8 + 4; bit 0 is clear, so MPIO_Enabled reads as Disabled.
    KSXCIMParser r = Answered(API_HxapiGetIscsiCfg, SmallIscsiBlock(L"5", L"12"));
    _IscsiBootConfiguration_ boot;
    ASSERT_EQ(r.ProcessXMLGetiSCSIBootCmd(boot), 0);
    EXPECT_EQ(boot.CHAP + boot.TCP_DHCP + boot.ISCSI_DHCP, "EnabledDisabledEnabled");
    EXPECT_EQ(boot.MPIO_Enabled + boot.MPIO_Target_Portal + boot.MPIO_Target_Name, "DisabledDisabledEnabled");
    // The MAC is read although MPIO is disabled: 167 is A7, 195 is C3 and 239 is EF.
    EXPECT_EQ(boot.Secondary_MAC, "02-A7-C3-AB-CD-EF");
    EXPECT_EQ(boot.IPAddress, "192.168.0.10");
    // The target's flags are 6, so bit 0, which stands for the connection, is clear.
    EXPECT_EQ(boot.Connect_Primary, "Disabled");
    EXPECT_EQ(boot.Port_Primary, "3260");
    EXPECT_EQ(boot.Connect_Secondary, "");  // no target2: untouched
  }
  // Every row is written over the same small block with general flags 6. Bits 1 and 2 of that 6 do
  // not survive by themselves: 137 has neither, because the record's own fields decide them. In
  // the first row the address has just three parts, so bytes 0 to 2 are replaced and byte 3 keeps
  // its old 10.
  const struct {
    const char* chap;
    const char* tcpDhcp;
    const char* mpio;
    const char* mac;
    const char* ip;
    const wchar_t* flags;      // general ctrl_flags written over 6
    const wchar_t* macBytes;   // mac_address_0..2 after the write
    const wchar_t* ipBytes;    // ipv6.addr8_0..3
  } cases[] = {
      // 1 + 8 + 128; MPIO off: MAC bytes stay
      {"Enabled", "Disabled", "Disabled", "02-A7-D9-44-55-66", "10.1.2", L"137",
       L"<mac_address_0>2</mac_address_0><mac_address_1>167</mac_address_1><mac_address_2>195<",
       L"<ipv6.addr8_0>10</ipv6.addr8_0><ipv6.addr8_1>1</ipv6.addr8_1><ipv6.addr8_2>2</ipv6.addr8_2>"
       L"<ipv6.addr8_3>10</ipv6.addr8_3><ipv6.addr8_4>1</ipv6.addr8_4>"},
      // "enabled" is not "Enabled"; MPIO on rewrites the MAC; empty address keeps the bytes
      {"enabled", "Enabled", "Enabled", "0A-0B-0C-0D-0E-0F", "", L"138",
       L"<mac_address_0>10</mac_address_0><mac_address_1>11</mac_address_1><mac_address_2>12<",
       L"<ipv6.addr8_0>192</ipv6.addr8_0><ipv6.addr8_1>168</ipv6.addr8_1><ipv6.addr8_2>0</ipv6.addr8_2>"
       L"<ipv6.addr8_3>10</ipv6.addr8_3>"},
  };
  for (const auto& c : cases) {
    // The record is filled by hand and not read first. Fields not set here are empty, and the
    // writer treats them as values to be written or, as with the address, as nothing to change.
    KSXCIMParser w = Answered(API_HxapiGetIscsiCfg, SmallIscsiBlock(L"6", L"8"));
    _IscsiBootConfiguration_ boot;
    boot.CHAP = c.chap, boot.TCP_DHCP = c.tcpDhcp, boot.MPIO_Enabled = c.mpio;
    boot.Secondary_MAC = c.mac, boot.IPAddress = c.ip;
    // Sets bit 0 of the target's flags on top of the existing 6, which makes the 7 looked for
    // below.
    boot.Connect_Primary = "Enabled";
    std::wstring block;
    ASSERT_EQ(w.SetiSCSIBootXML(boot, block), 0);
    // ctrl_flags occurs in several parts of the block, so the search text starts at <gen> to pin
    // down the general one.
    EXPECT_NE(block.find(L"<gen><XML_NVM_ISCSI_GENERAL_INFO_OUTPUT><signature>1</signature><ctrl_flags>" +
                         std::wstring(c.flags) + L"<"), std::wstring::npos) << c.chap;
    // With MPIO off the third byte stays 195 although the record's MAC has D9, which would be 217.
    // With MPIO on, 0A-0B-0C becomes 10, 11, 12.
    EXPECT_NE(block.find(c.macBytes), std::wstring::npos) << c.mpio;
    EXPECT_NE(block.find(c.ipBytes), std::wstring::npos) << c.ip;
    // secondary flags 8 keep bit 3; MPIO bit 0 follows the record
    EXPECT_NE(block.find(std::wstring(L"<ctrl_flags>") + (boot.MPIO_Enabled == "Enabled" ? L"9" : L"8") +
                         L"</ctrl_flags><mac_address_0>"), std::wstring::npos);
    EXPECT_NE(block.find(L"<target1><XML_NVM_ISCSI_TARGET_INFO_V2_OUTPUT><ctrl_flags>7</ctrl_flags>"),
              std::wstring::npos);
    // empty texts are written empty; the checksum passes through
    EXPECT_NE(block.find(L"<iscsi_name></iscsi_name>"), std::wstring::npos);
    EXPECT_NE(block.find(L"<crc32>77</crc32>"), std::wstring::npos);
  }
}

// The reader and the writer treat an answer with a wrong root differently: the reader fails with
// 0x8000, while the writer returns 0. Neither touches what the caller passed.
TEST_F(ProviderDocumentsTest, IscsiBootBlockUnreadableResponse) {
  KSXCIMParser r = Answered(API_HxapiGetIscsiCfg, L"<Other_OUTPUT/>");
  _IscsiBootConfiguration_ boot;
  boot.CHAP = "x";
  EXPECT_EQ(r.ProcessXMLGetiSCSIBootCmd(boot), 0x8000);
  EXPECT_EQ(boot.CHAP, "x");
  std::wstring block = L"as passed";
  // The return value does not tell this case apart from a real write. An unchanged block and the
  // log entry do.
  EXPECT_EQ(r.SetiSCSIBootXML(boot, block), 0);
  EXPECT_EQ(block, L"as passed");
  // The reader and the writer log different texts, so both are looked for.
  EXPECT_NE(Log().find("GetiSCSI Boot Config parse error HxapiGetIscsiCfg"), std::string::npos);
  EXPECT_NE(Log().find("BootConfig XML Parse Error"), std::string::npos);
  // a response without the block element reads as success, record untouched
  KSXCIMParser empty = Answered(API_HxapiGetIscsiCfg, L"<HxapiGetIscsiCfg_OUTPUT><x/></HxapiGetIscsiCfg_OUTPUT>");
  // The root is right and just the block is missing, so this counts as success. A caller that
  // needs the values cannot rely on the 0 alone.
  EXPECT_EQ(empty.ProcessXMLGetiSCSIBootCmd(boot), 0);
  EXPECT_EQ(boot.CHAP, "x");
}

// ---- FCoE boot block -------------------------------------------------------------------------

std::wstring FcoeBlock(const std::wstring& generalFlags, const std::wstring& targetFlags, int targets) {
  // Builds as many target_N elements as asked for, with target_0 first. The tests use four to show
  // entries that stay untouched and eight for writing.
  std::wstring t;
  for (int m = 0; m < targets; ++m) {
    const std::wstring n = std::to_wstring(m);
    t += L"<target_" + n + L"><XML_NVM_FCB_TARGET_BLOCK_OUTPUT><ctrl_flags>" + targetFlags + L"</ctrl_flags>";
    // The last byte grows with the target number to keep the names apart: target 0 ends in 15,
    // which is 0F, and target 3 in 18, which is 12.
    const int wwn[8] = {32, 0, 2, 167, 195, 0, 1, 15};
    for (int i = 0; i < 8; ++i)
      t += L"<port_name_" + std::to_wstring(i) + L">" + std::to_wstring(wwn[i] + (i == 7 ? m : 0)) +
           L"</port_name_" + std::to_wstring(i) + L">";
    t += L"<boot_lun>" + n + L"</boot_lun></XML_NVM_FCB_TARGET_BLOCK_OUTPUT></target_" + n + L">";
  }
  // security and crc32 stand for parts the record knows nothing about; they are there to be passed
  // through unchanged.
  return L"<HxapiGetFcoeCfg_OUTPUT><XML_NVM_FCB_CFG_BLOCK_OUTPUT><gen><XML_NVM_FCB_GENERAL_INFO_OUTPUT>"
         L"<ctrl_flags>" + generalFlags + L"</ctrl_flags><link_up_delay>4</link_up_delay>"
         L"<lun_busy_retry_count>7</lun_busy_retry_count><fabric_discovery_timeout>2</fabric_discovery_timeout>"
         L"</XML_NVM_FCB_GENERAL_INFO_OUTPUT></gen><security><s>1</s></security><targets>"
         L"<XML_NVM_FCB_TARGET_INFO_OUTPUT>" + t + L"</XML_NVM_FCB_TARGET_INFO_OUTPUT></targets>"
         L"<crc32>9</crc32></XML_NVM_FCB_CFG_BLOCK_OUTPUT></HxapiGetFcoeCfg_OUTPUT>";
}

TEST_F(ProviderDocumentsTest, FcoeBootBlockReadsFlagsAndTargets) {
  // Bit 2 means enabled and bit 3 means target as first disk. Bit 9 without bit 2 reads as "One
  // Time Disabled". 516 is 512 + 4, so bit 2 wins over bit 9, while 520 is 512 + 8 and has no bit
  // 2.
  const struct {
    const wchar_t* flags;
    const char* boot;
    const char* firstDisk;
  } reads[] = {{L"516", "Enabled", "Disabled"}, {L"520", "One Time Disabled", "Enabled"}, {L"0", "Disabled", "Disabled"}};
  for (const auto& c : reads) {
    KSXCIMParser r = Answered(API_HxapiGetFcoeCfg, FcoeBlock(c.flags, L"16", 4));
    _FCoEBootConfigDTO boot;
    boot.Vendor = "KSX";
    // The document has four targets, so this entry has no source and must keep its text.
    boot.TargetDetails[5].PortWWN = "kept";
    ASSERT_EQ(r.ProcessXMLGetFCoEBootCmd(boot), 0);
    EXPECT_EQ(boot.BootToFCoETarget, c.boot);
    EXPECT_EQ(boot.TargetAsFirstHDD, c.firstDisk);
    EXPECT_EQ(boot.LinkUpDelytime, 4);
    EXPECT_EQ(boot.LUNBusyRetryCount, 7);
    EXPECT_EQ(boot.FabricDiscoveryRetry, 2);
    EXPECT_EQ(boot.TargetDetails[0].PortWWN, "20:00:02:A7:C3:00:01:0F");
    EXPECT_EQ(boot.TargetDetails[3].PortWWN, "20:00:02:A7:C3:00:01:12");
    EXPECT_EQ(boot.TargetDetails[3].BootLun, "3");
    // Target flags 16 leave bit 0 clear, and bit 0 is what makes a target Enabled.
    EXPECT_EQ(boot.TargetDetails[0].Status, "Disabled");
    EXPECT_EQ(boot.TargetDetails[5].PortWWN, "kept");
    EXPECT_EQ(boot.Vendor, "KSX");
  }
}

TEST_F(ProviderDocumentsTest, FcoeBootBlockWritesFlags) {
  // The general flags are built anew from the record: 65540 with "Enabled" becomes 4, without the
  // old bit 16, and 12 becomes 512 for "One Time Disabled". "enabled" in lower case does not count
  // as Enabled. Target flags are edited instead: 16 becomes 17 when enabled and stays 16 when
  // disabled, but disabling 257 gives 0, so bit 8 goes together with bit 0.
  const struct {
    const wchar_t* general;
    const char* boot;
    const char* firstDisk;
    const wchar_t* generalWritten;
    const wchar_t* target;
    const char* status;
    const wchar_t* targetWritten;
  } cases[] = {
      {L"12", "One Time Disabled", "Disabled", L"512", L"16", "Enabled", L"17"},
      {L"65540", "Enabled", "Disabled", L"4", L"16", "Disabled", L"16"},
      {L"516", "Disabled", "Enabled", L"8", L"257", "Disabled", L"0"},
      {L"0", "enabled", "Enabled", L"8", L"257", "Enabled", L"257"},
  };
  for (const auto& c : cases) {
    KSXCIMParser w = Answered(API_HxapiGetFcoeCfg, FcoeBlock(c.general, c.target, 8));
    _FCoEBootConfigDTO boot;
    // The record is read from the same block first, so that the fields not changed below are
    // written back with their own values.
    ASSERT_EQ(w.ProcessXMLGetFCoEBootCmd(boot), 0);
    boot.BootToFCoETarget = c.boot, boot.TargetAsFirstHDD = c.firstDisk;
    for (auto& t : boot.TargetDetails) t.Status = c.status;
    // Gives one target a new name while the others keep theirs, to show that names go to the right
    // entry. D3 is written as 211, AA as 170, BB as 187 and CC as 204.
    boot.TargetDetails[1].PortWWN = "10:00:02:A7:D3:AA:BB:CC";
    // Vendor has no element in the block, so its text must not turn up anywhere in the output.
    boot.Vendor = "never written";
    std::wstring block;
    ASSERT_EQ(w.SetFCoEBootXML(boot, block), 0);
    EXPECT_NE(block.find(L"<ctrl_flags>" + std::wstring(c.general == std::wstring(L"0") ? L"8" : c.generalWritten) +
                         L"</ctrl_flags><link_up_delay>4<"), std::wstring::npos)
        << QVU_ConvertToString(block);
    // target_0 gets the new flags but still starts with 32, the first byte of the name it was read
    // with.
    EXPECT_NE(block.find(L"<target_0><XML_NVM_FCB_TARGET_BLOCK_OUTPUT><ctrl_flags>" + std::wstring(c.targetWritten) +
                         L"</ctrl_flags><port_name_0>32<"), std::wstring::npos);
    EXPECT_NE(block.find(L"<target_1><XML_NVM_FCB_TARGET_BLOCK_OUTPUT><ctrl_flags>" + std::wstring(c.targetWritten) +
                         L"</ctrl_flags><port_name_0>16</port_name_0><port_name_1>0</port_name_1><port_name_2>2"
                         L"</port_name_2><port_name_3>167</port_name_3><port_name_4>211</port_name_4><port_name_5>170"
                         L"</port_name_5><port_name_6>187</port_name_6><port_name_7>204</port_name_7>"),
              std::wstring::npos);
    EXPECT_EQ(block.find(L"never written"), std::wstring::npos);
    EXPECT_NE(block.find(L"<security><s>1</s></security>"), std::wstring::npos);
  }
}

// Flags, names and LUNs of the recorded response must come back as they were. The writer closes
// empty elements in the short form, so the recorded text is brought into that form before the
// comparison.
TEST_F(ProviderDocumentsTest, FcoeBootBlockRoundTripOnTheProvidersResponse) {
  const std::wstring response = Wide(ReadFile(kProviderTestdata + "fcoe_boot_response.xml"));
  KSXCIMParser request = Answered(API_HxapiGetFcoeCfg, response);
  _FCoEBootConfigDTO boot;
  ASSERT_EQ(request.ProcessXMLGetFCoEBootCmd(boot), 0);
  std::wstring block;
  ASSERT_EQ(request.SetFCoEBootXML(boot, block), 0);
  EXPECT_EQ(block, SelfClosed(Element(response, L"XML_NVM_FCB_CFG_BLOCK_OUTPUT")));

  KSXCIMParser bad = Answered(API_HxapiGetFcoeCfg, L"<HxapiGetIscsiCfg_OUTPUT/>");
  // Changed after the successful read, so that the 99 still found afterwards proves that the
  // failed read stored nothing.
  boot.LinkUpDelytime = 99;
  EXPECT_EQ(bad.ProcessXMLGetFCoEBootCmd(boot), 0x8000);
  EXPECT_EQ(boot.LinkUpDelytime, 99);
  EXPECT_NE(Log().find("GetBootConfig XML Parse Error"), std::string::npos);
}

// ---- TCP/IP configuration --------------------------------------------------------------------

std::wstring Iface(const std::wstring& file, const std::wstring& dhcp, const std::wstring& category,
                   const std::wstring& ipv4, const std::wstring& vlan, const std::wstring& address,
                   const std::wstring& gateway, const std::wstring& ipv6, const std::wstring& prefix) {
  // One interface entry with its elements in the provider's order, which matters because the
  // writer's result is compared as text. An empty prefix leaves the prefixlen element out
  // altogether, while the other empty values still give an empty element.
  return L"<IFACE_INFO><iFaceFileName>" + file + L"</iFaceFileName><isDHCP>" + dhcp + L"</isDHCP><IPCategory>" +
         category + L"</IPCategory><isIPv4>" + ipv4 + L"</isIPv4><VLAN_ID>" + vlan +
         L"</VLAN_ID><IFACE_NUM>0</IFACE_NUM><InitiatorName>iqn.i</InitiatorName><IPv4Address>" + address +
         L"</IPv4Address><IPv4SubnetMask>255.255.255.0</IPv4SubnetMask><DefaultGateway>" + gateway +
         L"</DefaultGateway><IPv6Address>" + ipv6 + L"</IPv6Address>" +
         (prefix.empty() ? L"" : L"<prefixlen>" + prefix + L"</prefixlen>") +
         L"<ModifiedState>0</ModifiedState><MTU>1500</MTU></IFACE_INFO>";
}

std::wstring TcpDocument(const std::wstring& ifaces) {
  // MTU and VLANID also exist beside the entries, with a VLANID of 0 here. The entries use VLAN
  // 100, so a reader that took the outer value would be noticed.
  return L"<HxapiGetISCSIConfigExInfo_OUTPUT><ISCSICfgExInfo_OUTPUT><MTU>1500</MTU><VLANID>0</VLANID>"
         L"<IFACES>" + ifaces + L"</IFACES></ISCSICfgExInfo_OUTPUT></HxapiGetISCSIConfigExInfo_OUTPUT>";
}

// isDHCP and IPCategory contradict each other on purpose in this entry and in the next, so the
// tests can tell which of the two a reader follows.
const std::wstring kV4 = Iface(L"vyx2i.a_0", L"1", L"2", L"1", L"100", L"192.168.50.41", L"192.168.50.1", L"", L"");
const std::wstring kV6 = Iface(L"vyx2i.a_1", L"0", L"1", L"0", L"100", L"0.0.0.0", L"fe80::1", L"2001:db8::5", L"64");

TEST_F(ProviderDocumentsTest, TcpIpEntriesRead) {
  // The selector goes by position: "1" takes the first entry and "0" the second. A lone IPv6 entry
  // is therefore read with "1", and a lone IPv4 entry gives 0x8000 with "0". IPCategory 1 reads as
  // DHCP "1" and category 2 as "0". The entry's isIPv4, not the selector, decides which gateway
  // field is filled.
  const struct {
    std::wstring doc;
    const char* selector;
    int result;
    const char* dhcp;
    const char* dhcp6;
    const char* gateway;
    const char* gateway6;
    const char* address;
  } cases[] = {
      // static IPv4 entry: IPCategory 2 wins over isDHCP 1
      {TcpDocument(kV4 + kV6), "1", 0, "0", "0", "192.168.50.1", "", "192.168.50.41"},
      // the IPv6 entry: its own isIPv4 0 sends the gateway to GatewayIpv6
      {TcpDocument(kV4 + kV6), "0", 0, "1", "1", "", "fe80::1", "0.0.0.0"},
      // an entry marked IPv6 selected as the first still feeds GatewayIpv6
      {TcpDocument(kV6), "1", 0, "1", "1", "", "fe80::1", "0.0.0.0"},
      {TcpDocument(kV4), "0", 0x8000, "", "", "", "", ""},
      {TcpDocument(kV4 + kV6), "x", 0x8000, "", "", "", "", ""},
      {L"<HxapiGetISCSIConfigExInfo_OUTPUT><Other/></HxapiGetISCSIConfigExInfo_OUTPUT>", "1", 0x8000, "", "", "", "", ""},
  };
  for (const auto& c : cases) {
    KSXCIMParser r = Answered(API_HxapiGetISCSIConfigExInfo, c.doc);
    _iSCSITcpIPConfigDTO_ config;
    config.IsIPv4 = c.selector;
    EXPECT_EQ(r.ProcessGetTCPCmd(config), c.result) << c.selector;
    // On a failure the expected texts are empty, so the record stays as it was constructed.
    EXPECT_EQ(config.DHCPEnabled, c.dhcp);
    EXPECT_EQ(config.DHCPEnabledIpv6, c.dhcp6);
    EXPECT_EQ(config.Gateway, c.gateway);
    EXPECT_EQ(config.GatewayIpv6, c.gateway6);
    EXPECT_EQ(config.IPAddress, c.address);
  }
  KSXCIMParser r = Answered(API_HxapiGetISCSIConfigExInfo, TcpDocument(kV4 + kV6));
  _iSCSITcpIPConfigDTO_ config;
  config.IsIPv4 = "0";
  ASSERT_EQ(r.ProcessGetTCPCmd(config), 0);
  EXPECT_EQ(config.StaticIpv6, "2001:db8::5");
  EXPECT_EQ(config.StaticPrefixlen, "64");
  EXPECT_EQ(config.IfaceFileName, "vyx2i.a_1");
  EXPECT_EQ(config.VlanID, "100");
  EXPECT_EQ(config.MaxFrameSize, "1500");
  EXPECT_EQ(config.IsIPv4, "0");
  // an empty element leaves its field alone
  KSXCIMParser e = Answered(API_HxapiGetISCSIConfigExInfo,
                            TcpDocument(Iface(L"f", L"0", L"2", L"1", L"0", L"", L"g", L"", L"")));
  // Clears what the previous read stored; otherwise the check below could pass on old values.
  config = {};
  config.IsIPv4 = "1", config.IPAddress = "kept";
  ASSERT_EQ(e.ProcessGetTCPCmd(config), 0);
  EXPECT_EQ(config.IPAddress, "kept");
}

// One parser reads both entries of its answer, then a new answer to the same request: each read
// sees the answer the parser holds at that moment, never the tree of the one before.
TEST_F(ProviderDocumentsTest, TcpIpEntriesReadFromTheAnswerHeldNow) {
  // Differs from kV4 in every value checked below, so a tree left from the first answer would show
  // at once.
  const std::wstring other = Iface(L"vyx2i.b_0", L"0", L"2", L"1", L"7", L"10.1.1.1", L"10.1.1.254", L"", L"");
  KSXCIMParser r = Answered(API_HxapiGetISCSIConfigExInfo, TcpDocument(kV4 + kV6));
  _iSCSITcpIPConfigDTO_ config;
  config.IsIPv4 = "1";
  ASSERT_EQ(r.ProcessGetTCPCmd(config), 0);
  EXPECT_EQ(config.IPAddress, "192.168.50.41");
  // The same parser now reads the second entry. Changing the selector is enough; no new request is
  // made.
  config.IsIPv4 = "0";
  ASSERT_EQ(r.ProcessGetTCPCmd(config), 0);
  EXPECT_EQ(config.StaticIpv6, "2001:db8::5");
  EXPECT_EQ(config.IfaceFileName, "vyx2i.a_1");

  KSXCIMParser::SetTransportForTesting([&](const std::wstring&, const std::wstring&, const std::wstring&,
                                           std::wstring& retVal, std::wstring& apiRet, std::wstring& out) {
    retVal = L"0", apiRet = L"0", out = TcpDocument(other);
    return 0;
  });
  // Running the request again replaces the answer in the same parser, so anything built from the
  // old answer must not be used any more.
  ASSERT_EQ(r.ExecKSXServiceAPI(), 0);
  // The answer is held by the parser, so the reads that follow need no transport.
  KSXCIMParser::SetTransportForTesting(nullptr);
  config = {};
  config.IsIPv4 = "1";
  ASSERT_EQ(r.ProcessGetTCPCmd(config), 0);
  EXPECT_EQ(config.IPAddress, "10.1.1.1");
  EXPECT_EQ(config.VlanID, "7");
  config.IsIPv4 = "0";
  EXPECT_EQ(r.ProcessGetTCPCmd(config), 0x8000);  // the new answer has no IPv6 entry
}

TEST_F(ProviderDocumentsTest, TcpIpEntryWritten) {
  const std::wstring doc = TcpDocument(kV4 + kV6);
  const struct {
    const char* selector;
    const char* dhcp;
    const char* dhcp6;
    const char* ipv6;
    const char* vlan;
    std::wstring entry;  // the edited entry as written
  } cases[] = {
      {"1", "Yes", "No", "", "7",
       Iface(L"vyx2i.a_0", L"1", L"1", L"1", L"7", L"0.0.0.0", L"10.0.0.1", L"", L"")},
      {"1", "No", "No", "", "",  // empty VLAN: as read
       Iface(L"vyx2i.a_0", L"0", L"2", L"1", L"100", L"10.0.0.5", L"10.0.0.1", L"", L"")},
      {"1", "No", "1", "", "0",
       Iface(L"vyx2i.a_0", L"0", L"1", L"1", L"0", L"10.0.0.5", L"10.0.0.1", L"", L"")},
      {"0", "No", "No", "2001:db8::9", "0",
       Iface(L"vyx2i.a_1", L"0", L"2", L"0", L"0", L"10.0.0.5", L"fe80::9", L"2001:db8::9", L"48")},
      {"0", "No", "No", "", "0",  // no IPv6 values: addresses kept, still the IPv6 entry
       Iface(L"vyx2i.a_1", L"0", L"2", L"0", L"0", L"10.0.0.5", L"fe80::9", L"2001:db8::5", L"64")},
  };
  for (const auto& c : cases) {
    KSXCIMParser w = Answered(API_HxapiGetISCSIConfigExInfo, doc);
    _iSCSITcpIPConfigDTO_ config;
    config.IsIPv4 = c.selector, config.DHCPEnabled = c.dhcp, config.DHCPEnabledIpv6 = c.dhcp6;
    config.IPAddress = "10.0.0.5", config.SubnetMask = "255.255.255.0", config.Gateway = "10.0.0.1";
    // The prefix is always 48, yet it is written only together with an IPv6 address. In the last
    // row the address is empty, so the entry keeps both 2001:db8::5 and 64.
    config.StaticIpv6 = c.ipv6, config.StaticPrefixlen = "48", config.GatewayIpv6 = "fe80::9";
    config.VlanID = c.vlan;
    // The writer must not change the caller's record while it works out what to write, so a copy
    // is kept for the comparison.
    const _iSCSITcpIPConfigDTO_ before = config;
    std::wstring text = L"unchanged";
    ASSERT_EQ(w.SetiSCSITCPIPXML(config, text), 0);
    std::wstring expected = c.entry;
    // Every edited entry is marked as modified, while the other entry keeps its 0.
    expected = Replaced(expected, L"<ModifiedState>0", L"<ModifiedState>1");
    // The entry that was not selected must come back unchanged and in its old place: behind the
    // edited one for "1" and before it for "0".
    const std::wstring untouched = std::string(c.selector) == "1" ? kV6 : kV4;
    EXPECT_EQ(text, SelfClosed(L"<ISCSICfgExInfo_OUTPUT><MTU>1500</MTU><VLANID>0</VLANID><IFACES>" +
                        (std::string(c.selector) == "1" ? expected + untouched : untouched + expected) +
                        L"</IFACES></ISCSICfgExInfo_OUTPUT>"))
        << c.selector << c.dhcp << c.ipv6;
    EXPECT_EQ(config.DHCPEnabled, before.DHCPEnabled);  // the caller's record stays
  }
  KSXCIMParser bad = Answered(API_HxapiGetISCSIConfigExInfo, L"<x/>");
  std::wstring text = L"unchanged";
  // An answer with the wrong root returns 0 and leaves the text alone, just as with the iSCSI boot
  // writer.
  EXPECT_EQ(bad.SetiSCSITCPIPXML({}, text), 0);
  EXPECT_EQ(text, L"unchanged");
}

// An autoconfigured IPv6 entry ("::") is read without a prefix length; a static address written
// over it keeps the prefix the record gives, while an IPv4 entry never gains one.
TEST_F(ProviderDocumentsTest, TcpIpEntryReadWithoutPrefixTakesTheRecordsPrefix) {
  const std::wstring autoconfigured = Iface(L"vyx2i.a_1", L"1", L"1", L"0", L"0", L"0.0.0.0", L"", L"::", L"");
  // written tells whether the IPv6 entry has a prefixlen element afterwards. It needs both the
  // IPv6 selector and a prefix in the record; without a prefix no empty element is added.
  const struct {
    const char* selector;
    const char* prefix;
    bool written;
  } cases[] = {{"0", "64", true}, {"0", "", false}, {"1", "64", false}};
  for (const auto& c : cases) {
    KSXCIMParser w = Answered(API_HxapiGetISCSIConfigExInfo, TcpDocument(kV4 + autoconfigured));
    _iSCSITcpIPConfigDTO_ config;
    config.IsIPv4 = c.selector, config.DHCPEnabled = "No", config.DHCPEnabledIpv6 = "No";
    config.StaticIpv6 = "fd00:50::41", config.StaticPrefixlen = c.prefix;
    std::wstring text;
    ASSERT_EQ(w.SetiSCSITCPIPXML(config, text), 0);
    // The file name marks where the IPv6 entry begins. Cutting at the next end tag keeps a
    // prefixlen from elsewhere out of the first check, and the text before that point covers the
    // IPv4 entry for the second one.
    const size_t entry = text.find(L"<iFaceFileName>vyx2i.a_1</iFaceFileName>");
    ASSERT_NE(entry, std::wstring::npos) << text;
    const std::wstring ipv6Entry = text.substr(entry, text.find(L"</IFACE_INFO>", entry) - entry);
    EXPECT_EQ(ipv6Entry.find(L"<prefixlen>64</prefixlen>") != std::wstring::npos, c.written)
        << c.selector << " " << c.prefix << "\n" << text;
    EXPECT_EQ(text.substr(0, entry).find(L"prefixlen"), std::wstring::npos) << text;  // IPv4 entry
  }
}

// Within a session the readers of a kept answer share one parse of it; a writer edits its own
// copy, so neither a later reader nor a later writer sees an earlier writer's edits.
TEST_F(ProviderDocumentsTest, TcpIpWriterLeavesTheSessionsAnswerAsRead) {
  // Counts the provider's answers. At the end it shows whether the session really reused the first
  // one or merely received equal text again.
  int calls = 0;
  KSXCIMParser::SetTransportForTesting([&](const std::wstring&, const std::wstring&, const std::wstring&,
                                           std::wstring& retVal, std::wstring& apiRet, std::wstring& out) {
    ++calls;
    retVal = L"0", apiRet = L"0", out = TcpDocument(kV4 + kV6);
    return 0;
  });
  // Every ask makes a new parser, so whatever the parsers have in common comes from the session.
  const auto ask = [] {
    KSXCIMParser request;
    request.SetNumber(API_HxapiGetISCSIConfigExInfo);
    EXPECT_EQ(request.ExecKSXServiceAPI(), 0);
    return request;
  };
  // Joins file name, address and VLAN, three values by which both an edited entry and a wrongly
  // chosen one would be noticed.
  const auto read = [](KSXCIMParser& request, const char* selector) {
    _iSCSITcpIPConfigDTO_ config;
    config.IsIPv4 = selector;
    EXPECT_EQ(request.ProcessGetTCPCmd(config), 0);
    return config.IfaceFileName + " " + config.IPAddress + " " + config.VlanID;
  };
  const auto write = [](KSXCIMParser& request) {
    _iSCSITcpIPConfigDTO_ config;
    config.IsIPv4 = "1", config.DHCPEnabled = "No", config.IPAddress = "10.0.0.5", config.VlanID = "7";
    std::wstring text;
    EXPECT_EQ(request.SetiSCSITCPIPXML(config, text), 0);
    return text;
  };
  // Opened before the first request, since an answer is kept only while a session is open.
  const CimSessionScope session;
  KSXCIMParser first = ask();
  EXPECT_EQ(read(first, "1"), "vyx2i.a_0 192.168.50.41 100");
  EXPECT_EQ(read(first, "0"), "vyx2i.a_1 0.0.0.0 100");
  KSXCIMParser writer = ask();
  const std::wstring written = write(writer);
  // Makes sure that the edit really took place; otherwise the unchanged reads that follow would
  // prove nothing.
  EXPECT_NE(written.find(L"10.0.0.5"), std::wstring::npos);
  KSXCIMParser again = ask();
  EXPECT_EQ(read(again, "1"), "vyx2i.a_0 192.168.50.41 100");
  // The second writer starts from the answer as it was received, so the same edit gives the same
  // text.
  EXPECT_EQ(write(again), written);
  // The parser from before the edit is read once more, because it may share its tree with the
  // later ones.
  EXPECT_EQ(read(first, "1"), "vyx2i.a_0 192.168.50.41 100");
  // Three parsers asked, and the provider answered once.
  EXPECT_EQ(calls, 1);
}

// ---- sessions, negotiation defaults, LUNs ----------------------------------------------------

std::wstring Sessions() {
  // Two sessions with the SessionId values 7 and 8 at the positions 0 and 1, so an id cannot be
  // mistaken for a position. The counters end in the position, and digesterrors is in lower case
  // on purpose.
  std::wstring doc = L"<HxapiGetISCSISessionStatistics_OUTPUT>";
  for (int i = 0; i < 2; ++i) {
    const std::wstring n = std::to_wstring(i);
    doc += L"<SessionStatistics><XML_SESSION_STATS_OUTPUT><SessionId>" + std::to_wstring(i + 7) +
           L"</SessionId><PDUCommandsSent>1" + n + L"</PDUCommandsSent><BytesSent>2" + n +
           L"</BytesSent><FormatErrors>5</FormatErrors><digesterrors>9</digesterrors>"
           L"<ConnectionTimeoutErrors>3" + n + L"</ConnectionTimeoutErrors></XML_SESSION_STATS_OUTPUT>"
           L"</SessionStatistics>";
  }
  return doc + L"</HxapiGetISCSISessionStatistics_OUTPUT>";
}

TEST_F(ProviderDocumentsTest, SessionCountersBySessionPosition) {
  // SessionID is used as a position counted from 0, and the document's SessionId goes to ISID: "1"
  // gives 8 and the commands 11. The whole text must be a number within range, so "1x", an empty
  // text, "-1" and a number too large for 32 bits all give 0x8000.
  const struct {
    const char* id;
    int result;
    const char* isid;
    const char* commands;
  } cases[] = {{"0", 0, "7", "10"}, {"1", 0, "8", "11"}, {"2", 0x8000, "", ""},
               {"-1", 0x8000, "", ""}, {"abc", 0x8000, "", ""}, {"", 0x8000, "", ""},
               {"1x", 0x8000, "", ""}, {"99999999999", 0x8000, "", ""}};
  for (const auto& c : cases) {
    KSXCIMParser r = Answered(API_HxapiGetISCSISessionStatistics, Sessions());
    IscsiTargetSessionInfoDTO session;
    session.SessionID = c.id;
    session.DigestErrors = "kept";
    // The same record is passed as input and as output, so the position has to be taken from it
    // before the results are stored.
    EXPECT_EQ(r.ProcessXMLGetiSCSISessionInfoCmd(session, session), c.result) << c.id;
    EXPECT_EQ(session.ISID, c.isid);
    EXPECT_EQ(session.CommandPDUs, c.commands);
    EXPECT_EQ(session.DigestErrors, "kept");  // another letter case is skipped
    // The document has a FormatErrors of 5, but a successful read reports this counter as not
    // available. A failed one leaves it empty.
    EXPECT_EQ(session.FormatErrors, c.result == 0 ? "NOT AVAILABLE" : "");
  }
}

TEST_F(ProviderDocumentsTest, NegotiationDefaults) {
  KSXCIMParser r = Answered(API_GetiSCSINegotiationSettings,
                            L"<GetiSCSINegotiationSettings_OUTPUT><NegotiationSettings_OUTPUT>"
                            L"<initialr2t>1</initialr2t><ImmediateData>1</ImmediateData>"
                            L"<MaxBurstLength>262144</MaxBurstLength><DefaultTimeToWait>2</DefaultTimeToWait>"
                            L"<ErrorRecoveryLevel>0</ErrorRecoveryLevel></NegotiationSettings_OUTPUT>"
                            L"<HBAInstanceName>x</HBAInstanceName></GetiSCSINegotiationSettings_OUTPUT>");
  _IscsiDefaultDriverParameters_ d;
  // One field of each kind: both are missing from the document, but MaxConnections is cleared by a
  // successful read while HeaderDigest is left alone.
  d.HeaderDigest = "kept", d.MaxConnections = "old";
  EXPECT_EQ(r.ProcessDefaultDriverParameterXML(d), 0);
  EXPECT_EQ(d.InitialR2T, "1");  // letter case ignored here
  EXPECT_EQ(d.MaxBurstLength, "262144");
  EXPECT_EQ(d.DefaultTime2Wait, "2");
  EXPECT_EQ(d.MaxConnections, "");
  EXPECT_EQ(d.HeaderDigest, "kept");

  KSXCIMParser bad = Answered(API_GetiSCSINegotiationSettings, L"<x/>");
  d.MaxConnections = "old";
  // A wrong root also returns 0. The old value is still there, so the clearing happens only once
  // the root has been accepted.
  EXPECT_EQ(bad.ProcessDefaultDriverParameterXML(d), 0);
  EXPECT_EQ(d.MaxConnections, "old");
}

TEST_F(ProviderDocumentsTest, TargetLunsWithCapacity) {
  // The capacity counts in units of which 1024 make one GB, and the division drops the rest: 1536
  // gives 1 GB. A result of zero is written as "0" without a unit, as for 1023. The last two rows
  // do not fit into a signed and an unsigned 32-bit number.
  const struct {
    const wchar_t* capacity;
    const char* text;
  } capacities[] = {{L"2048", "2 GB"}, {L"1536", "1 GB"}, {L"1023", "0"}, {L"0", "0"},
                    {L"2147483648", "2097152 GB"}, {L"4294967296", "4194304 GB"}};
  std::wstring doc = L"<GetiSCSITargetPortalAndLuns_OUTPUT><IScsiPortals><p>1</p></IScsiPortals>";
  for (const auto& c : capacities)
    doc += L"<IScsiLuns><IScsiLunInfo_OUTPUT><SCSIUnitNumber>3</SCSIUnitNumber><DeviceType>0</DeviceType>"
           L"<Capacity>" + std::wstring(c.capacity) + L"</Capacity><VendorID>QVU</VendorID><ProductID>Disk"
           L"</ProductID><ProductRevision>1</ProductRevision><DeviceName>/dev/sdb</DeviceName>"
           L"</IScsiLunInfo_OUTPUT></IScsiLuns>";
  // The first of these elements differs in letter case and is skipped. The second has nothing but
  // a unit number, to show what a nearly empty LUN looks like.
  doc += L"<iscsiluns><IScsiLunInfo_OUTPUT><SCSIUnitNumber>9</SCSIUnitNumber></IScsiLunInfo_OUTPUT></iscsiluns>"
         L"<IScsiLuns><IScsiLunInfo_OUTPUT><SCSIUnitNumber>4</SCSIUnitNumber></IScsiLunInfo_OUTPUT></IScsiLuns>"
         L"</GetiSCSITargetPortalAndLuns_OUTPUT>";
  KSXCIMParser r = Answered(API_GetiSCSITargetPortalAndLuns, doc);
  // The list starts with one entry, and the reader must append behind it and not clear it.
  std::list<IscsiTargetLunDTO> luns(1);  // appended to
  ASSERT_EQ(r.ProcessTargetLunXML(luns), 0);
  // The entry that was there, one for each capacity, and LUN 4. LUN 9 would make it one more.
  ASSERT_EQ(luns.size(), std::size(capacities) + 2);
  auto lun = std::next(luns.begin());
  for (const auto& c : capacities) {
    EXPECT_EQ(lun->Capacity, c.text) << QVU_ConvertToString(c.capacity);
    EXPECT_EQ(lun->LunName, "LUN 3");
    EXPECT_EQ(lun->Status, "Attached");
    EXPECT_EQ(lun->Manufacture + lun->Model + lun->DeviceName, "QVUDisk/dev/sdb");
    EXPECT_EQ(lun->BlockSize, "");
    ++lun;
  }
  // The loop has moved past the capacity rows, so this is the last entry. It has neither a device
  // type nor the status "Attached", because its record gives no source for them.
  EXPECT_EQ(lun->LunName, "LUN 4");
  EXPECT_EQ(lun->DeviceType + lun->Status, "");

  KSXCIMParser none = Answered(API_GetiSCSITargetPortalAndLuns,
                               L"<GetiSCSITargetPortalAndLuns_OUTPUT><IScsiPortals/></GetiSCSITargetPortalAndLuns_OUTPUT>");
  std::list<IscsiTargetLunDTO> empty;
  // An answer without any LUN element is reported as 0x8000, not as an empty success.
  EXPECT_EQ(none.ProcessTargetLunXML(empty), 0x8000);
  EXPECT_TRUE(empty.empty());
}

// A LUN the provider read without a program names it: the values that program gives are told as
// unknown with its name, the others as read; a LUN without the note is read as ever.
TEST_F(ProviderDocumentsTest, TargetLunsReadWithoutAProgramTellThoseValuesUnknown) {
  // A null missing leaves the MissingProgram element out, which is how a LUN that was read
  // completely looks.
  const auto lunOf = [](const wchar_t* unit, const wchar_t* type, const wchar_t* capacity, const wchar_t* vendor,
                        const wchar_t* missing) {
    return std::wstring(L"<IScsiLuns><IScsiLunInfo_OUTPUT><version>1</version><SCSIUnitNumber>") + unit +
           L"</SCSIUnitNumber><DeviceType>" + type + L"</DeviceType><Capacity>" + capacity +
           L"</Capacity><VendorID>" + vendor + L"</VendorID><ProductID>" + vendor + L"</ProductID>"
           L"<ProductRevision/><DeviceName/><valid>1</valid><VOLUMES/>" +
           (missing ? L"<MissingProgram>" + std::wstring(missing) + L"</MissingProgram>" : L"") +
           L"</IScsiLunInfo_OUTPUT></IScsiLuns>";
  };
  // The first two LUNs carry 18446744073709551615, the largest unsigned 64-bit number, as their
  // capacity, which must not be shown as a size. The third is a normal one with 51200 / 1024 = 50
  // GB.
  const std::wstring doc = L"<GetiSCSITargetPortalAndLuns_OUTPUT>" +
                           lunOf(L"0", L"0", L"18446744073709551615", L"EXAMPLE", L"sg_readcap") +
                           lunOf(L"1", L"10", L"18446744073709551615", L"", L"sg_inq") +
                           lunOf(L"2", L"0", L"51200", L"EXAMPLE", nullptr) + L"</GetiSCSITargetPortalAndLuns_OUTPUT>";
  KSXCIMParser r = Answered(API_GetiSCSITargetPortalAndLuns, doc);
  std::list<IscsiTargetLunDTO> luns;
  ASSERT_EQ(r.ProcessTargetLunXML(luns), 0);
  // Joins the fields with bars so that one comparison covers them all. An empty field shows as two
  // bars side by side.
  const auto shown = [](const IscsiTargetLunDTO& l) {
    return l.LunName + "|" + l.Manufacture + "|" + l.Model + "|" + l.DeviceType + "|" + l.Capacity + "|" + l.BlockSize +
           "|" + l.DeviceName + "|" + l.Status;
  };
  const std::string noInq = "Unknown (sg_inq is missing on the host)";
  // With sg_readcap missing, just the capacity is unknown. With sg_inq missing, everything between
  // the name and the status is, including the block size and the device name, which are otherwise
  // empty here.
  const std::vector<std::string> expected = {
      "LUN 0|EXAMPLE|EXAMPLE|Disk Device|Unknown (sg_readcap is missing on the host)|||Attached",
      "LUN 1|" + noInq + "|" + noInq + "|" + noInq + "|" + noInq + "|" + noInq + "|" + noInq + "|Attached",
      "LUN 2|EXAMPLE|EXAMPLE|Disk Device|50 GB|||Attached",
  };
  // Stops the test on a wrong count, because the loop below steps through the list without
  // checking for its end.
  ASSERT_EQ(luns.size(), expected.size());
  auto lun = luns.begin();
  for (const std::string& e : expected) EXPECT_EQ(shown(*lun++), e);
}

// ---- FCoE statistics -------------------------------------------------------------------------

TEST_F(ProviderDocumentsTest, FcoeStatistics) {
  // Checks how repeated, differently spelled and unrelated counters are handled: names match with
  // letter case, so abtscount is skipped, and RxFCPFrames must not end up in RxFrames.
  KSXCIMParser r = Answered(
      API_GetFCoEDeviceStats,
      L"<GetFCoEDeviceStats_OUTPUT><XML_FCOE_HBA_STATISTICS_OUTPUT><Id>1</Id><RxFCoEFrames>10</RxFCoEFrames>"
      L"<RxFCPFrames>99</RxFCPFrames><TxFCoEBytes>18446744073709551615</TxFCoEBytes><abtscount>5</abtscount>"
      L"<ABTSCount>1</ABTSCount><ABTSCount>2</ABTSCount><LinkFailures>0042</LinkFailures>"
      L"</XML_FCOE_HBA_STATISTICS_OUTPUT></GetFCoEDeviceStats_OUTPUT>");
  _fcoePortStatisticsDTO stats;
  stats.MissingFrames = "kept", stats.NOSCount = "nos";
  _fcoePortStatisticsDTO* p = &stats;
  EXPECT_EQ(r.ProcessFCoEStatistic(p), 0);
  EXPECT_EQ(stats.RxFrames, "10");
  // The largest unsigned 64-bit number has to come through whole, so a signed or a 32-bit type on
  // the way would break it.
  EXPECT_EQ(stats.TxBytes, "18446744073709551615");
  // The element occurs twice and the last one wins.
  EXPECT_EQ(stats.ABTSCount, "2");
  // "0042" comes back as "42", so the counter is read as a number and written out again.
  EXPECT_EQ(stats.LinkFailures, "42");
  // Counters without an element keep what the caller had, so a record used again can still show
  // old values.
  EXPECT_EQ(stats.MissingFrames, "kept");
  EXPECT_EQ(stats.NOSCount, "nos");

  KSXCIMParser bad = Answered(API_GetFCoEDeviceStats, L"<GetFCoEDevice_OUTPUT/>");
  stats.RxFrames = "kept";
  // A response with another root also returns 0, and the counters stay as they were; the result
  // does not tell a caller whether anything was read.
  EXPECT_EQ(bad.ProcessFCoEStatistic(p), 0);
  EXPECT_EQ(stats.RxFrames, "kept");
}

}  // namespace
