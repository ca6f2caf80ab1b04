// Portals, discovery and targets of a port through open-iscsi (operations 4-13). Every record
// change carries the port's iface, and a target's portal where the change concerns one portal,
// so other ports' records and credentials stay as they are. Caller values are checked before
// anything runs; names that come back from open-iscsi are checked before they reach -T.
#include <algorithm>
#include <set>

#include "core/iscsi/iscsi_adapter.h"
#include "core/iscsi/iscsi_input_checks.h"
#include "core/iscsi/open_iscsi_commands.h"
#include "core/iscsi/open_iscsi_failures.h"
#include "core/iscsi/open_iscsi_records.h"
#include "core/api/qvu_convert.h"
#include "core/api/qvu_exception.h"
#include "core/api/qvu_log.h"
#include "core/api/qvu_layer_codes.h"
#include "src/common/iscsiadm/sendtargets_add.h"
#include "src/common/tcpip/tcpip_limits.h"

namespace {

using openiscsi::After;
using openiscsi::Iscsiadm;
using openiscsi::Trimmed;
using namespace iscsicheck;

bool ValidPortal(const std::string& address, const std::string& port) {
  return !HasControlCharacters(address) && IsAddress(address) && IsPort(port);
}

// The keys that set CHAP under `prefix` ("discovery.sendtargets.auth" or "node.session.auth");
// none for a method without CHAP.
qvu::sendtargets::Keys ChapKeys(const std::string& prefix, const _iScsiLogin_& l) {
  qvu::sendtargets::Keys keys;
  if (l.AuthMethod != "One-way CHAP" && l.AuthMethod != "Mutual CHAP") return keys;
  keys = {{prefix + ".authmethod", "CHAP"}, {prefix + ".username", l.TargetCHAPName}, {prefix + ".password", l.TargetSecret}};
  if (l.AuthMethod == "Mutual CHAP")
    keys.insert(keys.end(), {{prefix + ".username_in", l.InitiatorCHAPName}, {prefix + ".password_in", l.InitiatorSecret}});
  return keys;
}

// A node record as "target portal" ("address:port" as a discovery answers it).
std::string RecordKey(const std::string& target, const std::string& portal) { return target + " " + portal; }

// The node records under `iface`, by RecordKey.
std::set<std::string> NodeRecordsOf(const std::string& iface) {
  std::set<std::string> records;
  std::string name, address;
  for (const std::string& line : qvu::SplitLines(Iscsiadm({"-m", "node", "-I", iface}).output)) {
    if (line.rfind("node.name", 0) == 0) name = openiscsi::KeyValue(line);
    else if (line.rfind("node.conn[0].address", 0) == 0) address = openiscsi::KeyValue(line);
    else if (line.rfind("node.conn[0].port", 0) == 0)
      records.insert(RecordKey(name, Portal(address, openiscsi::KeyValue(line))));
  }
  return records;
}

// Whether `line` names `address` as a whole address (10.1.1.5 is not 10.1.1.50).
bool NamesAddress(const std::string& line, const std::string& address) {
  const auto part = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '.'; };
  for (size_t at = line.find(address); at != std::string::npos; at = line.find(address, at + 1)) {
    const size_t end = at + address.size();
    if ((at == 0 || !part(line[at - 1])) && (end == line.size() || !part(line[end]))) return true;
  }
  return false;
}

// A target's portal is its connection's address where the record names no discovery portal: a
// static target, or one that an iSNS server announced.
bool PortalOfConnection(const std::string& manual, const std::string& discoveryAddress) {
  return manual == "Yes" || openiscsi::IsUnsetValue(Trimmed(discoveryAddress));
}

void LogSkipped(const std::string& what, const std::string& value) {
  QVU_Log(L"Skipped " + W(what) + L" that open-iscsi reported: " + W(value));
}

}  // namespace

int TargetConnectionState(const std::string& target, const std::string& mac, const std::string& portal) {
  for (const std::string& iface : openiscsi::IfaceNames(mac)) {
    const qvu::ProcessResult run = Iscsiadm({"-m", "node", "-T", target, "-s", "-I", iface});
    if (!run.ok()) continue;
    for (const std::string& line : qvu::SplitLines(run.output)) {
      if (openiscsi::LowerCase(line).find("sid") == std::string::npos) continue;
      if (portal.empty() || NamesAddress(line, portal)) return 1;
    }
  }
  return 0;
}

size_t GetTargetSessionList(const std::string& target, const std::string& mac) {
  sessionmap.clear();
  std::vector<std::string> ids;
  bool inTarget = false, onPort = false;
  const std::vector<std::string> ifaces = openiscsi::IfaceNames(mac);
  for (const std::string& line : qvu::SplitLines(Iscsiadm({"-m", "session", "-P", "3"}, true).output)) {
    if (line.find("Target:") != std::string::npos) {
      inTarget = openiscsi::SessionTarget(line) == target;
    } else if (inTarget && line.find("Iface Name:") != std::string::npos) {
      onPort = std::find(ifaces.begin(), ifaces.end(), Trimmed(After(line, ':'))) != ifaces.end();
    } else if (inTarget && onPort && line.find("SID") != std::string::npos) {
      std::string id = After(line, ':');
      id.erase(std::remove_if(id.begin(), id.end(), [](unsigned char c) { return std::isspace(c); }), id.end());
      if (openiscsi::IsDecimal(id)) ids.push_back(id);
    }
  }
  sessionmap[target] = ids;
  return ids.size();
}

int iSCSIAdapter::iSCSIAddTargetPortal(_IscsiTargetPortalLogin_* in, void*) {
  PortMAC = openiscsi::LowerCase(m_macAddress);
  // The portal's domain, as every road keeps it (no target listens at the unspecified address);
  // the refusal names the setting and its bound.
  if (!in) throw QVUException(QVU_ERR_PORTAL_WORDS_INVALID, L"", L"", L"no portal given");
  if (std::string fault = PortalFault(in->IPAddress, in->PortNumber); !fault.empty() ||
      !(fault = LoginOptionsFault(in->Login)).empty())
    throw QVUException(QVU_ERR_PORTAL_WORDS_INVALID, W(in->IPAddress), W(in->PortNumber), W(fault));
  const std::string iface = openiscsi::IfaceName(PortMAC), portal = Portal(in->IPAddress, in->PortNumber);
  // An iface this add creates goes again when the add fails: left behind, it would be one more
  // iface of the port that the port's views show.
  const bool ifaceCreated =
      openiscsi::LowerCase(Iscsiadm({"-m", "iface"}, true).output).find(iface) == std::string::npos;
  if (ifaceCreated) {
    Iscsiadm({"-m", "iface", "-I", iface, "--op=new"});
    Iscsiadm({"-m", "iface", "-I", iface, "--op=update", "-n", "iface.hwaddress", "-v", PortMAC, "-n",
              "iface.ipaddress", "-v", "0.0.0.0", "-n", "iface.transport_name", "-v", "vyx2i"});
  }
  // The records the port's iface already holds keep their settings: a digest is set on the
  // records this discovery adds alone.
  const std::set<std::string> held = in->Login.HeaderDigest.empty() ? std::set<std::string>{} : NodeRecordsOf(iface);
  qvu::sendtargets::AddRequest request;
  request.portal = portal, request.record = in->IPAddress + "," + in->PortNumber, request.iface = iface;
  request.chap = ChapKeys("discovery.sendtargets.auth", in->Login);
  const qvu::sendtargets::AddResult added = qvu::sendtargets::AddPortal(openiscsi::Asker(), request);
  if (added.outcome == qvu::sendtargets::Outcome::kFound) {
    for (const std::string& line : qvu::SplitLines(added.discovery.output)) {
      const size_t iqn = line.find("iqn");
      if (iqn == std::string::npos) continue;
      const std::string target = Trimmed(line.substr(iqn));
      const std::string found = line.substr(0, line.find_first_of(", "));
      if (!IsTargetName(target)) {
        LogSkipped("a target name", target);
        continue;
      }
      if (in->Login.HeaderDigest.empty() || held.count(RecordKey(target, found))) continue;
      Iscsiadm({"-m", "node", "-T", target, "-I", iface, "-p", found, "--op=update", "-n",
                "node.conn[0].iscsi.HeaderDigest", "-v", OpenIscsiDigest(in->Login.HeaderDigest)});
    }
    return 0;
  }
  // Nothing of the failed add is left: the discovery record and keys went back inside AddPortal,
  // and the iface goes here. Other ports' records stay as they are. An undo that fails is told,
  // naming what it left and where.
  std::wstring left;
  if (!added.left.empty())
    left = L" Taking the add back failed (" + openiscsi::IscsiadmFailure(added.undo.status) + L"): " +
           W(added.left) + L".";
  if (ifaceCreated) {
    const qvu::ProcessResult removed = Iscsiadm({"-m", "iface", "-I", iface, "-o", "delete"});
    if (!removed.ok())
      left += L" Removing the iface it made failed (" + openiscsi::IscsiadmFailure(removed.exitStatus) +
              L"): the iface stays: " + W(qvu::sendtargets::OpenIscsiFile("ifaces/" + iface)) + L".";
  }
  const qvu::sendtargets::Answer& failed = added.failed;
  const std::wstring why = (failed.ok ? L"The portal answered the discovery with no target."
                                      : openiscsi::IscsiadmFailure(failed.status) + (left.empty() ? L"" : L".")) + left;
  throw QVUException(why, QVU_ERR_PORTAL_NOT_ADDED, W(in->IPAddress), W(in->PortNumber), openiscsi::AuthText(in->Login), GetInitiatorName(),
                     W(m_ipAddress), W(m_linkStatus));
}

int iSCSIAdapter::iSCSIRemoveTargetPortal(_IscsiTargetPortalDTO_* in, void*) {
  PortMAC = openiscsi::LowerCase(m_macAddress);
  if (!in || !ValidPortal(in->IPAddress, in->PortNumber))
    throw QVUException(QVU_ERR_PORTAL_REMOVAL_INVALID, W(in ? in->IPAddress : ""), W(in ? in->PortNumber : ""));
  const std::string iface = openiscsi::IfaceName(PortMAC);
  const auto refuse = [&](const std::wstring& why) {
    return QVUException(why, QVU_ERR_PORTAL_NOT_REMOVED, W(in->IPAddress), W(in->PortNumber), GetInitiatorName(), W(m_ipAddress),
                        W(m_linkStatus));
  };
  // Only what the port found through the portal goes: the node records of its iface that the
  // portal's discovery record gave. A static record at that address, the records other portals
  // found and other ports' records stay; the discovery record goes once nothing uses it.
  const openiscsi::PortalHold hold = openiscsi::HoldOfPortal(in->IPAddress, in->PortNumber, iface);
  if (!hold.readable) throw refuse(openiscsi::IscsiadmFailure(hold.status));
  if (!hold.held.Held()) throw refuse(L"The port has no discovery record of this portal; nothing was removed.");
  // open-iscsi logs out a session whose node record it deletes.
  for (const auto& found : hold.held.found)
    if (openiscsi::HasSessionThrough(found.portal, iface))
      throw refuse(L"A target is logged in through this portal on the port; log out of its sessions first.");
  for (const auto& found : hold.held.found) {
    const qvu::ProcessResult deleted =
        Iscsiadm({"-m", "node", "-T", found.target, "-p", found.portal, "-I", iface, "-o", "delete"});
    if (!deleted.ok()) throw refuse(openiscsi::IscsiadmFailure(deleted.exitStatus));
  }
  openiscsi::DeleteUnusedDiscoveryRecord(in->IPAddress, in->PortNumber);
  return 0;
}

int iSCSIAdapter::iSCSIGetTargetPortalList(void*, std::list<_IscsiTargetPortalDTO_>* portals) {
  PortMAC = openiscsi::LowerCase(m_macAddress);
  if (!portals) return QVU_ERR_GENERIC;
  // The portals whose discovery record the port holds, as every face counts them; IPv4 alone.
  const qvu::ProcessResult tree = Iscsiadm({"-m", "discovery", "-P", "1"});
  // A host without any record answers "nothing found": the port has no portal.
  if (!tree.ok()) return tree.exitStatus == openiscsi::kNoObjectsFound ? 0 : static_cast<int>(QVU_ERR_GENERIC);
  const std::string iface = openiscsi::IfaceName(PortMAC);
  for (const std::string& record : qvu::SendTargetsRecords(tree.output)) {
    const size_t comma = record.rfind(',');
    if (comma == std::string::npos) continue;
    const _IscsiTargetPortalDTO_ portal{record.substr(0, comma), record.substr(comma + 1)};
    if (IsDottedIPv4(portal.IPAddress) &&
        qvu::PortalTreeOfPort(tree.output, record, Portal(portal.IPAddress, portal.PortNumber), iface).Held())
      portals->push_back(portal);
  }
  return 0;
}

int iSCSIAdapter::iSCSIGetAllTargetList(void*, std::list<_IscsiTargetDTO_>* targets) {
  PortMAC = openiscsi::LowerCase(m_macAddress);
  if (!targets) return 0;
  _IscsiTargetDTO_ t;
  bool nameValid = false;
  bool portalOfConnection = false;
  const qvu::ProcessResult records = openiscsi::PortNodeRecords(PortMAC, "");
  for (const std::string& line : qvu::SplitLines(records.output)) {
    if (line.find("node.name") != std::string::npos) {
      t.ISCSIName = After(line, '=', 1);
      t.Alias = " ";
      nameValid = IsTargetName(t.ISCSIName);
      if (!nameValid) {
        LogSkipped("a target name", t.ISCSIName);
      } else if (TargetConnectionState(t.ISCSIName, PortMAC, "") == 1) {
        t.Status = "Connected";
        t.SessionCount = std::to_string(GetTargetSessionList(t.ISCSIName, PortMAC));
      } else {
        t.Status = "Unconnected";
        t.SessionCount.clear();
      }
    } else if (line.find("node.discovery_type") != std::string::npos) {
      t.Manual = line.find("static") != std::string::npos ? "Yes" : "No";
      portalOfConnection = PortalOfConnection(t.Manual, t.PortalIPAddress);
      if (portalOfConnection) t.PortalIPAddress.clear(), t.PortalPortNumber.clear();
    } else if (line.find("node.discovery_address") != std::string::npos) {
      t.PortalIPAddress = Trimmed(After(line, '='));
    } else if (line.find("node.discovery_port") != std::string::npos) {
      t.PortalPortNumber = Trimmed(After(line, '='));
    } else if (line.find("node.conn[0].address") != std::string::npos && portalOfConnection) {
      t.PortalIPAddress = After(line, '=', 1);
    } else if (line.find("node.conn[0].port") != std::string::npos && portalOfConnection) {
      t.PortalPortNumber = After(line, '=', 1);
    } else if (line.find("node.conn[0].iscsi.OFMarker") != std::string::npos) {
      const bool listed = std::any_of(targets->begin(), targets->end(),
                                      [&](const _IscsiTargetDTO_& o) { return o.ISCSIName == t.ISCSIName; });
      if (nameValid && !listed && !t.Manual.empty() && !t.Status.empty() && !t.PortalIPAddress.empty() &&
          !t.PortalPortNumber.empty()) {
        targets->push_back(t);
        QVU_Log(L"The target found is Target Name - " + W(t.ISCSIName) + L" |Manual Flag - " + W(t.Manual));
      }
    }
  }
  // A record iscsiadm would not read leaves its target out, logged in or not: the targets read
  // are handed out, and the call fails saying which record and why.
  if (const std::wstring refused = openiscsi::RefusedRecords(records); !refused.empty())
    throw QVUException(QVU_ERR_RECORD_REFUSED, refused);
  return 0;
}

int iSCSIAdapter::iSCSIGetRefereshTargetList(void* in, std::list<_IscsiTargetDTO_>* out, bool) {
  return iSCSIGetAllTargetList(in, out);
}

int iSCSIAdapter::iSCSIGetActiveTargetList(void* in, std::list<_IscsiTargetDTO_>* out) {
  std::list<_IscsiTargetDTO_> all;
  const auto handOut = [&] {
    if (out)
      for (const auto& t : all)
        if (t.Status == "Connected") out->push_back(t);
  };
  int result = 0;
  try {
    result = iSCSIGetAllTargetList(in, &all);
  } catch (const QVUException&) {
    handOut();  // the targets read, before the failure that names the refused record
    throw;
  }
  if (result == 0) handOut();
  return result;
}

int iSCSIAdapter::iSCSIGetTargetInformation(char* name, _IscsiTargetDTO_* out) {
  const std::string target = name ? name : "";
  PortMAC = openiscsi::LowerCase(m_macAddress);
  if (!IsTargetName(target)) throw QVUException(QVU_ERR_TARGET_NAME_INVALID, W(target));
  if (!out) return QVU_ERR_GENERIC;
  _IscsiTargetDTO_ read;
  const qvu::ProcessResult records = openiscsi::PortNodeRecords(PortMAC, target);
  bool portalOfConnection = false;
  for (const std::string& line : qvu::SplitLines(records.output)) {
    if (line.find("node.discovery_address") != std::string::npos) read.PortalIPAddress = After(line, '=', 1);
    else if (line.find("node.discovery_port") != std::string::npos) read.PortalPortNumber = After(line, '=', 1);
    else if (line.find("node.discovery_type") != std::string::npos) {
      read.Manual = line.find("static") != std::string::npos ? "Yes" : "No";
      portalOfConnection = PortalOfConnection(read.Manual, read.PortalIPAddress);
    } else if (line.find("node.conn[0].address") != std::string::npos && portalOfConnection)
      read.PortalIPAddress = After(line, '=', 1);
    else if (line.find("node.conn[0].port") != std::string::npos && portalOfConnection)
      read.PortalPortNumber = After(line, '=', 1);
  }
  // No record of this target on the port: nothing is reported for it.
  if (read.PortalIPAddress.empty() || read.PortalPortNumber.empty() || read.Manual.empty())
    throw openiscsi::NoRecordOfTarget(target, records);
  const size_t sessions = GetTargetSessionList(target, PortMAC);
  out->ISCSIName = target;
  out->Alias = "NOT AVAILABLE";
  out->PortalIPAddress = read.PortalIPAddress, out->PortalPortNumber = read.PortalPortNumber;
  out->Manual = read.Manual;
  out->SessionCount = std::to_string(sessions);
  out->Status = sessions > 0 ? "Connected" : "Unconnected";
  return 0;
}
