// qvucli's failure paths and layouts against a stand-in core: labels show as "Msg<id>".
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/e2e/e2e_harness.h"

namespace {

namespace fs = std::filesystem;

struct FakeCase {
  const char* scenario;
  std::vector<std::string> args;
  const char* golden;
  int status;
};

const FakeCase kCases[] = {
    {"init-fails", {"-about"}, "fake_init_fails.txt", 2},
    {"discovery-fails", {"-showadapter"}, "fake_discovery_fails.txt", 3},
    // Two adapters: FCoE and iSCSI ports, a failed lookup and a type that shows nothing.
    {"two-adapters", {"-showadapter"}, "fake_two_adapters.txt", 3},
    // Paths the real core never takes: iSCSI counters, ping reports, a session past the end.
    {"statistics", {"-iscsi", "02:00:00:00:00:02", "-portstat"}, "fake_iscsi_portstat.txt", 0},
    {"ping-some", {"-iscsi", "02:00:00:00:00:02", "-ping", "10.0.0.9"}, "fake_ping_some.txt", 3},
    {"ping-none", {"-iscsi", "02:00:00:00:00:02", "-ping", "10.0.0.9"}, "fake_ping_none.txt", 3},
    {"ping-all", {"-iscsi", "02:00:00:00:00:02", "-ping", "10.0.0.9"}, "fake_ping_all.txt", 0},
    {"session-past-end",
     {"-iscsi", "02:00:00:00:00:02", "-target", "-sessioninfo", "iqn.2001-05.com.example:t", "7"},
     "fake_session_past_end.txt", 3},
};

// qvucli beside a lib/ folder holding the fake core: its run-time path takes the fake.
class FakeCore : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir_.path() / "bin");
    fs::create_directories(dir_.path() / "lib");
    fs::copy_file(fs::path(QVU_BINARY_DIR) / "bin/qvucli", dir_.path() / "bin/qvucli");
    fs::copy_file(FAKE_CORE_PATH, dir_.path() / "lib/libqvucore.so");
    how_.isolate = false;
  }

  // One run; the fake core's call log starts empty.
  qvue2e::RunResult Run(const char* scenario, const std::vector<std::string>& args, const std::string& input = "") {
    std::ofstream(dir_.path() / "scenario") << scenario;
    fs::remove(dir_.path() / "calls.log");
    std::vector<std::string> argv = {(dir_.path() / "bin/qvucli").string()};
    argv.insert(argv.end(), args.begin(), args.end());
    qvue2e::QvucliRun how = how_;
    how.input = input;
    return qvue2e::RunProgram(dir_, how, argv);
  }

  std::string Calls() {
    std::ifstream in(dir_.path() / "calls.log");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  void Expect(const qvue2e::RunResult& run, const char* golden, int status, bool withCalls = false) {
    EXPECT_EQ(run.exitStatus, status) << run.output;
    const std::string mismatch =
        qvue2e::GoldenMismatch(golden, withCalls ? run.output + "--- calls\n" + Calls() : run.output);
    EXPECT_TRUE(mismatch.empty()) << mismatch;
  }

  qvue2e::WorkDir dir_;
  qvue2e::QvucliRun how_;
};

TEST_F(FakeCore, FailurePathsAndLayouts) {
  for (const FakeCase& c : kCases) {
    SCOPED_TRACE(c.golden);
    Expect(Run(c.scenario, c.args), c.golden, c.status);
  }
}

}  // namespace

namespace {

const std::string kFcoe = "20:00:00:00:00:00:00:01";
const std::string kTargetA = "50:00:00:00:00:00:0A:01", kTargetB = "50:00:00:00:00:00:0B:01";

std::string Lines(std::initializer_list<const char*> lines) {
  std::string out;
  for (const char* l : lines) out += std::string(l) + "\n";
  return out;
}

// Reports built from what the core answers: table splitting, a ping without answers, the
// boot gate, and the call log of each.
TEST_F(FakeCore, FcoeReports) {
  const struct {
    const char* scenario;
    std::vector<std::string> args;
    const char* golden;
    int status;
  } cases[] = {
      {"dcb-tables", {"-fcoe", kFcoe, "-getdcbinfo"}, "fake_fcoe_dcbinfo.txt", 0},
      {"dcb-empty", {"-fcoe", kFcoe, "-getdcbinfo"}, "fake_fcoe_dcbinfo_empty.txt", 0},
      {"dcb", {"-fcoe", kFcoe, "-getdcbconfig"}, "fake_fcoe_dcbconfig.txt", 0},
      {"fcping", {"-fcoe", kFcoe, "-ping", kTargetA}, "fake_fcoe_ping.txt", 0},
      {"fcping-none", {"-fcoe", kFcoe, "-ping", kTargetA}, "fake_fcoe_ping_none.txt", 3},
      {"targets", {"-fcoe", kFcoe, "-target", "-listactive"}, "fake_fcoe_targets.txt", 0},
      {"boot-multi", {"-fcoe", kFcoe, "-setbootconfig"}, "fake_fcoe_boot_multi.txt", 3},
      {"boot-unknown", {"-fcoe", kFcoe, "-setbootconfig"}, "fake_fcoe_boot_unknown.txt", 3},
      {"dcb-read-fails", {"-fcoe", kFcoe, "-setdcb"}, "fake_fcoe_setdcb_read_fails.txt", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.golden);
    Expect(Run(c.scenario, c.args), c.golden, c.status, true);
  }
}

TEST_F(FakeCore, FcPingOptionsAsSent) {
  const struct {
    std::vector<std::string> words;
    const char* count;
    const char* timeout;
  } cases[] = {
      {{}, "", ""},
      {{"-pcount", "5"}, "5", ""},
      {{"-timeout", "2"}, "", "2"},
      {{"-pcount"}, "3", ""},
      {{"-timeout"}, "", "3"},
      // Compared exactly: the core's default count applies.
      {{"-PCOUNT", "5"}, "", ""},
      // A second option, or a further word, would have the handler take neither: refused, nothing
      // sent.
      {{"-pcount", "5", "-timeout", "2"}, nullptr, nullptr},
      {{"-pcount", "5", "extra"}, nullptr, nullptr},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"-fcoe", kFcoe, "-ping", kTargetA};
    args.insert(args.end(), c.words.begin(), c.words.end());
    SCOPED_TRACE(args.size());
    EXPECT_EQ(Run("fcping", args).exitStatus, c.count ? 0 : 1);
    EXPECT_EQ(Calls(), c.count ? "39 [" + kFcoe + "] IterationCount=\"" + c.count + "\" Timeout=\"" + c.timeout +
                                     "\" TargetWWPN=\"" + kTargetA + "\"\n"
                               : std::string());
  }
}

TEST_F(FakeCore, SetDcbRecordsAsSent) {
  // 101, 5a, 60 then 50, and a sum of 90 each start the bandwidths again; 050 goes as 50.
  const std::string bandwidths = "101\n5a\n60\n50\n10\n10\n10\n10\n10\n10\n10\n20\n050\n50\n0\n0\n0\n0\n0\n0\n";
  Expect(Run("dcb", {"-fcoe", kFcoe, "-setdcb"},
             "maybe\ny\nyes\nn\ny\ny\n3,4\ny\nFCoE:3,iSCSI:4\n" + bandwidths + "y\n0:0,1,2,1:3,4\n"),
         "fake_fcoe_setdcb.txt", 0, true);

  const struct {
    const char* typed;
    const char* sent;
  } priorities[] = {{"3", "3"}, {" , ", ""}, {"3 , 4,", "3 4"}, {"3,a\n5", "5"}};  // a refused line is asked again
  const std::string even = "50\n50\n0\n0\n0\n0\n0\n0\n";
  for (const auto& p : priorities) {
    SCOPED_TRACE(p.typed);
    const qvue2e::RunResult run =
        Run("dcb", {"-fcoe", kFcoe, "-setdcb"}, std::string("y\nn\nn\ny\n") + p.typed + "\nn\n" + even + "n\n");
    EXPECT_EQ(run.exitStatus, 0) << run.output;
    const std::string calls = Calls();
    EXPECT_NE(calls.find(std::string("PFCEnabledOnPriorities=\"") + p.sent + "\""), std::string::npos) << calls;
    // Unchanged answers keep the configuration read first.
    EXPECT_NE(calls.find("Groups=\"0:0 1 2,1:3 4,5\" Apps=\"FCoE:3,7\" Bandwidth=\"0:50,1:50,2:0"), std::string::npos)
        << calls;
  }

  // A refused configuration returns to the first question; no there ends the command.
  Expect(Run("dcb-set-fails-once", {"-fcoe", kFcoe, "-setdcb"}, "y\nn\nn\nn\nn\n" + even + "n\nn\n"),
         "fake_fcoe_setdcb_refused.txt", 3, true);
  // Input ends: nothing sent.
  const qvue2e::RunResult ended = Run("dcb", {"-fcoe", kFcoe, "-setdcb"}, "y\ny\ny\ny\n3\nn\n50\n");
  EXPECT_EQ(ended.exitStatus, 3) << ended.output;
  EXPECT_EQ(Calls().find("43 ["), std::string::npos) << Calls();
}

TEST_F(FakeCore, SetBootConfigRecordAsSent) {
  const std::string answers = Lines({"x", "o", "o", "y", "9", "+5", "8", "256", "5s", "255", "61", "60",
                                     // entry 0: target B lists no LUN, so its WWN is asked again
                                     kTargetB.c_str(), kTargetA.c_str(), "LUN", "012", "12", "q", "y", "Y",
                                     // entry 1, then no further entry: entries 2-7 stay as read
                                     kTargetA.c_str(), "0", "n", "n"});
  Expect(Run("boot", {"-fcoe", kFcoe, "-setbootconfig"}, answers), "fake_fcoe_setbootconfig.txt", 0, true);
  const qvue2e::RunResult ended = Run("boot", {"-fcoe", kFcoe, "-setbootconfig"}, Lines({"y", "y", "8", "255"}));
  EXPECT_EQ(ended.exitStatus, 3) << ended.output;
  EXPECT_EQ(Calls().find("42 ["), std::string::npos) << Calls();
}

TEST_F(FakeCore, ImportFileChecksAndOrder) {
  const fs::path file = dir_.path() / "cnadiscovery.xml";
  const auto write = [&](const std::string& text, mode_t mode) {
    fs::remove(file);
    std::ofstream(file) << text;
    chmod(file.c_str(), mode);
  };
  // A missing file is named with the folder it was looked for in, the working directory.
  qvue2e::RunResult missing = Run("import", {"-import"});
  const std::string folder = dir_.path().string();
  for (std::size_t at; (at = missing.output.find(folder)) != std::string::npos;)
    missing.output.replace(at, folder.size(), "<working directory>");
  Expect(missing, "fake_import_missing.txt", 3, true);
  write("<CNA><Initiator_Login/>", 0600);
  Expect(Run("import", {"-import"}), "fake_import_unparsed.txt", 3, true);
  write("<CNA><Initiator_Login/></CNA>", 0664);
  Expect(Run("import", {"-import"}), "fake_import_refused.txt", 3, true);
  write("<CNA><Adapter s=\"1\"/><Initiator_Login/></CNA>", 0600);
  Expect(Run("import", {"-import"}), "fake_import_wrong_first.txt", 3, true);
  // Port 2 written first is applied after port 1 (port 1 has only an FCoE function: nothing goes
  // there, and that is said); slot 2's ports cannot be read; the port elements applied are
  // listed; a secret in a file others may read is applied with a warning and shown nowhere.
  write(R"(<cna>
  <Initiator_Login><Initiator_Name value="iqn.2026-12.com.example:fake"/>
    <Auth_Method value="One-way CHAP"/><Target_CHAPName value="chap-user"/><Target_Secret value="import-secret-1"/>
  </Initiator_Login>
  <Adapter slot="2"><Port name="Port 1"><Portal_Login><IP_Address value="10.0.2.1"/></Portal_Login></Port></Adapter>
  <Adapter slot="1">
    <Port name="Port 2"><Portal_Login><IP_Address value="10.0.1.2"/><Port_Number value=" 3260 "/></Portal_Login>
      <Target_Login><Target_Name value="iqn.t2"/><Portal_PortNumber value=" 3261 "/><Status value="Connected"/></Target_Login>
      <Target_Login><Target_Name value="iqn.t3"/><Status value="connected"/></Target_Login></Port>
    <Port name="Port 1"><Portal_Login><IP_Address value="10.0.1.1"/></Portal_Login></Port>
  </Adapter>
</cna>)",
        0644);
  const qvue2e::RunResult run = Run("import", {"-import"});
  Expect(run, "fake_import_applied.txt", 3, true);
  EXPECT_EQ(run.output.find("import-secret-1"), std::string::npos);
}

}  // namespace
