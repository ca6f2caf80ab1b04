// A change made while the CIM server dies is told as made, or as one that may have been made,
// never as a failure after which "nothing was changed" and the command may simply be run again.
// The server is killed while the library holds the change's write (a host script delays it; the
// library's line in var/lib/hxsim/delayed.calls says the write began), through the real qvucli
// and qvucore-call on a private copy of the default host.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "src/common/testing/child_process.h"
#include "tests/e2e/e2e_harness.h"

// Its own namespace: the test programs are built as one unit with the other e2e tests.
namespace server_gone_after_change {

namespace fs = std::filesystem;
using qvue2e::RunResult;

const std::string kFcoePort = "20:00:02:A7:C3:5A:31:12";
const std::string kBootPort = "02:A7:C3:5A:31:15";

class ServerGoneAfterChange : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!qvue2e::CanIsolate()) GTEST_SKIP() << "needs the right to create mount namespaces";
    host_ = std::make_unique<qvue2e::PrivateHost>(dir_, "default");
    ASSERT_TRUE(host_->server->ready()) << host_->server->log();
  }

  // The server again, its library (and that of every run) answering with `script`.
  void Serve(const std::string& name, const std::string& script) {
    host_->server.reset();
    host_->run.host = qvue2e::WithScript(host_->run.host, dir_.path() / name, script);
    host_->server = std::make_unique<qvue2e::CimServer>(host_->run.host, host_->run.cimSocket);
    ASSERT_TRUE(host_->server->ready()) << host_->server->log();
  }

  // argv run on the host beside the test, `input` its standard input; the server is killed once
  // the library holds the delayed write, and the run's end is waited for.
  RunResult KilledDuringTheWrite(const std::vector<std::string>& argv, const std::string& input) {
    qvue2e::QvucliRun how = host_->run;
    how.input = input;
    qvutest::ChildProgram program = qvue2e::HostProgram(dir_, how, argv);
    program.output = (dir_.path() / "run.out").string();
    qvutest::ChildProcess run(program);
    EXPECT_TRUE(run.started());
    const fs::path delayed = host_->root / "var/lib/hxsim/delayed.calls";
    while (!fs::exists(delayed) && run.running()) std::this_thread::yield();
    EXPECT_TRUE(fs::exists(delayed)) << run.Output();
    host_->server->Stop(SIGKILL);
    EXPECT_TRUE(run.Wait());
    return {run.shellStatus(), run.Output()};
  }

  qvue2e::WorkDir dir_;
  std::unique_ptr<qvue2e::PrivateHost> host_;
};

// -setdcb writes the DCB settings through the library in qvucli's own process, then asks the
// provider to refresh its views (request 156). The server killed while the write is held: the
// settings are the adapter's, so qvucli says they were applied and which request went unanswered,
// asks nothing again, and the settings read back after a restart are the new ones.
TEST_F(ServerGoneAfterChange, DcbSettingsWrittenBeforeTheServerDiedAreToldAsApplied) {
  Serve("held-dcb-host", "<delay call=\"HxapiSetDcbxCfgParams\" ms=\"3000\"/>");
  // Confirmed; PFC, ETS, PFC priorities and application priority all no; even bandwidths.
  const RunResult set = KilledDuringTheWrite({std::string(QVU_BINARY_DIR) + "/bin/qvucli", "-fcoe", kFcoePort, "-setdcb"},
                                             "y\nn\nn\nn\nn\n50\n50\n0\n0\n0\n0\n0\n0\nn\nn\n");
  EXPECT_EQ(set.exitStatus, 3) << set.output;
  EXPECT_NE(set.output.find("DCB Configuration Applied!!"), std::string::npos) << set.output;
  EXPECT_NE(set.output.find("Message: The change was made, but the CIM server then did not answer a request that came "
                            "after it.\nDetails: [The change was made by the management library's write of the DCB "
                            "settings. Then ServiceAPI request HxapiRefreshData (156) was not answered ("),
            std::string::npos)
      << set.output;
  EXPECT_EQ(set.output.find("Failed"), std::string::npos) << set.output;
  EXPECT_EQ(set.output.find("nothing was changed"), std::string::npos) << set.output;
  EXPECT_EQ(set.output.find("run the command again"), std::string::npos) << set.output;

  host_->server = std::make_unique<qvue2e::CimServer>(host_->run.host, host_->run.cimSocket);
  ASSERT_TRUE(host_->server->ready()) << host_->server->log();
  const RunResult read = qvue2e::RunQvucli(dir_, host_->run, {"-fcoe", kFcoePort, "-getdcbconfig"});
  EXPECT_EQ(read.exitStatus, 0) << read.output;
  EXPECT_NE(read.output.find("PFC Status                        : Disabled\n"), std::string::npos) << read.output;
  EXPECT_NE(read.output.find("ETS Status                        : Disabled\n"), std::string::npos) << read.output;
}

// Op 21 (the road of the boot dialogue and Java) sends its block with request 149 after reading
// it: the server killed while the library holds the write, the change may have been made.
TEST_F(ServerGoneAfterChange, BootBlockWriteCutByTheServersDeathMayHaveBeenMade) {
  Serve("held-boot-host", "<delay call=\"HxapiSetIscsiCfg\" ms=\"3000\"/>");
  const std::string coreCall = std::string(QVU_BINARY_DIR) + "/bin/qvucore-call";
  std::string record = qvue2e::RunProgram(dir_, host_->run, {coreCall, "-show-secrets", "20", kBootPort}).output;
  ASSERT_NE(record.find("result=0x0000"), std::string::npos) << record;
  record.erase(record.find("result="));
  const RunResult set = KilledDuringTheWrite({coreCall, "21", kBootPort, "-"}, record);
  EXPECT_EQ(set.exitStatus, 1) << set.output;
  EXPECT_NE(set.output.find("error.code=0x1009\n"), std::string::npos) << set.output;
  EXPECT_NE(set.output.find("the change may have been made"), std::string::npos) << set.output;
  EXPECT_EQ(set.output.find("nothing was changed"), std::string::npos) << set.output;
}

}  // namespace server_gone_after_change
