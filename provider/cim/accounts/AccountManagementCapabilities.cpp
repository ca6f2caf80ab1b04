// CIM_AccountManagementCapabilities: the one instance that names what account management offers
// (create, modify, delete), present while the host's controller is a reachable DASH controller.
#include "provider/core/support/QarnDebug.h"
#include "provider/cim/accounts/account_access.h"
#include "provider/cim/inventory/inventory_model.h"

namespace account_management_capabilities {
namespace {

class VyxCIMAccountMgmtCapability : public VyxCIMClassInstance {
public:
    VyxCIMAccountMgmtCapability() : VyxCIMClassInstance(mstrInstanceID), mstrInstanceID("AccountManagementCapabilities") {
        AddKey("InstanceID", mstrInstanceID);
    }
    const char* GetMofClassName() override { return "CIM_AccountManagementCapabilities"; }

    bool FillInstanceProperties(const char*, const char** props, CMPIInstance*& inst) override {
        FillInstanceKeys(inst);
        auto set = [&](const char* name, const auto& value) {
            if (IsPropertyInFilter(name, props)) VyxCmpiProviderUtil::SetInstanceProperty(inst, name, value);
        };
        set("ElementName", mstrInstanceID);
        set("ElementNameEditSupported", false);
        // The operations are only claimed while the controller can be had.
        if (accounts::DashController() != accounts::Controller::Dash) return false;
        set("OperationsSupported", std::vector<std::uint16_t>{2, 3, 4});
        return true;
    }

    void PrintMemory(const char* indent) override {
        QarnDebug::Print(1, "%s%s at address[%p - 0x%x].", indent, "VyxCIMAccountMgmtCapability",
                         static_cast<void*>(this), static_cast<unsigned>(sizeof *this));
        VyxCIMClassInstance::PrintMemory(indent);
    }

private:
    QarnString mstrInstanceID;
};

bool Enumerate(std::vector<VyxCIMClassInstance*>& out) {
    return accounts::EnumerateBesideDash(out, [] { return new VyxCIMAccountMgmtCapability; });
}

}  // namespace

INVENTORY_COLLECTION(CIM_AccountManagementCapabilities, Enumerate);

}  // namespace account_management_capabilities
