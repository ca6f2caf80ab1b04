// CIM_AccountOnSystem: the host's computer system to each account of its DASH controller.
#include "provider/cim/accounts/account_access.h"
#include "provider/cim/inventory/inventory_model.h"

namespace account_on_system {
namespace {

// Turns each ordinal that ForEachAccount hands over into one association, with the account as the
// part and the host as the group. Enumerate passes on the result of that walk.
const inventory::BaseTable kBases = {{"CIM_ComputerSystem", {"CIM_System"}}};

bool Enumerate(std::vector<VyxCIMClassInstance*>& out) {
    return accounts::ForEachAccount([&](unsigned id) {
        // Ordinal 3 pairs "User:3" with the name CSName() gives.
        out.push_back(new inventory::PairAssociation("CIM_AccountOnSystem", "CIM_Account", "PartComponent",
                                                     accounts::AccountName(id).c_str(), "CIM_ComputerSystem",
                                                     "GroupComponent", VyxCmpiProviderUtil::CSName().c_str(),
                                                     kBases));
    });
}

}  // namespace

INVENTORY_COLLECTION(CIM_AccountOnSystem, Enumerate);

}  // namespace account_on_system
