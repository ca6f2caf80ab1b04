// CIM_AssignedIdentity: each account of a DASH controller to the identity of the same number.
#include "provider/cim/accounts/account_access.h"
#include "provider/cim/inventory/inventory_model.h"

namespace assigned_identity {
namespace {

// Walks the accounts and adds one association for each, the account as ManagedElement and the
// identity as IdentityInfo. Both ends are named from the ordinal alone, without reading any
// CIM_Identity instance.
const inventory::BaseTable kBases = {
    {"CIM_Account", {"CIM_EnabledLogicalElement", "CIM_LogicalElement", "CIM_ManagedSystemElement", "CIM_ManagedElement"}}};

bool Enumerate(std::vector<VyxCIMClassInstance*>& out) {
    return accounts::ForEachAccount([&](unsigned id) {
        QarnString identity;
        // Has to match the key CIM_Identity builds for itself: ordinal 3 gives "Identity:3".
        identity.Format("Identity:%u", id);
        out.push_back(new inventory::PairAssociation("CIM_AssignedIdentity", "CIM_Account", "ManagedElement",
                                                     accounts::AccountName(id).c_str(), "CIM_Identity",
                                                     "IdentityInfo", identity.c_str(), kBases));
    });
}

}  // namespace

INVENTORY_COLLECTION(CIM_AssignedIdentity, Enumerate);

}  // namespace assigned_identity
