// Linux half of the registry: driver set-up and discovery of iSCSI and FC hosts from sysfs.
#include <filesystem>
#include <fstream>
#include <vector>

#include "core/api/cna_adapter.h"
#include "core/api/qvu_exception.h"
#include "src/common/sysroot/host_file.h"
#include "core/api/cna_discovery.h"
#include "core/api/qvu_process.h"
#include "src/common/sysroot/qvu_sysroot.h"
#include "core/api/sysfs_paths.h"

namespace {

// Commands that make sure the drivers and open-iscsi services are set up; results ignored.
const std::vector<std::vector<std::string>> kDependencyCommands = {
    {"modprobe", "vyx2i"},       {"modprobe", "vyx2fc"},
    {"chkconfig", "iscsid", "on"}, {"chkconfig", "iscsi", "on"},
    {"service", "multipathd", "start"}, {"chkconfig", "open-iscsi", "on"},
};

// The symbolic_name file of an FC host, found through its class link or below /sys/devices.
std::string FindFCSymbolicName(const std::string& hostName) {
  const std::string hostDir = FindClassHostPath("fc_host", hostName);
  if (hostDir.empty()) return {};
  const std::string file = hostDir + "/symbolic_name";
  std::error_code ec;
  return std::filesystem::exists(qvu::SysPath(file), ec) ? file : std::string();
}

}  // namespace

int CNADiscovery::isDependencyComponentInstalled() {
  for (const auto& command : kDependencyCommands) qvu::RunProgram(command);
  return 0;
}

int CNADiscovery::DiscoverCNAAdapters() {
  int iscsiResult = QVU_ERR_GENERIC;
  std::vector<std::string> hosts;
  if (qvu::ListSysDirectory("/sys/class/iscsi_host", hosts)) {
    for (const std::string& host : hosts) {
      if (host.empty()) continue;
      CNAAdapter* adapter = CreateCNAAdapter(L"zwois");
      iscsiResult = 0;
      if (!adapter) continue;
      adapter->SetISCSIHostName(host);
      InitAndRegister(adapter, 0);
    }
  }
  const int fcResult = DiscoverFCCNAAdapters();
  return fcResult & iscsiResult;
}

int CNADiscovery::DiscoverFCCNAAdapters() {
  std::vector<std::string> hosts;
  qvu::ListSysDirectory("/sys/class/fc_host", hosts);
  unsigned int hostIndex = 1;
  for (const std::string& host : hosts) {
    const std::string symbolicNamePath = FindFCSymbolicName(host);
    if (!symbolicNamePath.empty()) {
      std::string line;
      // Listed yet unreadable: the host index does not advance.
      if (!qvu::ReadHostFirstLine(qvu::SysPath(symbolicNamePath), line)) continue;
      const size_t space = line.find(' ');
      CNAAdapter* adapter = nullptr;
      if (space != std::string::npos) {
        const std::string first = line.substr(0, space);
        if (first.rfind("vyx", 0) == 0) adapter = CreateCNAAdapter(L"zwfcoe");
        else if (first.rfind("lpfc", 0) == 0) adapter = CreateCNAAdapter(L"elxcna");
      }
      if (adapter) {
        adapter->SetFCHostName(host);
        InitAndRegister(adapter, hostIndex);
      }
    }
    ++hostIndex;
  }
  return 0;
}
