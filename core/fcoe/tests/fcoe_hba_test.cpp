// The FCoE binding through Debian's HBA API wrapper and the simulated vendor library. Runs only
// inside with-hba-conf.sh, which points the wrapper's /etc/hba.conf at the vendor library.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>

#include "core/api/cna_discovery.h"
#include "core/iscsi/tests/adapter_test_support.h"
#include "core/api/tests/core_test_support.h"
#include "core/iscsi/tests/fake_provider.h"
#include "core/fcoe/tests/fcoe_probe.h"
#include "core/api/qvu_convert.h"
#include "core/api/qvu_exception.h"
#include "core/api/qvu_localization.h"
#include "core/api/qvu_log.h"
#include "src/common/testing/sim_host.h"

namespace {

namespace fs = std::filesystem;
using adaptertest::FakeFunction;
using adaptertest::FakeProvider;
using adaptertest::ProbeZWFCoE;
using adaptertest::Raised;
using adaptertest::ScopedEnv;
using coretest::WriteFile;

fs::path DefaultRoot() { return qvutest::ReadOnlyHost("default").root(); }

class FCoEHbaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(coretest::ReadFile("/etc/hba.conf").find("qvusim"), std::string::npos)
        << "run through platform/hbaapi/with-hba-conf.sh";
    ASSERT_TRUE(fs::exists(DefaultRoot() / "sys/class/fc_host")) << DefaultRoot();
    work_.InstallLocalization();
    Localization::Instance(L"en");
  }
  void TearDown() override {
    Localization::DeleteInstance();
    CloseLog();
  }
  template <class Fn>
  static Fn Entry(const char* name) {
    return reinterpret_cast<Fn>(dlsym(FCoEAdapter::ms_hHBALib, name));
  }
  coretest::TempWorkDir work_;
};

// The two FCoE functions of one adapter are two FC hosts, and the library presents each as an
// HBA of its own with that one port.
TEST_F(FCoEHbaTest, PortAttributesOfBothPortsOfOneAdapter) {
  ScopedEnv sysroot("QVU_SYSROOT", DefaultRoot().string());
  const struct {
    std::string host;
    std::string wwpn, wwnn;
    int portIndex;
    std::string discovered;
  } ports[] = {
      {"host6", "20:00:02:A7:C3:5A:31:12", "10:00:02:A7:C3:5A:31:12", 0, "1"},
      {"host8", "20:00:02:A7:C3:5A:31:16", "10:00:02:A7:C3:5A:31:16", 0, "0"},
  };
  auto first = std::make_unique<ProbeZWFCoE>(ports[0].host);
  auto second = std::make_unique<ProbeZWFCoE>(ports[1].host);
  for (auto* adapter : {first.get(), second.get()}) {
    const auto& expected = adapter == first.get() ? ports[0] : ports[1];
    ASSERT_EQ(adapter->InitHardwareDetails(), 0) << expected.host;
    EXPECT_NE(adapter->GetHBAHandle(), 0u);
    EXPECT_EQ(adapter->GetPortIndex(), expected.portIndex);
    EXPECT_EQ(adapter->GetPortWWN(), expected.wwpn);
    EXPECT_EQ(adapter->GetNodeWWN(), expected.wwnn);
    EXPECT_EQ(adapter->GetLinkState(), "Up");
    EXPECT_EQ(adapter->GetModel(), "HJ7420");
    EXPECT_EQ(adapter->GetActiveFC4Types(), "SCSI");
    EXPECT_EQ(adapter->DiscoveredPorts(), expected.discovered);
    EXPECT_EQ(adapter->OSDeviceName(), "/sys/class/fc_host/" + expected.host);
    EXPECT_EQ(adapter->GetSymbolicName().rfind("vyx2fc v2.3.10 over eth", 0), 0u);
    EXPECT_FALSE(adapter->PortFCID().empty());
    EXPECT_EQ(adapter->PortFCID().find_first_not_of("0123456789abcdef"), std::string::npos);
  }
  EXPECT_NE(first->GetHBAHandle(), second->GetHBAHandle());
  // Binding again keeps one handle: the earlier one is closed, not leaked.
  EXPECT_EQ(first->InitHardwareDetails(), 0);

  // Destroying one adapter leaves the library loaded and the other's handle valid.
  const auto portAttributes = Entry<HBA_GetAdapterPortAttributesFn>("HBA_GetAdapterPortAttributes");
  first.reset();
  ASSERT_NE(FCoEAdapter::ms_hHBALib, nullptr);
  HBA_PORTATTRIBUTES attributes{};
  EXPECT_EQ(portAttributes(second->GetHBAHandle(), 0, &attributes), HBA_STATUS_OK);
  second.reset();
  EXPECT_EQ(FCoEAdapter::ms_hHBALib, nullptr);  // released with the last FCoE adapter
}

TEST_F(FCoEHbaTest, OnlyTheAdapterHoldingThePortKeepsItsHandle) {
  // Two HBAs; the port sought is the first port of the second one.
  const fs::path hostXml = work_.path() / "host.xml";
  std::string adapters;
  for (const char* n : {"1", "2"}) {
    adapters += std::string("<adapter id=\"cna") + n + "\" nicType=\"5\" slot=\"" + n +
                "\" bus=\"0x0" + n + "\" device=\"0\" deviceId=\"0x27A1\" subsystemVendorId=\"0xF1A6\""
                " subsystemId=\"0x5A30\"><port number=\"1\" link=\"up\" speed=\"10000\">"
                "<function pci=\"0\" mac=\"02:A7:C3:0" + n + ":00:10\"><fcoe mac=\"02:A7:C3:0" + n +
                ":00:12\" wwpn=\"20:00:02:A7:C3:0" + n + ":00:12\" wwnn=\"10:00:02:A7:C3:0" + n +
                ":00:12\" host=\"host" + n + "\"/></function></port></adapter>";
  }
  WriteFile(hostXml, "<host>" + adapters + "</host>");
  const fs::path root = work_.path() / "root";
  WriteFile(root / "sys/class/fc_host/host2/port_name", "0x200002a7c3020012\n");
  ScopedEnv sysroot("QVU_SYSROOT", root.string());
  ScopedEnv simHost("QVU_SIM_HOST", hostXml.string());

  ProbeZWFCoE adapter("host2");
  ASSERT_EQ(adapter.InitHardwareDetails(), 0);
  EXPECT_EQ(adapter.GetPortWWN(), "20:00:02:A7:C3:02:00:12");
  EXPECT_EQ(adapter.GetPortIndex(), 0);

  // The first HBA was opened while searching; it must have been closed again: after one open
  // and one close of our own its handle no longer answers.
  const auto getName = Entry<HBA_GetAdapterNameFn>("HBA_GetAdapterName");
  const auto open = Entry<HBA_OpenAdapterFn>("HBA_OpenAdapter");
  const auto close = Entry<HBA_CloseAdapterFn>("HBA_CloseAdapter");
  const auto attributes = Entry<HBA_GetAdapterAttributesFn>("HBA_GetAdapterAttributes");
  char name[256] = {};
  ASSERT_EQ(getName(0, name), HBA_STATUS_OK);
  EXPECT_STREQ(name, "qvusim-cna1-host1");
  const HBA_HANDLE first = open(name);
  ASSERT_NE(first, 0u);
  close(first);
  HBA_ADAPTERATTRIBUTES record{};
  EXPECT_NE(attributes(first, &record), HBA_STATUS_OK);
  // The kept handle still answers.
  EXPECT_EQ(attributes(adapter.GetHBAHandle(), &record), HBA_STATUS_OK);
  EXPECT_EQ(record.NumberOfPorts, 1u);
}

TEST_F(FCoEHbaTest, TargetMappingAsksForALargerBuffer) {
  ScopedEnv sysroot("QVU_SYSROOT", DefaultRoot().string());
  ProbeZWFCoE adapter("host6");
  ASSERT_EQ(adapter.InitHardwareDetails(), 0);
  const auto mappingCall = Entry<HBA_GetFcpTargetMappingFn>("HBA_GetFcpTargetMapping");
  ASSERT_NE(mappingCall, nullptr);

  // Room for no entry: the library says how many there are.
  std::vector<unsigned char> small(FcpTargetMappingBytes(0));
  auto* probe = reinterpret_cast<HBA_FCPTARGETMAPPING*>(small.data());
  probe->NumberOfEntries = 0;
  const HBA_STATUS status = mappingCall(adapter.GetHBAHandle(), probe);
  ASSERT_EQ(status, HBA_STATUS_ERROR_MORE_DATA);
  EXPECT_EQ(FCoEAdapter::getDetailedHBAError(status), L"Larger buffer required");
  const HBA_UINT32 entries = probe->NumberOfEntries;
  ASSERT_EQ(entries, 2u);  // the two LUNs of the one FC target

  // Header plus exactly that many entries is enough (the sanitizer build checks every byte).
  std::vector<unsigned char> buffer(FcpTargetMappingBytes(entries));
  auto* mapping = reinterpret_cast<HBA_FCPTARGETMAPPING*>(buffer.data());
  mapping->NumberOfEntries = entries;
  ASSERT_EQ(mappingCall(adapter.GetHBAHandle(), mapping), HBA_STATUS_OK);
  for (HBA_UINT32 i = 0; i < entries; ++i) {
    EXPECT_EQ(QVU_WWNtoString(mapping->entry[i].FcpId.PortWWN.wwn), "50:2A:7D:20:3B:A0:12:34");
    EXPECT_EQ(QVU_WWNtoString(mapping->entry[i].FcpId.NodeWWN.wwn), "50:2A:7D:20:BB:A0:12:34");
    EXPECT_EQ(mapping->entry[i].ScsiId.ScsiOSLun, i);
    // The SCSI LUN's bytes in memory order: byte 1 holds a LUN below 256.
    int number = -1;
    ASSERT_TRUE(FCoEAdapter::Lun64ToInt(mapping->entry[i].FcpId.FcpLun, &number));
    EXPECT_EQ(number, static_cast<int>(i));
  }
  EXPECT_STREQ(mapping->entry[0].ScsiId.OSDeviceName, "/dev/sdb");
}

// Both ports of the default host's adapter: the first reaches the FC target, the second has no
// fabric login. Each port's target list, LUN list and ping show only what that port reaches, and
// the library's calls that name the sending port are the ones used.
TEST_F(FCoEHbaTest, EachPortReachesOnlyItsOwnTargets) {
  ScopedEnv sysroot("QVU_SYSROOT", DefaultRoot().string());
  FCoEAdapter::PingSleepForTesting() = [](uint32_t) {};
  const std::string target = "50:2A:7D:20:3B:A0:12:34";
  ProbeZWFCoE first("host6"), second("host8");
  ASSERT_EQ(first.InitHardwareDetails(), 0);
  ASSERT_EQ(second.InitHardwareDetails(), 0);
  EXPECT_TRUE(first.Route().perPort);
  EXPECT_TRUE(second.Route().perPort);

  std::list<FcoeTargetLunDTO> luns;
  ASSERT_EQ(first.DoOperation(35, const_cast<char*>(target.c_str()), &luns), 0);
  EXPECT_EQ(luns.size(), 2u);
  _FCoEDiagFCPingTestRequestDTO_ ping{"1", "1", target};
  _FCoEDiagFCPingTestResultDTO_ answered;
  ASSERT_EQ(first.DoOperation(39, &ping, &answered), 0);
  EXPECT_EQ(answered.successfulPings, "1");

  luns.clear();
  EXPECT_EQ(Raised([&] { second.DoOperation(35, const_cast<char*>(target.c_str()), &luns); }).first, 0x8FFDUL);
  EXPECT_EQ(second.DoOperation(35, const_cast<char*>(""), &luns), 0x8000);
  EXPECT_TRUE(luns.empty());
  _FCoEDiagFCPingTestResultDTO_ missed;
  EXPECT_EQ(Raised([&] { second.DoOperation(39, &ping, &missed); }).first, 0x8000UL);
  EXPECT_EQ(missed.successfulPings, "0");
  // No target: the operation's failure code with the plain reason, message 0xA00E.
  std::list<_fcoeMappedTargetInfo> targets;
  try {
    second.DoOperation(33, nullptr, &targets);
    ADD_FAILURE() << "operation 33 answered";
  } catch (const QVUException& e) {
    EXPECT_EQ(e.GetErrorCode(), 0x8000UL);
    EXPECT_EQ(e.GetExceptionMessage().message, L"Port has no discovered ports.");
    EXPECT_EQ(e.GetExceptionMessage().detail, L"20:00:02:A7:C3:5A:31:16 - Up");
  }
  EXPECT_TRUE(targets.empty());

  // The per-port calls refuse a port that is not the opened HBA's own.
  const auto mappingV2 = Entry<HBA_GetFcpTargetMappingV2Fn>("HBA_GetFcpTargetMappingV2");
  ASSERT_NE(mappingV2, nullptr);
  std::vector<unsigned char> buffer(FcpTargetMappingV2Bytes(4));
  auto* mapping = reinterpret_cast<HBA_FCPTARGETMAPPINGV2*>(buffer.data());
  mapping->NumberOfEntries = 4;
  HBA_wwn secondPort{};
  ASSERT_TRUE(FCoEAdapter::QVU_StringToWWN(second.GetPortWWN(), secondPort));
  EXPECT_EQ(mappingV2(first.GetHBAHandle(), secondPort, mapping), 5u);  // illegal WWN
  EXPECT_EQ(mappingV2(second.GetHBAHandle(), secondPort, mapping), HBA_STATUS_OK);
  EXPECT_EQ(mapping->NumberOfEntries, 0u);
  FCoEAdapter::PingSleepForTesting() = QVU_Sleep;
}

TEST_F(FCoEHbaTest, DiscoveryDiscardsTheSecondVendorsHosts) {
  // The default host plus an FC host of the second vendor's driver, listed first.
  const qvutest::SimHost host;
  ASSERT_TRUE(host.ok()) << host.error();
  const fs::path root = host.root();
  const std::string lpfc = "sys/devices/pci0000:00/0000:07:00.0/host10/fc_host/host10";
  WriteFile(root / lpfc / "symbolic_name", "lpfc 8.3.7.39 FV4.6.247.5\n");
  WriteFile(root / lpfc / "port_name", "0x100002a7d3a1b2c3\n");
  fs::create_directory_symlink("../../devices/pci0000:00/0000:07:00.0/host10/fc_host/host10",
                               root / "sys/class/fc_host/host10");
  ScopedEnv sysroot("QVU_SYSROOT", root.string());
  ScopedEnv simBin("QVU_SIM_BIN", qvutest::SimBinDirs());
  FakeProvider provider({
      FakeFunction{L"UENJXzA1XzA=", L"5", L"0", L"0", 0x1030, 0x1032},
      FakeFunction{L"UENJXzA1XzE=", L"5", L"0", L"1", 0x1040, 0x1042},
  });

  CNADiscovery discovery;
  discovery.DiscoverFCCNAAdapters();
  discovery.AssignPortNumbers();
  std::list<_QVUAdaptersDTO_> adapters;
  discovery.GetDiscoveredAdapters(adapters);
  std::list<_PortWWNDTO_> ports;
  for (const auto& adapter : adapters)
    for (const auto& port : adapter.PortNames) discovery.GetPortWWNs(adapter.Name, port, ports);
  ASSERT_EQ(ports.size(), 2u);
  for (const auto& port : ports) {
    EXPECT_EQ(port.Type, 1);
    EXPECT_EQ(port.state, "Up") << port.portWWN;  // bound through the wrapper after the discard
  }
  EXPECT_EQ(ports.front().portWWN, "20:00:02:A7:C3:5A:31:12");
  EXPECT_EQ(ports.back().portWWN, "20:00:02:A7:C3:5A:31:16");

  // The second vendor's port is not registered; the maker's ports answer their operations.
  try {
    discovery.DoOperation(40, "10:00:02:A7:D3:A1:B2:C3", nullptr, nullptr);
    ADD_FAILURE() << "the second vendor's port was registered";
  } catch (const QVUException& e) {
    EXPECT_EQ(e.GetErrorCode(), 0x8005UL);
  }
  try {
    discovery.DoOperation(40, "20:00:02:a7:c3:5a:31:16", nullptr, nullptr);
    ADD_FAILURE() << "operation 40 answered";
  } catch (const QVUException& e) {
    EXPECT_EQ(e.GetErrorCode(), 0xA007UL);
  }
  discovery.Uninitialize();
  EXPECT_EQ(FCoEAdapter::ms_hHBALib, nullptr);
}

// A port of its own behind which stand the targets of one test: a sysfs FC host and a host.xml
// whose targets (and script) the test gives.
class FCoEHbaTargetsTest : public FCoEHbaTest {
 protected:
  std::unique_ptr<ProbeZWFCoE> Port(const std::string& targets, const std::string& script = "") {
    const fs::path hostXml = work_.path() / "host.xml";
    WriteFile(hostXml,
              "<host><adapter id=\"cna1\" nicType=\"5\" slot=\"1\" bus=\"0x05\" device=\"0\" deviceId=\"0x27A1\""
              " subsystemVendorId=\"0xF1A6\" subsystemId=\"0x5A31\"><port number=\"1\" link=\"up\" speed=\"10000\">"
              "<function pci=\"0\" mac=\"02:A7:C3:5A:31:10\"><fcoe mac=\"02:A7:C3:5A:31:12\""
              " wwpn=\"20:00:02:A7:C3:5A:31:12\" wwnn=\"10:00:02:A7:C3:5A:31:12\" host=\"host6\"/></function>"
              "</port></adapter>" + targets + (script.empty() ? "" : "<script>" + script + "</script>") + "</host>");
    WriteFile(work_.path() / "root/sys/class/fc_host/host6/port_name", "0x200002a7c35a3112\n");
    simHost_.reset(), sysroot_.reset();  // each restores what it replaced, so they go first
    sysroot_ = std::make_unique<ScopedEnv>("QVU_SYSROOT", (work_.path() / "root").string());
    simHost_ = std::make_unique<ScopedEnv>("QVU_SIM_HOST", hostXml.string());
    auto port = std::make_unique<ProbeZWFCoE>("host6");
    EXPECT_EQ(port->InitHardwareDetails(), 0);
    return port;
  }
  static std::string Target(const std::string& wwpn, const std::string& attributes, const std::string& luns) {
    return "<target kind=\"fc\" via=\"20:00:02:A7:C3:5A:31:12\" name=\"" + wwpn + "\" " + attributes + ">" +
           luns + "</target>";
  }
  void TearDown() override {
    simHost_.reset(), sysroot_.reset();
    FCoEHbaTest::TearDown();
  }
  std::string Log() { return coretest::ReadFile("qvucore.log"); }
  std::unique_ptr<ScopedEnv> sysroot_, simHost_;
};

const std::string kT1 = "50:2A:7D:20:3B:A0:00:01", kT2 = "50:2A:7D:20:3B:A0:00:02";

std::string TargetsAndLuns() {
  const std::string serial(255, 'S');
  return "<target kind=\"fc\" via=\"20:00:02:A7:C3:5A:31:12\" name=\"20:00:02:A7:D4:00:00:FC\" fcId=\"0xFFFFFC\"/>"
         "<target kind=\"fc\" via=\"20:00:02:A7:C3:5A:31:12\" name=\"" + kT1 + "\" fcId=\"0x010100\">"
         "<lun number=\"0\" vendor=\"ARDENT\" product=\"StorArray 5100\" revision=\"0512\" blocks=\"2048\"/>"
         "<lun number=\"1\" qualifier=\"1\" vendor=\"ARDENT\" product=\"StorArray 5100\" revision=\"0512\""
         " blocks=\"2048\"/></target>"
         "<target kind=\"fc\" via=\"20:00:02:A7:C3:5A:31:12\" name=\"50:2A:7D:20:3B:A0:00:04\" fcId=\"0x010400\""
         " scsi=\"no\"/>"
         "<target kind=\"fc\" via=\"20:00:02:A7:C3:5A:31:12\" name=\"" + kT2 + "\" fcId=\"0x010200\">"
         "<lun number=\"0\" type=\"12\" vendor=\"ARDENT\" product=\"Controller\" revision=\"0001\"/>"
         "<lun number=\"1\" vendor=\"ARDENT\" product=\"Big Disk\" revision=\"0001\" blocks=\"8589934592\""
         " serial=\"" + serial + "\"/>"
         "<lun number=\"2\" qualifier=\"3\" vendor=\"ARDENT\" product=\"Gone\" revision=\"0001\"/></target>";
}

TEST_F(FCoEHbaTargetsTest, ScsiTargetsAndTheirMappedLuns) {
  // A UNIT ATTENTION on one READ CAPACITY is not logged; a failed serial INQUIRY only leaves its field.
  auto port = Port(TargetsAndLuns(),
                   "<hba call=\"readcapacity\" target=\"" + kT1 + "\" lun=\"0\" status=\"9\" senseKey=\"6\"/>");
  std::list<_fcoeMappedTargetInfo> targets;
  ASSERT_EQ(port->DoOperation(33, nullptr, &targets), 0);
  ASSERT_EQ(targets.size(), 2u);  // not the directory server, not the port that is no SCSI target
  EXPECT_EQ(targets.front().portName, kT1);
  EXPECT_EQ(targets.front().portFCId, "10100");
  EXPECT_EQ(targets.front().ScsiTargetNumber, "1");
  EXPECT_EQ(targets.front().portMaxFrameSize, "2048");
  EXPECT_EQ(targets.back().portName, kT2);
  EXPECT_NE(Log().find("50:2A:7D:20:3B:A0:00:04"), std::string::npos);  // the REPORT LUNS refusal

  _fcoeMappedTargetInfo one;
  one.OsDeviceName = "kept";
  ASSERT_EQ(port->DoOperation(34, const_cast<char*>(kT2.c_str()), &one), 0);
  EXPECT_EQ(one.portFCId, "10200");
  EXPECT_EQ(one.OsDeviceName, "kept");
  // A WWN is taken in either case, as a port id is.
  _fcoeMappedTargetInfo lower;
  ASSERT_EQ(port->DoOperation(34, const_cast<char*>("50:2a:7d:20:3b:a0:00:02"), &lower), 0);
  EXPECT_EQ(lower.portName, kT2);
  EXPECT_EQ(lower.portFCId, "10200");

  std::list<FcoeTargetLunDTO> luns;
  ASSERT_EQ(port->DoOperation(35, const_cast<char*>(""), &luns), 0);
  ASSERT_EQ(port->GetTargetMapping()->NumberOfEntries, 5u);
  const struct {
    std::string target, name, status, type, capacity, blockSize;
  } expected[] = {
      {kT2, "LUN 0", "Attached", "N/A", "N/A", "N/A"},
      {kT2, "LUN 1", "Attached", "", "NOT AVAILABLE", "NOT AVAILABLE"},  // last LBA 0xFFFFFFFF
      {kT1, "LUN 0", "Attached", "", "NOT AVAILABLE", "NOT AVAILABLE"},  // UNIT ATTENTION
      {kT1, "LUN 1", "Detached", "", "1 MB", "512 Bytes"},
  };
  ASSERT_EQ(luns.size(), std::size(expected));  // LUN 2 of T2 cannot be attached: not listed
  auto lun = luns.begin();
  for (const auto& e : expected) {
    EXPECT_EQ(lun->TargetPWWN, e.target);
    EXPECT_EQ(lun->LunName, e.name);
    EXPECT_EQ(lun->Status, e.status) << e.name;
    if (e.type == "N/A") {
      EXPECT_EQ(lun->OSDeviceName, "N/A");
    }
    EXPECT_EQ(lun->Capacity.substr(0, e.capacity.size()), e.capacity) << e.name;
    EXPECT_EQ(lun->BlockSize, e.blockSize) << e.name;
    EXPECT_EQ(lun->Manufacture, "ARDENT  ");
    ++lun;
  }
  EXPECT_EQ(std::next(luns.begin())->SerialNumber, std::string(252, 'S'));
  EXPECT_EQ(std::next(luns.begin())->FcpLun, "256");  // LUN 1's bytes 00 01 00.. as a native number
  EXPECT_EQ(Log().find("READ CAPACITY failed"), std::string::npos);

  for (const std::string& target : {kT1, std::string("50:2a:7d:20:3b:a0:00:01")}) {
    std::list<FcoeTargetLunDTO> filtered;
    EXPECT_EQ(port->DoOperation(35, const_cast<char*>(target.c_str()), &filtered), 0) << target;
    EXPECT_EQ(filtered.size(), 2u) << target;
    for (const FcoeTargetLunDTO& l : filtered) EXPECT_EQ(l.TargetPWWN, kT1) << target;
  }
  // A target the port has no LUN of is named unknown, as operation 34 names it.
  for (const char* unknown : {"50:2A:7D:20:3B:A0:00:09", "nonsense"}) {
    std::list<FcoeTargetLunDTO> none;
    try {
      port->DoOperation(35, const_cast<char*>(unknown), &none);
      ADD_FAILURE() << unknown << " was listed";
    } catch (const QVUException& e) {
      EXPECT_EQ(e.GetErrorCode(), 0x8FFDUL);
      EXPECT_EQ(e.GetExceptionMessage().message,
                L"Target not among the mapped targets. [ Details: " + QVU_ConvertToWstring(unknown) + L" ] ");
    }
    EXPECT_TRUE(none.empty());
  }
}

TEST_F(FCoEHbaTargetsTest, MappingStatusesAndInquiryFailures) {
  const std::string luns =
      Target(kT1, "fcId=\"0x010100\"", "<lun number=\"0\" vendor=\"A\" product=\"B\" revision=\"1\" blocks=\"8\"/>");
  const struct {
    std::string script;
    unsigned long code;
  } mappings[] = {{"<hba call=\"mapping\" status=\"2\"/>", 0xA002}, {"<hba call=\"mapping\" status=\"1\"/>", 0xA002}};
  for (const auto& m : mappings) {
    auto port = Port(luns, m.script);
    std::list<FcoeTargetLunDTO> out;
    EXPECT_EQ(Raised([&] { port->DoOperation(35, const_cast<char*>(""), &out); }).first, m.code);
    EXPECT_EQ(port->DoOperation(35, const_cast<char*>(""), &out), 0);  // the fault was used up
  }
  // A failed standard INQUIRY still lists the LUN; the listing answers 0.
  auto port = Port(luns, "<hba call=\"inquiry\" status=\"1\"/>");
  std::list<FcoeTargetLunDTO> out;
  ASSERT_EQ(port->DoOperation(35, const_cast<char*>(""), &out), 0);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out.front().Manufacture, std::string(8, '\0'));
  EXPECT_EQ(out.front().Status, "Attached");
  EXPECT_NE(Log().find("Standard INQUIRY failed."), std::string::npos);
}

TEST_F(FCoEHbaTargetsTest, PingCountsAnswersAndFailures) {
  FCoEAdapter::PingSleepForTesting() = [](uint32_t) {};
  const std::string luns =
      Target(kT1, "fcId=\"0x010100\"", "<lun number=\"0\" vendor=\"A\" product=\"B\" revision=\"1\" blocks=\"8\"/>");
  auto port = Port(luns, "<hba call=\"inquiry\" status=\"2\"/><hba call=\"inquiry\" status=\"1\"/>"
                         "<hba call=\"inquiry\" ms=\"30\"/>");
  _FCoEDiagFCPingTestRequestDTO_ request{"4", "", kT1};
  _FCoEDiagFCPingTestResultDTO_ result;
  ASSERT_EQ(port->DoOperation(39, &request, &result), 0);
  EXPECT_EQ(result.totalPingsAttempted, "4");
  EXPECT_EQ(result.successfulPings, "2");
  EXPECT_EQ(result.unsuccessfulPings, "2");
  EXPECT_GE(std::stoul(result.maxPingWait_ms), 30u);
  EXPECT_GE(std::stoul(result.totalOfPingWait_ms), 30u);
  EXPECT_NE(Log().find("INQUIRY not supported by the library (status 2)"), std::string::npos);
  EXPECT_NE(Log().find("INQUIRY failed otherwise"), std::string::npos);
  EXPECT_NE(Log().find("\tMax Ping Wait Time::"), std::string::npos);

  // An unknown port never answers; no attempt at all answers 0x8000 with zero counters. Either
  // says why, and the counters are filled all the same.
  _FCoEDiagFCPingTestRequestDTO_ stranger{"2", "1", "50:2A:7D:20:3B:A0:00:09"};
  EXPECT_EQ(Raised([&] { port->DoOperation(39, &stranger, &result); }),
            std::make_pair(0x8000UL, std::wstring(L"No ping was answered by the target.")));
  EXPECT_EQ(result.unsuccessfulPings, "2");
  _FCoEDiagFCPingTestRequestDTO_ none{"-1", "", kT1};
  EXPECT_EQ(Raised([&] { port->DoOperation(39, &none, &result); }),
            std::make_pair(0x8000UL, std::wstring(L"No ping was sent.")));
  EXPECT_EQ(result.totalPingsAttempted, "0");
  EXPECT_EQ(result.minPingWait_ms, "0");

  for (const auto& bad : std::vector<_FCoEDiagFCPingTestRequestDTO_>{
           {"1", "", "50:2A:7D:20:3B:A0:00"}, {"1", "", "50:2A:7D:20:3B:A0:00:01:00"},
           {"1", "", "150:2A:7D:20:3B:A0:00:01"}, {"1", "-1", kT1}, {"1", "3601", kT1}}) {
    _FCoEDiagFCPingTestResultDTO_ untouched;
    EXPECT_EQ(Raised([&] { port->DoOperation(39, const_cast<_FCoEDiagFCPingTestRequestDTO_*>(&bad), &untouched); })
                  .first,
              0xA00CUL)
        << bad.TargetWWPN << " " << bad.Timeout;
    EXPECT_EQ(untouched.totalPingsAttempted, "");
  }
  FCoEAdapter::PingSleepForTesting() = QVU_Sleep;
}

TEST_F(FCoEHbaTargetsTest, PingWithoutTheLibrarysInquiryHandler) {
  // The vendor library leaves the handler out: the wrapper itself answers "not supported".
  FCoEAdapter::PingSleepForTesting() = [](uint32_t) {};
  auto port = Port(Target(kT1, "", "<lun number=\"0\" vendor=\"A\" product=\"B\" revision=\"1\"/>"),
                   "<hba call=\"inquiry\" missing=\"yes\"/>");
  _FCoEDiagFCPingTestRequestDTO_ request{"2", "1", kT1};
  _FCoEDiagFCPingTestResultDTO_ result;
  EXPECT_EQ(Raised([&] { port->DoOperation(39, &request, &result); }).first, 0x8000UL);
  EXPECT_EQ(result.totalPingsAttempted, "2");
  EXPECT_EQ(result.unsuccessfulPings, "2");
  const std::string log = Log();
  size_t count = 0;
  for (size_t at = log.find("INQUIRY not supported by the library (status 2)"); at != std::string::npos;
       at = log.find("INQUIRY not supported by the library (status 2)", at + 1))
    ++count;
  EXPECT_EQ(count, 2u) << log;
  FCoEAdapter::PingSleepForTesting() = QVU_Sleep;
}

TEST_F(FCoEHbaTargetsTest, PingWorkerOutlivesItsDeadlineAndTheAdapter) {
  FCoEAdapter::PingSleepForTesting() = [](uint32_t) {};
  auto port = Port(Target(kT1, "", "<lun number=\"0\" vendor=\"A\" product=\"B\" revision=\"1\"/>"),
                   "<hba call=\"inquiry\" ms=\"11600\"/>");
  _FCoEDiagFCPingTestRequestDTO_ request{"1", "1", kT1};
  _FCoEDiagFCPingTestResultDTO_ result;
  EXPECT_EQ(Raised([&] { port->DoOperation(39, &request, &result); }).first, 0x8000UL);
  EXPECT_GE(std::stoul(result.maxPingWait_ms), 11000u);
  EXPECT_NE(Log().find("Time out occured during SCSI inquiry execution."), std::string::npos);
  ASSERT_EQ(FCoEAdapter::PingWorkersRunning().load(), 1);
  // The last adapter goes while the worker is still inside the library: the library stays.
  port.reset();
  EXPECT_NE(FCoEAdapter::ms_hHBALib, nullptr);
  while (FCoEAdapter::PingWorkersRunning().load() > 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  { ProbeZWFCoE last; }  // the worker is done: the last adapter to go releases the library now
  EXPECT_EQ(FCoEAdapter::ms_hHBALib, nullptr);
  FCoEAdapter::PingSleepForTesting() = QVU_Sleep;
}

}  // namespace
