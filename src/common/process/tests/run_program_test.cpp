#include "src/common/process/run_program.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <utility>
#include <vector>

#include "src/common/testing/machine_environment.h"

namespace fs = std::filesystem;
using qvu::RunOptions;
using qvu::RunProgram;

namespace {

// Its tests run on the machine, or set each seam they need (src/common/testing/machine_environment.h).
const bool kStartWithoutSeams = qvutest::TestsStartWithoutSeams();

// A private directory of small shell programs, removed afterwards.
class ScratchBin {
 public:
  ScratchBin() {
    char tmpl[] = "/tmp/qvu_run_program_XXXXXX";
    dir_ = ::mkdtemp(tmpl);
  }
  ~ScratchBin() { fs::remove_all(dir_); }
  std::string Add(const std::string& name, const std::string& body) {
    const std::string path = dir_ + "/" + name;
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    ::chmod(path.c_str(), 0755);
    return path;
  }
  const std::string& dir() const { return dir_; }

 private:
  std::string dir_;
};

TEST(RunProgram, CapturesOutputAndExitStatus) {
  struct Case {
    std::vector<std::string> argv;
    int exitStatus;
    std::string output;
  } cases[] = {
      {{"sh", "-c", "echo out; echo err >&2; exit 7"}, 7, "out\n"},
      {{"/bin/sh", "-c", "printf x"}, 0, "x"},
      {{"sh", "-c", "kill -9 $$"}, -1, ""},  // killed, not exited
  };
  for (const auto& c : cases) {
    const auto r = RunProgram(c.argv);
    EXPECT_TRUE(r.started) << c.argv.back();
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitStatus, c.exitStatus) << c.argv.back();
    EXPECT_EQ(r.output, c.output) << c.argv.back();
    EXPECT_EQ(r.ok(), c.exitStatus == 0);
  }
  RunOptions merged;
  merged.mergeStderr = true;
  EXPECT_EQ(RunProgram({"sh", "-c", "echo out; echo err >&2"}, merged).output, "out\nerr\n");
}

TEST(RunProgram, ArgumentsArriveIntactWithoutAShell) {
  const std::vector<std::string> tricky = {"$(touch /tmp/qvu_pwned)", "a b", "'q'", "\"dq\"",
                                           "`id`", ";", "|", "*", ""};
  std::vector<std::string> argv = {"printf", "[%s]\\n"};
  argv.insert(argv.end(), tricky.begin(), tricky.end());
  std::string expected;
  for (const auto& a : tricky) expected += "[" + a + "]\n";
  const auto r = RunProgram(argv);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.output, expected);
  EXPECT_FALSE(fs::exists("/tmp/qvu_pwned"));
}

// The live (not zombie) processes whose command line is exactly `argv`.
std::vector<std::string> LiveProcesses(const std::vector<std::string>& argv) {
  std::string wanted;
  for (const auto& a : argv) wanted += a + '\0';
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string pid = entry.path().filename();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    // A process that ends while it is read makes the read fail (ESRCH): it is not alive.
    std::string text;
    try {
      std::ifstream cmdline(entry.path() / "cmdline");
      text.assign(std::istreambuf_iterator<char>(cmdline), std::istreambuf_iterator<char>());
    } catch (const std::ios_base::failure&) {
      continue;
    }
    if (text != wanted) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    std::getline(stat, line);
    const auto close = line.rfind(')');
    if (close != std::string::npos && line.compare(close, 3, ") Z") != 0) found.push_back(pid);
  }
  return found;
}

TEST(RunProgram, TimeOutKillsTheWholeProcessGroup) {
  // The grandchild keeps the output pipe open; it must not outlive the call. Its sleep time is
  // unique to this run, so that it can be told from every other process.
  const std::vector<std::string> grandchild = {"sleep", "30." + std::to_string(::getpid())};
  RunOptions options;
  options.timeoutMs = 1000;
  const auto start = std::chrono::steady_clock::now();
  const auto r = RunProgram({"sh", "-c", grandchild[0] + " " + grandchild[1] + " & sleep 30"}, options);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_TRUE(r.started);
  EXPECT_TRUE(r.timedOut);
  EXPECT_FALSE(r.ok());
  EXPECT_EQ(r.exitStatus, -1);
  // SIGKILL is delivered asynchronously: give the kernel a moment, not a fixed sleep.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!LiveProcesses(grandchild).empty() && std::chrono::steady_clock::now() < until)
    std::this_thread::yield();
  EXPECT_TRUE(LiveProcesses(grandchild).empty());
}

TEST(RunProgram, OutputBeyondTheCapFails) {
  RunOptions options;
  options.outputCap = 1000;
  const auto exact = RunProgram({"head", "-c", "1000", "/dev/zero"}, options);
  EXPECT_TRUE(exact.ok());
  EXPECT_EQ(exact.output.size(), 1000u);
  // A program that would print forever is stopped at the cap, not waited for.
  const auto flood = RunProgram({"cat", "/dev/zero"}, options);
  EXPECT_TRUE(flood.started);
  EXPECT_TRUE(flood.outputTooLarge);
  EXPECT_FALSE(flood.ok());
  EXPECT_TRUE(flood.output.empty());
}

TEST(RunProgram, InputReachesStandardInput) {
  RunOptions options;
  options.input = "secret\nline two\n";
  EXPECT_EQ(RunProgram({"cat"}, options).output, options.input);
  // A program that ignores its input neither hangs the call nor raises SIGPIPE here.
  options.input.assign(8 << 20, 'x');
  EXPECT_TRUE(RunProgram({"true"}, options).ok());
  // Without input, standard input is empty.
  EXPECT_EQ(RunProgram({"wc", "-c"}).output, "0\n");
}

// The status line "NAME:\t<hex mask>" of the child's own /proc entry.
std::string StatusLine(const std::string& status, const std::string& name) {
  const auto at = status.find("\n" + name + ":\t");
  if (at == std::string::npos) return "missing";
  const auto from = at + name.size() + 3;
  return status.substr(from, status.find('\n', from) - from);
}

TEST(RunProgram, ChildGetsDefaultSignalsAndOnlyItsStandardDescriptors) {
  // What a server thread may have set up: signals ignored and blocked, a descriptor left
  // inheritable.
  struct sigaction ignore = {}, saved[3];
  ignore.sa_handler = SIG_IGN;
  const int ignored[] = {SIGUSR1, SIGWINCH, SIGRTMIN + 3};
  for (int i = 0; i < 3; ++i) ::sigaction(ignored[i], &ignore, &saved[i]);
  sigset_t block, oldMask;
  sigemptyset(&block);
  sigaddset(&block, SIGUSR2);
  sigaddset(&block, SIGRTMIN + 4);
  ::pthread_sigmask(SIG_BLOCK, &block, &oldMask);
  const int inheritable = ::dup(STDOUT_FILENO);

  const auto status = RunProgram({"cat", "/proc/self/status"});
  const auto fds = RunProgram({"ls", "/proc/self/fd"});

  ::close(inheritable);
  ::pthread_sigmask(SIG_SETMASK, &oldMask, nullptr);
  for (int i = 0; i < 3; ++i) ::sigaction(ignored[i], &saved[i], nullptr);

  ASSERT_TRUE(status.ok());
  // The C library keeps the real-time signals it reserves for itself (below SIGRTMIN) ignored.
  unsigned long long reserved = 0;
  for (int sig = 32; sig < SIGRTMIN; ++sig) reserved |= 1ull << (sig - 1);
  EXPECT_EQ(std::stoull(StatusLine(status.output, "SigIgn"), nullptr, 16), reserved);
  EXPECT_EQ(StatusLine(status.output, "SigBlk"), "0000000000000000");
  ASSERT_TRUE(fds.ok());
  EXPECT_EQ(fds.output, "0\n1\n2\n3\n");  // 3: the directory ls reads
}

// The variables of a simulated run, all unset at the start and end of a test.
constexpr const char* kSimulationVariables[] = {"QVU_SIM_HOST", "QVU_SYSROOT", "QVU_SIM_BIN",
                                                "QVU_HBA_VENDOR_LIB", "QVU_SIM_HOSTNAME"};
void UnsetSimulation() {
  for (const char* name : kSimulationVariables) ::unsetenv(name);
}

TEST(RunProgram, LookupUsesTheSeamAndSystemDirectoriesNeverPath) {
  ScratchBin bin;
  bin.Add("qvu-probe", "echo probe");
  bin.Add("true", "echo stand-in; exit 3");

  const std::string savedPath = ::getenv("PATH");
  ::setenv("PATH", bin.dir().c_str(), 1);
  UnsetSimulation();
  EXPECT_FALSE(RunProgram({"qvu-probe"}).started);
  EXPECT_TRUE(RunProgram({"true"}).ok());  // the system's own
  EXPECT_EQ(qvu::FindProgram("true").rfind("/", 0), 0u);

  // In a simulated run, empty entries (the working directory) are skipped and the stand-in is
  // started, never the system's program of that name.
  ::setenv("QVU_SIM_BIN", (":/nonexistent:" + bin.dir()).c_str(), 1);
  ::setenv("QVU_SYSROOT", "/tmp/root", 1);
  EXPECT_EQ(RunProgram({"qvu-probe"}).output, "probe\n");
  const auto standIn = RunProgram({"true"});
  EXPECT_EQ(standIn.exitStatus, 3);
  EXPECT_EQ(standIn.output, "stand-in\n");
  ::setenv("PATH", savedPath.c_str(), 1);
  UnsetSimulation();
}

// One rule for files and programs: any of the simulation's variables makes a run simulated. It
// starts the stand-ins alone, named or given by path; without a root it starts nothing (stand-ins
// that write the machine's files would be worse than none).
TEST(RunProgram, SimulatedRunStartsOnlyTheSimulationsPrograms) {
  ScratchBin bin;
  bin.Add("qvu-probe", "echo probe");
  bin.Add("init", "echo init stand-in \"$@\"");
  using Vars = std::vector<std::pair<const char*, const char*>>;
  struct Case { Vars vars; bool simulated; bool refused; };
  const Case cases[] = {
      {{{"QVU_SIM_HOST", "/tmp/host.xml"}, {"QVU_SYSROOT", "/tmp/root"}}, true, false},
      {{{"QVU_SYSROOT", "/tmp/root"}}, true, false},
      {{{"QVU_SIM_BIN", "/tmp/bin"}, {"QVU_SYSROOT", "/tmp/root"}}, true, false},
      {{{"QVU_SIM_HOST", "/tmp/host.xml"}}, true, true},
      {{{"QVU_SIM_HOST", "/tmp/host.xml"}, {"QVU_SYSROOT", "/"}}, true, true},
      {{{"QVU_SIM_BIN", "/tmp/bin"}}, true, true},
      {{{"QVU_HBA_VENDOR_LIB", "/tmp/libvendor.so"}}, true, true},
      {{{"QVU_SIM_HOSTNAME", "simhost"}, {"QVU_SYSROOT", "/"}}, true, true},
      {{{"QVU_SYSROOT", "/"}}, false, false},
      {{{"QVU_SIM_HOST", ""}, {"QVU_SIM_BIN", ""}}, false, false},
  };
  for (const Case& c : cases) {
    std::string label;
    UnsetSimulation();
    for (const auto& [name, value] : c.vars) {
      ::setenv(name, value, 1);
      label += std::string(name) + "=" + value + " ";
    }
    EXPECT_EQ(qvu::SimulatedRun(), c.simulated) << label;
    EXPECT_EQ(qvu::SimulationFault().empty(), !c.refused) << label;
    // "true" stands for any program the machine has: never found there on a simulated host,
    // by name or by path.
    EXPECT_EQ(qvu::FindProgram("true").empty(), c.simulated) << label;
    EXPECT_EQ(RunProgram({"true"}).started, !c.simulated) << label;
    EXPECT_EQ(RunProgram({"/bin/true"}).started, !c.simulated) << label;
    if (!c.simulated) {
      EXPECT_EQ(RunProgram({"/bin/true"}).exitStatus, 0) << label;
    }
    // Stand-ins named: a run that was not simulated is one now, refused without a root.
    ::setenv("QVU_SIM_BIN", bin.dir().c_str(), 1);
    const bool refused = c.refused || !c.simulated;
    EXPECT_TRUE(qvu::SimulatedRun()) << label;
    EXPECT_EQ(qvu::SimulationFault().empty(), !refused) << label;
    const std::string expected = refused ? "" : "probe\n";
    EXPECT_EQ(RunProgram({"qvu-probe"}).output, expected) << label;
    EXPECT_EQ(RunProgram({bin.dir() + "/qvu-probe"}).output, expected) << label;
    EXPECT_FALSE(RunProgram({"/bin/true"}).started) << label;
    // A machine path is the stand-in of its name on a simulated host: a restart asks init's.
    // Started only once the lookup shows it is no program of the machine: a wrong lookup would
    // restart this machine.
    const std::string init = qvu::FindProgram("/sbin/init");
    EXPECT_EQ(init, refused ? "" : bin.dir() + "/init") << label;
    if (init.empty() || init == bin.dir() + "/init") {
      EXPECT_EQ(RunProgram({"/sbin/init", "6"}).output, refused ? "" : "init stand-in 6\n") << label;
    }
  }
  UnsetSimulation();
}

// A program that is not there to start is told as missing, on the machine and on a simulated host
// (a stand-in left out, or one whose file cannot be executed); a program that started and failed
// is not, and neither is one that a refused simulation kept from starting.
TEST(RunProgram, MissingProgramDoesNotStartAndIsToldAsMissing) {
  ScratchBin bin;
  bin.Add("fails", "exit 1");
  std::ofstream(bin.dir() + "/no-interpreter") << "#!/nonexistent/sh\nexit 0\n";
  ::chmod((bin.dir() + "/no-interpreter").c_str(), 0755);
  std::ofstream(bin.dir() + "/no-format") << "neither a script nor a program\n";
  ::chmod((bin.dir() + "/no-format").c_str(), 0755);
  std::ofstream(bin.dir() + "/not-executable") << "#!/bin/sh\nexit 0\n";
  ::chmod((bin.dir() + "/not-executable").c_str(), 0644);
  struct Case {
    bool simulated;
    std::string name;
    bool started, missing;
  } cases[] = {
      {false, "qvu-no-such-program", false, true},
      {false, "/nonexistent/prog", false, true},
      {false, "", false, true},
      {false, bin.dir() + "/no-interpreter", false, true},
      {false, bin.dir() + "/no-format", false, true},
      {false, bin.dir() + "/fails", true, false},
      {false, "false", true, false},
      {true, "qvu-no-such-program", false, true},
      {true, "ifconfig", false, true},  // a stand-in the simulated host's programs leave out
      {true, "not-executable", false, true},
      {true, "no-interpreter", false, true},
      {true, "no-format", false, true},
      {true, "fails", true, false},
  };
  for (const Case& c : cases) {
    UnsetSimulation();
    if (c.simulated) ::setenv("QVU_SIM_BIN", bin.dir().c_str(), 1), ::setenv("QVU_SYSROOT", "/tmp/root", 1);
    const std::string label = (c.simulated ? "simulated " : "") + c.name;
    const auto r = RunProgram({c.name});
    EXPECT_EQ(r.started, c.started) << label;
    EXPECT_EQ(r.missing, c.missing) << label;
    EXPECT_FALSE(r.ok()) << label;
  }
  // A refused simulation (stand-ins without a root) starts nothing: its fault, not a missing
  // program's.
  UnsetSimulation();
  ::setenv("QVU_SIM_BIN", bin.dir().c_str(), 1);
  ASSERT_FALSE(qvu::SimulationFault().empty());
  for (const std::string name : {"fails", "qvu-no-such-program"}) {
    const auto r = RunProgram({name});
    EXPECT_FALSE(r.started) << name;
    EXPECT_FALSE(r.missing) << name;
  }
  UnsetSimulation();
  EXPECT_FALSE(RunProgram({}).started);
  EXPECT_EQ(qvu::FindProgram("qvu-no-such-program"), "");
}

}  // namespace
