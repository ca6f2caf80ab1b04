// CIM_RemoteAccessAvailableToElement: the trap target that receives the alert service's traps
// (DASH or ASF controller).
#include "provider/cim/accounts/controller_associations.h"
#include "provider/cim/inventory/inventory_model.h"

namespace remote_access_available_to_element {
namespace {

const inventory::BaseTable kBases = {
    {"CIM_SNMPTrapTarget", {"CIM_RemotePort", "CIM_RemoteServiceAccessPoint"}},
    {"CIM_OOBAlertService", {"CIM_Service", "CIM_EnabledLogicalElement"}},
};

bool EnumerateEdges(std::vector<VyxCIMClassInstance*>& out) {
    // The controller object goes unused because both key texts are fixed. The helper still has to
    // take the lock and open the controller first, so a host without one yields no instance and
    // one that cannot be had fails the enumeration.
    return accounts::OneBesideAnyController(out, [](HxMgmtApi&) -> VyxCIMClassInstance* {
        return new inventory::PairAssociation("CIM_RemoteAccessAvailableToElement", "CIM_SNMPTrapTarget",
                                              "Antecedent", "SNMP Trap Target", "CIM_OOBAlertService", "Dependent",
                                              "QARN:OOBAlertService", kBases);
    });
}

// Modify and delete answer CMPI 7 from the base classes; this class supplies just the class name
// and the builder.
class VyxCIMRemoteAccessAvailToElements : public accounts::AssociationCollection {
public:
    VyxCIMRemoteAccessAvailToElements() : AssociationCollection("CIM_RemoteAccessAvailableToElement", EnumerateEdges) {}
};

}  // namespace

VYX_REGISTER_COLLECTION(CIM_RemoteAccessAvailableToElement, VyxCIMRemoteAccessAvailToElements);

}  // namespace remote_access_available_to_element
