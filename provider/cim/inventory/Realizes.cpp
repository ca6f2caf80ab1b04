// CIM_Realizes: an adapter and the controllers realized on it, a port and the logical ports
// realized on it.
#include "provider/cim/inventory/inventory_model.h"

namespace realizes {
namespace {

using namespace inventory;

// The physical side is the Antecedent and the logical side the Dependent in each pair built here;
// swapping the arguments would compile only if the classes and keys were swapped together.
PairAssociation* Pair(const char* physicalClass, const QarnString& physicalKey, const char* logicalClass,
                      const QarnString& logicalKey) {
    // These rows reach higher than the shared ones in the inventory model: they add
    // CIM_LogicalElement, and for the ports CIM_EnabledLogicalElement too. Replacing them with the
    // shared rows would drop those bases.
    static const BaseTable kBases{
        {"QARN_PhysicalAdapter", {"CIM_PhysicalPackage", "CIM_PhysicalElement"}},
        {"QARN_PhysicalPort", {"CIM_PhysicalConnector", "CIM_PhysicalElement"}},
        {"QARN_NetworkController",
         {"CIM_PCIDevice", "CIM_PCIController", "CIM_Controller", "CIM_LogicalDevice", "CIM_LogicalElement"}},
        {"QARN_PortController", {"CIM_PortController", "CIM_Controller", "CIM_LogicalDevice", "CIM_LogicalElement"}},
        {"QARN_EthernetPort",
         {"CIM_EthernetPort", "CIM_NetworkPort", "CIM_LogicalPort", "CIM_LogicalDevice", "CIM_EnabledLogicalElement",
          "CIM_LogicalElement"}},
        {"QARN_FCPort",
         {"CIM_FCPort", "CIM_NetworkPort", "CIM_LogicalPort", "CIM_LogicalDevice", "CIM_EnabledLogicalElement",
          "CIM_LogicalElement"}},
    };
    return new PairAssociation("CIM_Realizes", physicalClass, "Antecedent", physicalKey.c_str(), logicalClass,
                               "Dependent", logicalKey.c_str(), kBases);
}

bool Enumerate(std::vector<VyxCIMClassInstance*>& out) {
    VyxHostRef host = Host();
    if (host)
        ForEachFunction(*host.get(), false, [&](HxPhysicalAdapter& adapter, HxPhysicalPort& port, HxFunction& function) {
            const FunctionDevices d = DevicesOf(function);
            const QarnString adapterKey = AdapterTag(adapter);
            const QarnString portKey(port.GetId());
            const char* kAdapter = "QARN_PhysicalAdapter";
            // The walk covers adapters of every maker, since makerOnly is false. The maker test
            // applies to the network controller alone; port controllers and ports are paired for
            // the other adapters as well.
            if (adapter.IsTalvenor()) out.push_back(Pair(kAdapter, adapterKey, "QARN_NetworkController", d.functionId));
            // One L2 id keys two logical devices: the port controller, tied to the adapter, and
            // the Ethernet port, tied to the physical port.
            if (!d.l2.IsEmpty()) {
                out.push_back(Pair(kAdapter, adapterKey, "QARN_PortController", d.l2));
                out.push_back(Pair("QARN_PhysicalPort", portKey, "QARN_EthernetPort", d.l2));
            }
            if (!d.fcoe.IsEmpty()) out.push_back(Pair(kAdapter, adapterKey, "QARN_PortController", d.fcoe));
            // A function of the maker's adapter with L2, FCoE with two VN ports, and iSCSI gives 1
            // + 2 + 1 + 2 + 1 = 7 pairs.
            for (const VNPortEnd& vn : d.vnPorts) out.push_back(Pair("QARN_PhysicalPort", portKey, "QARN_FCPort", vn.id));
            if (!d.iscsi.IsEmpty()) out.push_back(Pair(kAdapter, adapterKey, "QARN_PortController", d.iscsi));
        });
    return true;
}

}  // namespace

INVENTORY_COLLECTION(CIM_Realizes, Enumerate);

}  // namespace realizes
