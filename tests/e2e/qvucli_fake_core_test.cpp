// qvucli's failure paths and layouts against a stand-in core: labels show as "Msg<id>".
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "e2e_harness.h"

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

TEST(QvucliFakeCore, FailurePathsAndLayouts) {
  qvue2e::WorkDir dir;
  fs::create_directories(dir.path() / "bin");
  fs::create_directories(dir.path() / "lib");
  // qvucli finds the core through its run-time path, so a copy beside a lib/ folder takes the fake.
  fs::copy_file(fs::path(QVU_BINARY_DIR) / "bin/qvucli", dir.path() / "bin/qvucli");
  fs::copy_file(FAKE_CORE_PATH, dir.path() / "lib/libqvucore.so");
  qvue2e::QvucliRun how;
  how.isolate = false;
  for (const FakeCase& c : kCases) {
    SCOPED_TRACE(c.golden);
    std::ofstream(dir.path() / "scenario") << c.scenario;
    std::vector<std::string> argv = {(dir.path() / "bin/qvucli").string()};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const qvue2e::RunResult run = qvue2e::RunProgram(dir, how, argv);
    EXPECT_EQ(run.exitStatus, c.status) << run.output;
    const std::string mismatch = qvue2e::GoldenMismatch(c.golden, run.output);
    EXPECT_TRUE(mismatch.empty()) << mismatch;
  }
}

}  // namespace
