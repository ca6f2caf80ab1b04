// QARN_RegisteredProfile: the management profiles the provider implements; one more for a
// management controller, three more when it is a DASH controller.
#include "provider/core/support/QarnDebug.h"
#include "provider/cim/inventory/inventory_model.h"
#include "provider/cim/inventory/mgmt_records.h"
#include "provider/cim/inventory/profiles.h"

namespace registered_profile {
namespace {

using namespace inventory;

// instanceId becomes the key of the instance, and QARN_ReferencedProfile names its ends by the
// same constants. A row added or removed here may need a matching reference there.
struct ProfileRow {
    const char* instanceId;
    const char* registeredName;
    const char* registeredVersion;
};

constexpr ProfileRow gRegisteredProfileTable[] = {
    {profile::kRegistration, "Profile Registration", "1.0.0"},
    {profile::kDiagnostics, "Diagnostics", "1.0.0"},
    {profile::kEthernetPort, "Ethernet Port", "1.0.0"},
    {profile::kHostLANNetworkPort, "Host LAN Network Port", "1.0.0"},
    {profile::kSoftwareInventory, "Software Inventory", "1.0.0"},
};
constexpr ProfileRow kAlways{profile::kSoftwareUpdate, "Software Update", "1.0.0"};
// The one row whose name contains "Talvenor". FillInstanceProperties picks the organisation by
// that text, so rewording the name can change the properties sent.
constexpr ProfileRow kController{profile::kOOBManagement, "Talvenor OOB Management Service", "1.0.0"};
constexpr ProfileRow kDash[] = {
    {profile::kRoleBasedAuthorization, "Role Based Authorization", "1.0.0"},
    {profile::kSimpleIdentityManagement, "Simple Identity Management", "1.0.0"},
    {profile::kOpaqueManagementData, "Opaque Management Data Service", "1.0.0"},
};

class VyxCIMRegisteredProfile : public VyxCIMClassInstance {
public:
    explicit VyxCIMRegisteredProfile(const ProfileRow& row)
        : VyxCIMClassInstance(mstrInstanceID),
          mstrInstanceID(row.instanceId),
          mstrRegisteredName(row.registeredName),
          mstrRegisteredVersion(row.registeredVersion) {
        AddKey("InstanceID", mstrInstanceID);
    }
    const char* GetMofClassName() override { return "QARN_RegisteredProfile"; }

    // Every value comes from the members or from constants, so there is no model lookup and no
    // failing path, unlike CIM_Product.
    bool FillInstanceProperties(const char*, const char** props, CMPIInstance*& inst) override {
        FillInstanceKeys(inst);
        // The generic parameter lets one helper pass on strings, numbers and arrays, each with its
        // own type. That is why the number and array values below are spelled with explicit types.
        auto set = [&](const char* name, const auto& value) {
            if (IsPropertyInFilter(name, props)) VyxCmpiProviderUtil::SetInstanceProperty(inst, name, value);
        };
        set("ElementName", mstrRegisteredName);
        set("RegisteredName", mstrRegisteredName);
        set("RegisteredVersion", mstrRegisteredVersion);
        // Position 0 counts as a match. "Talvenor OOB Management Service" is found at 0, so it
        // gets organisation 1 and the extra name property; "Diagnostics" is not found, so it gets
        // 2 and no extra property.
        const bool maker = mstrRegisteredName.Find("Talvenor", 0) >= 0;
        set("RegisteredOrganization", std::uint16_t{maker ? std::uint16_t{1} : std::uint16_t{2}});
        if (maker) set("OtherRegisteredOrganization", "Talvenor Corporation");
        set("AdvertiseTypes", std::vector<std::uint16_t>{1});
        set("AdvertiseTypeDescriptions", std::vector<QarnString>{QarnString("Central Class Profile Compliance")});
        return true;
    }

    void PrintMemory(const char* indent) override {
        for (auto [name, member] : {std::pair{"mstrInstanceID", &mstrInstanceID},
                                    std::pair{"mstrRegisteredName", &mstrRegisteredName},
                                    std::pair{"mstrRegisteredVersion", &mstrRegisteredVersion}})
            QarnDebug::Print(1, "%s%s.%s(\"%s\") at address[%p - 0x%x].", indent, "VyxCIMRegisteredProfile", name,
                             member->c_str(), static_cast<void*>(member), static_cast<unsigned>(sizeof *member));
        VyxCIMClassInstance::PrintMemory(indent);
    }

private:
    QarnString mstrInstanceID;
    QarnString mstrRegisteredName;
    QarnString mstrRegisteredVersion;
};

// A controller that cannot be reached (lock or controller object) leaves the six fixed profiles.
bool Enumerate(std::vector<VyxCIMClassInstance*>& out) {
    // The fixed rows go out before the host is asked for, so each early return below still leaves
    // them in the list.
    for (const ProfileRow& row : gRegisteredProfileTable) out.push_back(new VyxCIMRegisteredProfile(row));
    out.push_back(new VyxCIMRegisteredProfile(kAlways));
    VyxHostRef host = Host();
    if (!host) return true;
    MgmtSession mgmt(*host.get());
    // Open is tried only when there is a controller, and it must succeed before Records is read.
    // Both failures count as success with the shorter list.
    if (!mgmt.HasController() || !mgmt.Open()) return true;
    out.push_back(new VyxCIMRegisteredProfile(kController));
    if (mgmt.Records().isDASH())
        for (const ProfileRow& row : kDash) out.push_back(new VyxCIMRegisteredProfile(row));
    // The list has six profiles without a usable controller, seven with one, and ten when it is a
    // DASH controller.
    return true;
}

}  // namespace

INVENTORY_COLLECTION(QARN_RegisteredProfile, Enumerate);

}  // namespace registered_profile
