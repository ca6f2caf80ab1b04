// CIM_InstalledSoftwareIdentity: the host system to every software identity.
#include "provider/cim/software/software_model.h"

namespace installed_software_identity {
namespace {

using namespace software;

const inventory::BaseTable kBases = {{"CIM_ComputerSystem", {"CIM_System"}}};

// Pairs whatever the container's identity collection holds at the time of the call and builds no
// identities itself. With no container or no such collection the count stays 0, so the list is
// empty and the result is still true.
bool Instances(std::vector<VyxCIMClassInstance*>& out) {
    VyxCIMDataContainer* c = VyxCIMDataContainer::GetContainer(false);
    VyxCIMClassInstances* identities = c ? c->GetInstanceProvider(kIdentityClass) : nullptr;
    const QarnString host = Util::CSName();
    const std::uint16_t count = identities ? identities->GetCount() : 0;
    for (std::uint16_t i = 0; i < count; ++i) {
        InstanceRef held(identities->GetInstance(i));
        // An index that yields no instance is passed over, so there may be fewer pairs than the
        // count.
        if (!held) continue;
        out.push_back(new Pair("CIM_InstalledSoftwareIdentity", kIdentityClass, "InstalledSoftware", held->GetKeyString(),
                               "CIM_ComputerSystem", "System", host.c_str(), kBases));
    }
    return true;
}

}  // namespace

SOFTWARE_COLLECTION(CIM_InstalledSoftwareIdentity, VyxCIMInstalledSoftwareIdentities, Instances, false);

}  // namespace installed_software_identity
