// Writes through CIM beside running self tests, against the real server on a private default host
// whose library holds every EEPROM test (a scripted delay), so the self tests run for the whole
// test: RunDiagnostic on the first port of two adapters, then, on ports not under test, static
// targets added and removed and the boot block's LinkUpDelay changed, each read back at once. A
// write that answered success shows at the next read: a running job keeps the objects it uses
// alive, but no reader is answered from the model as it stood before the write.
#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/cimclient/cim_client.h"
#include "tests/e2e/cim_view.h"
#include "tests/e2e/e2e_harness.h"
#include "tests/e2e/served_host.h"
#include "tests/support/cim_xml_post.h"

namespace writes_beside_self_tests {
namespace {

// The controllers whose ports run the held self tests, and the boot block of a port of neither.
const std::vector<std::string> kUnderTest = {"5:0:0:vyx2nd", "3:0:0:vyx2nd"};
const char* const kBootData = "ISCSIBootSettingData:5:0:1:vyx2i_eth5";
constexpr int kRounds = 3;

using qvue2e::CimText;
using qvue2e::kCimNamespace;

// Whether any key of the path holds `text`.
bool Names(const cim::ObjectPath& path, const std::string& text) {
  for (const cim::KeyBinding& key : path.keys)
    if (CimText(key.value).find(text) != std::string::npos) return true;
  return false;
}

class WritesBesideSelfTests : public qvue2e::ServedHostTest {
 protected:
  void SetUp() override {
    ServedHostTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // The server again, its library holding the first two EEPROM tests for the whole test.
    client_.Disconnect();
    host_->server.reset();
    const qvue2e::SimHost held = qvue2e::WithScript(host_->run.host, dir_.path() / "self-test-host",
                                                    "<delay call=\"HxapiTestEEPROMEx\" times=\"2\" ms=\"600000\"/>");
    host_->server = std::make_unique<qvue2e::CimServer>(held, host_->run.cimSocket);
    ASSERT_TRUE(host_->server->ready()) << host_->server->log();
    client_.ConnectLocal(host_->run.cimSocket);
  }

  // Starts QARN:TestEEPROM on a controller; the job's path.
  cim::ObjectPath StartSelfTest(const std::string& controller) {
    cim::ObjectPath test;
    for (const cim::ObjectPath& path : client_.EnumerateInstanceNames(kCimNamespace, "CIM_DiagnosticTest"))
      if (const cim::KeyBinding* name = path.FindKey("Name"); name && CimText(name->value) == "QARN:TestEEPROM")
        test = path;
    std::vector<cim::ParamValue> out;
    const cim::Value started =
        client_.InvokeMethod(kCimNamespace, test, "RunDiagnostic",
                          {{"ManagedElement", qvue2e::CimReference("QARN_NetworkController", "DeviceID", controller)}}, out);
    EXPECT_FALSE(started.isNull);
    EXPECT_EQ(CimText(started), "4096") << "RunDiagnostic on " << controller;
    for (const cim::ParamValue& p : out)
      if (p.name == "Job" && !p.value.elements.empty() && p.value.elements[0].ref) return *p.value.elements[0].ref;
    ADD_FAILURE() << "RunDiagnostic on " << controller << " named no job";
    return {};
  }

  // How many library calls wait on the scripted delay (each wait is one line of the file).
  std::size_t Waiting() {
    const std::string calls = qvue2e::ReadAll(host_->root / "var/lib/hxsim/delayed.calls");
    std::size_t count = 0;
    for (std::size_t at = calls.find("HxapiTestEEPROMEx"); at != std::string::npos;
         at = calls.find("HxapiTestEEPROMEx", at + 1))
      ++count;
    return count;
  }

  std::string StaticTarget(const char* method, const std::string& name) {
    std::vector<cim::ParamValue> in{{"TargetName", cim::Value::FromString(name)}};
    if (std::string(method) == "AddStaticTarget") {
      in.push_back({"TargetAlias", cim::Value::FromString("")});
      in.push_back({"Address", cim::Value::FromString("192.168.50.78")});
      in.push_back({"Socket", cim::Value::FromUnsigned(cim::Type::Uint32, 3260)});
    }
    std::vector<cim::ParamValue> out;
    return CimText(client_.InvokeMethod(kCimNamespace, service_, method, in, out));
  }

  // The listed targets that name `name`.
  std::vector<cim::ObjectPath> Listed(const std::string& name) {
    std::vector<cim::ObjectPath> found;
    for (const cim::ObjectPath& p : client_.EnumerateInstanceNames(kCimNamespace, "QARN_iSCSITargetProtocolEndpoint"))
      if (Names(p, name)) found.push_back(p);
    return found;
  }

  // A ModifyInstance of the boot block's LinkUpDelay as a standard client writes it; whether the
  // server answered success.
  bool ModifyLinkUpDelay(int value) {
    const std::string cls = "QARN_iSCSIBootSettingData";
    const std::string answer = qvutest::PostCimXml(
        host_->run.cimSocket, "ModifyInstance", "root%2Fzezudevar",
        "<IMETHODCALL NAME=\"ModifyInstance\"><LOCALNAMESPACEPATH><NAMESPACE NAME=\"root\"/>"
        "<NAMESPACE NAME=\"zezudevar\"/></LOCALNAMESPACEPATH><IPARAMVALUE NAME=\"ModifiedInstance\">"
        "<VALUE.NAMEDINSTANCE><INSTANCENAME CLASSNAME=\"" + cls +
            "\"><KEYBINDING NAME=\"InstanceID\"><KEYVALUE VALUETYPE=\"string\">" + kBootData +
            "</KEYVALUE></KEYBINDING></INSTANCENAME><INSTANCE CLASSNAME=\"" + cls +
            "\"><PROPERTY NAME=\"LinkUpDelay\" TYPE=\"uint8\"><VALUE>" + std::to_string(value) +
            "</VALUE></PROPERTY></INSTANCE></VALUE.NAMEDINSTANCE></IPARAMVALUE><IPARAMVALUE NAME=\"PropertyList\">"
            "<VALUE.ARRAY><VALUE>LinkUpDelay</VALUE></VALUE.ARRAY></IPARAMVALUE></IMETHODCALL>");
    return answer.find("200 OK") != std::string::npos && answer.find("<ERROR") == std::string::npos;
  }

  std::string Property(const cim::ObjectPath& path, const std::string& property) {
    const cim::Instance inst = client_.GetInstance(kCimNamespace, path);
    const cim::Property* p = inst.FindProperty(property);
    return p ? CimText(p->value) : "missing";
  }

  cim::ObjectPath service_;
};

TEST_F(WritesBesideSelfTests, AWriteThatAnsweredSuccessShowsAtTheNextRead) {
  std::vector<cim::ObjectPath> jobs;
  for (const std::string& controller : kUnderTest) jobs.push_back(StartSelfTest(controller));
  // Both runs hold their port from before their test is called until after it returns.
  for (int i = 0; i < 6000 && Waiting() < kUnderTest.size(); ++i) usleep(10000);
  ASSERT_EQ(Waiting(), kUnderTest.size()) << "the self tests never ran";

  service_ = qvue2e::CimService(client_, "QARN_iSCSIConfigurationService");
  ASSERT_FALSE(service_.className.empty());
  cim::ObjectPath boot;
  boot.nameSpace = kCimNamespace;
  boot.className = "QARN_iSCSIBootSettingData";
  boot.keys.push_back({"InstanceID", cim::Value::FromString(kBootData)});
  ASSERT_NE(Property(boot, "LinkUpDelay"), "41");

  // What each read found other than the write left, in order.
  std::vector<std::string> stale;
  for (int round = 0; round < kRounds; ++round) {
    const std::string name = "iqn.2026-12.com.example:beside-self-tests.r" + std::to_string(round);
    ASSERT_EQ(StaticTarget("AddStaticTarget", name), "0") << name;
    const std::vector<cim::ObjectPath> added = Listed(name);
    if (added.empty()) stale.push_back("round " + std::to_string(round) + ": the added target is not listed");
    for (const cim::ObjectPath& p : added) {
      try {
        client_.GetInstance(kCimNamespace, p);
      } catch (const cim::Error& e) {
        stale.push_back("round " + std::to_string(round) + ": GetInstance of the added target: CIM error " +
                        std::to_string(e.code()));
      }
    }

    const int delay = 41 + round;
    ASSERT_TRUE(ModifyLinkUpDelay(delay)) << "LinkUpDelay " << delay;
    if (const std::string shown = Property(boot, "LinkUpDelay"); shown != std::to_string(delay))
      stale.push_back("round " + std::to_string(round) + ": LinkUpDelay " + std::to_string(delay) + " read back as " + shown);

    ASSERT_EQ(StaticTarget("RemoveStaticTarget", name), "0") << name;
    if (!Listed(name).empty()) stale.push_back("round " + std::to_string(round) + ": the removed target is listed");
    for (const cim::ObjectPath& p : added) {
      try {
        client_.GetInstance(kCimNamespace, p);
        stale.push_back("round " + std::to_string(round) + ": GetInstance of the removed target found it");
      } catch (const cim::Error& e) {
        if (e.code() != 6) stale.push_back("round " + std::to_string(round) + ": GetInstance of the removed target: CIM error " +
                                           std::to_string(e.code()));
      }
    }
  }
  EXPECT_EQ(::testing::PrintToString(stale), "{}");

  // The runs went on all the while, and their ports still show them in test, in the model read
  // again beside them; the port of the boot write does not.
  for (const cim::ObjectPath& job : jobs) EXPECT_EQ(Property(job, "JobState"), "4") << "a self test ended early";
  const std::map<std::string, std::string> availability =
      qvue2e::CimColumn(client_, "QARN_EthernetPort", "AdditionalAvailability", "DeviceID");
  ASSERT_FALSE(availability.empty()) << "no Ethernet port listed";
  for (const auto& [port, value] : availability) {
    const bool underTest = port.rfind("5:0:0:", 0) == 0 || port.rfind("3:0:0:", 0) == 0;
    EXPECT_EQ(value, underTest ? "5" : "6") << port;
  }
}

}  // namespace
}  // namespace writes_beside_self_tests
