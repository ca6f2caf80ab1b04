// A login that opens no session leaves the target's node record as it found it, on every road
// that logs in (qvucli and the core's op 11 as Java and -import call it, the CIM service's
// LoginTarget, ServiceAPI request 83), and says so: open-iscsi reads the record at every login,
// the next boot's included, so a wrong secret or a digest written by a refused login would break
// the logins that worked. The record is read back with Debian's iscsiadm; the real server serves
// the provider.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "src/common/text/base64.h"
#include "tests/e2e/cim_view.h"
#include "tests/e2e/real_iscsiadm.h"
#include "tests/e2e/served_host.h"

namespace refused_login_record {
namespace {

const std::string kMac = "02:A7:C3:5A:31:11";
const std::string kSecure = "iqn.2001-05.com.example:storage.secure";
const std::string kPortal = "192.168.50.11:3260";
const std::string kWorkingChap = "qvu-initiator\nsim-target-chap1\n";
const std::string kKept = "The target's record keeps the settings it held before this login.";

class RefusedLogin : public qvue2e::ServedHostTest {
 protected:
  // qvucli -login of the secure target through the port's first portal, with `more` words.
  qvue2e::RunResult Login(const std::vector<std::string>& more, const std::string& input = "") {
    std::vector<std::string> args{"-iscsi", kMac, "-target", "-login", kSecure, "192.168.50.11", "3260"};
    args.insert(args.end(), more.begin(), more.end());
    return Qvucli(args, input);
  }

  void Logout() {
    const qvue2e::RunResult run = Qvucli({"-iscsi", kMac, "-target", "-logout", kSecure, "0"});
    ASSERT_EQ(run.exitStatus, 0) << run.output;
  }

  // The record's value of `key` as the real tool shows it, secrets included.
  std::string Shown(const std::string& key) {
    return qvue2e::RealRecordValue(host_->root.string(), kSecure, kPortal, key, true);
  }

  // qvucore-call 11 on the port with these fields, the secret on standard input, to the portal
  // `address`:3260.
  qvue2e::RunResult CoreLogin(const std::vector<std::string>& fields, const std::string& secret,
                              const std::string& address = "192.168.50.11") {
    qvue2e::QvucliRun how = host_->run;
    how.input = "TargetSecret=" + secret + "\n";
    std::vector<std::string> argv{std::string(QVU_BINARY_DIR) + "/bin/qvucore-call", "11", kMac,
                                  "TargetName=" + kSecure, "PortalIPAddress=" + address, "PortalPortNumber=3260",
                                  "AuthMethod=One-way CHAP", "TargetCHAPName=qvu-initiator", "HeaderDigest=CRC32C"};
    argv.insert(argv.end(), fields.begin(), fields.end());
    argv.push_back("-");
    return qvue2e::RunProgram(dir_, how, argv);
  }

  // The CIM service's LoginTarget of the secure target, persistent, with a header digest.
  std::uint64_t CimLogin(const std::string& password) {
    const auto b = [](const char* name, bool value) { return cim::ParamValue{name, cim::Value::FromBool(value)}; };
    const auto s = [](const char* name, const std::string& value) {
      return cim::ParamValue{name, cim::Value::FromString(value)};
    };
    std::vector<cim::ParamValue> out;
    const cim::Value ret = client_.InvokeMethod(
        qvue2e::kCimNamespace, qvue2e::CimService(client_, "QARN_iSCSIConfigurationService"), "LoginTarget",
        {{"Initiator", qvue2e::CimReference("QARN_SCSIProtocolController", "DeviceID", "5:0:0:vyx2i_eth4")},
         {"TargetPortal", qvue2e::CimReference("CIM_TCPProtocolEndpoint", "Name", "192.168.50.11_3260")},
         {"AuthType", cim::Value::FromUnsigned(cim::Type::Uint8, 1)}, b("UseHeaderDigest", true),
         b("UseDataDigest", false), b("EnableMPIO", false), b("Persist", true), s("Username", "qvu-initiator"),
         s("Password", password), s("ifaceFileName", "vyx2i.02:a7:c3:5a:31:11_0")},
        out);
    return ret.isNull || ret.elements.empty() ? ~0ull : ret.elements[0].u;
  }

  // ServiceAPI request 83 of the same login through the server, as the core's CIM wrapper sends
  // it: the state its job ends in ("7" completed, "10" exception).
  std::string RequestLogin(const std::string& password) {
    const auto b64 = [](const std::string& text) {
      return qvu::Base64Encode(reinterpret_cast<const unsigned char*>(text.data()), text.size());
    };
    std::string v6;
    for (int i = 0; i < 16; ++i) v6 += "<IpV6Address_" + std::to_string(i) + ">0</IpV6Address_" + std::to_string(i) + ">";
    // 192.168.50.11, its octets in network order in memory.
    const std::string portal = "<Portal_OUTPUT><Version>1</Version><IsIpV4>1</IsIpV4><IpV4Address>" +
                               std::to_string(192u | 168u << 8 | 50u << 16 | 11u << 24) + "</IpV4Address>" + v6 +
                               "<PortNumber>3260</PortNumber></Portal_OUTPUT>";
    const std::string options =
        "<LoginOption_OUTPUT><MPIO>0</MPIO><AuthType>1</AuthType><HeaderDigest>1</HeaderDigest><DataDigest>0"
        "</DataDigest><Username>" + b64("qvu-initiator") + "</Username><Password>" + b64(password) +
        "</Password><IfaceFileName>" + b64("vyx2i.02:a7:c3:5a:31:11_0") + "</IfaceFileName></LoginOption_OUTPUT>";
    const std::string document = "<?xml version=\"1.0\"?><LoginIScsiTarget_INPUT><TargetId>" + b64(kSecure) +
                                 "</TargetId><PnpId>" + b64("5:0:0:vyx2i_eth4") + "</PnpId>" + portal + options +
                                 "<IsPersistent>1</IsPersistent></LoginIScsiTarget_INPUT>";
    std::vector<cim::ParamValue> out;
    const cim::Value ret = client_.InvokeMethod(
        qvue2e::kCimNamespace, qvue2e::CimService(client_, "QARN_APIService"), "ServiceAPI",
        {{"Number", cim::Value::FromUnsigned(cim::Type::Uint16, 83)}, {"RequestXML", cim::Value::FromString(document)}},
        out);
    if (ret.isNull || ret.elements.empty() || ret.elements[0].u != 4096) return "no job";
    for (const cim::ParamValue& p : out)
      if (p.name == "Job") return qvue2e::JobEndState(client_, p.value);
    return "no job";
  }
};

// After a login with the working secret and its logout, each road's login with a wrong secret and
// a header digest is refused and leaves every record byte for byte: the working secret, no
// digest, the start modes the working login wrote. A static login over the record (op 11 with
// Manual, as Java may ask) neither makes it afresh nor deletes it. A plain login afterwards still
// logs in with the record's CHAP.
TEST_F(RefusedLogin, EveryRoadLeavesTheWorkingRecord) {
  const struct {
    const char* road;
    std::function<void()> refused;
  } roads[] = {
      {"qvucli -oneWayCHAP -hd",
       [&] {
         const qvue2e::RunResult run = Login({"-oneWayCHAP", "-hd"}, "qvu-initiator\nwrong-secret-xx\n");
         EXPECT_EQ(run.exitStatus, 3) << run.output;
         EXPECT_NE(run.output.find("The login to the target failed."), std::string::npos) << run.output;
         EXPECT_NE(run.output.find("(authentication One-way CHAP) at portal"), std::string::npos) << run.output;
         EXPECT_NE(run.output.find("authorization failed (check the CHAP name and secret) (exit status 24). " + kKept),
                   std::string::npos)
             << run.output;
       }},
      {"qvucore-call 11 (Java, -import)",
       [&] {
         const qvue2e::RunResult run = CoreLogin({"Manual=0"}, "wrong-secret-xx");
         EXPECT_NE(run.output.find("result=0x9010"), std::string::npos) << run.output;
       }},
      {"CIM LoginTarget, AuthType 1, Persist", [&] { EXPECT_EQ(CimLogin("wrong-secret-xx"), 3u); }},
      {"ServiceAPI request 83, persistent", [&] { EXPECT_EQ(RequestLogin("wrong-secret-xx"), "10"); }},
      {"qvucore-call 11 with Manual over the record",
       [&] {
         const qvue2e::RunResult run = CoreLogin({"Manual=1"}, "wrong-secret-xx");
         EXPECT_NE(run.output.find("result=0x9010"), std::string::npos) << run.output;
       }},
  };
  for (const auto& road : roads) {
    SCOPED_TRACE(road.road);
    const qvue2e::RunResult working = Login({"-oneWayCHAP"}, kWorkingChap);
    ASSERT_EQ(working.exitStatus, 0) << working.output;
    Logout();
    const std::string records = qvue2e::IscsiRecords(host_->root);
    ASSERT_EQ(Shown("node.session.auth.password"), "sim-target-chap1");
    ASSERT_EQ(Shown("node.startup"), "automatic");
    road.refused();
    EXPECT_TRUE(qvue2e::IscsiRecords(host_->root) == records) << "the host's records changed";
    EXPECT_EQ(Shown("node.session.auth.password"), "sim-target-chap1");
    EXPECT_EQ(Shown("node.conn[0].iscsi.HeaderDigest"), "None");
    EXPECT_EQ(Shown("node.startup"), "automatic");
    const qvue2e::RunResult plain = Login({});
    EXPECT_EQ(plain.exitStatus, 0) << plain.output;
    if (plain.exitStatus == 0) Logout();
  }
}

// A plain login refused while the record holds CHAP (a secret the target no longer takes, set
// with the administrator's own iscsiadm) says that it tried the record's CHAP, and leaves it.
TEST_F(RefusedLogin, PlainLoginTellsTheRecordsChap) {
  const qvu::ProcessResult set = qvue2e::RealIscsiadmRun(
      host_->root.string(), "-m node -T " + kSecure + " -p " + kPortal +
                                " -o update -n node.session.auth.authmethod -v CHAP -n node.session.auth.username -v "
                                "qvu-initiator -n node.session.auth.password -v former-secret");
  ASSERT_EQ(set.exitStatus, 0) << set.output;
  const std::string records = qvue2e::IscsiRecords(host_->root);
  const qvue2e::RunResult run = Login({});
  EXPECT_EQ(run.exitStatus, 3) << run.output;
  EXPECT_NE(run.output.find("(authentication One-way CHAP from the target's record) at portal"), std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find(kKept), std::string::npos) << run.output;
  EXPECT_TRUE(qvue2e::IscsiRecords(host_->root) == records) << "the host's records changed";
}

// On a fresh host the secure target's static record starts by hand and asks for no digest: a
// refused login with -hd and no CHAP leaves it so, and the next boot's automatic login-all takes
// it no more than before.
TEST_F(RefusedLogin, FreshRecordKeepsItsManualStartAndNoDigest) {
  ASSERT_EQ(Shown("node.startup"), "manual");
  const std::string records = qvue2e::IscsiRecords(host_->root);
  const qvue2e::RunResult run = Login({"-hd"});
  EXPECT_EQ(run.exitStatus, 3) << run.output;
  EXPECT_NE(run.output.find("(authentication None) at portal"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find(kKept), std::string::npos) << run.output;
  EXPECT_TRUE(qvue2e::IscsiRecords(host_->root) == records) << "the host's records changed";
  EXPECT_EQ(Shown("node.startup"), "manual");
  EXPECT_EQ(Shown("node.conn[0].startup"), "manual");
  EXPECT_EQ(Shown("node.conn[0].iscsi.HeaderDigest"), "None");
  EXPECT_EQ(qvue2e::RealLoginAll(host_->root.string(), "automatic").find(kSecure), std::string::npos);
}

// A static login (op 11 with Manual, as Java and -import ask it) to a portal the target does not
// answer at makes its own record and, refused, removes that record alone, found by target, portal
// and iface: the target's working record at another portal stays byte for byte, a session through
// it included, and the answer is the failed login. The records are listed by the real tool.
TEST_F(RefusedLogin, FailedStaticLoginRemovesOnlyTheRecordItMade) {
  const std::string iface = "vyx2i.02:a7:c3:5a:31:11_0";
  const struct {
    const char* setup;
    std::function<void()> before, after;
    std::string address;
  } rows[] = {
      {"a mistyped portal", [] {}, [] {}, "192.168.50.1"},
      // The session through .11 is still there to log out of.
      {"logged in through .11", [&] { ASSERT_EQ(Login({"-oneWayCHAP"}, kWorkingChap).exitStatus, 0); },
       [&] { Logout(); }, "192.168.50.99"},
      {"records .11 and .99",
       [&] {
         const qvu::ProcessResult made = qvue2e::RealIscsiadmRun(
             host_->root.string(), "-m node -T " + kSecure + " -p 192.168.50.99:3260 -I " + iface + " -o new");
         ASSERT_EQ(made.exitStatus, 0) << made.output;
       },
       [] {}, "192.168.50.96"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.setup);
    row.before();
    const std::string records = qvue2e::IscsiRecords(host_->root);
    const std::string listed = qvue2e::RealIscsiadm(host_->root.string(), "-m node");
    ASSERT_NE(listed.find("192.168.50.11:3260,1 " + kSecure), std::string::npos) << listed;
    const qvue2e::RunResult run = CoreLogin({"Manual=1"}, "sim-target-chap1", row.address);
    EXPECT_NE(run.output.find("result=0x9010"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("The record made for this login was removed."), std::string::npos) << run.output;
    EXPECT_TRUE(qvue2e::IscsiRecords(host_->root) == records) << "the host's records changed";
    EXPECT_EQ(qvue2e::RealIscsiadm(host_->root.string(), "-m node"), listed);
    row.after();
  }
}

}  // namespace
}  // namespace refused_login_record
