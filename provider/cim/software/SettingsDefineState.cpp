// CIM_SettingsDefineState: each loaded NIC driver's identity to the parameter settings of its
// own L2 device.
#include "provider/cim/software/software_model.h"

namespace settings_define_state {
namespace {

using namespace software;

const inventory::BaseTable kBases = {
    {kSettingsClass, {"QARN_DriverSetting", "CIM_SettingData"}},
    {kIdentityClass, {"CIM_LogicalElement", "CIM_ManagedSystemElement", "CIM_ManagedElement"}},
};

// Both keys of a pair come from the same l2.GetId(), so the settings and the driver identity
// always concern one device. The driver key must be built with DriverIdentityKey just as
// SoftwareIdentity.cpp does it, or the pair would refer to an identity that does not exist.
bool Instances(std::vector<VyxCIMClassInstance*>& out) {
    ForEachLoadedL2([&](HxNdisDevice& l2, const NDIS_R_INFO& info) {
        out.push_back(new Pair("CIM_SettingsDefineState", kSettingsClass, "SettingData", SettingsKey(l2.GetId()).c_str(),
                               kIdentityClass, "ManagedElement",
                               DriverIdentityKey(info.DriverName.c_str(), l2.GetId()).c_str(), kBases));
    });
    return true;
}

}  // namespace

SOFTWARE_COLLECTION(CIM_SettingsDefineState, VyxCIMSettingsDefineStates, Instances, true);

}  // namespace settings_define_state
