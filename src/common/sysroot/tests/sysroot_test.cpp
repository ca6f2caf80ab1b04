#include <gtest/gtest.h>
#include <stdlib.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "src/common/sysroot/qvu_sysroot.h"

namespace {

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

// A simulated host without a simulated root is refused, and its system paths name nothing that
// could be opened or made: never the machine's own files.
TEST(SysPath, AHostWithoutARootNamesNoFileOfTheMachine) {
  setenv("QVU_SIM_HOST", "/tmp/host.xml", 1);
  for (const char* root : {static_cast<const char*>(nullptr), "", "/"}) {
    if (root) setenv("QVU_SYSROOT", root, 1); else unsetenv("QVU_SYSROOT");
    EXPECT_NE(qvu::SimulationFault(), "") << (root ? root : "(unset)");
    const std::string path = qvu::SysPath("/etc/iscsi/initiatorname.iscsi");
    EXPECT_EQ(path, std::string(qvu::kNoSimulatedRoot) + "/etc/iscsi/initiatorname.iscsi");
    EXPECT_EQ(fopen(path.c_str(), "w"), nullptr);
    EXPECT_EQ(errno, ENOTDIR);
  }
  setenv("QVU_SYSROOT", "/tmp/host-root", 1);
  EXPECT_EQ(qvu::SimulationFault(), "");
  EXPECT_EQ(qvu::SysPath("/etc"), "/tmp/host-root/etc");
  unsetenv("QVU_SIM_HOST");
  unsetenv("QVU_SYSROOT");
}

}  // namespace
