// A save refused because the port is busy names what held it, against the real server on a
// private default host whose library holds QARN:TestEEPROM (RunDiagnostic on 5:0:0:vyx2nd) in its
// call on the hardware, so the self test holds the port of 02:A7:C3:5A:31:11 until the server
// goes. Every save meets that held port: through CIM (ModifyInstance of its boot setting data,
// the self test held for all of them) and through qvucli -setbootconfig (a server of its own for
// each run, the self test started once the dialogue asked its first question, so the read before
// it found the port free and the locked setter of the ServiceAPI meets the test). Nothing but the
// self test holds the port, so every refusal says "a self test", and CIM answers it with error 1
// as its other busy refusals, not access denied; none says "another change".
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <string>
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
// Saves on each road, every one refused.
constexpr int kSaves = 3;
// The library holds the test's call until the server goes.
const char* const kHeldSelfTest = "<delay call=\"HxapiTestEEPROMEx\" times=\"1\" ms=\"600000\"/>";
// The question the dialogue asks first, once it read the block.
const char* const kFirstQuestion = "TCP/IP parameters via DHCP (y/n)";

// The answers of the boot dialogue of the port (its block in IPv6 mode), one a line.
const std::string kAnswers =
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
    Serve();
    if (HasFatalFailure()) return;
    for (const cim::ObjectPath& path : client_.EnumerateInstanceNames(kCimNamespace, "CIM_DiagnosticTest"))
      if (const cim::KeyBinding* name = path.FindKey("Name"); name && CimText(name->value) == "QARN:TestEEPROM")
        test_ = path;
    ASSERT_FALSE(test_.className.empty());
  }

  // The server before goes at once: its held self test would not let it end on a request.
  void TearDown() override { LetServerGo(); }
  void LetServerGo() {
    if (host_ && host_->server) host_->server->Stop(SIGKILL);
  }

  // A server of its own whose library will hold the next self test; no self test runs yet.
  void Serve() {
    LetServerGo();
    ServeWithScript("held-test-host-" + std::to_string(++servers_), kHeldSelfTest);
  }

  // How many self tests reached their held call on the hardware (each wait is one line).
  std::size_t HeldTests() {
    const std::string calls = qvue2e::ReadAll(host_->root / "var/lib/hxsim/delayed.calls");
    std::size_t count = 0;
    for (std::size_t at = calls.find("HxapiTestEEPROMEx "); at != std::string::npos;
         at = calls.find("HxapiTestEEPROMEx ", at + 1))
      ++count;
    return count;
  }

  // Starts the self test and waits until the library holds it, the port held by it from then on.
  void HoldSelfTest() {
    const std::size_t before = HeldTests();
    std::vector<cim::ParamValue> out;
    const cim::Value started = client_.InvokeMethod(
        kCimNamespace, test_, "RunDiagnostic",
        {{"ManagedElement", qvue2e::CimReference("QARN_NetworkController", "DeviceID", kController)}}, out);
    ASSERT_EQ(CimText(started), "4096") << "RunDiagnostic started no job";
    for (int i = 0; i < 6000 && HeldTests() == before; ++i) usleep(10000);
    ASSERT_GT(HeldTests(), before) << "the self test never reached its call on the hardware";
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

  // qvucli's boot dialogue of the port on a terminal, the self test held once it asked its first
  // question, then the answers typed.
  Outcome SaveThroughQvucli() {
    std::vector<qvue2e::TerminalStep> steps;
    for (std::size_t from = 0, end; (end = kAnswers.find('\n', from)) != std::string::npos; from = end + 1)
      steps.push_back({"", kAnswers.substr(from, end - from)});
    steps.front().prompt = kFirstQuestion;
    steps.front().beforeAnswer = [this] { HoldSelfTest(); };
    const qvue2e::TerminalRun run = qvue2e::RunQvucliInTerminal(dir_, host_->run, {"-iscsi", kMac, "-setbootconfig"}, steps);
    if (!run.complete) return {true, "the dialogue never asked its first question: " + run.transcript};
    if (run.exitStatus == 0) return {false, ""};
    return {true, run.transcript.find(kSelfTest) != std::string::npos ? kSelfTest : run.transcript};
  }

 protected:
  cim::ObjectPath test_;
  int servers_ = 0;
};

TEST_F(BusyPortHolder, ASaveRefusedBesideSelfTestsNamesTheSelfTest) {
  const struct {
    const char* road;
    std::function<void(BusyPortHolder&)> beforeEach;  // what holds the port for the save
    std::function<Outcome(BusyPortHolder&)> save;
  } roads[] = {{"CIM ModifyInstance", [](BusyPortHolder&) {}, &BusyPortHolder::SaveThroughCim},
               {"qvucli -setbootconfig", &BusyPortHolder::Serve, &BusyPortHolder::SaveThroughQvucli}};
  HoldSelfTest();  // for every save through CIM
  ASSERT_FALSE(HasFatalFailure());
  for (const auto& road : roads) {
    SCOPED_TRACE(road.road);
    std::vector<std::string> misnamed;
    for (int save = 0; save < kSaves; ++save) {
      road.beforeEach(*this);
      ASSERT_FALSE(HasFatalFailure());
      const Outcome o = road.save(*this);
      ASSERT_FALSE(HasFatalFailure());
      if (!o.refused) {
        ADD_FAILURE() << "a save beside the held self test " << (o.said.empty() ? "answered success" : "failed: " + o.said);
        continue;
      }
      if (o.said != kSelfTest) misnamed.push_back(o.said);
    }
    EXPECT_EQ(::testing::PrintToString(misnamed), "{}") << "in " << kSaves << " saves";
    for (const std::string& said : misnamed) EXPECT_EQ(said.find(kAnother), std::string::npos);
  }
}

}  // namespace
}  // namespace busy_port_holder
