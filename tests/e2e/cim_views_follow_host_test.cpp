// The CIM views follow what the host holds, whichever face changed it: sessions that qvucli
// starts and ends, boot blocks written through the core, node records that qvucli removes, and
// the iface a completed configuration job changed. The server's enumerations and methods, asked
// over its socket, show each change at the next call, without a restart of the server.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "platform/cimclient/cim_client.h"
#include "tests/e2e/e2e_harness.h"
#include "tests/e2e/cim_view.h"
#include "tests/e2e/real_iscsiadm.h"

namespace cim_views_follow_host {
namespace {

const std::string kNs = "root/zezudevar";
const std::string kMac = "02:A7:C3:5A:31:11";
const std::string kArray1 = "iqn.2001-05.com.example:storage.array1";
const std::string kArray10 = "iqn.2001-05.com.example:storage.array10";

// A path as one text, references spelt out, so that a session's number shows in every view of it.
std::string PathText(const cim::ObjectPath& path) {
  std::string text = path.className + "{";
  for (const cim::KeyBinding& key : path.keys) {
    text += key.name + "=";
    for (const cim::Scalar& s : key.value.elements)
      text += s.ref ? PathText(*s.ref) : s.str.empty() ? std::to_string(s.u) : s.str;
    text += ";";
  }
  return text + "}";
}

class CimViews : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!qvue2e::CanIsolate()) GTEST_SKIP() << "needs the right to create mount namespaces";
    host_ = std::make_unique<qvue2e::PrivateHost>(dir_, "default");
    ASSERT_TRUE(host_->server->ready()) << host_->server->log();
    client_.ConnectLocal(host_->run.cimSocket);
  }

  void Qvucli(const std::vector<std::string>& args, const std::string& input = "") {
    qvue2e::QvucliRun how = host_->run;
    how.input = input;
    const qvue2e::RunResult run = qvue2e::RunQvucli(dir_, how, args);
    ASSERT_EQ(run.exitStatus, 0) << run.output;
  }

  // The value of `key` in the record of `target` through 192.168.50.11, as the real tool shows it.
  std::string Shown(const std::string& target, const std::string& key) {
    return qvue2e::RealRecordValue(host_->root.string(), target, "192.168.50.11:3260", key);
  }

  std::set<std::string> Paths(const std::string& cls) {
    std::set<std::string> paths;
    for (const cim::ObjectPath& p : client_.EnumerateInstanceNames(kNs, cls)) paths.insert(PathText(p));
    return paths;
  }

  // The classes of the session views: for each, its instances that name the session with this
  // number (by the session, its connection, its initiator endpoint or its statistics).
  std::map<std::string, std::set<std::string>> ViewsOfSession(const std::string& id) {
    const std::string names[] = {"QARN_iSCSISession{InstanceID=" + id + ";}", "vyx2i_eth4i" + id + ";",
                                 "CIM_iSCSIConnection{InstanceID=000000000000000" + id + ";}",
                                 "iSCSISessionStatistics_" + id + ";"};
    std::map<std::string, std::set<std::string>> found;
    for (const char* cls : {"QARN_iSCSISession", "CIM_iSCSIConnection", "QARN_iSCSIInitiatorProtocolEndpoint",
                            "CIM_BindsTo", "CIM_EndpointOfNetworkPipe", "CIM_NetworkPipeComposition",
                            "CIM_SCSIInitiatorTargetLogicalUnitPath", "CIM_iSCSISessionStatistics"}) {
      auto& of = found[cls];
      for (const std::string& p : Paths(cls))
        if (std::any_of(std::begin(names), std::end(names), [&](const std::string& n) { return p.find(n) != p.npos; }))
          of.insert(p);
    }
    return found;
  }

  // qvucore-call OP PORT ARGS... with `input` as FIELD=VALUE lines on standard input.
  qvue2e::RunResult CoreCall(std::vector<std::string> args, const std::string& input = "") {
    qvue2e::QvucliRun how = host_->run;
    how.input = input;
    args.insert(args.begin(), std::string(QVU_BINARY_DIR) + "/bin/qvucore-call");
    return qvue2e::RunProgram(dir_, how, args);
  }

  // A method of the iSCSI configuration service: its return value and output arguments.
  std::pair<std::uint64_t, std::map<std::string, cim::Value>> Service(const std::string& method,
                                                                      const std::vector<cim::ParamValue>& in) {
    std::vector<cim::ParamValue> out;
    const cim::Value ret =
        client_.InvokeMethod(kNs, qvue2e::CimService(client_, "QARN_iSCSIConfigurationService"), method, in, out);
    std::map<std::string, cim::Value> named;
    for (const cim::ParamValue& p : out) named[p.name] = p.value;
    return {ret.isNull || ret.elements.empty() ? ~0ull : ret.elements[0].u, named};
  }

  // The stand-in iscsiadm's calls that delete records.
  std::string DeleteCalls() {
    std::ifstream in(host_->root / "var/log/hxsim/iscsiadm.calls");
    std::string deletes;
    for (std::string line; std::getline(in, line);)
      if (line.find("-o delete") != std::string::npos) deletes += line + "\n";
    return deletes;
  }

  qvue2e::WorkDir dir_;
  std::unique_ptr<qvue2e::PrivateHost> host_;
  cimclient::Client client_;
};

const std::string kBootPort = "02:A7:C3:5A:31:15";  // port 2: no session, its iface at 0.0.0.0
const std::string kBootSettings = "ISCSIBootSettingData:5:0:1:vyx2i_eth5";

// A boot block written through the core (op 21, as the Java bridge and -setbootconfig send it)
// shows in the boot setting view at the next enumeration.
TEST_F(CimViews, BootBlockWrittenThroughTheCore) {
  EXPECT_EQ(qvue2e::CimColumn(client_, "QARN_iSCSIBootSettingData", "LinkUpDelay").at(kBootSettings), "4");
  const qvue2e::RunResult read = CoreCall({"-show-secrets", "20", kBootPort});
  ASSERT_EQ(read.exitStatus, 0) << read.output;
  std::string fields = std::regex_replace(read.output, std::regex("(^|\n)result[^\n]*"), "");
  fields = std::regex_replace(fields, std::regex("LinkUpDelay=[0-9]*"), "LinkUpDelay=8");
  const qvue2e::RunResult write = CoreCall({"21", kBootPort, "-"}, fields);
  ASSERT_EQ(write.exitStatus, 0) << write.output;
  EXPECT_EQ(qvue2e::CimColumn(client_, "QARN_iSCSIBootSettingData", "LinkUpDelay").at(kBootSettings), "8");
}

// What the adapters keep in themselves (here the boot blocks, whose views the provider builds
// once and keeps) shows in no file the provider could watch: a real host's adapter holds it, and
// the simulated library's state folder is not looked at. Each write, through a core operation (as
// the Java bridge sends it) and through qvucli's dialogue, reaches the adapter by a request that
// marks the model, and shows in the CIM view at the next call, the views having been read first.
TEST_F(CimViews, AdapterWritesOfEveryFaceShowAtTheNextCall) {
  // A core operation's record with one field changed, written back through the core.
  const auto rewrite = [&](const std::string& readOp, const std::string& writeOp, const std::string& port,
                           const std::string& field, const std::string& value) {
    const qvue2e::RunResult read = CoreCall({"-show-secrets", readOp, port});
    ASSERT_EQ(read.exitStatus, 0) << read.output;
    std::string fields = std::regex_replace(read.output, std::regex("(^|\n)result[^\n]*"), "");
    const std::regex line("(^|\n)" + field + "=[^\n]*");
    ASSERT_TRUE(std::regex_search(fields, line)) << fields;
    fields = std::regex_replace(fields, line, "$1" + field + "=" + value);
    const qvue2e::RunResult write = CoreCall({writeOp, port, "-"}, fields);
    ASSERT_EQ(write.exitStatus, 0) << write.output;
  };
  const std::string fcoePort = "20:00:02:A7:C3:5A:31:12";
  struct Row {
    std::string what, cls, property, instance, after;
    std::function<void()> write;
  };
  const std::vector<Row> rows = {
      {"iSCSI boot block through the core", "QARN_iSCSIBootSettingData", "LinkUpDelay", kBootSettings, "9",
       [&] { rewrite("20", "21", kBootPort, "LinkUpDelay", "9"); }},
      {"FCoE boot block through the core", "QARN_FCoEBootSettingData", "LinkUpDelay",
       "FCOEBootSettingData:5:0:0:vyx2fc_eth4", "7",
       [&] {
         // Boot on, not as the first disk, 3 fabric retries, a link-up delay of 7 s, 6 LUN retries,
         // one target and LUN.
         qvue2e::QvucliRun how = host_->run;
         how.input = "y\nn\n3\n7\n6\n50:2A:7D:20:3B:A0:12:34\n1\ny\nn\n";
         const qvue2e::RunResult run = qvue2e::RunQvucli(dir_, how, {"-fcoe", fcoePort, "-setbootconfig"});
         ASSERT_EQ(run.exitStatus, 0) << run.output;
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const auto before = qvue2e::CimColumn(client_, row.cls, row.property);
    ASSERT_TRUE(before.count(row.instance)) << ::testing::PrintToString(before);
    ASSERT_NE(before.at(row.instance), row.after);
    row.write();
    EXPECT_EQ(qvue2e::CimColumn(client_, row.cls, row.property).at(row.instance), row.after);
  }
}

// An MTU set through the core (op 3, as qvucli's settings import and the Java bridge send it) goes
// to the port's network interface (the ifconfig the provider runs), and the host keeps that one
// MTU: the interface, the port controller's view and the core's port information all show it at
// the next call.
TEST_F(CimViews, AnMtuSetThroughTheCoreShowsInEveryView) {
  const auto l2Mtu = [&] {
    const auto mtus = qvue2e::CimColumn(client_, "QARN_PortController", "Mtu", "DeviceID");
    const auto it = mtus.find("5:0:0:vyx2nd");
    return it == mtus.end() ? std::string("none") : it->second;
  };
  ASSERT_EQ(l2Mtu(), "9000");
  const qvue2e::RunResult read = CoreCall({"2", kMac});
  ASSERT_EQ(read.exitStatus, 0) << read.output;
  // The port's own TCP/IP values, its frame size changed.
  std::string fields = "MaxFrameSize=4000\n";
  std::istringstream lines(read.output);
  for (std::string line; std::getline(lines, line);)
    for (const char* kept : {"DHCPEnabled", "IPAddress", "SubnetMask", "Gateway", "VlanEnabled", "VlanID",
                             "VlanPriority", "DHCPEnabledIpv6", "StaticIpv6", "StaticPrefixlen", "GatewayIpv6"})
      if (line.rfind(std::string(kept) + "=", 0) == 0) fields += line + "\n";
  const qvue2e::RunResult write = CoreCall({"3", kMac, "-"}, fields);
  ASSERT_EQ(write.exitStatus, 0) << write.output << fields;
  std::ifstream sysfs(host_->root / "sys/class/net/eth4/mtu");
  std::string mtu;
  std::getline(sysfs, mtu);
  EXPECT_EQ(mtu, "4000");
  EXPECT_EQ(l2Mtu(), "4000");
  const qvue2e::RunResult again = CoreCall({"2", kMac});
  EXPECT_NE(again.output.find("MaxFrameSize=4000\n"), std::string::npos) << again.output;
}

// A static target added through CIM and removed by qvucli is gone from the target view, and its
// removal through CIM then answers as for a target never added, sending nothing to open-iscsi.
TEST_F(CimViews, StaticTargetRemovedByQvucli) {
  const std::string name = "iqn.2001-05.com.example:storage.views";
  const auto added = Service("AddStaticTarget", {{"TargetName", cim::Value::FromString(name)},
                                                 {"TargetAlias", cim::Value::FromString("v")},
                                                 {"Address", cim::Value::FromString("192.168.50.21")},
                                                 {"Socket", cim::Value::FromUnsigned(cim::Type::Uint32, 3260)}});
  ASSERT_EQ(added.first, 0u);
  const auto listed = [&] {
    for (const std::string& p : Paths("QARN_iSCSITargetProtocolEndpoint"))
      if (p.find(name) != std::string::npos) return true;
    return false;
  };
  EXPECT_TRUE(listed());
  Qvucli({"-iscsi", kMac, "-target", "-remove", name});
  EXPECT_FALSE(listed());
  const std::string deletes = DeleteCalls();
  EXPECT_EQ(Service("RemoveStaticTarget", {{"TargetName", cim::Value::FromString(name)}}).first, 3u);
  EXPECT_EQ(DeleteCalls(), deletes);
}

// A login asking for no data digest leaves none in the record, as open-iscsi's own iscsiadm
// reads it, whatever an earlier login wrote: on the default host (a Red Hat distribution) a core
// login with the digest (qvucli -dd) and its logout, then a persistent login without it, through
// qvucli and through the CIM service's LoginTarget.
TEST_F(CimViews, LoginWithoutDataDigestLeavesNoneInTheRecord) {
  const std::string secure = "iqn.2001-05.com.example:storage.secure", chap = "qvu-initiator\nsim-target-chap1\n";
  const std::vector<std::string> login = {"-iscsi", kMac, "-target", "-login", secure, "192.168.50.11", "3260",
                                          "-oneWayCHAP"};
  const auto shown = [&](const std::string& key) { return Shown(secure, key); };
  const auto b = [](const char* name, bool value) { return cim::ParamValue{name, cim::Value::FromBool(value)}; };
  const auto s = [](const char* name, const std::string& value) { return cim::ParamValue{name, cim::Value::FromString(value)}; };
  const struct {
    const char* road;
    std::function<void()> login;
  } roads[] = {
      {"qvucli without -dd", [&] { Qvucli(login, chap); }},
      {"CIM LoginTarget", [&] {
         const auto done = Service(
             "LoginTarget",
             {{"Initiator", qvue2e::CimReference("QARN_SCSIProtocolController", "DeviceID", "5:0:0:vyx2i_eth4")},
              {"TargetPortal", qvue2e::CimReference("CIM_TCPProtocolEndpoint", "Name", "192.168.50.11_3260")},
              {"AuthType", cim::Value::FromUnsigned(cim::Type::Uint8, 1)}, b("UseHeaderDigest", false),
              b("UseDataDigest", false), b("EnableMPIO", false), b("Persist", true), s("Username", "qvu-initiator"),
              s("Password", "sim-target-chap1"), s("ifaceFileName", "vyx2i.02:a7:c3:5a:31:11_0")});
         EXPECT_EQ(done.first, 0u);
       }},
  };
  for (const auto& road : roads) {
    SCOPED_TRACE(road.road);
    std::vector<std::string> withDigest = login;
    withDigest.push_back("-dd");
    Qvucli(withDigest, chap);
    ASSERT_EQ(shown("node.conn[0].iscsi.DataDigest"), "CRC32C");
    Qvucli({"-iscsi", kMac, "-target", "-logout", secure, "0"});
    road.login();
    EXPECT_EQ(shown("node.conn[0].iscsi.DataDigest"), "None");
    EXPECT_EQ(shown("node.startup"), "automatic");
    Qvucli({"-iscsi", kMac, "-target", "-logout", secure, "0"});
  }
}

// A further session of a target already logged in (Multipath, qvucli's default) opens over the
// record with what this login asked for written first, as the first login does: after a login
// with a data digest, one without leaves the digest off in the record for the new session, or
// is refused, the record as it was. A second CIM LoginTarget of the same record never answers
// success without the digest it asked for.
TEST_F(CimViews, FurtherSessionTakesTheLoginsSettings) {
  const std::string secure = "iqn.2001-05.com.example:storage.secure", chap = "qvu-initiator\nsim-target-chap1\n";
  const std::vector<std::string> login = {"-iscsi", kMac, "-target", "-login", secure, "192.168.50.11", "3260",
                                          "-oneWayCHAP"};
  // Sessions of the host's other targets stay as they are: the count grows with this target's.
  const auto sessions = [&] { return Paths("QARN_iSCSISession").size(); };
  std::vector<std::string> withDigest = login;
  withDigest.push_back("-dd");
  Qvucli(withDigest, chap);
  ASSERT_EQ(Shown(secure, "node.conn[0].iscsi.DataDigest"), "CRC32C");
  const size_t first = sessions();
  Qvucli(login, chap);
  EXPECT_EQ(Shown(secure, "node.conn[0].iscsi.DataDigest"), "None");
  EXPECT_EQ(Shown(secure, "node.session.auth.authmethod"), "CHAP");
  EXPECT_EQ(sessions(), first + 1);
  // A login with a wrong secret opens no further session, says so and leaves the record as it was.
  qvue2e::QvucliRun how = host_->run;
  how.input = "qvu-initiator\nwrong-secret-99\n";
  EXPECT_NE(qvue2e::RunQvucli(dir_, how, withDigest).exitStatus, 0);
  EXPECT_EQ(sessions(), first + 1);
  EXPECT_EQ(Shown(secure, "node.conn[0].iscsi.DataDigest"), "None");
  EXPECT_EQ(qvue2e::RealIscsiadm(host_->root.string(), "-m node -T " + secure + " -p 192.168.50.11:3260 -o show -S")
                .find("node.session.auth.password = sim-target-chap1\n") != std::string::npos,
            true);

  const auto b = [](const char* name, bool value) { return cim::ParamValue{name, cim::Value::FromBool(value)}; };
  const auto done = Service(
      "LoginTarget",
      {{"Initiator", qvue2e::CimReference("QARN_SCSIProtocolController", "DeviceID", "5:0:0:vyx2i_eth4")},
       {"TargetPortal", qvue2e::CimReference("CIM_TCPProtocolEndpoint", "Name", "192.168.50.11_3260")},
       {"AuthType", cim::Value::FromUnsigned(cim::Type::Uint8, 1)}, b("UseHeaderDigest", true),
       b("UseDataDigest", false), b("EnableMPIO", true), b("Persist", true),
       {"Username", cim::Value::FromString("qvu-initiator")}, {"Password", cim::Value::FromString("sim-target-chap1")},
       {"ifaceFileName", cim::Value::FromString("vyx2i.02:a7:c3:5a:31:11_0")}});
  EXPECT_EQ(Shown(secure, "node.conn[0].iscsi.HeaderDigest"), done.first == 0 ? "CRC32C" : "None") << done.first;
}

// An iface address that SetGeneralConfiguration changes shows, once its job has completed, in
// GetGeneralConfiguration, the IP endpoints and qvucli's -portinfo at the next call.
TEST_F(CimViews, CompletedConfigurationJobShowsAtOnce) {
  const cim::Value device = qvue2e::CimReference("QARN_PortController", "DeviceID", "5:0:1:vyx2i_eth5");
  // The configuration is an embedded instance, its ifaces embedded instances inside it.
  const auto configuration = [&] {
    const auto got = Service("GetGeneralConfiguration", {{"iSCSIDevice", device}});
    EXPECT_EQ(got.first, 0u);
    const auto value = got.second.find("CurrentConfiguration");
    return value == got.second.end() ? cim::Value() : value->second;
  };
  const cim::Value before = configuration();
  ASSERT_EQ(before.type, cim::Type::Instance) << qvue2e::CimText(before);
  // The port's one iface (by DHCP): a static address and mask given, the iface marked as changed.
  const auto property = [](cim::Instance& inst, const std::string& name) -> cim::Property* {
    for (cim::Property& p : inst.properties)
      if (p.name == name) return &p;
    return nullptr;
  };
  cim::Instance wanted = *before.elements.at(0).inst;
  cim::Property* ifaces = property(wanted, "iSCSIFileInfo");
  ASSERT_TRUE(ifaces && ifaces->value.type == cim::Type::Instance && ifaces->value.elements.size() == 1)
      << qvue2e::CimText(before);
  cim::Instance& iface = *ifaces->value.elements[0].inst;
  for (const auto& [name, value] :
       {std::pair<std::string, cim::Value>{"IPCategory", cim::Value::FromUnsigned(cim::Type::Uint32, 2)},
        {"IPv4Address", cim::Value::FromString("192.168.50.49")},
        {"IPv4SubnetMask", cim::Value::FromString("255.255.255.0")},
        {"ModifiedState", cim::Value::FromUnsigned(cim::Type::Uint32, 1)}}) {
    cim::Property* p = property(iface, name);
    ASSERT_TRUE(p) << name;
    p->value = value;
  }
  const auto set = Service("SetGeneralConfiguration",
                           {{"iSCSIDevice", device},
                            {"ConfigToBeApplied", cim::Value::FromInstance(wanted)},
                            {"Options", [] {
                               cim::Value v = cim::Value::FromUnsigned(cim::Type::Uint16, 1);
                               v.isArray = true;
                               return v;
                             }()}});
  ASSERT_EQ(set.first, 4096u) << cimxml::InstanceText(wanted);
  // Waits for the job's end as a client does, by asking for its state.
  const std::string job = qvue2e::CimText(set.second.at("Job").elements.at(0).ref->keys.at(0).value);
  std::string state;
  for (int tries = 0; tries < 600 && state != "7" && state != "10"; ++tries) {
    state = qvue2e::CimColumn(client_, "CIM_ConcreteJob", "JobState")[job];
    if (state != "7") std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_EQ(state, "7");
  EXPECT_NE(qvue2e::CimText(configuration()).find("192.168.50.49"), std::string::npos);
  const std::vector<std::string> addresses = qvue2e::CimValues(client_, "CIM_IPProtocolEndpoint", "IPv4Address");
  EXPECT_NE(std::find(addresses.begin(), addresses.end(), "192.168.50.49"), addresses.end());
  const qvue2e::RunResult info = qvue2e::RunQvucli(dir_, host_->run, {"-iscsi", kBootPort, "-portinfo"});
  EXPECT_NE(info.output.find("IP Address                        : 192.168.50.49\n"), std::string::npos)
      << info.output;
}

TEST_F(CimViews, FollowSessionsThatQvucliStartsAndEnds) {
  EXPECT_EQ(Paths("QARN_iSCSISession"),
            (std::set<std::string>{"QARN_iSCSISession{InstanceID=1;}", "QARN_iSCSISession{InstanceID=2;}"}));
  for (const auto& [cls, views] : ViewsOfSession("1")) EXPECT_FALSE(views.empty()) << cls;

  // A login through a portal that qvucli adds: the new session takes number 3, and every view
  // shows it.
  Qvucli({"-iscsi", kMac, "-portal", "-add", "192.168.50.10"});
  Qvucli({"-iscsi", kMac, "-target", "-login", kArray10, "192.168.50.10"});
  for (const auto& [cls, views] : ViewsOfSession("3")) EXPECT_FALSE(views.empty()) << cls;

  // array1's session (the port's first) ends: no view lists it any more.
  Qvucli({"-iscsi", kMac, "-target", "-logout", kArray1, "0"});
  EXPECT_EQ(Paths("QARN_iSCSISession"),
            (std::set<std::string>{"QARN_iSCSISession{InstanceID=2;}", "QARN_iSCSISession{InstanceID=3;}"}));
  for (const auto& [cls, views] : ViewsOfSession("1")) EXPECT_TRUE(views.empty()) << cls << ": " << *views.begin();
}

// RemoveDiscoveryPortalGroup of the portal array1 is logged in through: deleting its records
// would log the session out, so the portal stays whole and is refused. Every view still shows
// the session, the records are byte for byte as they were, and qvucli still lists the target.
TEST_F(CimViews, PortalRemovalNeverHidesASession) {
  const std::string before = qvue2e::IscsiRecords(host_->root);
  cim::ObjectPath group;
  group.nameSpace = kNs;
  group.className = "QARN_iSCSIDiscoveryPortalGroup";
  group.keys.push_back({"InstanceID", cim::Value::FromString("5:0:0:vyx2i_eth4_192.168.50.10_3260")});
  EXPECT_EQ(Service("RemoveDiscoveryPortalGroup", {{"DiscoveryPortal", cim::Value::FromReference(group)}}).first, 3u);
  EXPECT_EQ(qvue2e::IscsiRecords(host_->root), before);
  for (const auto& [cls, views] : ViewsOfSession("1")) EXPECT_FALSE(views.empty()) << cls;
  const qvue2e::RunResult active = qvue2e::RunQvucli(dir_, host_->run, {"-iscsi", kMac, "-target", "-listactive"});
  EXPECT_NE(active.output.find(kArray1), std::string::npos) << active.output;
}

}  // namespace
}  // namespace cim_views_follow_host
