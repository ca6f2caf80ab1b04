// FCoE operations that speak to the provider (requests 129, 130, 150, 151, 157-159, 180), fed by
// the stand-in provider with documents of the provider's shape; the DCB text forms and the
// configuration grammar; the pure parts of the FC ping.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iostream>
#include <vector>

#include "core/iscsi/tests/adapter_test_support.h"
#include "core/fcoe/dcb_text_forms.h"
#include "core/iscsi/tests/fake_provider.h"
#include "core/fcoe/tests/fcoe_probe.h"
#include "core/fcoe/fcoe_statistics_mgmnt.h"
#include "core/serviceapi/hxapi_interface.h"
#include "core/api/qvu_convert.h"
#include "src/common/testing/run_checked.h"

namespace {

using adaptertest::FakeFunction;
using adaptertest::FakeProvider;
using adaptertest::ProbeZWFCoE;
using adaptertest::Raised;

// The same id goes to the fake function and to the bound adapter, and the tests expect it back
// verbatim in the PhyPnpId element of the requests.
const std::wstring kPnp = L"UENJXzA1XzA=";
// This port's name. VnPort(0x12, ...) builds the same eight bytes, and the partition test uses the
// same value as a decimal number, so a change here has to be made in all three places.
const std::string kWwpn = "20:00:02:A7:C3:5A:31:12";

// Spells a byte array as one element per byte, with the index in the element name and the value in
// decimal: Bytes(L"Wwpn", {0x20, 0}) gives <Wwpn_0>32</Wwpn_0><Wwpn_1>0</Wwpn_1>.
std::wstring Bytes(const std::wstring& name, std::initializer_list<int> bytes) {
  std::wstring out;
  int i = 0;
  for (int b : bytes) {
    const std::wstring element = name + L"_" + std::to_wstring(i++);
    out += L"<" + element + L">" + std::to_wstring(b) + L"</" + element + L">";
  }
  return out;
}

// One entry of the VN port list. A lastWwpnByte of 0x12 makes it this port's entry and 0x16
// another port's. fcfLast ends every fabric and FCF address in the entry, so an expected address
// such as 20:01:02:A7:D0:A4:5B:C1 also tells which entry it was taken from.
std::wstring VnPort(int lastWwpnByte, int valid, int fcfLast, const std::wstring& priority = L"3") {
  return L"<entry><HxVNPort_OUTPUT>" + Bytes(L"Wwpn", {0x20, 0, 2, 0xA7, 0xC3, 0x5A, 0x31, lastWwpnByte}) +
         L"<valid>" + std::to_wstring(valid) + L"</valid>" +
         Bytes(L"FPMAMacAddress", {0x0E, 0xFC, 0, 1, 2, fcfLast}) +
         Bytes(L"FabricName", {0x10, 0, 0x02, 0xA7, 0xD0, 0xA4, 0x5B, fcfLast}) +
         Bytes(L"FCFMacAddress", {0x02, 0xA7, 0xD0, 0xA4, 0x5B, fcfLast}) +
         Bytes(L"FCFNodeWWN", {0x10, 0, 0x02, 0xA7, 0xD0, 0xA4, 0x5B, fcfLast}) +
         Bytes(L"FCFPortWWN", {0x20, 1, 0x02, 0xA7, 0xD0, 0xA4, 0x5B, fcfLast}) + L"<FabricPriority>" +
         priority + L"</FabricPriority></HxVNPort_OUTPUT></entry>";
}

std::wstring VnPorts(const std::wstring& entries) {
  return L"<GetVNPortsOnFCoEDevice_OUTPUT>" + entries + L"</GetVNPortsOnFCoEDevice_OUTPUT>";
}

// The method argument is pasted in as markup rather than as a value, so that a test can leave the
// selection-method element out altogether by passing an empty text.
std::wstring Device(const std::wstring& valid, const std::wstring& method) {
  return L"<GetFCoEDevice_OUTPUT><HxFCoEDevice_OUTPUT><valid>" + valid + L"</valid><MTU>2500</MTU>" +
         method + L"</HxFCoEDevice_OUTPUT></GetFCoEDevice_OUTPUT>";
}

// Exit status of xmllint checking that every file is a well-formed document.
int XmllintStatus(const std::vector<std::string>& files) {
  // With --noout the parsed document is not echoed, which leaves the error messages and the exit
  // status as the result.
  std::vector<std::string> argv{"/usr/bin/xmllint", "--noout"};
  argv.insert(argv.end(), files.begin(), files.end());
  const qvu::ProcessResult r = qvutest::RunToEnd(argv);
  if (!r.ok()) std::cerr << qvutest::Describe(argv, r) << "\n";  // xmllint names the file
  return r.exitStatus;
}

// Fixture binding one probe adapter to one fake function. Each test scripts the provider through
// answers and failing, calls the adapter, and then inspects what was recorded in requests. The
// teardown adds a check to every test: whatever was sent has to parse as XML.
class FCoEDocumentsTest : public adaptertest::AdapterTest {
 protected:
  // The texts 5, 0 and 2 are the ones DeviceRequestFollowsOnlyASentVnPortRequest later passes to
  // Locate for an adapter bound without a PnP id.
  FCoEDocumentsTest() : provider_({FakeFunction{kPnp, L"5", L"0", L"2", 0x1030, 0x1032}}) {
    // The driver text matters: the 1002 in eth4.1002-fcoe is what the tests expect as FabricVLAN.
    adapter_.Bind(kPnp, kWwpn, "vyx2fc v2.3.10 over eth4.1002-fcoe");
  }
  // Every request document the layer sent is well-formed XML to an independent parser.
  void TearDown() override {
    std::vector<std::string> files;
    for (const auto& [number, documents] : provider_.requests)
      for (const auto& document : documents) {
        if (document.empty()) continue;  // a request without input (the PnP id list)
        // The count of files gathered so far serves as the name, so documents of different request
        // numbers never share a file.
        files.push_back((work_.path() / ("request-" + std::to_string(files.size()) + ".xml")).string());
        // The stream is a temporary that is destroyed at the end of this statement, so the file is
        // flushed and closed before xmllint opens it.
        std::ofstream(files.back()) << QVU_ConvertToString(document);
      }
    // A test that sent no document has nothing to check, and xmllint is not started for it.
    if (!files.empty()) {
      EXPECT_EQ(XmllintStatus(files), 0) << "a request document is not well-formed";
    }
    // The base teardown comes last because the check above still needs the files under work_.
    AdapterTest::TearDown();
  }
  // Declared ahead of adapter_, so it is constructed first and destroyed last, and the adapter
  // never outlives the provider that answers it.
  FakeProvider provider_;
  ProbeZWFCoE adapter_;
};

// Feeds VN port lists straight to the parser first, then runs the whole read through requests 159
// and 157, and finally checks how the device answer is turned into text. An entry is chosen by its
// WWPN alone: the second case has this port's entry marked valid 0 and still succeeds.
TEST_F(FCoEDocumentsTest, PortInformationTakesOnlyThisPortsVnEntry) {
  const struct {
    std::wstring entries;
    int result;
    std::string fcfPort, priority;
  } cases[] = {
      // Another port's entry first, valid or not, never stops the walk nor counts as this port's.
      {VnPort(0x16, 0, 0xC2) + VnPort(0x12, 1, 0xC1), 0, "20:01:02:A7:D0:A4:5B:C1", "3"},
      {VnPort(0x12, 0, 0xC1, L"5") + VnPort(0x16, 1, 0xC2), 0, "20:01:02:A7:D0:A4:5B:C1", "5"},
      // Two entries of this port: the later one wins.
      {VnPort(0x12, 1, 0xC1) + VnPort(0x12, 1, 0xC3, L"4"), 0, "20:01:02:A7:D0:A4:5B:C3", "4"},
      {VnPort(0x16, 1, 0xC2), 0x8000, "", ""},
      {L"<entry/>" + VnPort(0x12, 1, 0xC1), 0x8000, "", ""},
  };
  // A new adapter per case keeps values of an earlier case from hiding a failed one: after a
  // failure the fields have to be empty. In the last case the empty entry comes first and ends the
  // walk with 0x8000, although this port's entry follows it.
  for (const auto& c : cases) {
    ProbeZWFCoE adapter;
    adapter.Bind(kPnp, kWwpn, "vyx2fc v2.3.10 over eth4.1002-fcoe");
    EXPECT_EQ(adapter.ProcessXMLGetVNPortsOnFCoEDevice(QVU_ConvertToWstring(kWwpn), VnPorts(c.entries)),
              c.result);
    const _FCoEPortInformationDTO_ info = adapter.PortInfo();
    EXPECT_EQ(info.FCFPortWWN, c.fcfPort);
    EXPECT_EQ(info.FabricPriority, c.priority);
    // The VLAN comes from the bound driver text and not from the document, yet it is filled in
    // only when this port's entry was found.
    EXPECT_EQ(info.FabricVLAN, c.result == 0 ? "1002" : "");
  }

  // From here the provider answers: 159 supplies the addresses checked below, and 157 the MTU and
  // the selection method.
  provider_.answers[L"159"] = VnPorts(VnPort(0x12, 1, 0xC1));
  provider_.answers[L"157"] = Device(L"1", L"<FCFSelectionMethod>2</FCFSelectionMethod>");
  EXPECT_EQ(adapter_.GetFCoEDeviceInfoCIM(), 0);
  const _FCoEPortInformationDTO_ info = adapter_.PortInfo();
  EXPECT_EQ(info.portWWN, kWwpn);
  EXPECT_EQ(info.fabricName, "10:00:02:A7:D0:A4:5B:C1");
  EXPECT_EQ(info.FCFNodeWWN, "10:00:02:A7:D0:A4:5B:C1");
  EXPECT_EQ(info.FPMAMacAddress, "0E:FC:00:01:02:C1");
  EXPECT_EQ(info.FCFMacAddress, "02:A7:D0:A4:5B:C1");
  EXPECT_EQ(info.FabricVLAN, "1002");
  EXPECT_EQ(info.MTU, "2500");
  // A method number other than 0 and 1 is passed through as it stands; the table below has the two
  // that become words.
  EXPECT_EQ(info.FCFSelectionMethod, "2");
  EXPECT_EQ(info.fcoeDriverName, "N/A");
  // Stops the test if the count is wrong, since the next statement indexes the first recorded
  // request.
  ASSERT_EQ(provider_.Count(L"157"), 1u);
  EXPECT_NE(provider_.requests[L"157"][0].find(L"<GetFCoEDevice_INPUT><PhyPnpId>" + kPnp + L"</PhyPnpId>"),
            std::wstring::npos);

  // The rows run in order on the same adapter, and the last one depends on that. Its device is
  // marked valid 0, so the read fails with 0x8000 and the text stays "High Priority" from the row
  // before instead of becoming "First Received".
  const struct {
    std::wstring valid, method;
    int result;
    std::string text;
  } devices[] = {{L"1", L"", 0, "NOT AVAILABLE"},
                 {L"1", L"<FCFSelectionMethod>0</FCFSelectionMethod>", 0, "First Received"},
                 {L"1", L"<FCFSelectionMethod>1</FCFSelectionMethod>", 0, "High Priority"},
                 {L"0", L"<FCFSelectionMethod>0</FCFSelectionMethod>", 0x8000, "High Priority"}};
  for (const auto& d : devices) {
    EXPECT_EQ(adapter_.ProcessXMLGetFCoEDeviceCmd(Device(d.valid, d.method)), d.result);
    EXPECT_EQ(adapter_.PortInfo().FCFSelectionMethod, d.text);
  }
  // An answer without the inner device element fails like an invalid device, and the log has to
  // say that the document had an unexpected form.
  EXPECT_EQ(adapter_.ProcessXMLGetFCoEDeviceCmd(L"<GetFCoEDevice_OUTPUT/>"), 0x8000);
  EXPECT_NE(Log().find("Method ProcessXMLGetFCoEDeviceCmd response XML Node is not as expected!."),
            std::string::npos);
}

// Separates a failed request from an unreadable answer. If 159 is answered, even with a document
// that does not parse, 157 follows and the call returns 0. If 159 itself fails, the call ends with
// 0x1002 and 157 is not sent.
TEST_F(FCoEDocumentsTest, DeviceRequestFollowsOnlyASentVnPortRequest) {
  provider_.answers[L"157"] = Device(L"1", L"");
  provider_.answers[L"159"] = L"<GetVNPortsOnFCoEDevice_OUTPUT><broken>";
  EXPECT_EQ(adapter_.GetFCoEDeviceInfoCIM(), 0);  // an unreadable list still asks for the device
  EXPECT_EQ(provider_.Count(L"157"), 1u);
  // The provider now refuses 159. The caller gets 0x1002 while the log line carries the plain 2,
  // and the count of 157 stays at the one from the first call.
  provider_.failing = {L"159"};
  EXPECT_EQ(adapter_.GetFCoEDeviceInfoCIM(), 0x1002);
  EXPECT_EQ(provider_.Count(L"157"), 1u);
  EXPECT_NE(Log().find("Failed to retrieve device Info. Method GetVNPortsOnFCoEDevice Failed with 2"),
            std::string::npos);

  // Discovery's vendor-detail step sends neither; the first port-information read after it does.
  provider_.failing.clear();
  provider_.answers[L"159"] = VnPorts(VnPort(0x12, 1, 0xC1));
  // This adapter is bound with an empty PnP id and given its position through Locate instead. Its
  // driver text names VLAN 7, so the 7 expected below cannot come from the fixture's adapter,
  // which is bound with 1002.
  ProbeZWFCoE found;
  found.Locate("5", "0", "2");
  found.Bind(L"", kWwpn, "vyx2fc over eth4.7-fcoe");
  ASSERT_EQ(found.InitVendorDetails(), 0);
  // Both earlier calls are counted, the refused one included, so 2 means that InitVendorDetails
  // added none.
  EXPECT_EQ(provider_.Count(L"159"), 2u);
  // This first PortInfo call sends 159 and 157. The second call, on the next line, is answered
  // from what was read, which is why the totals end at 3 and 2 and not one higher.
  EXPECT_EQ(found.PortInfo().FabricVLAN, "7");
  EXPECT_EQ(found.PortInfo().FCFPortWWN, "20:01:02:A7:D0:A4:5B:C1");
  EXPECT_EQ(provider_.Count(L"159"), 3u);
  EXPECT_EQ(provider_.Count(L"157"), 2u);
}

// Operation 36 reads the counters through request 158. The second half leaves the provider aside
// and drives FCoEStatisticsMgmnt directly with made-up counters, to show which fields are counted
// from the restore point and what happens when a value is not available.
TEST_F(FCoEDocumentsTest, StatisticsAndTheirRestorePoint) {
  provider_.answers[L"158"] =
      L"<GetFCoEDeviceStats_OUTPUT><XML_FCOE_HBA_STATISTICS_OUTPUT><TxFCoEFrames>1500</TxFCoEFrames>"
      L"<RxFCoEFrames>7</RxFCoEFrames><ABTSCount>18446744073709551615</ABTSCount><LinkFailures>3</LinkFailures>"
      L"<RxFCoEBytes>18446744073709551614</RxFCoEBytes></XML_FCOE_HBA_STATISTICS_OUTPUT>"
      L"</GetFCoEDeviceStats_OUTPUT>";
  _fcoePortStatisticsDTO stats;
  // Relative figures are asked for, but without a restore point there is nothing to subtract, so
  // the counters are expected exactly as reported.
  bool relative = true;
  ASSERT_EQ(adapter_.DoOperation(36, &relative, &stats), 0);
  EXPECT_EQ(stats.TxFrames, "1500");
  EXPECT_EQ(stats.LinkFailures, "3");
  // One below the all-ones value, so it still counts as a real number and has to survive in full
  // 64-bit unsigned range.
  EXPECT_EQ(stats.RxBytes, "18446744073709551614");
  EXPECT_EQ(stats.SecondsSinceReset, "");
  // Counters the adapter could not read (all bits set, or not reported) are not shown as numbers.
  EXPECT_EQ(stats.TxBytes, "NOT AVAILABLE");
  EXPECT_EQ(stats.NOSCount, "NOT AVAILABLE");
  EXPECT_EQ(stats.ABTSCount, "NOT AVAILABLE");
  // Operation 40 is refused by raising 0xA007. The read after it shows that the refusal left no
  // restore point behind: TxFrames is still 1500.
  EXPECT_EQ(Raised([&] { adapter_.DoOperation(40, nullptr, nullptr); }).first, 0xA007UL);
  ASSERT_EQ(adapter_.DoOperation(36, &relative, &stats), 0);
  EXPECT_EQ(stats.TxFrames, "1500");  // no restore point was issued

  // A response without its counters, or one that does not load, is a failed read.
  for (const wchar_t* bad : {L"<GetFCoEDeviceStats_OUTPUT/>", L"<GetFCoEDeviceStats_OUTPUT>"}) {
    provider_.answers[L"158"] = bad;
    // A fresh record per round, so an empty TxFrames proves that the failed read wrote no counter.
    _fcoePortStatisticsDTO untouched;
    EXPECT_EQ(adapter_.DoOperation(36, &relative, &untouched), 0x8000);
    EXPECT_EQ(untouched.TxFrames, "");
  }
  // A refused request gives 0x1002, unlike the 0x8000 of an answer that arrived but could not be
  // used.
  provider_.failing = {L"158"};
  EXPECT_EQ(adapter_.DoOperation(36, &relative, &stats), 0x1002);

  FCoEStatisticsMgmnt restore(CNA_FEATURE_FCOE);
  _fcoePortStatisticsDTO base;
  // The values at the restore point. The later set changes each of them except RxFrames, so each
  // line below checks a different combination of then and now.
  base.TxFrames = "1000", base.RxFrames = "NOT AVAILABLE", base.TxBytes = "0", base.NOSCount = "5";
  base.LinkFailures = "9";
  restore.CreateRestorePoint(&base);
  ASSERT_TRUE(restore.iSRestoreIssued());
  // Starts as a copy, so RxFrames is not available on both sides.
  _fcoePortStatisticsDTO later = base;
  later.TxFrames = "1500", later.TxBytes = "NOT AVAILABLE", later.NOSCount = "8", later.LinkFailures = "11";
  // Rewrites the record in place. TxFrames becomes 1500 - 1000 = 500, while TxBytes, which is not
  // available now, keeps that text although the restore point holds a 0.
  restore.GetDataAfterReset(&later);
  EXPECT_EQ(later.TxFrames, "500");
  EXPECT_EQ(later.RxFrames, "0");  // not available then and now
  EXPECT_EQ(later.TxBytes, "NOT AVAILABLE");
  // NOSCount and LinkFailures are not counted from the restore point: 8 and 11 stay as they are,
  // where a subtraction would have given 3 and 2.
  EXPECT_EQ(later.NOSCount, "8");
  EXPECT_EQ(later.LinkFailures, "11");
  // The restore point was created a moment earlier, so no whole second is expected to have passed.
  EXPECT_EQ(later.SecondsSinceReset, "0");
}

// Builds the boot configuration block with eight targets that can be told apart: target m has a
// port name ending in 0x34 + m and boot LUN m. All targets share one flags value, so a difference
// between them in a written block comes from the record. The security part is there to see whether
// it comes back unchanged.
std::wstring BootBlock(const std::wstring& generalFlags, const std::wstring& targetFlags) {
  std::wstring targets;
  for (int m = 0; m < 8; ++m) {
    const std::wstring n = std::to_wstring(m);
    targets += L"<target_" + n + L"><XML_NVM_FCB_TARGET_BLOCK_OUTPUT><ctrl_flags>" + targetFlags +
               L"</ctrl_flags>" + Bytes(L"port_name", {0x50, 0x2A, 0x7D, 0x20, 0x3B, 0xA0, 0x12, 0x34 + m}) +
               L"<boot_lun>" + n + L"</boot_lun></XML_NVM_FCB_TARGET_BLOCK_OUTPUT></target_" + n + L">";
  }
  return L"<HxapiGetFcoeCfg_OUTPUT><XML_NVM_FCB_CFG_BLOCK_OUTPUT><gen><XML_NVM_FCB_GENERAL_INFO_OUTPUT>"
         L"<ctrl_flags>" + generalFlags + L"</ctrl_flags><link_up_delay>4</link_up_delay>"
         L"<lun_busy_retry_count>7</lun_busy_retry_count><fabric_discovery_timeout>2</fabric_discovery_timeout>"
         L"</XML_NVM_FCB_GENERAL_INFO_OUTPUT></gen><security><chap_id>c2VjcmV0</chap_id></security><targets>"
         L"<XML_NVM_FCB_TARGET_INFO_OUTPUT>" + targets + L"</XML_NVM_FCB_TARGET_INFO_OUTPUT></targets>"
         L"</XML_NVM_FCB_CFG_BLOCK_OUTPUT></HxapiGetFcoeCfg_OUTPUT>";
}

// Operation 41 reads the block with request 150. Operation 42 checks the record, reads the block
// again with 150, merges the record into it and sends the result with 151. The test follows one
// good write through the request text, then shows where bad records and failing reads stop that
// sequence.
TEST_F(FCoEDocumentsTest, BootBlockIsReadThenRewrittenWithWhatTheRecordCarries) {
  // Flags with bits 2, 9 and 16 set; targets with 0x101.
  provider_.answers[L"150"] = BootBlock(L"66052", L"257");
  provider_.answers[L"151"] = L"<HxapiSetFcoeCfg_OUTPUT/>";
  _FCoEBootConfigDTO boot;
  ASSERT_EQ(adapter_.DoOperation(41, nullptr, &boot), 0);
  EXPECT_EQ(boot.Vendor, "KSX");
  EXPECT_EQ(boot.BootToFCoETarget, "Enabled");
  EXPECT_EQ(boot.TargetDetails[0].PortWWN, "50:2A:7D:20:3B:A0:12:34");
  EXPECT_EQ(boot.TargetDetails[1].BootLun, "1");
  EXPECT_EQ(boot.TargetDetails[1].Status, "Enabled");

  // Changes a few fields and leaves the rest as read, so the request can be checked both for what
  // changed and for what did not.
  boot.BootToFCoETarget = "One Time Disabled", boot.TargetAsFirstHDD = "Enabled";
  boot.TargetDetails[1].Status = "Disabled";
  // The highest LUN accepted; 65536 is among the refusals below.
  boot.TargetDetails[2].BootLun = "65535";
  ASSERT_EQ(adapter_.DoOperation(42, &boot, nullptr), 0);
  ASSERT_EQ(provider_.Count(L"151"), 1u);
  // Refers to the recorded request itself and is used only before the next write is attempted.
  const std::wstring& sent = provider_.requests[L"151"][0];
  // The flags go from 66052 (bits 2, 9 and 16) to 520 (bits 3 and 9). Bits 2 and 16 are gone and
  // bit 3 is new, so the word is neither copied from the block read nor left as it was.
  EXPECT_EQ(sent.find(L"<HxapiSetFcoeCfg_INPUT><PhyPnpId>" + kPnp + L"</PhyPnpId><XML_NVM_FCB_CFG_BLOCK_OUTPUT>"
                      L"<gen><XML_NVM_FCB_GENERAL_INFO_OUTPUT><ctrl_flags>520</ctrl_flags>"),
            sent.find(L"<HxapiSetFcoeCfg_INPUT>")) << QVU_ConvertToString(sent);
  // Target 0 was not changed and keeps 257, while the disabled target 1 on the next line drops to
  // 0, with neither of the two bits of 0x101 left.
  EXPECT_NE(sent.find(L"<target_0><XML_NVM_FCB_TARGET_BLOCK_OUTPUT><ctrl_flags>257</ctrl_flags>"), std::wstring::npos);
  EXPECT_NE(sent.find(L"<target_1><XML_NVM_FCB_TARGET_BLOCK_OUTPUT><ctrl_flags>0</ctrl_flags>"), std::wstring::npos);
  EXPECT_NE(sent.find(L"<boot_lun>65535</boot_lun>"), std::wstring::npos);
  // The security part is expected exactly as the read block had it, which is why the write has to
  // start from a fresh read.
  EXPECT_NE(sent.find(L"<security><chap_id>c2VjcmV0</chap_id></security>"), std::wstring::npos);

  // Refused records: the exact text, and nothing is sent.
  const struct {
    std::function<void(_FCoEBootConfigDTO&)> change;
    std::wstring text;
  } refusals[] = {
      {[](auto& b) { b.BootToFCoETarget = "enabled"; },
       L"The BootToFCoETarget can have values \"Enabled\" or \"Disabled\" or \"One Time Disabled\" "},
      {[](auto& b) { b.TargetAsFirstHDD = ""; }, L"The TargetAsFirstHDD can have value \"Enabled\" or \"Disabled\" "},
      {[](auto& b) { b.LinkUpDelytime = 256; }, L"The LinkupDelytime can have value in the range 0-255"},
      {[](auto& b) { b.FabricDiscoveryRetry = 9; }, L"The FabricDiscoveryRetry can have value in the range 0-8"},
      {[](auto& b) { b.LUNBusyRetryCount = 61; }, L"The LUNBusyRetryCount can have value in the range 0-60"},
      {[](auto& b) { b.LinkUpDelytime = -1; }, L"The LinkupDelytime can have value in the range 0-255"},
      {[](auto& b) { b.TargetDetails[7].PortWWN = "50:2A:7D:20:3B:A0:12"; },
       L"The PortWWN in Targetdetials is not in correct format - 50:2A:7D:20:3B:A0:12"},
      {[](auto& b) { b.TargetDetails[3].PortWWN = "50:2A:7D:20:3B:A0:12:34:00"; },
       L"The PortWWN in Targetdetials is not in correct format - 50:2A:7D:20:3B:A0:12:34:00"},
      {[](auto& b) { b.TargetDetails[3].PortWWN = "0000000000000000"; },
       L"The PortWWN in Targetdetials is not in correct format - 0000000000000000"},
      {[](auto& b) { b.TargetDetails[3].PortWWN = "500:6:1:60:3B:A0:12:34"; },
       L"The PortWWN in Targetdetials is not in correct format - 500:6:1:60:3B:A0:12:34"},
      {[](auto& b) { b.TargetDetails[0].Status = "On"; },
       L"The Status in Targetdetails can have value \"Enabled\" or \"Disabled\" "},
      {[](auto& b) { b.TargetDetails[0].BootLun = "65536"; },
       L"The BootLun in Targetdetails can have value in the range 0-65535"},
      {[](auto& b) { b.TargetDetails[0].BootLun = "1</boot_lun><x>"; },
       L"The BootLun in Targetdetails can have value in the range 0-65535"},
  };
  for (const auto& r : refusals) {
    _FCoEBootConfigDTO bad = boot;
    r.change(bad);
    const auto [code, text] = Raised([&] { adapter_.DoOperation(42, &bad, nullptr); });
    // All refusals share this code, so the text is what tells them apart.
    EXPECT_EQ(code, 0xA017UL);
    EXPECT_EQ(text, r.text);
  }
  // One 150 came from operation 41 and one from the accepted write. The refusals added none, so a
  // record is checked before the provider is asked for anything.
  EXPECT_EQ(provider_.Count(L"150"), 2u);
  EXPECT_EQ(provider_.Count(L"151"), 1u);
  ProbeZWFCoE defaults;
  defaults.ReadBootConfig();

  // A block that cannot be read is never written back half-filled, nor reported as read.
  for (const wchar_t* bad : {L"<HxapiGetFcoeCfg_OUTPUT/>", L"<HxapiGetFcoeCfg_OUTPUT><gen>"}) {
    provider_.answers[L"150"] = bad;
    _FCoEBootConfigDTO read;
    EXPECT_EQ(adapter_.DoOperation(41, nullptr, &read), 0x8000);
    // The good record is used here, so the failure comes from the block that could not be read and
    // not from the record.
    EXPECT_EQ(adapter_.DoOperation(42, &boot, nullptr), 0x8000);
  }
  provider_.failing = {L"150"};
  EXPECT_EQ(adapter_.DoOperation(42, &boot, nullptr), 0x1002);
  // Still the single write from the start of the test: neither the unreadable blocks nor the
  // refused read led to another 151.
  EXPECT_EQ(provider_.Count(L"151"), 1u);
  // The log text is matched letter for letter, spelling included, so correcting the message means
  // changing this line as well.
  EXPECT_NE(Log().find("Falied to Get FCoE Boot Configuration with Return value2"), std::string::npos);
}

// ---- DCB --------------------------------------------------------------------------------------

TEST(DcbTextForms, TablesRenderAsTheReadShowsThem) {
  std::string enabled, disabled;
  // Bit n stands for priority n, so 0x08 lists 3 as enabled and the other seven as disabled. Each
  // number is followed by a space, the last one too.
  dcbtext::PfcLists(0x08, enabled, disabled);
  EXPECT_EQ(enabled, "3 ");
  EXPECT_EQ(disabled, "0 1 2 4 5 6 7 ");
  // The same two strings are passed again: the old content has to be replaced, not appended to.
  dcbtext::PfcLists(0, enabled, disabled);
  EXPECT_EQ(enabled, "");
  EXPECT_EQ(disabled, "0 1 2 3 4 5 6 7 ");

  // The index is a priority and the value its group. The text turns that round into
  // group:priorities, in ascending order of group and without the groups that have no priority. In
  // the last table priority 1 is shown under group 8, while priority 0 in group 15 appears in no
  // row.
  const struct {
    uint32_t groups[8];
    std::string text;
  } tables[] = {{{0, 0, 0, 1, 0, 0, 0, 0}, "0:0 1 2 4 5 6 7 ,1:3 "},
                {{0, 0, 0, 0, 0, 0, 0, 0}, "0:0 1 2 3 4 5 6 7 "},
                {{0, 4, 0, 4, 0, 0, 0, 0}, "0:0 2 4 5 6 7 ,4:1 3 "},
                {{15, 8, 0, 0, 0, 0, 0, 0}, "0:2 3 4 5 6 7 ,8:1 "}};
  for (const auto& t : tables) {
    dcbtext::GroupRows rows;
    dcbtext::FillGroupRows(t.groups, rows);
    EXPECT_EQ(dcbtext::GroupTableText(rows), t.text);
  }

  // The first four values of an entry are valid, priority, traffic type and application id. With
  // bitmaps set, the priority is a bit mask, so 0x08 reads as 3 and 0x10 as 4; otherwise it is the
  // number itself, as the 4 in the last row. All ones gives NOT AVAILABLE, an unknown id such as
  // 5000 gets an empty name, repeated entries are kept in order, and an entry with valid 0 is
  // skipped.
  const struct {
    std::vector<HX_DCBX_ADMIN_PRIORITY_APP_TABLE> entries;
    bool bitmaps;
    std::string text;
  } apps[] = {
      {{{1, 0x08, 0, 0x8906, {}}, {1, 0x10, 1, 3260, {}}}, true, "FCoE:3,iSCSI:4"},
      {{{1, 0xFFFFFFFF, 0, 0x8906, {}}}, true, "FCoE:NOT AVAILABLE"},
      {{{1, 0, 0, 0x8906, {}}, {1, 0x08, 0, 5000, {}}}, true, "FCoE:0,:3"},
      {{{1, 0x08, 0, 0x8906, {}}, {1, 0x08, 0, 0x8906, {}}, {1, 0x10, 1, 3260, {}}, {1, 0x08, 0, 0x8906, {}}},
       true, "FCoE:3,iSCSI:4,FCoE:3"},
      {{{0, 0x08, 0, 0x8906, {}}, {1, 4, 1, 3260, {}}}, false, "iSCSI:4"},
  };
  for (const auto& a : apps) {
    dcbtext::AppRows rows;
    dcbtext::FillAppRows(a.entries.data(), a.entries.size(), a.bitmaps, rows);
    EXPECT_EQ(dcbtext::AppListText(rows), a.text);
  }
  // The other six values are zero by initialization. All eight groups are listed even at 0, unlike
  // in the priority table, which drops unused groups.
  const uint32_t bandwidths[8] = {50, 50};
  EXPECT_EQ(dcbtext::BandwidthListText(bandwidths), "0:50,1:50,2:0,3:0,4:0,5:0,6:0,7:0");
}

// Covers the way back from text to configuration. The good rows give the exact fields expected,
// including those for loosely written texts; the bad rows give the one message expected, which
// also fixes the order of the checks.
TEST(DcbGrammar, TextsBecomeTheConfigurationOrTheFirstFault) {
  // An empty item between separators counts as 0, so " 3" sets bits 0 and 3 (0x09) and "1  2" sets
  // bits 0, 1 and 2 (0x07), but a trailing space adds nothing. An item without a colon serves as
  // both halves: "3" puts priority 3 in group 3, and "5" gives group 5 a share of 5. In "1:2,2:2"
  // the later group wins, and shares adding up to 120 are accepted. The last row is in the form
  // the read produces.
  const struct {
    std::string pfc, groups, apps, bandwidths;
    uint32_t bitmap;
    std::vector<uint32_t> groupOf, percentOf;
    std::vector<uint32_t> app0;  // valid, priority, traffic type, app id
  } good[] = {
      {"3 7", "0:0 1 2 5 6 7,1:3 4", "FCoE:3,iSCSI:4", "0:60,1:40", 0x88, {0, 0, 0, 1, 1, 0, 0, 0},
       {60, 40, 0, 0, 0, 0, 0, 0}, {1, 3, 0, 0x8906}},
      {"", "", "", "", 0, {0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0}},
      {" 3", "3", "iSCSI:4", "5", 0x09, {0, 0, 0, 3, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 5, 0, 0}, {1, 4, 1, 3260}},
      {"1  2", "1:2,2:2", "", "0:60,1:60", 0x07, {0, 0, 2, 0, 0, 0, 0, 0}, {60, 60, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0}},
      {"", "0:0 1 2 4 5 6 7 ,1:3 ", "", "", 0, {0, 0, 0, 1, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0}},
  };
  for (const auto& g : good) {
    _DCBCfg in;
    // The parser wants Enable and Disable. The read reports Enabled and Disabled, and the bad rows
    // below show that Enabled is refused here.
    in.PFCEnable = "Enable", in.ETSEnable = "Disable";
    in.PFCCfg.PFCEnabledOnPriorities = g.pfc;
    in.ETSCfg.PriorityAssignmentStringTable = g.groups;
    in.ETSCfg.AppPriorityAssignments = g.apps;
    in.ETSCfg.PriGroupBandwidthTable = g.bandwidths;
    // Starts at zero, so the entries a text does not mention are expected to be 0.
    HX_DCBX_CFG_PARAMS c{};
    dcbtext::ParseDcbConfig(in, c);
    EXPECT_EQ(c.admin_pfc_bitmap, g.bitmap) << g.pfc;
    EXPECT_EQ(std::vector<uint32_t>(c.admin_configuration_ets_pg, c.admin_configuration_ets_pg + 8), g.groupOf);
    EXPECT_EQ(std::vector<uint32_t>(c.admin_configuration_bw_percentage, c.admin_configuration_bw_percentage + 8),
              g.percentOf);
    // Only the first application entry is compared; in the first row the second one, iSCSI:4, is
    // not looked at.
    const auto& a = c.admin_priority_app[0];
    EXPECT_EQ((std::vector<uint32_t>{a.valid, a.priority, a.traffic_type, a.app_id}), g.app0) << g.apps;
    EXPECT_EQ(c.admin_pfc_enable, 1u);
    EXPECT_EQ(c.admin_ets_enable, 0u);
  }

  // Far more digits than fit an integer. It is refused as not numeric, whereas a plain 8 gets the
  // message about the range.
  const std::string longNumber(256, '1');
  // Most rows hold a single fault, but two hold more and show which is told first. The first row
  // is wrong in its PFC list, its groups and both switches, and the PFC list is reported. In the
  // row with "FCoE:9" and "x" the application priority is reported before the bandwidth.
  const struct {
    std::string pfc, groups, apps, bandwidths, pfcEnable, etsEnable;
    std::wstring text;
  } bad[] = {
      {"x", "9:x", "", "", "", "",
       L"The PFCEnabledonPriorities or PFCDisabledonPriorities cannot have value other than numeric characters."},
      {"8", "", "", "", "Enable", "Enable",
       L"The priority values in PFCEnabledonPriorities or PFCDisabledonPriorities can have value in the range 0-7."},
      {longNumber, "", "", "", "Enable", "Enable",
       L"The PFCEnabledonPriorities or PFCDisabledonPriorities cannot have value other than numeric characters."},
      {"", "8:1", "", "", "Enable", "Enable",
       L"The ETS priority group cannot have value other than numeric characters and range is within 0-7."},
      {"", "1:1 9", "", "", "Enable", "Enable",
       L"The priorities in ETS priority group cannot have value other than numeric characters and range is within 0-7."},
      {"", "", "fcoe:3", "", "Enable", "Enable", L"The application names can only be iSCSI or FCoE."},
      {"", "", "FCoE:9", "x", "Enable", "Enable",
       L"The App priority cannot have value other than numeric characters and range is within 0-7."},
      {"", "", "FCoE:1,FCoE:2,iSCSI:3,iSCSI:4,FCoE:5", "", "Enable", "Enable",
       L"The application priority list can hold at most 4 entries."},
      {"", "", "", "8:10", "Enable", "Enable",
       L"The bandwidth priority group cannot have value other than numeric characters and range is within 0-7."},
      {"", "", "", "1:101", "Enable", "Enable",
       L"The bandwidth percent cannot have value other than numeric characters and range is within 0-100."},
      {"", "", "", "", "Enabled", "Enable", L"The PFCEnable can have value \"Enable\" or \"Disable\" "},
      {"", "", "", "", "Enable", "", L"The ETSEnable can have value \"Enable\" or \"Disable\" "},
  };
  for (const auto& b : bad) {
    _DCBCfg in;
    in.PFCEnable = b.pfcEnable, in.ETSEnable = b.etsEnable;
    in.PFCCfg.PFCEnabledOnPriorities = b.pfc;
    in.ETSCfg.PriorityAssignmentStringTable = b.groups;
    in.ETSCfg.AppPriorityAssignments = b.apps;
    in.ETSCfg.PriGroupBandwidthTable = b.bandwidths;
    HX_DCBX_CFG_PARAMS c{};
    const auto [code, text] = Raised([&] { dcbtext::ParseDcbConfig(in, c); });
    // One code covers every fault in the texts; the message says which one it was.
    EXPECT_EQ(code, 0xA016UL);
    EXPECT_EQ(text, b.text);
  }
}

// A complete answer to request 129. Bandwidth is 50 for groups 0 and 1, priority 3 is in group 1,
// and the bitmap 136 is 0x88, priorities 3 and 7. The extra text lands behind the last field,
// still inside the parameter element.
std::wstring DcbxResponse(const std::wstring& pfcEnable, const std::wstring& extra = L"") {
  std::wstring c = L"<dcb_enable>1</dcb_enable><admin_dcbx_enable>1</admin_dcbx_enable>"
                   L"<overwrite_settings>0</overwrite_settings><admin_ets_enable>1</admin_ets_enable>"
                   L"<admin_pfc_enable>" + pfcEnable + L"</admin_pfc_enable>";
  for (int i = 0; i < 8; ++i)
    c += L"<admin_configuration_bw_percentage_" + std::to_wstring(i) + L">" + (i < 2 ? L"50" : L"0") +
         L"</admin_configuration_bw_percentage_" + std::to_wstring(i) + L">";
  for (int i = 0; i < 8; ++i)
    c += L"<admin_configuration_ets_pg_" + std::to_wstring(i) + L">" + (i == 3 ? L"1" : L"0") +
         L"</admin_configuration_ets_pg_" + std::to_wstring(i) + L">";
  // The recommended values are all 12, a value found nowhere else here, so a test can see whether
  // they were read, overwritten or left alone.
  for (int i = 0; i < 8; ++i)
    c += L"<admin_recommendation_bw_percentage_" + std::to_wstring(i) + L">12</admin_recommendation_bw_percentage_" +
         std::to_wstring(i) + L">";
  c += L"<admin_pfc_bitmap>136</admin_pfc_bitmap>";
  // The id 35078 is 0x8906, which is shown as FCoE. The third entry is left out entirely, and the
  // fourth has all ones as its priority, to cover an absent entry and an unusable value.
  const wchar_t* apps[4] = {L"<valid>1</valid><priority>3</priority><traffic_type>0</traffic_type><app_id>35078</app_id>",
                            L"<valid>1</valid><priority>4</priority><traffic_type>1</traffic_type><app_id>3260</app_id>",
                            nullptr,
                            L"<valid>0</valid><priority>4294967295</priority><traffic_type>0</traffic_type><app_id>0</app_id>"};
  for (int n = 0; n < 4; ++n)
    if (apps[n])
      c += L"<admin_priority_app_" + std::to_wstring(n) + L"><HxDCBXAdminPriorityAppTable_OUTPUT>" + apps[n] +
           L"</HxDCBXAdminPriorityAppTable_OUTPUT></admin_priority_app_" + std::to_wstring(n) + L">";
  c += L"<admin_default_priority>3</admin_default_priority>" + extra;
  return L"<?xml version=\"1.0\" encoding=\"UTF-8\"?><GetDCBXParams_OUTPUT><HxapiDCBXCfgParam_OUTPUT>" + c +
         L"</HxapiDCBXCfgParam_OUTPUT><DcbxRetrievalMethod>0</DcbxRetrievalMethod></GetDCBXParams_OUTPUT>";
}

// Checks the two conversions without the provider: from the document to the structure, and from
// the structure back into a document that was read before. Both touch only part of the fields, and
// the test fixes which ones.
TEST_F(FCoEDocumentsTest, ConfigurationDocumentReadAndMerged) {
  HX_DCBX_CFG_PARAMS read{};
  // A marker that the answer does not contain, so an entry the parser cleared would show as 0.
  read.admin_priority_app[2].app_id = 77;  // no entry element: left as it was
  ZWFCoEAdapter::ConvertDCBCfgXMLtoStruct(read, DcbxResponse(L"1"));
  EXPECT_EQ(read.admin_pfc_bitmap, 0x88u);
  EXPECT_EQ(read.admin_pfc_enable, 1u);
  EXPECT_EQ(read.admin_configuration_ets_pg[3], 1u);
  EXPECT_EQ(read.admin_configuration_bw_percentage[1], 50u);
  EXPECT_EQ(read.admin_priority_app[1].app_id, 3260u);
  EXPECT_EQ(read.admin_priority_app[2].app_id, 77u);
  EXPECT_EQ(read.admin_priority_app[3].priority, 0u);  // all ones reads as 0
  EXPECT_EQ(read.admin_recommendation_bw_percentage[0], 0u);  // not a field the client reads
  // The document says 1 here. The 0 shows that this field, like the recommended values, is not
  // taken over into the structure.
  EXPECT_EQ(read.dcb_enable, 0u);

  // Zero except for the fields set below, so a field the merge writes turns to 0 in the document,
  // and one it leaves alone keeps its old text.
  HX_DCBX_CFG_PARAMS written{};
  written.admin_pfc_bitmap = 0x10, written.admin_configuration_ets_pg[3] = 2;
  written.admin_priority_app[0] = {1, 5, 1, 3260, {}};
  std::wstring element;
  ZWFCoEAdapter::ConvertDCBCfgStructtoXML(written, DcbxResponse(L"1"), element);
  // The expected text is derived from the same document, starting with the PFC switch at 0 because
  // the structure has it at 0. The two cuts then keep just the parameter element, without the XML
  // declaration, the outer element and the retrieval method.
  std::wstring expected = DcbxResponse(L"0");
  expected = expected.substr(expected.find(L"<HxapiDCBXCfgParam_OUTPUT>"));
  expected = expected.substr(0, expected.find(L"<DcbxRetrievalMethod>"));
  // Each pair is one difference the merge has to make. The overwrite setting becomes 1 although
  // nothing in the structure here asks for it. What is not listed has to stay, such as dcb_enable,
  // the recommended values and the default priority, and the absent third application entry must
  // not be added.
  for (const auto& [from, to] : std::vector<std::pair<std::wstring, std::wstring>>{
           {L"<overwrite_settings>0<", L"<overwrite_settings>1<"},
           {L"<admin_ets_enable>1<", L"<admin_ets_enable>0<"},
           {L"<admin_configuration_bw_percentage_0>50<", L"<admin_configuration_bw_percentage_0>0<"},
           {L"<admin_configuration_bw_percentage_1>50<", L"<admin_configuration_bw_percentage_1>0<"},
           {L"<admin_configuration_ets_pg_3>1<", L"<admin_configuration_ets_pg_3>2<"},
           {L"<admin_pfc_bitmap>136<", L"<admin_pfc_bitmap>16<"},
           {L"<priority>3</priority><traffic_type>0</traffic_type><app_id>35078<",
            L"<priority>5</priority><traffic_type>1</traffic_type><app_id>3260<"},
           {L"<valid>1</valid><priority>4</priority><traffic_type>1</traffic_type><app_id>3260<",
            L"<valid>0</valid><priority>0</priority><traffic_type>0</traffic_type><app_id>0<"},
           {L"<priority>4294967295<", L"<priority>0<"}}) {
    const size_t at = expected.find(from);
    // A pair whose text is not found would otherwise reach replace with npos as its position,
    // which throws.
    ASSERT_NE(at, std::wstring::npos) << QVU_ConvertToString(from);
    expected.replace(at, from.size(), to);
  }
  EXPECT_EQ(element, expected);

  // A document cut off in the middle and one without the parameter element both have to leave the
  // output empty, so there is nothing half-merged to send.
  for (const wchar_t* bad : {L"<GetDCBXParams_OUTPUT><HxapiDCBXCfgParam_OUTPUT>",
                             L"<?xml version=\"1.0\"?><GetDCBXParams_OUTPUT><x/></GetDCBXParams_OUTPUT>"}) {
    std::wstring none;
    ZWFCoEAdapter::ConvertDCBCfgStructtoXML(written, bad, none);
    EXPECT_EQ(none, L"");
  }
  EXPECT_NE(Log().find("Parsing Response XML Failed"), std::string::npos);
}

// Runs the DCB operations from end to end: 44 reads through request 129, and 43 parses the texts,
// reads with 129, merges and writes with 130. The management library is made unavailable for this
// test, so the configuration has to come from the provider.
TEST_F(FCoEDocumentsTest, ConfigurationReadAndWriteThroughTheProvider) {
  // The existing instance is dropped before the name is set, so that it does not carry over into
  // this test with another library.
  HXAPIInterface::DeleteInstance();
  HXAPIInterface::SetLibraryNameForTesting("libqvu-no-such-hxapi.so");
  provider_.answers[L"129"] = DcbxResponse(L"1");
  _DCBCfg cfg;
  // Reads twice into the same record: the second pass gives the same texts only if the fields are
  // replaced rather than appended to.
  for (int twice = 0; twice < 2; ++twice) {
    ASSERT_EQ(adapter_.DoOperation(44, nullptr, &cfg), 0);
    EXPECT_EQ(cfg.PFCEnable, "Enabled");
    EXPECT_EQ(cfg.ETSEnable, "Enabled");
    EXPECT_EQ(cfg.PFCCfg.PFCEnabledOnPriorities, "3 7 ");
    EXPECT_EQ(cfg.PFCCfg.PFCDisabledOnPriorities, "0 1 2 4 5 6 ");
    EXPECT_EQ(cfg.ETSCfg.PriorityAssignmentStringTable, "0:0 1 2 4 5 6 7 ,1:3 ");
    EXPECT_EQ(cfg.ETSCfg.AppPriorityAssignments, "FCoE:3,iSCSI:4");
    EXPECT_EQ(cfg.ETSCfg.PriGroupBandwidthTable, "0:50,1:50,2:0,3:0,4:0,5:0,6:0,7:0");
  }
  // The adapter also keeps the numeric form of what it read: 0x88 for the priorities 3 and 7.
  EXPECT_EQ(adapter_.GetDcbxParams().config.admin_pfc_bitmap, 0x88u);

  // An element with no fields reads as the all-zero configuration.
  provider_.answers[L"129"] = L"<GetDCBXParams_OUTPUT><HxapiDCBXCfgParam_OUTPUT/></GetDCBXParams_OUTPUT>";
  // The record still holds the texts of the read before, so these lines also show that an all-zero
  // configuration clears them.
  ASSERT_EQ(adapter_.DoOperation(44, nullptr, &cfg), 0);
  EXPECT_EQ(cfg.PFCEnable, "Disabled");
  EXPECT_EQ(cfg.PFCCfg.PFCEnabledOnPriorities, "");
  EXPECT_EQ(cfg.PFCCfg.PFCDisabledOnPriorities, "0 1 2 3 4 5 6 7 ");
  EXPECT_EQ(cfg.ETSCfg.PriorityAssignmentStringTable, "0:0 1 2 3 4 5 6 7 ");
  EXPECT_EQ(cfg.ETSCfg.AppPriorityAssignments, "");
  EXPECT_EQ(cfg.ETSCfg.PriGroupBandwidthTable, "0:0,1:0,2:0,3:0,4:0,5:0,6:0,7:0");

  // The write: 129, the merge, 130 with flag 12 (applied by commit); fields the write does not set keep their texts.
  provider_.answers[L"129"] = DcbxResponse(L"1");
  provider_.answers[L"130"] = L"<SetDCBXParams_OUTPUT/>";
  _DCBCfg in;
  in.PFCEnable = "Disable", in.ETSEnable = "Enable";
  in.PFCCfg.PFCEnabledOnPriorities = "4";
  in.ETSCfg.PriorityAssignmentStringTable = "0:0 1 2 3 5 6 7,1:4";
  in.ETSCfg.AppPriorityAssignments = "iSCSI:4";
  in.ETSCfg.PriGroupBandwidthTable = "0:70,1:30";
  ASSERT_EQ(adapter_.DoOperation(43, &in, nullptr), 0);
  // Guards the access to the first recorded write on the next line.
  ASSERT_EQ(provider_.Count(L"130"), 1u);
  const std::wstring& sent = provider_.requests[L"130"][0];
  EXPECT_NE(sent.find(L"<SetDCBXParams_INPUT><PhyPnpId>" + kPnp + L"</PhyPnpId><HxapiDCBXCfgParam_OUTPUT><dcb_enable>1<"),
            std::wstring::npos) << QVU_ConvertToString(sent);
  EXPECT_NE(sent.find(L"</HxapiDCBXCfgParam_OUTPUT><Flag>12</Flag></SetDCBXParams_INPUT>"), std::wstring::npos);
  // Some of these are changed by the write: the PFC switch, the overwrite setting, the bitmap
  // (priority 4 is 16) and the bandwidth of 70. The others, namely the recommended 12, the default
  // priority and the DCBX switch, come through from the document that was read.
  for (const wchar_t* kept : {L"<admin_pfc_enable>0<", L"<overwrite_settings>1<", L"<admin_pfc_bitmap>16<",
                              L"<admin_configuration_bw_percentage_0>70<", L"<admin_recommendation_bw_percentage_7>12<",
                              L"<admin_default_priority>3<", L"<admin_dcbx_enable>1<"})
    EXPECT_NE(sent.find(kept), std::wstring::npos) << QVU_ConvertToString(kept);

  // Invalid input sends nothing; failing or unreadable reads send no 130.
  in.ETSCfg.AppPriorityAssignments = "FCoE:9";
  EXPECT_EQ(Raised([&] { adapter_.DoOperation(43, &in, nullptr); }).first, 0xA016UL);
  // The record is valid again, so the failures that follow come from the answers and not from the
  // input.
  in.ETSCfg.AppPriorityAssignments = "FCoE:3";
  for (const wchar_t* bad : {L"<GetDCBXParams_OUTPUT/>", L"<GetDCBXParams_OUTPUT>"}) {
    provider_.answers[L"129"] = bad;
    EXPECT_EQ(adapter_.DoOperation(43, &in, nullptr), 0x8000);
    _DCBCfg untouched;
    EXPECT_EQ(adapter_.DoOperation(44, nullptr, &untouched), 0x8000);
    EXPECT_EQ(untouched.PFCEnable, "");
  }
  // A refused 129 makes the write return 0x8000, where a refused 130 below gives 0x1002. In the
  // first case the code 2 is found only in the log.
  provider_.failing = {L"129"};
  EXPECT_EQ(adapter_.DoOperation(43, &in, nullptr), 0x8000);
  EXPECT_EQ(provider_.Count(L"130"), 1u);
  EXPECT_NE(Log().find("Failed set the DCB Config . MethodGetDCBXParamsAPIReturn2"), std::string::npos);
  EXPECT_NE(Log().find("Get DCB Configuration failed with APIReturn Value and RetVal:"), std::string::npos);
  // A refused write is told with the code its answer was read as, not as a failure of unknown cause.
  provider_.failing = {L"130"};
  provider_.answers[L"129"] = DcbxResponse(L"1");
  EXPECT_EQ(adapter_.DoOperation(43, &in, nullptr), 0x1002);
  EXPECT_NE(Log().find("Failed set the DCB Config . MethodSetDCBXParamsAPIReturn2"), std::string::npos);

  // Without the management library there is no DCBX state to read.
  _DCBInfo info;
  // Operation 38 fails even though the provider would still answer 129, and the record stays as it
  // was created.
  EXPECT_EQ(adapter_.DoOperation(38, nullptr, &info), 0x8000);
  EXPECT_EQ(info.DCBStatus, "");
  // Removes the instance made under the false name and restores the default name, so that later
  // tests in the same process do not inherit it.
  HXAPIInterface::DeleteInstance();
  HXAPIInterface::SetLibraryNameForTesting(nullptr);
}

// The partition answer covers several functions, and the one whose FCoE port name equals this
// port's supplies the percentage. The bandwidth shown is that share of the bound link speed.
TEST_F(FCoEDocumentsTest, PartitionBandwidthOfThisPortsFunction) {
  // Function 0 belongs to another port and has a maximum of 90, so taking the first entry by
  // mistake would show 9 Gbps. The maxBw argument is markup, so a case can leave the element out.
  auto partition = [](const std::wstring& wwn, const std::wstring& maxBw) {
    return L"<HxapiGetNicPartition_OUTPUT><HxapiNicPartCfg_OUTPUT><func_cfg_0><HxFuncCfg_OUTPUT>"
           L"<fcoe_port_wwn>1</fcoe_port_wwn><max_bw>90</max_bw></HxFuncCfg_OUTPUT></func_cfg_0>"
           L"<func_cfg_2><HxFuncCfg_OUTPUT><fcoe_port_wwn>" + wwn + L"</fcoe_port_wwn>" + maxBw +
           L"</HxFuncCfg_OUTPUT></func_cfg_2></HxapiNicPartCfg_OUTPUT></HxapiGetNicPartition_OUTPUT>";
  };
  const std::wstring own = L"2305845928773955858";  // 0x200002A7C35A3112
  // 25 percent of 10 Gbps is 2.5 Gbps. A speed without a number, or an entry without a maximum,
  // gives N/A but still counts as success. In the last case neither function is this port's: the
  // parse fails and the full speed stays.
  const struct {
    std::string speed;
    std::wstring wwn, maxBw;
    int result;
    std::string bandwidth;
  } cases[] = {
      {"10 Gbps ", own, L"<max_bw>25</max_bw>", 0, "2.5 Gbps "},
      {"10 Gbps ", own, L"<max_bw>100</max_bw>", 0, "10 Gbps "},
      {"Not Established ", own, L"<max_bw>25</max_bw>", 0, "N/A"},
      {"10 Gbps ", own, L"", 0, "N/A"},
      {"10 Gbps ", L"1", L"<max_bw>25</max_bw>", 0x8000, "10 Gbps "},
  };
  for (const auto& c : cases) {
    ProbeZWFCoE adapter;
    adapter.Bind(kPnp, kWwpn, "", c.speed);
    provider_.answers[L"180"] = partition(c.wwn, c.maxBw);
    // Returns 0 for every case, the last one included: it tells that the request was answered, not
    // that this port was found in the answer. The direct call on the next line shows the result of
    // the parse.
    EXPECT_EQ(adapter.GetBandwidthPercentage(), 0);
    // This is the second time the same answer is applied to this adapter. The share is expected to
    // be taken from the link speed again: 2.5 Gbps, not a quarter of 2.5.
    EXPECT_EQ(adapter.ProcessXMLHxapiGetNicPartition(partition(c.wwn, c.maxBw)), c.result);
    EXPECT_EQ(adapter.PortInfo().portBandwidth, c.bandwidth);
  }
  provider_.failing = {L"180"};
  EXPECT_EQ(adapter_.GetBandwidthPercentage(), 0x8000);
}

// ---- FC ping helpers ------------------------------------------------------------------------

TEST(FCoEPingParts, WwnTextsLunBytesAndDeadline) {
  // A name needs exactly eight parts of one or two hexadecimal digits, in upper or lower case.
  // Seven or nine parts, three digits, an empty part or a letter outside the range are refused. In
  // the refused rows the last column is not used.
  const struct {
    std::string text;
    bool ok;
    uint8_t last;
  } wwns[] = {{"50:2A:7D:20:3B:A0:12:34", true, 0x34}, {"5:6:1:60:3b:a0:12:4", true, 4},
              {"50:2A:7D:20:3B:A0:12", false, 0},    {"50:2A:7D:20:3B:A0:12:34:56", false, 0},
              {"50:2A:7D:20:3B:A0:12:134", false, 0}, {"50:2A:7D:20:3B:A0::34", false, 0},
              {"50:2A:7D:20:3B:A0:12:3G", false, 0},  {"", false, 0}};
  for (const auto& w : wwns) {
    HBA_wwn wwn{};
    // A marker in the last byte: after a refusal it has to be there still, so a bad text does not
    // leave a partly filled name behind.
    wwn.wwn[7] = 0xEE;
    EXPECT_EQ(FCoEAdapter::QVU_StringToWWN(w.text, wwn), w.ok) << w.text;
    EXPECT_EQ(wwn.wwn[7], w.ok ? w.last : 0xEE) << w.text;
  }
  const uint8_t lunBytes[8] = {0, 5, 0, 0, 0, 0, 0, 0};
  HBA_UINT64 lun = 0;
  // Copies the bytes in memory order, so the test gives the same LUN on hosts of either byte
  // order. The number 5 is read from the second byte.
  std::memcpy(&lun, lunBytes, 8);
  int number = -1;
  EXPECT_TRUE(FCoEAdapter::Lun64ToInt(lun, &number));
  EXPECT_EQ(number, 5);
  // Without a place for the number the call reports failure instead of writing through the null
  // pointer.
  EXPECT_FALSE(FCoEAdapter::Lun64ToInt(lun, nullptr));

  // The deadline is the start plus the timeout plus a fixed 10 seconds: 100 s and 1500 ms give
  // 111.5 s. Nanoseconds that reach a full second are carried over, as in 600000000 + 1500 ms,
  // which gives 112 s and 100000000 ns, so the nanosecond part stays below one second as a
  // timespec requires.
  const struct {
    long nsec;
    uint64_t ms;
    time_t sec;
    long nsecAfter;
  } deadlines[] = {{0, 1500, 111, 500000000}, {500000000, 1500, 112, 0}, {600000000, 1500, 112, 100000000},
                   {999999999, 999, 111, 998999999}, {0, 3600000, 3710, 0}};
  for (const auto& d : deadlines) {
    const timespec at = FCoEAdapter::PingDeadline(timespec{100, d.nsec}, d.ms);
    EXPECT_EQ(at.tv_sec, d.sec) << d.ms;
    EXPECT_EQ(at.tv_nsec, d.nsecAfter) << d.ms;
  }
}

}  // namespace
