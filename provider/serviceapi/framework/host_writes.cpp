#include "provider/serviceapi/framework/host_writes.h"

#include <algorithm>
#include <iterator>

#include "provider/core/data_container.h"
#include "provider/serviceapi/framework/request_shapes.h"

namespace {

// In number order. Not listed: the fixed-answer setters, which change nothing; the requests that
// write open-iscsi's records or the initiator name (under /var/lib/iscsi and /etc/iscsi, which
// the change probe watches) or a result file in /tmp, which no view shows; 101 and 102, whose
// Refresh argument says whether they mark; and 156, which marks the model itself.
constexpr std::uint32_t kWriters[] = {
    21,   // HxapiEnableDevice
    32,   // HxapiSetResourceConfig
    43,   // HxapiSetQarnNicParam2
    45,   // HxapiSetASFTable
    123,  // ResetDevice
    128,  // SetLLDPParams
    130,  // SetDCBXParams
    149,  // HxapiSetIscsiCfg
    151,  // HxapiSetFcoeCfg
    155,  // DevicePropChange
    164,  // HxapiSetNivCfg
    168,  // SetMgmtApiObj
    170,  // HxctrlSetEnabledState
    176,  // HxapiSetXRBParams
    181,  // HxapiSetNicPartition
    191,  // HxapiSetSriovForSF
    199,  // HxapiSetISCSIConfigExInfo
};
static_assert(std::is_sorted(std::begin(kWriters), std::end(kWriters)), "the writers are in number order");

constexpr std::uint32_t kLiveSettingWriters[] = {
    43,   // HxapiSetQarnNicParam2
    128,  // SetLLDPParams
    130,  // SetDCBXParams
};
static_assert(std::is_sorted(std::begin(kLiveSettingWriters), std::end(kLiveSettingWriters)),
              "the writers of live settings are in number order");

}  // namespace

bool RequestWritesHost(std::uint32_t number) {
    return std::binary_search(std::begin(kWriters), std::end(kWriters), number);
}

bool RequestWritesLiveSettings(std::uint32_t number) {
    return std::binary_search(std::begin(kLiveSettingWriters), std::end(kLiveSettingWriters), number);
}

void MarkWrittenBy(std::uint32_t number) {
    if (!RequestWritesHost(number)) return;
    if (!RequestWritesLiveSettings(number)) {
        MarkForRefresh();
        return;
    }
    if (VyxCIMDataContainer* container = VyxCIMDataContainer::GetContainer(false)) container->RefreshViews();
}
