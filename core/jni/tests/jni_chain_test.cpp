// The Java bridge through the whole chain: java -Xcheck:jni runs the driver against libqvucore on
// a private copy of the default host with its own cimserver, the HBA API wrapper and the host
// name of host.xml. Oracles: xmllint on host.xml, qvucore-call and the FCoE chain probe on what
// the driver wrote, the core's log.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <future>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <sstream>

#include "core/jni/tests/java_driver.h"
#include "platform/cimclient/cim_client.h"
#include "tests/e2e/cim_view.h"
#include "tests/e2e/e2e_harness.h"
#include "tests/e2e/real_iscsiadm.h"

namespace {

namespace fs = std::filesystem;
using qvue2e::RunResult;
using qvujni::JavaArgv;
using qvujni::Observed;

const std::string kIscsiPort = "02:A7:C3:5A:31:11";  // its boot block is in IPv6 mode
const std::string kBootPort = "02:A7:C3:5A:31:15";   // its boot block is in IPv4 mode
const std::string kFCoEPort = "20:00:02:A7:C3:5A:31:12";
const std::string kOtherFCoEPort = "20:00:02:A7:C3:5A:31:16";  // same adapter, no fabric login
const std::string kPortalSecret = "Jn1PortalSec14";

// FIELD=VALUE lines into a map.
std::map<std::string, std::string> Fields(const std::string& output) {
  std::map<std::string, std::string> fields;
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);) {
    const auto eq = line.find('=');
    if (eq != std::string::npos) fields[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return fields;
}

class JniChain : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!qvue2e::CanIsolate()) GTEST_SKIP() << "needs the right to create mount namespaces";
    host_ = std::make_unique<qvue2e::PrivateHost>(dir_, "default");
    ASSERT_TRUE(host_->server->ready()) << host_->server->log();
  }

  RunResult Driver(const std::string& classPath, std::vector<std::string> args) {
    std::vector<std::string> argv = JavaArgv(classPath, QVU_CORE_LIBRARY);
    argv.insert(argv.end(), args.begin(), args.end());
    return qvue2e::RunProgram(dir_, host_->run, argv);
  }

  static void ExpectClean(const RunResult& run) {
    EXPECT_EQ(run.exitStatus, 0) << run.output;
    EXPECT_NE(run.output.find(" passed, 0 failed\n"), std::string::npos) << run.output;
    std::string last = run.output.substr(0, run.output.find_last_not_of('\n') + 1);
    last = last.substr(last.rfind('\n') + 1);
    EXPECT_TRUE(std::regex_match(last, std::regex("[0-9]+ passed, 0 failed"))) << run.output;
    EXPECT_EQ(run.output.find("WARNING"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("FATAL"), std::string::npos) << run.output;
  }

  std::map<std::string, std::string> CoreCall(const std::string& op, const std::string& port) {
    const RunResult run = qvue2e::RunProgram(
        dir_, host_->run, {std::string(QVU_BINARY_DIR) + "/bin/qvucore-call", "-show-secrets", op, port});
    EXPECT_EQ(run.exitStatus, 0) << run.output;
    return Fields(run.output);
  }

  std::string Probe(const std::vector<std::string>& ops) {
    std::vector<std::string> argv{std::string(QVU_BINARY_DIR) + "/tests/fcoe_chain_probe", kFCoEPort};
    argv.insert(argv.end(), ops.begin(), ops.end());
    return qvue2e::RunProgram(dir_, host_->run, argv).output;
  }

  // xmllint's answer to an XPath expression on the default host's description.
  std::string Xpath(const std::string& expression) {
    qvue2e::QvucliRun how;
    how.isolate = false;
    std::string out = qvue2e::RunProgram(dir_, how, {"/usr/bin/xmllint", "--xpath", expression,
                                                     std::string(QVU_SOURCE_DIR) + "/sim/hosts/default/host.xml"})
                          .output;
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }

  std::string CoreLog() {
    std::ifstream in(dir_.path() / "qvucore.log");
    return {std::istreambuf_iterator<char>(in), {}};
  }

  qvue2e::WorkDir dir_;
  std::unique_ptr<qvue2e::PrivateHost> host_;
};

TEST_F(JniChain, EveryExportAgainstTheHostAndTheCore) {
  const auto bootBefore = CoreCall("20", kBootPort);
  const std::string ipv6Before = qvue2e::IscsiBootBlock(host_->root);
  const std::string ipv6LinkUpDelay = CoreCall("20", kIscsiPort).at("LinkUpDelay");
  const std::string fcoeBootBefore = Probe({"41"});
  const auto infoBefore = CoreCall("2", kIscsiPort);
  const std::string adapter = Xpath("string(//adapter[@slot=\"3\"]/@title)");
  const std::string host = Xpath("string(//system/@hostname)");
  ASSERT_FALSE(adapter.empty());
  ExpectClean(Driver(QVU_JNI_JAR, {"before"}));
  // The CIM boot views as the server holds them before Java writes (what they show after is
  // checked at the end).
  cimclient::Client cim;
  cim.ConnectLocal(host_->run.cimSocket);
  const std::string bootSettings = "ISCSIBootSettingData:5:0:1:vyx2i_eth5";
  EXPECT_NE(qvue2e::CimColumn(cim, "QARN_iSCSIBootSettingData", "LinkUpDelay").at(bootSettings), "7");
  const auto iscsiSourcesBefore = qvue2e::CimColumn(cim, "QARN_iSCSIBootSourceSetting", "Address");
  const auto fcoeSourcesBefore = qvue2e::CimColumn(cim, "QARN_FCoEBootSourceSetting", "LUN");
  // Whether one instance of the column came to hold `value` since `before`.
  const auto cameToHold = [&](const std::map<std::string, std::string>& before, const std::string& cls,
                              const std::string& property, const std::string& value) {
    for (const auto& [id, now] : qvue2e::CimColumn(cim, cls, property))
      if (now == value && (!before.count(id) || before.at(id) != value)) return true;
    return false;
  };

  // array2's records carry CHAP and automatic start-up, its record on the offload iface made by a
  // first iSNS add of its server: Java's add of the same server leaves every byte of them.
  const RunResult firstAdd = qvue2e::RunProgram(
      dir_, host_->run, {std::string(QVU_BINARY_DIR) + "/bin/qvucore-call", "23", kIscsiPort, "Text=192.168.50.5"});
  ASSERT_EQ(firstAdd.exitStatus, 0) << firstAdd.output;
  const std::string array2 = "iqn.2001-05.com.example:storage.array2";
  ASSERT_EQ(qvue2e::RealIscsiadm(host_->root.string(),
                                 "-m node -T " + array2 + " -o update -n node.session.auth.authmethod -v CHAP -n "
                                 "node.session.auth.username -v qvu-initiator -n node.session.auth.password -v "
                                 "sim-target-chap1 -n node.startup -v automatic -n node.conn[0].startup -v automatic"),
            "");
  const auto array2Records = [&] {
    std::string all;
    for (const auto& e : std::filesystem::recursive_directory_iterator(host_->root / "var/lib/iscsi/nodes" / array2))
      if (e.is_regular_file()) {
        std::ifstream in(e.path(), std::ios::binary);
        all += e.path().string() + "\n" + std::string(std::istreambuf_iterator<char>(in), {});
      }
    return all;
  };
  const std::string array2Before = array2Records();
  ASSERT_NE(array2Before.find("node.session.auth.authmethod = CHAP"), std::string::npos) << array2Before;

  const RunResult run = Driver(QVU_JNI_JAR, {"chain", "iscsiPort=" + kIscsiPort, "bootPort=" + kBootPort,
                                             "fcoePort=" + kFCoEPort, "otherFcoePort=" + kOtherFCoEPort,
                                             "host=" + host, "adapter=" + adapter, "slot=3",
                                             "initiator=iqn.2026-12.com.example:jni", "portalSecret=" + kPortalSecret,
                                             "linkUpDelay=7", "bandwidths=0:30,1:70", "bootLun=5"});
  ExpectClean(run);
  const auto seen = Observed(run.output);
  EXPECT_EQ(array2Records(), array2Before);

  // Reads agree with the core as qvucore-call and the probe see it.
  EXPECT_EQ(seen.at("iscsi.DriverName"), infoBefore.at("DriverName"));
  EXPECT_EQ(seen.at("iscsi.FirmwareVersion"), infoBefore.at("FirmwareVersion"));
  EXPECT_EQ(seen.at("boot.LinkUpDelay"), ipv6LinkUpDelay);
  EXPECT_NE(Probe({"31"}).find("linkState=" + seen.at("fcoe.linkState") + "\n"), std::string::npos);
  // The FCoE boot numbers Java read (and wrote back as read) are the core's, all in range.
  std::string numbers = seen.at("fcoeBoot.numbers");
  std::replace(numbers.begin(), numbers.end(), ' ', '/');
  EXPECT_NE(fcoeBootBefore.find("numbers=" + numbers + "\n"), std::string::npos) << fcoeBootBefore;
  // The other port reaches nothing of the first port's target.
  EXPECT_EQ(seen.at("fcping"), "1");
  EXPECT_EQ(seen.at("other.fcoeLuns"), "null");
  EXPECT_EQ(seen.at("other.fcping"), "0");

  // Writes, read back by qvucore-call.
  EXPECT_EQ(CoreCall("28", kIscsiPort).at("InitiatoriScsiName"), "iqn.2026-12.com.example:jni");
  EXPECT_EQ(CoreCall("6", kIscsiPort).at("[0].IPAddress"), "192.168.50.10");
  EXPECT_EQ(CoreCall("2", kIscsiPort).at("IPAddress"), "192.168.50.43");
  // The IPv6 block: the new link-up delay, the address bytes as they were.
  EXPECT_EQ(CoreCall("20", kIscsiPort).at("LinkUpDelay"), "7");
  EXPECT_EQ(qvue2e::IscsiBootAddresses(qvue2e::IscsiBootBlock(host_->root)), qvue2e::IscsiBootAddresses(ipv6Before));
  const auto bootAfter = CoreCall("20", kBootPort);
  EXPECT_EQ(bootAfter.at("LinkUpDelay"), "7");
  EXPECT_EQ(bootAfter.at("IPAddress_Primary"), "192.168.50.77");
  for (const char* kept : {"DHCPVendorID", "DefaultGateway", "InitiatorSecret", "TargetSecret_Primary",
                           "TargetSecret_Secondary", "iSCSIName"})
    EXPECT_EQ(bootAfter.at(kept), bootBefore.at(kept)) << kept;

  // FCoE writes, read back by the next process.
  EXPECT_NE(Probe({"44"}).find("Bandwidths=0:30,1:70"), std::string::npos);
  EXPECT_NE(Probe({"41"}).find(" 5\n41 0\n"), std::string::npos);

  // The log has each boot write's line, and no secret.
  const std::string log = CoreLog();
  EXPECT_NE(log.find(" :Boot Configuration updated!."), std::string::npos) << log;
  EXPECT_NE(log.find(" :Boot Configuration Update Failed!.32773\n"), std::string::npos) << log;
  for (const char* secret : {"InitiatorSecret", "TargetSecret_Primary", "TargetSecret_Secondary"})
    if (!bootBefore.at(secret).empty()) {
      EXPECT_EQ(log.find(bootBefore.at(secret)), std::string::npos) << secret;
    }
  EXPECT_EQ(log.find(kPortalSecret), std::string::npos);

  // The CIM views show Java's boot writes at the next call.
  EXPECT_EQ(qvue2e::CimColumn(cim, "QARN_iSCSIBootSettingData", "LinkUpDelay").at(bootSettings), "7");
  EXPECT_TRUE(cameToHold(iscsiSourcesBefore, "QARN_iSCSIBootSourceSetting", "Address", "192.168.50.77"));
  EXPECT_TRUE(cameToHold(fcoeSourcesBefore, "QARN_FCoEBootSourceSetting", "LUN", "5"));
}

// Portal calls on port 2, which has no portal 192.168.50.10: port 1's records there, array1's
// logged-in one among them, stay byte for byte.
// The failed add leaves port 2 no iface of its own making either.
TEST_F(JniChain, PortalCallsOfAnotherPortLeaveThePortsRecords) {
  const auto ifaces = [&] {
    std::string all;
    for (const auto& e : fs::directory_iterator(host_->root / "var/lib/iscsi/ifaces"))
      all += e.path().filename().string() + "\n";
    return all;
  };
  const std::string before = qvue2e::IscsiRecords(host_->root), ifacesBefore = ifaces();
  ExpectClean(Driver(QVU_JNI_JAR, {"portals", "port=" + kBootPort}));
  EXPECT_EQ(qvue2e::IscsiRecords(host_->root), before);
  EXPECT_EQ(ifaces(), ifacesBefore);
}

// Java's removal of a portal takes only what the portal found for the port: the secure target's
// static record stays, with the CHAP settings and the start at boot of the login made before.
TEST_F(JniChain, PortalRemovalKeepsTheStaticRecordOfAChapLogin) {
  const fs::path record =
      host_->root / "var/lib/iscsi/nodes/iqn.2001-05.com.example:storage.secure/192.168.50.11,3260,1" /
      "vyx2i.02:a7:c3:5a:31:11_0";
  const auto read = [&] {
    std::ifstream in(record);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  };
  ExpectClean(Driver(QVU_JNI_JAR, {"staticportal", "port=" + kIscsiPort, "secret=sim-target-chap1"}));
  const std::string after = read();
  EXPECT_NE(after.find("node.session.auth.authmethod = CHAP\n"), std::string::npos) << after;
  EXPECT_NE(after.find("node.startup = automatic\n"), std::string::npos) << after;
  EXPECT_NE(qvue2e::RealLoginAll(host_->root.string(), "automatic").find("storage.secure 192.168.50.11,3260"),
            std::string::npos);
  EXPECT_FALSE(fs::exists(host_->root / "var/lib/iscsi/send_targets/192.168.50.11,3260"));
}

// A host whose send-targets records are gone (its node records stay): port 1 lists no portal.
TEST_F(JniChain, PortalListOfAHostWithoutDiscoveryRecordsIsEmpty) {
  fs::remove_all(host_->root / "var/lib/iscsi/send_targets/192.168.50.10,3260");
  ExpectClean(Driver(QVU_JNI_JAR, {"noportals", "port=" + kIscsiPort}));
}

// A user whom the server's socket refuses (nobody; the socket is root's, mode 0660) reads in Java
// what qvucli shows: which socket refused which user, and who may use it.
TEST_F(JniChain, ASocketThatRefusesTheUserSaysWhoMayUseIt) {
  fs::permissions(dir_.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec |
                                   fs::perms::group_read | fs::perms::others_read);
  std::vector<std::string> argv = {"/usr/bin/setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"};
  for (std::string& a : JavaArgv(QVU_JNI_JAR, QVU_CORE_LIBRARY)) argv.push_back(std::move(a));
  argv.insert(argv.end(), {"refused", "port=" + kIscsiPort});
  const RunResult run = qvue2e::RunProgram(dir_, host_->run, argv);
  ExpectClean(run);
  EXPECT_EQ(Observed(run.output)["detail"],
            "The CIM server's socket " + host_->run.cimSocket +
                " refused user nobody: only root and the members of group root may use it;"
                " the remaining requests were not sent.")
      << run.output;
  EXPECT_EQ(Observed(run.output)["code"], "0x1004") << run.output;
  EXPECT_EQ(Observed(run.output)["action"], "Run the command as a user that the details name.") << run.output;
}

// Calls that the core refuses before it sends anything, in Java as through qvucore-call: a
// malformed iSNS server address (absent, empty, short, out of range) and a TCP/IP address the
// port would not take, each with its reason; the library prints nothing of its own.
TEST_F(JniChain, MalformedAddressesAreRefusedWithTheReason) {
  const struct {
    const char* what;
    const char* address;  // nullptr: a null address
    const char* code;
    const char* told;  // "field=text" of the last error
  } cases[] = {
      {"isnsadd", "1.2.3", "0x9022", "detail=iSNS server \"1.2.3\""},
      {"isnsadd", "300.1.1.1", "0x9022", "message=The address is not a valid IPv4 or IPv6 address; nothing was sent."},
      {"isnsadd", "", "0x9022", "detail=iSNS server \"\""},
      {"isnsadd", nullptr, "0x9022", "detail=iSNS server \"\""},
      {"isnsremove", "1.2.3", "0x9022", "detail=iSNS server \"1.2.3\""},
      {"tcpip", "192.168.050.78", "0x9018",
       "additional=IP address \"192.168.050.78\" is not valid: give four decimal numbers from 0 to 255 joined by "
       "dots, without leading zeros. Nothing was changed."},
      {"tcpip", "192.168.300.78", "0x9018", "additional=IP address \"192.168.300.78\" is not valid"},
      {"tcpip", "0.0.0.0", "0x9018", "additional=IP address \"0.0.0.0\" is not valid: a port takes it as DHCP"},
  };
  const std::string records = qvue2e::IscsiRecords(host_->root);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.what) + " " + (c.address ? c.address : "(null)"));
    std::vector<std::string> args = {"refusal", std::string("what=") + c.what, "port=" + kIscsiPort};
    if (c.address) args.push_back(std::string("address=") + c.address);
    const RunResult run = Driver(QVU_JNI_JAR, args);
    ExpectClean(run);
    const auto seen = Observed(run.output);
    EXPECT_EQ(seen.at("code"), c.code) << run.output;
    const std::string told = c.told, field = told.substr(0, told.find('='));
    EXPECT_EQ(seen.at(field).rfind(told.substr(field.size() + 1), 0), 0u) << run.output;
    EXPECT_EQ(run.output.find("Method Failed"), std::string::npos) << run.output;
  }
  EXPECT_EQ(qvue2e::IscsiRecords(host_->root), records);
}

// Java takes the settings' domains of the core: a VLAN priority the port's iface cannot hold is
// refused with its reason and nothing written, and an initiator name in capitals is the same
// name, written in lower case.
TEST_F(JniChain, SettingsKeepTheirDomainThroughTheBridge) {
  const auto ReadAll = [](const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  const std::string iface = ReadAll(host_->root / "var/lib/iscsi/ifaces/vyx2i.02:a7:c3:5a:31:11_0");
  RunResult run = Driver(QVU_JNI_JAR, {"refusal", "what=tcppriority", "port=" + kIscsiPort, "address=5"});
  ExpectClean(run);
  auto seen = Observed(run.output);
  EXPECT_EQ(seen.at("result"), "0x9018") << run.output;
  EXPECT_EQ(seen.at("additional").rfind("VLAN priority \"5\" is not valid: the port's iface keeps no VLAN priority", 0),
            0u)
      << run.output;
  EXPECT_EQ(ReadAll(host_->root / "var/lib/iscsi/ifaces/vyx2i.02:a7:c3:5a:31:11_0"), iface);
  run = Driver(QVU_JNI_JAR, {"refusal", "what=initiator", "port=" + kIscsiPort, "address=IQN.2001-05.COM.EXAMPLE:UP"});
  ExpectClean(run);
  seen = Observed(run.output);
  EXPECT_EQ(seen.at("result"), "0x0000") << run.output;
  EXPECT_EQ(seen.at("initiator"), "iqn.2001-05.com.example:up") << run.output;
  EXPECT_EQ(CoreCall("28", kIscsiPort).at("InitiatoriScsiName"), "iqn.2001-05.com.example:up");
}

// A boot save that meets the port's lock held by another change (a save that waits in the
// library) is told as a busy port, in Java and through qvucore-call, never as a server that may
// not run; the save that held the lock ends well.
TEST_F(JniChain, ABootSaveThatMeetsAnotherChangeSaysThePortIsBusy) {
  // The server again, its library holding each boot save for 3 s: the host's description beside
  // its images (linked), with the delay added.
  std::ifstream in(host_->run.host.hostXml());
  std::string xml{std::istreambuf_iterator<char>(in), {}};
  xml.insert(xml.rfind("</host>"), "  <script><delay call=\"HxapiSetIscsiCfg\" times=\"3\" ms=\"3000\"/></script>\n");
  const fs::path folder = dir_.path() / "scripted-host";
  fs::create_directories(folder);
  fs::create_symlink(fs::path(host_->run.host.hostXml()).parent_path() / "images", folder / "images");
  const fs::path scripted = folder / "host.xml";
  std::ofstream(scripted) << xml;
  host_->server.reset();
  qvue2e::SimHost slow = host_->run.host;
  slow.xml = scripted.string();
  host_->server = std::make_unique<qvue2e::CimServer>(slow, host_->run.cimSocket);
  ASSERT_TRUE(host_->server->ready()) << host_->server->log();

  const std::string coreCall = std::string(QVU_BINARY_DIR) + "/bin/qvucore-call";
  std::string record = qvue2e::RunProgram(dir_, host_->run, {coreCall, "-show-secrets", "20", kBootPort}).output;
  ASSERT_NE(record.find("result=0x0000"), std::string::npos) << record;
  record.erase(record.find("result="));
  qvue2e::QvucliRun save = host_->run;
  save.input = record;
  const fs::path waiting = host_->root / "var/lib/hxsim/delayed.calls";
  const auto waits = [&] {
    std::ifstream calls(waiting);
    return std::count(std::istreambuf_iterator<char>(calls), {}, '\n');
  };
  const std::string busy = "The port is busy with another change; nothing was changed.";
  // The boot dialogue's answers, ending in its save.
  qvue2e::QvucliRun dialogue = host_->run;
  dialogue.input =
      "n\ny\n7\n5\n192.168.50.46\n255.255.255.0\n192.168.50.254\niqn.1994-05.com.redhat:qvu-sim-01\n"
      "boot-initiator\ninit-secret-01\ny\n192.168.50.11\n3260\n1\niqn.2001-05.com.example:storage.array10\n"
      "boot-target\ntarget-secret-2\nn\ny\nn\ny\n";
  const struct {
    const char* face;
    std::function<void()> meet;
  } faces[] = {
      {"qvucli", [&] {
         const RunResult run = qvue2e::RunQvucli(dir_, dialogue, {"-iscsi", kBootPort, "-setbootconfig"});
         EXPECT_EQ(run.exitStatus, 3) << run.output;
         EXPECT_NE(run.output.find("Message: " + busy + "\nDetails: [ServiceAPI request HxapiSetIscsiCfg (149) answered 2006"),
                   std::string::npos)
             << run.output;
         EXPECT_NE(run.output.find("Action: Try again when the other change has ended."), std::string::npos) << run.output;
       }},
      {"qvucore-call", [&] {
         const RunResult run = qvue2e::RunProgram(dir_, save, {coreCall, "21", kBootPort, "-"});
         EXPECT_EQ(run.exitStatus, 1) << run.output;
         EXPECT_NE(run.output.find("error.code=0x1005\nerror.message=" + busy), std::string::npos) << run.output;
         EXPECT_NE(run.output.find("error.detail=ServiceAPI request HxapiSetIscsiCfg (149) answered 2006"),
                   std::string::npos)
             << run.output;
       }},
      {"Java", [&] {
         const RunResult run = Driver(QVU_JNI_JAR, {"refusal", "what=bootsave", "port=" + kBootPort});
         ExpectClean(run);
         const auto seen = Observed(run.output);
         EXPECT_EQ(seen.at("result"), "0x1005") << run.output;
         EXPECT_EQ(seen.at("message"), busy) << run.output;
         EXPECT_EQ(seen.at("action"), "Try again when the other change has ended.") << run.output;
       }},
  };
  for (const auto& f : faces) {
    SCOPED_TRACE(f.face);
    const auto before = waits();
    auto holder = std::async(std::launch::async, [&] { return qvue2e::RunProgram(dir_, save, {coreCall, "21", kBootPort, "-"}); });
    for (int i = 0; i < 500 && waits() == before; ++i) ::usleep(10000);
    ASSERT_GT(waits(), before) << "the first save never reached the library";
    f.meet();
    const RunResult held = holder.get();
    EXPECT_EQ(held.exitStatus, 0) << held.output;
  }
}

// On the minimal host the FCoE function has no FC host: the provider answers its statistics
// request with "nothing of the port", and every face says the port has nothing to report (never
// that the server may not run).
TEST_F(JniChain, StatisticsOfAPortWithoutAnFcHostSayItHasNothingToReport) {
  const qvue2e::WorkDir other;
  const qvue2e::PrivateHost minimal(other, "minimal");
  ASSERT_TRUE(minimal.server->ready()) << minimal.server->log();
  const std::string port = "20:00:02:A7:C3:0A:00:12";
  const std::string nothing = "The port has nothing to report.";

  const RunResult cli = qvue2e::RunQvucli(other, minimal.run, {"-fcoe", port, "-portstat"});
  EXPECT_EQ(cli.exitStatus, 3) << cli.output;
  EXPECT_NE(cli.output.find("Message: " + nothing + "\nDetails: [ServiceAPI request GetFCoEDeviceStats (158) answered 2006"),
            std::string::npos)
      << cli.output;
  EXPECT_EQ(cli.output.find("Make sure the CIM server"), std::string::npos) << cli.output;

  // The core's operation 36 as a front end calls it: 0x1006.
  const RunResult call =
      qvue2e::RunProgram(other, minimal.run, {std::string(QVU_BINARY_DIR) + "/tests/fcoe_chain_probe", port, "36"});
  EXPECT_NE(call.output.find("\n36 4102\n"), std::string::npos) << call.output;

  std::vector<std::string> argv = JavaArgv(QVU_JNI_JAR, QVU_CORE_LIBRARY);
  argv.insert(argv.end(), {"refusal", "what=fcoestats", "port=" + port});
  const RunResult java = qvue2e::RunProgram(other, minimal.run, argv);
  ExpectClean(java);
  EXPECT_EQ(Observed(java.output).at("code"), "0x1006") << java.output;
  EXPECT_EQ(Observed(java.output).at("message"), nothing) << java.output;
}

TEST_F(JniChain, TextsArriveWholeInJava) {
  // A Japanese message for an unknown port, and an initiator name with e-acute, a character
  // above U+FFFF and a byte that is no UTF-8.
  const fs::path table = dir_.path() / "localization_jp.xml";
  std::ifstream in(table);
  std::string xml{std::istreambuf_iterator<char>(in), {}};
  const std::string entry = "id=\"0x8005\" message=\"";
  const size_t at = xml.find(entry);
  ASSERT_NE(at, std::string::npos);
  const size_t text = at + entry.size();
  xml.replace(text, xml.find('"', text) - text, "\xE3\x83\x9D\xE3\x83\xBC\xE3\x83\x88\xE4\xB8\x8D\xE6\x98\x8E");
  std::ofstream(table, std::ios::trunc) << xml;
  std::ofstream(host_->root / "etc/iscsi/initiatorname.iscsi")
      << "InitiatorName=iqn.2026-12.com.example:caf\xC3\xA9-\xF0\x9F\x98\x80-\xFF\n";

  const RunResult run = Driver(QVU_JNI_JAR, {"texts", "language=jp"});
  ExpectClean(run);
  const auto seen = Observed(run.output);
  EXPECT_EQ(seen.at("message"), "\\u30DD\\u30FC\\u30C8\\u4E0D\\u660E");
  EXPECT_EQ(seen.at("initiator"), "iqn.2026-12.com.example:caf\\u00E9-\\uD83D\\uDE00-\\uFFFD");
}

TEST_F(JniChain, MismatchedClassesRaiseJavaErrorsWithoutAWrite) {
  // The fixtures without one class, behind classes that lack a field.
  const fs::path classes = dir_.path() / "classes";
  fs::copy(QVU_JNI_CLASSES, classes, fs::copy_options::recursive);
  fs::remove(classes / "com/qvu/ial/MaintenanceDTO.class");
  const auto bootBefore = CoreCall("20", kIscsiPort);
  const RunResult run = Driver(std::string(QVU_JNI_MISMATCH_JAR) + ":" + classes.string(),
                               {"mismatch", "iscsiPort=" + kIscsiPort, "fcoePort=" + kFCoEPort,
                                "host=" + Xpath("string(//system/@hostname)")});
  ExpectClean(run);
  EXPECT_EQ(CoreCall("20", kIscsiPort), bootBefore);
}

}  // namespace
