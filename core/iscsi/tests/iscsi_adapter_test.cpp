// The iSCSI adapter layer: caption table, dispatch and unsupported answers, the offload adapter's
// adapter information through a stand-in provider, the sysfs and initiator-name readers, and
// registration through discovery on the simulated default host.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>

#include "core/iscsi/be2_iscsi_adapter.h"
#include "core/api/cna_discovery.h"
#include "core/iscsi/tests/adapter_test_support.h"
#include "core/api/tests/core_test_support.h"
#include "core/iscsi/tests/fake_provider.h"
#include "core/iscsi/iscsi_statistics_mgmnt.h"
#include "core/identity/oem_caption_table.h"
#include "core/api/qvu_convert.h"
#include "core/api/qvu_exception.h"
#include "core/api/qvu_localization.h"
#include "core/api/qvu_log.h"
#include "core/include/qvu_operations.h"
#include "src/common/testing/sim_host.h"
#include "core/iscsi/zw_ois_adapter.h"

namespace {

namespace fs = std::filesystem;
using adaptertest::FakeFunction;
using adaptertest::FakeProvider;
using adaptertest::Raised;
using adaptertest::ScopedEnv;
using coretest::WriteFile;

// Exposes what discovery and the base would have set.
class ProbeOIS : public ZWOISAdapter {
 public:
  ProbeOIS() : ZWOISAdapter(L"zwois") {}
  // Stands in for discovery: key and slot decide the caption, and bus, device and function lead
  // InitVendorDetails to the PnP id. The defaults 5, 0, 0 must agree with the fake functions that
  // a test wants found.
  void Place(uint32_t key, uint32_t slot, const std::string& bus = "5",
             const std::string& device = "0", const std::string& function = "0") {
    m_pciSubsystemKey = key, m_slot = slot, m_bus = bus, m_device = device, m_function = function;
  }
  // Names the folder below sys/class/iscsi_host from which InitHardwareDetails reads the port's
  // address.
  void SetHost(const std::string& host) { m_iscsiHostName = host; }
  const std::string& Link() const { return m_linkStatus; }
  const std::string& Speed() const { return m_portSpeed; }
  const std::string& MaxSpeed() const { return m_maxLinkSpeed; }
  CNA_FLEX_MODE Mode() const { return m_flexMode; }
};

class ISCSIAdapterTest : public adaptertest::AdapterTest {};

// The caption of key 0xF1A65A31 without its slot prefix; the discovery test at the end expects the
// same text.
const std::string kHolDix = "Kestrun Holdix HJ7420 Dual Port Converged Network Adapter";

// A key holds the subsystem vendor in its upper 16 bits and the device in its lower 16, so
// 0xF1A65A31 is vendor 0xF1A6 with device 0x5A31. Both halves have to match; otherwise the name is
// the slot prefix alone, with its trailing blank.
TEST_F(ISCSIAdapterTest, CaptionTableNamesOnlyTheMakersKeys) {
  const struct {
    uint32_t key;
    uint32_t slot;
    bool supported;
    std::string name;
  } cases[] = {
      {0xF1A65A16, 1, true, "Slot 1 : Kestrun Brisdane 20Gb 2-port 847TK Adapter"},
      {0xF1A65A17, 1, true, "Slot 1 : Kestrun Brisdane 20Gb 2-port 847V Adapter"},
      {0xF1A65A30, 1, true, "Slot 1 : Kestrun Brisdane 10Gb 2-port 219TW-SFP+ Adapter"},
      {0xF1A65A31, 3, true, "Slot 3 : " + kHolDix},
      {0xF1A65A32, 1, true, "Slot 1 : Kestrun Brisdane 10Gb 2-port 219TK Adapter"},
      {0xF1A65A33, 1, true, "Slot 1 : Kestrun Brisdane 10Gb 2-port 219V Adapter"},
      {0xF1A65AFA, 0, true, "Slot 0 : Kestrun Brisdane 10Gb 2-port 286TK  Adapter"},
      {0xF1A65A34, 2, false, "Slot 2 : "},
      {0xF1C45A16, 2, false, "Slot 2 : "},  // a known device under another subsystem vendor
      {0x00005A31, 4, false, "Slot 4 : "},
  };
  // A new adapter for each case keeps a name set by one key from being taken for the result of the
  // next.
  for (const auto& c : cases) {
    ProbeOIS adapter;
    adapter.Place(c.key, c.slot);
    EXPECT_EQ(adapter.isSupportedAdapterSetAdapterName(), c.supported) << std::hex << c.key;
    EXPECT_EQ(adapter.GetName(), c.name) << std::hex << c.key;
  }
  // The second vendor's kind is never supported and only gets the slot prefix.
  BE2iSCSIAdapter other(L"be2iscsi");
  EXPECT_FALSE(other.isSupportedAdapterSetAdapterName());
  // Nothing placed this adapter, so its slot reads 0.
  EXPECT_EQ(other.GetName(), "Slot 0 : ");
}

// The check every dispatch table passes at compile time: a table that misses, repeats, reorders or
// borrows an operation fails it.
TEST(OperationCatalogueTest, DispatchCheckRejectsIncompleteTables) {
  // The check needs no more of a row than its operation member, so these tables can do without
  // handlers.
  struct Row {
    unsigned long operation;
  };
  // The host family consists of these two operations in this order; each table below departs from
  // it in one way.
  constexpr Row whole[] = {{kOpGetInitiator}, {kOpSetInitiator}};
  constexpr Row missing[] = {{kOpGetInitiator}};
  constexpr Row repeated[] = {{kOpGetInitiator}, {kOpGetInitiator}};
  constexpr Row reordered[] = {{kOpSetInitiator}, {kOpGetInitiator}};
  constexpr Row borrowed[] = {{kOpGetInitiator}, {kOpFcoePortInfo}};
  constexpr auto family = QvuOperationFamily::kIscsiHost;
  EXPECT_TRUE(QvuDispatchTableCovers(whole, family));
  EXPECT_FALSE(QvuDispatchTableCovers(missing, family));
  EXPECT_FALSE(QvuDispatchTableCovers(repeated, family));
  EXPECT_FALSE(QvuDispatchTableCovers(reordered, family));
  EXPECT_FALSE(QvuDispatchTableCovers(borrowed, family));
  // The same complete table fails for another family, so the result depends on the family asked
  // for and not on the table alone.
  EXPECT_FALSE(QvuDispatchTableCovers(whole, QvuOperationFamily::kIscsi));
  EXPECT_EQ(QvuFamilyOf(kOpFcoePortInfo), QvuOperationFamily::kFcoe);
  // A number outside the catalogue belongs to kNone; the next test expects the dispatcher to
  // answer 30 with 0x8001.
  EXPECT_EQ(QvuFamilyOf(30), QvuOperationFamily::kNone);
}

TEST_F(ISCSIAdapterTest, DispatchAnswersUnknownAndUnsupportedOperations) {
  ProbeOIS adapter;
  // Unknown operations are answered by a returned 0x8001, not by an exception. 28 and 29 are among
  // them because they concern the whole host and run through DoAdapterIndependentOperation.
  for (unsigned long op : {0UL, 1UL, 26UL, 27UL, 28UL, 29UL})
    EXPECT_EQ(adapter.DoOperation(op, nullptr, nullptr), 0x8001) << op;
  // The reverse case: operation 2 needs a port, so the entry without one refuses it like a number
  // that does not exist.
  for (unsigned long op : {27UL, 30UL, 2UL})
    EXPECT_EQ(iSCSIAdapter::DoAdapterIndependentOperation(op, nullptr, nullptr), 0x8001) << op;

  // Operations 15 and 18 get real buffers, so the refusal expected below cannot come from a
  // missing argument.
  _iscsiStatistics statistics;
  _IscsiDiagPingTestDTO_ ping;
  _IscsiDiagPingResultDTO_ result;
  const struct {
    unsigned long op;
    void* in;
    void* out;
    std::wstring message;
  } unsupported[] = {
      {15, nullptr, &statistics, L"iSCSIGetStatistics method Not yet supported for this Host"},
      {16, nullptr, nullptr, L"iSCSIGetStatistics method Not yet supported for this Host"},
      {18, &ping, &result, L"DiagnosticsPingTest method Not yet supported for this Port."},
  };
  // A known operation that this port does not support raises 0xA007 with its own message, where an
  // unknown one merely returned 0x8001. Operation 16 is expected to raise the same text as 15.
  for (const auto& c : unsupported) {
    const auto [code, message] = Raised([&] { adapter.DoOperation(c.op, c.in, c.out); });
    EXPECT_EQ(code, 0xA007UL) << c.op;
    EXPECT_EQ(message, c.message) << c.op;
  }
  // The second vendor's provider operations answer 0x8001 through the same table.
  BE2iSCSIAdapter other(L"be2iscsi");
  EXPECT_EQ(other.DoOperation(23, nullptr, nullptr), 0x8001);
  EXPECT_EQ(other.DoOperation(20, nullptr, nullptr), 0x8001);
}

TEST_F(ISCSIAdapterTest, StatisticsRestorePointCountsFromItsSnapshot) {
  // Builds a record in which LoginFailures differs from the other thirteen counters. Snapshot
  // numbers follow the order of the list: 3 is LoginFailures and 13 is SessionFormatErrors.
  const auto record = [](const std::string& loginFailures, const std::string& others) {
    _iscsiStatistics s;
    for (std::string* counter :
         {&s.LoginAcceptResponses, &s.LoginAuthFailureResponses, &s.LoginAuthFailures, &s.LoginFailures,
          &s.LoginOtherFailureResponses, &s.LoginRedirectResponses, &s.LoginNegotiateFails, &s.LogoutNormals,
          &s.LogoutOthers, &s.SessionCount, &s.SessionFailureCount, &s.SessionConnectionTimeout,
          &s.SessionDigestErrors, &s.SessionFormatErrors})
      *counter = others;
    // Has to follow the loop, which fills LoginFailures with the common value too.
    s.LoginFailures = loginFailures;
    return s;
  };
  iSCSIStatisticsMgmnt point(CNA_FEATURE_ISCSI);
  EXPECT_FALSE(point.iSRestoreIssued());
  _iscsiStatistics at = record("7", "NOT AVAILABLE");
  point.CreateRestorePoint(&at);
  EXPECT_TRUE(point.iSRestoreIssued());
  EXPECT_EQ(point.Snapshot(3), 7);
  // A counter whose text is no number is kept as -1.
  EXPECT_EQ(point.Snapshot(0), -1);

  // A copy reports from the same snapshots; the original is untouched by the copy's use.
  iSCSIStatisticsMgmnt copy(point);
  EXPECT_TRUE(copy.iSRestoreIssued());
  EXPECT_EQ(copy.GetFeatureType(), CNA_FEATURE_ISCSI);
  for (iSCSIStatisticsMgmnt* p : {&point, &copy}) {
    // GetDataAfterReset overwrites the record it is given, so each pass starts from a new one. 10
    // now less 7 in the snapshot gives 3.
    _iscsiStatistics later = record("10", "NOT AVAILABLE");
    p->GetDataAfterReset(&later);
    EXPECT_EQ(later.LoginFailures, "3");
    EXPECT_EQ(later.LoginAcceptResponses, "0");  // unavailable then and now
    EXPECT_EQ(later.SessionFormatErrors, "0");
  }

  // A leading minus reads as a negative count; a fresh restore point replaces the snapshot.
  _iscsiStatistics negative = record("-5", "2");
  point.CreateRestorePoint(&negative);
  EXPECT_EQ(point.Snapshot(3), -5);
  _iscsiStatistics after = record("1", "9");
  // The differences are taken from the new snapshot: 1 - (-5) = 6 for LoginFailures and 9 - 2 = 7
  // for SessionCount.
  point.GetDataAfterReset(&after);
  EXPECT_EQ(after.LoginFailures, "6");
  EXPECT_EQ(after.SessionCount, "7");
  // Assignment to a default-made point must carry the snapshots over just as the copy constructor
  // does.
  iSCSIStatisticsMgmnt assigned;
  assigned = point;
  EXPECT_EQ(assigned.Snapshot(3), -5);
  EXPECT_EQ(assigned.Snapshot(13), 2);
}

TEST_F(ISCSIAdapterTest, AdapterInformationFromTheProvider) {
  const struct {
    std::wstring linkStatus;
    std::wstring firmware;
    std::string link;
    std::string version;
  } cases[] = {
      {L"5", L"v7.10.2", "Down", "7.10.2"},
      {L"0", L"7.10.2", "Up", "7.10.2"},
      {L"1", L"7.1v0", "Up", ".1v0"},  // any v drops the first character
      {L"", L"7.10.2", "Up", "7.10.2"},
  };
  // Of the link values tried only 5 reads as Down; a missing element counts as Up. The firmware
  // text loses its first character when it holds a v anywhere, so v7.10.2 becomes 7.10.2.
  for (const auto& c : cases) {
    FakeFunction f{L"UENJXzA1", L"5", L"0", L"0", 0x1010, 0x1012};
    f.linkStatus = c.linkStatus;
    f.iscsiFirmware = c.firmware;
    f.mfMode = L"1";
    // Made after the fields of f are set, because the provider keeps its own copy. Its constructor
    // also empties the PnP-id map, so each case looks its function up afresh.
    FakeProvider provider({f});
    ProbeOIS adapter;
    adapter.Place(0xF1A65A31, 3);
    EXPECT_EQ(adapter.InitVendorDetails(), 0);
    EXPECT_EQ(adapter.GetPnpId(), L"UENJXzA1");
    EXPECT_EQ(adapter.GetNicHandle(), 0x1010u);
    EXPECT_EQ(adapter.GetNicType(), 5u);
    EXPECT_EQ(adapter.Link(), c.link);
    EXPECT_EQ(adapter.GetFirmwareVersion(), c.version);
    // The fake answers request 42 with 12 and request 14 with a MaxSpeed of 5 in each case, so
    // both speeds stay the same throughout.
    EXPECT_EQ(adapter.Speed(), "10 Gbps (full-duplex)");
    EXPECT_EQ(adapter.MaxSpeed(), "10 Gbps");
    EXPECT_EQ(adapter.Mode(), CNA_FLEX_MODE_MULTI_FUNCTION);
    // Stops the test here if the request was not sent, because its first document is read by index
    // below.
    ASSERT_EQ(provider.Count(L"42"), 1u);
    // The fake has no document for 198 and answers it as a failed call, yet InitVendorDetails is
    // expected to return 0.
    EXPECT_EQ(provider.Count(L"198"), 1u);  // the port's TCP/IP values, read at discovery
    EXPECT_NE(provider.requests[L"42"][0].find(
                  L"<PhyPnpId>UENJXzA1</PhyPnpId><ParamName>SpeedDuplex</ParamName>"
                  L"<OutputType>0</OutputType>"),
              std::wstring::npos);
  }
}

TEST_F(ISCSIAdapterTest, VendorDetailsWhenTheProviderFailsOrDoesNotKnowTheFunction) {
  {
    // Request 7 fails: neither firmware version nor speeds are read, the partition mode is.
    FakeProvider provider({FakeFunction{L"UENJXzA1", L"5", L"0", L"0", 0x1010, 0x1012}});
    // The map has to be built while request 7 still works, since bus, device and function come
    // from it. Otherwise the adapter would have no PnP id and request 14 would not be sent.
    KSXCIMParser::CreatePnPIdBusDevFunMap();
    provider.failing = {L"7"};
    ProbeOIS adapter;
    adapter.Place(0xF1A65A31, 3);
    EXPECT_NE(adapter.InitVendorDetails(), 0);
    EXPECT_EQ(provider.Count(L"18"), 0u);
    EXPECT_EQ(provider.Count(L"42"), 0u);
    EXPECT_EQ(provider.Count(L"198"), 0u);
    EXPECT_EQ(provider.Count(L"14"), 1u);
    EXPECT_EQ(adapter.GetFirmwareVersion(), "NOT AVAILABLE");
    EXPECT_EQ(adapter.Link(), "NOT AVAILABLE");
  }
  {
    // Not in the PnP-id map: the requests go out with an empty PnP id, no partition mode.
    FakeProvider provider({FakeFunction{L"UENJXzA1", L"9", L"0", L"0", 0x1010, 0x1012}});
    // Placed at bus 5 by default while the provider's only function sits at bus 9, so the lookup
    // finds nothing.
    ProbeOIS adapter;
    adapter.Place(0xF1A65A31, 3);
    EXPECT_EQ(adapter.InitVendorDetails(), 0);
    EXPECT_TRUE(adapter.GetPnpId().empty());
    ASSERT_EQ(provider.Count(L"7"), 2u);  // one while building the map, one for the adapter
    EXPECT_NE(provider.requests[L"7"][1].find(L"<PhyPnpId></PhyPnpId>"), std::wstring::npos);
    // Unlike a failing request 7 above, an unknown function does not stop the later requests for
    // firmware and TCP/IP values.
    EXPECT_EQ(provider.Count(L"18"), 1u);
    EXPECT_EQ(provider.Count(L"198"), 1u);
    EXPECT_EQ(provider.Count(L"14"), 0u);
  }
}

TEST_F(ISCSIAdapterTest, HardwareDetailsAndInitiatorNameFromTheSystemRoot) {
  const fs::path root = work_.path() / "root";
  const std::string host = "/sys/devices/pci0000:00/0000:05:00.0/host5/iscsi_host/host5";
  // The leading slash is cut off because joining a path with an absolute one discards the left
  // side, which would lead out of the test root.
  WriteFile(root / (host.substr(1) + "/hwaddress"), "02:a7:c3:ab:cd:ef\n");
  fs::create_directories(root / "sys/class/iscsi_host");
  // The link is relative, as in sysfs, so it resolves to sys/devices below the test root and not
  // to that of the machine running the test.
  fs::create_directory_symlink("../../devices/pci0000:00/0000:05:00.0/host5/iscsi_host/host5",
                               root / "sys/class/iscsi_host/host5");
  WriteFile(root / "etc/iscsi/initiatorname.iscsi",
            "InitiatorName=iqn.1994-05.com.example:host1\n\n#InitiatorName=iqn.old:x\n");
  ScopedEnv sysroot("QVU_SYSROOT", root.string());
  // PortMAC outlives a single test, so it is emptied to show that the value checked below comes
  // from this call.
  PortMAC.clear();

  ProbeOIS adapter;
  adapter.SetHost("host5");
  EXPECT_EQ(adapter.InitHardwareDetails(), 0);
  // The adapter's own address is turned to upper case while PortMAC keeps the spelling of the
  // file; both lose the line end.
  EXPECT_EQ(adapter.GetPortWWN(), "02:A7:C3:AB:CD:EF");
  EXPECT_EQ(PortMAC, "02:a7:c3:ab:cd:ef");
  EXPECT_EQ(adapter.GetIPAddress(), "0.0.0.0");  // the open-iscsi listing does not show it
  // The last non-empty line wins, taken after its first "=".
  EXPECT_EQ(adapter.GetInitiatorName(), L"iqn.1994-05.com.example:host1");  // comments are no name

  // A name that climbs out of the class folder and an empty one get the same code as a host that
  // is not there.
  for (const std::string missing : {"host9", "../host5", ""}) {
    ProbeOIS absent;
    absent.SetHost(missing);
    EXPECT_EQ(Raised([&] { absent.InitHardwareDetails(); }).first, 0x9003UL) << missing;
  }
}

// The reason text of a host missing from sysfs is the argument of the code's detail, so every
// shipped language must give that detail a place for it.
TEST_F(ISCSIAdapterTest, MissingHostKeepsItsReasonInEveryLanguage) {
  const fs::path root = work_.path() / "root";
  // The class folder exists but is empty, so host9 is missing from an otherwise readable tree.
  fs::create_directories(root / "sys/class/iscsi_host");
  ScopedEnv sysroot("QVU_SYSROOT", root.string());
  // The tables are loaded under the character-type locale the core sets (their texts are UTF-8).
  const std::string previous = std::setlocale(LC_CTYPE, nullptr);
  // The test cannot go on without this locale, because the loaded texts would not convert.
  ASSERT_NE(std::setlocale(LC_CTYPE, "en_US.UTF-8"), nullptr);
  for (const std::string lang : {"en", "jp", "cn"}) {
    // The fixture has already loaded English and there is one shared instance, so it must go
    // before another language can be loaded. The language files are put in place before Instance
    // reads them.
    Localization::DeleteInstance();
    work_.InstallLocalization(lang);
    Localization::Instance(QVU_ConvertToWstring(lang));
    ProbeOIS absent;
    absent.SetHost("host9");
    // Stays empty when nothing is raised, which makes the search below fail.
    std::wstring text;
    try {
      absent.InitHardwareDetails();
    } catch (const QVUException& e) {
      // The logging message is taken because it contains the localized detail with the reason
      // filled in.
      text = e.GetExceptionLoggingMessage();
    }
    EXPECT_NE(text.find(L"InitHardwareDetails - PCI filesystem failed to populate values."),
              std::wstring::npos)
        << lang << ": " << QVU_ConvertToString(text);
  }
  // The name was copied into a string before the change, because a later setlocale call may
  // overwrite the buffer that the earlier one returned.
  std::setlocale(LC_CTYPE, previous.c_str());
}

TEST_F(ISCSIAdapterTest, DiscoveryRegistersTheOffloadFunctionsOfTheSimulatedHost) {
  const qvutest::SimHost& host = qvutest::ReadOnlyHost("default");
  const fs::path root = host.root();
  ASSERT_TRUE(fs::exists(root / "sys/class/iscsi_host")) << root;
  ScopedEnv sysroot("QVU_SYSROOT", root.string());
  ScopedEnv simHost("QVU_SIM_HOST", host.xml());
  ScopedEnv simBin("QVU_SIM_BIN", qvutest::SimBinDirs());
  // The two functions share bus 5 and differ only in the function number, which is how each is
  // matched to its port on the simulated host.
  FakeProvider provider({
      FakeFunction{L"UENJXzA1XzA=", L"5", L"0", L"0", 0x1030, 0x1032},
      FakeFunction{L"UENJXzA1XzE=", L"5", L"0", L"1", 0x1040, 0x1042},
  });

  CNADiscovery discovery;
  discovery.DiscoverCNAAdapters();
  _iSCSIPortInformationDTO_ info;
  // The address is given in lower case here and in upper case for the second port: the lookup
  // ignores case, and the answer is in upper case.
  EXPECT_EQ(discovery.DoOperation(2, "02:a7:c3:5a:31:11", nullptr, &info), 0);
  EXPECT_EQ(info.Name, "Slot 3 : " + kHolDix);
  EXPECT_EQ(info.PMACAddress, "02:A7:C3:5A:31:11");
  EXPECT_EQ(info.PCIBus, "5");
  EXPECT_EQ(info.PCIFunction, "0");
  EXPECT_EQ(info.FirmwareVersion, "7.10.2");
  EXPECT_EQ(info.LinkStatus, "Up");
  _iSCSIPortInformationDTO_ second;
  EXPECT_EQ(discovery.DoOperation(2, "02:A7:C3:5A:31:15", nullptr, &second), 0);
  EXPECT_EQ(second.PCIFunction, "1");
  // An address that no registered port has raises 0x8005.
  EXPECT_EQ(Raised([&] { discovery.DoOperation(2, "02:A7:C3:5A:31:10", nullptr, &info); }).first,
            0x8005UL);
  // Ends discovery while the fake transport and the environment are still in place.
  discovery.Uninitialize();
}

}  // namespace
