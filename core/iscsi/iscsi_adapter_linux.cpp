// Linux half of the iSCSI adapter base: the port's MAC from sysfs, its IPv4 address from the
// open-iscsi host listing, and the initiator name file.
#include <algorithm>
#include <cctype>
#include <fstream>
#include <mutex>

#include "core/iscsi/iscsi_adapter.h"
#include "src/common/sysroot/host_file.h"
#include "core/api/qvu_convert.h"
#include "core/api/qvu_exception.h"
#include "core/api/qvu_process.h"
#include "src/common/sysroot/qvu_sysroot.h"
#include "core/api/qvu_layer_codes.h"

namespace {

// First line of a file, at most 511 characters; empty when unreadable.
std::string FirstLine(const std::string& path) {
  std::string line;
  qvu::ReadHostFirstLine(path, line);
  if (line.size() > 511) line.resize(511);
  return line;
}

// The text from two characters after the first ":" to the end.
std::string AfterColon(const std::string& line) {
  const size_t colon = line.find(':');
  return colon == std::string::npos || colon + 2 > line.size() ? std::string() : line.substr(colon + 2);
}

}  // namespace

int GetIfaceIPAddress() {
  // Every iSCSI adapter asks; the listing is read once per discovery round.
  static std::mutex lock;
  static unsigned readInRound = 0;
  std::lock_guard<std::mutex> hold(lock);
  const unsigned round = DiscoveryRound();
  if (round != 0 && round == readInRound) return 0;
  readInRound = round;
  const qvu::ProcessResult run = qvu::RunProgram({"iscsiadm", "-m", "host", "-P4"});
  std::string address;
  for (const std::string& line : qvu::SplitLines(run.output)) {
    if (line.find("Iface IPaddress") != std::string::npos) {
      address = AfterColon(line);
    } else if (line.find("Iface HWaddress") != std::string::npos) {
      hw_ip_map.emplace(AfterColon(line), address);  // a known address keeps its first value
    }
  }
  return 0;
}

int iSCSIAdapter::InitHardwareDetails() {
  GetIfaceIPAddress();
  // The host's directory comes from the system's own listing of iSCSI hosts, found in-process.
  const std::string hostDir = FindISCSIHostPath(m_iscsiHostName);
  if (hostDir.empty()) {
    throw QVUException(QVU_ERR_ISCSI_PCI_DETAILS,
                       std::wstring(L"InitHardwareDetails - PCI filesystem failed to populate values."));
  }
  PortMAC = FirstLine(qvu::SysPath(hostDir + "/hwaddress"));
  m_macAddress = PortMAC;
  std::transform(m_macAddress.begin(), m_macAddress.end(), m_macAddress.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  const auto ip = hw_ip_map.find(PortMAC);
  if (ip != hw_ip_map.end()) m_ipAddress = ip->second;
  return 0;
}
