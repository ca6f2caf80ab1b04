#pragma once
// What the Ethernet classes share: the walk over every L2 device of every adapter (whatever its
// maker), the lookup of an L2 device and its owners by its id, and the management library's
// link-speed codes.
#include <cstdint>
#include <functional>

#include "provider/cim/inventory/inventory_model.h"

namespace ethernet {

// 0: one of the maker's NIC families; 1: any other adapter.
enum PortType : std::uint32_t { PORT_MAKER = 0, PORT_OTHER = 1 };

// Every function with an L2 device, in adapter, port, function order.
void ForEachL2Device(const std::function<void(HxPhysicalAdapter&, HxFunction&, HxNdisDevice&, PortType)>& visit);

// The L2 device of the id and the adapter, port and function that own it.
struct L2Owners {
    VyxHostRef host = inventory::Host();
    VyxAutoRefCountObjPtr<HxPhysicalAdapter> adapter;
    VyxAutoRefCountObjPtr<HxPhysicalPort> port;
    VyxAutoRefCountObjPtr<HxFunction> function;
    VyxAutoRefCountObjPtr<HxNdisDevice> l2;
};
bool FindL2Device(const char* id, L2Owners& out);

// Bits per second of a link-speed code (1 10 Mb/s .. 5 10 Gb/s); 0 for any other code.
std::uint64_t SpeedOfCode(std::uint64_t code);
// CIM port type of a link-speed code (50, 52, 53, 54, 55); 0 for any other code.
std::uint16_t PortTypeOfCode(std::uint64_t code);

}  // namespace ethernet
