// The core's iSCSI operations through the whole chain, driven by qvucore-call: a private copy of
// the default host's root, a cimserver with the provider, the iscsiadm stand-in; Debian's
// iscsiadm reads the records the core left.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include "platform/cimclient/cim_client.h"
#include "tests/e2e/cim_view.h"
#include "tests/e2e/e2e_harness.h"
#include "tests/e2e/real_iscsiadm.h"

namespace qvucore_call_e2e_test {

namespace fs = std::filesystem;
using qvue2e::RunResult;

const std::string kPort = "02:A7:C3:5A:31:11";  // its boot block is in IPv6 mode
const std::string kBootPort = "02:A7:C3:5A:31:15";  // its boot block is in IPv4 mode
const std::string kArray1 = "iqn.2001-05.com.example:storage.array1";
const std::string kArray10 = "iqn.2001-05.com.example:storage.array10";
// A one-way CHAP secret of 14 bytes: only ever on the driver's standard input.
const std::string kSecret = "Qv7sEcReT-4412";

class CoreCallE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!qvue2e::CanIsolate()) GTEST_SKIP() << "needs the right to create mount namespaces";
    host_ = std::make_unique<qvue2e::PrivateHost>(dir_, "default");
    root_ = host_->root;
    how_ = host_->run;
    ASSERT_TRUE(host_->server->ready()) << host_->server->log();
  }

  // Runs qvucore-call OP PORT ARGS..., with `input` as FIELD=VALUE lines on standard input.
  RunResult Call(const std::string& op, std::vector<std::string> args = {}, const std::string& input = "",
                 bool showSecrets = false) {
    std::vector<std::string> argv = {std::string(QVU_BINARY_DIR) + "/bin/qvucore-call"};
    if (showSecrets) argv.push_back("-show-secrets");
    argv.insert(argv.end(), {op, port_});
    argv.insert(argv.end(), args.begin(), args.end());
    if (!input.empty()) argv.push_back("-");
    qvue2e::QvucliRun how = how_;
    how.input = input;
    return qvue2e::RunProgram(dir_, how, argv);
  }

  // Calls and expects success; answers the output.
  std::string Ok(const std::string& op, std::vector<std::string> args = {}, const std::string& input = "",
                 bool showSecrets = false) {
    const RunResult run = Call(op, std::move(args), input, showSecrets);
    EXPECT_EQ(run.exitStatus, 0) << "op " << op << "\n" << run.output;
    EXPECT_NE(run.output.find("result=0x0000\n"), std::string::npos) << run.output;
    return run.output;
  }

  static bool Has(const std::string& output, const std::string& line) {
    return output.find(line + "\n") != std::string::npos;
  }

  std::string ReadRoot(const std::string& rel) {
    std::ifstream in(root_ / rel);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // The value of "[i].FIELD=" of the list entry whose `keyField` is `key`.
  static std::string ListValue(const std::string& output, const std::string& keyField, const std::string& key,
                               const std::string& field) {
    std::istringstream in(output);
    std::string line, index;
    std::map<std::string, std::map<std::string, std::string>> entries;
    while (std::getline(in, line)) {
      if (line.empty() || line[0] != '[') continue;
      const auto close = line.find("].");
      const auto eq = line.find('=');
      if (close == std::string::npos || eq == std::string::npos) continue;
      entries[line.substr(1, close - 1)][line.substr(close + 2, eq - close - 2)] = line.substr(eq + 1);
    }
    for (auto& [i, fields] : entries)
      if (fields[keyField] == key) return fields[field];
    return "<absent>";
  }

  // The record op 20 answers, secrets included, as FIELD=VALUE lines.
  std::string BootRecord() {
    std::string boot = Ok("20", {}, "", true);
    return boot.erase(boot.find("result="));
  }

  // RECORD with each of CHANGES' fields set to its value.
  static std::string WithFields(std::string record, const std::map<std::string, std::string>& changes) {
    for (const auto& [field, value] : changes) {
      const auto at = record.find("\n" + field + "=") + 1;
      record.replace(at, record.find('\n', at) - at, field + "=" + value);
    }
    return record;
  }

  qvue2e::WorkDir dir_;
  fs::path root_;
  qvue2e::QvucliRun how_;
  std::unique_ptr<qvue2e::PrivateHost> host_;
  std::string port_ = kPort;  // the port the calls name
};

TEST_F(CoreCallE2E, DriverRefusesUnknownOperationsAndFieldsWithoutCallingTheCore) {
  const struct {
    std::vector<std::string> args;
  } cases[] = {{{"99"}}, {{"abc"}}, {{"4", "Bogus=1"}}, {{"2", "IPAddress=1.2.3.4"}}, {{"10", "TargetName=x"}}};
  for (const auto& c : cases) {
    std::vector<std::string> argv = {std::string(QVU_BINARY_DIR) + "/bin/qvucore-call"};
    argv.push_back(c.args[0]);
    argv.push_back(kPort);
    argv.insert(argv.end(), c.args.begin() + 1, c.args.end());
    const RunResult run = qvue2e::RunProgram(dir_, how_, argv);
    EXPECT_EQ(run.exitStatus, 2) << c.args[0] << "\n" << run.output;
    EXPECT_EQ(run.output.find("result="), std::string::npos) << run.output;
  }
  EXPECT_FALSE(fs::exists(dir_.path() / "qvucore.log"));  // the core was never initialized
}

TEST_F(CoreCallE2E, FailureShowsTheErrorRecordAndExitsOne) {
  const RunResult run = qvue2e::RunProgram(
      dir_, how_, {std::string(QVU_BINARY_DIR) + "/bin/qvucore-call", "2", "02:00:00:00:00:01"});
  EXPECT_EQ(run.exitStatus, 1) << run.output;
  EXPECT_TRUE(Has(run.output, "result=0x8005")) << run.output;
  EXPECT_NE(run.output.find("error.code=0x8005\nerror.message="), std::string::npos) << run.output;
}

// The first port's block is in IPv6 mode: op 21 with the record as read and a new link-up delay
// writes it and keeps the address bytes; an IPv4 address for it is refused with the reason.
TEST_F(CoreCallE2E, BootBlockInIpv6ModeKeepsItsAddresses) {
  const std::string block = qvue2e::IscsiBootBlock(root_);
  const std::string boot = BootRecord();
  EXPECT_TRUE(Has(boot, "IPAddress=N/A")) << boot;
  Ok("21", {}, WithFields(boot, {{"LinkUpDelay", "9"}, {"TargetCHAPName_Secondary", "qvu-boot-3"}}));
  EXPECT_EQ(BootRecord(), WithFields(boot, {{"LinkUpDelay", "9"}, {"TargetCHAPName_Secondary", "qvu-boot-3"}}));
  const std::string written = qvue2e::IscsiBootBlock(root_);
  EXPECT_EQ(qvue2e::IscsiBootAddresses(written), qvue2e::IscsiBootAddresses(block));

  const RunResult refused = Call("21", {}, WithFields(boot, {{"IPAddress_Primary", "192.168.50.77"}}), true);
  EXPECT_EQ(refused.exitStatus, 1) << refused.output;
  EXPECT_TRUE(Has(refused.output, "result=0x8000")) << refused.output;
  EXPECT_NE(refused.output.find("error.additional=The iSCSI boot block of this port is in IPv6 mode"),
            std::string::npos) << refused.output;
  EXPECT_EQ(qvue2e::IscsiBootBlock(root_), written);
}

// Op 21 on the port whose block is in IPv4 mode: a value its field of the block cannot hold, or
// beyond the range the boot code takes, is refused with the setting and the reason, in the answer and in qvucore.log, and the block keeps
// every byte; the largest values that fit are written.
TEST_F(CoreCallE2E, BootValuesTheBlockCannotHoldAreRefusedWithTheirSetting) {
  port_ = kBootPort;
  const std::string block = qvue2e::IscsiBootBlock(root_);
  const std::string boot = BootRecord();
  const struct {
    const char* field;
    std::string value;
    const char* setting;
  } cases[] = {{"BootLun_Primary", "70000", "Primary target boot LUN"},
               {"BootLun_Primary", "65536", "Primary target boot LUN"},
               {"BootLun_Secondary", "4294967301", "Secondary target boot LUN"},
               {"LUNRetryCount", "70000", "LUN busy retry count"},
               {"LUNRetryCount", "61", "LUN busy retry count"},
               {"LinkUpDelay", "256", "Link-up delay"},
               {"LinkUpDelay", "100", "Link-up delay"},
               {"Port_Secondary", "65536", "Secondary target TCP port"},
               {"IPAddress", "10.0.0.05", "Initiator IP address"},
               {"iSCSIName", "iqn.2000-01.com.test:" + std::string(110, 'n'), "Initiator iSCSI name"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.field) + "=" + c.value);
    const RunResult refused = Call("21", {}, WithFields(boot, {{c.field, c.value}}), true);
    EXPECT_EQ(refused.exitStatus, 1) << refused.output;
    EXPECT_TRUE(Has(refused.output, "result=0xA01A")) << refused.output;
    EXPECT_NE(refused.output.find(std::string("error.additional=") + c.setting + ": "), std::string::npos)
        << refused.output;
    EXPECT_NE(refused.output.find(std::string("error.detail=") + c.setting + ": "), std::string::npos)
        << refused.output;
    EXPECT_EQ(qvue2e::IscsiBootBlock(root_), block);
  }
  std::ifstream log(dir_.path() / "qvucore.log");
  std::ostringstream logged;
  logged << log.rdbuf();
  EXPECT_NE(logged.str().find("[ Additional message: Primary target boot LUN: give a whole number from 0 to 65535"),
            std::string::npos)
      << logged.str();
  const std::map<std::string, std::string> largest = {
      {"BootLun_Primary", "65535"}, {"LUNRetryCount", "60"}, {"LinkUpDelay", "99"}};
  Ok("21", {}, WithFields(boot, largest));
  EXPECT_EQ(BootRecord(), WithFields(boot, largest));
}

// Port 2 has no portal 192.168.50.10 and reaches no target through it: op 5 is refused with the
// reason and op 4 answers its own discovery failure; port 1's records stay byte for byte. A CHAP
// login's node record keeps every byte when its portal is added again.
TEST_F(CoreCallE2E, PortalCallsChangeOnlyWhatThePortHolds) {
  const std::string before = qvue2e::IscsiRecords(root_);
  port_ = kBootPort;
  const RunResult removal = Call("5", {"IPAddress=192.168.50.10", "PortNumber=3260"});
  EXPECT_EQ(removal.exitStatus, 1) << removal.output;
  EXPECT_TRUE(Has(removal.output, "error.code=0x9008")) << removal.output;
  EXPECT_TRUE(Has(removal.output, "error.additional=The port has no discovery record of this portal; nothing was removed."))
      << removal.output;
  const RunResult add = Call("4", {"IPAddress=192.168.50.10", "PortNumber=3260", "AuthMethod=None"});
  EXPECT_EQ(add.exitStatus, 1) << add.output;
  EXPECT_TRUE(Has(add.output, "error.code=0x9007")) << add.output;
  EXPECT_EQ(qvue2e::IscsiRecords(root_), before);

  port_ = kPort;
  const std::string secure = "iqn.2001-05.com.example:storage.secure";
  Ok("11", {"TargetName=" + secure, "PortalIPAddress=192.168.50.11", "PortalPortNumber=3260", "Manual=0",
            "AuthMethod=One-way CHAP", "TargetCHAPName=qvu-initiator"},
     "TargetSecret=sim-target-chap1\n");
  const std::string record = "var/lib/iscsi/nodes/" + secure + "/192.168.50.11,3260,1/vyx2i.02:a7:c3:5a:31:11_0";
  const std::string written = ReadRoot(record);
  ASSERT_TRUE(Has(written, "node.session.auth.authmethod = CHAP")) << written;
  Ok("4", {"IPAddress=192.168.50.11", "PortNumber=3260", "AuthMethod=None"});
  EXPECT_EQ(ReadRoot(record), written);
}

// A portal removal takes only the node records that the portal's discovery found for the port: a
// portal the port has no discovery record of is refused (192.168.50.11 at first), a static record
// at the portal's address stays, the CHAP login's settings with it, and so does a static record
// beside the records that 192.168.50.10 found (array1's goes once its session has ended).
TEST_F(CoreCallE2E, PortalRemovalTakesOnlyWhatThePortalFoundForThePort) {
  const std::string secure = "iqn.2001-05.com.example:storage.secure";
  const std::string record = "var/lib/iscsi/nodes/" + secure + "/192.168.50.11,3260,1/vyx2i.02:a7:c3:5a:31:11_0";
  const std::string before = qvue2e::IscsiRecords(root_);
  const RunResult refused = Call("5", {"IPAddress=192.168.50.11", "PortNumber=3260"});
  EXPECT_TRUE(Has(refused.output, "error.code=0x9008")) << refused.output;
  EXPECT_TRUE(Has(refused.output, "error.additional=The port has no discovery record of this portal; nothing was removed."))
      << refused.output;
  EXPECT_EQ(qvue2e::IscsiRecords(root_), before);

  Ok("11", {"TargetName=" + secure, "PortalIPAddress=192.168.50.11", "PortalPortNumber=3260", "Manual=0",
            "AuthMethod=One-way CHAP", "TargetCHAPName=qvu-initiator"},
     "TargetSecret=sim-target-chap1\n");
  Ok("12", {"TargetName=" + secure, "SessionIDs=0"});
  const std::string chap = ReadRoot(record);
  ASSERT_TRUE(Has(chap, "node.session.auth.authmethod = CHAP")) << chap;
  Ok("4", {"IPAddress=192.168.50.11", "PortNumber=3260", "AuthMethod=None"});
  EXPECT_EQ(ListValue(Ok("6"), "IPAddress", "192.168.50.11", "PortNumber"), "3260");
  Ok("5", {"IPAddress=192.168.50.11", "PortNumber=3260"});
  EXPECT_EQ(ReadRoot(record), chap);
  EXPECT_NE(qvue2e::RealIscsiadm(root_.string(), "-m discoverydb -t st -p 192.168.50.11:3260 -o show")
                .find("not found"),
            std::string::npos);

  // A static login's record names no portal group tag: open-iscsi keeps it as the portal's file.
  const std::string staticRecord = "var/lib/iscsi/nodes/" + kArray10 + "/192.168.50.10,3260";
  Ok("11", {"TargetName=" + kArray10, "PortalIPAddress=192.168.50.10", "PortalPortNumber=3260", "Manual=1"});
  Ok("12", {"TargetName=" + kArray10, "SessionIDs=0"});
  const std::string added = ReadRoot(staticRecord);
  ASSERT_TRUE(Has(added, "node.discovery_type = static")) << added;
  Ok("12", {"TargetName=" + kArray1, "SessionIDs=0"});
  Ok("5", {"IPAddress=192.168.50.10", "PortNumber=3260"});
  EXPECT_FALSE(fs::exists(root_ / "var/lib/iscsi/nodes" / kArray1));
  EXPECT_EQ(ReadRoot(staticRecord), added);
}

// A login of the core road (op 11, as qvucli's -target -login, -import and Java's login make it)
// starts again at the next boot as the real tool reads the record: its login-all at start takes
// it, a manual login-all does not, and the logout leaves that as it is.
TEST_F(CoreCallE2E, CoreLoginStartsAtBootAsOpenIscsiReadsIt) {
  const std::string secure = "iqn.2001-05.com.example:storage.secure";
  const std::string login = secure + " 192.168.50.11,3260 vyx2i.02:a7:c3:5a:31:11_0\n";
  ASSERT_EQ(qvue2e::RealLoginAll(root_.string(), "automatic").find(login), std::string::npos);
  Ok("11", {"TargetName=" + secure, "PortalIPAddress=192.168.50.11", "PortalPortNumber=3260", "Manual=0",
            "AuthMethod=One-way CHAP", "TargetCHAPName=qvu-initiator"},
     "TargetSecret=sim-target-chap1\n");
  Ok("12", {"TargetName=" + secure, "SessionIDs=0"});
  const std::string record =
      ReadRoot("var/lib/iscsi/nodes/" + secure + "/192.168.50.11,3260,1/vyx2i.02:a7:c3:5a:31:11_0");
  EXPECT_TRUE(Has(record, "node.startup = automatic")) << record;
  EXPECT_TRUE(Has(record, "node.conn[0].startup = automatic")) << record;
  EXPECT_NE(qvue2e::RealLoginAll(root_.string(), "automatic").find(login), std::string::npos);
  EXPECT_EQ(qvue2e::RealLoginAll(root_.string(), "manual").find(login), std::string::npos);
}

// A static login of the core road (op 11 with Manual, as -import and Java make it) at a portal
// where the target has a folder of records, another port's record in it: the record made for the
// login joins that folder, so that Debian's iscsiadm then sets the start modes of the portal's
// records (as a removal of persistent logins does, without an iface) and deletes the other port's
// record, each leaving the login's record. Made as the portal's record file beside the folder, it
// was what the real tool's walk of the portal took away, failing.
TEST_F(CoreCallE2E, StaticLoginJoinsTheFolderOfAnotherPortsRecord) {
  const std::string ours = "vyx2i.02:a7:c3:5a:31:11_0", other = "vyx2i.02:a7:c3:5a:31:15";
  const fs::path portal = root_ / "var/lib/iscsi/nodes" / kArray10 / "192.168.50.10,3260,1";
  const std::string node = "-m node -T " + kArray10 + " ";
  const qvu::ProcessResult made = qvue2e::RealIscsiadmOfflineRun(root_.string(), node + "-o new -I " + other + " -p 192.168.50.10:3260,1");
  ASSERT_EQ(made.exitStatus, 0) << made.output;
  ASSERT_TRUE(fs::is_regular_file(portal / other));
  Ok("11", {"TargetName=" + kArray10, "PortalIPAddress=192.168.50.10", "PortalPortNumber=3260", "Manual=1"});
  Ok("12", {"TargetName=" + kArray10, "SessionIDs=0"});
  EXPECT_TRUE(fs::is_regular_file(portal / ours));
  EXPECT_FALSE(fs::exists(portal.parent_path() / "192.168.50.10,3260"));
  const auto shown = [&](const std::string& iface, const std::string& key) {
    return qvue2e::RealRecordValue(root_.string(), kArray10, "192.168.50.10:3260", key, false, iface);
  };
  const qvu::ProcessResult manual = qvue2e::RealIscsiadmOfflineRun(
      root_.string(), node + "-p 192.168.50.10:3260 -o update -n node.startup -v manual -n node.conn[0].startup -v manual");
  EXPECT_EQ(manual.exitStatus, 0) << manual.output;
  for (const std::string& iface : {ours, other}) EXPECT_EQ(shown(iface, "node.startup"), "manual") << iface;
  const qvu::ProcessResult deleted =
      qvue2e::RealIscsiadmOfflineRun(root_.string(), node + "-I " + other + " -p 192.168.50.10:3260 -o delete");
  EXPECT_EQ(deleted.exitStatus, 0) << deleted.output;
  EXPECT_EQ(shown(ours, "node.discovery_type"), "static");
  EXPECT_EQ(shown(ours, "node.conn[0].startup"), "manual");
}

// A further session of op 11 (Multipath "Yes", as Java and -import ask for it) on a target logged
// in through that portal takes what it asks: the digests reach the record, as the real tool reads
// it, before the new session opens over it; without Multipath the login is refused.
TEST_F(CoreCallE2E, FurtherSessionWritesItsDigestsFirst) {
  const std::string secure = "iqn.2001-05.com.example:storage.secure";
  const std::vector<std::string> login = {"TargetName=" + secure, "PortalIPAddress=192.168.50.11",
                                          "PortalPortNumber=3260", "Manual=0", "AuthMethod=One-way CHAP",
                                          "TargetCHAPName=qvu-initiator"};
  const auto with = [&](std::vector<std::string> fields, const std::vector<std::string>& more) {
    fields.insert(fields.end(), more.begin(), more.end());
    return fields;
  };
  const auto shown = [&](const std::string& key) {
    return qvue2e::RealRecordValue(root_.string(), secure, "192.168.50.11:3260", key);
  };
  Ok("11", with(login, {"Multipath=Yes", "DataDigest=CRC32C"}), "TargetSecret=sim-target-chap1\n");
  ASSERT_EQ(shown("node.conn[0].iscsi.DataDigest"), "CRC32C");
  Ok("11", with(login, {"Multipath=Yes", "HeaderDigest=CRC32C", "DataDigest=No"}), "TargetSecret=sim-target-chap1\n");
  EXPECT_EQ(shown("node.conn[0].iscsi.DataDigest"), "None");
  EXPECT_EQ(shown("node.conn[0].iscsi.HeaderDigest"), "CRC32C");
  const RunResult refused = Call("11", with(login, {"Multipath=No"}), "TargetSecret=sim-target-chap1\n");
  EXPECT_TRUE(Has(refused.output, "result=0x900E")) << refused.output;
  EXPECT_EQ(shown("node.conn[0].iscsi.HeaderDigest"), "CRC32C");
}

// An iSNS add over records that carry CHAP and automatic start-up (array2's on the iface the add
// records announced targets on, as a first add made it) leaves every record byte for byte, the
// server's discovery record included, whether the server answers (192.168.50.5 again) or not
// (192.168.50.6, which fails with iscsiadm's reason and leaves no record of its own).
TEST_F(CoreCallE2E, IsnsAddKeepsTheRecordsItFinds) {
  Ok("23", {"Text=192.168.50.5"});
  ASSERT_EQ(qvue2e::RealIscsiadm(root_.string(), "-m node -o update -n node.session.auth.authmethod -v CHAP -n "
                                                 "node.session.auth.username -v qvu-initiator -n "
                                                 "node.session.auth.password -v sim-target-chap1 -n node.startup -v "
                                                 "automatic -n node.conn[0].startup -v automatic"),
            "");
  const std::string before = qvue2e::IscsiRecords(root_);
  ASSERT_NE(before.find("node.session.auth.authmethod = CHAP"), std::string::npos) << before;
  Ok("23", {"Text=192.168.50.5"});
  EXPECT_EQ(qvue2e::IscsiRecords(root_), before);
  const RunResult silent = Call("23", {"Text=192.168.50.6"});
  EXPECT_TRUE(Has(silent.output, "result=0x9020")) << silent.output;
  EXPECT_TRUE(Has(silent.output, "error.additional=iscsiadm: the iSNS query failed (exit status 25)")) << silent.output;
  EXPECT_EQ(qvue2e::IscsiRecords(root_), before);
}

// A failed request leaves its code and a text saying why as the last error, also where the
// iSCSI layer answers a code without raising it.
// A static IPv6 address given with a prefix over the port's autoconfigured IPv6 iface: the iface
// record keeps both, and op 2, -portinfo and the CIM face's general configuration read the
// prefix back.
TEST_F(CoreCallE2E, Ipv6PrefixIsStoredAndReadBackByEveryFace) {
  Ok("3", {"DHCPEnabledIpv6=No", "StaticIpv6=fd00:50::41", "StaticPrefixlen=64"});
  EXPECT_NE(ReadRoot("var/lib/iscsi/ifaces/vyx2i.02:a7:c3:5a:31:11_1").find("iface.ipaddress = fd00:50::41/64\n"),
            std::string::npos);

  const std::string info = Ok("2");
  EXPECT_TRUE(Has(info, "StaticIpv6=fd00:50::41")) << info;
  EXPECT_TRUE(Has(info, "StaticPrefixlen=64")) << info;

  const RunResult portInfo = qvue2e::RunQvucli(dir_, how_, {"-iscsi", kPort, "-portinfo"});
  EXPECT_EQ(portInfo.exitStatus, 0) << portInfo.output;
  EXPECT_NE(portInfo.output.find("Static Prefix Length              : 64\n"), std::string::npos) << portInfo.output;

  cimclient::Client cim;
  cim.ConnectLocal(how_.cimSocket);
  const std::string ns = "root/zezudevar";
  const auto services = cim.EnumerateInstanceNames(ns, "QARN_iSCSIConfigurationService");
  ASSERT_EQ(services.size(), 1u);
  std::optional<cim::ObjectPath> device;
  for (const cim::ObjectPath& p : cim.EnumerateInstanceNames(ns, "QARN_PortController"))
    if (const cim::KeyBinding* id = p.FindKey("DeviceID"); id && id->value.elements.at(0).str == "5:0:0:vyx2i_eth4")
      device = p;
  ASSERT_TRUE(device);
  std::vector<cim::ParamValue> out;
  const cim::Value rc = cim.InvokeMethod(ns, services.front(), "GetGeneralConfiguration",
                                         {{"iSCSIDevice", cim::Value::FromReference(*device)}}, out);
  ASSERT_EQ(rc.elements.at(0).u, 0u);
  ASSERT_EQ(out.size(), 1u);
  // The configuration is an embedded instance; each iface in it one, its IPv6 address another.
  const cim::Value& config = out.front().value;
  ASSERT_EQ(config.type, cim::Type::Instance);
  const cim::Property* ifaces = config.elements.at(0).inst->FindProperty("iSCSIFileInfo");
  ASSERT_TRUE(ifaces && ifaces->value.type == cim::Type::Instance);
  std::string prefix = "<no iface with fd00:50::41>";
  for (const cim::Scalar& iface : ifaces->value.elements) {
    const cim::Property* v6 = iface.inst->FindProperty("IPv6Address");
    if (!v6 || v6->value.type != cim::Type::Instance) continue;
    const cim::Instance& address = *v6->value.elements.at(0).inst;
    if (address.FindProperty("IPv6Address")->value.elements.at(0).str == "fd00:50::41")
      prefix = std::to_string(address.FindProperty("PrefixLength")->value.elements.at(0).u);
  }
  EXPECT_EQ(prefix, "64");
}

// Operation 3's IPv6 gateway is the IPv6 iface's own: stored where open-iscsi keeps an IPv6
// iface's gateway (the record the real tool keeps when it next writes it: it drops
// "iface.gateway" from an IPv6 iface), shown by operation 2, and out of the CIM view's IPv4
// gateway, whose class holds IPv4 addresses only. That view, sent back unchanged to
// SetGeneralConfiguration, is taken and leaves the gateway as it was.
TEST_F(CoreCallE2E, Ipv6GatewayIsKeptAsTheIpv6IfacesOwnAndItsViewIsTakenBack) {
  const std::string ifaceFile = "var/lib/iscsi/ifaces/vyx2i.02:a7:c3:5a:31:11_1";
  Ok("3", {"DHCPEnabledIpv6=No", "StaticIpv6=fd00:50::41", "StaticPrefixlen=64", "GatewayIpv6=fd00:50::fe"});
  const std::string written = ReadRoot(ifaceFile);
  EXPECT_NE(written.find("iface.ipv6_router = fd00:50::fe\n"), std::string::npos) << written;
  EXPECT_EQ(written.find("iface.gateway"), std::string::npos) << written;
  EXPECT_TRUE(Has(Ok("2"), "GatewayIpv6=fd00:50::fe"));

  // Debian's iscsiadm rewrites a copy of the record (as a software iface, so that it needs no
  // offload transport) and keeps the gateway.
  const fs::path oracle = dir_.path() / "oracle";
  fs::create_directories(oracle / "var/lib/iscsi/ifaces");
  std::string copy = written;
  copy.replace(copy.find("iface.transport_name = vyx2i"), 28, "iface.transport_name = tcp");
  const std::string iface = fs::path(ifaceFile).filename().string();
  std::ofstream(oracle / "var/lib/iscsi/ifaces" / iface) << copy;
  const qvu::ProcessResult rewrite =
      qvue2e::RealIscsiadmDiscoveryRun(oracle.string(), "-m iface -I " + iface + " -o update -n iface.mtu -v 1500");
  EXPECT_EQ(rewrite.output, iface + " updated.\n");
  std::ifstream rewritten(oracle / "var/lib/iscsi/ifaces" / iface);
  const std::string real((std::istreambuf_iterator<char>(rewritten)), std::istreambuf_iterator<char>());
  EXPECT_NE(real.find("iface.ipv6_router = fd00:50::fe\n"), std::string::npos) << real;

  cimclient::Client cim;
  cim.ConnectLocal(how_.cimSocket);
  const cim::ObjectPath service = qvue2e::CimService(cim, "QARN_iSCSIConfigurationService");
  const cim::Value device = qvue2e::CimReference("QARN_PortController", "DeviceID", "5:0:0:vyx2i_eth4");
  std::vector<cim::ParamValue> out;
  const cim::Value got = cim.InvokeMethod(qvue2e::kCimNamespace, service, "GetGeneralConfiguration",
                                          {{"iSCSIDevice", device}}, out);
  ASSERT_EQ(got.elements.at(0).u, 0u);
  ASSERT_EQ(out.size(), 1u);
  const cim::Value view = out.front().value;
  ASSERT_EQ(view.type, cim::Type::Instance);
  EXPECT_EQ(qvue2e::CimText(view).find("fd00:50::fe"), std::string::npos) << qvue2e::CimText(view);
  cim::Value options = cim::Value::FromUnsigned(cim::Type::Uint16, 1);
  options.isArray = true;
  std::vector<cim::ParamValue> job;
  const cim::Value set = cim.InvokeMethod(qvue2e::kCimNamespace, service, "SetGeneralConfiguration",
                                          {{"iSCSIDevice", device}, {"ConfigToBeApplied", view}, {"Options", options}},
                                          job);
  ASSERT_EQ(set.elements.at(0).u, 4096u) << qvue2e::CimText(view);
  cim::Value jobRef;
  for (const cim::ParamValue& p : job)
    if (p.name == "Job") jobRef = p.value;
  EXPECT_EQ(qvue2e::JobEndState(cim, jobRef), "7");
  const std::string after = ReadRoot(ifaceFile);
  EXPECT_NE(after.find("iface.ipv6_router = fd00:50::fe\n"), std::string::npos) << after;
  EXPECT_NE(after.find("iface.ipaddress = fd00:50::41/64\n"), std::string::npos) << after;

  // An IPv4 gateway given to the IPv6 iface is none it can hold: refused, the iface as it was.
  cim::Value wrong = view;
  for (cim::Property& p : wrong.elements.at(0).inst->properties) {
    if (p.name != "iSCSIFileInfo") continue;
    for (cim::Scalar& element : p.value.elements)
      if (qvue2e::CimText(element.inst->FindProperty("iFaceFileName")->value) == iface)
        for (cim::Property& q : element.inst->properties) {
          if (q.name == "IPv4DefaultGateway") q.value = cim::Value::FromString("192.168.50.1");
          if (q.name == "ModifiedState") q.value = cim::Value::FromUnsigned(cim::Type::Uint32, 1);
        }
  }
  std::uint64_t refused = 4096;
  try {
    refused = cim.InvokeMethod(qvue2e::kCimNamespace, service, "SetGeneralConfiguration",
                               {{"iSCSIDevice", device}, {"ConfigToBeApplied", wrong}, {"Options", options}}, job)
                  .elements.at(0)
                  .u;
  } catch (const std::exception& e) {
    refused = 0;  // a CIM error
  }
  EXPECT_NE(refused, 4096u) << qvue2e::CimText(wrong);
  EXPECT_EQ(ReadRoot(ifaceFile), after);
}

TEST_F(CoreCallE2E, FailuresLeaveTheirReasonAsTheLastError) {
  const struct {
    std::string op;
    std::vector<std::string> args;
    const char* code;
    const char* message;
    const char* also = "";  // more of the error, where the message alone does not show the fault
  } cases[] = {
      {"10", {"Text="}, "0x9015", "The target name is not a valid iSCSI name."},
      {"10", {"Text=iqn.2001-05.com.example:nosuch"}, "0x9013", "The port has no record of the target."},
      {"14", {"Text="}, "0x9015", "The target name is not a valid iSCSI name."},
      {"14", {"Text=iqn.2001-05.com.example:nosuch"}, "0x9013", "The port has no record of the target."},
      {"17", {"TargetName=iqn.2001-05.com.example:nosuch", "SessionID=0"}, "0x9014",
       "The target has no session on this port."},
      {"13", {"Text=iqn.2001-05.com.example:nosuch"}, "0x9013", "The port has no record of the target."},
      {"12", {"TargetName=" + kArray1, "SessionIDs=7"}, "0x9014", "The target has no session at that position."},
      {"12", {"TargetName=iqn.2001-05.com.example:storage.secure", "SessionIDs=0"}, "0x9014",
       "The target has no session on this port."},
      // A portal without a method is one without CHAP, and is named so.
      {"4", {"IPAddress=192.168.60.10", "PortNumber=3260"}, "0x9007",
       "The target portal could not be added: the discovery through it failed.", "authentication None;"},
      // A TCP/IP setting that is refused is named, with its value and why.
      {"3", {"DHCPEnabled=No", "IPAddress=192.168.50.42", "SubnetMask=255.0.255.0", "Gateway=192.168.50.1"}, "0x9018",
       "The TCP/IP settings could not be applied to the port.",
       "error.additional=Subnet mask \"255.0.255.0\" is not valid: its one bits must be contiguous from the left."},
      {"3", {"DHCPEnabled=No", "IPAddress=192.168.050.78", "SubnetMask=255.255.255.0", "Gateway=192.168.50.1",
             "VlanEnabled=No", "VlanID=0"}, "0x9018", "The TCP/IP settings could not be applied to the port.",
       "error.additional=IP address \"192.168.050.78\" is not valid: give four decimal numbers from 0 to 255 joined by "
       "dots, without leading zeros. Nothing was changed."},
      {"3", {"DHCPEnabled=No", "IPAddress=192.168.300.78", "SubnetMask=255.255.255.0", "Gateway=192.168.50.1"}, "0x9018",
       "The TCP/IP settings could not be applied to the port.", "error.additional=IP address \"192.168.300.78\""},
      {"3", {"DHCPEnabled=No", "IPAddress=0.0.0.0", "SubnetMask=255.255.255.0", "Gateway=192.168.50.1"}, "0x9018",
       "The TCP/IP settings could not be applied to the port.",
       "error.additional=IP address \"0.0.0.0\" is not valid: a port takes it as DHCP; to use DHCP, enable DHCP."},
      {"3", {"DHCPEnabled=No", "IPAddress=192.168.50.78", "SubnetMask=0.0.0.0", "Gateway=192.168.50.1"}, "0x9018",
       "The TCP/IP settings could not be applied to the port.", "error.additional=Subnet mask \"0.0.0.0\" is not valid"},
      {"3", {"DHCPEnabled=No", "IPAddress=192.168.50.78", "SubnetMask=255.255.255.0", "Gateway=192.168.50.1",
             "VlanEnabled=Yes", "VlanID=5000"}, "0x9018", "The TCP/IP settings could not be applied to the port.",
       "error.additional=VLAN ID \"5000\" is not valid: give a whole number from 1 to 4094."},
      // An iSNS server address that is neither IPv4 nor IPv6 is refused before anything is sent.
      {"23", {"Text=1.2.3"}, "0x9022", "The address is not a valid IPv4 or IPv6 address; nothing was sent.",
       "error.detail=iSNS server \"1.2.3\""},
      {"23", {"Text=300.1.1.1"}, "0x9022", "The address is not a valid IPv4 or IPv6 address; nothing was sent."},
      {"23", {"Text=isns.example.com"}, "0x9022", "The address is not a valid IPv4 or IPv6 address; nothing was sent."},
      {"23", {"Text="}, "0x9022", "The address is not a valid IPv4 or IPv6 address; nothing was sent."},
      {"24", {"Text=1.2.3"}, "0x9022", "The address is not a valid IPv4 or IPv6 address; nothing was sent."},
      {"24", {"Text=192.168.050.5"}, "0x9022", "The address is not a valid IPv4 or IPv6 address; nothing was sent."},
  };
  for (const auto& c : cases) {
    const RunResult run = Call(c.op, c.args);
    EXPECT_EQ(run.exitStatus, 1) << c.op << "\n" << run.output;
    EXPECT_TRUE(Has(run.output, std::string("error.code=") + c.code)) << c.op << "\n" << run.output;
    EXPECT_TRUE(Has(run.output, std::string("error.message=") + c.message)) << c.op << "\n" << run.output;
    EXPECT_NE(run.output.find(c.also), std::string::npos) << c.op << "\n" << run.output;
    EXPECT_EQ(run.output.find("Method Failed"), std::string::npos) << c.op << "\n" << run.output;
  }
}

// The sequence an administrator runs: port values, the initiator name, a CHAP portal whose
// discovery finds a second target, a login to it and its session, LUNs and logout, then the
// configuration round trips; the CHAP secret reaches none of the logs or outputs.
TEST_F(CoreCallE2E, PortalTargetSessionAndConfigurationSequence) {
  const std::string info = Ok("2");
  EXPECT_TRUE(Has(info, "IPAddress=192.168.50.41")) << info;
  EXPECT_TRUE(Has(info, "SubnetMask=255.255.255.0")) << info;
  EXPECT_TRUE(Has(info, "DHCPEnabled=No")) << info;

  // Initiator name: read, rewritten, read back; the file keeps one InitiatorName line.
  EXPECT_TRUE(Has(Ok("28"), "InitiatoriScsiName=iqn.1994-05.com.redhat:qvu-sim-01"));
  Ok("29", {"InitiatoriScsiName=iqn.2026-12.com.example:host7"});
  EXPECT_TRUE(Has(Ok("28"), "InitiatoriScsiName=iqn.2026-12.com.example:host7"));
  EXPECT_NE(ReadRoot("etc/iscsi/initiatorname.iscsi").find("InitiatorName=iqn.2026-12.com.example:host7\n"),
            std::string::npos);

  // A send-targets portal with one-way CHAP, the secret on standard input only.
  const std::string portalOut = Ok("4", {"IPAddress=192.168.50.10", "PortNumber=3260", "AuthMethod=One-way CHAP",
                                         "TargetCHAPName=qvu-initiator"},
                                   "TargetSecret=" + kSecret + "\n");
  const std::string discovery =
      qvue2e::RealIscsiadm(root_.string(), "-m discoverydb -t st -p 192.168.50.10:3260 -o show");
  EXPECT_TRUE(Has(discovery, "discovery.sendtargets.auth.authmethod = CHAP")) << discovery;
  EXPECT_TRUE(Has(discovery, "discovery.sendtargets.auth.username = qvu-initiator")) << discovery;

  const std::string portals = Ok("6");
  EXPECT_TRUE(Has(portals, "[0].IPAddress=192.168.50.10")) << portals;
  const std::string before = Ok("7");
  EXPECT_EQ(ListValue(before, "ISCSIName", kArray1, "Status"), "Connected") << before;
  EXPECT_EQ(ListValue(before, "ISCSIName", kArray10, "Status"), "Unconnected") << before;
  const std::string array1Sessions = ListValue(before, "ISCSIName", kArray1, "SessionCount");

  // Login to the new target: its session shows, array1 keeps its count.
  Ok("11", {"TargetName=" + kArray10, "PortalIPAddress=192.168.50.10", "PortalPortNumber=3260", "Manual=0",
            "AuthMethod=None"});
  const std::string after = Ok("7");
  EXPECT_EQ(ListValue(after, "ISCSIName", kArray10, "Status"), "Connected") << after;
  EXPECT_EQ(ListValue(after, "ISCSIName", kArray10, "SessionCount"), "1") << after;
  EXPECT_EQ(ListValue(after, "ISCSIName", kArray1, "SessionCount"), array1Sessions) << after;
  const std::string active = Ok("8");
  EXPECT_EQ(ListValue(active, "ISCSIName", kArray10, "Status"), "Connected") << active;
  const std::string target = Ok("10", {"Text=" + kArray10});
  EXPECT_TRUE(Has(target, "SessionCount=1")) << target;
  EXPECT_TRUE(Has(target, "PortalIPAddress=192.168.50.10")) << target;
  const std::string node = qvue2e::RealIscsiadm(root_.string(), "-m node -T " + kArray10 + " -o show");
  EXPECT_TRUE(Has(node, "node.name = " + kArray10)) << node;

  const std::string luns = Ok("14", {"Text=" + kArray10});
  EXPECT_TRUE(Has(luns, "[0].Model=iSCSI Disk")) << luns;
  EXPECT_TRUE(Has(luns, "[0].Capacity=8 GB")) << luns;
  EXPECT_EQ(luns.find("[1]."), std::string::npos) << luns;

  // The kernel's id of the new session; op 17 takes a position in the port's session report.
  std::string sid;
  for (const auto& s : fs::directory_iterator(root_ / "sys/class/iscsi_session")) {
    if (ReadRoot(fs::relative(s.path() / "targetname", root_).string()).rfind(kArray10, 0) == 0)
      sid = s.path().filename().string().substr(std::string("session").size());
  }
  ASSERT_FALSE(sid.empty());
  std::string session;
  for (int position = 0; position < 4 && !Has(session, "ISID=" + sid); ++position) {
    const RunResult run = Call("17", {"TargetName=" + kArray10, "SessionID=" + std::to_string(position)});
    // A position holding another target's session is refused, never shown under this name.
    if (run.exitStatus != 0) EXPECT_TRUE(Has(run.output, "error.code=0x9014")) << run.output;
    else session = run.output;
  }
  EXPECT_TRUE(Has(session, "ISID=" + sid)) << session;
  EXPECT_TRUE(Has(session, "SourcePort=NOT AVAILABLE")) << session;
  EXPECT_TRUE(Has(session, "SourceIP= 192.168.50.41")) << session;
  EXPECT_TRUE(Has(session, "DestinationIP=192.168.50.10")) << session;
  // A position that is no number is refused, never read as 0.
  EXPECT_EQ(Call("17", {"TargetName=" + kArray10, "SessionID=abc"}).exitStatus, 1);

  // Logout takes positions in the target's own session list.
  Ok("12", {"TargetName=" + kArray10, "SessionIDs=0"});
  const std::string loggedOut = Ok("7");
  EXPECT_EQ(ListValue(loggedOut, "ISCSIName", kArray10, "Status"), "Unconnected") << loggedOut;
  EXPECT_EQ(ListValue(loggedOut, "ISCSIName", kArray1, "SessionCount"), array1Sessions) << loggedOut;

  // Defaults from iscsid.conf: the connection's own keys.
  const std::string defaults = Ok("19");
  EXPECT_TRUE(Has(defaults, "MaxReceiveDataSegmentLength=262144")) << defaults;

  // Boot block round trip on the port whose block is in IPv4 mode: the record op 20 answers,
  // secrets included, goes back through op 21 with the initiator's gateway and the primary target
  // changed; everything else reads back as it was.
  port_ = kBootPort;
  const std::string boot = BootRecord();
  // Without -show-secrets a secret that is set shows as stars.
  const std::string masked = Ok("20");
  std::istringstream lines(boot);
  for (std::string line; std::getline(lines, line);) {
    const std::string field = line.substr(0, line.find('='));
    if (field.find("Secret") != std::string::npos && line.size() > field.size() + 1) {
      EXPECT_TRUE(Has(masked, field + "=********")) << masked;
    }
  }
  const std::map<std::string, std::string> changes = {{"DefaultGateway", "192.168.50.254"},
                                                      {"IPAddress_Primary", "192.168.50.77"},
                                                      {"Port_Primary", "3262"},
                                                      {"iSCSIName_Primary", kArray10}};
  Ok("21", {}, WithFields(boot, changes));
  EXPECT_EQ(BootRecord(), WithFields(boot, changes));
  port_ = kPort;

  Ok("3", {"DHCPEnabled=No", "IPAddress=192.168.50.42", "SubnetMask=255.255.255.0", "Gateway=192.168.50.1"});
  const std::string infoAfter = Ok("2");
  EXPECT_TRUE(Has(infoAfter, "IPAddress=192.168.50.42")) << infoAfter;
  EXPECT_TRUE(Has(infoAfter, "Gateway=192.168.50.1")) << infoAfter;

  // iSNS: each call is a run of its own; the list is the servers added and not removed since, a
  // server no longer listed is not removed twice, and a word that is no address is refused before
  // anything is sent.
  EXPECT_EQ(Ok("25"), "result=0x0000\n");
  Ok("23", {"Text=192.168.50.5"});
  const std::string listed = Ok("25");
  EXPECT_TRUE(Has(listed, "IPAddress=192.168.50.5")) << listed;
  Ok("24", {"Text=192.168.50.5"});
  EXPECT_EQ(Ok("25"), "result=0x0000\n");
  // iscsiadm's refusals are said as such, with its reason: the removal of a server no longer
  // listed, and the addition of one at an address that announces nothing.
  const RunResult removal = Call("24", {"Text=192.168.50.5"});
  EXPECT_EQ(removal.exitStatus, 1);
  EXPECT_TRUE(Has(removal.output, "result=0x9021")) << removal.output;
  EXPECT_TRUE(Has(removal.output, "error.additional=iscsiadm: the iSCSI record database could not be read or changed "
                                  "(exit status 6)")) << removal.output;
  const RunResult silent = Call("23", {"Text=192.168.50.6"});
  EXPECT_EQ(silent.exitStatus, 1);
  EXPECT_TRUE(Has(silent.output, "result=0x9020")) << silent.output;
  EXPECT_NE(silent.output.find("error.message=The iSNS server could not be added: the iSNS discovery at its address "
                               "failed."), std::string::npos) << silent.output;
  EXPECT_TRUE(Has(silent.output, "error.detail=iSNS server 192.168.50.6")) << silent.output;
  EXPECT_TRUE(Has(silent.output, "error.additional=iscsiadm: the iSNS query failed (exit status 25)")) << silent.output;
  EXPECT_EQ(Ok("25"), "result=0x0000\n");
  const RunResult refused = Call("23", {"Text=isns;reboot"});
  EXPECT_EQ(refused.exitStatus, 1);
  EXPECT_TRUE(Has(refused.output, "result=0x9022")) << refused.output;
  EXPECT_TRUE(Has(refused.output, "error.detail=iSNS server \"isns;reboot\"")) << refused.output;

  // The secret: in no output above, in no log of the core or the host's tool calls.
  for (const std::string& text : {portalOut, discovery, ReadRoot("var/log/hxsim/iscsiadm.calls")})
    EXPECT_EQ(text.find(kSecret), std::string::npos);
  std::ifstream log(dir_.path() / "qvucore.log");
  const std::string coreLog{std::istreambuf_iterator<char>(log), {}};
  EXPECT_FALSE(coreLog.empty());
  EXPECT_EQ(coreLog.find(kSecret), std::string::npos);
}

// A server killed with its socket left behind (the connection is refused), then with its socket
// gone: the command fails at once, saying that no CIM server is running at that socket, instead
// of showing defaults as values or calling it slow; a port's details and the adapter list alike.
TEST_F(CoreCallE2E, KilledServerIsAFailureThatSaysWhy) {
  const std::string socket = how_.cimSocket;
  host_->server->Stop(SIGKILL);
  ASSERT_TRUE(fs::exists(socket));
  for (const char* why : {"the connection was refused", "there is no socket file"}) {
    SCOPED_TRACE(why);
    if (fs::exists(socket) && std::string(why) == "there is no socket file") fs::remove(socket);
    const std::string reason =
        "No CIM server is running at socket " + socket + " (" + why + "); the remaining requests were not sent.";
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-iscsi", kPort, "-portinfo"}, std::vector<std::string>{"-showadapter"}}) {
      const RunResult run = qvue2e::RunQvucli(dir_, how_, args);
      EXPECT_EQ(run.exitStatus, 3) << args[0] << "\n" << run.output;
      EXPECT_NE(run.output.find("Message: The CIM server is not running.\nDetails: [" + reason + "]"),
                std::string::npos)
          << run.output;
      EXPECT_EQ(run.output.find("did not answer in time"), std::string::npos) << run.output;
      EXPECT_EQ(run.output.find("255.255.255.0"), std::string::npos) << run.output;
    }
    const RunResult call = Call("20");
    EXPECT_EQ(call.exitStatus, 1) << call.output;
    EXPECT_TRUE(Has(call.output, "error.code=0x1003")) << call.output;
    EXPECT_TRUE(Has(call.output, "error.detail=" + reason)) << call.output;
  }
}

// A user whom the server's socket refuses (nobody; the socket is root's, mode 0660) is told so,
// and who may use it, by qvucli and by the core; never that the server did not answer.
TEST_F(CoreCallE2E, ASocketThatRefusesTheUserSaysWhoMayUseIt) {
  fs::permissions(dir_.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec |
                                   fs::perms::group_read | fs::perms::others_read);
  struct stat socket {};
  ASSERT_EQ(::stat(how_.cimSocket.c_str(), &socket), 0);
  ASSERT_EQ(socket.st_mode & 0777, 0660u);
  const std::string reason = "The CIM server's socket " + how_.cimSocket +
                             " refused user nobody: only root and the members of group root may use it;"
                             " the remaining requests were not sent.";
  const auto asNobody = [&](std::vector<std::string> argv) {
    argv.insert(argv.begin(), {"/usr/bin/setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"});
    return qvue2e::RunProgram(dir_, how_, argv);
  };
  const std::string qvucli = std::string(QVU_BINARY_DIR) + "/bin/qvucli";
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-iscsi", kPort, "-portinfo"}, std::vector<std::string>{"-showadapter"}}) {
    std::vector<std::string> argv = {qvucli};
    argv.insert(argv.end(), args.begin(), args.end());
    const RunResult run = asNobody(argv);
    EXPECT_EQ(run.exitStatus, 3) << args[0] << "\n" << run.output;
    EXPECT_NE(run.output.find("Message: The CIM server's socket refuses this user.\nDetails: [" + reason + "]"),
              std::string::npos)
        << run.output;
    EXPECT_EQ(run.output.find("did not answer in time"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("Make sure the CIM server"), std::string::npos) << run.output;
  }
  const RunResult call = asNobody({std::string(QVU_BINARY_DIR) + "/bin/qvucore-call", "20", port_});
  EXPECT_EQ(call.exitStatus, 1) << call.output;
  EXPECT_TRUE(Has(call.output, "error.code=0x1004")) << call.output;
  EXPECT_TRUE(Has(call.output, "error.detail=" + reason)) << call.output;
}

// A stopped server takes connections and never answers: a call waits for one time-out, not one
// per entry call (its initialisation, then its operation), and says why it failed.
TEST_F(CoreCallE2E, StoppedServerCostsOneTimeOut) {
  ::kill(host_->server->pid(), SIGSTOP);
  const auto start = std::chrono::steady_clock::now();
  const RunResult call = Call("20");
  const auto took = std::chrono::steady_clock::now() - start;
  ::kill(host_->server->pid(), SIGCONT);
  EXPECT_NE(call.exitStatus, 0) << call.output;
  EXPECT_FALSE(Has(call.output, "result=0x0000")) << call.output;
  EXPECT_TRUE(Has(call.output, "error.detail=The CIM server did not answer in time; the remaining requests were not sent."))
      << call.output;
  EXPECT_LT(took, std::chrono::seconds(70));
}

// A FIFO where a host file belongs is refused at once, by the core and by the provider alike, and
// jams nothing: with the file back every command answers again, and the server stops on SIGTERM.
TEST_F(CoreCallE2E, FifoWhereAHostFileBelongsIsRefusedAtOnce) {
  for (const char* file : {"etc/iscsi/initiatorname.iscsi", "etc/iscsi/iscsid.conf"}) {
    const fs::path path = root_ / file;
    const std::string kept = ReadRoot(file);
    fs::remove(path);
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0) << path;
    for (const std::vector<std::string>& args : {std::vector<std::string>{"-iscsi", "-getinitiator"},
                                                std::vector<std::string>{"-iscsi", kPort, "-target", "-listall"},
                                                std::vector<std::string>{"-iscsi", kPort, "-portinfo"}}) {
      const RunResult run = qvue2e::RunQvucli(dir_, how_, args);
      EXPECT_LT(run.exitStatus, 128) << "hung or killed: " << file << " " << args.back() << "\n" << run.output;
    }
    fs::remove(path);
    std::ofstream(path) << kept;
  }
  const RunResult again = qvue2e::RunQvucli(dir_, how_, {"-iscsi", "-getinitiator"});
  EXPECT_EQ(again.exitStatus, 0) << again.output;
  EXPECT_EQ(qvue2e::RunQvucli(dir_, how_, {"-iscsi", kPort, "-target", "-listall"}).exitStatus, 0);
}

}  // namespace qvucore_call_e2e_test
