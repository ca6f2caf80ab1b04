#include <gtest/gtest.h>
#include <stdlib.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "src/common/sysroot/qvu_sysroot.h"
#include "src/common/testing/machine_environment.h"
#include "src/common/testing/temp_dir.h"

namespace {

// Its tests run on the machine, or set each seam they need (src/common/testing/machine_environment.h).
const bool kStartWithoutSeams = qvutest::TestsStartWithoutSeams();

struct Case {
  const char* root;  // nullptr: unset
  const char* path;
  const char* expected;
};

TEST(SysPath, MapsAbsolutePathsUnderTheRoot) {
  const Case cases[] = {
      {nullptr, "/etc/iscsi/initiatorname.iscsi", "/etc/iscsi/initiatorname.iscsi"},
      {"", "/sys/class/fc_host", "/sys/class/fc_host"},
      {"/", "/proc/mounts", "/proc/mounts"},
      {"/tmp/host", "/sys/bus/pci", "/tmp/host/sys/bus/pci"},
      {"/tmp/host///", "/QARN/Ethernet/", "/tmp/host/QARN/Ethernet/"},
      {"/tmp/host", "qvucore.log", "qvucore.log"},
      {"/tmp/host", "", ""},
  };
  for (const auto& c : cases) {
    if (c.root) setenv("QVU_SYSROOT", c.root, 1); else unsetenv("QVU_SYSROOT");
    EXPECT_EQ(qvu::SysPath(c.path), c.expected) << (c.root ? c.root : "(unset)") << " " << c.path;
  }
  unsetenv("QVU_SYSROOT");
}

// A simulated run without a simulated root is refused, and its system paths name nothing that
// could be opened or made: never the machine's own files. Any of the simulation's variables makes
// the run simulated (stand-ins named alone once wrote the machine's initiator name).
TEST(SysPath, ASimulationWithoutARootNamesNoFileOfTheMachine) {
  for (const char* variable : {"QVU_SIM_HOST", "QVU_SIM_BIN", "QVU_HBA_VENDOR_LIB", "QVU_SIM_HOSTNAME"}) {
    setenv(variable, "/tmp/simulated", 1);
    for (const char* root : {static_cast<const char*>(nullptr), "", "/"}) {
      const std::string label = std::string(variable) + " " + (root ? root : "(unset)");
      if (root) setenv("QVU_SYSROOT", root, 1); else unsetenv("QVU_SYSROOT");
      EXPECT_TRUE(qvu::SimulatedRun()) << label;
      EXPECT_NE(qvu::SimulationFault().find(variable), std::string::npos) << label;
      const std::string path = qvu::SysPath("/etc/iscsi/initiatorname.iscsi");
      EXPECT_EQ(path, std::string(qvu::kNoSimulatedRoot) + "/etc/iscsi/initiatorname.iscsi") << label;
      // Opened for writing only below the refused root: a wrong path here must not become a
      // write to this machine's file.
      if (path.rfind(std::string(qvu::kNoSimulatedRoot) + "/", 0) != 0) continue;
      EXPECT_EQ(fopen(path.c_str(), "w"), nullptr) << label;
      EXPECT_EQ(errno, ENOTDIR) << label;
    }
    setenv("QVU_SYSROOT", "/tmp/host-root", 1);
    EXPECT_EQ(qvu::SimulationFault(), "") << variable;
    EXPECT_EQ(qvu::SysPath("/etc"), "/tmp/host-root/etc") << variable;
    unsetenv(variable);
    unsetenv("QVU_SYSROOT");
  }
}

}  // namespace

namespace {

namespace fs = std::filesystem;

void Touch(const fs::path& file) {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << "";
}

// A root is refused where its files would follow the working folder or where a run would write
// into a source tree: a checkout (its .git a folder, or a worktree's file), the project's sources
// without one, a host's static files wherever they were copied, and through a link too; the
// build's generated roots (inside a build tree, even one inside a checkout) and roots elsewhere
// are taken.
TEST(RootFault, RefusesRelativeRootsAndRootsInASourceTree) {
  qvutest::TempDir dir("qvu-root-fault");
  const fs::path top = dir.path();
  fs::create_directories(top / "clone/.git");
  fs::create_directories(top / "clone/sim/hosts/default/root/etc");
  Touch(top / "clone/build/CMakeCache.txt");
  fs::create_directories(top / "clone/build/sim/hosts/default/root");
  Touch(top / "worktree/.git");
  fs::create_directories(top / "worktree/sim/hosts/default/root");
  Touch(top / "tarball/CMakeLists.txt");
  fs::create_directories(top / "tarball/sim/hosts/default/root");
  Touch(top / "copy/sim/hosts/default/host.xml");
  fs::create_directories(top / "copy/sim/hosts/default/root");
  Touch(top / "made/sim/hosts/default/host.xml");
  Touch(top / "made/sim/hosts/default/root" / qvu::kGeneratedRootMarker);
  fs::create_directories(top / "plain/root");
  fs::create_directory_symlink(top / "clone/sim/hosts/default/root", top / "link");
  struct RootCase {
    std::string root;
    const char* refusal;  // nullptr: taken
  };
  const RootCase cases[] = {
      {(top / "clone/sim/hosts/default/root").string(), "lies in the source tree at"},
      {(top / "clone/sim/hosts/default/root/").string(), "lies in the source tree at"},
      {(top / "clone/sim/hosts/default/not-yet/root").string(), "lies in the source tree at"},
      {(top / "clone").string(), "lies in the source tree at"},
      {(top / "worktree/sim/hosts/default/root").string(), "lies in the source tree at"},
      {(top / "tarball/sim/hosts/default/root").string(), "lies in the source tree at"},
      {(top / "link").string(), "lies in the source tree at"},
      {(top / "copy/sim/hosts/default/root").string(), "names a host's static files"},
      {"sim/hosts/default/root", "is a relative path"},
      {"./root", "is a relative path"},
      {(top / "clone/build/sim/hosts/default/root").string(), nullptr},
      {(top / "made/sim/hosts/default/root").string(), nullptr},
      {(top / "plain/root").string(), nullptr},
      {(top / "plain/not-yet").string(), nullptr},
  };
  for (const RootCase& c : cases) {
    const std::string fault = qvu::RootFault(c.root);
    ::setenv("QVU_SYSROOT", c.root.c_str(), 1);
    if (c.refusal) {
      EXPECT_NE(fault.find(c.refusal), std::string::npos) << c.root << ": " << fault;
      EXPECT_EQ(qvu::SimulationFault(), fault) << c.root;
      EXPECT_EQ(qvu::SysPath("/etc/iscsi"), std::string(qvu::kNoSimulatedRoot) + "/etc/iscsi") << c.root;
    } else {
      EXPECT_EQ(fault, "") << c.root;
      EXPECT_EQ(qvu::SimulationFault(), "") << c.root;
    }
  }
  const std::string clone = fs::canonical(top / "clone").string();
  EXPECT_NE(qvu::RootFault((top / "link").string()).find(clone), std::string::npos);
  EXPECT_EQ(qvu::SourceTreeHolding((top / "clone/sim/x").string()), clone);
  EXPECT_EQ(qvu::SourceTreeHolding((top / "clone/build/sim/x").string()), "");
  ::unsetenv("QVU_SYSROOT");
}

}  // namespace
