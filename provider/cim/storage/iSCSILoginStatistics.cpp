// CIM_iSCSILoginStatistics: login and logout counters of every iSCSI device.
#include "device_statistics.h"

namespace storage {
namespace {

using S = ISCSIDeviceStats;
const std::vector<CounterRow> kRows{
    {"LoginFailures", S::LoginFailures},
    {"SuccessfulLogins", S::AcceptedLogins},
    {"NegotiationLoginFailures", S::NegotiationFailures},
    {"AuthenticationLoginFailures", S::AuthenticationFailures},
    {"AuthorizationLoginFailures", S::AuthorizationFailures},
    {"LoginRedirects", S::LoginRedirects},
    {"OtherLoginFailures", S::OtherLoginFailures},
    {"NormalLogouts", S::NormalLogouts},
    {"OtherLogouts", S::OtherLogouts},
};

bool Enumerate(std::vector<VyxCIMClassInstance*>& out) {
    ForEachISCSIDevice([&](HxFunction&, HxISCSIDevice& d) {
        out.push_back(new DeviceStatistic("CIM_iSCSILoginStatistics", "QARN:iSCSILoginStatistic_", d.GetId(), kRows));
    });
    return true;
}

}  // namespace
}  // namespace storage

INVENTORY_COLLECTION(CIM_iSCSILoginStatistics, storage::Enumerate);
