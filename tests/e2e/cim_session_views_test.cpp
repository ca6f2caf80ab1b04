// The CIM views built from open-iscsi's sessions follow sessions that qvucli starts and ends
// (iscsiadm run outside the CIM server): the server's enumerations, asked over its socket, list
// a new session and no longer list an ended one, without a restart of the server.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>

#include "platform/cimclient/cim_client.h"
#include "tests/e2e/e2e_harness.h"

namespace cim_session_views {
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

class CimSessionViews : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!qvue2e::CanIsolate()) GTEST_SKIP() << "needs the right to create mount namespaces";
    host_ = std::make_unique<qvue2e::PrivateHost>(dir_, "default");
    ASSERT_TRUE(host_->server->ready()) << host_->server->log();
    client_.ConnectLocal(host_->run.cimSocket);
  }

  void Qvucli(const std::vector<std::string>& args) {
    const qvue2e::RunResult run = qvue2e::RunQvucli(dir_, host_->run, args);
    ASSERT_EQ(run.exitStatus, 0) << run.output;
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

  qvue2e::WorkDir dir_;
  std::unique_ptr<qvue2e::PrivateHost> host_;
  cimclient::Client client_;
};

TEST_F(CimSessionViews, FollowSessionsThatQvucliStartsAndEnds) {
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
TEST_F(CimSessionViews, PortalRemovalNeverHidesASession) {
  const std::string before = qvue2e::IscsiRecords(host_->root);
  const std::vector<cim::ObjectPath> services = client_.EnumerateInstanceNames(kNs, "QARN_iSCSIConfigurationService");
  ASSERT_FALSE(services.empty());
  cim::ObjectPath group;
  group.nameSpace = kNs;
  group.className = "QARN_iSCSIDiscoveryPortalGroup";
  group.keys.push_back({"InstanceID", cim::Value::FromString("5:0:0:vyx2i_eth4_192.168.50.10_3260")});
  std::vector<cim::ParamValue> out;
  const cim::Value answer = client_.InvokeMethod(kNs, services.front(), "RemoveDiscoveryPortalGroup",
                                                 {{"DiscoveryPortal", cim::Value::FromReference(group)}}, out);
  ASSERT_FALSE(answer.isNull);
  EXPECT_EQ(answer.elements.at(0).u, 3u);
  EXPECT_EQ(qvue2e::IscsiRecords(host_->root), before);
  for (const auto& [cls, views] : ViewsOfSession("1")) EXPECT_FALSE(views.empty()) << cls;
  const qvue2e::RunResult active = qvue2e::RunQvucli(dir_, host_->run, {"-iscsi", kMac, "-target", "-listactive"});
  EXPECT_NE(active.output.find(kArray1), std::string::npos) << active.output;
}

}  // namespace
}  // namespace cim_session_views
