// CIM_SystemDevice: the host system and every logical device served for its adapters.
#include "provider/cim/inventory/inventory_model.h"

namespace system_device {
namespace {

using namespace inventory;

PairAssociation* Pair(const char* deviceClass, const QarnString& deviceId) {
    // The shared rows are objects of another source file, whose initialisation order against this
    // one is not fixed. Building the table on the first call, not at load, means the rows are
    // ready when they are copied.
    static const BaseTable kBases{{"CIM_ComputerSystem", {"CIM_System"}}, kNetworkControllerBases,
                                  kPortControllerBases, kEthernetPortBases, kFCPortBases};
    return new PairAssociation("CIM_SystemDevice", "CIM_ComputerSystem", "GroupComponent",
                               VyxCmpiProviderUtil::CSName().c_str(), deviceClass, "PartComponent", deviceId.c_str(),
                               kBases);
}

bool Enumerate(std::vector<VyxCIMClassInstance*>& out) {
    VyxHostRef host = Host();
    if (host)
        ForEachFunction(*host.get(), false, [&](HxPhysicalAdapter& adapter, HxPhysicalPort&, HxFunction& function) {
            const FunctionDevices d = DevicesOf(function);
            // Only the network controller depends on the maker; the devices below are listed for
            // adapters of other makers too.
            if (adapter.IsTalvenor()) out.push_back(Pair("QARN_NetworkController", d.functionId));
            if (!d.l2.IsEmpty()) {
                // The Ethernet port and its port controller share the L2 id, so the class name is
                // what tells the two ends apart.
                out.push_back(Pair("QARN_EthernetPort", d.l2));
                out.push_back(Pair("QARN_PortController", d.l2));
            }
            if (!d.fcoe.IsEmpty()) out.push_back(Pair("QARN_PortController", d.fcoe));
            for (const VNPortEnd& vn : d.vnPorts) out.push_back(Pair("QARN_FCPort", vn.id));
            if (!d.iscsi.IsEmpty()) out.push_back(Pair("QARN_PortController", d.iscsi));
        });
    return true;
}

}  // namespace

INVENTORY_COLLECTION(CIM_SystemDevice, Enumerate);

}  // namespace system_device
