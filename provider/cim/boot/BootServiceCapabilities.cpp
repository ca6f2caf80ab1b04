// CIM_BootServiceCapabilities: the one fixed instance saying what the boot service supports.
#include "provider/cim/boot/boot_model.h"

namespace boot_service_capabilities {
namespace {

using namespace boot;

class VyxCIMBootServiceCapability : public VyxCIMClassInstance {
public:
    VyxCIMBootServiceCapability() : VyxCIMClassInstance(mInstanceID), mInstanceID("BootServiceCapabilities") {
        // The key is a fixed text with no host or device part, so the object path's key is the
        // same on every system.
        AddKey("InstanceID", mInstanceID);
    }
    const char* GetMofClassName() override { return "CIM_BootServiceCapabilities"; }

    bool FillInstanceProperties(const char*, const char** props, CMPIInstance*& inst) override {
        FillInstanceKeys(inst);
        // Everything set below is a constant of this provider. A change in what the boot service
        // supports has to be made here by hand, since nothing is derived from an adapter.
        const Filler set{inst, props};
        set("ElementName", mInstanceID);
        set("ElementNameEditSupported", false);
        set("BootStringsSupported", std::vector<std::uint16_t>{4});
        set("BootCapabilitiesSupported", std::vector<std::uint16_t>{0});
        return true;
    }

    void PrintMemory(const char* indent) override { VyxCIMClassInstance::PrintMemory(indent); }

private:
    QarnString mInstanceID;
};

bool Instances(std::vector<VyxCIMClassInstance*>& out) {
    // Added unconditionally, so the capabilities are listed even when no device has a boot record.
    out.push_back(new VyxCIMBootServiceCapability());
    return true;
}

}  // namespace

BOOT_COLLECTION(CIM_BootServiceCapabilities, VyxCIMBootServiceCapabilities, Instances, false);

}  // namespace boot_service_capabilities
