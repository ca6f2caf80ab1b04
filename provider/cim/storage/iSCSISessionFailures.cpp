// CIM_iSCSISessionFailures: session failure counters of every iSCSI device.
#include "provider/cim/storage/device_statistics.h"

namespace storage {
namespace iscsi_session_failures {
namespace {

// Publishes session failure counters, one DeviceStatistic for each iSCSI device visited, with the
// table pairing a CIM property name with the counter that supplies it.
const std::vector<CounterRow> kRows{
    {"SessionFailures", SessionFailures},
    {"SessionDigestFailures", SessionDigestErrors},
    {"SessionConnectionTimeoutFailures", SessionTimeoutErrors},
    {"SessionFormatErrors", SessionFormatErrors},
};

bool Enumerate(std::vector<VyxCIMClassInstance*>& out) {
    ForEachISCSIDevice([&](HxFunction&, HxISCSIDevice& d) {
        // The prefix differs from that of the login statistics, which keeps the two instances of
        // one device apart.
        out.push_back(new DeviceStatistic("CIM_iSCSISessionFailures", "QARN:iSCSISessionFailures_", d.GetId(), kRows));
    });
    return true;
}

}  // namespace
}  // namespace iscsi_session_failures

}  // namespace storage

INVENTORY_COLLECTION(CIM_iSCSISessionFailures, storage::iscsi_session_failures::Enumerate);
