// A save refused because the port is busy names what held it, against the real server on a
// private default host: a loop of RunDiagnostic (QARN:TestEEPROM on 5:0:0:vyx2nd, called again as
// soon as it answers) keeps the port of 02:A7:C3:5A:31:11 held by one self test after another,
// each for as long as the library's script holds its test (a short delay), while a writer saves
// the port's iSCSI boot block again and again: through CIM (ModifyInstance of its boot setting
// data) and through qvucli -setbootconfig with typed answers (the ServiceAPI's locked setter).
// Nothing but self tests holds the port, so every refusal says "a self test", and CIM answers it
// with error 1 as its other busy refusals, not access denied. A refused try pauses 100 ms, longer
// than a run holds the port: a refusal that read its holder after the pause found the port free,
// or held by the next run, and said "another change".
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/cimclient/cim_client.h"
#include "tests/e2e/cim_view.h"
#include "tests/e2e/e2e_harness.h"
#include "tests/e2e/served_host.h"
#include "tests/support/cim_xml_post.h"

namespace busy_port_holder {
namespace {

using qvue2e::CimText;
using qvue2e::kCimNamespace;

const char* const kMac = "02:A7:C3:5A:31:11";
const char* const kController = "5:0:0:vyx2nd";
const char* const kBootData = "ISCSIBootSettingData:5:0:0:vyx2i_eth4";
const char* const kSelfTest = "The port is busy with a self test; nothing was changed.";
const char* const kAnother = "another change";
// Refusals each road must meet; a road that meets too few in its attempts has not been tested.
constexpr int kRefusals = 3;
constexpr int kAttempts = 150;

// The answers of the boot dialogue of the port (its block in IPv6 mode), one a line.
const char* const kAnswers =
    "n\ny\n4\n9\niqn.1994-05.com.redhat:qvu-sim-01\nqvu-boot\nsim-boot-chap-9\ny\n3260\n0\n"
    "iqn.2001-05.com.example:storage.array2\nqvu-boot\nsim-boot-chap-9\nn\ny\ny\nn\n";

// What one save came to.
struct Outcome {
  bool refused = false;
  std::string said;  // the refusal's text, or the whole output for a failure to read
};

class BusyPortHolder : public qvue2e::ServedHostTest {
 public:
  void SetUp() override {
    ServedHostTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // Each EEPROM test held by the library a short while.
    ServeWithScript("short-tests-host", "<delay call=\"HxapiTestEEPROMEx\" times=\"100000\" ms=\"40\"/>");
    if (HasFatalFailure()) return;
    for (const cim::ObjectPath& path : client_.EnumerateInstanceNames(kCimNamespace, "CIM_DiagnosticTest"))
      if (const cim::KeyBinding* name = path.FindKey("Name"); name && CimText(name->value) == "QARN:TestEEPROM")
        test_ = path;
    ASSERT_FALSE(test_.className.empty());
  }

  void TearDown() override {
    stop_ = true;
    if (loop_.joinable()) loop_.join();
    ServedHostTest::TearDown();
  }

  // The self tests, one after another, on a connection of their own.
  void StartSelfTestLoop() {
    loop_ = std::thread([this] {
      cimclient::Client c;
      c.ConnectLocal(host_->run.cimSocket);
      const std::vector<cim::ParamValue> in{
          {"ManagedElement", qvue2e::CimReference("QARN_NetworkController", "DeviceID", kController)}};
      while (!stop_) {
        std::vector<cim::ParamValue> out;
        try {
          c.InvokeMethod(kCimNamespace, test_, "RunDiagnostic", in, out);
          ++runs_;
        } catch (const std::exception&) {
          return;
        }
      }
    });
    while (runs_ == 0) std::this_thread::yield();
  }

  // A ModifyInstance of the port's LinkUpDelay as a standard client writes it.
  Outcome SaveThroughCim() {
    const std::string answer =
        qvutest::ModifyInstanceXml(host_->run.cimSocket, "QARN_iSCSIBootSettingData", kBootData,
                                   qvutest::CimProperty("LinkUpDelay", "uint8", "7"), {"LinkUpDelay"});
    const std::size_t error = answer.find("<ERROR");
    if (error == std::string::npos) return {false, answer.find("200 OK") != std::string::npos ? "" : answer};
    // A busy port is refused with CIM error 1 and the reason; anything else is shown whole.
    const std::string element = answer.substr(error, answer.find('>', error) - error);
    if (element.find("CODE=\"1\"") == std::string::npos) return {true, element};
    return {true, element.find("The port is busy with a self test") != std::string::npos ? kSelfTest : element};
  }

  // qvucli's boot dialogue of the port with typed answers; a refusal before the first question
  // (the port found held when the dialogue began) is no refusal of the save.
  Outcome SaveThroughQvucli() {
    const qvue2e::RunResult run = Qvucli({"-iscsi", kMac, "-setbootconfig"}, kAnswers);
    if (run.exitStatus == 0) return {};
    if (run.output.find("TCP/IP parameters via DHCP (y/n)") == std::string::npos && run.output.find(kSelfTest) != std::string::npos)
      return {};
    return {true, run.output.find(kSelfTest) != std::string::npos ? kSelfTest : run.output};
  }

 protected:
  cim::ObjectPath test_;
  std::thread loop_;
  std::atomic<bool> stop_{false};
  std::atomic<int> runs_{0};
};

TEST_F(BusyPortHolder, ASaveRefusedBesideSelfTestsNamesTheSelfTest) {
  StartSelfTestLoop();
  const struct {
    const char* road;
    std::function<Outcome(BusyPortHolder&)> save;
  } roads[] = {{"CIM ModifyInstance", &BusyPortHolder::SaveThroughCim},
               {"qvucli -setbootconfig", &BusyPortHolder::SaveThroughQvucli}};
  for (const auto& road : roads) {
    SCOPED_TRACE(road.road);
    int refused = 0, attempts = 0;
    std::vector<std::string> misnamed;
    for (; attempts < kAttempts && refused < kRefusals; ++attempts) {
      const Outcome o = road.save(*this);
      if (!o.refused) {
        EXPECT_EQ(o.said, "") << "a save failed";
        continue;
      }
      ++refused;
      if (o.said != kSelfTest) misnamed.push_back(o.said);
    }
    EXPECT_GE(refused, kRefusals) << "too few saves met a self test in " << attempts << " attempts";
    EXPECT_EQ(::testing::PrintToString(misnamed), "{}") << "in " << refused << " refusals";
    for (const std::string& said : misnamed) EXPECT_EQ(said.find(kAnother), std::string::npos);
  }
}

}  // namespace
}  // namespace busy_port_holder
