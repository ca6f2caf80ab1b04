#include "core/iscsi/open_iscsi_records.h"

#include "core/iscsi/iscsi_input_checks.h"
#include "core/iscsi/open_iscsi_commands.h"
#include "core/iscsi/open_iscsi_failures.h"

namespace openiscsi {

namespace {

bool StartsWith(const std::string& line, const std::string& head) { return line.rfind(head, 0) == 0; }

// The portal of a "Persistent Portal: a:p,tpgt" line, without its group tag.
std::string PersistentPortal(const std::string& line) {
  const std::string value = Trimmed(After(line, ':'));
  return value.substr(0, value.rfind(','));
}

}  // namespace

bool HasDiscoveryRecord(const std::string& portal) {
  return Iscsiadm({"-m", "discoverydb", "-t", "st", "-p", portal, "-o", "show"}).ok();
}

bool HasRecordsFoundThrough(const std::string& address, const std::string& port) {
  const qvu::ProcessResult tree = Iscsiadm({"-m", "discovery", "-P", "1"});
  if (!tree.ok()) return tree.exitStatus != kNoObjectsFound;
  const std::string wanted = "DiscoveryAddress: " + address + "," + port;
  bool inSendTargets = false, inRecord = false;
  for (const std::string& raw : qvu::SplitLines(tree.output)) {
    const std::string line = Trimmed(raw);
    if (!line.empty() && line.back() == ':' && line.find(' ') == std::string::npos) {
      inSendTargets = line == "SENDTARGETS:";
      inRecord = false;
    } else if (StartsWith(line, "DiscoveryAddress:")) {
      inRecord = inSendTargets && line == wanted;
    } else if (inRecord && StartsWith(line, "Target:")) {
      return true;
    }
  }
  return false;
}

bool HasSessionThrough(const std::string& portal, const std::string& iface) {
  const qvu::ProcessResult sessions = Iscsiadm({"-m", "session", "-P", "1"});
  if (!sessions.ok()) return sessions.exitStatus != kNoObjectsFound;
  bool samePortal = false;
  for (const std::string& raw : qvu::SplitLines(sessions.output)) {
    const std::string line = Trimmed(raw);
    if (StartsWith(line, "Target:")) samePortal = false;
    else if (StartsWith(line, "Persistent Portal:")) samePortal = PersistentPortal(line) == portal;
    else if (samePortal && StartsWith(line, "Iface Name:") && Trimmed(After(line, ':')) == iface) return true;
  }
  return false;
}

void DeleteUnusedDiscoveryRecord(const std::string& address, const std::string& port) {
  if (HasRecordsFoundThrough(address, port)) return;
  Iscsiadm({"-m", "discoverydb", "-t", "st", "-p", iscsicheck::Portal(address, port), "-o", "delete"});
}

}  // namespace openiscsi
