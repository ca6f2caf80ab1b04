// CIM_iSCSILoginStatistics: login and logout counters of every iSCSI device.
#include "provider/cim/storage/device_statistics.h"

namespace storage {
namespace iscsi_login_statistics {
namespace {

// Publishes login and logout counters, one DeviceStatistic for each iSCSI device visited. The
// table pairs a CIM property name with its counter, and the wording may differ between the two, as
// in SuccessfulLogins and AcceptedLogins.
const std::vector<CounterRow> kRows{
    {"LoginFailures", LoginFailures},
    {"SuccessfulLogins", AcceptedLogins},
    {"NegotiationLoginFailures", NegotiationFailures},
    {"AuthenticationLoginFailures", AuthenticationFailures},
    {"AuthorizationLoginFailures", AuthorizationFailures},
    {"LoginRedirects", LoginRedirects},
    {"OtherLoginFailures", OtherLoginFailures},
    {"NormalLogouts", NormalLogouts},
    {"OtherLogouts", OtherLogouts},
};

bool Enumerate(std::vector<VyxCIMClassInstance*>& out) {
    ForEachISCSIDevice([&](HxFunction&, HxISCSIDevice& d) {
        // The device id is handed over beside the prefix, and the same table serves all devices.
        out.push_back(new DeviceStatistic("CIM_iSCSILoginStatistics", "QARN:iSCSILoginStatistic_", d.GetId(), kRows));
    });
    return true;
}

}  // namespace
}  // namespace iscsi_login_statistics

}  // namespace storage

INVENTORY_COLLECTION(CIM_iSCSILoginStatistics, storage::iscsi_login_statistics::Enumerate);
