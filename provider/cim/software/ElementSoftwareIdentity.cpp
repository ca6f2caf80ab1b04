// CIM_ElementSoftwareIdentity: every software identity to each element it was recorded for.
#include "provider/cim/software/software_model.h"

namespace element_software_identity {
namespace {

using namespace software;

// Ancestors common to both element classes, nearest first. They are appended after each class's
// own bases, which keeps the whole row in that order.
const char* const kTail[] = {"CIM_Controller", "CIM_LogicalDevice", "CIM_EnabledLogicalElement",
                             "CIM_LogicalElement", "CIM_ManagedSystemElement", "CIM_ManagedElement"};

inventory::BaseTable Bases() {
    inventory::BaseRow port{kPortControllerClass, {"CIM_PortController"}};
    inventory::BaseRow function{kNetworkControllerClass, {"CIM_PCIDevice", "CIM_PCIController"}};
    // The comma operator puts both appends in the one loop statement, so port and function receive
    // the same tail.
    for (const char* t : kTail) port.bases.push_back(t), function.bases.push_back(t);
    return {port, function};
}

class VyxCIMElementSoftwareIdentity : public Pair {
public:
    // The identity is the Antecedent and the element the Dependent; swapping the arguments would
    // reverse the association.
    VyxCIMElementSoftwareIdentity(const char* identityKey, const char* elementId, const char* elementClass)
        : Pair("CIM_ElementSoftwareIdentity", kIdentityClass, "Antecedent", identityKey, elementClass, "Dependent",
               elementId, kBases) {}

    bool FillInstanceProperties(const char* nameSpace, const char** props, CMPIInstance*& inst) override {
        if (!VyxCIMAssociation::FillInstanceProperties(nameSpace, props, inst)) return false;
        // The property is an array, hence a vector even for its single value.
        Filler{inst, props}("ElementSoftwareStatus", std::vector<std::uint16_t>{6});
        return true;
    }

private:
    static const inventory::BaseTable kBases;
};
const inventory::BaseTable VyxCIMElementSoftwareIdentity::kBases = Bases();

bool Instances(std::vector<VyxCIMClassInstance*>& out) {
    VyxCIMDataContainer* c = VyxCIMDataContainer::GetContainer(false);
    // A missing container or identity collection gives a count of 0, and the listing succeeds with
    // no pairs.
    VyxCIMClassInstances* identities = c ? c->GetInstanceProvider(kIdentityClass) : nullptr;
    const std::uint16_t count = identities ? identities->GetCount() : 0;
    for (std::uint16_t i = 0; i < count; ++i) {
        // The identity pointer below is borrowed from held and must not be used beyond this
        // iteration.
        InstanceRef held(identities->GetInstance(i));
        auto* identity = dynamic_cast<VyxCIMSoftwareIdentity*>(held.get());
        // The cast yields null for an instance of another type, which is skipped.
        if (!identity) continue;
        std::vector<QarnString> ids, classes;
        // The lists are parallel: ids[e] belongs to classes[e]. The loop is bounded by ids alone,
        // so GetElements has to fill both to the same length. An identity recorded for two
        // elements yields two pairs with the same Antecedent.
        identity->GetElements(ids, classes);
        for (std::size_t e = 0; e < ids.size(); ++e)
            out.push_back(new VyxCIMElementSoftwareIdentity(identity->GetKeyString(), ids[e].c_str(), classes[e].c_str()));
    }
    return true;
}

}  // namespace

SOFTWARE_COLLECTION(CIM_ElementSoftwareIdentity, VyxCIMElementSoftwareIdentities, Instances, false);

}  // namespace element_software_identity
