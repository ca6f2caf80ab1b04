// Records are filled to the caller's version word, and host.xml's values reach them.
// 64-bit fields of the packed records are copied before comparing: they need not be aligned.
#include <cstring>
#include <vector>

#include "platform/hxapi/tests/sim_fixture.h"

namespace hxtest {
namespace {

using RecordsTest = SimTest;

// The highest byte offset that holds a nonzero byte, plus one.
template <class R>
size_t UsedBytes(const R& r) {
  const auto* b = reinterpret_cast<const uint8_t*>(&r);
  size_t used = 0;
  for (size_t i = 0; i < sizeof r; ++i)
    if (b[i]) used = i + 1;
  return used;
}

struct VersionCase {
  uint32_t version;
  uint32_t expectRc;
  size_t maxBytes;  // nothing at or beyond this offset may be written
  size_t minBytes;  // on success, something at or beyond this offset must be written
};

template <class R>
void CheckVersions(uint32_t (*call)(uint32_t, R*), uint32_t handle,
                   std::initializer_list<VersionCase> cases) {
  for (const VersionCase& c : cases) {
    SCOPED_TRACE(c.version);
    R r{};
    r.version = c.version;
    EXPECT_EQ(call(handle, &r), c.expectRc);
    EXPECT_EQ(r.version, c.version);
    EXPECT_LE(UsedBytes(r), c.maxBytes);
    if (c.expectRc == HXAPI_SUCCESS) {
      EXPECT_GT(UsedBytes(r), c.minBytes);
    }
  }
}

TEST_F(RecordsTest, RecordsAreFilledOnlyUpToTheCallersVersion) {
  Use("default");
  constexpr uint32_t kBad = HXAPI_VERSION_MISMATCH;
  CheckVersions(HxapiGetPhyNic, kCnaPort1,
                {{11, 0, 1344, 1288}, {10, 0, 1288, 956}, {9, 0, 956, 900}, {12, kBad, 4, 0},
                 {0, kBad, 0, 0}, {8, kBad, 4, 0}});
  CheckVersions(HxapiRetrieveLinkStatusEx, kCnaPort1,
                {{3, 0, 660, 600}, {2, 0, 600, 500}, {4, kBad, 4, 0}});
  CheckVersions(HxapiGetQARNNicInfoEx, kCnaPort1,
                {{13, 0, 332, 312}, {12, 0, 312, 300}, {11, kBad, 4, 0}});
  // The management-controller search asks for version 6: through has_extended_vpd (offset 616).
  CheckVersions(HxapiGetFirmwareInfo, kKv1Port1,
                {{11, 0, 836, 620}, {6, 0, 620, 608}, {7, kBad, 4, 0}, {0, kBad, 0, 0}});
}

TEST_F(RecordsTest, ExtendedRecordDescribesPortAndOffloadFunctions) {
  Use("default");
  HX_QARN_ADAPTER_INFO_EX q{};
  q.version = HX_QARN_ADAPTER_INFO_EX_VERSION;
  ASSERT_EQ(HxapiGetQARNNicInfoEx(kCnaPort2, &q), HXAPI_SUCCESS);
  EXPECT_EQ(q.info.bus_no, 5u);
  EXPECT_EQ(q.info.function_no, 1u);
  EXPECT_EQ(q.port_id, 1u);
  EXPECT_EQ(q.uMaxPhyPorts, 2u);
  const uint8_t mac[8] = {0x02, 0xA7, 0xC3, 0x5A, 0x31, 0x14, 0, 0};
  EXPECT_EQ(std::memcmp(q.info.mac_address, mac, 8), 0);
  const uint8_t wwpn[8] = {0x20, 0x00, 0x02, 0xA7, 0xC3, 0x5A, 0x31, 0x16};
  EXPECT_EQ(std::memcmp(q.fcoe_wwn_port_name, wwpn, 8), 0);
  EXPECT_EQ(q.iscsi_mac_addr[5], 0x15);
  EXPECT_STREQ(q.serial_num, "KSHJ7420X9");
  EXPECT_EQ(q.nvram_size, 0x10000u);  // the size of the host's image file
}

// The extended record's MaxSpeed is the library's speed code, as the link-status record's speed,
// not the port's megabits per second.
TEST_F(RecordsTest, MaxSpeedIsTheSpeedCode) {
  const struct {
    const char* speed;
    const char* link;
    uint32_t code;
  } cases[] = {{"10", "up", 1},   {"100", "up", 2},    {"1000", "up", 3},   {"2500", "up", 4},
               {"10000", "up", 5}, {"10000", "down", 5}, {"25000", "up", 0}, {"0", "up", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.speed);
    UseXml(std::string(R"(<host><adapter nicType="5" bus="9"><port link=")") + c.link + R"(" speed=")" + c.speed +
           R"("><function mac="02:00:00:00:00:09"/></port></adapter></host>)");
    HX_QARN_ADAPTER_INFO_EX q{};
    q.version = HX_QARN_ADAPTER_INFO_EX_VERSION;
    ASSERT_EQ(HxapiGetQARNNicInfoEx(0x1010, &q), HXAPI_SUCCESS);
    EXPECT_EQ(q.MaxSpeed, c.code);
  }
}

TEST_F(RecordsTest, HostXmlValuesReachEveryRecordThatHasTheField) {
  Use("default");
  HX_GENERAL_STATISTICS_EX g{};
  HX_ETHERNET_STATISTICS_EX e{};
  g.version = e.version = HX_STATISTICS_EX_VERSION;
  ASSERT_EQ(HxapiGetNicStatisticsV3(kCnaPort1, &g, &e), HXAPI_SUCCESS);
  EXPECT_EQ(uint64_t{g.xmit_ok}, 73112004u);
  EXPECT_EQ(uint64_t{g.rcv_crc_error}, 2u);
  HX_GENERAL_STATISTICS64 g64{};
  HX_ETHERNET_STATISTICS64 e64{};
  ASSERT_EQ(HxapiGetNicStatistics64Ex(kCnaPort1, &g64, &e64), HXAPI_SUCCESS);
  EXPECT_EQ(uint64_t{g64.xmit_ok}, 73112004u);
  HX_QARN_STATISTICS_EX q{};
  q.version = HX_QARN_STATISTICS_EX_VERSION;
  ASSERT_EQ(HxapiGetQARNNicStatisticsEx(kCnaPort1, &q), HXAPI_SUCCESS);
  uint64_t in = 0;
  std::memcpy(&in, reinterpret_cast<const uint8_t*>(&q) + 24, 8);
  EXPECT_EQ(in, 102938475610u);
  EXPECT_EQ(uint64_t{q.xonPauseFramesReceived}, 14u);

  HX_FW_INFO_Q293 fw{};
  fw.version = HX_FW_INFO_Q293_VERSION;
  ASSERT_EQ(HxapiGetQ293FwInfo(kCnaPort1, &fw), HXAPI_SUCCESS);
  EXPECT_STREQ(fw.bc1_ver, "7.10.1");
  EXPECT_STREQ(fw.fcoe_boot, "7.10.3");
  EXPECT_EQ(fw.vpd.vpd_r.data[0], 0x82);  // the VPD image starts with its identifier tag
  EXPECT_EQ(fw.has_extended_vpd, 1u);
  HX_FW_INFO_Q472 q472{};
  q472.version = HX_FW_INFO_Q472_VERSION;
  EXPECT_EQ(HxapiGetQ472FwInfo(kCnaPort1, &q472), HXAPI_NOT_SUPPORTED);  // another family
  ASSERT_EQ(HxapiGetQ472FwInfo(kKv2Port1, &q472), HXAPI_SUCCESS);
  EXPECT_STREQ(q472.iscsi, "6.4.3");
  HX_FW_INFO f2{};
  f2.version = HX_FW_INFO_VERSION;
  EXPECT_EQ(HxapiGetFirmwareInfo(kKv2Port1, &f2), HXAPI_FW_INFO_NOT_AVAILABLE);
  ASSERT_EQ(HxapiGetFirmwareInfo(kKv1Port1, &f2), HXAPI_SUCCESS);
  EXPECT_STREQ(f2.mgmt_ver, "QARN ASF v2.17");

  HX_LLDP_PARAMS l{};
  l.version = HX_LLDP_PARAMS_VERSION;
  ASSERT_EQ(HxapiGetLldpParams(kCnaPort1, &l), HXAPI_SUCCESS);
  // Chassis ID TLV (type 1, length 7, subtype 4 MAC) in network order inside host-order words.
  EXPECT_EQ(l.remote_chassis_id[0], 0x02070402u);
  EXPECT_EQ(l.remote_chassis_id[1], 0xA7D1C28Au);
  EXPECT_EQ(l.remote_chassis_id[2], 0u);
  EXPECT_EQ(l.remote_port_id[0], 0x04090554u);  // type 2, length 9, subtype 5 name, "T"
  EXPECT_EQ(l.remote_port_id[1], 0x65312F30u);  // "e1/0"
  EXPECT_EQ(l.config.msg_tx_interval, 30u);
}

TEST_F(RecordsTest, RecordQualifiedSetsOverrideOnlyTheirRecord) {
  UseXml(R"(<host><adapter nicType="5" bus="9">
      <port link="up" speed="10000">
        <set record="HX_LINK_STATUS_EX" field="mtu" value="4000"/>
        <function mac="02:00:00:00:00:09" mtu="1500">
          <values link_status="0"/>
        </function>
      </port></adapter></host>)");
  HX_LINK_STATUS_EX ls{};
  ls.version = HX_LINK_STATUS_EX_VERSION;
  ASSERT_EQ(HxapiRetrieveLinkStatusEx(0x1010, &ls), HXAPI_SUCCESS);
  EXPECT_EQ(ls.mtu, 4000u);
  HX_ADAPTER_INFO_EX ai{};
  ai.version = HX_ADAPTER_INFO_EX_VERSION;
  ASSERT_EQ(HxapiGetPhyNic(0x1010, &ai), HXAPI_SUCCESS);
  EXPECT_EQ(ai.mtu, 1500u);
  EXPECT_EQ(ai.link_status, 0u);  // the unqualified value reaches the adapter record
  EXPECT_EQ(ls.status.link_status, 1u);  // the link record's field is status.link_status
}

}  // namespace
}  // namespace hxtest
