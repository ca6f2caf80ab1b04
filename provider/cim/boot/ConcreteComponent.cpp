// CIM_ConcreteComponent: a device's boot configuration and each of its boot source settings, to
// the device's boot setting data.
#include "provider/cim/boot/boot_model.h"

namespace concrete_component {
namespace {

using namespace boot;

// Builds one link. The group end varies (a configuration or a source setting), while the part end
// is the setting data class of the given kind, so the kind must be the one that dataKey was made
// for.
inventory::PairAssociation* Component(const char* groupClass, const QarnString& groupKey, Kind kind,
                                      const QarnString& dataKey) {
    return new inventory::PairAssociation("CIM_ConcreteComponent", groupClass, "GroupComponent", groupKey.c_str(),
                                          InfoOf(kind).dataClass, "PartComponent", dataKey.c_str(), kBootEndBases);
}

bool Instances(std::vector<VyxCIMClassInstance*>& out) {
    // An FCoE device gives 1 + 8 = 9 links and an iSCSI device 1 + 2 = 3, all with the same part
    // end.
    auto device = [&](Kind kind, const char* id) {
        const QarnString data = DataKey(kind, id);
        out.push_back(Component(kConfigClass, ConfigKey(id), kind, data));
        for (unsigned t = 0; t < InfoOf(kind).targets; ++t)
            out.push_back(Component(InfoOf(kind).sourceClass, SourceKey(kind, id, t), kind, data));
    };
    // The agent callback is null because a port's boot agent has no setting data to link to.
    ForEachBootConfig({nullptr, [&](HxFCoEDevice& d) { device(Kind::FCoE, d.GetId()); },
                       [&](HxISCSIDevice& d) { device(Kind::ISCSI, d.GetId()); }});
    return true;
}

}  // namespace

BOOT_COLLECTION(CIM_ConcreteComponent, VyxCIMConcreteComponents, Instances, false);

}  // namespace concrete_component
