// Transcripts of the real qvucli: console text against golden files, and the exit status.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <map>

#include "tests/e2e/e2e_harness.h"
#include "src/common/testing/sim_host.h"

namespace {

using qvue2e::CimServer;
using qvue2e::QvucliRun;
using qvue2e::RunQvucli;
using qvue2e::SimHost;
using qvue2e::WorkDir;

class QvucliTranscript : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!qvue2e::CanIsolate()) GTEST_SKIP() << "needs the right to create mount namespaces";
  }
  void ExpectTranscript(const qvue2e::RunResult& run, const std::string& golden, int status) {
    EXPECT_EQ(run.exitStatus, status) << run.output;
    const std::string mismatch = qvue2e::GoldenMismatch(golden, run.output);
    EXPECT_TRUE(mismatch.empty()) << mismatch;
  }
  WorkDir dir_;
};

struct CommandCase {
  std::vector<std::string> args;
  const char* golden;
  int status;
};

// Commands that need no adapter: the core initializes on the empty host, no server is asked.
const CommandCase kCommandCases[] = {
    {{"-about"}, "about.txt", 0},
    {{"-ABOUT"}, "about.txt", 0},
    // Only the exact word "-debug", wherever it stands, turns the core's console traces on;
    // another spelling is refused as a word that looks like an option, as a further word of
    // -about is not.
    {{"-about", "-debug"}, "about_debug.txt", 0},
    {{"-debug", "-about"}, "about_debug.txt", 0},
    {{"-ABOUT", "-DEBUG"}, "about_refused_option.txt", 1},
    {{"-about", "extra"}, "about.txt", 0},
    {{"-help"}, "help.txt", 0},
    {{}, "unknown_command.txt", 1},
    {{"-bogus"}, "unknown_command.txt", 1},
    {{"-iscsi", "02:A7:C3:5A:31:11", "-portal"}, "unknown_command.txt", 1},
    {{"-iscsi", "-setinitiator"}, "wrong_argument_count.txt", 1},
    {{"-fcoe", "20:00:02:A7:C3:5A:31:12", "-target", "-getinfo"}, "wrong_argument_count.txt", 1},
};

TEST_F(QvucliTranscript, CommandsWithoutAdapters) {
  for (const CommandCase& c : kCommandCases) {
    SCOPED_TRACE(c.golden);
    ExpectTranscript(RunQvucli(dir_, QvucliRun{}, c.args), c.golden, c.status);
  }
}

TEST_F(QvucliTranscript, CoreLibraryMissingIsAFailure) {
  // A copy of the program whose run-time path leads nowhere: the core cannot be loaded.
  const auto bin = dir_.path() / "bin";
  std::filesystem::create_directory(bin);
  std::filesystem::copy_file(std::filesystem::path(QVU_BINARY_DIR) / "bin/qvucli", bin / "qvucli");
  const qvue2e::RunResult run =
      qvue2e::RunProgram(dir_, QvucliRun{}, {(bin / "qvucli").string(), "-about"});
  EXPECT_EQ(run.exitStatus, 2);
  EXPECT_EQ(run.output, "qvucli: cannot load libqvucore.so.\n");
}

TEST_F(QvucliTranscript, LogFileIsAppendedOwnerOnlyAndNotFollowed) {
  const auto log = dir_.path() / "qvucli.log";
  {
    std::ofstream(log) << "kept";
  }
  EXPECT_EQ(RunQvucli(dir_, QvucliRun{}, {"-about"}).exitStatus, 0);
  std::ifstream in(log);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "kept");

  std::filesystem::remove(log);
  EXPECT_EQ(RunQvucli(dir_, QvucliRun{}, {"-about"}).exitStatus, 0);
  struct stat info {};
  ASSERT_EQ(lstat(log.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  // A link planted in the working directory is not followed: its target stays untouched.
  std::filesystem::remove(log);
  const auto victim = dir_.path() / "victim";
  std::filesystem::create_symlink(victim, log);
  EXPECT_EQ(RunQvucli(dir_, QvucliRun{}, {"-about"}).exitStatus, 0);
  EXPECT_FALSE(std::filesystem::exists(victim));
}

TEST_F(QvucliTranscript, ShowAdapterOnHostWithoutAdapters) {
  CimServer server(SimHost{"empty"}, dir_.path() / "cim.sock");
  ASSERT_TRUE(server.ready()) << server.log();
  QvucliRun run;
  run.cimSocket = (dir_.path() / "cim.sock").string();
  ExpectTranscript(RunQvucli(dir_, run, {"-showadapter"}), "showadapter_empty.txt", 0);
}

// Without a CIM server the adapters found without it are listed, and the command fails, saying
// that no server is running at the socket it names (the FCoE ports come from the server).
TEST_F(QvucliTranscript, ShowAdapterWithoutCimServer) {
  QvucliRun run;
  run.host = SimHost{"default"};
  qvue2e::RunResult result = RunQvucli(dir_, run, {"-showadapter"});
  // The socket lies in this run's own folder.
  const std::string folder = dir_.path().string();
  for (size_t at; (at = result.output.find(folder)) != std::string::npos;) result.output.replace(at, folder.size(), "WORK");
  ExpectTranscript(result, "showadapter_no_server.txt", 3);
}

// The whole chain: qvucli -> core -> cimserver -> provider -> simulated library. The converged
// adapter's ports each carry an iSCSI and an FCoE function: each port is listed once per function,
// every line with its own function's id; the adapter outside the caption table is not listed.
TEST_F(QvucliTranscript, ShowAdapterOnDefaultHost) {
  CimServer server(SimHost{"default"}, dir_.path() / "cim.sock");
  ASSERT_TRUE(server.ready()) << server.log();
  QvucliRun run;
  run.host = SimHost{"default"};
  run.cimSocket = (dir_.path() / "cim.sock").string();
  ExpectTranscript(RunQvucli(dir_, run, {"-showadapter"}), "showadapter_default.txt", 0);
}

// The programs that a traced command and the server started: "path args..." per successful exec.
std::vector<std::string> StartedPrograms(const std::filesystem::path& log) {
  std::vector<std::string> started;
  std::ifstream in(log);
  for (std::string line; std::getline(in, line);) {
    const auto call = line.find("execve(\"");
    if (call == std::string::npos || !line.ends_with("= 0")) continue;
    const auto end = line.find("], ", call);
    started.push_back(line.substr(call + 8, end == std::string::npos ? end : end - call - 8));
  }
  return started;
}

// A simulated run starts only the simulated host's stand-ins and the project's own programs: any
// other program would act on the machine running the test. The core's discovery asks no host
// program the same twice (drivers once per module, the iSCSI host listing once).
TEST_F(QvucliTranscript, ShowAdapterStartsOnlyStandInsAndProjectPrograms) {
  const auto tracer = [](const std::filesystem::path& log) {
    // The leak checker of sanitizer builds cannot run under ptrace; everything else stays on.
    return std::vector<std::string>{"/usr/bin/strace", "-f", "-qq", "-e", "trace=execve",
                                    "-e", "signal=none", "-E", "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1",
                                    "-o", log.string()};
  };
  const auto serverLog = dir_.path() / "server-exec.log", cliLog = dir_.path() / "cli-exec.log";
  QvucliRun run;
  run.host = SimHost{"default"};
  run.cimSocket = (dir_.path() / "cim.sock").string();
  {
    CimServer server(SimHost{"default"}, run.cimSocket, tracer(serverLog));
    ASSERT_TRUE(server.ready()) << server.log();
    auto argv = tracer(cliLog);
    argv.insert(argv.end(), {std::string(QVU_BINARY_DIR) + "/bin/qvucli", "-showadapter"});
    ExpectTranscript(qvue2e::RunProgram(dir_, run, argv), "showadapter_default.txt", 0);
  }
  // A sanitizer tree may link a normal tree's stand-ins (QVU_SIM_PROGRAMS_FROM), whose small
  // fronts start their full programs in that tree's sim/bin.
  const std::string standInFolder =
      std::filesystem::canonical(qvutest::SimBinDirs() + "/iscsiadm").parent_path().string() + "/";
  const std::vector<std::string> allowed = {std::string(QVU_BINARY_DIR) + "/bin/", qvutest::SimBinDirs() + "/",
                                            standInFolder};
  std::map<std::string, int> coreCalls;
  size_t count = 0;
  for (const auto& log : {serverLog, cliLog}) {
    for (const std::string& program : StartedPrograms(log)) {
      ++count;
      EXPECT_TRUE(std::any_of(allowed.begin(), allowed.end(),
                              [&](const std::string& dir) { return program.starts_with(dir); }))
          << "not a stand-in or project program: " << program;
      if (log == cliLog && !program.starts_with(std::string(QVU_BINARY_DIR) + "/bin/")) ++coreCalls[program];
    }
  }
  EXPECT_GE(count, 3u) << "the trace recorded nothing";
  EXPECT_GE(coreCalls.size(), 3u);
  for (const auto& [call, times] : coreCalls) EXPECT_EQ(times, 1) << call;
}

}  // namespace
