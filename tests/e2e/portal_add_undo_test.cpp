// A portal add whose discovery fails takes back what it made; when taking it back fails too, the
// user is told what stays and where, never only that the discovery failed. The host's iscsiadm is
// the stand-in behind a wrapper that fails the chosen steps with exit status 6 (the record
// database could not be changed), on a private copy of the default host, through the real qvucli.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "src/common/testing/sim_host.h"
#include "tests/e2e/e2e_harness.h"

// Its own namespace: the test programs are built as one unit with the other e2e tests.
namespace portal_add_undo {

namespace fs = std::filesystem;

const std::string kPort = "02:A7:C3:5A:31:11";

class PortalAddUndo : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!qvue2e::CanIsolate()) GTEST_SKIP() << "needs the right to create mount namespaces";
    // The stand-ins, iscsiadm failing the discovery and every deletion.
    const fs::path bin = qvue2e::StandInsWithout(dir_.path() / "sim-bin", {"iscsiadm"});
    const fs::path standIn = fs::path(qvutest::SimBinDirs()) / "iscsiadm";
    std::ofstream(bin / "iscsiadm") << "#!/bin/sh\ncase \" $* \" in *\" discoverydb -D \"*|*\" -o delete \"*) exit 6 ;; "
                                       "esac\nexec '"
                                    << fs::absolute(standIn).string() << "' \"$@\"\n";
    fs::permissions(bin / "iscsiadm", fs::perms::owner_all);
    host_ = std::make_unique<qvue2e::PrivateHost>(dir_, "default", bin.string());
    ASSERT_TRUE(host_->server->ready()) << host_->server->log();
  }

  qvue2e::RunResult Qvucli(const std::vector<std::string>& args, const std::string& input = "") {
    qvue2e::QvucliRun how = host_->run;
    how.input = input;
    return qvue2e::RunQvucli(dir_, how, args);
  }

  qvue2e::WorkDir dir_;
  std::unique_ptr<qvue2e::PrivateHost> host_;
};

TEST_F(PortalAddUndo, AnUndoThatFailsNamesWhatStaysAndWhere) {
  const std::string record = "var/lib/iscsi/send_targets/192.168.50.11,3260/st_config";
  ASSERT_FALSE(fs::exists(host_->root / record));
  const qvue2e::RunResult add = Qvucli({"-iscsi", kPort, "-portal", "-add", "192.168.50.11", "3260", "-oneWayCHAP"},
                                       "qvu-initiator\nsim-target-chap1\n");
  EXPECT_EQ(add.exitStatus, 3) << add.output;
  EXPECT_NE(add.output.find("could not be added: the discovery through it failed"), std::string::npos) << add.output;
  EXPECT_NE(add.output.find("(exit status 6). Taking the add back failed (iscsiadm: the iSCSI record database could "
                            "not be read or changed (exit status 6)): the discovery record it made stays, with the "
                            "CHAP keys it wrote: /" + record + "."),
            std::string::npos)
      << add.output;
  // What it says stays is there, as the port's portals show it.
  EXPECT_NE(qvue2e::ReadAll(host_->root / record).find("sim-target-chap1"), std::string::npos);
  const qvue2e::RunResult listed = Qvucli({"-iscsi", kPort, "-portal", "-listall"});
  EXPECT_NE(listed.output.find("192.168.50.11"), std::string::npos) << listed.output;
}

// The provider's adds alike: an iSNS server added through request 57, whose record the failed
// discovery leaves, is told with what stays; so is the job of request 75, a send-targets portal
// added by the provider, in its error description.
TEST_F(PortalAddUndo, TheProvidersAddsNameWhatStaysToo) {
  const std::string record = "var/lib/iscsi/isns/192.168.50.5,3205/isns_config";
  const qvue2e::RunResult add = Qvucli({"-iscsi", kPort, "-isns", "-add", "192.168.50.5"});
  EXPECT_EQ(add.exitStatus, 3) << add.output;
  EXPECT_NE(add.output.find("(exit status 6). It could not take back all it did: the iSNS server add's undo failed: "
                            "the discovery record it made stays: /" + record + "."),
            std::string::npos)
      << add.output;
  EXPECT_TRUE(fs::exists(host_->root / record));
}

}  // namespace portal_add_undo
