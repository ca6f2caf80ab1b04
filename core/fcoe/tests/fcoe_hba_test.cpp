// The FCoE binding through Debian's HBA API wrapper and the simulated vendor library. Runs only
// inside with-hba-conf.sh, which points the wrapper's /etc/hba.conf at the vendor library.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "cna_discovery.h"
#include "adapter_test_support.h"
#include "core_test_support.h"
#include "fake_provider.h"
#include "fcoe_probe.h"
#include "qvu_convert.h"
#include "qvu_exception.h"
#include "qvu_localization.h"
#include "qvu_log.h"

namespace {

namespace fs = std::filesystem;
using adaptertest::FakeFunction;
using adaptertest::FakeProvider;
using adaptertest::ProbeZWFCoE;
using adaptertest::ScopedEnv;
using coretest::WriteFile;

const fs::path kDefaultRoot = fs::path(QVU_BINARY_DIR) / "sim/hosts/default/root";

class FCoEHbaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(coretest::ReadFile("/etc/hba.conf").find("qvusim"), std::string::npos)
        << "run through platform/hbaapi/with-hba-conf.sh";
    ASSERT_TRUE(fs::exists(kDefaultRoot / "sys/class/fc_host")) << kDefaultRoot;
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

TEST_F(FCoEHbaTest, PortAttributesOfBothPortsOfOneAdapter) {
  ScopedEnv sysroot("QVU_SYSROOT", kDefaultRoot.string());
  const struct {
    std::string host;
    std::string wwpn, wwnn;
    int portIndex;
    std::string discovered;
  } ports[] = {
      {"host6", "20:00:02:A7:C3:5A:31:12", "10:00:02:A7:C3:5A:31:12", 0, "1"},
      {"host8", "20:00:02:A7:C3:5A:31:16", "10:00:02:A7:C3:5A:31:16", 1, "0"},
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
  // Binding again keeps one handle: the earlier one is closed, not leaked.
  EXPECT_EQ(first->InitHardwareDetails(), 0);

  // Destroying one adapter leaves the library loaded and the other's handle valid.
  const auto portAttributes = Entry<HBA_GetAdapterPortAttributesFn>("HBA_GetAdapterPortAttributes");
  first.reset();
  ASSERT_NE(FCoEAdapter::ms_hHBALib, nullptr);
  HBA_PORTATTRIBUTES attributes{};
  EXPECT_EQ(portAttributes(second->GetHBAHandle(), 1, &attributes), HBA_STATUS_OK);
  second.reset();
  EXPECT_EQ(FCoEAdapter::ms_hHBALib, nullptr);  // released with the last FCoE adapter
}

TEST_F(FCoEHbaTest, OnlyTheAdapterHoldingThePortKeepsItsHandle) {
  // Two HBAs; the port sought is the first port of the second one.
  const fs::path hostXml = work_.path() / "host.xml";
  std::string adapters;
  for (const char* n : {"1", "2"}) {
    adapters += std::string("<adapter id=\"cna") + n + "\" nicType=\"5\" slot=\"" + n +
                "\" bus=\"0x0" + n + "\" device=\"0\" deviceId=\"0x16A5\" subsystemVendorId=\"0xF1A6\""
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
  EXPECT_STREQ(name, "qvusim-cna1");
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
  ScopedEnv sysroot("QVU_SYSROOT", kDefaultRoot.string());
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
    EXPECT_EQ(QVU_WWNtoString(mapping->entry[i].FcpId.PortWWN.wwn), "50:06:01:60:3B:A0:12:34");
    EXPECT_EQ(QVU_WWNtoString(mapping->entry[i].FcpId.NodeWWN.wwn), "50:06:01:60:BB:A0:12:34");
    EXPECT_EQ(mapping->entry[i].ScsiId.ScsiOSLun, i);
    EXPECT_EQ(static_cast<unsigned long long>(mapping->entry[i].FcpId.FcpLun),
              static_cast<unsigned long long>(i) << 48);
  }
  EXPECT_STREQ(mapping->entry[0].ScsiId.OSDeviceName, "/dev/sdb");
}

TEST_F(FCoEHbaTest, DiscoveryDiscardsTheSecondVendorsHosts) {
  // The default host plus an FC host of the second vendor's driver, listed first.
  const fs::path root = work_.path() / "root";
  // Device nodes do not copy; this test reads the FC hosts only.
  fs::create_directories(root);
  for (const auto& e : fs::directory_iterator(kDefaultRoot))
    if (e.path().filename() != "dev")
      fs::copy(e.path(), root / e.path().filename(), fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  const std::string lpfc = "sys/devices/pci0000:00/0000:07:00.0/host10/fc_host/host10";
  WriteFile(root / lpfc / "symbolic_name", "lpfc 8.3.7.39 FV4.6.247.5\n");
  WriteFile(root / lpfc / "port_name", "0x10000000c9a1b2c3\n");
  fs::create_directory_symlink("../../devices/pci0000:00/0000:07:00.0/host10/fc_host/host10",
                               root / "sys/class/fc_host/host10");
  ScopedEnv sysroot("QVU_SYSROOT", root.string());
  ScopedEnv simBin("QVU_SIM_BIN", QVU_BINARY_DIR "/sim/bin:" QVU_SOURCE_DIR "/sim/bin");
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
    discovery.DoOperation(40, "10:00:00:00:C9:A1:B2:C3", nullptr, nullptr);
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

}  // namespace
