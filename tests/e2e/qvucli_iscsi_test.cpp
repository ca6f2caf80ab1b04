// qvucli's iSCSI commands on a private copy of the default host with its cimserver: transcripts
// and exit statuses of a run of commands whose state carries from one to the next, words the
// checks refuse (nothing sent), and what a dialogue does with its secrets and its input.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>

#include "platform/cimclient/cim_client.h"
#include "tests/e2e/cim_view.h"
#include "tests/e2e/e2e_harness.h"
#include "tests/e2e/real_iscsiadm.h"

namespace {

namespace fs = std::filesystem;
using qvue2e::RunResult;

const std::string kMac = "02:A7:C3:5A:31:11";
// The second port: its boot block is in IPv4 mode, so its addresses can be changed.
const std::string kBootPort = "02:A7:C3:5A:31:15";
const std::string kUnknownMac = "02:00:00:00:00:01";
const std::string kArray10 = "iqn.2001-05.com.example:storage.array10";
const std::string kArray2 = "iqn.2001-05.com.example:storage.array2";
const std::string kArray1 = "iqn.2001-05.com.example:storage.array1";
const std::string kSecure = "iqn.2001-05.com.example:storage.secure";

using qvue2e::ReadAll;

class QvucliIscsi : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!qvue2e::CanIsolate()) GTEST_SKIP() << "needs the right to create mount namespaces";
    host_ = std::make_unique<qvue2e::PrivateHost>(dir_, "default");
    root_ = host_->root;
    how_ = host_->run;
    ASSERT_TRUE(host_->server->ready()) << host_->server->log();
  }

  RunResult Run(const std::vector<std::string>& args, const std::string& input = "") {
    qvue2e::QvucliRun how = how_;
    how.input = input;
    return qvue2e::RunQvucli(dir_, how, args);
  }

  void Expect(const RunResult& run, const std::string& golden, int status) {
    EXPECT_EQ(run.exitStatus, status) << run.output;
    const std::string mismatch = qvue2e::GoldenMismatch(golden, run.output);
    EXPECT_TRUE(mismatch.empty()) << mismatch;
  }

  // The iscsiadm calls that change records or sessions (every run reads the host at start).
  std::string ChangingCalls() {
    std::istringstream calls(ReadAll(root_ / "var/log/hxsim/iscsiadm.calls"));
    std::string out;
    for (std::string line; std::getline(calls, line);) {
      std::istringstream words(line);
      for (std::string w; words >> w;)
        if (w == "-o" || w.rfind("--op", 0) == 0 || w == "-l" || w == "-u" || w == "-D") {
          out += line + "\n";
          break;
        }
    }
    return out;
  }

  // What a command could change: open-iscsi's records, the initiator name, the changing calls.
  std::string State() {
    std::string state = ReadAll(root_ / "etc/iscsi/initiatorname.iscsi") + ChangingCalls();
    for (const auto& entry : fs::recursive_directory_iterator(root_ / "var/lib/iscsi"))
      if (entry.is_regular_file()) state += entry.path().string() + "\n" + ReadAll(entry.path());
    return state;
  }

  std::string Logs() { return ReadAll(dir_.path() / "qvucore.log") + ReadAll(dir_.path() / "qvucli.log"); }


  qvue2e::WorkDir dir_;
  fs::path root_;
  qvue2e::QvucliRun how_;
  std::unique_ptr<qvue2e::PrivateHost> host_;
};

struct Step {
  std::vector<std::string> args;
  const char* golden;
  int status;
  std::string input = {};
};

// One administrator's session, in order: each run sees what the runs before it left.
TEST_F(QvucliIscsi, CommandsInSequence) {
  const Step steps[] = {
      {{"-iscsi", "-getinitiator"}, "iscsi_getinitiator.txt", 0},
      {{"-iscsi", "-setinitiator", "iqn.2026-12.com.example:host7"}, "iscsi_setinitiator.txt", 0},
      {{"-iscsi", "-GETINITIATOR"}, "iscsi_getinitiator_after_set.txt", 0},
      {{"-iscsi", kMac, "-portinfo"}, "iscsi_portinfo.txt", 0},
      {{"-iscsi", "02:a7:c3:5a:31:11", "-portinfo"}, "iscsi_portinfo.txt", 0},
      {{"-iscsi", kMac, "-defparam"}, "iscsi_defparam.txt", 0},
      {{"-iscsi", kMac, "-portstat"}, "iscsi_portstat.txt", 3},
      {{"-iscsi", kMac, "-ping", "192.168.50.10"}, "iscsi_ping.txt", 3},
      {{"-iscsi", kMac, "-ping"}, "iscsi_ping_no_address.txt", 3},
      {{"-iscsi", kMac, "-portal", "-listall"}, "iscsi_portal_list_before.txt", 0},
      // The address goes as the canonical text of the values the check read.
      {{"-iscsi", kMac, "-portal", "-add", "192.168.050.010"}, "iscsi_portal_add.txt", 0},
      // A word that is no port number in its place: the default port is used, and said so.
      {{"-iscsi", kMac, "-portal", "-add", "192.168.50.10", "abc"}, "iscsi_portal_add_default_port.txt", 0},
      {{"-iscsi", kMac, "-portal", "-listall"}, "iscsi_portal_list_after.txt", 0},
      {{"-iscsi", kMac, "-target", "-listall"}, "iscsi_target_list.txt", 0},
      {{"-iscsi", kMac, "-target", "-getinfo", kArray10}, "iscsi_target_info.txt", 0},
      // A listed target logs in without the question; one the port does not list asks first.
      {{"-iscsi", kMac, "-target", "-login", kArray10, "192.168.50.10"}, "iscsi_target_login.txt", 0},
      {{"-iscsi", kMac, "-target", "-login", kArray10 + "x", "192.168.50.10"}, "iscsi_target_login_refused.txt", 3,
       "n\n"},
      {{"-iscsi", kMac, "-target", "-login", kArray10 + "x", "192.168.50.10"}, "iscsi_target_login_no_answer.txt", 3},
      // A word that is no port number in its place: the default port is used, and said so.
      {{"-iscsi", kMac, "-target", "-login", kArray10 + "x", "192.168.50.10", "abc"},
       "iscsi_target_login_default_port.txt", 3, "n\n"},
      {{"-iscsi", kMac, "-target", "-listactive"}, "iscsi_target_list_active.txt", 0},
      {{"-iscsi", kMac, "-target", "-lunlist", kArray10}, "iscsi_target_luns.txt", 0},
      // array2's session runs over the port's IPv6 iface: the port lists, reads and shows it too.
      {{"-iscsi", kMac, "-target", "-getinfo", kArray2}, "iscsi_target_info_over_ipv6.txt", 0},
      {{"-iscsi", kMac, "-target", "-lunlist", kArray2}, "iscsi_target_luns_over_ipv6.txt", 0},
      {{"-iscsi", kMac, "-target", "-sessioninfo", kArray2, "1"}, "iscsi_target_session_over_ipv6.txt", 0},
      // A target without LUNs is an empty list, not a failure.
      {{"-iscsi", kMac, "-target", "-lunlist", "iqn.2001-05.com.example:storage.nolun"}, "iscsi_target_no_luns.txt", 0},
      // Session ids are positions among all sessions of the port: array1 and array2 hold the first
      // two, array10's new session the third. Another target's session is refused, not shown, and
      // the refusal names the target's own positions.
      {{"-iscsi", kMac, "-target", "-sessioninfo", kArray10}, "iscsi_target_session_other_target.txt", 3},
      {{"-iscsi", kMac, "-target", "-sessioninfo", "iqn.2001-05.com.example:nosuch", "0"},
       "iscsi_target_session_unknown_target.txt", 3},
      {{"-iscsi", kMac, "-target", "-sessioninfo", kArray10, "2"}, "iscsi_target_session.txt", 0},
      {{"-iscsi", kMac, "-target", "-sessioninfo", kArray10, "5"}, "iscsi_target_session_past_end.txt", 3},
      {{"-iscsi", kMac, "-target", "-logout", kArray10, "0"}, "iscsi_target_logout.txt", 0},
      {{"-iscsi", kMac, "-target", "-listactive"}, "iscsi_target_list_active_after.txt", 0},
      // A mask with a gap in its ones is refused before anything is sent.
      {{"-iscsi", kMac, "-modifytcpip", "-static", "7", "192.168.50.42", "255.0.255.0", "192.168.50.1"},
       "iscsi_modifytcpip_static_gapped_mask.txt", 1},
      // The frame size and the IPv6 values stay as the port reports them.
      {{"-iscsi", kMac, "-modifytcpip", "-static", "7", "192.168.50.42", "255.255.255.0", "192.168.50.1"},
       "iscsi_modifytcpip_static.txt", 0},
      {{"-iscsi", kMac, "-portinfo"}, "iscsi_portinfo_after_static.txt", 0},
      {{"-iscsi", kMac, "-isns", "-listall"}, "iscsi_isns_list.txt", 0},
      // Each run sees the servers the runs before it added and removed.
      {{"-iscsi", kMac, "-isns", "-add", "192.168.50.5"}, "iscsi_isns_add.txt", 0},
      {{"-iscsi", kMac, "-isns", "-listall"}, "iscsi_isns_list_after_add.txt", 0},
      {{"-iscsi", kMac, "-isns", "-remove", "192.168.50.5"}, "iscsi_isns_remove.txt", 0},
      {{"-iscsi", kMac, "-isns", "-remove", "192.168.50.5"}, "iscsi_isns_remove_not_listed.txt", 3},
      {{"-iscsi", kMac, "-isns", "-listall"}, "iscsi_isns_list.txt", 0},
      // array1 is logged in through that address.
      {{"-iscsi", kMac, "-portal", "-remove", "192.168.50.10", "3260"}, "iscsi_portal_remove_in_use.txt", 3},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.golden);
    Expect(Run(step.args, step.input), step.golden, step.status);
  }
  EXPECT_EQ(ReadAll(root_ / "etc/iscsi/initiatorname.iscsi"), "InitiatorName=iqn.2026-12.com.example:host7\n");
  const std::string calls = ReadAll(root_ / "var/log/hxsim/iscsiadm.calls");
  EXPECT_NE(calls.find("-p 192.168.50.10:3260"), std::string::npos) << calls;
  EXPECT_EQ(calls.find("192.168.050.010"), std::string::npos) << calls;
  const std::string discovery =
      qvue2e::RealIscsiadm(root_.string(), "-m discoverydb -t st -p 192.168.50.10:3260 -o show");
  EXPECT_NE(discovery.find("discovery.sendtargets.address = 192.168.50.10\n"), std::string::npos) << discovery;
  const std::string node = qvue2e::RealIscsiadm(root_.string(), "-m node -T " + kArray10 + " -o show");
  EXPECT_NE(node.find("node.name = " + kArray10 + "\n"), std::string::npos) << node;
  EXPECT_NE(node.find("node.conn[0].address = 192.168.50.10\n"), std::string::npos) << node;
}

// The TCP/IP commands set the IPv4 side: the port's autoconfigured IPv6 iface, which the array2
// session runs over, keeps its address and VLAN, byte for byte, while the IPv4 iface takes both.
TEST_F(QvucliIscsi, ModifyTcpIpLeavesTheIpv6IfaceAsItWas) {
  const fs::path ifaces = root_ / "var/lib/iscsi/ifaces";
  const std::string ipv6Before = ReadAll(ifaces / "vyx2i.02:a7:c3:5a:31:11_1");
  ASSERT_NE(ipv6Before.find("iface.ipaddress = ::\n"), std::string::npos) << ipv6Before;
  const std::vector<std::string> commands[] = {
      {"-iscsi", kMac, "-modifytcpip", "-static", "7", "192.168.50.42", "255.255.255.0", "192.168.50.1"},
      {"-iscsi", kMac, "-modifytcpip", "-dhcp", "9"},
  };
  for (const auto& args : commands) {
    SCOPED_TRACE(args[3]);
    const RunResult run = Run(args);
    EXPECT_EQ(run.exitStatus, 0) << run.output;
    EXPECT_EQ(ReadAll(ifaces / "vyx2i.02:a7:c3:5a:31:11_1"), ipv6Before);
    const std::string ipv4 = ReadAll(ifaces / "vyx2i.02:a7:c3:5a:31:11_0");
    EXPECT_NE(ipv4.find("iface.vlan_id = " + args[4] + "\n"), std::string::npos) << ipv4;
  }
}

TEST_F(QvucliIscsi, UnknownPortFailsEveryPortCommand) {
  const Step steps[] = {
      {{"-iscsi", kUnknownMac, "-portinfo"}, "iscsi_unknown_portinfo.txt", 3},
      {{"-iscsi", kUnknownMac, "-defparam"}, "iscsi_unknown_defparam.txt", 3},
      {{"-iscsi", kUnknownMac, "-portal", "-listall"}, "iscsi_unknown_portal_list.txt", 3},
      {{"-iscsi", kUnknownMac, "-portal", "-add", "192.168.50.10"}, "iscsi_unknown_portal_add.txt", 3},
      {{"-iscsi", kUnknownMac, "-target", "-listall"}, "iscsi_unknown_target_list.txt", 3},
      {{"-iscsi", kUnknownMac, "-target", "-lunlist", kArray10}, "iscsi_unknown_target_luns.txt", 3},
      {{"-iscsi", kUnknownMac, "-target", "-sessioninfo", kArray10}, "iscsi_unknown_target_session.txt", 3},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.golden);
    Expect(Run(step.args), step.golden, step.status);
  }
}

// An id of no port, or of a port of the other kind, is said before a command asks anything: no
// CHAP name, no question, no dialogue; every command tells it alike, and nothing is sent.
TEST_F(QvucliIscsi, PortIdOfNoPortIsSaidBeforeAnythingIsAsked) {
  const std::string before = State();
  const std::string answers = "y\nqvu-initiator\ntwelve-chars\n";
  const Step steps[] = {
      {{"-iscsi", kUnknownMac, "-getbootconfig"}, "iscsi_unknown_port.txt", 3},
      {{"-iscsi", kUnknownMac, "-setbootconfig"}, "iscsi_unknown_port.txt", 3, answers},
      {{"-iscsi", kUnknownMac, "-target", "-login", kArray10 + "x", "192.168.50.10"}, "iscsi_unknown_port.txt", 3,
       answers},
      {{"-iscsi", kUnknownMac, "-portal", "-add", "192.168.50.10", "-oneWayCHAP"}, "iscsi_unknown_port.txt", 3, answers},
      {{"-iscsi", kUnknownMac, "-isns", "-add", "192.168.50.5"}, "iscsi_unknown_port.txt", 3},
      {{"-fcoe", "20:00:00:00:00:00:00:99", "-setdcb"}, "fcoe_unknown_setdcb.txt", 3, answers},
      {{"-iscsi", "20:00:02:A7:C3:5A:31:12", "-getbootconfig"}, "iscsi_boot_of_fcoe_port.txt", 3},
      {{"-iscsi", "20:00:02:A7:C3:5A:31:12", "-setbootconfig"}, "iscsi_boot_of_fcoe_port.txt", 3, answers},
      {{"-fcoe", kMac, "-setbootconfig"}, "fcoe_boot_of_iscsi_port.txt", 3, answers},
  };
  for (const Step& step : steps) {
    std::string line;
    for (const std::string& word : step.args) line += word + " ";
    SCOPED_TRACE(line);
    Expect(Run(step.args, step.input), step.golden, step.status);
  }
  EXPECT_EQ(State(), before);
}

// A failing command says what failed and why: iscsiadm's refusals by their meaning, targets,
// sessions and port ids that do not fit by name.
TEST_F(QvucliIscsi, FailuresSayWhatHappened) {
  const std::string secure = "iqn.2001-05.com.example:storage.secure";
  const Step steps[] = {
      {{"-iscsi", kMac, "-target", "-login", secure, "192.168.50.11", "3260", "-oneWayCHAP"},
       "iscsi_login_wrong_secret.txt", 3, "qvu-initiator\nwrong-secret-1\n"},
      {{"-iscsi", kMac, "-target", "-login", kArray10, "192.168.60.10"}, "iscsi_login_unreachable_portal.txt", 3,
       "y\n"},
      // -mp asks for no second session.
      {{"-iscsi", kMac, "-target", "-login", "iqn.2001-05.com.example:storage.array1", "192.168.50.10", "3260", "-mp"},
       "iscsi_login_session_exists.txt", 3},
      {{"-iscsi", kMac, "-target", "-remove", "iqn.2001-05.com.example:nosuch"}, "iscsi_target_remove_unknown.txt", 3},
      {{"-iscsi", kMac, "-target", "-remove", "iqn.2001-05.com.example:storage.array1"},
       "iscsi_target_remove_discovered.txt", 3},
      {{"-iscsi", kMac, "-target", "-logout", secure}, "iscsi_target_logout_no_session.txt", 3},
      {{"-iscsi", kMac, "-target", "-getinfo", "iqn.2001-05.com.example:nosuch"}, "iscsi_target_info_unknown.txt", 3},
      {{"-iscsi", kMac, "-target", "-lunlist", "iqn.2001-05.com.example:nosuch"}, "iscsi_target_luns_unknown.txt", 3},
      {{"-iscsi", "20:00:02:A7:C3:5A:31:12", "-portinfo"}, "iscsi_portinfo_of_fcoe_port.txt", 3},
      {{"-fcoe", kMac, "-portinfo"}, "fcoe_portinfo_of_iscsi_port.txt", 3},
      // Nothing is announced at that address: the iSNS discovery failed, and iscsiadm says why.
      {{"-iscsi", kMac, "-isns", "-add", "192.168.50.6"}, "iscsi_isns_add_no_discovery.txt", 3},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.golden);
    Expect(Run(step.args, step.input), step.golden, step.status);
  }
}

// Port 2 has no portal 192.168.50.10 and reaches no target through it (its static address is on
// no array's network): its removal is refused and its failed adds keep their own failure; none
// touches the records port 1 holds there, array1's logged-in one and the ones port 1's own
// discovery made, nor the shared discovery record's CHAP keys (an administrator's; a CHAP add's
// own are taken back), nor port 2's ifaces: an iface an add made would be one more of the port,
// and would change what -portinfo shows of the port's static address.
// The secure target's portal, of which the port has no discovery record at first: its removal is
// refused with the reason and changes nothing; added, it is listed, and its removal leaves the
// static record at that address as it was.
TEST_F(QvucliIscsi, PortalRemovalKeepsTheStaticRecordAtItsAddress) {
  const std::string before = State();
  const RunResult refused = Run({"-iscsi", kMac, "-portal", "-remove", "192.168.50.11", "3260"});
  EXPECT_EQ(refused.exitStatus, 3) << refused.output;
  EXPECT_NE(refused.output.find("The port has no discovery record of this portal; nothing was removed."), std::string::npos)
      << refused.output;
  EXPECT_EQ(State(), before);
  const std::string records = qvue2e::IscsiRecords(root_);
  ASSERT_EQ(Run({"-iscsi", kMac, "-portal", "-add", "192.168.50.11", "3260"}).exitStatus, 0);
  const RunResult listed = Run({"-iscsi", kMac, "-portal", "-listall"});
  EXPECT_NE(listed.output.find("192.168.50.11"), std::string::npos) << listed.output;
  EXPECT_EQ(Run({"-iscsi", kMac, "-portal", "-remove", "192.168.50.11", "3260"}).exitStatus, 0);
  EXPECT_EQ(qvue2e::IscsiRecords(root_), records);
}

TEST_F(QvucliIscsi, SecondPortsPortalCommandsLeaveTheFirstPortsRecords) {
  ASSERT_EQ(Run({"-iscsi", kMac, "-portal", "-add", "192.168.50.10", "3260"}).exitStatus, 0);
  for (const char* key : {"authmethod -v CHAP", "username -v disc-user", "password -v disc-secret-1"})
    ASSERT_EQ(qvue2e::RealIscsiadm(root_.string(), std::string("-m discoverydb -t st -p 192.168.50.10:3260 -o update "
                                                                "-n discovery.sendtargets.auth.") + key)
                  .find("iscsiadm: Could"),
              std::string::npos);
  // array1's record asks for header digests; an add's own digest choice is for the records it adds.
  ASSERT_EQ(qvue2e::RealIscsiadm(root_.string(), "-m node -T " + kArray1 +
                                                     " -o update -n node.conn[0].iscsi.HeaderDigest -v CRC32C,None")
                .find("iscsiadm: Could"),
            std::string::npos);
  ASSERT_EQ(Run({"-iscsi", kBootPort, "-modifytcpip", "-static", "5", "192.168.50.77", "255.255.255.0",
                 "192.168.50.1"}).exitStatus, 0);
  const RunResult portInfo = Run({"-iscsi", kBootPort, "-portinfo"});
  const auto ifaces = [&] {
    std::string all;
    for (const auto& e : fs::directory_iterator(root_ / "var/lib/iscsi/ifaces"))
      all += e.path().filename().string() + "\n" + ReadAll(e.path());
    return all;
  };
  const std::string before = qvue2e::IscsiRecords(root_), ifacesBefore = ifaces();
  ASSERT_NE(before.find(kArray10), std::string::npos);
  // Port 1 adds the portal again: its discovery finds only targets it has records of.
  EXPECT_EQ(Run({"-iscsi", kMac, "-portal", "-add", "192.168.50.10", "3260"}).exitStatus, 0);
  EXPECT_EQ(qvue2e::IscsiRecords(root_), before);
  Expect(Run({"-iscsi", kBootPort, "-portal", "-remove", "192.168.50.10", "3260"}),
         "iscsi_portal_remove_not_on_port.txt", 3);
  Expect(Run({"-iscsi", kBootPort, "-portal", "-add", "192.168.50.10", "3260"}), "iscsi_portal_add_not_reached.txt",
         3);
  EXPECT_EQ(qvue2e::IscsiRecords(root_), before);
  EXPECT_EQ(ifaces(), ifacesBefore);
  const RunResult chap = Run({"-iscsi", kBootPort, "-portal", "-add", "192.168.50.10", "3260", "-oneWayCHAP"},
                             "other-user\nother-secret-1\n");
  EXPECT_EQ(chap.exitStatus, 3) << chap.output;
  EXPECT_EQ(qvue2e::IscsiRecords(root_), before);
  EXPECT_EQ(ifaces(), ifacesBefore);
  const std::string shown =
      qvue2e::RealIscsiadm(root_.string(), "-m discoverydb -t st -p 192.168.50.10:3260 -o show -S");
  EXPECT_NE(shown.find("discovery.sendtargets.auth.password = disc-secret-1\n"), std::string::npos) << shown;
  EXPECT_EQ(Run({"-iscsi", kBootPort, "-portinfo"}).output, portInfo.output);
  const RunResult active = Run({"-iscsi", kMac, "-target", "-listactive"});
  EXPECT_NE(active.output.find(kArray1), std::string::npos) << active.output;
  Expect(Run({"-iscsi", kMac, "-portal", "-listall"}), "iscsi_portal_list_after.txt", 0);
}

// A host without discovery records (open-iscsi answers "nothing found") lists no portal on the
// port, while node records of other portals remain: the empty list, not a failure.
TEST_F(QvucliIscsi, PortalListOfAHostWithoutDiscoveryRecordsIsEmpty) {
  ASSERT_EQ(Run({"-iscsi", kMac, "-target", "-logout", kArray1}).exitStatus, 0);
  ASSERT_EQ(Run({"-iscsi", kMac, "-portal", "-remove", "192.168.50.10", "3260"}).exitStatus, 0);
  ASSERT_EQ(qvue2e::RealIscsiadm(root_.string(), "-m discoverydb"), "");
  ASSERT_NE(qvue2e::RealIscsiadm(root_.string(), "-m node").find(kSecure), std::string::npos);
  Expect(Run({"-iscsi", kMac, "-portal", "-listall"}), "iscsi_portal_list_none.txt", 0);
}

// A CHAP login's node record is open-iscsi's to keep: the same import run again, and the portal
// added again, leave it byte for byte as the login wrote it.
TEST_F(QvucliIscsi, ChapLoginRecordKeptByASecondImportAndAReAddedPortal) {
  const fs::path settings = dir_.path() / "cnadiscovery.xml";
  std::ofstream(settings) << "<CNA><Initiator_Login><Initiator_Name value=\"iqn.1994-05.com.redhat:qvu-sim-01\"/>"
                             "</Initiator_Login>\n <Adapter slot=\"3\"><Port name=\"Port 1\">\n"
                             "  <Portal_Login><IP_Address value=\"192.168.50.11\"/><Port_Number value=\"3260\"/></Portal_Login>\n"
                             "  <Target_Login><Target_Name value=\"" + kSecure + "\"/><Portal_IP value=\"192.168.50.11\"/>\n"
                             "   <Portal_PortNumber value=\"3260\"/><Status value=\"Connected\"/>\n"
                             "   <Auth_Method value=\"One-way CHAP\"/><Target_CHAPName value=\"qvu-initiator\"/>\n"
                             "   <Target_Secret value=\"sim-target-chap1\"/></Target_Login>\n"
                             " </Port></Adapter>\n</CNA>\n";
  chmod(settings.c_str(), 0600);
  const RunResult first = Run({"-import"});
  ASSERT_EQ(first.exitStatus, 0) << first.output;
  const fs::path record = root_ / "var/lib/iscsi/nodes" / kSecure / "192.168.50.11,3260,1" / "vyx2i.02:a7:c3:5a:31:11_0";
  const std::string written = ReadAll(record);
  ASSERT_NE(written.find("node.session.auth.authmethod = CHAP\n"), std::string::npos) << written;
  const RunResult again = Run({"-import"});
  EXPECT_EQ(again.exitStatus, 0) << again.output;
  EXPECT_EQ(ReadAll(record), written);
  const RunResult readded = Run({"-iscsi", kMac, "-portal", "-add", "192.168.50.11", "3260"});
  EXPECT_EQ(readded.exitStatus, 0) << readded.output;
  EXPECT_EQ(ReadAll(record), written);
}

// A node record grown past what iscsiadm reads (array1's, whose session is open): the port's
// lists show the targets read and then which record was refused and why; -getinfo says the same,
// and so do qvucore.log and the provider's log.
TEST_F(QvucliIscsi, RefusedNodeRecordIsSaid) {
  const std::string array1 = "iqn.2001-05.com.example:storage.array1";
  {
    std::ofstream record(root_ / "var/lib/iscsi/nodes" / array1 / "192.168.50.10,3260,1" / "vyx2i.02:a7:c3:5a:31:11_0",
                         std::ios::app);
    for (int i = 0; i < 110000; ++i) record << "k" << i << " = v\n";
  }
  const Step steps[] = {
      {{"-iscsi", kMac, "-target", "-listall"}, "iscsi_target_listall_refused_record.txt", 3},
      {{"-iscsi", kMac, "-target", "-listactive"}, "iscsi_target_listactive_refused_record.txt", 3},
      {{"-iscsi", kMac, "-target", "-getinfo", array1}, "iscsi_target_info_refused_record.txt", 3},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.golden);
    RunResult run = Run(step.args);
    // The record's path, below the private root.
    for (size_t at; (at = run.output.find(root_.string())) != std::string::npos;)
      run.output.replace(at, root_.string().size(), "ROOT");
    Expect(run, step.golden, step.status);
  }
  // Port 2 has no record there: its list is whole.
  const RunResult other = Run({"-iscsi", kBootPort, "-target", "-listall"});
  EXPECT_EQ(other.exitStatus, 0) << other.output;
  const std::string refusal = "_0 is larger than 1048576 bytes: refused";
  EXPECT_NE(Logs().find(refusal), std::string::npos) << Logs();
  // The provider reads the records again at its next call, and says why array1's is left out.
  cimclient::Client cim;
  cim.ConnectLocal(how_.cimSocket);
  cim.EnumerateInstanceNames(qvue2e::kCimNamespace, "QARN_iSCSITargetProtocolEndpoint");
  const std::string log = host_->server->log();
  EXPECT_NE(log.find("iSCSI target " + array1 + ": a node record was not read: iscsiadm: record "), std::string::npos)
      << log;
  EXPECT_NE(log.find(refusal), std::string::npos) << log;
}

// -import through the whole chain: the converged port's blocks reach its iSCSI function only, so
// the TCP/IP block is applied once and waited for once, and every block succeeds.
TEST_F(QvucliIscsi, ImportAppliesTcpIpPortalAndLoginToTheIscsiFunction) {
  const fs::path settings = dir_.path() / "cnadiscovery.xml";
  std::ofstream(settings) << "<CNA><Initiator_Login><Initiator_Name value=\"iqn.2026-12.com.example:imported\"/></Initiator_Login>\n"
                             " <Adapter slot=\"3\"><Port name=\"Port 1\">\n"
                             "  <TCP_IP_Setting><Dhcp_Enabled value=\"No\"/><IP_Address value=\"192.168.50.43\"/>\n"
                             "   <Subnet_Mask value=\"255.255.255.0\"/><Default_Gateway value=\"192.168.50.1\"/>\n"
                             "   <Vlan_Enabled value=\"No\"/><Vlan_Id value=\"0\"/></TCP_IP_Setting>\n"
                             "  <Portal_Login><IP_Address value=\"192.168.50.10\"/><Port_Number value=\"3260\"/></Portal_Login>\n"
                             "  <Target_Login><Target_Name value=\"" + kArray10 + "\"/><Portal_IP value=\"192.168.50.10\"/>\n"
                             "   <Portal_PortNumber value=\"3260\"/><Status value=\"Connected\"/></Target_Login>\n"
                             " </Port></Adapter>\n</CNA>\n";
  chmod(settings.c_str(), 0600);
  // The port on VLAN 7 (both of its address entries) before the file returns it to VLAN 0.
  ASSERT_EQ(Run({"-iscsi", kMac, "-modifytcpip", "-static", "7", "192.168.50.42", "255.255.255.0", "192.168.50.1"})
                .exitStatus,
            0);
  const fs::path trace = dir_.path() / "sleeps.log";
  const RunResult run = qvue2e::RunProgram(
      dir_, how_, {"/usr/bin/strace", "-f", "-qq", "-e", "trace=nanosleep,clock_nanosleep", "-e", "signal=none", "-E",
                   "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1", "-o", trace.string(),
                   std::string(QVU_BINARY_DIR) + "/bin/qvucli", "-import"});
  Expect(run, "import_tcpip_portal_login.txt", 0);
  std::istringstream sleeps(ReadAll(trace));
  int pauses = 0;
  for (std::string line; std::getline(sleeps, line);)
    if (line.find("tv_sec=10,") != std::string::npos) ++pauses;
  EXPECT_EQ(pauses, 1) << ReadAll(trace);
  const std::string portinfo = Run({"-iscsi", kMac, "-portinfo"}).output;
  EXPECT_NE(portinfo.find("192.168.50.43"), std::string::npos) << portinfo;
  EXPECT_NE(portinfo.find("Vlan Enabled                      : No\n\tVlan ID                           : 0\n"),
            std::string::npos)
      << portinfo;
  EXPECT_NE(Run({"-iscsi", kMac, "-target", "-listactive"}).output.find("Connected   \tNo   \t" + kArray10),
            std::string::npos);
  // The same file again: the target is already logged in, which the block asks for.
  Expect(Run({"-import"}), "import_run_again.txt", 0);
}

// The settings file the README shows, taken from the README itself: it applies on the default
// host, and array10 is then logged in.
TEST_F(QvucliIscsi, ReadmeSettingsFileApplies) {
  std::istringstream readme(ReadAll(fs::path(QVU_SOURCE_DIR) / "README.md"));
  std::string file;
  bool inside = false;
  for (std::string line; std::getline(readme, line);) {
    inside = inside || line == "    <CNA>";
    if (!inside) continue;
    file += line.substr(std::min<std::size_t>(4, line.size())) + "\n";
    if (line == "    </CNA>") break;
  }
  ASSERT_NE(file.find("</CNA>"), std::string::npos) << "the README shows no settings file";
  const fs::path settings = dir_.path() / "cnadiscovery.xml";
  std::ofstream(settings) << file;
  chmod(settings.c_str(), 0600);
  Expect(Run({"-import"}), "import_readme_example.txt", 0);
  EXPECT_NE(Run({"-iscsi", kMac, "-target", "-listactive"}).output.find("Connected   \tNo   \t" + kArray10),
            std::string::npos);
}

// Adapter and port elements that name nothing of the host are named, the others applied, and
// the import ends with the elements it applied and exit status 3. Names in capitals are taken.
TEST_F(QvucliIscsi, ImportNamesElementsThatMatchNothing) {
  const fs::path settings = dir_.path() / "cnadiscovery.xml";
  std::ofstream(settings) << "<CNA><Initiator_Login><Initiator_Name value=\"IQN.2026-12.COM.EXAMPLE:IMPORTED\"/>"
                             "</Initiator_Login>\n"
                             " <Adapter slot=\"9\"><Port name=\"Port 1\"><Portal_Login><IP_Address value=\"192.168.50.10\"/>"
                             "</Portal_Login></Port></Adapter>\n"
                             " <Adapter slot=\"3\"><Port name=\"Port 7\"/><Port name=\"Port 1\">\n"
                             "  <Portal_Login><IP_Address value=\"192.168.50.10\"/><Port_Number value=\"3260\"/></Portal_Login>\n"
                             "  <Target_Login><Target_Name value=\"IQN.2001-05.COM.EXAMPLE:STORAGE.ARRAY10\"/>"
                             "<Portal_IP value=\"192.168.50.10\"/>\n"
                             "   <Portal_PortNumber value=\"3260\"/><Status value=\"Connected\"/></Target_Login>\n"
                             " </Port></Adapter>\n</CNA>\n";
  chmod(settings.c_str(), 0600);
  Expect(Run({"-import"}), "import_unmatched_elements.txt", 3);
  EXPECT_EQ(ReadAll(root_ / "etc/iscsi/initiatorname.iscsi"), "InitiatorName=iqn.2026-12.com.example:imported\n");
  EXPECT_NE(Run({"-iscsi", kMac, "-target", "-listactive"}).output.find("Connected   \tNo   \t" + kArray10),
            std::string::npos);
}

// A block the port refuses (an address that is none) is no setting applied: the summary after an
// element that matched nothing names it apart, and names the port's blocks that went.
TEST_F(QvucliIscsi, ImportSummaryNamesRefusedBlocksApart) {
  const fs::path settings = dir_.path() / "cnadiscovery.xml";
  std::ofstream(settings) << "<CNA><Initiator_Login><Initiator_Name value=\"iqn.2026-12.com.example:imported\"/>"
                             "</Initiator_Login>\n"
                             " <Adapter slot=\"9\"><Port name=\"Port 1\"/></Adapter>\n"
                             " <Adapter slot=\"3\"><Port name=\"Port 1\">\n"
                             "  <TCP_IP_Setting><Dhcp_Enabled value=\"No\"/><IP_Address value=\"300.1.2.3\"/>"
                             "<Subnet_Mask value=\"255.255.255.0\"/></TCP_IP_Setting>\n"
                             "  <Portal_Login><IP_Address value=\"192.168.50.10\"/><Port_Number value=\"3260\"/></Portal_Login>\n"
                             " </Port></Adapter>\n</CNA>\n";
  chmod(settings.c_str(), 0600);
  const std::string portinfo = Run({"-iscsi", kMac, "-portinfo"}).output;
  Expect(Run({"-import"}), "import_refused_block.txt", 3);
  EXPECT_EQ(Run({"-iscsi", kMac, "-portinfo"}).output, portinfo);
}

// Blocks of one kind on one port are named by what tells them apart (a login by its target and
// portal, a portal by its address and port), each refusal names the setting and its bound, and
// the initiator block's settings that set nothing on the host are named as not applied.
TEST_F(QvucliIscsi, ImportNamesEachBlockAndEachRefusedSetting) {
  const fs::path settings = dir_.path() / "cnadiscovery.xml";
  const auto login = [](const std::string& target, const std::string& port) {
    return "  <Target_Login><Target_Name value=\"" + target + "\"/><Portal_IP value=\"192.168.50.10\"/>"
           "<Portal_PortNumber value=\"" + port + "\"/><Status value=\"Connected\"/></Target_Login>\n";
  };
  const auto portal = [](const std::string& port, const std::string& more) {
    return "  <Portal_Login><IP_Address value=\"192.168.50.10\"/><Port_Number value=\"" + port + "\"/>" + more +
           "</Portal_Login>\n";
  };
  std::ofstream(settings) << "<CNA><Initiator_Login><Initiator_Name value=\"iqn.2026-12.com.example:imported\"/>"
                             "<Initiator_Alias value=\"host7\"/><Auth_Method value=\"One-way CHAP\"/>"
                             "<Target_CHAPName value=\"who\"/><Target_Secret value=\"thrown-away-1\"/>"
                             "</Initiator_Login>\n <Adapter slot=\"9\"/>\n <Adapter slot=\"3\"><Port name=\"Port 1\">\n" +
                                 portal("3260", "") + portal("abc", "") + portal("65536", "") +
                                 portal("3260", "<Auth_Method value=\"One-way CHAP\"/><Target_CHAPName value=\"who\"/>"
                                                "<Target_Secret value=\"elevenchars\"/>") +
                                 login(kArray10, "3260") + login(kArray2, "70000") + " </Port></Adapter>\n</CNA>\n";
  chmod(settings.c_str(), 0600);
  Expect(Run({"-import"}), "import_blocks_named_apart.txt", 3);
  EXPECT_EQ(ReadAll(root_ / "etc/iscsi/initiatorname.iscsi"), "InitiatorName=iqn.2026-12.com.example:imported\n");
  EXPECT_EQ(Logs().find("thrown-away-1"), std::string::npos);
}

// Words the checks refuse: the command's message, exit 1, and nothing reaches the core's tools;
// none says first that a request is being sent.
TEST_F(QvucliIscsi, RefusedWordsSendNothing) {
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"-iscsi", "-setinitiator", "not-an-iscsi-name"}, "not a valid iSCSI name"},
      {{"-iscsi", "-setinitiator", "iqn.2026-12.com.example:a/../b"}, "not a valid iSCSI name"},
      {{"-iscsi", "-setinitiator", "iqn.2026-12.com.example:a\nInitiatorName=iqn.x:y"}, "not a valid iSCSI name"},
      {{"-iscsi", "-setinitiator", "iqn." + std::string(220, 'a')}, "not a valid iSCSI name"},
      {{"-iscsi", kMac, "-portal", "-add", "192.168.1.256"}, "not a valid IPv4 address"},
      {{"-iscsi", kMac, "-portal", "-add", "192.168.1"}, "not a valid IPv4 address"},
      {{"-iscsi", kMac, "-portal", "-add", "192.168.1.10.5"}, "not a valid IPv4 address"},
      {{"-iscsi", kMac, "-portal", "-add", "192.168.50.10", "65536"}, "not a number from 1 to 65535"},
      {{"-iscsi", kMac, "-portal", "-add", "192.168.50.10", "0"}, "not a number from 1 to 65535"},
      {{"-iscsi", kMac, "-portal", "-remove", "192.168.50.10", "abc"}, "not a number from 1 to 65535"},
      {{"-iscsi", kMac, "-portal", "-remove", "192.168.50.10", "99999"}, "not a number from 1 to 65535"},
      {{"-iscsi", kMac, "-target", "-getinfo", "../x"}, "not a valid iSCSI name"},
      {{"-iscsi", kMac, "-target", "-remove", "iqn.2001-05.com.example:../../x"}, "not a valid iSCSI name"},
      {{"-iscsi", kMac, "-target", "-login", kArray10, "192.0.2.256"}, "not a valid IPv4 address"},
      {{"-iscsi", kMac, "-target", "-login", kArray10, "192.168.50.10", "65536"}, "not a number from 1 to 65535"},
      {{"-iscsi", kMac, "-target", "-login", kArray10, "192.168.50.10", "70000"}, "not a number from 1 to 65535"},
      {{"-iscsi", kMac, "-target", "-login", "storage.array10", "192.168.50.10"}, "not a valid iSCSI name"},
      {{"-iscsi", kMac, "-target", "-logout", kArray10, "1,x"}, "session list is not valid"},
      {{"-iscsi", kMac, "-target", "-logout", kArray10, "100000"}, "session list is not valid"},
      // -isns takes an IPv4 address, as the README says, and names its form.
      {{"-iscsi", kMac, "-isns", "-add", "10.1.1.300"}, "-isns takes four decimal numbers from 0 to 255"},
      {{"-iscsi", kMac, "-isns", "-add", "2001:db8::5"}, "(no IPv6 address, port or host name)"},
      {{"-iscsi", kMac, "-isns", "-remove", "2001:db8::5"}, "(no IPv6 address, port or host name)"},
      {{"-iscsi", kMac, "-target", "-sessioninfo", kArray10, "abc"}, "session list is not valid"},
      {{"-iscsi", kMac, "-target", "-sessioninfo", kArray10, "1,2"}, "session list is not valid"},
      {{"-iscsi", kMac, "-modifytcpip", "-dhcp", "0"}, "VLAN ID is not a number"},
      {{"-iscsi", kMac, "-modifytcpip", "-dhcp", "4095"}, "VLAN ID is not a number"},
      {{"-iscsi", kMac, "-modifytcpip", "-static", "0", "1.2.3.256", "255.0.0.0", "1.2.3.1"}, "not a valid IPv4 address"},
      {{"-iscsi", kMac, "-modifytcpip", "-static", "5", "1.2.3.4", "255.0.0", "1.2.3.1"}, "subnet mask is not"},
      {{"-iscsi", kMac, "-modifytcpip", "-static", "5", "1.2.3.4", "255.0.0.0", "x"}, "gateway is not"},
      // The port takes 0.0.0.0 as DHCP, and keeps an address under a mask of 0.0.0.0 without a network.
      {{"-iscsi", kMac, "-modifytcpip", "-static", "7", "0.0.0.0", "255.255.255.0", "192.168.50.1"},
       "0.0.0.0 is no static address"},
      {{"-iscsi", kMac, "-modifytcpip", "-static", "7", "192.168.50.42", "0.0.0.0", "192.168.50.1"},
       "mask 0.0.0.0 leaves"},
      // Session ids as words of their own are each checked.
      {{"-iscsi", kMac, "-target", "-logout", kArray10, "0", "x"}, "session list is not valid"},
      // A mistyped option in the place of the login options, in the port's place or after it, on
      // each command that takes them: dropping it would log in without CHAP.
      {{"-iscsi", kMac, "-target", "-login", kArray10, "192.168.50.10", "-twoWayCHAP"}, "not a login option"},
      {{"-iscsi", kMac, "-target", "-login", kArray10, "192.168.50.10", "3260", "-bogus"}, "not a login option"},
      {{"-iscsi", kMac, "-target", "-login", kSecure, "192.168.50.11", "3260", "-Option", "-twoWayCHAP", "a", "b"},
       "not a login option"},
      // The trace switch between the options is none of them: the mistyped one after it is refused.
      {{"-iscsi", kMac, "-target", "-login", kArray10, "192.168.50.10", "3260", "-debug", "-mp", "-twoWayCHAP"},
       "not a login option"},
      {{"-iscsi", kMac, "-portal", "-add", "192.168.50.10", "-twoWayCHAP"}, "not a login option"},
      {{"-iscsi", kMac, "-portal", "-add", "192.168.50.10", "3260", "-oneWayCHAP", "-chap"}, "not a login option"},
      {{"-iscsi", "-setinitiator", "iqn.2026-12.com.example:host9", "-bogus"}, "not a login option"},
  };
  const std::string before = State();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.back());
    const RunResult run = Run(c.args);
    EXPECT_EQ(run.exitStatus, 1) << run.output;
    EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("Sending the request"), std::string::npos) << run.output;
  }
  EXPECT_EQ(State(), before);
}

// A word that changes what the command does is taken or refused, never dropped: a mistyped
// option names itself and the options there are; session ids written as words are each logged
// out, an id the target has no session of logs out none; names in capitals are the same names.
TEST_F(QvucliIscsi, WordsThatChangeTheCommandAreTakenOrRefused) {
  Expect(Run({"-iscsi", kMac, "-target", "-login", kSecure, "192.168.50.11", "3260", "-twoWayCHAP"}),
         "iscsi_login_unknown_option.txt", 1);
  // -Option, the CHAP names and secrets the help shows after a CHAP option, and -debug last, stay
  // accepted: the credentials are asked for.
  const RunResult chap =
      Run({"-iscsi", kMac, "-target", "-login", kSecure, "192.168.50.11", "3260", "-Option", "-ONEWAYCHAP", "name",
           "secret", "-debug"},
          "qvu-initiator\nsim-target-chap1\n");
  EXPECT_EQ(chap.exitStatus, 0) << chap.output;
  EXPECT_NE(chap.output.find("Logged in to the target."), std::string::npos) << chap.output;
  const std::string record =
      ReadAll(root_ / "var/lib/iscsi/nodes" / kSecure / "192.168.50.11,3260,1" / "vyx2i.02:a7:c3:5a:31:11_0");
  EXPECT_NE(record.find("node.session.auth.authmethod = CHAP\n"), std::string::npos) << record;

  // Two sessions of array10, which the portal's discovery lists; the capitals of its name find
  // it among the port's targets, so the login asks no question.
  ASSERT_EQ(Run({"-iscsi", kMac, "-portal", "-add", "192.168.50.10", "3260"}).exitStatus, 0);
  const std::string upper10 = "IQN.2001-05.COM.EXAMPLE:STORAGE.ARRAY10";
  Expect(Run({"-iscsi", kMac, "-target", "-login", upper10, "192.168.50.10"}), "iscsi_target_login.txt", 0);
  Expect(Run({"-iscsi", kMac, "-target", "-login", kArray10, "192.168.50.10"}), "iscsi_target_login.txt", 0);
  const auto sessionCount = [&] {
    const std::string info = Run({"-iscsi", kMac, "-target", "-getinfo", kArray10}).output;
    const std::size_t at = info.find("Session Count                     : ");
    return at == std::string::npos ? std::string("?") : info.substr(at + 36, info.find('\n', at) - at - 36);
  };
  ASSERT_EQ(sessionCount(), "2");
  const std::string before = ChangingCalls();
  Expect(Run({"-iscsi", kMac, "-target", "-logout", kArray10, "0", "5"}), "iscsi_target_logout_no_such_session.txt", 3);
  EXPECT_EQ(ChangingCalls(), before);
  EXPECT_EQ(sessionCount(), "2");
  Expect(Run({"-iscsi", kMac, "-target", "-logout", kArray10, "0", "1"}), "iscsi_target_logout.txt", 0);
  EXPECT_EQ(sessionCount(), "0");

  Expect(Run({"-iscsi", kMac, "-target", "-getinfo", "IQN.2001-05.COM.EXAMPLE:STORAGE.ARRAY1"}),
         "iscsi_target_info_upper_case.txt", 0);
  Expect(Run({"-iscsi", "-setinitiator", "IQN.2026-12.COM.EXAMPLE:UPPER"}), "iscsi_setinitiator.txt", 0);
  EXPECT_EQ(ReadAll(root_ / "etc/iscsi/initiatorname.iscsi"), "InitiatorName=iqn.2026-12.com.example:upper\n");
}

// A failed write of the initiator name points at the folder as this run names it: the simulated
// root's, not the machine's /etc/iscsi.
TEST_F(QvucliIscsi, SetInitiatorFailureNamesTheFolderOfThisRun) {
  // A folder where the file goes: the new name cannot be put in its place.
  fs::remove(root_ / "etc/iscsi/initiatorname.iscsi");
  fs::create_directories(root_ / "etc/iscsi/initiatorname.iscsi/kept");
  const RunResult run = Run({"-iscsi", "-setinitiator", "iqn.2026-12.com.example:refused"});
  EXPECT_EQ(run.exitStatus, 3) << run.output;
  EXPECT_NE(run.output.find("Action: Check that " + (root_ / "etc/iscsi").string() + " is writable"), std::string::npos)
      << run.output;
  EXPECT_EQ(run.output.find("Check that /etc/iscsi"), std::string::npos) << run.output;
}

// The host keeps no login options beside its initiator name: -setinitiator with them sets the
// name, says that they have no effect, and asks for no CHAP name or secret, on a terminal too.
TEST_F(QvucliIscsi, SetInitiatorTellsItsLoginOptionsHaveNoEffect) {
  Expect(Run({"-iscsi", "-setinitiator", "iqn.2026-12.com.example:host8", "-oneWayCHAP", "-HD"}),
         "iscsi_setinitiator_login_options.txt", 0);
  EXPECT_EQ(ReadAll(root_ / "etc/iscsi/initiatorname.iscsi"), "InitiatorName=iqn.2026-12.com.example:host8\n");
  const qvue2e::TerminalRun run = qvue2e::RunQvucliInTerminal(
      dir_, how_, {"-iscsi", "-setinitiator", "iqn.2026-12.com.example:host9", "-mutualCHAP", "name", "secret"}, {});
  EXPECT_EQ(run.exitStatus, 0) << run.transcript;
  EXPECT_EQ(run.transcript.find("Target CHAP name :"), std::string::npos) << run.transcript;
  // The option is named, never the words typed after it.
  EXPECT_NE(run.transcript.find("no effect on the initiator name"), std::string::npos) << run.transcript;
  EXPECT_NE(run.transcript.find(": -mutualCHAP\r\n"), std::string::npos) << run.transcript;
  EXPECT_EQ(ReadAll(root_ / "etc/iscsi/initiatorname.iscsi"), "InitiatorName=iqn.2026-12.com.example:host9\n");
}

// A CHAP name longer than a login keeps is asked again, naming the bound, as a secret is.
TEST_F(QvucliIscsi, ChapNameBeyondItsBoundIsAskedAgain) {
  const std::string longName(300, 'n');
  Expect(Run({"-iscsi", kMac, "-portal", "-add", "192.168.50.10", "3260", "-oneWayCHAP"},
             longName + "\nqvu-initiator\ntwelve-chars\n"),
         "iscsi_portal_add_long_chap_name.txt", 0);
  const std::string discovery =
      qvue2e::RealIscsiadm(root_.string(), "-m discoverydb -t st -p 192.168.50.10:3260 -o show");
  EXPECT_NE(discovery.find("discovery.sendtargets.auth.username = qvu-initiator\n"), std::string::npos) << discovery;
}

// CHAP credentials come from standard input: the name as typed, the secret asked again until it
// has 12 to 16 bytes; no secret reaches the screen or a log. Input that ends inside the dialogue
// abandons the command with nothing sent.
TEST_F(QvucliIscsi, ChapDialogueWithoutTerminal) {
  const std::string shortSecret = "elevenchars", longSecret = "seventeen-chars-x", secret = "twelve-chars";
  const RunResult run = Run({"-iscsi", kMac, "-portal", "-add", "192.168.50.10", "-oneWayCHAP"},
                            "qvu-initiator\n" + shortSecret + "\n" + longSecret + "\n" + secret + "\n");
  Expect(run, "iscsi_portal_add_chap.txt", 0);
  const std::string discovery =
      qvue2e::RealIscsiadm(root_.string(), "-m discoverydb -t st -p 192.168.50.10:3260 -o show");
  EXPECT_NE(discovery.find("discovery.sendtargets.auth.authmethod = CHAP\n"), std::string::npos) << discovery;
  EXPECT_NE(discovery.find("discovery.sendtargets.auth.username = qvu-initiator\n"), std::string::npos);
  for (const std::string& s : {shortSecret, longSecret, secret}) {
    EXPECT_EQ(run.output.find(s), std::string::npos) << s;
    EXPECT_EQ(Logs().find(s), std::string::npos) << s;
    EXPECT_EQ(ReadAll(root_ / "var/log/hxsim/iscsiadm.calls").find(s), std::string::npos) << s;
  }

  const std::string before = State();
  const struct {
    std::string input;
    const char* golden;
  } ends[] = {{"", "iscsi_dialogue_ended_at_name.txt"},
              {"qvu-initiator\n", "iscsi_dialogue_ended_at_secret.txt"},
              {"qvu-initiator\n" + shortSecret + "\n", "iscsi_dialogue_ended_at_second_secret.txt"}};
  for (const auto& end : ends) {
    SCOPED_TRACE(end.golden);
    Expect(Run({"-iscsi", kMac, "-portal", "-add", "192.168.50.10", "3260", "-mutualCHAP"}, end.input), end.golden, 3);
  }
  EXPECT_EQ(State(), before);
}

// On a terminal: CHAP names echo, secrets are typed with the echo off and asked again until
// they have 12 to 16 bytes, and the echo is back on whatever way the dialogue ends.
TEST_F(QvucliIscsi, ChapDialogueOnTerminal) {
  const std::string s11 = "abcdefghijk", s17 = "abcdefghijklmnopq", s12 = "terminal-s12", s16 = "terminal-sec-016";
  const std::string namePrompt = "Target CHAP name : ", secretPrompt = "Target CHAP secret : ",
                    again = "characters long. Secret : ";
  qvue2e::QvucliRun how = how_;
  const qvue2e::TerminalRun added = qvue2e::RunQvucliInTerminal(
      dir_, how, {"-iscsi", kMac, "-portal", "-add", "192.168.50.10", "-oneWayCHAP", "-debug"},
      {{namePrompt, "tty-initiator"}, {secretPrompt, s11, true}, {again, s17, true}, {again, s12, true}});
  EXPECT_TRUE(added.complete) << added.transcript;
  EXPECT_EQ(added.exitStatus, 0) << added.transcript;
  EXPECT_EQ(added.echoAtStep, (std::vector<bool>{true, false, false, false})) << added.transcript;
  EXPECT_TRUE(added.echoAtEnd);
  EXPECT_NE(added.transcript.find("tty-initiator"), std::string::npos);  // the name echoes
  EXPECT_NE(added.transcript.find("The target portal was added."), std::string::npos) << added.transcript;
  for (const std::string& secret : {s11, s17, s12}) {
    EXPECT_EQ(added.transcript.find(secret), std::string::npos) << secret;
    EXPECT_EQ(Logs().find(secret), std::string::npos) << secret;
  }

  // Mutual CHAP, 16-byte target secret, then the input ends at the initiator's secret.
  const std::string before = State();
  const qvue2e::TerminalRun ended = qvue2e::RunQvucliInTerminal(
      dir_, how, {"-iscsi", kMac, "-portal", "-add", "192.168.50.10", "-mutualCHAP"},
      {{namePrompt, "tty-target"}, {secretPrompt, s16, true}, {"Initiator CHAP name : ", "tty-init"},
       {"Initiator CHAP secret : ", "\x04", true}});
  EXPECT_TRUE(ended.complete) << ended.transcript;
  EXPECT_EQ(ended.exitStatus, 3) << ended.transcript;
  EXPECT_TRUE(ended.echoAtEnd);
  EXPECT_NE(ended.transcript.find("Input ended before an answer was given"), std::string::npos) << ended.transcript;
  EXPECT_EQ(ended.transcript.find(s16), std::string::npos);
  EXPECT_EQ(State(), before);

  // The login question: n sends nothing, end of input neither.
  for (const std::string& answer : {std::string("n"), std::string("\x04")}) {
    const qvue2e::TerminalRun login = qvue2e::RunQvucliInTerminal(
        dir_, how, {"-iscsi", kMac, "-target", "-login", kArray10 + "x", "192.168.50.10"},
        {{"Log in anyway? (y/n) : ", answer}});
    EXPECT_EQ(login.exitStatus, 3) << login.transcript;
    EXPECT_TRUE(login.echoAtEnd);
  }
  EXPECT_EQ(State(), before);
  // "Y" is a yes: the login goes out, and the target nobody announced refuses it.
  const qvue2e::TerminalRun yes = qvue2e::RunQvucliInTerminal(
      dir_, how, {"-iscsi", kMac, "-target", "-login", kArray10 + "x", "192.168.50.10"},
      {{"Log in anyway? (y/n) : ", "Y"}});
  EXPECT_TRUE(yes.complete) << yes.transcript;
  EXPECT_EQ(yes.exitStatus, 3) << yes.transcript;
  EXPECT_NE(ChangingCalls().find(kArray10 + "x"), std::string::npos) << ChangingCalls();
  EXPECT_NE(yes.transcript.find("The login to the target failed."), std::string::npos) << yes.transcript;
  EXPECT_NE(yes.transcript.find("Additional: iscsiadm: the connection timed out while connecting to the portal "
                                "(exit status 8)"),
            std::string::npos)
      << yes.transcript;
}

// The host's CHAP target takes a login whose secret is typed at the terminal: a session with its
// LUN, the secret on no screen and in no log; a wrong secret leaves no session.
TEST_F(QvucliIscsi, ChapLoginAtTerminal) {
  const std::string secure = "iqn.2001-05.com.example:storage.secure", secret = "sim-target-chap1";
  const std::vector<std::string> login = {"-iscsi", kMac, "-target", "-login", secure, "192.168.50.11", "3260",
                                          "-oneWayCHAP"};
  const auto sessions = [&] {
    std::string names;
    for (const auto& e : fs::directory_iterator(root_ / "sys/class/iscsi_session"))
      names += ReadAll(e.path() / "targetname");
    return names;
  };
  const qvue2e::TerminalRun refused = qvue2e::RunQvucliInTerminal(
      dir_, how_, login, {{"Target CHAP name : ", "qvu-initiator"}, {"Target CHAP secret : ", "wrong-secret-1", true}});
  EXPECT_EQ(refused.exitStatus, 3) << refused.transcript;
  EXPECT_EQ(sessions().find(secure), std::string::npos) << sessions();

  const qvue2e::TerminalRun run = qvue2e::RunQvucliInTerminal(
      dir_, how_, login, {{"Target CHAP name : ", "qvu-initiator"}, {"Target CHAP secret : ", secret, true}});
  EXPECT_TRUE(run.complete) << run.transcript;
  EXPECT_EQ(run.exitStatus, 0) << run.transcript;
  EXPECT_NE(run.transcript.find("Logged in to the target."), std::string::npos) << run.transcript;
  EXPECT_NE(sessions().find(secure), std::string::npos) << sessions();
  const RunResult luns = Run({"-iscsi", kMac, "-target", "-lunlist", secure});
  EXPECT_EQ(luns.exitStatus, 0) << luns.output;
  EXPECT_NE(luns.output.find("Secure Disk"), std::string::npos) << luns.output;
  for (const std::string& text : {run.transcript, luns.output, Logs(), ReadAll(root_ / "var/log/hxsim/iscsiadm.calls")})
    EXPECT_EQ(text.find(secret), std::string::npos);
}

// The boot dialogue on the port whose block is in IPv4 mode: wrong answers asked again, the
// accepted ones written, what no prompt asks kept; the secrets nowhere on screen or in a log;
// input that ends early writes nothing.
TEST_F(QvucliIscsi, BootConfigurationDialogue) {
  // The CIM server's boot setting view of the port, read before and after the dialogue.
  cimclient::Client cim;
  cim.ConnectLocal(how_.cimSocket);
  const auto linkUpDelay = [&] {
    return qvue2e::CimColumn(cim, "QARN_iSCSIBootSettingData", "LinkUpDelay").at("ISCSIBootSettingData:5:0:1:vyx2i_eth5");
  };
  EXPECT_EQ(linkUpDelay(), "4");
  Expect(Run({"-iscsi", kBootPort, "-getbootconfig"}), "iscsi_getbootconfig.txt", 0);
  const std::string initiatorSecret = "init-secret-01", targetSecret = "target-secret-2";
  const std::string answers =
      "n\n"                                        // TCP/IP by DHCP
      "x\ny\n"                                     // CHAP: a wrong answer, then yes
      "61\n007\n"                                  // LUN busy retry count: 61 refused, 007 kept as typed
      "100\n5\n"                                   // link-up delay
      "192.168.50.256\n192.168.50.46\n"
      "255.0.255.0\n255.255.255.0\n"             // subnet mask: ones with a gap refused
      "192.168.50.254\n"
      "iqn.1994-05.com.redhat:qvu-sim-01\n"
      "boot-initiator\nshort\n" + initiatorSecret + "\n" +
      "y\n192.168.50.11\n65536\n3260\n1\niqn.2001-05.com.example:storage.array10\n"
      "boot-target\n" + targetSecret + "\n" +
      "n\n"                                        // secondary target
      "y\n"                                        // secondary device: the adapter's other port
      "n\ny\n";
  Expect(Run({"-iscsi", kBootPort, "-setbootconfig"}, answers), "iscsi_setbootconfig.txt", 0);
  const RunResult after = Run({"-iscsi", kBootPort, "-getbootconfig"});
  Expect(after, "iscsi_getbootconfig_after_set.txt", 0);
  EXPECT_EQ(linkUpDelay(), "5");
  for (const std::string& secret : {initiatorSecret, targetSecret}) EXPECT_EQ(Logs().find(secret), std::string::npos);

  // Input ending at several prompts: nothing written.
  const std::string written = after.output;
  for (std::size_t lines : {0u, 1u, 9u, 13u}) {
    std::istringstream in(answers);
    std::string cut, line;
    for (std::size_t i = 0; i < lines && std::getline(in, line); ++i) cut += line + "\n";
    SCOPED_TRACE(lines);
    const RunResult run = Run({"-iscsi", kBootPort, "-setbootconfig"}, cut);
    EXPECT_EQ(run.exitStatus, 3) << run.output;
    EXPECT_NE(run.output.find("Input ended before an answer was given"), std::string::npos) << run.output;
    EXPECT_EQ(Run({"-iscsi", kBootPort, "-getbootconfig"}).output, written);
  }
}

// The boot dialogue at a terminal asks again for what the block cannot hold (a boot LUN above
// 65535, a name above 128 characters) with the reason, and saves what it then takes; addresses
// typed with leading zeros are kept as -modifytcpip keeps them, in canonical form; CHAP turned
// off takes the block's CHAP names and secrets with it.
TEST_F(QvucliIscsi, BootDialogueAsksAgainForWhatTheBlockCannotHold) {
  const auto bootRecord = [&] {
    return qvue2e::RunProgram(dir_, how_, {std::string(QVU_BINARY_DIR) + "/bin/qvucore-call", "-show-secrets", "20",
                                           kBootPort})
        .output;
  };
  // The block first gets CHAP names and secrets, as a dialogue with CHAP on leaves them.
  std::string chap = bootRecord();
  chap.erase(chap.find("result="));
  for (const auto& [field, value] : std::vector<std::pair<std::string, std::string>>{
           {"CHAP", "Enabled"}, {"InitiatorCHAPName", "boot-initiator"}, {"InitiatorSecret", "init-secret-01"},
           {"TargetCHAPName_Primary", "boot-target"}, {"TargetSecret_Primary", "target-secret-2"}}) {
    const auto at = chap.find("\n" + field + "=") + 1;
    chap.replace(at, chap.find('\n', at) - at, field + "=" + value);
  }
  qvue2e::QvucliRun withRecord = how_;
  withRecord.input = chap;
  ASSERT_EQ(qvue2e::RunProgram(dir_, withRecord,
                               {std::string(QVU_BINARY_DIR) + "/bin/qvucore-call", "21", kBootPort, "-"}).exitStatus, 0);
  const std::string before = bootRecord();
  ASSERT_NE(before.find("\nInitiatorSecret=init-secret-01\n"), std::string::npos) << before;
  const std::string longName = "iqn.2000-01.com.test:" + std::string(110, 'n');  // 131 characters
  const qvue2e::TerminalRun run = qvue2e::RunQvucliInTerminal(
      dir_, how_, {"-iscsi", kBootPort, "-setbootconfig"},
      {{"TCP/IP parameters via DHCP (y/n) : ", "n"},
       {"CHAP authentication (y/n) : ", "n"},  // was on
       {"LUN busy retry count (0-60) : ", "3"},
       {"Link up delay in seconds (0-99) : ", "6"},
       {"Initiator IP address : ", "10.0.0.05"},
       {"Subnet mask : ", "255.255.255.0"},
       {"Default gateway : ", "010.000.000.001"},
       {"Initiator iSCSI name : ", longName},
       {"The name may have at most 128 characters. Enter it again : ", "iqn.2000-01.com.test:init"},
       {"Connect to the primary target (y/n) : ", "y"},
       {"Target IP address : ", "10.0.0.09"},
       {"Target TCP port : ", "3260"},
       {"Boot LUN : ", "70000"},
       {"Enter a boot LUN from 0 to 65535 : ", "65535"},
       {"Target iSCSI name : ", "iqn.2000-01.com.test:tgt"},
       {"Connect to the secondary target (y/n) : ", "n"},
       {"Use a secondary device (y/n) : ", "n"},
       {"Use the target portal through the secondary device (y/n) : ", "n"},
       {"Use the target name through the secondary device (y/n) : ", "n"}});
  EXPECT_TRUE(run.complete) << run.transcript;
  EXPECT_EQ(run.exitStatus, 0) << run.transcript;
  EXPECT_NE(run.transcript.find("The iSCSI boot configuration was saved."), std::string::npos) << run.transcript;
  const std::string shown = Run({"-iscsi", kBootPort, "-getbootconfig"}).output;
  for (const std::string row : {"Initiator IP Address              : 10.0.0.5\n",
                                "Default Gateway                   : 10.0.0.1\n",
                                "Initiator iSCSI Name              : iqn.2000-01.com.test:init\n",
                                "IP Address                        : 10.0.0.9\n",
                                "Boot LUN                          : 65535\n"})
    EXPECT_NE(shown.find(row), std::string::npos) << row << shown;
  const std::string after = bootRecord();
  for (const std::string field : {"InitiatorCHAPName", "InitiatorSecret", "TargetCHAPName_Primary",
                                  "TargetSecret_Primary", "TargetCHAPName_Secondary", "TargetSecret_Secondary"})
    EXPECT_NE(after.find("\n" + field + "=\n"), std::string::npos) << field << "\n" << before << after;

  // -modifytcpip takes leading zeros alike.
  EXPECT_EQ(Run({"-iscsi", kBootPort, "-modifytcpip", "-static", "5", "192.168.050.046", "255.255.255.0",
                 "192.168.050.001"}).exitStatus, 0);
  const std::string info = Run({"-iscsi", kBootPort, "-portinfo"}).output;
  EXPECT_NE(info.find(": 192.168.50.46\n"), std::string::npos) << info;
}

// A block in IPv6 mode: its addresses are not shown as IPv4 text made of IPv6 bytes, the
// dialogue at a terminal asks for every other setting but not for the addresses, and the block
// keeps its address bytes while the answers are written.
TEST_F(QvucliIscsi, BootBlockInIpv6ModeKeepsItsAddresses) {
  const std::string before = qvue2e::IscsiBootBlock(root_);
  Expect(Run({"-iscsi", kMac, "-getbootconfig"}), "iscsi_getbootconfig_ipv6.txt", 0);
  const std::string chapSecret = "sim-boot-chap-9";
  const qvue2e::TerminalRun run = qvue2e::RunQvucliInTerminal(
      dir_, how_, {"-iscsi", kMac, "-setbootconfig"},
      {{"TCP/IP parameters via DHCP (y/n) : ", "n"},
       {"CHAP authentication (y/n) : ", "y"},
       {"LUN busy retry count (0-60) : ", "4"},
       {"Link up delay in seconds (0-99) : ", "9"},
       {"Initiator iSCSI name : ", "iqn.1994-05.com.redhat:qvu-sim-01"},
       {"Initiator CHAP name : ", "qvu-boot"},
       {"Initiator CHAP secret (12-16 characters) : ", chapSecret, true},
       {"Connect to the primary target (y/n) : ", "y"},
       {"Target TCP port : ", "3260"},
       {"Boot LUN : ", "0"},
       {"Target iSCSI name : ", "iqn.2001-05.com.example:storage.array2"},
       {"Target CHAP name : ", "qvu-boot"},
       {"Target CHAP secret (12-16 characters) : ", chapSecret, true},
       {"Connect to the secondary target (y/n) : ", "n"},
       {"Use a secondary device (y/n) : ", "y"},
       {"Use the target portal through the secondary device (y/n) : ", "y"},
       {"Use the target name through the secondary device (y/n) : ", "n"}});
  EXPECT_TRUE(run.complete) << run.transcript;
  EXPECT_EQ(run.exitStatus, 0) << run.transcript;
  std::string shown = run.transcript;
  shown.erase(std::remove(shown.begin(), shown.end(), '\r'), shown.end());
  EXPECT_EQ(shown.find("IP address : "), std::string::npos) << "an address was asked";
  const std::string mismatch = qvue2e::GoldenMismatch("iscsi_setbootconfig_ipv6.txt", shown);
  EXPECT_TRUE(mismatch.empty()) << mismatch;
  EXPECT_EQ(Logs().find(chapSecret), std::string::npos);

  const std::string after = qvue2e::IscsiBootBlock(root_);
  EXPECT_NE(after, before);
  EXPECT_EQ(qvue2e::IscsiBootAddresses(after), qvue2e::IscsiBootAddresses(before));
  Expect(Run({"-iscsi", kMac, "-getbootconfig"}), "iscsi_getbootconfig_ipv6_after_set.txt", 0);
}

// A port in multi-function mode (a copy of the default host whose second port the firmware
// reports so): the dialogue refuses before its first question and writes nothing.
TEST_F(QvucliIscsi, MultiFunctionPortRefusesBootSettings) {
  const fs::path own = host_->run.host.hostXml();
  std::string xml = ReadAll(own);
  const std::string function = "iscsiBoot=\"images/kv2-10g-2.iscsi.boot\">";
  ASSERT_NE(xml.find(function), std::string::npos);
  xml.replace(xml.find(function), function.size(),
              function + "\n<set record=\"HX_QARN_ADAPTER_INFO_EX\" field=\"mf_mode\" value=\"1\"/>");
  for (std::size_t at = xml.find("=\"images/"); at != std::string::npos; at = xml.find("=\"images/", at + 1))
    xml.insert(at + 2, (own.parent_path() / "").string());
  const fs::path partitioned = dir_.path() / "partitioned-host.xml";
  std::ofstream(partitioned) << xml;
  qvue2e::QvucliRun how = how_;
  how.host.xml = partitioned.string();
  how.cimSocket = (dir_.path() / "partitioned.socket").string();
  const qvue2e::CimServer server(how.host, how.cimSocket);
  ASSERT_TRUE(server.ready()) << server.log();
  Expect(qvue2e::RunQvucli(dir_, how, {"-iscsi", kBootPort, "-setbootconfig"}),
         "iscsi_setbootconfig_multi_function.txt", 3);
  EXPECT_FALSE(fs::exists(root_ / "var/lib/hxsim/images/kv2-10g.iscsi.1"));
}

// While a self test runs on a port (RunDiagnostic with the library holding the test), the boot
// dialogues of the port's iSCSI and FCoE functions say that it holds the port, with the refusal
// their save would meet, before they ask anything, and write nothing. Once it has ended they ask.
TEST_F(QvucliIscsi, ABootDialogueSaysASelfTestHoldsThePortBeforeItAsks) {
  // The server again, its library holding the port's EEPROM test.
  host_->server.reset();
  const qvue2e::SimHost held = qvue2e::WithScript(how_.host, dir_.path() / "self-test-host",
                                                  "<delay call=\"HxapiTestEEPROMEx\" ms=\"120000\"/>");
  host_->server = std::make_unique<qvue2e::CimServer>(held, how_.cimSocket);
  ASSERT_TRUE(host_->server->ready()) << host_->server->log();

  const std::string fcoePort = "20:00:02:A7:C3:5A:31:12";
  const std::string coreCall = std::string(QVU_BINARY_DIR) + "/bin/qvucore-call";
  const auto records = [&] {
    return qvue2e::RunProgram(dir_, how_, {coreCall, "-show-secrets", "20", kMac}).output +
           qvue2e::RunProgram(dir_, how_, {coreCall, "41", fcoePort}).output + qvue2e::IscsiBootBlock(root_);
  };
  const std::string before = records();
  ASSERT_NE(before.find("result=0x0000"), std::string::npos) << before;

  cimclient::Client cim;
  cim.ConnectLocal(how_.cimSocket);
  cim::ObjectPath test;
  for (const cim::ObjectPath& path : cim.EnumerateInstanceNames(qvue2e::kCimNamespace, "CIM_DiagnosticTest"))
    if (const cim::KeyBinding* name = path.FindKey("Name"); name && qvue2e::CimText(name->value) == "QARN:TestEEPROM")
      test = path;
  ASSERT_FALSE(test.className.empty());
  std::vector<cim::ParamValue> out;
  const cim::Value started = cim.InvokeMethod(
      qvue2e::kCimNamespace, test, "RunDiagnostic",
      {{"ManagedElement", qvue2e::CimReference("QARN_NetworkController", "DeviceID", "5:0:0:vyx2nd")}}, out);
  ASSERT_FALSE(started.isNull);
  ASSERT_EQ(started.elements[0].u, 4096u);  // the job started
  // The run holds the port from before its test is called until after it returns.
  const fs::path delayed = root_ / "var/lib/hxsim/delayed.calls";
  for (int i = 0; i < 6000 && ReadAll(delayed).find("HxapiTestEEPROMEx") == std::string::npos; ++i)
    usleep(10000);
  ASSERT_NE(ReadAll(delayed).find("HxapiTestEEPROMEx"), std::string::npos) << "the self test never ran";

  const std::string refusal = "The port is busy with a self test; nothing was changed.";
  const struct {
    std::vector<std::string> args;
    const char* firstQuestion;
  } dialogues[] = {
      {{"-iscsi", kMac, "-setbootconfig"}, "TCP/IP parameters via DHCP (y/n)"},
      {{"-fcoe", fcoePort, "-setbootconfig"}, "Boot to FCoE target"},
  };
  for (const auto& d : dialogues) {
    SCOPED_TRACE(d.args[0]);
    const RunResult run = Run(d.args, std::string(40, 'y') + "\n");
    EXPECT_EQ(run.exitStatus, 3) << run.output;
    EXPECT_NE(run.output.find(refusal), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find(d.firstQuestion), std::string::npos) << "asked: " << run.output;
    EXPECT_EQ(run.output.find("Error Details"), std::string::npos) << "a save was sent: " << run.output;
  }
  EXPECT_EQ(records(), before);
}

}  // namespace
