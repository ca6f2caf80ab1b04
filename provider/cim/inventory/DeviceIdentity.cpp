// CIM_DeviceIdentity: two instances that stand for one device (a function's network controller
// and its port controllers, an Ethernet port and the FC ports over it, a virtual FC port and the
// physical one it was created on).
#include "provider/cim/inventory/inventory_model.h"

namespace device_identity {
namespace {

using namespace inventory;

PairAssociation* Identity(const char* class1, const QarnString& key1, const char* class2, const QarnString& key2) {
    static const BaseTable kBases{kNetworkControllerBases, kEthernetPortBases, kPortControllerBases, kFCPortBases};
    return new PairAssociation("CIM_DeviceIdentity", class1, "SystemElement", key1.c_str(), class2, "SameElement",
                               key2.c_str(), kBases);
}

bool Enumerate(std::vector<VyxCIMClassInstance*>& out) {
    VyxHostRef host = Host();
    if (host)
        ForEachFunction(*host.get(), true, [&](HxPhysicalAdapter&, HxPhysicalPort&, HxFunction& function) {
            const FunctionDevices d = DevicesOf(function);
            for (const QarnString* controller : {&d.l2, &d.iscsi, &d.fcoe})
                if (!controller->IsEmpty())
                    out.push_back(Identity("QARN_NetworkController", d.functionId, "QARN_PortController", *controller));
            for (const VNPortEnd& vn : d.vnPorts) {
                if (!d.l2.IsEmpty()) out.push_back(Identity("QARN_EthernetPort", d.l2, "QARN_FCPort", vn.id));
                if (!vn.physicalId.IsEmpty()) out.push_back(Identity("QARN_FCPort", vn.physicalId, "QARN_FCPort", vn.id));
            }
        });
    return true;
}

}  // namespace

INVENTORY_COLLECTION(CIM_DeviceIdentity, Enumerate);

}  // namespace device_identity
