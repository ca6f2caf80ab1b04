#pragma once
// What open-iscsi holds for a portal, asked before a portal's records are changed: the send-targets
// discovery record and the node records found through it are shared by every port of the host,
// and deleting a node record that a session runs through logs that session out, so a port changes
// only what its own iface holds and only what no session uses.
#include <string>

#include "src/common/iscsiadm/sendtargets_add.h"
#include "src/common/text/iscsiadm_trees.h"

namespace openiscsi {

// iscsiadm as the shared send-targets steps run it: success is exit status 0.
const qvu::sendtargets::Iscsiadm& Asker();
// Whether a session runs through a node record of `portal` ("address:port") under `iface`. A
// listing that cannot be read counts as one.
bool HasSessionThrough(const std::string& portal, const std::string& iface);
// What the port's iface holds of the send-targets portal `address`:`port`, from the discovery tree.
struct PortalHold {
  bool readable = false;  // the tree was read (a host without any record reads as an empty one)
  int status = 0;         // iscsiadm's exit status when it was not
  qvu::PortalOfPort held;
};
PortalHold HoldOfPortal(const std::string& address, const std::string& port, const std::string& iface);
// Deletes the send-targets discovery record of `address`,`port` when nothing found through it is
// left; otherwise it stays for the ports that still use it.
void DeleteUnusedDiscoveryRecord(const std::string& address, const std::string& port);

}  // namespace openiscsi
