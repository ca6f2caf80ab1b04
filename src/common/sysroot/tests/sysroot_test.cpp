#include <gtest/gtest.h>
#include <stdlib.h>

#include "qvu_sysroot.h"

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

}  // namespace
