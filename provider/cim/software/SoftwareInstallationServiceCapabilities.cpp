// CIM_SoftwareInstallationServiceCapabilities: the one fixed instance saying what the
// installation service accepts.
#include "provider/cim/software/software_model.h"

namespace software_installation_service_capabilities {
namespace {

using namespace software;

// The instance's content is constant: InstanceID is its one key, ElementName repeats that text,
// and no property is read from the host or an adapter.
class VyxCIMSoftwareInstSvcCapability : public VyxCIMClassInstance {
public:
    VyxCIMSoftwareInstSvcCapability()
        : VyxCIMClassInstance(m_strInstanceID), m_strInstanceID("SoftwareInstallationServiceCapabilities") {
        AddKey("InstanceID", m_strInstanceID);
    }
    const char* GetMofClassName() override { return "CIM_SoftwareInstallationServiceCapabilities"; }

    // The keys go in before the Filler is made and without regard to `props`; each other property
    // passes through the Filler, which is given that list. The result is true whatever the list
    // holds.
    bool FillInstanceProperties(const char*, const char** props, CMPIInstance*& inst) override {
        FillInstanceKeys(inst);
        const Filler set{inst, props};
        set("ElementName", m_strInstanceID);
        set("CanAddToCollection", false);
        set("SupportedAsynchronousActions", std::vector<std::uint16_t>{5});
        set("SupportedURISchemes", std::vector<std::uint16_t>{3, 8});
        set("SupportedInstallOptions", std::vector<std::uint16_t>{2, 3, 5, 7});
        return true;
    }
    void PrintMemory(const char* indent) override { VyxCIMClassInstance::PrintMemory(indent); }

private:
    QarnString m_strInstanceID;
};

// Each call appends one newly allocated instance and leaves what `out` already holds in place.
// Nothing here keeps the pointer, so freeing it falls to whoever takes the list.
bool Instances(std::vector<VyxCIMClassInstance*>& out) {
    out.push_back(new VyxCIMSoftwareInstSvcCapability());
    return true;
}

}  // namespace

SOFTWARE_COLLECTION(CIM_SoftwareInstallationServiceCapabilities, VyxCIMSoftwareInstSvcCapabilities, Instances, false);

}  // namespace software_installation_service_capabilities
