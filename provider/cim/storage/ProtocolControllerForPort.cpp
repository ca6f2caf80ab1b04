// CIM_ProtocolControllerForPort: the iSCSI protocol controller of a function and the Ethernet port
// of the same function.
#include "provider/cim/storage/storage_links.h"

namespace storage {
namespace protocol_controller_for_port {
namespace {

bool Enumerate(std::vector<VyxCIMClassInstance*>& out) {
    static const inventory::BaseTable kBases{
        {"QARN_SCSIProtocolController", {"CIM_SCSIProtocolController", "CIM_ProtocolController"}},
        {"QARN_EthernetPort", {"CIM_NetworkPort", "CIM_LogicalPort"}}};
    // The controller serves the port: "Active", which the association's map gives as 2 (1 is no value
    // of it; CIM_ControlledBy's own map is the one where 1 reads "Active").
    ForEachISCSIDevice([&](HxFunction& function, HxISCSIDevice& iscsi) {
        VyxAutoRefCountObjPtr<HxNdisDevice> l2;
        if (function.GetNdisDevice(l2) != 0 || l2.IsNull()) return;
        out.push_back(new FlaggedPair("CIM_ProtocolControllerForPort", "QARN_SCSIProtocolController", "Antecedent",
                                      iscsi.GetId(), "QARN_EthernetPort", "Dependent", l2->GetId(), kBases,
                                      "AccessState", 2));
    });
    return true;
}

}  // namespace
}  // namespace protocol_controller_for_port

}  // namespace storage

INVENTORY_COLLECTION(CIM_ProtocolControllerForPort, storage::protocol_controller_for_port::Enumerate);
