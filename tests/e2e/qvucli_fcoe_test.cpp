// qvucli's FCoE commands on a private copy of the default host with its cimserver: transcripts
// and exit statuses, the DCB and boot dialogues on a terminal (read back by the next run, nothing
// written when input ends), and an import that sets the initiator name.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include <fstream>
#include <memory>
#include <regex>
#include <sstream>

#include "tests/e2e/e2e_harness.h"

// Named, so that the unity batch that holds the iSCSI transcripts too keeps the helpers apart.
namespace fcoe_transcripts {

namespace fs = std::filesystem;
using qvue2e::RunResult;
using qvue2e::TerminalStep;

const std::string kPort = "20:00:02:A7:C3:5A:31:12";
const std::string kSecondPort = "20:00:02:A7:C3:5A:31:16";  // same adapter, no fabric login
const std::string kUnknownPort = "20:00:00:00:00:00:00:99";
const std::string kTarget = "50:2A:7D:20:3B:A0:12:34";
const std::string kLowerTarget = "50:2a:7d:20:3b:a0:12:34";

using qvue2e::ReadAll;

class QvucliFcoe : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!qvue2e::CanIsolate()) GTEST_SKIP() << "needs the right to create mount namespaces";
    host_ = std::make_unique<qvue2e::PrivateHost>(dir_, "default");
    root_ = host_->root;
    ASSERT_TRUE(host_->server->ready()) << host_->server->log();
  }

  RunResult Run(const std::vector<std::string>& args) { return qvue2e::RunQvucli(dir_, host_->run, args); }

  qvue2e::TerminalRun Dialogue(const std::vector<std::string>& args, const std::vector<TerminalStep>& steps) {
    return qvue2e::RunQvucliInTerminal(dir_, host_->run, args, steps);
  }

  void Expect(const RunResult& run, const std::string& golden, int status) {
    EXPECT_EQ(run.exitStatus, status) << run.output;
    const std::string mismatch = qvue2e::GoldenMismatch(golden, run.output);
    EXPECT_TRUE(mismatch.empty()) << mismatch;
  }

  // What the dialogues could change: the simulated library's settings files.
  std::string State() {
    std::string state;
    const fs::path dir = root_ / "var/lib/hxsim";
    if (fs::exists(dir))
      for (const auto& entry : fs::recursive_directory_iterator(dir))
        if (entry.is_regular_file()) state += entry.path().string() + "\n" + ReadAll(entry.path());
    return state;
  }

  qvue2e::WorkDir dir_;
  fs::path root_;
  std::unique_ptr<qvue2e::PrivateHost> host_;
};

struct Step {
  std::vector<std::string> args;
  const char* golden;
  int status;
};

// The ping's wait times are measured, so they are not kept in a golden file.
RunResult WithoutWaitTimes(RunResult run) {
  static const std::regex kWait("(Wait +: )[0-9]+ms");
  run.output = std::regex_replace(run.output, kWait, "$1<n>ms");
  return run;
}

TEST_F(QvucliFcoe, CommandsInSequence) {
  const Step steps[] = {
      {{"-fcoe", kPort, "-portinfo"}, "fcoe_portinfo.txt", 0},
      {{"-fcoe", "20:00:02:a7:c3:5a:31:12", "-portinfo"}, "fcoe_portinfo.txt", 0},
      {{"-fcoe", kPort, "-portstat"}, "fcoe_portstat.txt", 0},
      // The reset is not supported here, so no statistics follow.
      {{"-fcoe", kPort, "-resetstat"}, "fcoe_resetstat.txt", 3},
      {{"-fcoe", kPort, "-target", "-listactive"}, "fcoe_target_list_active.txt", 0},
      // The second port has no fabric login and reaches no target: the listing fails and says
      // so; the first port's target is none of its own, to list LUNs of or to ping.
      {{"-fcoe", kSecondPort, "-target", "-listactive"}, "fcoe_target_list_active_none.txt", 3},
      {{"-fcoe", kSecondPort, "-target", "-lunlist", kTarget}, "fcoe_second_port_target_luns.txt", 3},
      {{"-fcoe", kSecondPort, "-ping", kTarget, "-pcount", "1"}, "fcoe_second_port_ping.txt", 3},
      {{"-fcoe", kPort, "-target", "-getinfo", kTarget}, "fcoe_target_info.txt", 0},
      // Target WWNs are taken in either case, as port ids are; what is shown is the port's own.
      {{"-fcoe", kPort, "-target", "-getinfo", kLowerTarget}, "fcoe_target_info.txt", 0},
      {{"-fcoe", kPort, "-target", "-pbindinfo"}, "fcoe_target_bindings.txt", 3},
      {{"-fcoe", kPort, "-target", "-lunlist", kTarget}, "fcoe_target_luns.txt", 0},
      {{"-fcoe", kPort, "-target", "-lunlist", kLowerTarget}, "fcoe_target_luns.txt", 0},
      {{"-fcoe", kPort, "-target", "-lunlist", "nonsense"}, "fcoe_target_luns_unknown_target.txt", 3},
      {{"-fcoe", kPort, "-getdcbinfo"}, "fcoe_dcbinfo.txt", 0},
      {{"-fcoe", kPort, "-getdcbconfig"}, "fcoe_dcbconfig.txt", 0},
      {{"-fcoe", kPort, "-ping", kTarget, "-pcount", "2"}, "fcoe_ping.txt", 0},
      // The words the core refuses are named with what is wrong with them.
      {{"-fcoe", kPort, "-ping", "nonsense"}, "fcoe_ping_target_not_wwn.txt", 3},
      {{"-fcoe", kPort, "-ping", kTarget, "-timeout", "999999"}, "fcoe_ping_timeout_out_of_range.txt", 3},
      // A count whose run would show nothing for hours is refused at once, naming its bound.
      {{"-fcoe", kPort, "-ping", kTarget, "-pcount", "100000"}, "fcoe_ping_count_out_of_range.txt", 3},
      {{"-fcoe", kPort, "-getbootconfig"}, "fcoe_getbootconfig.txt", 0},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.golden);
    Expect(WithoutWaitTimes(Run(step.args)), step.golden, step.status);
  }
}

// "-debug", at the end or between the words, adds the core's trace before the output and changes
// nothing else: the ping keeps its count, and a time-out beyond its bound is refused all the same.
TEST_F(QvucliFcoe, TraceSwitchKeepsThePingsOptions) {
  const Step steps[] = {
      {{"-fcoe", kPort, "-ping", kTarget, "-pcount", "2", "-debug"}, "fcoe_ping.txt", 0},
      {{"-fcoe", kPort, "-debug", "-ping", kTarget, "-pcount", "2"}, "fcoe_ping.txt", 0},
      {{"-fcoe", kPort, "-ping", kTarget, "-timeout", "999999", "-debug"}, "fcoe_ping_timeout_out_of_range.txt", 3},
      {{"-fcoe", kPort, "-ping", kTarget, "-debug", "-timeout", "999999"}, "fcoe_ping_timeout_out_of_range.txt", 3},
  };
  for (const Step& step : steps) {
    std::string line;
    for (const std::string& word : step.args) line += word + " ";
    SCOPED_TRACE(line);
    RunResult run = WithoutWaitTimes(Run(step.args));
    const fs::path source = QVU_SOURCE_DIR;
    const std::string golden = ReadAll(source / "tests/e2e/testdata" / step.golden);
    EXPECT_NE(run.output.find(" +++++ QVUAPI_DoOperation"), std::string::npos) << run.output;  // traced
    ASSERT_GT(run.output.size(), golden.size()) << run.output;
    run.output.erase(0, run.output.size() - golden.size());
    Expect(run, step.golden, step.status);
  }
}

// Every INQUIRY at the target fails: the report shows no successful attempt, and the run fails.
TEST_F(QvucliFcoe, PingWithoutAnswer) {
  std::string xml = ReadAll(host_->run.host.hostXml());
  xml.insert(xml.rfind("</host>"), "  <script><hba call=\"inquiry\" target=\"" + kTarget +
                                       "\" status=\"1\" times=\"100\"/></script>\n");
  const fs::path faulty = dir_.path() / "faulty-host.xml";
  std::ofstream(faulty) << xml;
  qvue2e::QvucliRun how = host_->run;
  how.host.xml = faulty.string();
  Expect(WithoutWaitTimes(qvue2e::RunQvucli(dir_, how, {"-fcoe", kPort, "-ping", kTarget, "-pcount", "2"})),
         "fcoe_ping_no_answer.txt", 3);
}

// A target WWN typed in lower case is pinged as the port's own.
TEST_F(QvucliFcoe, PingTakesATargetWwnInEitherCase) {
  const RunResult run = Run({"-fcoe", kPort, "-ping", kLowerTarget, "-pcount", "2"});
  EXPECT_EQ(run.exitStatus, 0) << run.output;
  EXPECT_NE(run.output.find("Successful Pings                  : 2"), std::string::npos) << run.output;
}

TEST_F(QvucliFcoe, UnknownPortFailsEveryPortCommand) {
  const std::string before = State();
  const Step steps[] = {
      {{"-fcoe", kUnknownPort, "-portinfo"}, "fcoe_unknown_portinfo.txt", 3},
      {{"-fcoe", kUnknownPort, "-portstat"}, "fcoe_unknown_portstat.txt", 3},
      {{"-fcoe", kUnknownPort, "-resetstat"}, "fcoe_unknown_resetstat.txt", 3},
      {{"-fcoe", kUnknownPort, "-target", "-listactive"}, "fcoe_unknown_target_list.txt", 3},
      {{"-fcoe", kUnknownPort, "-target", "-lunlist", kTarget}, "fcoe_unknown_target_luns.txt", 3},
      {{"-fcoe", kUnknownPort, "-getdcbinfo"}, "fcoe_unknown_dcbinfo.txt", 3},
      {{"-fcoe", kUnknownPort, "-getdcbconfig"}, "fcoe_unknown_dcbconfig.txt", 3},
      {{"-fcoe", kUnknownPort, "-setdcb"}, "fcoe_unknown_setdcb.txt", 3},
      {{"-fcoe", kUnknownPort, "-ping", kTarget}, "fcoe_unknown_ping.txt", 3},
      {{"-fcoe", kUnknownPort, "-getbootconfig"}, "fcoe_unknown_getbootconfig.txt", 3},
      {{"-fcoe", kUnknownPort, "-setbootconfig"}, "fcoe_unknown_setbootconfig.txt", 3},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.golden);
    Expect(Run(step.args), step.golden, step.status);
  }
  EXPECT_EQ(State(), before);
}

// The temporaries of the simulated library's store that no live writer holds, by name.
std::vector<std::string> Temporaries(const fs::path& root) {
  std::vector<std::string> found;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root / "var/lib/hxsim", ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    if (it->path().filename().string().find(".tmp.") != std::string::npos) found.push_back(it->path().string());
  return found;
}

// A -setdcb killed while its write of the port's DCBX record is half done (its temporary flushed,
// not yet renamed) leaves that temporary; the library of the next run that uses it clears it, while
// a live writer's temporary stays through another whole -setdcb beside it.
TEST_F(QvucliFcoe, ADcbWriteCutShortLeavesNoTemporaryForTheNextRun) {
  const std::string answers = "y\nn\nn\nn\nn\n50\n50\n0\n0\n0\n0\n0\n0\nn\n";
  const auto setDcb = [&] {
    qvue2e::QvucliRun how = host_->run;
    how.input = answers;
    return qvue2e::RunQvucli(dir_, how, {"-fcoe", kPort, "-setdcb"});
  };
  qvue2e::QvucliRun held = host_->run;
  held.host = qvue2e::WithScript(held.host, dir_.path() / "held-host",
                                 "<delay call=\"HxapiSetDcbxCfgParams\" at=\"write\" ms=\"600000\"/>");
  held.input = answers;
  qvutest::ChildProcess writer(
      qvue2e::HostProgram(dir_, held, {QVU_BINARY_DIR + std::string("/bin/qvucli"), "-fcoe", kPort, "-setdcb"}));
  ASSERT_TRUE(writer.started());
  const fs::path delayed = root_ / "var/lib/hxsim/delayed.calls";
  for (int i = 0; i < 12000 && ReadAll(delayed).find("HxapiSetDcbxCfgParams") == std::string::npos && writer.running(); ++i)
    usleep(10000);
  ASSERT_NE(ReadAll(delayed).find("write"), std::string::npos) << "the write was never held: " << writer.Output();
  const std::vector<std::string> cut = Temporaries(root_);
  ASSERT_EQ(cut.size(), 1u);
  EXPECT_NE(cut.front().find("HX_DCBX_PARAMS.4176.tmp." + std::to_string(writer.pid())), std::string::npos) << cut.front();

  // Beside the live writer another run's library leaves its temporary alone.
  const RunResult beside = setDcb();
  EXPECT_EQ(beside.exitStatus, 0) << beside.output;
  EXPECT_EQ(Temporaries(root_), cut) << "a live writer's temporary was taken";

  writer.Stop(SIGKILL);
  EXPECT_EQ(writer.termSignal(), SIGKILL);
  ASSERT_EQ(Temporaries(root_), cut);
  const RunResult after = setDcb();
  EXPECT_EQ(after.exitStatus, 0) << after.output;
  EXPECT_NE(after.output.find("DCB Configuration Applied!!"), std::string::npos) << after.output;
  const std::vector<std::string> left = Temporaries(root_);
  EXPECT_TRUE(left.empty()) << left.front();
}

TEST_F(QvucliFcoe, DcbDialogueOnTerminal) {
  const std::string before = State();
  // End of input at several prompts: nothing sent, echo back on.
  const std::vector<std::vector<TerminalStep>> ended = {
      {{"(y/n) : ", "\x04"}},
      {{"configuration? (y/n) : ", "y"}, {"Enable PFC? (y/n) : ", "y"}, {"Enable ETS? (y/n) : ", "\x04"}},
      {{"configuration? (y/n) : ", "y"}, {"Enable PFC? (y/n) : ", "y"}, {"Enable ETS? (y/n) : ", "n"},
       {"PFC enabled? (y/n) : ", "y"}, {"e.g. 3,4) : ", "\x04"}},
      {{"configuration? (y/n) : ", "y"}, {"Enable PFC? (y/n) : ", "n"}, {"Enable ETS? (y/n) : ", "n"},
       {"PFC enabled? (y/n) : ", "n"}, {"application priority? (y/n) : ", "n"},
       {"Traffic Class 0: ", "50"}, {"Traffic Class 1: ", "\x04"}},
  };
  for (const auto& steps : ended) {
    const qvue2e::TerminalRun run = Dialogue({"-fcoe", kPort, "-setdcb"}, steps);
    EXPECT_TRUE(run.complete) << run.transcript;
    EXPECT_EQ(run.exitStatus, 3) << run.transcript;
    EXPECT_TRUE(run.echoAtEnd);
    EXPECT_NE(run.transcript.find("Input ended before an answer was given"), std::string::npos) << run.transcript;
  }
  EXPECT_EQ(State(), before);
  // Not confirmed: nothing was done, the exit status says so.
  const qvue2e::TerminalRun declined = Dialogue({"-fcoe", kPort, "-setdcb"}, {{"configuration? (y/n) : ", "n"}});
  EXPECT_TRUE(declined.complete) << declined.transcript;
  EXPECT_EQ(declined.exitStatus, 3) << declined.transcript;
  EXPECT_NE(declined.transcript.find("No Changes made"), std::string::npos) << declined.transcript;
  EXPECT_EQ(State(), before);

  std::vector<TerminalStep> steps = {
      {"configuration? (y/n) : ", "yes"},  // a whole word is no answer
      {"configuration? (y/n) : ", "Y"},
      {"Enable PFC? (y/n) : ", "y"},
      {"Enable ETS? (y/n) : ", "y"},
      {"PFC enabled? (y/n) : ", "y"},
      {"e.g. 3,4) : ", "3, 4"},
      {"application priority? (y/n) : ", "y"},
      {"FCoE:3,iSCSI:4) : ", "FCoE:3,iSCSI:4"},
  };
  // 101 and 5a are no percentages, 60 then 50 exceed 100, a sum of 90 falls short: each
  // starts the entry again at class 0.
  const std::vector<std::vector<std::string>> rounds = {
      {"101"}, {"5a"}, {"60", "50"}, {"10", "10", "10", "10", "10", "10", "10", "20"},
      {"040", "60", "0", "0", "0", "0", "0", "0"}};
  for (const auto& round : rounds)
    for (std::size_t tc = 0; tc < round.size(); ++tc)
      steps.push_back({"Traffic Class " + std::to_string(tc) + ": ", round[tc]});
  steps.push_back({"priority groups? (y/n) : ", "y"});
  steps.push_back({"0:0,1,2,1:3,4) : ", "0:0,1,2,1:3,4,5,6,7"});
  const qvue2e::TerminalRun run = Dialogue({"-fcoe", kPort, "-setdcb"}, steps);
  EXPECT_TRUE(run.complete) << run.transcript;
  EXPECT_EQ(run.exitStatus, 0) << run.transcript;
  EXPECT_NE(run.transcript.find("DCB Configuration Applied!!"), std::string::npos) << run.transcript;
  // Before the first question the dialogue said what every write sets besides the answers, and
  // the mode the port was in; the port then shows that mode.
  const std::size_t said = run.transcript.find("sets the port's DCBX mode to CEE-DCBX and makes the port willing");
  const std::size_t mode = run.transcript.find("CIN-DCBX", run.transcript.find("The port's DCBX mode now"));
  EXPECT_LT(said, mode) << run.transcript;
  EXPECT_LT(mode, run.transcript.find("Enable PFC? (y/n)")) << run.transcript;
  EXPECT_NE(Run({"-fcoe", kPort, "-getdcbinfo"}).output.find("DCB Mode                          : CEE-DCBX"),
            std::string::npos);
  Expect(Run({"-fcoe", kPort, "-getdcbconfig"}), "fcoe_dcbconfig_after_set.txt", 0);
}

TEST_F(QvucliFcoe, BootDialogueOnTerminal) {
  const std::string before = State();
  const qvue2e::TerminalRun ended =
      Dialogue({"-fcoe", kPort, "-setbootconfig"},
               {{"one time disabled) : ", "o"}, {"first hard disk? (y/n) : ", "y"}, {"(0-8) : ", "\x04"}});
  EXPECT_TRUE(ended.complete) << ended.transcript;
  EXPECT_EQ(ended.exitStatus, 3) << ended.transcript;
  EXPECT_TRUE(ended.echoAtEnd);
  EXPECT_EQ(State(), before);

  // The second port offers none of the first port's LUNs as boot LUNs.
  const qvue2e::TerminalRun second =
      Dialogue({"-fcoe", kSecondPort, "-setbootconfig"},
               {{"one time disabled) : ", "y"}, {"first hard disk? (y/n) : ", "n"}, {"(0-8) : ", "8"},
                {"(0-255) : ", "5"}, {"(0-60) : ", "6"}, {"Target port WWN : ", kTarget},
                {"Target port WWN : ", "\x04"}});
  EXPECT_TRUE(second.complete) << second.transcript;
  EXPECT_EQ(second.exitStatus, 3) << second.transcript;
  EXPECT_NE(second.transcript.find("The port lists no LUN behind that target"), std::string::npos) << second.transcript;
  EXPECT_EQ(second.transcript.find("Boot LUN : "), std::string::npos) << second.transcript;
  EXPECT_EQ(State(), before);

  const qvue2e::TerminalRun run = Dialogue(
      {"-fcoe", kPort, "-setbootconfig"},
      {{"one time disabled) : ", "x"},
       {"one time disabled) : ", "y"},
       {"first hard disk? (y/n) : ", "o"},
       {"first hard disk? (y/n) : ", "n"},
       {"(0-8) : ", "9"},
       {"(0-8) : ", "8"},
       {"(0-255) : ", "+5"},
       {"(0-255) : ", "255"},
       {"(0-60) : ", "61"},
       {"(0-60) : ", "60"},
       // A target the port does not list offers no LUN: its WWN is asked again. One typed in
       // lower case is the port's own, and saved as the port writes it.
       {"Target port WWN : ", "50:2A:7D:20:3B:A0:12:35"},
       {"Target port WWN : ", kLowerTarget},
       {"Boot LUN : ", "01"},
       {"Boot LUN : ", "1"},
       {"boot target? (y/n) : ", "y"},
       {"another boot target? (y/n) : ", "n"}});
  EXPECT_TRUE(run.complete) << run.transcript;
  EXPECT_EQ(run.exitStatus, 0) << run.transcript;
  EXPECT_NE(run.transcript.find("The FCoE boot configuration was saved."), std::string::npos) << run.transcript;
  Expect(Run({"-fcoe", kPort, "-getbootconfig"}), "fcoe_getbootconfig_after_set.txt", 0);
}

// What -getbootconfig shows goes back through the dialogue unchanged: every number the host holds
// is one the dialogue takes.
TEST_F(QvucliFcoe, BootSettingsAsReadWriteBack) {
  const RunResult read = Run({"-fcoe", kPort, "-getbootconfig"});
  ASSERT_EQ(read.exitStatus, 0) << read.output;
  const auto shown = [&](const std::string& label) {
    const std::size_t at = read.output.find(label);
    EXPECT_NE(at, std::string::npos) << label;
    const std::size_t value = read.output.find(": ", at) + 2;
    return read.output.substr(value, read.output.find('\n', value) - value);
  };
  ASSERT_EQ(shown("Boot to FCoE Target"), "Disabled");
  ASSERT_EQ(shown("Target as First Hard Disk"), "Disabled");
  const qvue2e::TerminalRun run = Dialogue(
      {"-fcoe", kPort, "-setbootconfig"},
      {{"one time disabled) : ", "n"},
       {"first hard disk? (y/n) : ", "n"},
       {"(0-8) : ", shown("Fabric Discovery Retry Count")},
       {"(0-255) : ", shown("Link Up Delay Time (s)")},
       {"(0-60) : ", shown("LUN Busy Retry Count")},
       {"Target port WWN : ", kTarget},
       {"Boot LUN : ", "1"},
       {"boot target? (y/n) : ", "y"},
       {"another boot target? (y/n) : ", "n"}});
  EXPECT_TRUE(run.complete) << run.transcript;
  EXPECT_EQ(run.exitStatus, 0) << run.transcript;
  EXPECT_EQ(Run({"-fcoe", kPort, "-getbootconfig"}).output, read.output);
}

TEST_F(QvucliFcoe, ImportSetsTheInitiatorName) {
  const fs::path settings = dir_.path() / "cnadiscovery.xml";
  std::ofstream(settings) << "<?xml version=\"1.0\"?>\n<CNA>\n  <Initiator_Login>\n"
                             "    <Initiator_Name value=\"iqn.2026-12.com.example:imported\"/>\n"
                             "  </Initiator_Login>\n</CNA>\n";
  chmod(settings.c_str(), 0600);
  Expect(Run({"-import"}), "import_initiator.txt", 0);
  Expect(Run({"-iscsi", "-getinitiator"}), "import_initiator_read_back.txt", 0);
  EXPECT_EQ(ReadAll(root_ / "etc/iscsi/initiatorname.iscsi"), "InitiatorName=iqn.2026-12.com.example:imported\n");
}

}  // namespace fcoe_transcripts
