// The offload port's TCP/IP and boot configuration through the whole chain: libqvucore loaded as
// qvucli loads it, a real cimserver with the provider, the simulated library, on a private copy of
// the default host's root (what the writes change stays in the copy). Debian's iscsiadm reads the
// iface record the provider wrote.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "src/common/testing/sim_host.h"
#include "tests/e2e/e2e_harness.h"
#include "tests/e2e/real_iscsiadm.h"
#include "core/include/qvuapi.h"

namespace iscsi_config_through_provider_test {

namespace {

namespace fs = std::filesystem;

const fs::path kBuild = QVU_BINARY_DIR;
const std::string kPort = "02:A7:C3:5A:31:11";
// The second port: its boot block is in IPv4 mode (the first port's is in IPv6 mode).
const std::string kIpv4BootPort = "02:A7:C3:5A:31:15";
const std::string kIface = "vyx2i.02:a7:c3:5a:31:11_0";

class IscsiConfigThroughProviderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!qvue2e::CanIsolate()) GTEST_SKIP() << "needs the right to create mount namespaces";
    root_ = qvue2e::PrivateRoot("default", dir_.path());
    const qvue2e::SimHost host("default", root_.string());
    const fs::path socket = dir_.path() / "cim.socket";
    server_ = std::make_unique<qvue2e::CimServer>(host, socket);
    ASSERT_TRUE(server_->ready()) << server_->log();

    oldDir_ = fs::current_path();
    fs::current_path(dir_.path());  // localization files and the core's log live here
    setenv("QVU_SYSROOT", root_.c_str(), 1);
    setenv("QVU_SIM_HOST", host.hostXml().c_str(), 1);
    setenv("QVU_SIM_BIN", qvutest::SimBinDirs().c_str(), 1);
    setenv("QVU_CIM_SOCKET", socket.c_str(), 1);
    core_ = dlopen((kBuild / "lib/libqvucore.so").c_str(), RTLD_LAZY | RTLD_LOCAL);
    ASSERT_NE(core_, nullptr) << dlerror();
    doOperation_ = reinterpret_cast<QVUAPI_DoOperation_t>(dlsym(core_, "QVUAPI_DoOperation"));
    ASSERT_NE(doOperation_, nullptr);
    testing::internal::CaptureStdout();
    const int initialized = reinterpret_cast<QVUAPI_Initialize_t>(dlsym(core_, "QVUAPI_Initialize"))(0, L"en");
    // Discovery reads every port's TCP/IP values from the provider: no failed call is reported.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    ASSERT_EQ(initialized, 0);
  }

  void TearDown() override {
    if (core_) {
      reinterpret_cast<QVUAPI_Uninitialize_t>(dlsym(core_, "QVUAPI_Uninitialize"))();
      dlclose(core_);
    }
    for (const char* name : {"QVU_SYSROOT", "QVU_SIM_HOST", "QVU_SIM_BIN", "QVU_CIM_SOCKET"}) unsetenv(name);
    if (!oldDir_.empty()) fs::current_path(oldDir_);
    server_.reset();
  }

  int Do(unsigned long op, void* in, void* out, const std::string& port = kPort) {
    return doOperation_(op, port, in, out);
  }

  __ErrorMessageDTO__ LastError() {
    __ErrorMessageDTO__ error;
    reinterpret_cast<QVUAPI_GetLastErrorMessage_t>(dlsym(core_, "QVUAPI_GetLastErrorMessage"))(error);
    return error;
  }

  _iSCSIPortInformationDTO_ PortInfo() {
    _iSCSIPortInformationDTO_ info;
    EXPECT_EQ(Do(2, nullptr, &info), 0);
    return info;
  }

  std::string RealIfaceRecord() {
    return qvue2e::RealIscsiadm(root_.string(), "-m iface -I " + kIface + " -o show");
  }

  qvue2e::WorkDir dir_;
  fs::path root_, oldDir_;
  std::unique_ptr<qvue2e::CimServer> server_;
  void* core_ = nullptr;
  QVUAPI_DoOperation_t doOperation_ = nullptr;
};

TEST_F(IscsiConfigThroughProviderTest, TcpIpWrittenByOperation3IsReportedByOperation2) {
  const _iSCSIPortInformationDTO_ before = PortInfo();
  EXPECT_EQ(before.IPAddress, "192.168.50.41");
  EXPECT_EQ(before.SubnetMask, "255.255.255.0");
  EXPECT_EQ(before.DHCPEnabled, "No");

  _iSCSITcpIPConfigDTO_ config;
  config.DHCPEnabled = "No";
  config.IPAddress = "192.168.60.7";
  config.SubnetMask = "255.255.0.0";
  config.Gateway = "192.168.60.1";
  testing::internal::CaptureStdout();
  EXPECT_EQ(Do(3, &config, nullptr), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

  const _iSCSIPortInformationDTO_ after = PortInfo();
  EXPECT_EQ(after.IPAddress, "192.168.60.7");
  EXPECT_EQ(after.SubnetMask, "255.255.0.0");
  EXPECT_EQ(after.Gateway, "192.168.60.1");
  EXPECT_EQ(after.DHCPEnabled, "No");
  EXPECT_EQ(after.MaxFrameSize, before.MaxFrameSize);  // left empty: kept as read
  EXPECT_EQ(after.VlanID, before.VlanID);
  const std::string record = RealIfaceRecord();
  // The record keeps the mask as the address's prefix length.
  EXPECT_NE(record.find("iface.ipaddress = 192.168.60.7/16\n"), std::string::npos) << record;
  EXPECT_NE(record.find("iface.gateway = 192.168.60.1\n"), std::string::npos) << record;

  // Refused before anything is sent: the record stays as written.
  _iSCSITcpIPConfigDTO_ bad = config;
  bad.IPAddress = "192.168.60";
  EXPECT_EQ(Do(3, &bad, nullptr), 0x9018);
  EXPECT_EQ(PortInfo().IPAddress, "192.168.60.7");
}

TEST_F(IscsiConfigThroughProviderTest, BootConfigurationWrittenByOperation21IsReadByOperation20) {
  _IscsiBootConfiguration_ boot;
  ASSERT_EQ(Do(20, nullptr, &boot, kIpv4BootPort), 0);
  EXPECT_EQ(boot.iSCSIName_Primary.rfind("iqn.2001-05.com.example:storage.array", 0), 0u);

  _IscsiBootConfiguration_ changed = boot;
  changed.IPAddress = "192.168.50.46";
  changed.DefaultGateway = "192.168.50.254";
  changed.IPAddress_Primary = "192.168.50.99";
  changed.Port_Primary = "3261";
  changed.iSCSIName_Primary = "iqn.2001-05.com.example:storage.array10";
  changed.BootLun_Primary = "3";
  ASSERT_EQ(Do(21, &changed, nullptr, kIpv4BootPort), 0);
  _IscsiBootConfiguration_ read;
  ASSERT_EQ(Do(20, nullptr, &read, kIpv4BootPort), 0);
  EXPECT_EQ(read.IPAddress, "192.168.50.46");
  EXPECT_EQ(read.DefaultGateway, "192.168.50.254");
  EXPECT_EQ(read.IPAddress_Primary, "192.168.50.99");
  EXPECT_EQ(read.Port_Primary, "3261");
  EXPECT_EQ(read.iSCSIName_Primary, "iqn.2001-05.com.example:storage.array10");
  EXPECT_EQ(read.BootLun_Primary, "3");
  // What the record did not change comes back as it was.
  EXPECT_EQ(read.iSCSIName, boot.iSCSIName);
  EXPECT_EQ(read.SubnetMask, boot.SubnetMask);
  EXPECT_EQ(read.IPAddress_Secondary, boot.IPAddress_Secondary);
  EXPECT_EQ(read.iSCSIName_Secondary, boot.iSCSIName_Secondary);
  EXPECT_EQ(read.InitiatorSecret, boot.InitiatorSecret);
  EXPECT_EQ(read.Secondary_MAC, boot.Secondary_MAC);

  // A value the block cannot hold is refused, not cut: the block stays as written.
  _IscsiBootConfiguration_ tooLong = changed;
  tooLong.iSCSIName_Primary = "iqn.2001-05.com.example:" + std::string(120, 'x');
  EXPECT_NE(Do(21, &tooLong, nullptr, kIpv4BootPort), 0);
  ASSERT_EQ(Do(20, nullptr, &read, kIpv4BootPort), 0);
  EXPECT_EQ(read.iSCSIName_Primary, "iqn.2001-05.com.example:storage.array10");
}

// A block in IPv6 mode takes every field but the addresses, which keep their bytes and still read
// as not available; an IPv4 address given for it is refused with the reason, and nothing written.
TEST_F(IscsiConfigThroughProviderTest, BootBlockInIpv6ModeTakesAllButItsAddresses) {
  const std::string before = qvue2e::IscsiBootBlock(root_);
  _IscsiBootConfiguration_ boot;
  ASSERT_EQ(Do(20, nullptr, &boot), 0);
  ASSERT_EQ(boot.IPAddress, "N/A");
  ASSERT_NE(boot.LinkUpDelay, "7");

  _IscsiBootConfiguration_ changed = boot;
  changed.LinkUpDelay = "7";
  changed.Port_Secondary = "3262";
  changed.DefaultGateway = "";  // left empty: kept as well
  ASSERT_EQ(Do(21, &changed, nullptr), 0);
  _IscsiBootConfiguration_ read;
  ASSERT_EQ(Do(20, nullptr, &read), 0);
  EXPECT_EQ(read.LinkUpDelay, "7");
  EXPECT_EQ(read.Port_Secondary, "3262");
  for (const std::string* address : {&read.IPAddress, &read.SubnetMask, &read.DefaultGateway,
                                     &read.IPAddress_Primary, &read.IPAddress_Secondary})
    EXPECT_EQ(*address, "N/A");
  const std::string written = qvue2e::IscsiBootBlock(root_);
  EXPECT_NE(written, before);
  EXPECT_EQ(qvue2e::IscsiBootAddresses(written), qvue2e::IscsiBootAddresses(before));

  for (std::string _IscsiBootConfiguration_::*address :
       {&_IscsiBootConfiguration_::IPAddress, &_IscsiBootConfiguration_::IPAddress_Secondary}) {
    _IscsiBootConfiguration_ ipv4 = read;
    ipv4.LinkUpDelay = "9";
    ipv4.*address = "192.168.50.99";
    EXPECT_EQ(Do(21, &ipv4, nullptr), 0x8000);
    EXPECT_NE(LastError().additional.find(L"IPv6 mode"), std::wstring::npos);
    EXPECT_EQ(qvue2e::IscsiBootBlock(root_), written);
  }
}

}  // namespace

}  // namespace iscsi_config_through_provider_test
