// CIM_OOBAlertServiceOnNetworkPort: the alert service to the Ethernet port of the network
// function that carries the management controller (DASH or ASF).
#include "provider/cim/accounts/controller_associations.h"
#include "provider/cim/inventory/inventory_model.h"

namespace oob_alert_service_on_network_port {
namespace {

const inventory::BaseTable kBases = {{"QARN_EthernetPort", {"CIM_EthernetPort", "CIM_NetworkPort"}}};

bool EnumerateEdges(std::vector<VyxCIMClassInstance*>& out) {
    return accounts::OneBesideAnyController(out, [](HxMgmtApi& api) -> VyxCIMClassInstance* {
        return new inventory::PairAssociation("CIM_OOBAlertServiceOnNetworkPort", "QARN_EthernetPort", "Antecedent",
                                              api.phyNicPnpId(), "CIM_OOBAlertService", "Dependent",
                                              "QARN:OOBAlertService", kBases);
    });
}

class VyxCIMOOBAlrtSvcOnNetPorts : public accounts::AssociationCollection {
public:
    VyxCIMOOBAlrtSvcOnNetPorts() : AssociationCollection("CIM_OOBAlertServiceOnNetworkPort", EnumerateEdges) {}
};

}  // namespace

VYX_REGISTER_COLLECTION(CIM_OOBAlertServiceOnNetworkPort, VyxCIMOOBAlrtSvcOnNetPorts);

}  // namespace oob_alert_service_on_network_port
