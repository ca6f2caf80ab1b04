#pragma once
// Small fixtures shared by the core tests: a private working directory (the core reads its
// localization file from and writes its log to the current directory), a fake sysfs below a
// QVU_SYSROOT, and stand-ins for the host programs the core runs.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace coretest {

namespace fs = std::filesystem;

inline void WriteFile(const fs::path& path, const std::string& content, mode_t mode = 0644) {
  if (!path.parent_path().empty()) fs::create_directories(path.parent_path());
  std::ofstream(path) << content;
  chmod(path.c_str(), mode);
}

inline std::string ReadFile(const fs::path& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A fresh directory that becomes the current directory; removed at the end.
class TempWorkDir {
 public:
  TempWorkDir() {
    char pattern[] = "/tmp/qvucore-test-XXXXXX";
    dir_ = mkdtemp(pattern);
    old_ = fs::current_path();
    fs::current_path(dir_);
  }
  ~TempWorkDir() {
    std::error_code ec;
    fs::current_path(old_, ec);
    fs::remove_all(dir_, ec);
  }
  const fs::path& path() const { return dir_; }

  // Copies a localization file of the tree into the working directory.
  void InstallLocalization(const std::string& lang = "en") const {
    fs::copy_file(fs::path(QVU_SOURCE_DIR) / "core/localization" / ("localization_" + lang + ".xml"),
                  dir_ / ("localization_" + lang + ".xml"), fs::copy_options::overwrite_existing);
  }

  // Stand-ins for modprobe, chkconfig, service and modinfo found before the system's, so that
  // nothing acts on the machine running the tests.
  void InstallHostProgramStubs(const std::string& driverVersion = "2.7.8.1d") {
    const fs::path bin = dir_ / "stub-bin";
    for (const char* name : {"modprobe", "chkconfig", "service"})
      WriteFile(bin / name, "#!/bin/sh\nexit 0\n", 0755);
    WriteFile(bin / "modinfo",
              "#!/bin/sh\necho \"filename:       /lib/modules/$1.ko\"\n"
              "echo \"srcversion:     ABCDEF\"\necho \"version:        " + driverVersion + "\"\n",
              0755);
    setenv("QVU_SIM_BIN", bin.c_str(), 1);
  }

 private:
  fs::path dir_;
  fs::path old_;
};

// A fake sysfs below <work>/root, used as QVU_SYSROOT.
class FakeSysfs {
 public:
  explicit FakeSysfs(const fs::path& base) : root_(base / "root") {
    fs::create_directories(root_ / "sys/class/iscsi_host");
    fs::create_directories(root_ / "sys/class/fc_host");
    setenv("QVU_SYSROOT", root_.c_str(), 1);
  }
  ~FakeSysfs() { unsetenv("QVU_SYSROOT"); }

  // An iSCSI host below the PCI function `pciRoot/bridge/address` (e.g. "0000:41:00.1").
  void AddISCSIHost(const std::string& host, const std::string& pciRoot, const std::string& address,
                    uint16_t subsystemVendor, uint16_t subsystemDevice, bool withNetdev = true) {
    const std::string function = "/sys/devices/" + pciRoot + "/" + address;
    const std::string hostDir = function + "/" + host + "/iscsi_host/" + host;
    fs::create_directories(root_.string() + hostDir);
    if (withNetdev) WriteFile(root_.string() + hostDir + "/netdev", "eth0\n");
    char buf[16];
    snprintf(buf, sizeof buf, "0x%04x\n", subsystemVendor);
    WriteFile(root_.string() + function + "/subsystem_vendor", buf);
    snprintf(buf, sizeof buf, "0x%04x\n", subsystemDevice);
    WriteFile(root_.string() + function + "/subsystem_device", buf);
    fs::create_symlink(fs::relative(root_.string() + hostDir, root_ / "sys/class/iscsi_host"),
                       root_ / "sys/class/iscsi_host" / host);
  }

  void AddSlot(const std::string& slot, const std::string& address) {
    WriteFile(root_ / "sys/bus/pci/slots" / slot / "address", address + "\n");
  }

  void AddFCHost(const std::string& host, const std::string& pciRoot, const std::string& address,
                 const std::string& symbolicName) {
    const std::string hostDir = "/sys/devices/" + pciRoot + "/" + address + "/" + host + "/fc_host/" + host;
    WriteFile(root_.string() + hostDir + "/symbolic_name", symbolicName + "\n");
    fs::create_symlink(fs::relative(root_.string() + hostDir, root_ / "sys/class/fc_host"),
                       root_ / "sys/class/fc_host" / host);
  }

  const fs::path& root() const { return root_; }

 private:
  fs::path root_;
};

}  // namespace coretest
