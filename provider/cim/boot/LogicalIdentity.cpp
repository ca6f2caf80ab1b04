// QARN_LogicalIdentity: a boot configuration to each of its boot source settings.
#include "provider/cim/boot/boot_model.h"

namespace logical_identity {
namespace {

using namespace boot;

bool Instances(std::vector<VyxCIMClassInstance*>& out) {
    for (const SourcePair& p : SourcePairs())
        out.push_back(new inventory::PairAssociation("QARN_LogicalIdentity", kConfigClass, "SameElement",
                                                     p.configKey.c_str(), p.sourceClass, "SystemElement",
                                                     p.sourceKey.c_str(), kBootEndBases));
    return true;
}

}  // namespace

BOOT_COLLECTION(QARN_LogicalIdentity, VyxCIMLogicalIdentities, Instances, false);

}  // namespace logical_identity
