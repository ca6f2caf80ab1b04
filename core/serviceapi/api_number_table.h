#pragma once
// Request numbers of the ServiceAPI protocol and their names (the document root names).
#include <cstddef>
#include <cstdint>

enum APINumber : int32_t {
  API_NONE = 0,
  API_HxapiGetVersion = 1,
  API_HxapiGetAllPhyPnpIds = 4,
  API_HxapiGetAdapterInfoEx = 7,
  API_HxapiGetQARNNicInfoEx = 14,
  API_HxapiGetQ293FwInfo = 18,
  API_HxapiGetQarnNicParamInfo = 42,
  API_HxapiGetISCSISessionStatistics = 56,
  API_AddISNSServer = 57,
  API_ReportISNSServerList = 59,
  API_GetiSCSITargetPortalAndLuns = 61,
  API_RemoveISNSServer = 68,
  API_HxapiGetFCoEPnpId = 89,
  API_GetDCBXParams = 129,
  API_SetDCBXParams = 130,
  API_HxapiGetIscsiCfg = 148,
  API_HxapiSetIscsiCfg = 149,
  API_HxapiGetFcoeCfg = 150,
  API_HxapiSetFcoeCfg = 151,
  API_HxapiRefreshData = 156,
  API_GetFCoEDevice = 157,
  API_GetFCoEDeviceStats = 158,
  API_GetVNPortsOnFCoEDevice = 159,
  API_GetiSCSINegotiationSettings = 177,
  API_HxapiGetNicPartition = 180,
  API_HxapiGetISCSIConfigExInfo = 198,
  API_HxapiSetISCSIConfigExInfo = 199,
};

struct APINumStringStruct {
  APINumber number;
  const wchar_t* name;
};

// Rows in ascending number order, ended by a row whose number is 0.
extern const APINumStringStruct APINumStringTable[];
extern const size_t APINumStringTableRows;  // without the end row
