// The stand-ins read a host's static files in the source tree (sim/hosts/NAME/root) but never
// write there: no call log, no record, no changed setting. A copy in the same layout stands in for
// the tree; the same copy with gen-root's marker is a simulated root, which they do change.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "src/common/testing/sim_host.h"
#include "src/common/process/run_program.h"
#include "tests/support/source_host_copy.h"
#include "src/common/testing/temp_dir.h"

namespace fs = std::filesystem;

namespace {

const fs::path kBin = qvutest::SimBinDirs();

// Calls that change the simulated host, through the small programs and the full ones (which
// answer to the name they are started as).
struct Call {
  const char* program;  // under the build tree's sim/bin
  std::vector<std::string> argv;
};
const Call kCalls[] = {
    {"modinfo", {"service", "iscsid", "restart"}},
    {"host-xml/modinfo", {"service", "iscsid", "restart"}},
    {"modinfo", {"init", "3"}},
    {"modinfo", {"ifconfig", "eth0", "mtu", "9000"}},
    {"modinfo", {"ethtool", "-s", "eth0", "wol", "g"}},
    {"iscsiadm", {"iscsiadm", "-m", "host"}},
    {"iscsiadm", {"iscsiadm", "-m", "discovery", "-t", "st", "-p", "192.0.2.10"}},
    {"host-xml/iscsiadm",
     {"iscsiadm", "-m", "node", "-o", "new", "-T", "iqn.2001-05.com.example:t1", "-p", "192.0.2.10"}},
};

class StaticRoot : public ::testing::Test {
 protected:
  void TearDown() override {
    ::unsetenv("QVU_SYSROOT");
    ::unsetenv("QVU_SIM_HOST");
  }
  // The listing of the copy after every call, each program started under its own name.
  std::string RunAll(const fs::path& host) {
    ::setenv("QVU_SYSROOT", (host / "root").c_str(), 1);
    ::setenv("QVU_SIM_HOST", (host / "host.xml").c_str(), 1);
    int n = 0;
    for (const Call& call : kCalls) {
      // A folder per call, where the program has the name it answers to.
      const fs::path named = fs::path(dir_.path()) / "bin" / std::to_string(n++) / call.argv[0];
      fs::create_directories(named.parent_path());
      fs::create_symlink(kBin / call.program, named);
      std::vector<std::string> argv = call.argv;
      argv[0] = named.string();
      qvu::RunOptions options;
      options.mergeStderr = true;
      const qvu::ProcessResult r = qvu::RunProgramOutsideSimulation(argv, options);
      EXPECT_TRUE(r.started && !r.timedOut) << call.program << " " << call.argv[0];
    }
    return qvutest::TreeListing(host.parent_path().parent_path());
  }
  qvutest::TempDir dir_{"qvu-static-root"};
};

TEST_F(StaticRoot, StandInsLeaveAHostsStaticFilesAsTheyAre) {
  const fs::path host = qvutest::CopySourceHost(dir_.path() + "/tree", "default");
  const std::string before = qvutest::TreeListing(dir_.path() + "/tree/sim");
  EXPECT_EQ(RunAll(host), before);
}

TEST_F(StaticRoot, AGeneratedRootIsWritten) {
  const fs::path host = qvutest::CopySourceHost(dir_.path() + "/tree", "default");
  std::ofstream(host / "root/.hxsim-root") << "generated from " << (host / "host.xml").string() << "\n";
  const std::string before = qvutest::TreeListing(dir_.path() + "/tree/sim");
  const std::string after = RunAll(host);
  EXPECT_NE(after, before);
  EXPECT_NE(after.find("root/var/log/hxsim/service.calls"), std::string::npos) << after;
}

}  // namespace
