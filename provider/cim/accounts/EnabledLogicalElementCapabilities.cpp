// CIM_EnabledLogicalElementCapabilities: the states an account's RequestStateChange accepts
// (enabled, offline); one instance while the host's controller is a reachable DASH controller.
#include "provider/core/support/QarnDebug.h"
#include "provider/cim/accounts/account_access.h"
#include "provider/cim/inventory/inventory_model.h"

namespace enabled_logical_element_capabilities {
namespace {

// Publishes a fixed list of states as a capabilities instance. Enumerate hands EnumerateBesideDash
// a function that makes the instance, and the fill then answers from constants and the id alone.
// The list is written out here apart from the check in the account's RequestStateChange, so the
// two must be changed together.
class VyxCIMEnabledLogicalElementCapability : public VyxCIMClassInstance {
public:
    explicit VyxCIMEnabledLogicalElementCapability(const char* id)
        : VyxCIMClassInstance(mstrInstanceID), mstrInstanceID(id) {
        AddKey("InstanceID", mstrInstanceID);
    }
    const char* GetMofClassName() override { return "CIM_EnabledLogicalElementCapabilities"; }

    // Constants only: the fill never waits for the controller.
    bool FillInstanceProperties(const char*, const char** props, CMPIInstance*& inst) override {
        FillInstanceKeys(inst);
        auto set = [&](const char* name, const auto& value) {
            if (IsPropertyInFilter(name, props)) VyxCmpiProviderUtil::SetInstanceProperty(inst, name, value);
        };
        set("ElementName", mstrInstanceID);
        set("ElementNameEditSupported", false);
        set("RequestedStatesSupported", std::vector<std::uint16_t>{2, 6});
        return true;
    }

    void PrintMemory(const char* indent) override {
        // Shows the address and size of the id member, not of the whole object; the base class
        // then prints its own part.
        QarnDebug::Print(1, "%s%s.%s(\"%s\") at address[%p - 0x%x].", indent, "VyxCIMEnabledLogicalElementCapability",
                         "mstrInstanceID", mstrInstanceID.c_str(), static_cast<void*>(&mstrInstanceID),
                         static_cast<unsigned>(sizeof mstrInstanceID));
        VyxCIMClassInstance::PrintMemory(indent);
    }

private:
    QarnString mstrInstanceID;
};

bool Enumerate(std::vector<VyxCIMClassInstance*>& out) {
    // The id given here becomes both the InstanceID key and ElementName, so changing it changes
    // the path by which clients find the instance.
    return accounts::EnumerateBesideDash(out, [] {
        return new VyxCIMEnabledLogicalElementCapability("QARN:EnabledLogicalElementCapabilities_Account");
    });
}

}  // namespace

INVENTORY_COLLECTION(CIM_EnabledLogicalElementCapabilities, Enumerate);

}  // namespace enabled_logical_element_capabilities
