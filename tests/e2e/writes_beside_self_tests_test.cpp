// Writes through CIM beside running long jobs, against the real server on a private default host
// whose library holds the jobs' calls on the hardware (a scripted delay), so that each job runs
// for the whole test: self tests (RunDiagnostic on the first port of two adapters), a firmware
// installation and a driver configuration (on the first port of the 10 Gbit/s adapter). On ports
// no job holds, static targets are added and removed and the boot block's LinkUpDelay changed,
// each read back at once; the boot block of the held port refuses the change. A write that
// answered success shows at the next read: a running job keeps the objects it uses alive, but no
// reader is answered from the model as it stood before the write.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/cimclient/cim_client.h"
#include "tests/e2e/cim_view.h"
#include "tests/e2e/e2e_harness.h"
#include "tests/e2e/served_host.h"
#include "tests/support/cim_xml_post.h"

namespace writes_beside_self_tests {
namespace {

// The boot block of a port no job holds, and that of the port every job holds.
const char* const kBootData = "ISCSIBootSettingData:5:0:1:vyx2i_eth5";
const char* const kHeldBootData = "ISCSIBootSettingData:5:0:0:vyx2i_eth4";
constexpr int kRounds = 3;

class WritesBesideLongJobs;

// A kind of long job, held running by the library's script for the whole test.
struct HeldJob {
  const char* what;
  const char* script;       // the host's script that holds the job's call on the hardware
  const char* heldCall;     // that call, as delayed.calls names it
  std::size_t held;         // how many of the jobs wait on it
  std::vector<std::string> inTest;  // the controllers whose ports show in test meanwhile
  // Starts the jobs; their paths.
  std::vector<cim::ObjectPath> (*start)(WritesBesideLongJobs&);
};

// A row is named by its kind in a failure's message.
void PrintTo(const HeldJob& job, std::ostream* os) { *os << job.what; }

using qvue2e::CimText;
using qvue2e::kCimNamespace;

// Whether any key of the path holds `text`.
bool Names(const cim::ObjectPath& path, const std::string& text) {
  for (const cim::KeyBinding& key : path.keys)
    if (CimText(key.value).find(text) != std::string::npos) return true;
  return false;
}

class WritesBesideLongJobs : public qvue2e::ServedHostTest, public ::testing::WithParamInterface<HeldJob> {
 public:
  void SetUp() override {
    ServedHostTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // The server again, its library holding the jobs' calls for the whole test.
    ServeWithScript("held-job-host", GetParam().script);
  }

  // The path of the job a method started, from its Job parameter, once it answered 4096.
  cim::ObjectPath StartedJob(const std::string& what, const cim::Value& answer, const std::vector<cim::ParamValue>& out) {
    EXPECT_FALSE(answer.isNull) << what;
    EXPECT_EQ(CimText(answer), "4096") << what;
    for (const cim::ParamValue& p : out)
      if (p.name == "Job" && !p.value.elements.empty() && p.value.elements[0].ref) return *p.value.elements[0].ref;
    ADD_FAILURE() << what << " named no job";
    return {};
  }

  // A method of a service whose argument `target` names a software identity and whose last is one
  // option; the job it started.
  cim::ObjectPath StartOnIdentity(const char* service, const char* method, const char* target,
                                  const std::string& identity, std::vector<cim::ParamValue> in,
                                  const char* optionsName, std::uint16_t option) {
    in.insert(in.begin(), {target, qvue2e::CimReference("CIM_SoftwareIdentity", "InstanceID", identity)});
    cim::Value options = cim::Value::FromUnsigned(cim::Type::Uint16, option);
    options.isArray = true;
    in.push_back({optionsName, options});
    std::vector<cim::ParamValue> out;
    const cim::Value answer =
        client_.InvokeMethod(kCimNamespace, qvue2e::CimService(client_, service), method, in, out);
    return StartedJob(method, answer, out);
  }

  // InstallFromURI of an image of the host's folder onto the boot code of the held port.
  cim::ObjectPath StartInstallation() {
    const std::string image = (dir_.path() / "fw.bin").string();
    std::ofstream(image, std::ios::binary) << std::string(70000, '\0');
    return StartOnIdentity("CIM_SoftwareInstallationService", "InstallFromURI", "Target",
                           "Network Controller Boot Code Firmware 5:0:0:vyx2nd",
                           {{"URI", cim::Value::FromString("file://" + image)}}, "InstallOptions", 5);
  }

  // ModifyDriverSettings of the held port's driver: JumboPacket 4000, no restart of the host (1).
  cim::ObjectPath StartDriverConfiguration() {
    const std::string jumbo =
        "<INSTANCE CLASSNAME=\"QARN_DriverSettingInt\"><PROPERTY NAME=\"InstanceID\" TYPE=\"string\">"
        "<VALUE>JumboPacket</VALUE></PROPERTY><PROPERTY NAME=\"CurrentValue\" TYPE=\"uint32\"><VALUE>4000</VALUE>"
        "</PROPERTY></INSTANCE>";
    const std::string settings =
        "<INSTANCE CLASSNAME=\"QARN_DriverParameterSettings\"><PROPERTY.ARRAY NAME=\"DriverSettings\" "
        "TYPE=\"string\"><VALUE.ARRAY><VALUE>" + jumbo + "</VALUE></VALUE.ARRAY></PROPERTY.ARRAY></INSTANCE>";
    return StartOnIdentity("QARN_DriverParamCfgService", "ModifyDriverSettings", "Driver",
                           "Network Controller Driver vyx2nd 5:0:0:vyx2nd",
                           {{"Settings", cim::Value::FromString(settings)}}, "Options", 1);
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
    return StartedJob("RunDiagnostic on " + controller, started, out);
  }

 protected:
  // How many calls wait on the scripted delay (each wait is one line of the file).
  std::size_t Waiting() {
    const std::string calls = qvue2e::ReadAll(host_->root / "var/lib/hxsim/delayed.calls");
    const std::string call = std::string(GetParam().heldCall) + " ";
    std::size_t count = 0;
    for (std::size_t at = calls.find(call); at != std::string::npos; at = calls.find(call, at + 1)) ++count;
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

  // A ModifyInstance of a boot block's LinkUpDelay as a standard client writes it; whether the
  // server answered success.
  bool ModifyLinkUpDelay(int value, const char* bootData = kBootData) {
    const std::string cls = "QARN_iSCSIBootSettingData";
    const std::string answer = qvutest::PostCimXml(
        host_->run.cimSocket, "ModifyInstance", "root%2Fzezudevar",
        "<IMETHODCALL NAME=\"ModifyInstance\"><LOCALNAMESPACEPATH><NAMESPACE NAME=\"root\"/>"
        "<NAMESPACE NAME=\"zezudevar\"/></LOCALNAMESPACEPATH><IPARAMVALUE NAME=\"ModifiedInstance\">"
        "<VALUE.NAMEDINSTANCE><INSTANCENAME CLASSNAME=\"" + cls +
            "\"><KEYBINDING NAME=\"InstanceID\"><KEYVALUE VALUETYPE=\"string\">" + bootData +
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

const HeldJob kHeldJobs[] = {
    {"SelfTests", "<delay call=\"HxapiTestEEPROMEx\" times=\"2\" ms=\"600000\"/>", "HxapiTestEEPROMEx", 2,
     {"5:0:0:", "3:0:0:"},
     [](WritesBesideLongJobs& t) {
       return std::vector<cim::ObjectPath>{t.StartSelfTest("5:0:0:vyx2nd"), t.StartSelfTest("3:0:0:vyx2nd")};
     }},
    // The engine's run holds the port and keeps its function in diagnostic mode.
    {"FirmwareInstallation", "<delay call=\"FwUpg\" times=\"1\" ms=\"600000\"/>", "FwUpg", 1, {"5:0:0:"},
     [](WritesBesideLongJobs& t) { return std::vector<cim::ObjectPath>{t.StartInstallation()}; }},
    // The driver's setter holds the port.
    {"DriverConfiguration", "<delay call=\"HxapiSetQarnNicParam2\" times=\"1\" ms=\"600000\"/>",
     "HxapiSetQarnNicParam2", 1, {},
     [](WritesBesideLongJobs& t) { return std::vector<cim::ObjectPath>{t.StartDriverConfiguration()}; }},
};

TEST_P(WritesBesideLongJobs, AWriteThatAnsweredSuccessShowsAtTheNextRead) {
  const HeldJob& held = GetParam();
  const std::vector<cim::ObjectPath> jobs = held.start(*this);
  // Each job holds its port from before its call on the hardware until after it returns.
  for (int i = 0; i < 6000 && Waiting() < held.held; ++i) usleep(10000);
  ASSERT_EQ(Waiting(), held.held) << "the jobs never reached their call";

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

  // The jobs went on all the while, and the model read again beside them still shows what they
  // hold: the held port's boot block refuses a change, the ports in test show it; the port of the
  // boot write does not.
  for (const cim::ObjectPath& job : jobs) EXPECT_EQ(Property(job, "JobState"), "4") << "a job ended early";
  EXPECT_FALSE(ModifyLinkUpDelay(45, kHeldBootData)) << "a change of the held port's boot block answered success";
  const std::map<std::string, std::string> availability =
      qvue2e::CimColumn(client_, "QARN_EthernetPort", "AdditionalAvailability", "DeviceID");
  ASSERT_FALSE(availability.empty()) << "no Ethernet port listed";
  for (const auto& [port, value] : availability) {
    bool underTest = false;
    for (const std::string& controller : held.inTest) underTest = underTest || port.rfind(controller, 0) == 0;
    EXPECT_EQ(value, underTest ? "5" : "6") << port;
  }
}

INSTANTIATE_TEST_SUITE_P(HeldJobs, WritesBesideLongJobs, ::testing::ValuesIn(kHeldJobs),
                         [](const ::testing::TestParamInfo<HeldJob>& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace writes_beside_self_tests
