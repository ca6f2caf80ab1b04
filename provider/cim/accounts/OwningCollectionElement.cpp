// CIM_OwningCollectionElement: the host's computer system owns each role of a DASH controller.
#include "provider/cim/accounts/controller_associations.h"
#include "provider/cim/inventory/inventory_model.h"

namespace owning_collection_element {
namespace {

const inventory::BaseTable kBases = {
    {"CIM_ComputerSystem",
     {"CIM_System", "CIM_EnabledLogicalElement", "CIM_LogicalElement", "CIM_ManagedSystemElement",
      "CIM_ManagedElement"}},
    {"CIM_Role", {"CIM_Collection"}},
};

// An ASF controller owns no roles: the enumeration succeeds empty.
bool EnumerateEdges(std::vector<VyxCIMClassInstance*>& out) {
    // `true` is the answer for a controller that is not DASH; one that cannot be opened still
    // gives false. The visits finish before ForEachRole returns, so capturing `out` by reference
    // holds.
    return accounts::ForEachRole(true, [&](unsigned role) {
        // One edge per visited role, all with the same owner: roles 1 and 3 give two instances
        // whose owned ends are Role:1 and Role:3. The RoleName text is a temporary that lasts only
        // until this statement ends.
        out.push_back(new inventory::PairAssociation("CIM_OwningCollectionElement", "CIM_ComputerSystem",
                                                     "OwningElement", VyxCmpiProviderUtil::CSName().c_str(),
                                                     "CIM_Role", "OwnedElement", accounts::RoleName(role).c_str(),
                                                     kBases));
    });
}

class VyxCIMOwningCollectionElements : public accounts::AssociationCollection {
public:
    VyxCIMOwningCollectionElements() : AssociationCollection("CIM_OwningCollectionElement", EnumerateEdges) {}
};

}  // namespace

VYX_REGISTER_COLLECTION(CIM_OwningCollectionElement, VyxCIMOwningCollectionElements);

}  // namespace owning_collection_element
