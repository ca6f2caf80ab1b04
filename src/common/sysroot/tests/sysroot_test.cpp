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
