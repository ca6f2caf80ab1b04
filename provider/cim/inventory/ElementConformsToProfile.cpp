// QARN_ElementConformsToProfile: the managed elements that implement each registered profile.
#include "provider/cim/inventory/inventory_model.h"
#include "provider/cim/inventory/mgmt_records.h"
#include "provider/cim/inventory/profiles.h"

namespace element_conforms_to_profile {
namespace {

using namespace inventory;

// Ties managed elements to the registered profiles they implement, one association per element and
// profile. Enumerate collects the element keys from other classes, from the functions' L2 devices
// and from fixed service names, and passes each to Conforms with its profile list. Elements that
// depend on the management controller come last, because that part can end the pass early.
PairAssociation* Conforms(const char* profileId, const QarnString& elementKey, const char* elementClass) {
    static const std::vector<const char*> kCommon{"CIM_EnabledLogicalElement", "CIM_LogicalElement",
                                                  "CIM_ManagedSystemElement", "CIM_ManagedElement"};
    static const BaseTable kBases = [] {
        BaseTable t{
            {"QARN_EthernetPort", {"CIM_EthernetPort", "CIM_NetworkPort", "CIM_LogicalPort", "CIM_LogicalDevice"}},
            {"CIM_DiagnosticTest", {"CIM_DiagnosticService", "CIM_Service"}},
            {"CIM_AccountManagementService", {"CIM_SecurityService", "CIM_Service"}},
            {"CIM_RoleBasedAuthorizationService",
             {"CIM_PrivilegeManagementService", "CIM_AuthorizationService", "CIM_SecurityService", "CIM_Service"}},
            {"CIM_SoftwareInstallationService", {"CIM_Service"}},
            {"QARN_OOBManagementService", {"CIM_Service"}},
            {"CIM_OpaqueManagementDataService", {"CIM_Service"}},
            {"CIM_SoftwareIdentity", {}},
        };
        // Gives the eight element rows their shared ancestors. CIM_SoftwareIdentity starts with an
        // empty list and ends with just these four. The profile row is added after the loop so
        // that it does not receive them.
        for (BaseRow& row : t) row.bases.insert(row.bases.end(), kCommon.begin(), kCommon.end());
        t.push_back({"QARN_RegisteredProfile", {"CIM_RegisteredProfile"}});
        return t;
    }();
    return new PairAssociation("QARN_ElementConformsToProfile", elementClass, "ManagedElement", elementKey.c_str(),
                               "QARN_RegisteredProfile", "ConformantStandard", profileId, kBases);
}

bool Enumerate(std::vector<VyxCIMClassInstance*>& out) {
    using namespace profile;
    // Each profile in the list makes its own association: one diagnostic test with two profiles
    // adds two entries.
    auto conform = [&](const QarnString& key, const char* cls, std::initializer_list<const char*> profiles) {
        for (const char* id : profiles) out.push_back(Conforms(id, key, cls));
    };
    for (const QarnString& test : KeysOf("CIM_DiagnosticTest"))
        conform(test, "CIM_DiagnosticTest", {kDiagnostics, kRegistration});
    VyxHostRef host = Host();
    // Without a host the diagnostic test entries already added are kept and the call succeeds.
    if (!host) return true;
    ForEachFunction(*host.get(), false, [&](HxPhysicalAdapter&, HxPhysicalPort&, HxFunction& function) {
        VyxAutoRefCountObjPtr<HxNdisDevice> l2;
        // A function without a readable L2 device is skipped; the walk goes on.
        if (function.GetNdisDevice(l2) == 0 && !l2.IsNull())
            conform(QarnString(l2->GetId()), "QARN_EthernetPort", {kEthernetPort, kHostLANNetworkPort, kRegistration});
    });
    for (const QarnString& identity : KeysOf("CIM_SoftwareIdentity"))
        conform(identity, "CIM_SoftwareIdentity", {kSoftwareInventory, kRegistration});
    conform(QarnString("SoftwareInstallationService"), "CIM_SoftwareInstallationService", {kSoftwareUpdate, kRegistration});

    MgmtSession mgmt(*host.get());
    // Having no management controller is a normal result, whereas a controller that cannot be
    // opened fails the enumeration, even though entries are already in the list.
    if (!mgmt.HasController()) return true;
    if (!mgmt.Open()) return false;
    conform(QarnString("OOBManagementService"), "QARN_OOBManagementService", {kOOBManagement});
    // The role, account and opaque data services are reported just for a DASH controller; the
    // out-of-band service above needs only an opened session.
    if (mgmt.Records().isDASH()) {
        conform(QarnString("RoleBasedAuthorizationService"), "CIM_RoleBasedAuthorizationService", {kRoleBasedAuthorization});
        conform(QarnString("AccountManagementService"), "CIM_AccountManagementService", {kSimpleIdentityManagement});
        conform(QarnString("OpaqueManagementDataService"), "CIM_OpaqueManagementDataService", {kOpaqueManagementData});
    }
    return true;
}

}  // namespace

INVENTORY_COLLECTION(QARN_ElementConformsToProfile, Enumerate);

}  // namespace element_conforms_to_profile
