/*
 * Holds the fixed list of call names the simulation accepts and one lookup over it. The list is a
 * constexpr array of string views over literals, so it is ready before any code runs and a lookup
 * changes nothing. Names are compared as whole strings. A new exported call needs its name added
 * here, or a script in host.xml that names it counts as a fault. One entry, FwUpg, lacks the Hxapi
 * prefix, so the prefix can't serve as the test.
 */
#include "platform/hxapi/src/call_names.h"

#include <algorithm>
#include <iterator>

namespace hxsim {
namespace {

// Every exported call; a script that names anything else is a fault in host.xml.
constexpr std::string_view kCalls[] = {
    "HxapiInitializeEx", "HxapiUninitialize", "HxapiGetVersion", "HxapiRefreshData",
    "HxapiGetNumPhyNic", "HxapiGetNumPhyNicEx", "HxapiGetAllPhyNicHandles", "HxapiGetAllPhyNic",
    "HxapiGetPhyNic", "HxapiGetQARNNicInfoEx", "HxapiGetServiceName", "HxapiRetrieveLinkStatusEx",
    "HxapiRetrieveMultiLinkStatus", "HxapiGetIpAddrInfo", "HxapiGetNicStatisticsV3",
    "HxapiGetNicStatistics64Ex", "HxapiGetQARNNicStatisticsEx", "HxapiGetFirmwareInfo",
    "HxapiGetQ472FwInfo", "HxapiGetQ293FwInfo", "HxapiGetExtVPD", "HxapiGetSRIOVforSF",
    "HxapiSetSRIOVforSF", "HxapiGetSRIOVSwitchInfo", "HxapiGetSRIOVSwitchStats",
    "HxapiGetSRIOVVFInfo", "HxapiGetSRIOVVFStats", "HxapiEnableDevice",
    "HxapiGetQarnNicParamList", "HxapiGetQarnNicParamInfo", "HxapiSetQarnNicParam2",
    "HxapiGetResourceConfig", "HxapiSetResourceConfig", "HxapiGetXRBParams", "HxapiSetXRBParams",
    "HxapiGetNicPartCfg", "HxapiSetNicPartCfg", "HxapiGetNivCfg", "HxapiSetNivCfg",
    "HxapiGetNivPortProfile", "HxapiGetIscsiCfg", "HxapiSetIscsiCfg",
    "HxapiGetISCSIConfig", "HxapiGetISCSIConfig2", "HxapiSetISCSIConfig2", "HxapiGetFcoeCfg",
    "HxapiSetFcoeCfg", "HxapiGetASFTable", "HxapiSetASFTable", "HxapiGetSystemASFTables",
    "HxapiGetLldpParams", "HxapiGetDcbxParams", "HxapiGetDcbNvramCfg", "HxapiSetDcbNvramCfg", "HxapiGetDcbxCfgParams",
    "HxapiSetDcbxCfgParams", "HxapiCommitDcbxCfgParams", "HxapiInitDiag", "HxapiUnInitDiag",
    "HxapiTestLEDsEx", "HxapiTestCPUEx", "HxapiTestLoopBackEx", "HxapiTestInterruptEx",
    "HxapiTestInternalMemoryEx", "HxapiTestEEPROMEx", "HxapiTestMIIRegistersEx",
    "HxapiTestControlRegistersEx", "HxapiSuspendDriverEx", "HxapiResumeDriverEx", "HxapiGetBIOS",
    "HxapiReadFirmware", "HxapiWriteFirmware", "HxapiReadFirmware2", "HxapiWriteFirmware2",
    "HxapiReadNicMem", "HxapiWriteNicMem", "HxapiGetMgmtProcessors", "HxapiGetMgmtEnableState",
    "HxapiSetMgmtEnableState", "HxapiGetMgmtConfigLength", "HxapiGetMgmtConfig",
    "HxapiSetMgmtConfig", "HxapiGetMgmtOTPKeys", "HxapiGetMgmtSharedMem", "HxapiAssertMgmtEvent",
    "HxapiGetMgmtDataLength", "HxapiCreateMgmtData", "HxapiGetMgmtData", "HxapiSetMgmtData",
    "HxapiGetMgmtWebDataLength", "HxapiCreateMgmtWebData", "HxapiSetMgmtWebData",
    "HxapiLockFunction", "HxapiUnlockFunction", "HxapiReadFastbootReg", "HxapiWriteFastbootReg",
    // The product's own stand-ins that answer through the simulation.
    "FwUpg"};

}  // namespace

// Tells whether name equals an entry of kCalls, letter for letter and case included:
// "HxapiGetBIOS" is found, "HxapiGetBios" is not. An empty name matches no entry.
bool IsKnownCall(std::string_view name) {
  // A plain scan from the first entry, so the list needs no sorted order and a new name may go
  // anywhere in it.
  return std::find(std::begin(kCalls), std::end(kCalls), name) != std::end(kCalls);
}

}  // namespace hxsim
