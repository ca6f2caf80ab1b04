#include "storage_ends.h"

#include <cstring>

#include "iSCSIDiscoveryPortalGroup.h"

namespace inventory {

namespace {
VNPortLister gTestLister = nullptr;
}

void ListVNPorts(HxFCoEDevice& device, std::vector<VNPortEnd>& out) {
    if (gTestLister) gTestLister(device, out);
}

void SetVNPortListerForTest(VNPortLister lister) { gTestLister = lister; }

int ReadFCoEController(HxFCoEDevice&, ControllerFacts&) { return 1; }

int ReadISCSIController(HxISCSIDevice& device, ControllerFacts& out) {
    ISCSI_R_INFO facts;
    ISCSI_GENERAL_CFG_EX_INFO config;
    if (device.GetISCSIInfo(facts) != 0 || device.GetGeneralCfgInfo(config) != 0) return 1;
    out.mac = facts.MacAddress;
    out.mtu = config.IFACES.empty() ? 0 : config.MTU;
    return 0;
}

void ListDiscoveryPortals(HxISCSIDevice& device, std::vector<DiscoveryPortal>& out) {
    storage::ForEachDiscoveryPortal(device, [&](HxPortal& portal, const QarnString&) {
        PORTAL_R_INFO r;
        if (portal.GetPortalInfo(r) != 0) return;
        DiscoveryPortal d;
        d.ipv4 = r.IPv4Address;
        std::memcpy(d.ipv6, r.IPv6Address, sizeof d.ipv6);
        d.port = r.Port;
        for (unsigned i = 0; i < portal.GetTargetsCount(); ++i) {
            QarnString name;
            if (portal.GetTarget(static_cast<unsigned short>(i), name) == 0) d.targets.push_back(name);
        }
        out.push_back(std::move(d));
    });
}

}  // namespace inventory
