// Links below the simulated root resolve as realpath(3) resolves them, mapped back to host paths.
#include "core/api/sysfs_paths.h"

#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>

#include "core/api/tests/core_test_support.h"

namespace {

using coretest::fs::path;

// What realpath answers for the host path, as a host path; empty outside the root or on error.
std::string Expected(const path& root, const std::string& hostPath) {
  char real[PATH_MAX], base[PATH_MAX];
  if (!realpath((root.string() + hostPath).c_str(), real) || !realpath(root.c_str(), base)) return {};
  const std::string r = real, b = base;
  if (r.size() <= b.size() || r.compare(0, b.size(), b) != 0 || r[b.size()] != '/') return {};
  return r.substr(b.size());
}

TEST(SysfsPaths, LinksResolveAsRealpathDoes) {
  coretest::TempWorkDir work;
  // The root itself is reached through a link, as a build tree may be.
  const path real = work.path() / "real";
  const path root = work.path() / "root";
  coretest::fs::create_directories(real / "sys/devices/pci0000:00/0000:00:02.0/0000:03:00.0/host3");
  coretest::fs::create_directories(real / "sys/class/fc_host");
  coretest::WriteFile(real / "sys/devices/pci0000:00/file", "x");
  coretest::fs::create_directory_symlink(real, root);
  setenv("QVU_SYSROOT", root.c_str(), 1);
  const path cls = real / "sys/class/fc_host";
  const std::pair<const char*, std::string> links[] = {
      {"host3", "../../devices/pci0000:00/0000:00:02.0/0000:03:00.0/host3"},
      {"chain", "host3"},                                  // link to a link
      {"dotted", "./../fc_host/../../devices/./pci0000:00"},
      {"missing", "../../devices/none"},
      {"outside", "../../../.."},                          // above the root
      {"absolute", (real / "sys/devices").string()},       // absolute, back inside the root
      {"absoluteOut", "/tmp"},
      {"loop", "loop"},
      {"throughFile", "../../devices/pci0000:00/file/.."},  // ".." after a file is an error
      {"intoFile", "../../devices/pci0000:00/file"},
  };
  for (const auto& [name, target] : links) coretest::fs::create_symlink(target, cls / name);
  for (const auto& [name, target] : links) {
    const std::string host = std::string("/sys/class/fc_host/") + name;
    SCOPED_TRACE(host);
    EXPECT_EQ(qvu::ResolveSysLink(host), Expected(root, host));
    EXPECT_EQ(qvu::ResolveSysLink(host + "/."), Expected(root, host + "/."));
  }
  EXPECT_EQ(qvu::ResolveSysLink("/sys/class/fc_host/host3"), "/sys/devices/pci0000:00/0000:00:02.0/0000:03:00.0/host3");
  EXPECT_EQ(qvu::ResolveSysLink("/sys/class/fc_host/missing"), "");
  unsetenv("QVU_SYSROOT");
}

}  // namespace
