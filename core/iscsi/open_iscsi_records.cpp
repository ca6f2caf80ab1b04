#include "core/iscsi/open_iscsi_records.h"

#include "core/iscsi/iscsi_input_checks.h"
#include "core/iscsi/open_iscsi_commands.h"
#include "core/iscsi/open_iscsi_failures.h"
#include "src/common/text/iscsiadm_trees.h"

namespace openiscsi {

bool HasDiscoveryRecord(const std::string& portal) {
  return Iscsiadm({"-m", "discoverydb", "-t", "st", "-p", portal, "-o", "show"}).ok();
}

bool HasRecordsFoundThrough(const std::string& address, const std::string& port) {
  const qvu::ProcessResult tree = Iscsiadm({"-m", "discovery", "-P", "1"});
  if (!tree.ok()) return tree.exitStatus != kNoObjectsFound;
  return qvu::DiscoveryTreeListsTargets(tree.output, address + "," + port);
}

bool HasSessionThrough(const std::string& portal, const std::string& iface) {
  const qvu::ProcessResult sessions = Iscsiadm({"-m", "session", "-P", "1"});
  if (!sessions.ok()) return sessions.exitStatus != kNoObjectsFound;
  return qvu::SessionTreeRunsThrough(sessions.output, portal, iface);
}

void DeleteUnusedDiscoveryRecord(const std::string& address, const std::string& port) {
  if (HasRecordsFoundThrough(address, port)) return;
  Iscsiadm({"-m", "discoverydb", "-t", "st", "-p", iscsicheck::Portal(address, port), "-o", "delete"});
}

}  // namespace openiscsi
