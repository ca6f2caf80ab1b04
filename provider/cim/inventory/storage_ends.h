#pragma once
// What the inventory reads of the storage model: the VN ports of an FCoE device, the records
// behind the FCoE and iSCSI port controllers and the send-targets portals of an iSCSI device.
#include <cstdint>
#include <vector>

#include "provider/model/storage/HxStorage.h"
#include "provider/cim/inventory/inventory_model.h"

namespace inventory {

// The device's VN ports in index order: the physical N_Port and its NPIV ports.
void ListVNPorts(HxFCoEDevice& device, std::vector<VNPortEnd>& out);
// Tests: VN ports from this lister instead (null: the storage model's again).
using VNPortLister = void (*)(HxFCoEDevice& device, std::vector<VNPortEnd>& out);
void SetVNPortListerForTest(VNPortLister lister);

// "Port %02X:..." of a WWPN in byte order: the key of every VN port's FC port.
QarnString PortIdOfWwpn(const std::uint8_t wwpn[8]);

// What a protocol controller shows of its device: MAC address text and MTU.
struct ControllerFacts {
    QarnString mac;
    unsigned mtu = 0;
};
// 0 when read (an FCoE device whose FC host is not known reads as its MAC address alone); non-zero
// when the device's record cannot be had.
int ReadFCoEController(HxFCoEDevice& device, ControllerFacts& out);
int ReadISCSIController(HxISCSIDevice& device, ControllerFacts& out);

// A send-targets discovery portal of an iSCSI device and the target names it found.
struct DiscoveryPortal {
    unsigned ipv4 = 0;  // network byte order; 0 for an IPv6 portal
    unsigned char ipv6[16] = {};
    unsigned port = 0;
    std::vector<QarnString> targets;
};
void ListDiscoveryPortals(HxISCSIDevice& device, std::vector<DiscoveryPortal>& out);

}  // namespace inventory
