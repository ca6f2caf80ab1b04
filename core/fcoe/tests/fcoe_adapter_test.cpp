// The FCoE adapter layer without the HBA API: identity through a stand-in provider and a sysfs
// tree, the operation table's unsupported answers, the second vendor's adapter, and the helpers
// (HBA status texts, FC-4 bitmap, PCI address, target-mapping size).
#include <gtest/gtest.h>

#include <filesystem>

#include "core/iscsi/tests/adapter_test_support.h"
#include "core/api/tests/core_test_support.h"
#include "core/iscsi/tests/fake_provider.h"
#include "core/fcoe/fc_host_pci.h"
#include "core/fcoe/tests/fcoe_probe.h"
#include "core/fcoe/tests/platform_hba_layout.h"
#include "core/api/qvu_exception.h"
#include "core/api/qvu_localization.h"
#include "core/api/qvu_log.h"

namespace {

namespace fs = std::filesystem;
using adaptertest::FakeFunction;
using adaptertest::FakeProvider;
using adaptertest::ProbeELX;
using adaptertest::ProbeZWFCoE;
using adaptertest::Raised;
using adaptertest::ScopedEnv;
using coretest::WriteFile;

// The library name, the localization instance and the log belong to the whole process, not to one
// test. TearDown therefore puts back the usual library name and closes the other two, so that
// later tests do not inherit them.
class FCoEAdapterTest : public ::testing::Test {
 protected:
  // Nothing here may reach the machine's own HBA API configuration: the library is "missing".
  void SetUp() override {
    FCoEAdapter::LibraryNameForTesting() = "libqvu-no-such-hba-library.so";
    Localization::Instance(L"en");
  }
  void TearDown() override {
    FCoEAdapter::LibraryNameForTesting() = "libHBAAPI.so";
    Localization::DeleteInstance();
    CloseLog();
  }
  std::string Log() { return coretest::ReadFile("qvucore.log"); }

  // An FC host below a PCI function, linked from the class directory as the kernel does.
  void AddFCHost(const fs::path& root, const std::string& pci, const std::string& host,
                 const std::string& symbolicName, const std::string& portName) {
    // For 0000:05:00.0 and host3 this is sys/devices/pci0000:00/0000:05:00.0/host3/fc_host/host3,
    // so the PCI address can be found only in the path that the link resolves to.
    const std::string dir = "sys/devices/pci0000:00/" + pci + "/" + host + "/fc_host/" + host;
    // Values end in a newline, as sysfs attributes do; the tests expect them back without it.
    WriteFile(root / dir / "symbolic_name", symbolicName + "\n");
    WriteFile(root / dir / "port_name", portName + "\n");
    WriteFile(root / dir / "supported_classes", "Class 3\n");
    // Succeeds when the directory already exists, so several hosts can be added below one root.
    fs::create_directories(root / "sys/class/fc_host");
    // The target is relative: ../../ climbs from sys/class/fc_host to sys, so the link stays
    // inside the test's root wherever that lies.
    fs::create_directory_symlink("../../devices/pci0000:00/" + pci + "/" + host + "/fc_host/" + host,
                                 root / "sys/class/fc_host" / host);
  }

  coretest::TempWorkDir work_;
};

// The HBA library writes straight into these records, so sizes and offsets have to agree with the
// platform's layout. A shifted NumberofDiscoveredPorts or FcpLun would be read from the wrong
// bytes without any error.
TEST_F(FCoEAdapterTest, RecordsAreLaidOutAsThePlatformLaysThemOut) {
  const PlatformHbaLayout platform = MeasurePlatformHbaLayout();
  EXPECT_EQ(sizeof(HBA_ADAPTERATTRIBUTES), platform.adapterAttributes);
  EXPECT_EQ(sizeof(HBA_PORTATTRIBUTES), platform.portAttributes);
  EXPECT_EQ(offsetof(HBA_PORTATTRIBUTES, NumberofDiscoveredPorts), platform.discoveredPortsOffset);
  EXPECT_EQ(sizeof(HBA_FCPSCSIENTRY), platform.fcpScsiEntry);
  EXPECT_EQ(offsetof(HBA_FCPID, FcpLun), platform.fcpLunOffset);
  // A target mapping for n entries: the header up to the first entry, then n whole entries.
  EXPECT_EQ(FcpTargetMappingBytes(0), platform.mappingEntryOffset);
  // Three entries show that the size grows by whole entries, padding included, and that the header
  // is counted once.
  EXPECT_EQ(FcpTargetMappingBytes(3), platform.mappingEntryOffset + 3 * platform.fcpScsiEntry);
}

TEST_F(FCoEAdapterTest, HbaStatusTextsAndFc4Bitmap) {
  // 36 is the last status here with a text of its own and 37 the first without one. 0xFFFFFFFF
  // checks that a huge unsigned value takes the same fallback.
  const struct {
    HBA_STATUS status;
    std::wstring text;
  } statuses[] = {{0, L"Okay"},
                  {7, L"Larger buffer required"},
                  {27, L"A SCSI command to an Nx_Port that is not a SCSI Target Port"},
                  {32, L"A call to HBA_LoadLibrary when library was already loaded"},
                  {36, L"Bad Event Type"},
                  {37, L"Unknown HBA error code."},
                  {0xFFFFFFFF, L"Unknown HBA error code."}};
  for (const auto& c : statuses) EXPECT_EQ(FCoEAdapter::getDetailedHBAError(c.status), c.text) << c.status;

  // The bitmap is made of big-endian 32-bit words, so byte 3 covers types 0 to 7 and byte 2 types
  // 8 to 15. Type 8 is bit 0x01 of byte 2 and type 5 is bit 0x20 of byte 3; 0x01 in byte 3 is type
  // 0, hence false for 8. Type 32 belongs to the next word, so filling bytes 2 and 3 must not set
  // it.
  const struct {
    uint8_t byte2, byte3;
    unsigned type;
    bool set;
  } bits[] = {{0x01, 0x00, 8, true}, {0x00, 0x20, 5, true}, {0x00, 0x01, 8, false},
              {0x01, 0x20, 5, true}, {0x00, 0x00, 5, false}, {0xFF, 0xFF, 32, false}};
  for (const auto& c : bits) {
    HBA_fc4types types{};
    types.bits[2] = c.byte2, types.bits[3] = c.byte3;
    EXPECT_EQ(FCoEAdapter::IsFC4MapSet(types, c.type), c.set) << c.type;
  }
}

TEST_F(FCoEAdapterTest, PciAddressOfAnFCHostIsParsedAsNumbers) {
  const struct {
    std::string path;
    bool ok;
    uint32_t bus, device, function;
  } cases[] = {
      {"/sys/devices/pci0000:00/0000:00:03.0/0000:05:00.1/host8/fc_host/host8", true, 5, 0, 1},
      {"/sys/devices/pci0000:00/0000:1a:1f.7/host12/fc_host/host12", true, 26, 31, 7},
      {"/sys/devices/pci0000:00/0000:a0:02.3/host1", true, 160, 2, 3},
      {"/sys/devices/virtual/host3/fc_host/host3", false, 0, 0, 0},
      {"/sys/devices/pci0000:00/0000:05:00.9/host8", false, 0, 0, 0},
      {"/sys/devices/pci0000:00/0000:05:0x.1/host8", false, 0, 0, 0},
  };
  for (const auto& c : cases) {
    PciLocation location;
    ASSERT_EQ(ParsePciLocation(c.path, location), c.ok) << c.path;
    // After a refused path the location's contents are not part of what is tested.
    if (!c.ok) continue;
    EXPECT_EQ(location.bus, c.bus) << c.path;
    EXPECT_EQ(location.device, c.device) << c.path;
    EXPECT_EQ(location.function, c.function) << c.path;
  }
}

// A host must find its PCI function by address. Pairing by list order would give host12 and host3
// each other's function, because "host12" sorts before "host3".
TEST_F(FCoEAdapterTest, EachFCHostPairsWithItsOwnPciFunction) {
  const fs::path root = work_.path() / "root";
  // Listed host3 before host12? No: byte order lists host12 first, yet it sits on function 1.
  AddFCHost(root, "0000:05:00.0", "host3", "vyx2fc v2.3.10 over eth4", "0x2000000000000003");
  AddFCHost(root, "0000:05:00.1", "host12", "vyx2fc v2.3.10 over eth5", "0x2000000000000012");
  AddFCHost(root, "0000:07:00.0", "host20", "vyx2fc v2.3.10 over eth9", "0x2000000000000020");
  // The slot file names bus and device without a function, so both functions of 0000:05:00 are
  // expected to report slot 3.
  WriteFile(root / "sys/bus/pci/slots/3/address", "0000:05:00\n");
  ScopedEnv sysroot("QVU_SYSROOT", root.string());
  FakeProvider provider({
      FakeFunction{L"UENJXzA1XzA=", L"5", L"0", L"0", 0x1030, 0x1032},
      FakeFunction{L"UENJXzA1XzE=", L"5", L"0", L"1", 0x1040, 0x1042},
      FakeFunction{L"UENJXzA3XzA=", L"7", L"0", L"0", 0x1050, 0},  // no FCoE personality
  });
  // The position handed in does not follow the function number: host12 is at position 1 on
  // function 1, host3 at position 2 on function 0. The failing rows differ in cause: host20 has a
  // PCI function but no FCoE handle, while host99 has no sysfs entry at all.
  const struct {
    std::string host;
    unsigned position;
    int result;
    std::wstring pnpId;
    std::string function;
  } cases[] = {
      {"host12", 1, 0, L"UENJXzA1XzE=", "1"},
      {"host3", 2, 0, L"UENJXzA1XzA=", "0"},
      {"host20", 3, 0x8004, L"", ""},
      {"host99", 1, 0x8004, L"", ""},
  };
  for (const auto& c : cases) {
    ProbeZWFCoE adapter(c.host);
    EXPECT_EQ(adapter.InitPCIDetails(c.position), c.result) << c.host;
    EXPECT_EQ(adapter.GetPhyPnpId(), c.pnpId) << c.host;
    EXPECT_EQ(adapter.GetPCIFunctionText(), c.function) << c.host;
    if (c.result != 0) continue;
    EXPECT_EQ(adapter.GetPCIBus(), "5");
    EXPECT_EQ(adapter.GetSlot(), 3u);
    EXPECT_EQ(adapter.GetDriverName(), "vyx2fc");
    // Caption 0x5A31 is known, so Init goes on to the binding, which needs the library.
    EXPECT_EQ(Raised([&] { adapter.Init(c.position); }).first, 0xA001UL) << c.host;
    // The name is checked after Init has thrown, which shows that it is composed before the
    // binding step and survives that step's failure.
    EXPECT_EQ(adapter.GetName(), "Slot 3 : Kestrun Holdix HJ7420 Dual Port Converged Network Adapter");
  }
}

// Each block sets up its own provider, so request counts start afresh: first an adapter that was
// never located, then a located one, then one at an address the provider does not list.
TEST_F(FCoEAdapterTest, VendorDetailsThroughTheProvider) {
  {
    FakeProvider provider({FakeFunction{L"UENJXzA1XzA=", L"5", L"0", L"0", 0x1030, 0x1032}});
    ProbeZWFCoE adapter;
    KSXCIMParser::CreatePnPIdBusDevFunMap();
    ASSERT_EQ(adapter.GetAdapterInfo(), 0x1002);  // no PnP id yet: unknown to the provider
    EXPECT_NE(Log().find("HxapiGetPhyNicHandler API Failed - "), std::string::npos);
    EXPECT_EQ(provider.Count(L"18"), 1u);  // the firmware step still runs
    EXPECT_NE(Log().find("Failed to init fcoe firmware version. Method HxapiGetQ293FwInfo Failed with 2"),
              std::string::npos);
  }
  {
    FakeFunction f{L"UENJXzA1XzA=", L"5", L"0", L"0", 0x1030, 0x1032};
    // This mode text is what the adapter must report as CNA_FLEX_MODE_MULTI_FUNCTION further down.
    f.mfMode = L"2";
    FakeProvider provider({f});
    ProbeZWFCoE adapter;
    adapter.Locate("5", "0", "0");
    EXPECT_EQ(adapter.InitVendorDetails(), 0);
    EXPECT_EQ(adapter.GetPhyPnpId(), L"UENJXzA1XzA=");
    EXPECT_EQ(adapter.GetNicHandle(), 0x1030u);
    EXPECT_EQ(adapter.GetAdapterDriverVersion(), "2.3.10");
    EXPECT_EQ(adapter.GetAdapterDriverName(), "vyx2fc");
    EXPECT_EQ(adapter.GetFirmwareVersion(), "7.10.3");  // reported as v7.10.3
    EXPECT_EQ(adapter.Mode(), CNA_FLEX_MODE_MULTI_FUNCTION);
    EXPECT_EQ(adapter.InitVendorDetails(), 0);
    EXPECT_EQ(provider.Count(L"18"), 1u);  // a version once found is kept
  }
  {
    // A location the map does not know: the handle would come from the management library,
    // request 7 goes out with the PnP id as it stands, no partition mode is read.
    FakeProvider provider({FakeFunction{L"UENJXzA1XzA=", L"5", L"0", L"0", 0x1030, 0x1032}});
    ProbeZWFCoE adapter;
    adapter.Locate("9", "0", "0");
    EXPECT_EQ(adapter.InitVendorDetails(), 0);
    EXPECT_EQ(provider.Count(L"14"), 0u);
    // An ASSERT, because the next line indexes the second request and must not run when there is
    // none.
    ASSERT_EQ(provider.Count(L"7"), 2u);
    EXPECT_NE(provider.requests[L"7"][1].find(L"<PhyPnpId></PhyPnpId>"), std::wstring::npos);
  }
}

TEST_F(FCoEAdapterTest, UnsupportedOperationsAndTheSecondVendor) {
  ProbeZWFCoE adapter;
  // These codes are answered with a return value of 0x8001, whereas the operations in the table
  // below raise 0xA007 with a text of their own.
  for (unsigned long op : {0UL, 30UL, 45UL, 2UL})
    EXPECT_EQ(adapter.DoOperation(op, nullptr, nullptr), 0x8001) << op;
  // The list starts with one entry so that the checks after the loop can show that a refused
  // operation neither clears nor extends the caller's output.
  std::list<_fcoetargetinfo> targets{_fcoetargetinfo{"keep", "", "", ""}};
  std::list<_fcoePersistentTargetInfo> bindings;
  const struct {
    unsigned long op;
    void* out;
    std::wstring message;
  } cases[] = {
      {32, &targets, L"Identifying all the visible target details that the HBA can enumerate."},
      {37, &bindings,
       L"Retrieving the persistent bindings details that are associated with the logical units "
       L"that the HBA can enumerate."},
      {40, nullptr, L"Resets of statistics counters for the indicated port"},
  };
  for (const auto& c : cases) {
    const auto [code, message] = Raised([&] { adapter.DoOperation(c.op, nullptr, c.out); });
    EXPECT_EQ(code, 0xA007UL) << c.op;
    EXPECT_EQ(message, c.message) << c.op;
  }
  ASSERT_EQ(targets.size(), 1u);
  EXPECT_EQ(targets.front().deviceId, "keep");
  EXPECT_TRUE(bindings.empty());

  ProbeELX elx;
  EXPECT_EQ(elx.Init(1), 2);  // discarded at its first step
  EXPECT_EQ(elx.InitVendorDetails(), 0x8001);
  // Sets the device name and port WWN that the refusal message has to quote for operations 38, 43
  // and 44.
  elx.Name("Slot 2 : X", "20:00:02:A7:D3:00:00:01");
  for (unsigned long op : {38UL, 43UL, 44UL}) {
    const auto [code, message] = Raised([&] { elx.DoOperation(op, nullptr, nullptr); });
    EXPECT_EQ(code, 0xA007UL);
    EXPECT_NE(message.find(L"method Not yet supported for this Port. Device:Slot 2 : X WWPN:20:00:02:A7:D3:00:00:01"),
              std::wstring::npos)
        << op;
  }
  // For this vendor 36 and 40 return success even without any buffers, while the first adapter
  // raised an exception for 40.
  EXPECT_EQ(elx.DoOperation(36, nullptr, nullptr), 0);
  EXPECT_EQ(elx.DoOperation(40, nullptr, nullptr), 0);

  // Boot settings: only a "ZUR" record is taken, and read back as "ZUR".
  _FCoEBootConfigDTO set;
  set.Vendor = "ZUR", set.BootToFCoETarget = "Enabled", set.LinkUpDelytime = 30;
  // An entry well past the first shows that the target array is stored and read back beyond its
  // start.
  set.TargetDetails[7].PortWWN = "50:2A:7D:20:3B:A0:12:34";
  EXPECT_EQ(elx.DoOperation(42, &set, nullptr), 0);
  _FCoEBootConfigDTO other = set;
  // The second record has another vendor and a delay of 99. Its call still returns 0, so only the
  // read below, which gives 30, shows that it was ignored.
  other.Vendor = "KSX", other.LinkUpDelytime = 99;
  EXPECT_EQ(elx.DoOperation(42, &other, nullptr), 0);
  _FCoEBootConfigDTO read;
  EXPECT_EQ(elx.DoOperation(41, nullptr, &read), 0);
  EXPECT_EQ(read.Vendor, "ZUR");
  EXPECT_EQ(read.BootToFCoETarget, "Enabled");
  EXPECT_EQ(read.LinkUpDelytime, 30);
  EXPECT_EQ(read.TargetDetails[7].PortWWN, "50:2A:7D:20:3B:A0:12:34");
}

TEST_F(FCoEAdapterTest, BindingFailsWhenTheLibraryIsMissing) {
  const fs::path root = work_.path() / "root";
  // The port name is written as sysfs gives it, one hex number with a 0x prefix; the adapter must
  // report it as upper-case byte pairs, 20:00:02:A7:C3:5A:31:12.
  AddFCHost(root, "0000:05:00.0", "host6", "vyx2fc v2.3.10 over eth4", "0x200002a7c35a3112");
  ScopedEnv sysroot("QVU_SYSROOT", root.string());
  {
    ProbeZWFCoE adapter("host6");
    EXPECT_EQ(Raised([&] { adapter.InitHardwareDetails(); }).first, 0xA001UL);
    // The sysfs identity was read before the library was needed.
    EXPECT_EQ(adapter.GetPortWWN(), "20:00:02:A7:C3:5A:31:12");
    EXPECT_EQ(adapter.SupportedClasses(), "Class 3");
    // host7 has no sysfs entry, so initialization returns 0x8000 and logs the host name instead of
    // raising the missing-library error that host6 gets.
    ProbeZWFCoE unconfigured("host7");
    EXPECT_EQ(unconfigured.InitHardwareDetails(), 0x8000);
    EXPECT_NE(Log().find("GetCommonParameterPCIToHBALib: The Fcoe instance not configured properlyhost7"),
              std::string::npos);
  }
  // The handle is static and shared by all adapters. It has to stay null after a failed load,
  // because ResolveHBAEntryPoint relies on that to return null rather than look up a symbol.
  EXPECT_EQ(FCoEAdapter::ms_hHBALib, nullptr);
}

}  // namespace
