// CIM_ServiceAffectsElement: which elements each of the provider's services acts on.
#include <set>

#include "provider/core/data_container.h"
#include "provider/cim/inventory/diag_compat.h"
#include "provider/cim/inventory/inventory_model.h"
#include "provider/cim/inventory/mgmt_records.h"

namespace inventory {

namespace {
// Stays null until SetDiagCompatibility is called; IsDiagCompatible answers false in the meantime
// instead of calling through it.
DiagCompatibility gDiagCompatibility = nullptr;
}

void SetDiagCompatibility(DiagCompatibility test) { gDiagCompatibility = test; }
bool IsDiagCompatible(VyxCIMClassInstance& test, const char* deviceId) {
    return gDiagCompatibility && gDiagCompatibility(test, deviceId);
}

}  // namespace inventory

namespace service_affects_element {
namespace {

using namespace inventory;

// The key comes before the class here, while PairAssociation takes the class first. Keep the
// reordering in mind when changing either signature.
PairAssociation* Affects(const QarnString& serviceKey, const char* serviceClass, const QarnString& elementKey,
                         const char* elementClass) {
    // Built once, on the first call, and shared by all later pairs. The table covers service ends
    // as well as element ends, so a new service or element class needs its own row.
    static const BaseTable kBases = [] {
        const std::vector<const char*> device{"CIM_EnabledLogicalElement", "CIM_LogicalElement",
                                              "CIM_ManagedSystemElement", "CIM_ManagedElement"};
        BaseTable elements{
            {"QARN_NetworkController", {"CIM_PCIDevice", "CIM_PCIController", "CIM_Controller", "CIM_LogicalDevice"}},
            {"QARN_EthernetPort", {"CIM_EthernetPort", "CIM_NetworkPort", "CIM_LogicalPort", "CIM_LogicalDevice"}},
            {"QARN_FCPort", {"CIM_FCPort", "CIM_NetworkPort", "CIM_LogicalPort", "CIM_LogicalDevice"}},
            {"CIM_OpaqueManagementData", {"CIM_StorageExtent", "CIM_LogicalDevice"}},
            {"CIM_ComputerSystem", {"CIM_System"}},
        };
        // Appends the four common bases after the specific ones. CIM_ComputerSystem, for example,
        // ends with CIM_System, CIM_EnabledLogicalElement, CIM_LogicalElement,
        // CIM_ManagedSystemElement and CIM_ManagedElement. The rows of rest are joined after this
        // loop because they must not receive these bases.
        for (BaseRow& row : elements) row.bases.insert(row.bases.end(), device.begin(), device.end());
        const BaseTable rest{
            {"CIM_SoftwareIdentity", {"CIM_LogicalElement", "CIM_ManagedSystemElement", "CIM_ManagedElement"}},
            {"QARN_DriverParameterSettings", {"QARN_DriverSetting", "CIM_SettingData", "CIM_ManagedElement"}},
            {"CIM_Role", {"CIM_Collection", "CIM_ManagedElement"}},
            {"QARN_ADIdentity", {"CIM_Identity", "CIM_ManagedElement"}},
            {"CIM_Identity", {"CIM_ManagedElement"}},
            {"CIM_Privilege", {"CIM_ManagedElement"}},
            {"CIM_DiagnosticTest", {"CIM_DiagnosticService", "CIM_Service"}},
            {"CIM_AccountManagementService", {"CIM_SecurityService", "CIM_Service"}},
            {"CIM_RoleBasedAuthorizationService",
             {"CIM_PrivilegeManagementService", "CIM_AuthorizationService", "CIM_SecurityService", "CIM_Service"}},
            {"QARN_DriverParamCfgService", {"CIM_Service"}},
            {"QARN_FCConfigurationService", {"CIM_Service"}},
            {"CIM_SoftwareInstallationService", {"CIM_Service"}},
            {"CIM_BootService", {"CIM_Service"}},
            {"QARN_OOBManagementService", {"CIM_Service"}},
            {"CIM_OpaqueManagementDataService", {"CIM_Service"}},
        };
        elements.insert(elements.end(), rest.begin(), rest.end());
        return elements;
    }();
    return new PairAssociation("CIM_ServiceAffectsElement", serviceClass, "AffectingElement", serviceKey.c_str(),
                               elementClass, "AffectedElement", elementKey.c_str(), kBases);
}

// The format must hold exactly one integer conversion: "Role:%d" with 3 gives "Role:3".
QarnString Numbered(const char* format, unsigned n) {
    QarnString text;
    text.Format(format, n);
    return text;
}

// Keeps a reference to the caller's vector, so it must not outlive it. Add takes the service key
// and the service class as plain character pointers, and the compiler will not notice if they are
// swapped.
class Pairs {
public:
    explicit Pairs(std::vector<VyxCIMClassInstance*>& out) : mOut(out) {}
    void Add(const char* serviceKey, const char* serviceClass, const QarnString& elementKey, const char* elementClass) {
        mOut.push_back(Affects(QarnString(serviceKey), serviceClass, elementKey, elementClass));
    }

private:
    std::vector<VyxCIMClassInstance*>& mOut;
};

// Steps per PCI function: self tests, driver parameters, FC ports.
void AddFunctionPairs(HxHost& host, Pairs& pairs) {
    VyxCIMDataContainer* container = VyxCIMDataContainer::GetContainer(false);
    // Without a container or a test collection, tests stays null and only the self-test loop is
    // skipped; the driver and FC pairs are still made.
    VyxCIMClassInstances* tests = container ? container->GetInstanceProvider("CIM_DiagnosticTest") : nullptr;
    ForEachFunction(host, true, [&](HxPhysicalAdapter&, HxPhysicalPort&, HxFunction& function) {
        const FunctionDevices d = DevicesOf(function);
        for (std::uint16_t i = 0; tests && i < tests->GetCount(); ++i) {
            InstanceRef test(tests->GetInstance(i));
            // Compatibility is asked with the function id, and that one answer also decides the
            // pair with the Ethernet port.
            if (!test || !IsDiagCompatible(*test.get(), d.functionId.c_str())) continue;
            const char* name = test->GetKeyString();
            pairs.Add(name, "CIM_DiagnosticTest", d.functionId, "QARN_NetworkController");
            if (!d.l2.IsEmpty()) pairs.Add(name, "CIM_DiagnosticTest", d.l2, "QARN_EthernetPort");
        }
        VyxAutoRefCountObjPtr<HxNdisDevice> l2;
        NDIS_R_INFO info;
        // The order matters: l2 is checked before GetNdisInfo is called on it, and info is read
        // only after that call succeeds. A device whose driver is not loaded gets no settings
        // pair.
        if (function.GetNdisDevice(l2) == 0 && !l2.IsNull() && l2->GetNdisInfo(info) == 0 && info.DriverLoaded) {
            QarnString settings;
            settings.Format("QARN_DriverParameterSettings_%s", l2->GetId());
            pairs.Add("DriverParamCfgService", "QARN_DriverParamCfgService", settings, "QARN_DriverParameterSettings");
        }
        for (const VNPortEnd& vn : d.vnPorts)
            pairs.Add("FCoEConfigurationService", "QARN_FCConfigurationService", vn.id, "QARN_FCPort");
    });
}

// Opaque-data records and the identities that may reach them, each identity paired once.
void AddOpaqueDataPairs(MgmtRecords& records, Pairs& pairs) {
    const char* kService = "OpaqueManagementDataService";
    const char* kClass = "CIM_OpaqueManagementDataService";
    // Lives across all records, so an identity that can reach several of them is still paired
    // once. The records themselves are paired one by one.
    std::set<QarnString> paired;
    MgmtOpaqueData record;
    // The loop has no step of its own: get_next_omdata_record moves ordinal on and ends the loop
    // by returning false. The ordinal it leaves is the number in the "OMD:" key.
    for (std::uint16_t ordinal = 0; records.get_next_omdata_record(record, ordinal);) {
        if (!(record.flags & 1u)) continue;
        pairs.Add(kService, kClass, Numbered("OMD:%d", ordinal), "CIM_OpaqueManagementData");
        // The owner's own bit joins the masks of its kind; an owner byte outside 1-64 names no one.
        const unsigned n = record.owner;
        // Owners up to 32 select the account masks, higher ones the role masks. Owner 0 also takes
        // the account side, but adds no bit of its own.
        const bool localOwner = n <= 32;
        std::uint32_t mask = localOwner ? record.accountMasks[0] | record.accountMasks[1]
                                        : record.roleMasks[0] | record.roleMasks[1];
        // Owner 5 sets bit 4, which the loop turns back into "Identity:5". Owner 40 is on the role
        // side and sets bit 7, which becomes "AD Identity:8".
        if (n >= 1 && n <= 64) mask |= 1u << ((n - 1) % 32);
        for (unsigned b = 0; b < 32; ++b) {
            if (!(mask & (1u << b))) continue;
            MgmtAccount account;
            // A mask bit may name an account or role that has no record; it is left out. The same
            // number b + 1 is used for the lookup and for the key.
            const bool exists = localOwner ? records.get_account_record(account, b + 1) != 0
                                           : records.get_role_record(b + 1) != 0;
            const QarnString key = Numbered(localOwner ? "Identity:%d" : "AD Identity:%d", b + 1);
            // The existence test comes first, so an identity without a record is not entered in
            // the set.
            if (exists && paired.insert(key).second)
                pairs.Add(kService, kClass, key, localOwner ? "CIM_Identity" : "QARN_ADIdentity");
        }
    }
}

// False means that a controller is present but could not be opened. No controller, or one that is
// not DASH, is a normal end with fewer pairs.
bool AddControllerPairs(HxHost& host, Pairs& pairs) {
    MgmtSession mgmt(host);
    if (!mgmt.HasController()) return true;
    if (!mgmt.Open()) return false;
    const QarnString system = VyxCmpiProviderUtil::CSName();
    pairs.Add("OOBManagementService", "QARN_OOBManagementService", system, "CIM_ComputerSystem");
    MgmtRecords& records = mgmt.Records();
    if (!records.isDASH()) return true;
    const char* kRoles = "RoleBasedAuthorizationService";
    const char* kRolesClass = "CIM_RoleBasedAuthorizationService";
    // Zero both starts the walk and marks its end. The key uses the id returned by
    // get_role_record, not the walking value r, and an id of 0 ends the walk early.
    for (std::uint32_t r = records.get_next_role(0); r != 0; r = records.get_next_role(r)) {
        const std::uint32_t id = records.get_role_record(r);
        if (id == 0) break;
        pairs.Add(kRoles, kRolesClass, Numbered("Role:%d", id), "CIM_Role");
    }
    ForEachPrivilege([&](unsigned profile, unsigned privilege) {
        pairs.Add(kRoles, kRolesClass, PrivilegeKey(profile, privilege), "CIM_Privilege");
    });
    // The same pattern as for roles: 0 starts and ends the walk, and a record that cannot be read
    // stops it. The key takes accountId from the record, not the walking value.
    for (std::uint64_t a = records.get_next_account(0); a != 0; a = records.get_next_account(a)) {
        MgmtAccount account;
        if (records.get_account_record(account, a) == 0) break;
        pairs.Add("AccountManagementService", "CIM_AccountManagementService", Numbered("Identity:%d", account.accountId),
                  "CIM_Identity");
    }
    AddOpaqueDataPairs(records, pairs);
    return true;
}

bool Enumerate(std::vector<VyxCIMClassInstance*>& out) {
    VyxHostRef host = Host();
    if (!host) return true;
    Pairs pairs(out);
    AddFunctionPairs(*host.get(), pairs);
    for (const QarnString& identity : KeysOf("CIM_SoftwareIdentity")) {
        // The two tests differ: "Firmware" must appear after the first character, while the driver
        // text must stand at the very start. An identity that meets neither gets no pair.
        if (identity.Find("Firmware", 0) > 0)
            pairs.Add("SoftwareInstallationService", "CIM_SoftwareInstallationService", identity, "CIM_SoftwareIdentity");
        else if (identity.Find("Network Controller Driver", 0) == 0)
            pairs.Add("DriverParamCfgService", "QARN_DriverParamCfgService", identity, "CIM_SoftwareIdentity");
    }
    pairs.Add("BootService", "CIM_BootService", VyxCmpiProviderUtil::CSName(), "CIM_ComputerSystem");
    // Runs last because its result becomes the result of the whole enumeration; the pairs made
    // before it are in out even when it returns false.
    return AddControllerPairs(*host.get(), pairs);
}

}  // namespace

INVENTORY_COLLECTION(CIM_ServiceAffectsElement, Enumerate);

}  // namespace service_affects_element
