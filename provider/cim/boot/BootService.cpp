// CIM_BootService: the system's one boot service, fixed but for the host name.
#include "provider/core/support/QarnDebug.h"
#include "provider/cim/boot/boot_model.h"
#include "provider/core/data_container.h"

namespace boot_service {
namespace {

using namespace boot;

// Whether the boot service is available: the host is looked at, no test is made yet.
bool IsBootServiceAvailable() {
    VyxCIMDataContainer* container = VyxCIMDataContainer::GetContainer(false);
    VyxHostRef host = container ? container->GetHost() : VyxHostRef();
    return false;
}

// The instance holds nothing but its key; the property values are set anew on each fill and no
// adapter is read for them.
class VyxCIMBootService : public VyxCIMClassInstance {
public:
    VyxCIMBootService() : VyxCIMClassInstance(mName), mName("BootService") {
        // CIM scopes a service to its system, so the key takes four parts: the service's own name
        // and class, and the system's name and class. SystemName comes from Util::CSName(), so the
        // object path changes with the host name.
        AddKey("Name", mName);
        AddKey("CreationClassName", QarnString("CIM_BootService"));
        AddKey("SystemName", Util::CSName());
        AddKey("SystemCreationClassName", QarnString("CIM_ComputerSystem"));
    }
    const char* GetMofClassName() override { return "CIM_BootService"; }

    bool FillInstanceProperties(const char*, const char** props, CMPIInstance*& inst) override {
        FillInstanceKeys(inst);
        const Filler set{inst, props};
        // One text serves as Caption, Description and ElementName, so the three cannot drift
        // apart.
        const QarnString caption("Boot Service");
        set("Caption", caption);
        set("Description", caption);
        set("ElementName", caption);
        set("OperationalStatus", std::vector<std::uint16_t>{2});
        set("OperatingStatus", std::uint16_t{IsBootServiceAvailable() ? std::uint16_t{16} : std::uint16_t{1}});
        set("HealthState", std::uint16_t{5});
        set("CommunicationStatus", std::uint16_t{1});
        set("PrimaryStatus", std::uint16_t{1});
        set("EnabledState", std::uint16_t{2});
        set("Started", true);
        // No step above ends the fill early, so the result is true even on a host with no adapter.
        return true;
    }

    void PrintMemory(const char* indent) override { VyxCIMClassInstance::PrintMemory(indent); }

private:
    QarnString mName;
};

bool Instances(std::vector<VyxCIMClassInstance*>& out) {
    // The single instance is added without looking at the inventory. It is handed over as a raw
    // pointer through the list and is not freed here.
    out.push_back(new VyxCIMBootService());
    return true;
}

}  // namespace

BOOT_COLLECTION(CIM_BootService, VyxCIMBootServices, Instances, false);

}  // namespace boot_service
