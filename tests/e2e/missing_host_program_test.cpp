// A host without iscsiadm: every road that runs it (qvucli, the core's operations through
// qvucore-call as Java and -import send them, the ServiceAPI requests and the CIM methods
// through the real server, the requests it runs as jobs included) tells iscsiadm as missing, never
// as its refusal, and writes nothing.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/cimclient/cim_client.h"
#include "src/common/text/base64.h"
#include "tests/e2e/cim_view.h"
#include "tests/e2e/e2e_harness.h"

namespace missing_host_program {
namespace {

const std::string kMac = "02:A7:C3:5A:31:11";  // port 1 of the 10 Gbit/s adapter, on eth4
const std::string kDevice = "5:0:0:vyx2i_eth4";
const std::string kIface = "vyx2i.02:a7:c3:5a:31:11_0";
const std::string kArray10 = "iqn.2001-05.com.example:storage.array10";
const std::string kArray1 = "iqn.2001-05.com.example:storage.array1";  // logged in on the port
const std::string kSecure = "iqn.2001-05.com.example:storage.secure";  // recorded at 192.168.50.11

class HostWithoutIscsiadm : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!qvue2e::CanIsolate()) GTEST_SKIP() << "needs the right to create mount namespaces";
    const std::string bin = qvue2e::StandInsWithout(dir_.path() / "sim-bin", {"iscsiadm"}).string();
    host_ = std::make_unique<qvue2e::PrivateHost>(dir_, "default", bin);
    ASSERT_TRUE(host_->server->ready()) << host_->server->log();
    client_.ConnectLocal(host_->run.cimSocket);
  }

  qvue2e::RunResult Qvucli(const std::vector<std::string>& args) { return qvue2e::RunQvucli(dir_, host_->run, args); }
  qvue2e::RunResult CoreCall(std::vector<std::string> args, const std::string& input = "") {
    qvue2e::QvucliRun how = host_->run;
    how.input = input;
    args.insert(args.begin(), std::string(QVU_BINARY_DIR) + "/bin/qvucore-call");
    return qvue2e::RunProgram(dir_, how, args);
  }
  // A method of QARN_iSCSIConfigurationService: its return value ("none" without one).
  std::string Service(const std::string& method, const std::vector<cim::ParamValue>& in) {
    std::vector<cim::ParamValue> out;
    const cim::Value ret = client_.InvokeMethod(
        qvue2e::kCimNamespace, qvue2e::CimService(client_, "QARN_iSCSIConfigurationService"), method, in, out);
    return ret.isNull || ret.elements.empty() ? std::string("none") : std::to_string(ret.elements[0].u);
  }

  // A ServiceAPI request the provider runs as a job: how the job ended ("no job" without one),
  // its error code and description and its status, a line each.
  std::string ServiceApiJob(std::uint16_t number, const std::string& root, const std::string& body) {
    std::vector<cim::ParamValue> out;
    const cim::Value ret = client_.InvokeMethod(
        qvue2e::kCimNamespace, qvue2e::CimService(client_, "QARN_APIService"), "ServiceAPI",
        {{"Number", cim::Value::FromUnsigned(cim::Type::Uint16, number)},
         {"RequestXML", cim::Value::FromString("<?xml version=\"1.0\"?><" + root + ">" + body + "</" + root + ">")}},
        out);
    if (ret.isNull || ret.elements.empty() || ret.elements[0].u != 4096) return "no job";
    for (const cim::ParamValue& p : out) {
      if (p.name != "Job") continue;
      std::string said = "JobState=" + qvue2e::JobEndState(client_, p.value);
      const std::string id = qvue2e::CimText(p.value.elements.at(0).ref->keys.at(0).value);
      for (const char* property : {"ErrorCode", "ErrorDescription", "JobStatus"})
        said += std::string("\n") + property + "=" + qvue2e::CimColumn(client_, "CIM_ConcreteJob", property)[id];
      return said;
    }
    return "no job";
  }
  static std::string B64(const std::string& text) {
    return qvu::Base64Encode(reinterpret_cast<const unsigned char*>(text.data()), text.size());
  }
  // 192.168.50.<last>:3260 as the requests carry a portal.
  static std::string Portal(unsigned last = 10) {
    std::string v6;
    for (int i = 0; i < 16; ++i) v6 += "<IpV6Address_" + std::to_string(i) + ">0</IpV6Address_" + std::to_string(i) + ">";
    return "<Portal_OUTPUT><Version>1</Version><IsIpV4>1</IsIpV4><IpV4Address>" +
           std::to_string(192u | 168u << 8 | 50u << 16 | last << 24) + "</IpV4Address>" + v6 +
           "<PortNumber>3260</PortNumber></Portal_OUTPUT>";
  }
  static std::string LoginOptions() {
    return "<LoginOption_OUTPUT><MPIO>0</MPIO><AuthType>0</AuthType><HeaderDigest>0</HeaderDigest><DataDigest>0"
           "</DataDigest><Username></Username><Password></Password><IfaceFileName>" + B64(kIface) +
           "</IfaceFileName></LoginOption_OUTPUT>";
  }

  qvue2e::WorkDir dir_;
  std::unique_ptr<qvue2e::PrivateHost> host_;
  cimclient::Client client_;
};

// Each road meets the missing program at its first iscsiadm: a change (a login or logout, a
// portal, target or iSNS server added or removed, an iface's settings) and a read of the port's
// targets alike. Its answer names iscsiadm as missing, and none reads as iscsiadm's refusal, a busy
// port, an unknown target or a refused parameter; open-iscsi's records, the port's iface and the
// initiator name are as they were.
TEST_F(HostWithoutIscsiadm, EveryRoadTellsIscsiadmAsMissingAndWritesNothing) {
  const std::string missing = "a program it needs is missing on the host";
  const std::vector<std::string> told = {missing, "iscsiadm"};
  const std::vector<std::string> toldByCore = {"error.code=0x901D", missing, "iscsiadm"};
  const std::vector<std::string> provider = {"2056"};
  // A request run as a job ends failed, its reason the program missing, its status the document a
  // synchronous answer would carry (which the core reads as the program missing).
  const std::vector<std::string> job = {"JobState=10", "ErrorCode=2056",
                                        "ErrorDescription=iscsiadm is missing on this host",
                                        "JobStatus=<XML_PROGRAM_MISSING><Program>iscsiadm</Program></XML_PROGRAM_MISSING>"};
  const auto text = [](const qvue2e::RunResult& run) { return std::to_string(run.exitStatus) + "\n" + run.output; };
  const auto s = [](const char* name, const std::string& value) { return cim::ParamValue{name, cim::Value::FromString(value)}; };
  const auto b = [](const char* name, bool value) { return cim::ParamValue{name, cim::Value::FromBool(value)}; };
  const auto initiator = [] { return cim::ParamValue{"Initiator", qvue2e::CimReference("QARN_SCSIProtocolController", "DeviceID", kDevice)}; };
  const struct {
    std::string name;
    std::function<std::string()> run;  // the road's answer: exit status and output, or the return value
    std::vector<std::string> says;     // each in the answer
  } roads[] = {
      {"qvucli -target -login", [&] { return text(Qvucli({"-iscsi", kMac, "-target", "-login", kArray10, "192.168.50.10"})); }, told},
      {"qvucli -target -logout", [&] { return text(Qvucli({"-iscsi", kMac, "-target", "-logout", kArray1, "0"})); }, told},
      {"qvucli -target -remove", [&] { return text(Qvucli({"-iscsi", kMac, "-target", "-remove", kArray10})); }, told},
      {"qvucli -target -listall", [&] { return text(Qvucli({"-iscsi", kMac, "-target", "-listall"})); }, told},
      {"qvucli -portal -add", [&] { return text(Qvucli({"-iscsi", kMac, "-portal", "-add", "192.168.50.10"})); }, told},
      {"qvucli -portal -remove",
       [&] { return text(Qvucli({"-iscsi", kMac, "-portal", "-remove", "192.168.50.10", "3260"})); }, told},
      // Operation 3 through request 199: the provider's iface change.
      {"qvucli -modifytcpip",
       [&] {
         return text(Qvucli({"-iscsi", kMac, "-modifytcpip", "-static", "7", "192.168.50.41", "255.255.255.0", "0.0.0.0"}));
       },
       {missing, "The iface " + kIface + " was not updated: iscsiadm, the program that writes open-iscsi's ifaces, is missing"}},
      // Operation 23 through request 57: the provider's iSNS discovery.
      {"qvucli -isns -add", [&] { return text(Qvucli({"-iscsi", kMac, "-isns", "-add", "192.168.50.5"})); },
       {missing, "ServiceAPI request AddISNSServer (57) answered 2056: iscsiadm is missing on the host."}},
      // Operations 4 and 11 from a settings file, as the Java bridge sends them too.
      {"qvucli -import",
       [&] {
         const std::filesystem::path settings = dir_.path() / "cnadiscovery.xml";
         // The host's own initiator name: its write needs no program, and leaves the file as it was.
         std::ofstream(settings) << "<CNA><Initiator_Login><Initiator_Name value=\"iqn.1994-05.com.redhat:qvu-sim-01\"/>"
                                    "</Initiator_Login>\n <Adapter slot=\"3\"><Port name=\"Port 1\">\n"
                                    "  <Portal_Login><IP_Address value=\"192.168.50.10\"/><Port_Number value=\"3260\"/></Portal_Login>\n"
                                    "  <Target_Login><Target_Name value=\"" + kArray10 + "\"/><Portal_IP value=\"192.168.50.10\"/>\n"
                                    "   <Portal_PortNumber value=\"3260\"/><Status value=\"Connected\"/></Target_Login>\n"
                                    " </Port></Adapter>\n</CNA>\n";
         ::chmod(settings.c_str(), 0600);
         return text(Qvucli({"-import"}));
       },
       told},
      {"qvucore-call 11",
       [&] {
         return text(CoreCall({"11", kMac, "TargetName=" + kArray10, "PortalIPAddress=192.168.50.10", "PortalPortNumber=3260"}));
       },
       toldByCore},
      {"qvucore-call 4", [&] { return text(CoreCall({"4", kMac, "IPAddress=192.168.50.10", "PortNumber=3260"})); }, toldByCore},
      {"qvucore-call 23", [&] { return text(CoreCall({"23", kMac, "Text=192.168.50.5"})); }, toldByCore},
      {"ServiceAPI request 57",
       [&] {
         std::vector<cim::ParamValue> out;
         const cim::Value ret = client_.InvokeMethod(
             qvue2e::kCimNamespace, qvue2e::CimService(client_, "QARN_APIService"), "ServiceAPI",
             {{"Number", cim::Value::FromUnsigned(cim::Type::Uint16, 57)},
              s("RequestXML", "<?xml version=\"1.0\"?><AddISNSServer_INPUT><Address>192.168.50.5</Address></AddISNSServer_INPUT>")},
             out);
         std::string said = ret.isNull || ret.elements.empty() ? "none" : std::to_string(ret.elements[0].u);
         for (const cim::ParamValue& p : out) said += "\n" + p.name + "=" + qvue2e::CimText(p.value);
         return said;
       },
       {"RetVal=2056", "ResponseXML=<XML_PROGRAM_MISSING><Program>iscsiadm</Program></XML_PROGRAM_MISSING>"}},
      {"CIM AddDiscoveryPortalGroup",
       [&] {
         return Service("AddDiscoveryPortalGroup", {initiator(), s("TargetAddress", "192.168.50.10"),
                                                    {"PortNumber", cim::Value::FromUnsigned(cim::Type::Uint16, 3260)},
                                                    s("IfaceFileName", kIface)});
       },
       provider},
      {"CIM AddStaticTarget",
       [&] {
         return Service("AddStaticTarget", {s("TargetName", "iqn.2001-05.com.example:storage.new"), s("TargetAlias", "n"),
                                            s("Address", "192.168.50.21"),
                                            {"Socket", cim::Value::FromUnsigned(cim::Type::Uint32, 3260)}});
       },
       provider},
      // Without iscsiadm the host lists no target: the portal is not told as unknown.
      {"CIM LoginTarget",
       [&] {
         return Service("LoginTarget",
                        {initiator(), {"TargetPortal", qvue2e::CimReference("CIM_TCPProtocolEndpoint", "Name", "192.168.50.11_3260")},
                         {"AuthType", cim::Value::FromUnsigned(cim::Type::Uint8, 0)}, b("UseHeaderDigest", false),
                         b("UseDataDigest", false), b("EnableMPIO", false), b("Persist", true)});
       },
       provider},
      // The requests the provider runs as jobs, each at its first iscsiadm.
      {"ServiceAPI request 75 (job)",
       [&] {
         // The secure target's portal, which no discovery record names yet.
         return ServiceApiJob(75, "AddIScsiSendTargetPortal_INPUT",
                              "<PnpId>" + B64(kDevice) + "</PnpId>" + LoginOptions() + Portal(11));
       },
       job},
      {"ServiceAPI request 67 (job)",
       [&] { return ServiceApiJob(67, "RefreshIScsiSendTargetPortal_INPUT", "<PnpId>" + B64(kDevice) + "</PnpId>" + Portal()); },
       job},
      {"ServiceAPI request 83 (job)",
       [&] {
         return ServiceApiJob(83, "LoginIScsiTarget_INPUT",
                              "<TargetId>" + B64(kSecure) + "</TargetId><PnpId>" + B64(kDevice) + "</PnpId>" + Portal(11) +
                                  LoginOptions() + "<IsPersistent>1</IsPersistent>");
       },
       job},
      {"ServiceAPI request 174 (job)",
       [&] { return ServiceApiJob(174, "RemoveIScsiSendTargetPortal_INPUT", "<PnpId>" + B64(kDevice) + "</PnpId>" + Portal()); },
       job},
  };
  const auto written = [&] {
    return qvue2e::IscsiRecords(host_->root) + qvue2e::ReadAll(host_->root / ("var/lib/iscsi/ifaces/" + kIface)) +
           qvue2e::ReadAll(host_->root / "etc/iscsi/initiatorname.iscsi");
  };
  for (const auto& road : roads) {
    SCOPED_TRACE(road.name);
    const std::string before = written();
    const std::string said = road.run();
    EXPECT_NE(said.rfind("0", 0), 0u) << said;  // no success
    for (const std::string& part : road.says) EXPECT_NE(said.find(part), std::string::npos) << part << "\n" << said;
    for (const char* lie : {"refused", "busy", "exit status", "Log in anyway", "not in the target list"})
      EXPECT_EQ(said.find(lie), std::string::npos) << lie << "\n" << said;
    EXPECT_EQ(written(), before);
  }
}

}  // namespace
}  // namespace missing_host_program
