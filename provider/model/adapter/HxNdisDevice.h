#pragma once
// The Ethernet (layer 2) interface of one PCI function: identity, driver data, link state, MTU,
// MAC address, interface statistics and the driver's advanced parameters.
#include <vector>

#include "provider/model/adapter/HxModelRecords.h"
#include "provider/model/adapter/HxQarnObj.h"
#include "hxapi.h"

class HxNdisDevice : public HxQarnObj {
public:
    HxNdisDevice();
    const char* GetId();
    unsigned SetIdAndHandle(const char* id, unsigned handle, const _HX_ADAPTER_INFO_EX* record);
    unsigned GetNdisInfo(NDIS_R_INFO& info);
    unsigned GetNdisStatsInfo(NDIS_STATS_INFO& stats);
    unsigned GetNdisQarnStatsInfo(NDIS_QARN_STATS_INFO& stats);
    unsigned GetQarnNicParams(std::vector<ADVANCED_PARAM_INFO>& list);
    unsigned SetQarnNicParams(std::vector<ADVANCED_PARAM_INFO>& list, bool noRestart, bool onlyKnown);
};

namespace hxmodel {

// Appends the gateway addresses the management library reports for `handle`; false when the
// library refuses or its list would not fit in kMaxGatewayListBytes.
constexpr unsigned kMaxGatewayListBytes = 64 * 1024;
bool ReadGatewayAddresses(unsigned handle, std::vector<QarnStringT<char>>& list);

}  // namespace hxmodel
