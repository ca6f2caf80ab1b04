/*
 * Gives tests one shared list to walk when they need a request the core itself sends, such as
 * picking one that the provider's catalogue marks as not built.
 */
#pragma once
// The request numbers that the core sends to the provider (its APINumber enumerators).
#include "core/serviceapi/api_number_table.h"

namespace coretest {

// Order counts: the refusal test sends the first entry whose catalogue kind is 'N'. Each number
// also needs a catalogue entry, because that test looks it up with at(), which throws when there
// is none.
inline constexpr APINumber kSentRequests[] = {
    API_HxapiGetAllPhyPnpIds,      API_HxapiGetAdapterInfoEx,     API_HxapiGetQARNNicInfoEx,
    API_HxapiGetQ293FwInfo,        API_HxapiGetQarnNicParamInfo,  API_HxapiGetISCSISessionStatistics,
    API_AddISNSServer,             API_ReportISNSServerList,      API_GetiSCSITargetPortalAndLuns,
    API_RemoveISNSServer,          API_HxapiGetFCoEPnpId,         API_GetDCBXParams,
    API_SetDCBXParams,             API_HxapiGetIscsiCfg,          API_HxapiSetIscsiCfg,
    API_HxapiGetFcoeCfg,           API_HxapiSetFcoeCfg,           API_GetFCoEDevice,
    API_GetFCoEDeviceStats,        API_GetVNPortsOnFCoEDevice,    API_GetiSCSINegotiationSettings,
    API_HxapiGetNicPartition,      API_HxapiGetISCSIConfigExInfo, API_HxapiSetISCSIConfigExInfo,
};

}  // namespace coretest
