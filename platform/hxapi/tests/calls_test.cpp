// The simulated library's calls as the product uses them: enumeration, handle checks, size-first
// answers, scripted answers and the call log.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/hxapi/tests/sim_fixture.h"

namespace hxtest {
namespace {

// The defaulted comparison lets a test compare a whole log as one vector, so order, handles and
// result codes all count.
struct LogLine {
  std::string call;
  uint32_t handle;
  uint32_t result;
  bool operator==(const LogLine&) const = default;
};

std::vector<LogLine> ReadLog() {
  std::vector<LogLine> out;
  for (uint32_t i = 0; i < hxsim_log_count(); ++i) {
    char name[64];
    uint32_t h = 0, r = 0;
    EXPECT_EQ(hxsim_log_entry(i, name, sizeof name, &h, &r), 0);
    out.push_back({name, h, r});
  }
  return out;
}

// The version must be in the record before the call, because the library reads it from there. A
// caller that passes no rc does not learn of a failure except through the fields it checks.
HX_ADAPTER_INFO_EX AdapterRecord(uint32_t handle, uint32_t* rc = nullptr) {
  HX_ADAPTER_INFO_EX r{};
  r.version = HX_ADAPTER_INFO_EX_VERSION;
  const uint32_t code = HxapiGetPhyNic(handle, &r);
  if (rc) *rc = code;
  return r;
}

// A literal with its embedded zero bytes (the trailing one of the literal is not part of it).
template <size_t N>
std::string Bytes(const char (&text)[N]) {
  // N counts the literal's own terminator, so Bytes("3\0") has N = 3 and gives the two bytes '3'
  // and 0. Building the string from a plain pointer would stop at the first zero.
  return std::string(text, N - 1);
}

using CallsTest = SimTest;

TEST_F(CallsTest, EnumeratesTheDefaultHostLikeTheProvider) {
  Use("default");
  uint32_t count = 0;
  ASSERT_EQ(HxapiGetNumPhyNicEx(&count), HXAPI_SUCCESS);
  ASSERT_EQ(count, 6u);
  std::vector<uint32_t> handles(count);
  ASSERT_EQ(HxapiGetAllPhyNicHandles(handles.data(), count), HXAPI_SUCCESS);
  // Only the ports' own handles are listed: the storage functions 0x1061 and 0x1062, which the
  // port 2 row below names as its partners, are absent.
  EXPECT_EQ(handles, (std::vector<uint32_t>{0x1010, 0x1020, 0x1030, 0x1040, 0x1050, 0x1060}));

  // A port's row names its storage partners, or 0 for none; a storage function's row repeats its
  // own handle in the column of its kind.
  struct Row {
    uint32_t handle, nicType, bus, device, function, iscsi, fcoe;
    const char* service;
    const char* mac;
  };
  const Row rows[] = {
      {kKv1Port1, 2, 2, 0, 0, 0, 0, "vyx1nd", "02A7C3101601"},
      {kKv2Port1, 4, 3, 0, 0, kKv2Iscsi1, 0, "vyx2nd", "02A7C3201610"},
      {kKv2Iscsi1, 4, 3, 0, 0, kKv2Iscsi1, 0, "vyx2i", "02A7C3201611"},
      {kCnaPort2, 5, 5, 0, 1, 0x1061, 0x1062, "vyx2nd", "02A7C35A3114"},
      {kCnaFcoe1, 5, 5, 0, 0, 0, kCnaFcoe1, "vyx2fc_eth4", "02A7C35A3112"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.handle);
    // Starts at a value other than success, so a code that was never stored cannot pass the check.
    uint32_t rc = 1;
    const HX_ADAPTER_INFO_EX r = AdapterRecord(row.handle, &rc);
    ASSERT_EQ(rc, HXAPI_SUCCESS);
    EXPECT_EQ(r.version, HX_ADAPTER_INFO_EX_VERSION);
    EXPECT_EQ(r.info.handle, row.handle);
    EXPECT_EQ(r.info.nic_type, row.nicType);
    EXPECT_EQ(r.bus_no, row.bus);
    EXPECT_EQ(r.device_no, row.device);
    EXPECT_EQ(r.function_no, row.function);
    EXPECT_EQ(r.iscsi_handle, row.iscsi);
    EXPECT_EQ(r.fcoe_handle, row.fcoe);
    EXPECT_STREQ(r.info.permanent_mac_addr, row.mac);
    EXPECT_EQ(r.vendor_id, HX_PCI_VENDOR_NIC_MAKER);
    char name[HX_SERVICE_NAME_SIZE];
    ASSERT_EQ(HxapiGetServiceName(row.handle, name, sizeof name), HXAPI_SUCCESS);
    EXPECT_STREQ(name, row.service);
  }
  // The OEM adapter carries the utility maker's subsystem vendor ID.
  EXPECT_EQ(AdapterRecord(kCnaPort1).subsystem_vendor_id, HX_PCI_SUBSYS_VENDOR_UTILITY_MAKER);
  EXPECT_EQ(AdapterRecord(kCnaPort1).subsystem_id, 0x5A31u);
  // Only the function that carries the management firmware says so.
  EXPECT_EQ(AdapterRecord(kKv1Port1).flags & HX_ADAPTER_FLAG_MGMT_FW, HX_ADAPTER_FLAG_MGMT_FW);
  EXPECT_EQ(AdapterRecord(kKv1Port2).flags & HX_ADAPTER_FLAG_MGMT_FW, 0u);
}

TEST_F(CallsTest, PhysicalNicListCarriesTheHandlesAtBytesFourToSeven) {
  Use("default");
  std::vector<HX_ADAPTER_INFO> list(6);
  ASSERT_EQ(HxapiGetAllPhyNic(list.data(), 6), HXAPI_SUCCESS);
  uint32_t h = 0;
  // Reads the raw bytes instead of the named field, so that a change of the record's layout fails
  // here even if the field still works. Index 4 is the fifth port of the list.
  std::memcpy(&h, reinterpret_cast<const uint8_t*>(&list[4]) + 4, 4);
  EXPECT_EQ(h, kCnaPort1);
  std::vector<uint32_t> small(2);
  // Two slots for six ports must be refused, not filled with the first two handles.
  EXPECT_EQ(HxapiGetAllPhyNicHandles(small.data(), 2), HXAPI_BUFFER_TOO_SMALL);
}

TEST_F(CallsTest, HandleZeroAndUnknownHandlesAreRefused) {
  Use("default");
  HX_ADAPTER_INFO_EX info{};
  HX_QARN_ADAPTER_INFO_EX qinfo{};
  HX_LINK_STATUS_EX link{};
  HX_XRB_PARAMS xrb{};
  char name[HX_SERVICE_NAME_SIZE];
  uint32_t size = 0;
  // 0x1011 lies right beside the existing 0x1010, so a lookup that rounds to the port would
  // wrongly accept it; the other two are the ends of the range.
  for (uint32_t handle : {0u, 0x1011u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(handle);
    // Every record gets its version first, so that the handle is the reason for the refusal and
    // not a version mismatch.
    info.version = 11;
    qinfo.version = 13;
    link.version = 3;
    xrb.version = 3;
    EXPECT_EQ(HxapiGetPhyNic(handle, &info), HXAPI_INVALID_HANDLE);
    EXPECT_EQ(HxapiGetQARNNicInfoEx(handle, &qinfo), HXAPI_INVALID_HANDLE);
    EXPECT_EQ(HxapiRetrieveLinkStatusEx(handle, &link), HXAPI_INVALID_HANDLE);
    EXPECT_EQ(HxapiGetServiceName(handle, name, sizeof name), HXAPI_INVALID_HANDLE);
    // This has the form of a size query, which must check the handle before it answers a size.
    EXPECT_EQ(HxapiGetExtVPD(handle, nullptr, &size), HXAPI_INVALID_HANDLE);
    EXPECT_EQ(HxapiGetXRBParams(handle, &xrb), HXAPI_INVALID_HANDLE);
    EXPECT_EQ(HxapiSetXRBParams(handle, &xrb), HXAPI_INVALID_HANDLE);
    EXPECT_EQ(HxapiInitDiag(handle), HXAPI_INVALID_HANDLE);
    EXPECT_EQ(info.info.nic_type, 0u);  // nothing was written
  }
}

TEST_F(CallsTest, CallsBeforeInitializeAreRefusedButTheVersionIsNot) {
  // Loading a host after the reset does not initialize the library, which is the state the first
  // call below needs.
  hxsim_reset();
  ASSERT_EQ(hxsim_load_host(HostPath("default").c_str()), 0);
  uint32_t count = 7, major = 0, minor = 0, build = 0;
  EXPECT_EQ(HxapiGetNumPhyNicEx(&count), HXAPI_NOT_INITIALIZED);
  EXPECT_EQ(HxapiGetVersion(&major, &minor, &build), HXAPI_SUCCESS);
  // Packs the three parts into one number: 6 * 10000 + 23 * 100 + 6 = 62306.
  EXPECT_EQ(major * 10000 + minor * 100 + build, 62306u);
  ASSERT_EQ(HxapiInitializeEx(0), HXAPI_SUCCESS);
  EXPECT_EQ(HxapiGetNumPhyNicEx(&count), HXAPI_SUCCESS);
  // One call undoes the one HxapiInitializeEx above, after which the same query is refused again.
  EXPECT_EQ(HxapiUninitialize(), HXAPI_SUCCESS);
  EXPECT_EQ(HxapiGetNumPhyNicEx(&count), HXAPI_NOT_INITIALIZED);
}

TEST_F(CallsTest, HostCanOverrideTheLibraryVersion) {
  // Only the last part differs from the 62306 that the default host answers, so the check of v[2]
  // is the one that proves the override.
  UseXml(R"(<host><library version="6.23.5"/></host>)");
  uint32_t v[3] = {};
  ASSERT_EQ(HxapiGetVersion(&v[0], &v[1], &v[2]), HXAPI_SUCCESS);
  EXPECT_EQ(v[0], 6u);
  EXPECT_EQ(v[1], 23u);
  EXPECT_EQ(v[2], 5u);
}

// Runs three calls of different signatures through one protocol: ask with a null buffer, offer one
// byte too few, then offer exactly enough.
TEST_F(CallsTest, SizeFirstCallsAnswerTheSizeThenFill) {
  Use("default");
  struct Case {
    const char* what;
    std::function<uint32_t(void*, uint32_t*)> call;
    std::string expected;
  };
  // Each lambda fixes the handle and extra arguments, leaving just buffer and size. Text lists end
  // with an empty string: the gateway takes 12 characters, its own zero and the closing one, 14
  // bytes in all.
  const std::vector<Case> cases = {
      {"ext vpd", [](void* b, uint32_t* s) { return HxapiGetExtVPD(kCnaPort1, static_cast<uint8_t*>(b), s); },
       std::string("\x00\x11\x22\x33\x44\x55\x66\x77", 8)},
      {"gateways", [](void* b, uint32_t* s) { return HxapiGetIpAddrInfo(kKv1Port1, HX_IP_ADDR_GATEWAY, static_cast<char*>(b), s); },
       std::string("192.168.10.1\0\0", 14)},
      {"param list", [](void* b, uint32_t* s) { return HxapiGetQarnNicParamList(kKv1Port1, static_cast<char*>(b), s); },
       Bytes("SpeedDuplex\0FlowControl\0NetworkAddress\0\0")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    uint32_t size = 0;
    ASSERT_EQ(c.call(nullptr, &size), HXAPI_SUCCESS);
    ASSERT_EQ(size, c.expected.size());
    std::string small(size - 1, '\x5A');
    // Goes in as the capacity and must come back as the size needed, so that a caller can retry
    // without asking again.
    uint32_t smallSize = size - 1;
    EXPECT_EQ(c.call(small.data(), &smallSize), HXAPI_BUFFER_TOO_SMALL);
    EXPECT_EQ(smallSize, size);
    EXPECT_EQ(small, std::string(size - 1, '\x5A'));  // nothing written into a short buffer
    // Four marked bytes follow the offered size. The call is told only of `size`, so a write past
    // it changes a mark without leaving the buffer.
    std::string buf(size + 4, '\x5A');
    uint32_t bufSize = size;
    ASSERT_EQ(c.call(buf.data(), &bufSize), HXAPI_SUCCESS);
    EXPECT_EQ(buf.substr(0, size), c.expected);
    EXPECT_EQ(buf.substr(size), std::string(4, '\x5A'));  // nothing beyond the size
    EXPECT_EQ(c.call(buf.data(), nullptr), HXAPI_INVALID_PARAMETER);
  }
}

// The three texts of one parameter, read size first as the product reads them.
struct ParamTexts {
  std::string value, description, enumeration;
};
// The first call passes null buffers to learn the three sizes, the second passes them back as
// capacities. The sizes count the closing zeros, so the returned strings hold them too. The 'x'
// filling makes a byte the library did not write show up in a comparison.
ParamTexts ReadParam(uint32_t handle, const char* name) {
  uint32_t sizes[3] = {};
  EXPECT_EQ(HxapiGetQarnNicParamInfo(handle, name, nullptr, &sizes[0], nullptr, &sizes[1], nullptr, &sizes[2]),
            HXAPI_SUCCESS);
  ParamTexts t{std::string(sizes[0], 'x'), std::string(sizes[1], 'x'), std::string(sizes[2], 'x')};
  EXPECT_EQ(HxapiGetQarnNicParamInfo(handle, name, t.value.data(), &sizes[0], t.description.data(), &sizes[1],
                                     t.enumeration.data(), &sizes[2]),
            HXAPI_SUCCESS);
  return t;
}

// The description is key/value strings ended by an empty key, the enumeration value/name strings
// ended by an empty value: byte for byte what the default host declares.
TEST_F(CallsTest, ParamInfoAnswersDriverDescriptionAndEnumerationTexts) {
  Use("default");
  // Literals are split where a digit follows a zero byte: unsplit, "\03" would be read as one
  // octal escape with the value 3, not as a zero and the character '3'. A parameter without an
  // enumeration answers a single zero byte, written Bytes("\0").
  const struct {
    uint32_t handle;
    const char* name;
    std::string value, description, enumeration;
  } cases[] = {
      {kKv1Port1, "FlowControl", Bytes("3\0"),
       Bytes("ParamDesc\0Flow control\0Type\0enum\0Default\0" "3\0\0"),
       Bytes("0\0Disabled\0" "1\0Rx\0" "2\0Tx\0" "3\0Rx and Tx\0\0")},
      {kKv1Port1, "NetworkAddress", Bytes("02A7C31016FF\0"),
       Bytes("ParamDesc\0Locally administered address\0Type\0edit\0Default\0\0Optional\0" "1\0"
             "LimitText\0" "12\0UpperCase\0" "1\0\0"),
       Bytes("\0")},
      {kCnaPort1, "TxPowerOffset", Bytes("-2\0"),
       Bytes("ParamDesc\0Transmit power offset (dB)\0Type\0long\0Default\0" "0\0Min\0-8\0Max\0" "8\0\0"),
       Bytes("\0")},
      {kCnaPort1, "RssProcessorMask", Bytes("0xf\0"),
       Bytes("ParamDesc\0RSS processor mask\0Type\0dword\0Default\0" "0xff\0Min\0" "0x1\0Max\0"
             "0xffff\0Base\0" "16\0\0"),
       Bytes("\0")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ParamTexts t = ReadParam(c.handle, c.name);
    EXPECT_EQ(t.value, c.value);
    EXPECT_EQ(t.description, c.description);
    EXPECT_EQ(t.enumeration, c.enumeration);
  }
}

TEST_F(CallsTest, ParamWritesAreKeptAndNoValueFallsBackToTheDefault) {
  Use("default");
  uint32_t vs = 0, ds = 0;
  ASSERT_EQ(HxapiGetQarnNicParamInfo(kKv1Port1, "FlowControl", nullptr, &vs, nullptr, &ds, nullptr,
                                     nullptr),
            HXAPI_SUCCESS);  // parts not asked for are left alone
  // The value "3" and its closing zero.
  EXPECT_EQ(vs, 2u);
  ASSERT_EQ(HxapiSetQarnNicParam2(kKv1Port1, "FlowControl", "1"), HXAPI_SUCCESS);
  EXPECT_EQ(ReadParam(kKv1Port1, "FlowControl").value, Bytes("1\0"));
  EXPECT_EQ(HxapiGetQarnNicParamInfo(kKv1Port2, "FlowControl", nullptr, &vs, nullptr, nullptr, nullptr,
                                     nullptr),
            HXAPI_INVALID_PARAMETER);  // not a parameter of that port
  // A null value drops to the parameter's default, which is empty for this one, and not back to
  // the address that the host declares as its current value.
  ASSERT_EQ(HxapiSetQarnNicParam2(kKv1Port1, "NetworkAddress", nullptr), HXAPI_SUCCESS);
  EXPECT_EQ(ReadParam(kKv1Port1, "NetworkAddress").value, Bytes("\0"));
  EXPECT_EQ(HxapiSetQarnNicParam2(kKv1Port1, "NoSuchParam", "1"), HXAPI_INVALID_PARAMETER);
}

TEST_F(CallsTest, ScriptedBusyAnswersThenSuccessAppearInTheLog) {
  Use("default");
  // The handle's own script covers two calls and the one for handle 0, which matches any handle,
  // covers one more. So the first three calls below are scripted and the fourth reaches the real
  // body.
  hxsim_script_answer("HxapiGetASFTable", kKv1Port1, 2, HXAPI_BUSY_EEPROM);
  hxsim_script_answer("HxapiGetASFTable", 0, 1, HXAPI_BUSY_LOCKED);
  HX_ASF_TABLE t{};
  t.version = HX_ASF_TABLE_VERSION;
  EXPECT_EQ(HxapiGetASFTable(kKv1Port1, &t), HXAPI_BUSY_EEPROM);
  EXPECT_EQ(HxapiGetASFTable(kKv1Port1, &t), HXAPI_BUSY_EEPROM);
  EXPECT_EQ(t.smbusAddr, 0u);  // a scripted answer does not act
  EXPECT_EQ(HxapiGetASFTable(kKv1Port1, &t), HXAPI_BUSY_LOCKED);
  EXPECT_EQ(HxapiGetASFTable(kKv1Port1, &t), HXAPI_SUCCESS);
  EXPECT_EQ(t.smbusAddr, 0x64u);
  EXPECT_EQ(HxapiGetASFTable(kKv2Port1, &t), HXAPI_NO_ASF_TABLE);  // no ASF firmware there
  // Scripted and refused calls are logged like successful ones, and the answer scripted for handle
  // 0 appears under the handle that was called. The whole log is compared, so Use must leave no
  // entries of its own in it.
  const std::vector<LogLine> expected = {
      {"HxapiGetASFTable", kKv1Port1, 38}, {"HxapiGetASFTable", kKv1Port1, 38},
      {"HxapiGetASFTable", kKv1Port1, 79}, {"HxapiGetASFTable", kKv1Port1, 0},
      {"HxapiGetASFTable", kKv2Port1, 57}};
  EXPECT_EQ(ReadLog(), expected);
  hxsim_log_clear();
  EXPECT_EQ(hxsim_log_count(), 0u);
}

TEST_F(CallsTest, ScriptedErrorOnOneHandleLeavesTheOthersAlone) {
  Use("default");
  // The code must come back unchanged, for this handle and for one call only; the second read of
  // the same port succeeds.
  hxsim_script_answer("HxapiGetPhyNic", kCnaPort2, 1, 1234);
  uint32_t rc = 0;
  AdapterRecord(kCnaPort1, &rc);
  EXPECT_EQ(rc, HXAPI_SUCCESS);
  AdapterRecord(kCnaPort2, &rc);
  EXPECT_EQ(rc, 1234u);
  AdapterRecord(kCnaPort2, &rc);
  EXPECT_EQ(rc, HXAPI_SUCCESS);
}

TEST_F(CallsTest, ScriptedSizeOverridesTheSizeFirstAnswer) {
  Use("default");
  hxsim_script_size("HxapiGetIscsiCfg", 0, 1024);
  // Starts at a value other than the scripted 1024, so the answer must have been written by the
  // call. The script's handle 0 makes it apply to kCnaPort1.
  uint32_t size = 2048;
  ASSERT_EQ(HxapiGetIscsiCfg(kCnaPort1, nullptr, &size), HXAPI_SUCCESS);
  EXPECT_EQ(size, 1024u);
}

TEST_F(CallsTest, HostXmlScriptSectionScriptsTheLibrary) {
  UseXml(R"(<host>
    <adapter nicType="2" bus="1"><port><function mac="02:00:00:00:00:01"/></port></adapter>
    <script>
      <answer call="HxapiGetNumPhyNicEx" times="3" code="63"/>
      <size call="HxapiGetQarnNicParamList" handle="0x1010" size="100"/>
    </script></host>)");
  uint32_t count = 0;
  // Code 63 is HXAPI_BUSY_DIAG. The three scripted answers are used up here, so the next call
  // counts the host's single port.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(HxapiGetNumPhyNicEx(&count), HXAPI_BUSY_DIAG);
  EXPECT_EQ(HxapiGetNumPhyNicEx(&count), HXAPI_SUCCESS);
  EXPECT_EQ(count, 1u);
  uint32_t size = 0;
  ASSERT_EQ(HxapiGetQarnNicParamList(0x1010, nullptr, &size), HXAPI_SUCCESS);
  EXPECT_EQ(size, 100u);
}

// A held call waits without the library's lock: other calls go on until the test lets it go.
TEST_F(CallsTest, DelayedCallsWaitWhileOthersGoOn) {
  // The delay from the host file is good for one call and is used up by the first test call, so it
  // does not mix with the hold scripted afterwards.
  UseXml(R"(<host>
    <adapter nicType="2" bus="1"><port><function mac="02:00:00:00:00:01"/></port></adapter>
    <script><delay call="HxapiTestEEPROMEx" times="1" ms="1"/></script></host>)");
  EXPECT_EQ(HxapiTestEEPROMEx(0x1010), HXAPI_SUCCESS);  // waited its millisecond
  hxsim_script_delay("HxapiTestEEPROMEx", 0, 1, HXSIM_HOLD);
  // Any value that is not a real answer will do: while it stands, the call has not returned.
  uint32_t held = ~0u;
  std::thread caller([&] { held = HxapiTestEEPROMEx(0x1010); });
  // Without this wait the main thread could run on before the caller reaches its delay, and the
  // count below would prove nothing.
  ASSERT_EQ(hxsim_wait_delayed(1, 10000), 1u);
  uint32_t count = 0;
  EXPECT_EQ(HxapiGetNumPhyNicEx(&count), HXAPI_SUCCESS);
  EXPECT_EQ(held, ~0u);
  hxsim_release_delays();
  caller.join();
  EXPECT_EQ(held, HXAPI_SUCCESS);
  // Asking for zero waiting calls returns at once and just reports the number, which must be back
  // to 0 after the release.
  EXPECT_EQ(hxsim_wait_delayed(0, 0), 0u);
  const std::string bad = dir_ + "/bad.xml";
  // A delay without ms must make the whole host fail to load, and the error text must name what is
  // lacking.
  std::ofstream(bad) << R"(<host><script><delay call="HxapiTestEEPROMEx"/></script></host>)";
  EXPECT_EQ(hxsim_load_host(bad.c_str()), -1);
  EXPECT_NE(std::string(hxsim_last_error()).find("<delay> needs ms"), std::string::npos);
}

TEST_F(CallsTest, WrittenSettingsAreReadBackAndValidated) {
  Use("default");
  HX_XRB_PARAMS x{};
  x.version = HX_XRB_PARAMS_VERSION;
  ASSERT_EQ(HxapiGetXRBParams(kCnaPort1, &x), HXAPI_SUCCESS);
  EXPECT_EQ(x.xrb_enable, 1u);
  // The record was read first, so the fields not touched here go back with the values the library
  // gave.
  x.vlan_enable = 1;
  x.vlan_id = 300;
  ASSERT_EQ(HxapiSetXRBParams(kCnaPort1, &x), HXAPI_SUCCESS);
  HX_XRB_PARAMS back{};
  back.version = HX_XRB_PARAMS_VERSION;
  ASSERT_EQ(HxapiGetXRBParams(kCnaPort1, &back), HXAPI_SUCCESS);
  EXPECT_EQ(back.vlan_id, 300u);
  HX_XRB_PARAMS other{};
  other.version = HX_XRB_PARAMS_VERSION;
  ASSERT_EQ(HxapiGetXRBParams(kCnaPort2, &other), HXAPI_SUCCESS);
  EXPECT_EQ(other.vlan_id, 0u);  // the other port keeps its own settings
  // The same handle and data were accepted above, which leaves the changed version as the only
  // cause of the refusal.
  x.version = 2;
  EXPECT_EQ(HxapiSetXRBParams(kCnaPort1, &x), HXAPI_VERSION_MISMATCH);
}

TEST_F(CallsTest, DcbxConfigurationWriteChangesOnlyTheConfigurationPart) {
  Use("default");
  HX_DCBX_PARAMS p{};
  p.version = HX_DCBX_PARAMS_VERSION;
  ASSERT_EQ(HxapiGetDcbxParams(kCnaPort1, &p), HXAPI_SUCCESS);
  EXPECT_EQ(p.dcbx_frames_sent, 4521u);  // from host.xml
  EXPECT_EQ(uint64_t{p.pfc_frames_sent}, 120u);
  p.config.admin_pfc_bitmap = 0x30;
  // The call takes the full record but is meant for its config part; the counters read back must
  // still be those of the host.
  ASSERT_EQ(HxapiSetDcbxCfgParams(kCnaPort1, &p), HXAPI_SUCCESS);
  HX_DCBX_PARAMS back{};
  back.version = HX_DCBX_PARAMS_VERSION;
  ASSERT_EQ(HxapiGetDcbxParams(kCnaPort1, &back), HXAPI_SUCCESS);
  EXPECT_EQ(back.config.admin_pfc_bitmap, 0x30u);
  EXPECT_EQ(back.dcbx_frames_sent, 4521u);
  HX_DCBX_PARAMS kv1{};
  kv1.version = HX_DCBX_PARAMS_VERSION;
  // The handle is valid, so the answer is that the port lacks the feature and not that the handle
  // is unknown.
  EXPECT_EQ(HxapiGetDcbxParams(kKv1Port1, &kv1), HXAPI_NOT_SUPPORTED);
}

TEST_F(CallsTest, SriovVirtualFunctionsFollowTheSetting) {
  Use("default");
  ASSERT_EQ(HxapiSetSRIOVforSF(kCnaPort1, 1, 3), HXAPI_SUCCESS);
  uint32_t enable = 0, vfs = 0;
  ASSERT_EQ(HxapiGetSRIOVforSF(kCnaPort1, &enable, &vfs), HXAPI_SUCCESS);
  EXPECT_EQ(enable, 1u);
  EXPECT_EQ(vfs, 3u);
  // More records are offered than there are virtual functions. The count goes in as 8 and comes
  // back as 3.
  std::vector<HX_SRIOV_VF_INFO> info(8);
  // Each record of the array carries its own version, so setting it on the first alone would not
  // do.
  for (auto& r : info) r.version = HX_SRIOV_VERSION;
  uint32_t count = 8;
  ASSERT_EQ(HxapiGetSRIOVVFInfo(kCnaPort1, &count, info.data()), HXAPI_SUCCESS);
  EXPECT_EQ(count, 3u);
  // The relative IDs count from 0, so the third and last function has ID 2.
  EXPECT_EQ(info[2].vf_header.relative_vf_id, 2u);
  EXPECT_EQ(info[3].bus_no, 0u);  // records beyond the filled ones stay as offered
  HX_SRIOV_SWITCH_STATS sw{};
  sw.version = HX_SRIOV_VERSION;
  // Offers room for two of the three functions; the active count expected below is then 2.
  std::vector<HX_SRIOV_VF_STATS> stats(2);
  for (auto& r : stats) r.version = HX_SRIOV_VERSION;
  ASSERT_EQ(HxapiGetSRIOVVFStats(kCnaPort1, &sw, 2, stats.data()), HXAPI_SUCCESS);
  EXPECT_EQ(sw.num_of_active_vfs, 2u);
}

TEST_F(CallsTest, DeviceEnableStateShowsInDriverLoaded) {
  // The two functions sit on one port but have different PCI numbers, so they get separate
  // handles, 0x1010 and 0x1020. One starts enabled and the other disabled.
  UseXml(R"(<host><adapter nicType="4" bus="2"><port link="up" speed="1000">
      <function mac="02:00:00:00:00:01"/><function pci="1" mac="02:00:00:00:00:02" enabled="no"/>
      </port></adapter></host>)");
  auto loaded = [](uint32_t h) {
    HX_LINK_STATUS_EX ls{};
    ls.version = HX_LINK_STATUS_EX_VERSION;
    EXPECT_EQ(HxapiRetrieveLinkStatusEx(h, &ls), HXAPI_SUCCESS);
    return ls.driver_loaded;
  };
  EXPECT_EQ(loaded(0x1010), 1u);
  EXPECT_EQ(loaded(0x1020), 0u);
  // State 0 disables and 2 restarts, so both functions change sides here. State 3 is out of range
  // and is refused below.
  ASSERT_EQ(HxapiEnableDevice(0x1010, 0), HXAPI_SUCCESS);
  ASSERT_EQ(HxapiEnableDevice(0x1020, 2), HXAPI_SUCCESS);  // a restart brings it back
  EXPECT_EQ(loaded(0x1010), 0u);
  EXPECT_EQ(loaded(0x1020), 1u);
  EXPECT_EQ(HxapiEnableDevice(0x1010, 3), HXAPI_INVALID_PARAMETER);
}

TEST_F(CallsTest, CallsFromSeveralThreadsAreEachAnsweredAndLogged) {
  Use("default");
  // Ten busy answers are shared by 200 calls. Whichever threads draw them, the total must be ten:
  // more would mean an answer given twice, fewer one lost.
  hxsim_script_answer("HxapiGetPhyNic", kCnaPort1, 10, HXAPI_BUSY_DRIVER);
  std::vector<std::thread> threads;
  // One slot for each thread, sized before they start, so the counters need no lock.
  std::vector<int> busy(4, 0);
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t, &busy] {
      for (int i = 0; i < 50; ++i) {
        uint32_t rc = 0;
        const HX_ADAPTER_INFO_EX r = AdapterRecord(kCnaPort1, &rc);
        // A wrong answer adds 1000 and not 1, so it breaks the total of 10 checked after the join
        // instead of passing for a busy one.
        if (rc == HXAPI_BUSY_DRIVER) ++busy[t];
        else if (rc != HXAPI_SUCCESS || r.bus_no != 5) busy[t] += 1000;  // a wrong answer
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(busy[0] + busy[1] + busy[2] + busy[3], 10);  // each scripted answer given once
  // Four threads of 50 calls each: the lock in Sim::Call must not lose an entry.
  EXPECT_EQ(hxsim_log_count(), 200u);
}

// A server calls the library for its whole life: the log keeps the latest calls, not every one.
TEST_F(CallsTest, CallLogStaysBoundedAndKeepsTheLatestCalls) {
  Use("default");
  // Must match Sim::kLogKeep, 65536, or the counts below no longer fit.
  const uint32_t keep = 1u << 16;
  // Fills the log to exactly twice the kept number, the most it can hold. The handle serves as a
  // running number that later shows which entries are left.
  for (uint32_t i = 0; i < 2 * keep; ++i) hxsim_stand_in_call("Old", i, 0);
  EXPECT_EQ(hxsim_log_count(), 2 * keep);
  // This call finds 131072 entries, drops the oldest 65536 and then adds itself, leaving 65537.
  // The first entry left is therefore the one numbered 65536, and the new one is at index 65536.
  hxsim_stand_in_call("Latest", 7, 3);
  EXPECT_EQ(hxsim_log_count(), keep + 1);
  char name[16];
  uint32_t handle = 0, result = 0;
  ASSERT_EQ(hxsim_log_entry(0, name, sizeof name, &handle, &result), 0);
  EXPECT_EQ(std::string(name), "Old");
  EXPECT_EQ(handle, keep);  // the oldest half went
  ASSERT_EQ(hxsim_log_entry(keep, name, sizeof name, &handle, &result), 0);
  EXPECT_EQ(std::string(name), "Latest");
  EXPECT_EQ(result, 3u);
}

TEST_F(CallsTest, MultiLinkStatusFindsEachFunctionByItsHandle) {
  Use("default");
  HX_LINK_STATUS_EX a{}, b{};
  a.version = b.version = HX_LINK_STATUS_EX_VERSION;
  // The call has no handle argument: each record names its function itself, next to its version,
  // and is filled in place.
  a.handle = kKv1Port2;
  b.handle = kCnaPort1;
  HX_LINK_STATUS_EX* recs[] = {&a, &b};
  ASSERT_EQ(HxapiRetrieveMultiLinkStatus(recs, 2), HXAPI_SUCCESS);
  EXPECT_EQ(a.status.link_status, 0u);
  EXPECT_EQ(b.status.link_status, 1u);
  EXPECT_EQ(b.status.link_speed, 5u);  // the code of 10 Gb/s
  EXPECT_EQ(b.line_speed_Kbps, 10000000u);
  EXPECT_EQ(b.mtu, 9000u);
}

TEST_F(CallsTest, BiosMemoryCarriesTheSystemUuidInSmbios) {
  Use("default");
  // From 0xE0000, 0x20000 bytes reach to the end of the first megabyte.
  std::vector<uint8_t> mem(0x20000);
  ASSERT_EQ(HxapiGetBIOS(0xE0000, 0, mem.data(), 0x20000), HXAPI_SUCCESS);
  // Offset 0x10000 of the buffer is address 0xF0000, where SMBIOS has its entry point searched
  // for, in steps of 16 bytes.
  size_t at = 0x10000;
  while (at < mem.size() && std::memcmp(&mem[at], "_SM_", 4) != 0) at += 16;
  // Everything below indexes from `at`, so a failed search has to end the test here.
  ASSERT_LT(at, mem.size());
  uint8_t sum = 0;
  // Byte 5 of the entry point is its length, and all bytes over that length must add up to 0
  // modulo 256.
  for (int i = 0; i < mem[at + 5]; ++i) sum = static_cast<uint8_t>(sum + mem[at + i]);
  EXPECT_EQ(sum, 0);  // entry point checksum
  uint16_t len = 0;
  uint32_t addr = 0;
  // The entry point holds the length of the structure table at 0x16 and its address at 0x18. The
  // table is then fetched with a second call at that address.
  std::memcpy(&len, &mem[at + 0x16], 2);
  std::memcpy(&addr, &mem[at + 0x18], 4);
  std::vector<uint8_t> table(len);
  ASSERT_EQ(HxapiGetBIOS(addr, 0, table.data(), len), HXAPI_SUCCESS);
  size_t p = 0;
  while (p < table.size() && table[p] != 1) {  // walk to the system structure
    // The byte after the type is the length of the fixed part. Strings follow it up to two zero
    // bytes in a row; the inner loop stops on the first of them and the step of 2 passes both. A
    // structure without strings has just the two zeros.
    p += table[p + 1];
    while (table[p] || table[p + 1]) ++p;
    p += 2;
  }
  // The UUID takes bytes 8 to 23 of the structure, so the comparison needs all 24 bytes inside the
  // table.
  ASSERT_LT(p + 24, table.size());
  const uint8_t uuid[16] = {0x6A, 0x1F, 0x93, 0x0E, 0x2C, 0x47, 0x4D, 0x8B,
                            0x9E, 0x15, 0xC3, 0x72, 0xA0, 0xD8, 0x41, 0xF3};
  EXPECT_EQ(std::memcmp(&table[p + 8], uuid, 16), 0);
  EXPECT_EQ(HxapiGetBIOS(0xD0000, 0, mem.data(), 16), HXAPI_INVALID_PARAMETER);
  // 0xFFFF0 + 32 = 0x100010 runs past the first megabyte, and the whole read is refused instead of
  // being cut short.
  EXPECT_EQ(HxapiGetBIOS(0xFFFF0, 0, mem.data(), 32), HXAPI_INVALID_PARAMETER);
}

TEST_F(CallsTest, RefreshReReadsTheHostAndKeepsHandles) {
  const std::string path = dir_ + "/host.xml";
  // Just the link state varies, so the handle should stay the same across the two versions. The
  // stream is a temporary that closes at the end of the statement, so the file is complete before
  // the library reads it.
  auto write = [&](const char* link) {
    std::ofstream(path) << "<host><adapter nicType=\"5\" bus=\"7\"><port link=\"" << link
                        << "\" speed=\"10000\"><function mac=\"02:00:00:00:00:07\"/></port>"
                           "</adapter></host>";
  };
  write("down");
  UsePath(path);
  HX_LINK_STATUS_EX ls{};
  ls.version = 3;
  ASSERT_EQ(HxapiRetrieveLinkStatusEx(0x1010, &ls), HXAPI_SUCCESS);
  EXPECT_EQ(ls.status.link_status, 0u);
  write("up");
  ASSERT_EQ(HxapiRefreshData(), HXAPI_SUCCESS);
  // Clears the first answer, so that a link shown as up can come only from the second call. This
  // wipes the version too, which is why it is set again.
  ls = {};
  ls.version = 3;
  ASSERT_EQ(HxapiRetrieveLinkStatusEx(0x1010, &ls), HXAPI_SUCCESS);
  EXPECT_EQ(ls.status.link_status, 1u);
}

// A device refresh answers the NPIV requests written since the last one before it reads the FC
// hosts; a refresh of a port without an FC host (nor one on it to read) leaves them waiting.
TEST_F(CallsTest, RefreshesOfPortsWithAnFcHostAnswerNpivRequests) {
  Use("default");
  // Builds a small sysfs tree with one FC host; QVU_SYSROOT points the library at it in place of
  // the system's own.
  const std::string root = dir_ + "/root";
  const std::string host = root + "/sys/class/fc_host/host6";
  std::filesystem::create_directories(host);
  std::ofstream(host + "/vport_delete").close();
  std::ofstream(host + "/vport_create") << "not a port";  // refused by the kernel, still answered
  const char* before = getenv("QVU_SYSROOT");
  // Copied because setenv may invalidate the pointer that getenv returned; after that, `before` is
  // only tested for null.
  const std::string saved = before ? before : "";
  setenv("QVU_SYSROOT", root.c_str(), 1);
  // A request counts as waiting while its file has content; answering it empties the file.
  const auto pending = [&] { return std::filesystem::file_size(host + "/vport_create") > 0; };
  for (uint32_t handle : {kKv1Port1, kKv2Port1, kKv2Iscsi1}) {
    AdapterRecord(handle);
    EXPECT_TRUE(pending()) << std::hex << handle;
  }
  AdapterRecord(kCnaPort1);
  EXPECT_FALSE(pending());
  // The port's refresh used up the first request, so the FCoE function needs a new one to show
  // that it answers requests as well.
  std::ofstream(host + "/vport_create") << "not a port";
  AdapterRecord(kCnaFcoe1);
  EXPECT_FALSE(pending());
  // The variable belongs to the whole process, so later tests would see the temporary tree. One
  // that was unset before is removed again, not left empty.
  if (before) setenv("QVU_SYSROOT", saved.c_str(), 1);
  else unsetenv("QVU_SYSROOT");
}

}  // namespace
}  // namespace hxtest
