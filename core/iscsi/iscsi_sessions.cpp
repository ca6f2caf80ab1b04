// Operations that complete the provider's view with open-iscsi's and the SCSI tools': LUNs with
// their block size (14), one session's details (17), the negotiation defaults (19) and the
// software-iSCSI boot session (22); the LUN-to-disk map and the boot-session test.
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <vector>

#include "core/iscsi/iscsi_adapter.h"
#include "src/common/sysroot/host_file.h"
#include "core/iscsi/iscsi_input_checks.h"
#include "core/iscsi/open_iscsi_commands.h"
#include "core/iscsi/open_iscsi_failures.h"
#include "core/api/missing_program_value.h"
#include "core/api/qvu_convert.h"
#include "core/api/qvu_exception.h"
#include "core/api/qvu_log.h"
#include "src/common/sysroot/qvu_sysroot.h"
#include "core/api/qvu_layer_codes.h"

namespace {

namespace fs = std::filesystem;
using openiscsi::After;
using openiscsi::Iscsiadm;
using openiscsi::KeyValue;

std::string FirstLineOf(const std::string& path) {
  std::string line;
  qvu::ReadHostFirstLine(path, line);
  return openiscsi::Trimmed(line);
}

bool IsDiskNode(const std::string& name) {
  static const std::regex disk("/dev/sd[a-z]+");
  return std::regex_match(name, disk);
}

// Session listing keys and the fields they fill, first match wins.
using Session = IscsiTargetSessionInfoDTO;
struct SessionKey {
  const char* key;
  std::string Session::*field;
};
const SessionKey kSessionDetail[] = {
    {"iSCSI Session State", &Session::SessionStatus}, {"iSCSI Connection State", &Session::ConnectionStatus},
    {"Iface Initiatorname", &Session::InitiatorName}, {"HeaderDigest", &Session::HeaderDigest},
    {"DataDigest", &Session::DataDigest},             {"Iface IPaddress", &Session::SourceIP},
};
const SessionKey kSessionRecord[] = {
    {"MaxOutstandingR2T", &Session::MaxOutstandingR2T},
    {"ImmediateData", &Session::ImmediateData},
    {"InitialR2T", &Session::InitialR2T},
    {"FirstBurstLength", &Session::FirstBurstLength},
    {"MaxBurstLength", &Session::MaxBurstLength},
    {"DefaultTime2Retain", &Session::DefaultTimeToRetain},
    {"DefaultTime2Wait", &Session::DefaultTimeToWait},
    {"auth.authmethod", &Session::AuthMethod},
    {"MaxConnections", &Session::MaxConnections},
    {"discovery_address", &Session::DestinationIP},
    {"discovery_port", &Session::DestinationPort},
    {"MaxRecvDataSegmentLength", &Session::MaxRecvDataSegmentLength},
};

// The iscsid.conf keys of a session's first connection that operation 19 reports.
using Defaults = _IscsiDefaultDriverParameters_;
struct ConfKey {
  const char* key;
  std::string Defaults::*field;
};
const ConfKey kConfKeys[] = {{"node.conn[0].iscsi.HeaderDigest", &Defaults::HeaderDigest},
                             {"node.conn[0].iscsi.DataDigest", &Defaults::DataDigest},
                             {"node.conn[0].iscsi.MaxRecvDataSegmentLength", &Defaults::MaxReceiveDataSegmentLength}};

}  // namespace

void GetISCSIEthernetMap() {
  std::error_code ec;
  const fs::path root = qvu::SysPath("/sys/devices/pci0000:00");
  for (fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
       !ec && it != end; it.increment(ec)) {
    if (it->path().filename() != "netdev" || it->is_directory(ec)) continue;
    const std::string device = FirstLineOf(it->path().string());
    const std::string hardware = FirstLineOf((it->path().parent_path() / "hwaddress").string());
    if (!device.empty() && !hardware.empty()) mac_eth_info.emplace(device, hardware);
  }
}

// The network device of the port's platform (software-boot) iSCSI host, or empty.
static std::string BootHostDevice(const std::string& mac) {
  GetISCSIEthernetMap();
  std::error_code ec;
  const fs::path devices = qvu::SysPath("/sys/devices");
  for (fs::directory_iterator platforms(devices, ec), end; !ec && platforms != end; platforms.increment(ec)) {
    if (platforms->path().filename().string().rfind("platform", 0) != 0) continue;
    std::error_code inner;
    for (fs::directory_iterator entry(platforms->path(), inner); !inner && entry != end; entry.increment(inner)) {
      const std::string name = entry->path().filename().string();
      if (openiscsi::LowerCase(name).find("host") == std::string::npos) continue;
      const std::string device = FirstLineOf((entry->path() / "iscsi_host" / name / "netdev").string());
      const auto known = mac_eth_info.find(device);
      if (!device.empty() && known != mac_eth_info.end() && openiscsi::LowerCase(known->second) == openiscsi::LowerCase(mac))
        return device;
    }
  }
  return {};
}

// open-iscsi's session numbers and their targets, from its short listing
// ("<transport>: [<number>] <portal>,<tpgt> <target> (non-flash)").
std::map<std::string, std::string> SessionTargets() {
  std::map<std::string, std::string> targets;
  for (const std::string& line : qvu::SplitLines(Iscsiadm({"-m", "session"}, true).output)) {
    const size_t open = line.find('['), close = line.find(']');
    if (open == std::string::npos || close == std::string::npos || close < open) continue;
    std::istringstream words(line.substr(close + 1));
    std::string portal, target;
    if (words >> portal >> target) targets[line.substr(open + 1, close - open - 1)] = target;
  }
  return targets;
}

// Joins positions as "2, 3".
std::wstring PositionList(const std::vector<unsigned>& positions) {
  std::wstring text;
  for (unsigned position : positions) text += (text.empty() ? L"" : L", ") + std::to_wstring(position);
  return text;
}

int IsBootSession(const std::string& mac) { return BootHostDevice(mac).empty() ? static_cast<int>(QVU_ERR_GENERIC) : 0; }

void GetLunDiskMap(const std::string& target) {
  lunmapper.clear();
  const qvu::ProcessResult run = Iscsiadm({"-m", "host", "-P", "4"});
  bool ours = false;
  unsigned lun = 0;
  for (const std::string& line : qvu::SplitLines(run.output)) {
    if (line.find("Target:") != std::string::npos) {
      ours = openiscsi::SessionTarget(line) == target;
    } else if (!ours) {
      continue;
    } else if (line.find("Attached scsi disk") != std::string::npos) {
      std::string disk = openiscsi::Trimmed(line.substr(line.find("disk") + 4));
      disk = disk.substr(0, disk.find_first_of(" \t"));
      if (!disk.empty()) lunmapper.emplace(lun, disk);
    } else if (line.find("Lun") != std::string::npos) {
      lun = QVU_GetULongValue(openiscsi::Trimmed(After(line, ':')).c_str(), 10);
    }
  }
}

int iSCSIAdapter::iSCSIGetTargetLunList(char* target, std::list<IscsiTargetLunDTO>* luns) {
  const std::string name = target ? target : "";
  if (!iscsicheck::IsTargetName(name)) throw QVUException(QVU_ERR_TARGET_NAME_INVALID, QVU_ConvertToWstring(name));
  if (!luns) return QVU_ERR_GENERIC;
  // A target the port has no record of is not asked for: the answer would only be a refusal.
  const qvu::ProcessResult records = openiscsi::PortNodeRecords(m_macAddress, name);
  if (!records.ok()) throw openiscsi::NoRecordOfTarget(name, records);
  const int result = GetRefreshLunList(target, luns);
  bool readcapMissing = false;
  for (IscsiTargetLunDTO& lun : *luns) {
    if (!IsDiskNode(lun.DeviceName)) {
      if (!lun.DeviceName.empty() && !qvu::IsUnknownWithout(lun.DeviceName))
        QVU_Log(L"Skipped a LUN device name that is not a disk: " + QVU_ConvertToWstring(lun.DeviceName));
      continue;
    }
    // Without the tool a disk's block size is unknown and told so, naming it, never as an empty
    // one; the rest of the listing stands, as the provider's values read without it do. A tool
    // found missing is not looked for again at the next disk.
    if (!readcapMissing) {
      const qvu::ProcessResult run = openiscsi::Run({"sg_readcap", lun.DeviceName}, true);
      readcapMissing = run.missing;
      for (const std::string& line : qvu::SplitLines(run.output))
        if (line.find("size=") != std::string::npos || line.find("length=") != std::string::npos)
          lun.BlockSize = After(line, '=');
    }
    if (readcapMissing) lun.BlockSize = qvu::UnknownWithout("sg_readcap");
  }
  return result;
}

int iSCSIAdapter::iSCSIGetDefaultDriverParameter(void*, _IscsiDefaultDriverParameters_* defaults) {
  if (!defaults || GetDefaultDriverParameter(defaults) != 0) return 0;
  std::string content;
  qvu::ReadHostFile(qvu::SysPath("/etc/iscsi/iscsid.conf"), content);
  std::istringstream in(content);
  std::string line;
  while (std::getline(in, line)) {
    if (line.find('#') != std::string::npos) continue;
    const std::string key = openiscsi::Trimmed(line.substr(0, line.find('=')));
    for (const ConfKey& row : kConfKeys)
      if (key == row.key) defaults->*row.field = KeyValue(line);
  }
  return 0;
}

std::vector<unsigned> iSCSIAdapter::SessionPositionsOf(const std::string& target) {
  constexpr unsigned kMostSessions = 256;  // a bound on the walk, far above any port's sessions
  const std::map<std::string, std::string> targets = SessionTargets();
  std::vector<unsigned> positions;
  for (unsigned position = 0; position < kMostSessions; ++position) {
    IscsiTargetSessionInfoDTO probe;
    probe.TargetName = target;
    probe.SessionID = std::to_string(position);
    try {
      if (GetSessionInformation(&probe, &probe) != 0) break;
    } catch (const QVUException&) {
      break;  // past the last session
    }
    const auto found = targets.find(probe.ISID);
    if (found != targets.end() && found->second == target) positions.push_back(position);
  }
  return positions;
}

QVUException iSCSIAdapter::NoSessionOnPort(const std::string& target) {
  QVUException refusal(QVU_ERR_TARGET_WITHOUT_SESSION, QVU_ConvertToWstring(target));
  refusal.SetErrorNum(QVU_ERR_NO_SESSION_THERE);  // the code stays "no session of the target at that position"
  return refusal;
}

QVUException iSCSIAdapter::NoSessionThere(const std::string& target, const std::string& id) {
  const std::vector<unsigned> positions = SessionPositionsOf(target);
  if (positions.empty()) return NoSessionOnPort(target);
  QVUException refusal(QVU_ERR_SESSION_POSITION, QVU_ConvertToWstring(target), QVU_ConvertToWstring(id), PositionList(positions));
  refusal.SetErrorNum(QVU_ERR_NO_SESSION_THERE);
  return refusal;
}

int iSCSIAdapter::iSCSIGetSessionInformation(IscsiTargetSessionInfoDTO* in, IscsiTargetSessionInfoDTO* out) {
  if (!in || !out) return QVU_ERR_GENERIC;
  if (!iscsicheck::IsTargetName(in->TargetName)) throw QVUException(QVU_ERR_TARGET_NAME_INVALID, QVU_ConvertToWstring(in->TargetName));
  // The id is a position among all sessions of the port, not among the target's own (as the
  // logout's ids are): a refusal names the positions that are the target's.
  if (!openiscsi::IsDecimal(in->SessionID)) throw NoSessionThere(in->TargetName, in->SessionID);
  int result = 0;
  try {
    result = GetSessionInformation(in, out);
  } catch (const QVUException& e) {
    if (e.GetErrorCode() != QVU_ERR_NO_SESSION_THERE) throw;
    throw NoSessionThere(in->TargetName, in->SessionID);  // past the port's last session
  }
  if (result == 0) {
    _IscsiDefaultDriverParameters_ defaults;
    iSCSIGetDefaultDriverParameter(nullptr, &defaults);
    out->DataPDUInOrder = defaults.DataPDUInOrder;
    out->DataSequenceInOrder = defaults.DataSequenceInOrder;
    out->ErrorRecoveryLevel = defaults.ErrorRecoveryLevel;
    // The session found there must be the named target's, or another target's session would be
    // shown under that name.
    const auto notTheTargets = [&] { return NoSessionThere(in->TargetName, in->SessionID); };
    if (!openiscsi::IsDecimal(out->ISID)) {
      QVU_Log(L"Skipped a session number that is not decimal: " + QVU_ConvertToWstring(out->ISID));
      throw notTheTargets();
    } else {
      bool seen = false;
      for (const std::string& line : qvu::SplitLines(Iscsiadm({"-m", "session", "-r", out->ISID, "-P3"}, true).output)) {
        if (line.find("Target:") != std::string::npos && openiscsi::SessionTarget(line) == in->TargetName) seen = true;
        if (!seen) continue;
        for (const SessionKey& row : kSessionDetail) {
          if (line.find(row.key) == std::string::npos) continue;
          out->*row.field = After(line, ':');
          break;
        }
      }
      if (!seen) throw notTheTargets();
      std::string connectionAddress, connectionPort;
      for (const std::string& line : qvu::SplitLines(Iscsiadm({"-m", "session", "-r", out->ISID}, true).output)) {
        if (line.find("node.conn[0].address") != std::string::npos) connectionAddress = KeyValue(line);
        else if (line.find("node.conn[0].port") != std::string::npos) connectionPort = KeyValue(line);
        for (const SessionKey& row : kSessionRecord) {
          if (line.find(row.key) == std::string::npos) continue;
          out->*row.field = After(line, '=', 1);
          break;
        }
      }
      // A session whose record names no discovery portal (a static target, or one an iSNS server
      // announced) goes to its connection's address.
      if (openiscsi::IsUnsetValue(openiscsi::Trimmed(out->DestinationIP)) && !connectionAddress.empty())
        out->DestinationIP = connectionAddress, out->DestinationPort = connectionPort;
    }
  }
  // The initiator's source port is never known here, whatever the listing shows.
  out->SourcePort = out->RedirectDireDestIP = out->RedirectDireDestPort = "NOT AVAILABLE";
  out->SessionDirection = out->SessionTargetAlias = "NOT AVAILABLE";
  out->iSCSIBoot = IsBootSession(openiscsi::LowerCase(m_macAddress)) == 0 ? "Yes" : "No";
  return result;
}

int iSCSIAdapter::iSCSIGetBootSessionInfo(void*, IscsiBootSessionInfo* info) {
  PortMAC = openiscsi::LowerCase(m_macAddress);
  const std::string device = BootHostDevice(PortMAC);
  if (device.empty() || !info) return QVU_ERR_GENERIC;
  for (const std::string& line : qvu::SplitLines(Iscsiadm({"-m", "session"}, true).output)) {
    if (line.find("tcp") == std::string::npos) continue;
    const size_t open = line.find('['), close = line.find(']');
    if (open == std::string::npos || close == std::string::npos || close < open) continue;
    const std::string number = line.substr(open + 1, close - open - 1);
    if (!openiscsi::IsDecimal(number)) continue;
    std::string netdev;
    for (const std::string& detail : qvu::SplitLines(Iscsiadm({"-m", "session", "-r", number, "-P", "3"}).output)) {
      if (detail.find("Target:") != std::string::npos) info->TargetName = After(detail, ':');
      else if (detail.find("ImmediateData:") != std::string::npos) info->ImmediateData = After(detail, ':');
      else if (detail.find("InitialR2T:") != std::string::npos) info->InitialR2T = After(detail, ':');
      else if (detail.find("Iface Netdev:") != std::string::npos) netdev = openiscsi::Trimmed(After(detail, ':'));
    }
    GetLunDiskMap(openiscsi::SessionTarget(":" + info->TargetName));
    for (const auto& [lun, disk] : lunmapper) info->LunList.push_back("Lun " + std::to_string(lun));
    if (netdev == device) return 0;  // the port's boot session
  }
  return QVU_ERR_GENERIC;
}
