// Values a client gives inside an embedded instance, and values outside a setting's value map,
// through the real server: an embedded instance's property is read as its class declares it (a
// fitting value of another type taken as the declared one, a value outside the type or domain
// refused naming it), and a diagnostic setting refuses what its runs would not carry out instead
// of dropping it. Each refusal leaves what was there, read back on another road.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <tuple>
#include <regex>
#include <string>
#include <vector>

#include "platform/cimclient/cim_client.h"
#include "src/common/tcpip/tcpip_limits.h"
#include "tests/e2e/cim_view.h"
#include "tests/e2e/declared_type_rows.h"
#include "tests/e2e/e2e_harness.h"

namespace declared_domains {
namespace {

using declared_rows::Escaped;
using declared_rows::kLocalNs;

// The return value of a method's answer, "error N" for a CIM error, or the answer.
std::string Outcome(const std::string& answer) {
  std::smatch m;
  if (std::regex_search(answer, m, std::regex("<RETURNVALUE[^>]*><VALUE>([^<]*)</VALUE>"))) return m[1];
  if (std::regex_search(answer, m, std::regex("<ERROR CODE=\"([0-9]+)\""))) return "error " + std::string(m[1]);
  return answer;
}

class DeclaredDomains : public ::testing::Test {
 protected:
  void SetUp() override {
    host_ = std::make_unique<qvue2e::PrivateHost>(dir_, "default");
    ASSERT_TRUE(host_->server->ready()) << host_->server->log();
    client_.ConnectLocal(host_->run.cimSocket);
  }
  std::string Post(const std::string& method, const std::string& body) {
    return qvutest::PostCimXml(host_->run.cimSocket, method, "root%2Fzezudevar", body);
  }
  std::string Names(const std::string& cls) { return declared_rows::InstanceNamesAnswer(host_->run.cimSocket, cls); }
  std::string First(const std::string& cls) { return declared_rows::FirstInstanceOf(host_->run.cimSocket, cls); }

  // CreateAccount with a template whose EnabledState is `type` `value`, as a standard client
  // sends an embedded instance (a string marked EmbeddedObject="instance").
  std::string CreateAccount(const std::string& user, const std::string& type, const std::string& value) {
    const std::string templ =
        "<INSTANCE CLASSNAME=\"CIM_Account\"><PROPERTY NAME=\"UserID\" TYPE=\"string\"><VALUE>" + user +
        "</VALUE></PROPERTY><PROPERTY.ARRAY NAME=\"UserPassword\" TYPE=\"string\"><VALUE.ARRAY><VALUE>" + qvutest::OctetText("Secret-" + user + "-1") +
        "</VALUE></VALUE.ARRAY></PROPERTY.ARRAY><PROPERTY NAME=\"EnabledState\" TYPE=\"" + type + "\"><VALUE>" +
        value + "</VALUE></PROPERTY></INSTANCE>";
    std::string system = First("CIM_ComputerSystem");
    return Post("CreateAccount", "<METHODCALL NAME=\"CreateAccount\"><LOCALINSTANCEPATH>" + kLocalNs +
                                     First("CIM_AccountManagementService") +
                                     "</LOCALINSTANCEPATH><PARAMVALUE NAME=\"System\" PARAMTYPE=\"reference\">"
                                     "<VALUE.REFERENCE>" + system + "</VALUE.REFERENCE></PARAMVALUE>"
                                     "<PARAMVALUE NAME=\"AccountTemplate\" PARAMTYPE=\"string\" EmbeddedObject=\"instance\">"
                                     "<VALUE>" + Escaped(templ) + "</VALUE></PARAMVALUE></METHODCALL>");
  }

  qvue2e::WorkDir dir_;
  std::unique_ptr<qvue2e::PrivateHost> host_;
  cimclient::Client client_;
};

// EnabledState 6 (offline) in a CreateAccount template, in any integer type or as text, makes the
// account offline; a value outside its type or its domain (enabled 2 or offline 6) is refused,
// naming the template and the property, with no account made.
TEST_F(DeclaredDomains, AnEmbeddedAccountTemplateIsReadAsCimAccountDeclaresIt) {
  int made = 0;
  for (const auto& [type, value] : std::vector<std::pair<std::string, std::string>>{
           {"uint16", "6"}, {"uint8", "6"}, {"sint32", "6"}, {"string", "6"}, {"uint64", "6"}}) {
    SCOPED_TRACE(type + " " + value);
    const std::string answer = CreateAccount("off" + std::to_string(++made), type, value);
    ASSERT_EQ(Outcome(answer), "0") << answer;
    std::smatch id;
    ASSERT_TRUE(std::regex_search(answer, id, std::regex("<KEYVALUE VALUETYPE=\"string\">(User:[0-9]+)</KEYVALUE>")));
    EXPECT_EQ(qvue2e::CimColumn(client_, "CIM_Account", "EnabledState", "Name")[id[1]], "6");
  }
  const std::string before = Names("CIM_Account");
  for (const auto& [type, value] : std::vector<std::pair<std::string, std::string>>{
           {"string", "abc"}, {"uint32", "65536"}, {"sint32", "-1"}, {"uint16", "3"}, {"uint8", "0"}, {"string", "6 "}}) {
    SCOPED_TRACE(type + " " + value);
    const std::string answer = CreateAccount("bad", type, value);
    EXPECT_EQ(Outcome(answer), "error 4") << answer;
    EXPECT_TRUE(std::regex_search(answer, std::regex("DESCRIPTION=\"AccountTemplate: [^\"]*EnabledState")))
        << answer;
    EXPECT_EQ(Names("CIM_Account"), before);
  }
}

// The iSCSI general configuration's iface carries its IPv6 address as an embedded instance: its
// prefix length, from 0 to 128, is refused beyond (129, 130) with the iface file as it was, and
// taken as given in another integer type or as text.
TEST_F(DeclaredDomains, AnEmbeddedPrefixLengthIsHeldToItsDomain) {
  // The class declares the bound every TCP/IP road keeps (the core's operation 3 among them).
  bool declared = false;
  for (const declared_rows::Declaration& d :
       declared_rows::ReadDeclarations(std::string(QVU_SOURCE_DIR) + "/provider/classes"))
    if (d.cls == "QARN_ISCSIConfigIPv6Address" && d.name == "PrefixLength") {
      declared = true;
      EXPECT_EQ(d.valueMap, (std::vector<std::string>{std::to_string(tcpiplimits::kPrefixLength.lowest) + ".." +
                                                          std::to_string(tcpiplimits::kPrefixLength.highest),
                                                      std::to_string(tcpiplimits::kNoPrefixLength)}));
    }
  EXPECT_TRUE(declared);
  const std::string ifaceFile = "var/lib/iscsi/ifaces/vyx2i.02:a7:c3:5a:31:11_1";
  const cim::Value device = qvue2e::CimReference("QARN_PortController", "DeviceID", "5:0:0:vyx2i_eth4");
  const cim::ObjectPath service = qvue2e::CimService(client_, "QARN_iSCSIConfigurationService");
  const auto set = [&](const cim::Value& prefix, std::string& refusal) {
    std::vector<cim::ParamValue> out;
    client_.InvokeMethod(qvue2e::kCimNamespace, service, "GetGeneralConfiguration", {{"iSCSIDevice", device}}, out);
    cim::Instance wanted;
    for (const cim::ParamValue& p : out)
      if (p.name == "CurrentConfiguration") wanted = *p.value.elements.at(0).inst;
    bool found = false;
    for (cim::Property& p : wanted.properties) {
      if (p.name != "iSCSIFileInfo") continue;
      for (cim::Scalar& element : p.value.elements) {
        cim::Instance& iface = *element.inst;
        bool ours = false;
        for (const cim::Property& q : iface.properties)
          ours = ours || (q.name == "iFaceFileName" && qvue2e::CimText(q.value) == "vyx2i.02:a7:c3:5a:31:11_1");
        if (!ours) continue;
        found = true;
        cim::Instance v6;
        v6.className = "QARN_ISCSIConfigIPv6Address";
        v6.properties.push_back({"IPv6Address", cim::Value::FromString("fe80::1"), "", false});
        v6.properties.push_back({"PrefixLength", prefix, "", false});
        for (cim::Property& q : iface.properties) {
          if (q.name == "IPCategory") q.value = cim::Value::FromUnsigned(cim::Type::Uint32, 2);
          if (q.name == "ModifiedState") q.value = cim::Value::FromUnsigned(cim::Type::Uint32, 1);
          if (q.name == "IPv6Address") q.value = cim::Value::FromInstance(v6);
        }
      }
    }
    EXPECT_TRUE(found);
    cim::Value options = cim::Value::FromUnsigned(cim::Type::Uint16, 1);
    options.isArray = true;
    out.clear();
    try {
      const cim::Value ret = client_.InvokeMethod(qvue2e::kCimNamespace, service, "SetGeneralConfiguration",
                                                  {{"iSCSIDevice", device},
                                                   {"ConfigToBeApplied", cim::Value::FromInstance(wanted)},
                                                   {"Options", options}},
                                                  out);
      for (const cim::ParamValue& p : out)
        if (p.name == "Job") return ret.elements.at(0).u == 4096 && qvue2e::JobEndState(client_, p.value) == "7";
      return false;
    } catch (const cim::Error& e) {
      refusal = std::to_string(e.code()) + " " + e.what();
      return false;
    }
  };
  for (const cim::Value& prefix : {cim::Value::FromUnsigned(cim::Type::Uint32, 129),
                                   cim::Value::FromUnsigned(cim::Type::Uint32, 130),
                                   cim::Value::FromSigned(cim::Type::Sint32, -1),
                                   cim::Value::FromString("64x")}) {
    SCOPED_TRACE(prefix.elements[0].u);
    const std::string before = qvue2e::ReadAll(host_->root / ifaceFile);
    std::string refusal;
    EXPECT_FALSE(set(prefix, refusal));
    EXPECT_EQ(refusal.rfind("4 ", 0), 0u) << refusal;
    EXPECT_NE(refusal.find("PrefixLength"), std::string::npos) << refusal;
    EXPECT_NE(refusal.find("QARN_ISCSIConfigIPv6Address"), std::string::npos) << refusal;
    EXPECT_EQ(qvue2e::ReadAll(host_->root / ifaceFile), before);
  }
  for (const cim::Value& prefix : {cim::Value::FromSigned(cim::Type::Sint32, 64), cim::Value::FromString("72"),
                                   cim::Value::FromUnsigned(cim::Type::Uint8, 128)}) {
    std::string refusal;
    EXPECT_TRUE(set(prefix, refusal)) << refusal;
    const std::string expected = prefix.type == cim::Type::String ? "72" : std::to_string(prefix.elements[0].u + prefix.elements[0].s);
    EXPECT_NE(qvue2e::ReadAll(host_->root / ifaceFile).find("iface.ipaddress = fe80::1/" + expected + "\n"),
              std::string::npos)
        << qvue2e::ReadAll(host_->root / ifaceFile);
  }
}

// A setting of one's own refuses a value outside its value map, one its runs do not carry out, a
// blink duration beyond 5 to 300 seconds and a loop count that is no number, naming the property,
// and keeps what it held; a default setting is not changed, and its refusal says how to make one's
// own.
TEST_F(DeclaredDomains, ADiagnosticSettingRefusesWhatItsRunsWouldNotCarryOut) {
  const std::string own = "<INSTANCENAME CLASSNAME=\"QARN_DiagnosticSetting\"><KEYBINDING NAME=\"SettingID\">"
                          "<KEYVALUE VALUETYPE=\"string\">mine</KEYVALUE></KEYBINDING></INSTANCENAME>";
  const std::string created = Post("CreateInstance", "<IMETHODCALL NAME=\"CreateInstance\">" + kLocalNs +
                                                         "<IPARAMVALUE NAME=\"NewInstance\"><INSTANCE CLASSNAME=\""
                                                         "QARN_DiagnosticSetting\"><PROPERTY NAME=\"SettingID\" "
                                                         "TYPE=\"string\"><VALUE>mine</VALUE></PROPERTY></INSTANCE>"
                                                         "</IPARAMVALUE></IMETHODCALL>");
  ASSERT_EQ(created.find("<ERROR"), std::string::npos) << created;
  const auto modify = [&](const std::string& name, const std::string& cls, const std::string& property) {
    return Post("ModifyInstance", "<IMETHODCALL NAME=\"ModifyInstance\">" + kLocalNs +
                                      "<IPARAMVALUE NAME=\"ModifiedInstance\"><VALUE.NAMEDINSTANCE>" + name +
                                      "<INSTANCE CLASSNAME=\"" + cls + "\">" + property +
                                      "</INSTANCE></VALUE.NAMEDINSTANCE></IPARAMVALUE></IMETHODCALL>");
  };
  const auto array = [](const std::string& name, const std::string& type, const std::vector<std::string>& values) {
    std::string out = "<PROPERTY.ARRAY NAME=\"" + name + "\" TYPE=\"" + type + "\"><VALUE.ARRAY>";
    for (const std::string& v : values) out += "<VALUE>" + v + "</VALUE>";
    return out + "</VALUE.ARRAY></PROPERTY.ARRAY>";
  };
  const auto additional = [&](const std::string& name, const std::string& value) {
    return array("AdditionalParameters", "string", {name}) + array("AdditionalParameterValues", "string", {value});
  };
  const std::string before = declared_rows::GetInstanceAnswer(host_->run.cimSocket, own);
  ASSERT_NE(before.find(array("LogStorage", "uint16", {"2", "4"})), std::string::npos) << before;
  const struct {
    std::string property, named;
  } refused[] = {
      {array("LogStorage", "uint16", {"99"}), "LogStorage"},
      {array("LogStorage", "uint16", {"2", "3"}), "LogStorage"},
      {array("LogOptions", "uint16", {"2", "99"}), "LogOptions"},
      {array("LogOptions", "uint16", {"2", "3"}), "LogOptions"},
      {array("LoopControl", "uint16", {"2"}) + array("LoopControlParameter", "string", {"1"}), "LoopControl"},
      {array("LoopControlParameter", "string", {"abc"}), "LoopControlParameter"},
      {array("LoopControlParameter", "string", {"1", "2"}), "LoopControlParameter"},
      {additional("BlinkDuration", "999"), "BlinkDuration"},
      {additional("BlinkDuration", "abc"), "BlinkDuration"},
      {additional("Blink", "10"), "AdditionalParameters"},
      {additional("NetworkTestAddr", "10.0.0.256"), "NetworkTestAddr"},
      {additional("NetworkTestAddr", "no-address"), "NetworkTestAddr"},
  };
  for (const auto& r : refused) {
    SCOPED_TRACE(r.property);
    const std::string answer = modify(own, "QARN_DiagnosticSetting", r.property);
    EXPECT_TRUE(std::regex_search(answer, std::regex("<ERROR CODE=\"4\" DESCRIPTION=\"[^\"]*" + r.named))) << answer;
    EXPECT_EQ(declared_rows::GetInstanceAnswer(host_->run.cimSocket, own), before);
  }
  // What the runs carry out is taken.
  const std::string taken = modify(own, "QARN_DiagnosticSetting",
                                   array("LogStorage", "uint16", {"4"}) + additional("BlinkDuration", "30"));
  EXPECT_EQ(taken.find("<ERROR"), std::string::npos) << taken;
  const std::string after = declared_rows::GetInstanceAnswer(host_->run.cimSocket, own);
  EXPECT_NE(after.find(array("LogStorage", "uint16", {"4"})), std::string::npos) << after;
  EXPECT_NE(after.find("<VALUE>30</VALUE>"), std::string::npos) << after;

  // A default setting: not changed, and the refusal says so and how to make one's own.
  for (const auto& [cls, key, parameter] : std::vector<std::tuple<std::string, std::string, std::string>>{
           {"QARN_DiagnosticSetting", "SettingID", "DiagSetting"}, {"CIM_JobSettingData", "InstanceID", "JobSetting"}}) {
    SCOPED_TRACE(cls);
    const std::string name = First(cls);
    ASSERT_NE(name.find("Default"), std::string::npos) << name;
    const std::string held = declared_rows::GetInstanceAnswer(host_->run.cimSocket, name);
    const std::string property = cls == "CIM_JobSettingData"
                                     ? "<PROPERTY NAME=\"DeleteOnCompletion\" TYPE=\"boolean\"><VALUE>true</VALUE></PROPERTY>"
                                     : array("LogStorage", "uint16", {"4"});
    const std::string answer = modify(name, cls, property);
    EXPECT_TRUE(std::regex_search(answer, std::regex("<ERROR CODE=\"7\" DESCRIPTION=\"[^\"]*default settings are not "
                                                     "changed: make one of your own with CreateInstance of " + cls +
                                                     " \\(a " + key + " [^\"]*RunDiagnostic as " + parameter)))
        << answer;
    EXPECT_EQ(declared_rows::GetInstanceAnswer(host_->run.cimSocket, name), held);
  }
}

}  // namespace
}  // namespace declared_domains
