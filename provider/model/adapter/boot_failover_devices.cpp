/*
 * Walks the host's adapters, ports and functions to list the devices a boot block may name as
 * failover, and maps an object's id to its port. Each level is held by a scoped holder that gives
 * its reference back at the end of the loop step. A level that cannot be fetched is skipped, so
 * the walk itself reports no errors.
 */
#include "provider/model/adapter/boot_failover_devices.h"

#include "provider/model/adapter/HxFunction.h"
#include "provider/model/adapter/HxHost.h"
#include "provider/model/adapter/HxPhysicalAdapter.h"
#include "provider/model/adapter/HxPhysicalPort.h"
#include "provider/model/storage/HxStorage.h"

namespace hxmodel {

namespace {

template <class Device>
void Add(std::vector<bootlayout::FailoverCandidate>& out, HxPhysicalPort& port, Device& device) {
    const char* id = device.GetId();
    const char* mac = device.GetMac();
    bootlayout::FailoverCandidate c;
    // A device without an id or with a MAC that does not parse is left out of the list, because it
    // could not be matched later.
    if (!id || !mac || !bootlayout::FailoverMacBytes(mac, c.mac)) return;
    c.id = id;
    c.port = port.GetId() ? port.GetId() : "";
    out.push_back(std::move(c));
}

}  // namespace

std::vector<bootlayout::FailoverCandidate> FailoverCandidates(HxHost& host, BootDeviceKind kind) {
    std::vector<bootlayout::FailoverCandidate> out;
    for (unsigned a = 0; a < host.GetPhyAdaptersCount(); ++a) {
        VyxAutoRefCountObjPtr<HxPhysicalAdapter> adapter;
        if (host.GetPhyAdapter(static_cast<unsigned short>(a), adapter) != 0 || adapter.IsNull() ||
            !adapter->IsTalvenor())
            continue;
        for (unsigned p = 0; p < adapter->GetPhyPortsCount(); ++p) {
            VyxAutoRefCountObjPtr<HxPhysicalPort> port;
            if (adapter->GetPhyPort(static_cast<unsigned short>(p), port) != 0 || port.IsNull()) continue;
            for (unsigned f = 0; f < port->GetFunctionCount(); ++f) {
                VyxAutoRefCountObjPtr<HxFunction> function;
                if (port->GetFunction(static_cast<unsigned short>(f), function) != 0 || function.IsNull()) continue;
                // One call collects a single kind, so iSCSI and FCoE devices never mix in a list.
                if (kind == BootDeviceKind::kFCoE) {
                    VyxAutoRefCountObjPtr<HxFCoEDevice> fcoe;
                    if (function->GetFCoEDevice(fcoe) == 0 && !fcoe.IsNull()) Add(out, *port, *fcoe);
                } else {
                    VyxAutoRefCountObjPtr<HxISCSIDevice> iscsi;
                    if (function->GetISCSIDevice(iscsi) == 0 && !iscsi.IsNull()) Add(out, *port, *iscsi);
                }
            }
        }
    }
    return out;
}

// The same id is looked up first among the adapters, then within the adapter found. The result is
// a copied string, so it outlives the holders released on return.
std::string PortOf(HxHost& host, const char* id) {
    VyxAutoRefCountObjPtr<HxPhysicalAdapter> adapter;
    VyxAutoRefCountObjPtr<HxPhysicalPort> port;
    if (!id || host.GetPhyAdapter(id, adapter) != 0 || adapter.IsNull() || adapter->GetPhyPort(id, port) != 0 ||
        port.IsNull() || !port->GetId())
        return "";
    return port->GetId();
}

}  // namespace hxmodel
