// CIM_RoleLimitedToTarget: each role of a DASH controller applies to the host's computer system.
#include "provider/cim/accounts/controller_associations.h"
#include "provider/cim/inventory/inventory_model.h"

namespace role_limited_to_target {
namespace {

const inventory::BaseTable kBases = {
    {"CIM_ComputerSystem",
     {"CIM_System", "CIM_EnabledLogicalElement", "CIM_LogicalElement", "CIM_ManagedSystemElement",
      "CIM_ManagedElement"}},
};

// An ASF controller has no roles to walk: the enumeration fails.
bool EnumerateEdges(std::vector<VyxCIMClassInstance*>& out) {
    return accounts::ForEachRole(false, [&](unsigned role) {
        out.push_back(new inventory::PairAssociation("CIM_RoleLimitedToTarget", "CIM_Role", "DefiningRole",
                                                     accounts::RoleName(role).c_str(), "CIM_ComputerSystem",
                                                     "TargetElement", VyxCmpiProviderUtil::CSName().c_str(),
                                                     kBases));
    });
}

class VyxCIMRoleLimitedToTargets : public accounts::AssociationCollection {
public:
    VyxCIMRoleLimitedToTargets() : AssociationCollection("CIM_RoleLimitedToTarget", EnumerateEdges) {}
};

}  // namespace

VYX_REGISTER_COLLECTION(CIM_RoleLimitedToTarget, VyxCIMRoleLimitedToTargets);

}  // namespace role_limited_to_target
