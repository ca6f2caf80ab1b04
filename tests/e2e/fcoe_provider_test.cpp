// The FCoE layer in this process against the real provider in a cimserver, on a private copy of
// the default host: what a process loading the core cannot choose (the DCB write through the
// provider when the management library is absent, the partition bandwidth that no operation
// shows), and the statistics request.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "core/iscsi/tests/adapter_test_support.h"
#include "tests/e2e/e2e_harness.h"
#include "core/fcoe/tests/fcoe_probe.h"
#include "core/serviceapi/hxapi_interface.h"
#include "src/common/testing/dcb_limit_cases.h"

namespace {

namespace fs = std::filesystem;
using adaptertest::ProbeZWFCoE;
using adaptertest::ScopedEnv;

const std::string kWwpn = "20:00:02:A7:C3:5A:31:12";

class FCoEProvider : public adaptertest::AdapterTest {
 protected:
  void SetUp() override {
    work_.InstallLocalization();
    AdapterTest::SetUp();
    root_ = qvue2e::PrivateRoot("default", dir_.path());
    const qvue2e::SimHost host("default", root_.string());
    sysroot_ = std::make_unique<ScopedEnv>("QVU_SYSROOT", root_.string());
    simHost_ = std::make_unique<ScopedEnv>("QVU_SIM_HOST", host.hostXml());
    socket_ = std::make_unique<ScopedEnv>("QVU_CIM_SOCKET", (dir_.path() / "cim.sock").string());
    server_ = std::make_unique<qvue2e::CimServer>(host, dir_.path() / "cim.sock");
    ASSERT_TRUE(server_->ready()) << server_->log();
    // Without the management library the DCB write goes through the provider.
    HXAPIInterface::DeleteInstance();
    HXAPIInterface::SetLibraryNameForTesting("libqvu-no-such-hxapi.so");
  }
  void TearDown() override {
    HXAPIInterface::DeleteInstance();
    HXAPIInterface::SetLibraryNameForTesting(nullptr);
    server_.reset();
    AdapterTest::TearDown();
  }
  // Port 1's FCoE function, bound to its PCI function through the provider.
  std::unique_ptr<ProbeZWFCoE> Port() {
    auto port = std::make_unique<ProbeZWFCoE>("host6");
    EXPECT_EQ(port->InitPCIDetails(0), 0);
    port->Name(kWwpn, "vyx2fc v2.3.10 over eth4.1002-fcoe", "10 Gbps ");
    return port;
  }

  qvue2e::WorkDir dir_;
  fs::path root_;
  std::unique_ptr<ScopedEnv> sysroot_, simHost_, socket_;
  std::unique_ptr<qvue2e::CimServer> server_;
};

TEST_F(FCoEProvider, DcbWriteThroughTheProviderIsReadBackByAnotherAdapter) {
  _DCBCfg before;
  ASSERT_EQ(Port()->DoOperation(44, nullptr, &before), 0);
  for (const char* bandwidths : {"0:70,1:30", "0:20,1:80"}) {
    _DCBCfg in;
    in.PFCEnable = "Enable", in.ETSEnable = "Enable";
    in.PFCCfg.PFCEnabledOnPriorities = "3";
    in.ETSCfg.PriorityAssignmentStringTable = "0:0 1 2 4 5 6 7,1:3";
    in.ETSCfg.AppPriorityAssignments = "FCoE:3,iSCSI:4";
    in.ETSCfg.PriGroupBandwidthTable = bandwidths;
    ASSERT_EQ(Port()->DoOperation(43, &in, nullptr), 0) << Log();
    // Request 130 runs as a job of the provider: the call returns once the job started, so the
    // new values show once it has run.
    const std::string wanted = std::string(bandwidths) + ",2:0,3:0,4:0,5:0,6:0,7:0";
    _DCBCfg read;
    for (int attempt = 0; attempt < 1000 && read.ETSCfg.PriGroupBandwidthTable != wanted; ++attempt)
      ASSERT_EQ(Port()->DoOperation(44, nullptr, &read), 0);
    EXPECT_EQ(read.PFCEnable, "Enabled");
    EXPECT_EQ(read.PFCCfg.PFCEnabledOnPriorities, "3 ");
    EXPECT_EQ(read.ETSCfg.PriorityAssignmentStringTable, "0:0 1 2 4 5 6 7 ,1:3 ");
    EXPECT_EQ(read.ETSCfg.AppPriorityAssignments, "FCoE:3,iSCSI:4");
    EXPECT_EQ(read.ETSCfg.PriGroupBandwidthTable, wanted);
  }
  // Port 2 kept its own configuration.
  auto other = std::make_unique<ProbeZWFCoE>("host8");
  ASSERT_EQ(other->InitPCIDetails(0), 0);
  _DCBCfg second;
  ASSERT_EQ(other->DoOperation(44, nullptr, &second), 0);
  EXPECT_EQ(second.ETSCfg.PriGroupBandwidthTable, before.ETSCfg.PriGroupBandwidthTable);
}

// The DCBX table every road storing the tables runs, through the core's configuration write (and
// so Java): shares that do not share out the link are refused with the setting named before
// request 130 is sent, and the port keeps its tables; shares that do are read back by request 129.
TEST_F(FCoEProvider, DcbWriteHoldsTheTablesToTheirBounds) {
  for (const dcbcases::Case& c : dcbcases::Cases()) {
    if (!c.ExpressedByCore()) continue;  // the core writes no recommendation, names its applications
    SCOPED_TRACE(c.what);
    bool beyondItsWord = false;
    std::string bandwidths;
    for (size_t g = 0; g < c.shares.size(); ++g)
      bandwidths += (g ? "," : "") + std::to_string(g) + ":" + std::to_string(c.shares[g]);
    for (std::uint32_t share : c.shares) beyondItsWord |= share > 100;
    _DCBCfg before;
    ASSERT_EQ(Port()->DoOperation(44, nullptr, &before), 0);
    _DCBCfg in;
    in.PFCEnable = "Enable", in.ETSEnable = "Enable";
    in.PFCCfg.PFCEnabledOnPriorities = "3";
    in.ETSCfg.PriorityAssignmentStringTable = "0:0 1 2 4 5 6 7,1:3";
    in.ETSCfg.AppPriorityAssignments = c.app == dcbcases::kFcoeApp ? "FCoE:3,FCoE:3" : "FCoE:3";
    in.ETSCfg.PriGroupBandwidthTable = bandwidths;
    if (c.refusedFor) {
      const auto [code, text] = adaptertest::Raised([&] { Port()->DoOperation(43, &in, nullptr); });
      EXPECT_EQ(code, 0xA016UL);
      // A share beyond a percentage is the grammar's refusal, the sum the tables' bound.
      EXPECT_EQ(text, beyondItsWord ? L"The bandwidth percent cannot have value other than numeric characters and range is within 0-100."
                                    : L"PriGroupBandwidthTable: the shares of the eight priority groups add up to 100");
      _DCBCfg after;
      ASSERT_EQ(Port()->DoOperation(44, nullptr, &after), 0);
      EXPECT_EQ(after.ETSCfg.PriGroupBandwidthTable, before.ETSCfg.PriGroupBandwidthTable);
      continue;
    }
    ASSERT_EQ(Port()->DoOperation(43, &in, nullptr), 0) << Log();
    _DCBCfg read;
    for (int attempt = 0; attempt < 1000 && read.ETSCfg.PriGroupBandwidthTable != bandwidths; ++attempt)
      ASSERT_EQ(Port()->DoOperation(44, nullptr, &read), 0);
    EXPECT_EQ(read.ETSCfg.PriGroupBandwidthTable, bandwidths);
  }
}

TEST_F(FCoEProvider, StatisticsAndBandwidthFromTheProvider) {
  auto port = Port();
  _fcoePortStatisticsDTO stats;
  ASSERT_EQ(port->DoOperation(36, nullptr, &stats), 0);
  EXPECT_EQ(stats.TxFrames, "1080000");  // the FC host's counters of the generated root
  EXPECT_EQ(stats.RxFrames, "1440000");
  EXPECT_EQ(stats.LinkFailures, "1");

  // Request 180: the function holding this port's WWN may use the whole link.
  ASSERT_EQ(port->GetBandwidthPercentage(), 0) << Log();
  EXPECT_EQ(port->Bandwidth(), "10 Gbps ");
}

}  // namespace
