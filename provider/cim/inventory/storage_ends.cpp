/*
 * Reads FCoE and iSCSI devices through the storage model and copies what the inventory shows into
 * plain structs: VN ports, controller MAC and MTU, and discovery portals with their targets. The
 * listing code appends to the caller's vector and leaves out entries that do not read, while the
 * two controller readers return 1 with their output untouched when a record cannot be had.
 */
#include "provider/cim/inventory/storage_ends.h"

#include <cstdint>
#include <cstring>

#include "provider/cim/storage/iSCSIDiscoveryPortalGroup.h"

namespace inventory {

namespace {
VNPortLister gTestLister = nullptr;
}

void ListVNPorts(HxFCoEDevice& device, std::vector<VNPortEnd>& out) {
    if (gTestLister) return gTestLister(device, out);
    const unsigned count = device.GetVNPortCount();
    for (unsigned i = 0; i < count; ++i) {
        VyxAutoRefCountObjPtr<HxVNPort> port;
        if (device.GetVNPort(static_cast<unsigned short>(i), port) != 0 || port.IsNull()) continue;
        VNPortEnd end;
        end.id = port->GetId();
        VNPORT_R_INFO r;
        // A port whose record does not read, or whose type is not 1, is still listed, with
        // physicalId left at its default. For type 1 the parent's WWPN goes through the same
        // formatter as other port keys, so the two match as text.
        if (port->GetVNPortInfo(r) == 0 && r.PortType == 1) end.physicalId = PortIdOfWwpn(r.ParentWwpn);
        out.push_back(std::move(end));
    }
}

void SetVNPortListerForTest(VNPortLister lister) { gTestLister = lister; }

QarnString PortIdOfWwpn(const std::uint8_t wwpn[8]) {
    QarnString id;
    id.Format("Port %02X:%02X:%02X:%02X:%02X:%02X:%02X:%02X", wwpn[0], wwpn[1], wwpn[2], wwpn[3], wwpn[4],
              wwpn[5], wwpn[6], wwpn[7]);
    return id;
}

int ReadFCoEController(HxFCoEDevice& device, ControllerFacts& out) {
    FCOE_R_INFO r;
    // 1: the device's FC host is not known. The controller is still there (its name is listed): it
    // shows the function's FCoE MAC address, which the record takes from the same place once the host
    // is read, and no MTU until then.
    const int rc = device.GetFCoEInfo(r);
    if (rc != 0 && rc != 1) return 1;
    out.mac = rc == 0 ? r.MACAddress.c_str() : device.GetMac();
    out.mtu = rc == 0 ? r.MTU : 0;
    return 0;
}

int ReadISCSIController(HxISCSIDevice& device, ControllerFacts& out) {
    ISCSI_R_INFO facts;
    ISCSI_GENERAL_CFG_EX_INFO config;
    if (device.GetISCSIInfo(facts) != 0 || device.GetGeneralCfgInfo(config) != 0) return 1;
    out.mac = facts.MacAddress;
    // A configuration without interfaces reports MTU 0, whatever its MTU field says.
    out.mtu = config.IFACES.empty() ? 0 : config.MTU;
    return 0;
}

void ListDiscoveryPortals(HxISCSIDevice& device, std::vector<DiscoveryPortal>& out) {
    storage::ForEachDiscoveryPortal(device, [&](HxPortal& portal, const QarnString&) {
        PORTAL_R_INFO r;
        // Ends only this portal's visit; the walk goes on to the next one.
        if (portal.GetPortalInfo(r) != 0) return;
        DiscoveryPortal d;
        d.ipv4 = r.IPv4Address;
        std::memcpy(d.ipv6, r.IPv6Address, sizeof d.ipv6);
        d.port = r.Port;
        for (unsigned i = 0; i < portal.GetTargetsCount(); ++i) {
            QarnString name;
            // A target whose name does not read is left out, so the list can be shorter than
            // GetTargetsCount().
            if (portal.GetTarget(static_cast<unsigned short>(i), name) == 0) d.targets.push_back(name);
        }
        out.push_back(std::move(d));
    });
}

}  // namespace inventory
