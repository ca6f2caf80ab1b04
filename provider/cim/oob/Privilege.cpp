// CIM_Privilege: every privilege a role of a DASH controller can hold, as a fixed set of 73
// instances (one per profile and privilege kind).
#include "provider/core/support/QarnDebug.h"
#include "provider/core/collection_registry.h"
#include "provider/cim/oob/oob_setting.h"
#include "provider/cim/oob/privileges.h"

namespace privilege {
namespace {

// One profile and privilege pair, fixed at construction. Both display names come from static
// HxMgmtApi lookups, so neither building an instance nor filling its properties opens the
// controller, and nothing here tells whether some role holds the pair.
class VyxCIMPrivilege : public VyxCIMClassInstance {
public:
    static constexpr const char* kClass = "CIM_Privilege";
    VyxCIMPrivilege(const QarnString& instanceId, unsigned profile, unsigned privilege)
        : VyxCIMClassInstance(mstrInstanceID), mstrInstanceID(instanceId), muProfile(profile), muPrivilege(privilege) {
        mstrElementName.Format("%s %s", HxMgmtApi::GetProfileName(profile), HxMgmtApi::GetPrivilegeName(privilege));
        AddKey("InstanceID", mstrInstanceID);
    }
    const char* GetMofClassName() override { return kClass; }

    bool FillInstanceProperties(const char*, const char** props, CMPIInstance*& inst) override {
        FillInstanceKeys(inst);
        // Activities, ActivityQualifiers and QualifierFormats are indexed arrays in CIM_Privilege:
        // entry 0 of each describes the same activity, so a second activity needs a second entry
        // in all three.
        const oob::Filler set{props, inst};
        set("ElementName", mstrElementName);
        set("RepresentsAuthorizationRights", false);
        set("PrivilegeGranted", true);
        set("Activities", std::vector<std::uint16_t>{privileges::Activity(muPrivilege)});
        set("ActivityQualifiers", std::vector<QarnString>{QarnString(HxMgmtApi::GetProfileName(muProfile))});
        set("QualifierFormats", std::vector<std::uint16_t>{16000});
        return true;
    }

    void PrintMemory(const char* indent) override {
        QarnDebug::Print(1, "%s%s.%s(\"%s\") profile %u privilege %u at address[%p - 0x%x].", indent, "VyxCIMPrivilege",
                         "mstrInstanceID", mstrInstanceID.c_str(), muProfile, muPrivilege, static_cast<void*>(this),
                         static_cast<unsigned>(sizeof *this));
        VyxCIMClassInstance::PrintMemory(indent);
    }

private:
    QarnString mstrInstanceID;
    QarnString mstrElementName;
    unsigned muProfile;
    unsigned muPrivilege;
};

// Having no controller is a success with nothing listed, while one that cannot be opened or is not
// DASH is a failure. isDASH is asked only once Open has succeeded.
bool EnumeratePrivileges(std::vector<VyxCIMClassInstance*>& out) {
    accounts::Device device;
    if (!device.HasController()) return true;
    if (!device.Open() || !device.Api().isDASH()) return false;
    // All() is given no device, so the list does not depend on what the controller stores. The
    // instances go out as raw pointers, to be released by whoever takes over the vector.
    for (const privileges::Pair& p : privileges::All())
        out.push_back(new VyxCIMPrivilege(privileges::InstanceId(p), p.profile, p.privilege));
    return true;
}

class VyxCIMPrivileges : public accounts::ControllerCollection {
public:
    VyxCIMPrivileges() : ControllerCollection(VyxCIMPrivilege::kClass, EnumeratePrivileges) {}
    using VyxCIMClassInstances::ModifyInstance;
    // Refuses for the whole collection without looking at the request. The using line above keeps
    // the base's other ModifyInstance overloads visible, which this override would otherwise hide.
    CMPIStatus ModifyInstance(const CMPIContext*, const CMPIResult*, const CMPIObjectPath*, const CMPIInstance*,
                              const char**) override {
        return {CMPI_RC_ERR_NOT_SUPPORTED, nullptr};
    }
};

}  // namespace

VYX_REGISTER_COLLECTION(CIM_Privilege, VyxCIMPrivileges);

}  // namespace privilege
