// The request catalogue: every request number the ServiceAPI method accepts, the name of its
// facade class (XML<Name>), whether it needs an administrator, whether it runs as a job, and how
// its implementation is built:
//   B = XML<Name>Imp of its own, F = read its input and answer a fixed code (fixed_answer.h).
// Requests 44, 46, 148 and 150 return RMCP keys and CHAP secrets, so they need an administrator;
// so do 67, whose discovery writes node records as root, and 167, which answers the raw
// configuration store with its secrets.
#pragma once

// A list without meaning of its own: whoever expands it defines X with these five arguments first
// and undefines it afterwards. request_catalogue.cpp does so twice, once for the facade
// constructors and once for the lookup table, so a row added here yields both, provided the facade
// class is declared. Rows must stay in ascending order of number, and the asserted count of 148
// must follow each addition or removal. Each row but the last ends in a backslash; since lines are
// joined before comments are recognised, a // comment between rows would swallow the rows after
// it.
#define QVU_REQUEST_CATALOGUE \
    X(1, HxapiGetVersion, false, false, B) \
    X(2, HxapiGetNumPhyNic, false, false, B) \
    X(3, HxapiGetAllPnpIds, false, false, B) \
    X(4, HxapiGetAllPhyPnpIds, false, false, B) \
    X(5, HxapiGetISCSIPnpId, false, false, B) \
    X(6, HxapiGetNDISPnpId, false, false, B) \
    X(7, HxapiGetAdapterInfoEx, false, false, B) \
    X(8, HxapiGetFLRCfg, false, false, F) \
    X(9, HxapiSetFLRCfg, true, false, F) \
    X(10, HxapiGetNumUnassignedNic, false, false, F) \
    X(11, HxapiGetAllUnassignedNicPnpIds, false, false, F) \
    X(12, HxapiRetrieveLinkStatusEx, false, false, B) \
    X(13, HxapiGetNicStatisticsV3, false, false, B) \
    X(14, HxapiGetQarnNicInfoEx, false, false, B) \
    X(15, HxapiGetQarnNicStatisticsEx, false, false, B) \
    X(16, HxapiGetFirmwareInfo, false, false, B) \
    X(17, HxapiGetQ472FwInfo, false, false, B) \
    X(18, HxapiGetQ293FwInfo, false, false, B) \
    X(19, HxapiGetExtVPD, false, false, B) \
    X(20, HxapiRetrieveMultiLinkStatusEx, false, false, B) \
    X(21, HxapiEnableDevice, true, false, B) \
    X(31, HxapiGetResourceConfig, false, false, B) \
    X(32, HxapiSetResourceConfig, true, false, B) \
    X(33, HxapiGetAllTeamIds, false, false, F) \
    X(34, HxapiGetTeamInfo2, false, false, F) \
    X(35, HxapiGetTeamSnapShot2, false, false, F) \
    X(36, HxapiTeamFallbackToPrimary, true, false, F) \
    X(37, HxapiGetTeamDrvVersion, false, false, F) \
    X(39, HxapiGetTeamStatisticsSnapShotEx, false, false, F) \
    X(40, GetNicCategory, false, false, F) \
    X(41, HxapiGetQarnNicParamList, false, false, B) \
    X(42, HxapiGetQarnNicParamInfo, false, false, B) \
    X(43, HxapiSetQarnNicParam2, true, false, B) \
    X(44, HxapiGetASFTable, true, false, B) \
    X(45, HxapiSetASFTable, true, false, B) \
    X(46, HxapiGetSystemASFTables, true, false, B) \
    X(47, HxapiSetReverseNWay, true, false, F) \
    X(48, HxapiGetReverseNWayStatus, false, false, F) \
    X(49, HxapiGetQarnVirNic, false, false, F) \
    X(50, HxapiGetVirNicPnpIds, false, false, F) \
    X(51, HxapiGetAllISCSIPnpIds, false, false, B) \
    X(52, HxapiGetISCSIConfig, false, false, F) \
    X(53, HxapiSetISCSIConfig, true, false, F) \
    X(54, HxapiGetISCSIRuntimeIP, false, false, B) \
    X(55, HxapiGetISCSIRuntimeStatistics, false, false, B) \
    X(56, HxapiGetISCSISessionStatistics, false, false, B) \
    X(57, AddISNSServer, true, false, B) \
    X(58, GetSessionsOnIScsiDevice, false, false, B) \
    X(59, ReportISNSServerList, false, false, B) \
    X(60, GetiSCSIInitiatorPortalsOniSCSIDevice, false, false, B) \
    X(61, GetiSCSITargetPortalAndLuns, false, false, B) \
    X(62, ReportIScsiTargets, false, false, B) \
    X(63, HxapiGetISCSIConfigEx, false, false, F) \
    X(64, HxapiSetISCSIConfigEx, true, false, F) \
    X(65, GetVNPortState, false, false, B) \
    X(66, RefreshISNSServer, false, false, B) \
    X(67, RefreshIScsiSendTargetPortal, true, true, B) \
    X(68, RemoveISNSServer, true, false, B) \
    X(69, RemoveIScsiPersistentTarget, true, false, B) \
    X(70, RemoveIScsiStaticTarget, true, false, B) \
    X(75, AddIScsiSendTargetPortal, true, true, B) \
    X(76, AddIScsiStaticTarget, true, false, B) \
    X(80, LogoutIScsiTarget, true, true, B) \
    X(82, SetIScsiInitiatorCHAPSharedSecret, true, false, F) \
    X(83, LoginIScsiTarget, true, true, B) \
    X(88, HxapiGetAllFCoEPnpIds, false, false, B) \
    X(89, HxapiGetFCoEPnpId, false, false, B) \
    X(96, GetComputerNameEx, false, false, B) \
    X(97, GetSystemInfo, false, false, B) \
    X(101, CreateVirtualPort, true, false, B) \
    X(102, RemoveVirtualPort, true, false, B) \
    X(113, HxapiGetIpAddrInfo, false, false, B) \
    X(120, RegQueryValueEx, false, false, F) \
    X(121, RegSetValueEx, true, false, F) \
    X(123, ResetDevice, true, false, B) \
    X(124, GetReturnCode, false, false, B) \
    X(125, RemoveSentinel, true, false, B) \
    X(126, StartStopService, true, false, F) \
    X(127, GetLLDPParams, false, false, B) \
    X(128, SetLLDPParams, true, false, B) \
    X(129, GetDCBXParams, false, false, B) \
    X(130, SetDCBXParams, true, true, B) \
    X(131, CheckServiceStatus, false, false, F) \
    X(133, HxapiGetEEENvramCfg, false, false, F) \
    X(134, HxapiSetEEENvramCfg, false, false, F) \
    X(135, HasDuplicateIPv6Address, false, false, B) \
    X(136, IsDupSysIPAddr, false, false, B) \
    X(137, HxapiGetTeamPhyInfo, false, false, F) \
    X(138, HxapiGetTeamPhySnapShot, false, false, F) \
    X(139, HxapiGetTeamPhyStatistics, false, false, F) \
    X(140, HxapiGetTeamVirInfo, false, false, F) \
    X(141, HxapiGetTeamVirSnapShot, false, false, F) \
    X(142, HxapiGetTeamVirStatistics, false, false, F) \
    X(143, HxapiGetLldpParams, false, false, B) \
    X(144, HxapiGetDcbxParams, false, false, B) \
    X(145, HxapiGetPhyNicPnpIds, false, false, F) \
    X(146, HxapiGetPhyProbeIp, false, false, F) \
    X(147, TriggerZemtrelEvent, true, false, F) \
    X(148, HxapiGetIscsiCfg, true, false, B) \
    X(149, HxapiSetIscsiCfg, true, false, B) \
    X(150, HxapiGetFcoeCfg, true, false, B) \
    X(151, HxapiSetFcoeCfg, true, false, B) \
    X(152, GetSystemTOEChimneyStatus, false, false, F) \
    X(153, SetSystemTOEChimneyStatus, true, false, F) \
    X(154, IsAdmin, false, false, B) \
    X(155, DevicePropChange, true, false, B) \
    X(156, HxapiRefreshData, false, false, B) \
    X(157, GetFCoEDevice, false, false, B) \
    X(158, GetFCoEDeviceStats, false, false, B) \
    X(159, GetVNPortsOnFCoEDevice, false, false, B) \
    X(160, GetFCoETargetsOnVNPort, false, false, B) \
    X(161, GetFCoETargetLuns, false, false, B) \
    X(162, HxapiGetOffloadStackInfo, false, false, F) \
    X(163, HxapiGetNivCfg, false, false, B) \
    X(164, HxapiSetNivCfg, true, false, B) \
    X(165, HxapiGetNivPortProfile, false, false, B) \
    X(166, GetFCoEDriverParams, false, false, F) \
    X(167, GetMgmtApiObj, true, false, B) \
    X(168, SetMgmtApiObj, true, false, B) \
    X(169, HxctrlGetEnabledState, false, false, B) \
    X(170, HxctrlSetEnabledState, true, false, B) \
    X(171, SetFCoEDriverParams, true, false, F) \
    X(172, ReportIScsiPersistentLogins, false, false, B) \
    X(173, ReportIScsiSendTargetPortals, false, true, B) \
    X(174, RemoveIScsiSendTargetPortal, true, true, B) \
    X(175, HxapiGetXRBParams, false, false, B) \
    X(176, HxapiSetXRBParams, true, false, B) \
    X(177, GetiSCSINegotiationSettings, false, false, B) \
    X(178, GetInitiatorName, false, false, B) \
    X(179, SetInitiatorName, true, false, B) \
    X(180, HxapiGetNicPartition, false, false, B) \
    X(181, HxapiSetNicPartition, true, false, B) \
    X(182, HxapiIsNdisBoundTo, false, false, F) \
    X(183, GetDeviceDriverDate, false, false, B) \
    X(184, GetDeviceDriverVersion, false, false, B) \
    X(185, GetIscsiDump, false, false, F) \
    X(186, SetIscsiDump, true, false, F) \
    X(188, GetIScsiHbaIfaceFiles, false, false, B) \
    X(189, HxapiGetEEEInfo, false, false, F) \
    X(190, HxapiGetSriovForSF, false, false, B) \
    X(191, HxapiSetSriovForSF, true, false, B) \
    X(194, HxapiGetSriovSwitchInfo, false, false, B) \
    X(195, HxapiGetSriovVFInfo, false, false, B) \
    X(196, HxapiGetSriovSwitchStats, false, false, B) \
    X(197, HxapiGetSriovVFStats, false, false, B) \
    X(198, HxapiGetISCSIConfigExInfo, false, false, B) \
    X(199, HxapiSetISCSIConfigExInfo, true, false, B) \
    X(200, ISCSIPing, true, false, B)

#include <cstdint>

// The part of a catalogue row that can be read without creating a request. FindRequest hands out a
// pointer into the constant table, so it stays valid for the life of the program and must not be
// deleted. The table fills the members by position, as number, name, admin, async: exchanging the
// two bools here would still compile and silently swap their meaning. CreateObject consults
// neither flag and builds a listed request whatever they say, so code that dispatches by number
// has to look at them itself.
struct RequestCatalogueEntry {
    // Key of the binary search. The numbers have gaps, so one is not a position in the table: 1 to
    // 21 fill the first 21 rows and 31 comes next, as row 22. A number in a gap, such as 25, gets
    // null from FindRequest. For a row of kind F it is also the template argument of the
    // implementation, so renumbering such a row selects another instantiation.
    std::uint32_t number;
    // Made from the row's second argument by the preprocessor, so it is a string literal with
    // static lifetime that nobody frees. Renaming a facade class in the list changes this text as
    // well. Number 40 gives GetNicCategory for the class XMLGetNicCategory; a shared prefix cannot
    // be assumed, as many names start with Hxapi and others do not.
    const char* name;  // the facade's class name without "XML"
    // Cannot be derived from the kind, nor from whether a request changes anything: 8 and 9 both
    // answer a fixed code, yet only 9 needs an administrator, and 148 needs one although it
    // returns data.
    bool admin;
    // Independent of the administrator flag, so a caller tests the two separately: 67 and 130 set
    // both, 123 needs an administrator but does not run as a job, and 173 runs as a job without
    // needing one.
    bool async;
};

// The catalogue row of a number; null for a number the catalogue does not list.
const RequestCatalogueEntry* FindRequest(std::uint32_t number);
