/*
 * Asks iscsiadm what sessions and records exist for a portal and hands its text to shared parsers,
 * so that callers can decide before changing anything. Asker adapts the command runner to the
 * shared send-targets steps, which decide on the delete.
 */
#include "core/iscsi/open_iscsi_records.h"

#include "core/iscsi/iscsi_input_checks.h"
#include "core/iscsi/open_iscsi_commands.h"
#include "core/iscsi/open_iscsi_failures.h"
#include "src/common/text/iscsiadm_trees.h"

namespace openiscsi {

const qvu::sendtargets::Iscsiadm& Asker() {
  static const qvu::sendtargets::Iscsiadm ask = [](const std::vector<std::string>& words) {
    const qvu::ProcessResult run = Iscsiadm(words);
    return qvu::sendtargets::Answer{run.ok(), run.exitStatus, run.output};
  };
  return ask;
}

bool HasSessionThrough(const std::string& portal, const std::string& iface) {
  const qvu::ProcessResult sessions = Iscsiadm({"-m", "session", "-P", "1"});
  // Only kNoObjectsFound proves that no session exists.
  if (!sessions.ok()) return sessions.exitStatus != kNoObjectsFound;
  return qvu::SessionTreeRunsThrough(sessions.output, portal, iface);
}

PortalHold HoldOfPortal(const std::string& address, const std::string& port, const std::string& iface) {
  PortalHold hold;
  const qvu::ProcessResult tree = Iscsiadm({"-m", "discovery", "-P", "1"});
  hold.status = tree.exitStatus;
  hold.readable = tree.ok() || tree.exitStatus == kNoObjectsFound;
  if (tree.ok())
    hold.held = qvu::PortalTreeOfPort(tree.output, address + "," + port, iscsicheck::Portal(address, port), iface);
  return hold;
}

void DeleteUnusedDiscoveryRecord(const std::string& address, const std::string& port) {
  qvu::sendtargets::DeleteUnusedRecord(Asker(), iscsicheck::Portal(address, port), address + "," + port);
}

}  // namespace openiscsi
