#pragma once
// The functions of the host that a port's iSCSI or FCoE boot block may name as its failover
// device, as the model knows them: every iSCSI or FCoE device of the maker's adapters, in
// adapter, port and function order, with the id of the port that holds it and its MAC. Every
// writer of a boot block in the provider judges the device it is given against this list
// (bootlayout::FindFailoverDevice), and every reader shows the stored MAC as the device it finds
// in it.
#include <string>
#include <vector>

#include "src/common/bootblock/failover_device.h"

class HxHost;

namespace hxmodel {

enum class BootDeviceKind { kISCSI, kFCoE };

std::vector<bootlayout::FailoverCandidate> FailoverCandidates(HxHost& host, BootDeviceKind kind);

// The id of the port that holds the device (or any object below a port) `id`; empty when the
// host has none.
std::string PortOf(HxHost& host, const char* id);

}  // namespace hxmodel
