// FCoE operations through the whole chain, as qvucli reaches them: libqvucore loaded at run time,
// the provider in a cimserver, the HBA API wrapper with the simulated vendor library, all on a
// private copy of the default host. Each probe run is one process, so a DCB write of one run is
// read back by the next.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/e2e/e2e_harness.h"

namespace {

namespace fs = std::filesystem;
using qvue2e::CimServer;
using qvue2e::QvucliRun;
using qvue2e::SimHost;
using qvue2e::WorkDir;

const std::string kPort = "20:00:02:A7:C3:5A:31:12";

class FCoEChain : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = qvue2e::PrivateRoot("default", dir_.path());
  }
  std::string Probe(const std::vector<std::string>& steps) {
    QvucliRun run;
    run.host = SimHost{"default", root_.string()};
    run.cimSocket = (dir_.path() / "cim.sock").string();
    std::vector<std::string> argv{QVU_FCOE_CHAIN_PROBE, kPort};
    argv.insert(argv.end(), steps.begin(), steps.end());
    const auto result = qvue2e::RunProgram(dir_, run, argv);
    EXPECT_EQ(result.exitStatus, 0) << result.output;
    return result.output;
  }
  WorkDir dir_;
  fs::path root_;
};

TEST_F(FCoEChain, OperationsAnswerOnTheDefaultHost) {
  CimServer server(SimHost{"default", root_.string()}, dir_.path() / "cim.sock");
  ASSERT_TRUE(server.ready()) << server.log();
  const std::string out = Probe({"31", "36", "33", "35", "39:50:2A:7D:20:3B:A0:12:34", "38", "41"});
  EXPECT_NE(out.find("init 0\n"), std::string::npos) << out;
  // The FIP and fabric details of requests 159 and 157, the VLAN of the symbolic name.
  EXPECT_NE(out.find("portWWN=" + kPort + "\nlinkState=Up\nMTU=2500\nFabricVLAN=1002\n"
                     "FCFPortWWN=20:01:02:A7:D0:A4:5B:C1\nFCFNodeWWN=10:00:02:A7:D0:A4:5B:C1\n"
                     "FCFMacAddress=02:A7:D0:A4:5B:C1\n"),
            std::string::npos) << out;
  EXPECT_NE(out.find("fabricName=10:00:02:A7:D4:0A:0B:0C\n"), std::string::npos) << out;
  EXPECT_NE(out.find("31 0\n"), std::string::npos) << out;
  // Request 158: the FC host's counters.
  EXPECT_NE(out.find("TxFrames=1080000\nRxFrames=1440000\n"), std::string::npos) << out;
  // Counters the FC host cannot read are named as such, not shown as all bits set.
  EXPECT_NE(out.find("ReadRequests=NOT AVAILABLE\nABTSCount=NOT AVAILABLE\nLinkFailures=1\n"),
            std::string::npos) << out;
  EXPECT_NE(out.find("target=50:2A:7D:20:3B:A0:12:34 "), std::string::npos) << out;
  EXPECT_NE(out.find("33 0\n"), std::string::npos) << out;
  EXPECT_NE(out.find("lun=50:2A:7D:20:3B:A0:12:34 LUN 0 "), std::string::npos) << out;
  EXPECT_NE(out.find("lun=50:2A:7D:20:3B:A0:12:34 LUN 1 "), std::string::npos) << out;
  EXPECT_NE(out.find("35 0\n"), std::string::npos) << out;
  EXPECT_NE(out.find("successfulPings=1\n39 0\n"), std::string::npos) << out;
  // Operational bits 0x6: PFC and ETS run; the FCoE application entry at priority 3 (a bitmap in
  // the operational tables).
  EXPECT_NE(out.find("DCBStatus=Enabled\nPFCStatus=Operational\nETSStatus=Operational\n"
                     "LocalApps=FCoE:3"),
            std::string::npos) << out;
  EXPECT_NE(out.find("38 0\n"), std::string::npos) << out;
  EXPECT_NE(out.find("target0=50:2A:7D:20:3B:A0:12:34 1\n41 0\n"), std::string::npos) << out;  // entry 0, LUN 1

  // A DCB write in one process, read by the provider for the next.
  for (const char* bandwidths : {"0:60,1:40", "0:30,1:70"}) {
    EXPECT_NE(Probe({std::string("43:") + bandwidths}).find("43 0\n"), std::string::npos);
    const std::string read = Probe({"44"});
    EXPECT_NE(read.find(std::string("Bandwidths=") + bandwidths + ",2:0"), std::string::npos) << read;
  }
  // The block as read goes back with a new boot LUN: the numbers the host holds are in range and
  // come back unchanged.
  EXPECT_NE(Probe({"41"}).find("numbers=5/3/6\n"), std::string::npos);
  const std::string set = Probe({"42:7"});
  EXPECT_NE(set.find("42 0\n"), std::string::npos) << set;
  const std::string boot = Probe({"41"});
  EXPECT_NE(boot.find("numbers=5/3/6\ntarget0=50:2A:7D:20:3B:A0:12:34 7\n41 0\n"), std::string::npos) << boot;
}

}  // namespace
