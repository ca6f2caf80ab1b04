// QARN_ReferencedProfile: which registered profile refers to which.
#include "provider/cim/inventory/inventory_model.h"
#include "provider/cim/inventory/mgmt_records.h"
#include "provider/cim/inventory/profiles.h"

namespace referenced_profile {
namespace {

using namespace inventory;

// Both ends are of one class, so the argument order alone tells the referring profile from the
// other, and one base row serves both.
PairAssociation* Reference(const char* antecedent, const char* dependent) {
    static const BaseTable kBases{{"QARN_RegisteredProfile", {"CIM_RegisteredProfile"}}};
    return new PairAssociation("QARN_ReferencedProfile", "QARN_RegisteredProfile", "Antecedent", antecedent,
                               "QARN_RegisteredProfile", "Dependent", dependent, kBases);
}

bool Enumerate(std::vector<VyxCIMClassInstance*>& out) {
    using namespace profile;
    // These ids all belong to profiles that QARN_RegisteredProfile creates without any condition,
    // so the references hold even with no host or controller.
    const std::pair<const char*, const char*> fixed[] = {
        {kRegistration, kDiagnostics},       {kRegistration, kEthernetPort},  {kHostLANNetworkPort, kEthernetPort},
        {kRegistration, kSoftwareInventory}, {kRegistration, kSoftwareUpdate},
    };
    for (auto [antecedent, dependent] : fixed) out.push_back(Reference(antecedent, dependent));
    VyxHostRef host = Host();
    if (!host) return true;
    MgmtSession mgmt(*host.get());
    if (!mgmt.HasController()) return true;
    // Here a controller that cannot be opened makes the enumeration fail, with the five fixed
    // references already in out; the QARN_RegisteredProfile enumeration returns true in that case.
    if (!mgmt.Open()) return false;
    out.push_back(Reference(kRegistration, kOOBManagement));
    // The same isDASH test guards the three matching rows of QARN_RegisteredProfile, so the two
    // conditions must stay alike.
    if (mgmt.Records().isDASH())
        for (const char* dependent : {kRoleBasedAuthorization, kSimpleIdentityManagement, kOpaqueManagementData})
            out.push_back(Reference(kRegistration, dependent));
    return true;
}

}  // namespace

INVENTORY_COLLECTION(QARN_ReferencedProfile, Enumerate);

}  // namespace referenced_profile
