// Configuration blocks, the ASF table and the LLDP and DCBX records. Entries of record arrays
// travel inside wrappers "<field>_<index>", which the readers require.
#include "hxapi.h"
#include "provider/serviceapi/structs/record_tables.h"
#include "provider/serviceapi/structs/table_rows.h"
#include "src/common/bootblock/xrb_boot_limits.h"

namespace qvu::structs {
namespace {
// Why the words of the records the setters take whole take any value of their widths.
constexpr const char* kDeviceWords =
    "a word of the device's own record, taken whole and read back as written: no road narrows it";
constexpr const char* kVersionWord = "the record's version word, which the library judges";
}  // namespace

// The records the setters 32, 164 and 45 take whole refuse a number or a text their fields
// cannot hold: a connection count of 2^32 + 3 wrapped to 3, an ASF byte of 300 cut to 44 or a
// profile name cut to its array would be another setting than the one given.
QVU_WRITTEN_TABLE(kResCfg, HX_RES_CFG, "HxResCfg_OUTPUT", kDeviceWords,
          R_FIT(R_U32(version)), R_FIT(R_U32(cfg)), R_FIT(R_U32(flags)), R_FIT(R_U32(toe_licensed_con)),
          R_FIT(R_U32(toe_reserved_con)), R_FIT(R_U32(rdma_licensed_con)), R_FIT(R_U32(rdma_reserved_con)),
          R_FIT(R_U32(iscsi_licensed_con)), R_FIT(R_U32(iscsi_reserved_con)), R_FIT(R_U32(iser_licensed_con)),
          R_FIT(R_U32(iser_reserved_con)), R_FIT(R_U32(iscsi_pend_task)), R_FIT(R_U32(ring_size)),
          R_FIT(R_U32(max_toe_cons)), R_FIT(R_U32(max_rdma_cons)), R_FIT(R_U32(max_iscsi_cons)),
          R_FIT(R_U32(toe_cons_limit)), R_FIT(R_U32(toe_rss_possible)), R_FIT(R_U32(fcoe_init_licensed_con)),
          R_FIT(R_U32(max_fcoe_cons)), R_FIT(R_U32(fcoe_pend_task)), R_FIT(R_U32(fcoe_pend_task_sess)),
          R_FIT(R_U32(prevent_fcoe)), R_FIT(R_U32(prevent_iscsi)), R_FIT(R_U32(storage_enum)));

// The boot agent's numbers refuse what is no number of their word rather than keep the port's
// value for it; their ranges and its on/off settings are the boot agent's domain (bootlayout),
// the one every road of them keeps. The retry count takes any value of its word.
#define XRB_UPTO(m, limit) R_UPTO(R_U32(m), bootlayout::limit.highest)
#define XRB_SWITCH(m) R_UPTO(R_U32(m), bootlayout::kXrbSwitchHighest)
QVU_TABLE(kXrbParams, HX_XRB_PARAMS, "HX_XRB_PARAMS_OUTPUT",
          R_ANY(R_U32(version), kVersionWord), XRB_SWITCH(xrb_enable), XRB_UPTO(boot_prot, kXrbBootProtocol),
          XRB_UPTO(bootstrap, kXrbBootstrapType), XRB_SWITCH(banner_enable), XRB_UPTO(banner_timeout, kXrbBannerTimeout),
          XRB_UPTO(hot_key, kXrbHotKey), XRB_UPTO(link_speed, kXrbLinkSpeed), XRB_SWITCH(wol_enable),
          XRB_SWITCH(vlan_enable), XRB_UPTO(vlan_id, kXrbVlanId),
          R_ANY(R_U32(retry), "the boot agent tries again as often as its word says"), XRB_SWITCH(prevent_fcoe),
          XRB_SWITCH(prevent_iscsi));
#undef XRB_SWITCH
#undef XRB_UPTO

// A partition's record refuses what its fields cannot hold: a flow control of 257 wrapped to 1,
// function flags of -1 cut to 255 or an allocation of "x" read as 0 would be another setting.
QVU_WRITTEN_TABLE(kNicPartCfg, HX_NIC_PART_CFG, "HxapiNicPartCfg_OUTPUT", kDeviceWords,
          R_FIT(R_U32(version)), R_FIT(R_U32(flags)), R_WRAP(port_cfg, kPartPortCfg),
          R_WRAP(func_cfg, kPartFuncCfg), R_WRAP(port_cfg2, kPartPortCfg), R_FIT(R_U32(prevent_fcoe)),
          R_FIT(R_U32(sriov)), R_FIT(R_U32(sriov_supported)), R_FIT(R_U32(prevent_iscsi)));

QVU_TABLE(kPartPortCfg, HX_PART_PORT_CFG, "HxapiPartPortCfg_OUTPUT", R_FIT(R_U8(flow_control)));

// MAC addresses and world-wide names travel as one 64-bit number each. The bandwidth shares are
// shares of the port's link in percent: a largest share of 70000 cut to 4464, or a least share
// of 101, is no share (the least above the largest is refused by the request, NicPartitionFits).
inline constexpr uint64_t kMostSharePercent = 100;
QVU_TABLE(kPartFuncCfg, HX_PART_FUNC_CFG, "HxapiPartFuncCfg_OUTPUT",
          R_FIT(R_U8(flags)), R_UPTO(R_U8(min_bw), kMostSharePercent), R_UPTO(R_U16(max_bw), kMostSharePercent),
          R_FIT(R_U64(net_mac_addr)), R_FIT(R_U64(iscsi_mac_addr)), R_FIT(R_U64(fcoe_mac_addr)),
          R_FIT(R_U64(fcoe_node_wwn)), R_FIT(R_U64(fcoe_port_wwn)), R_FIT(R_U32(pf_allocation)));

QVU_WRITTEN_TABLE(kNivCfg, HX_NIV_CFG, "HxNivCfg_OUTPUT", kDeviceWords,
          R_FIT(R_U32(version)), R_FIT(R_U32(flags)), R_WRAP(port_cfg, kNivPortCfg),
          R_WRAP(func_cfg, kNivFuncCfg), R_FIT(R_U32(prevent_fcoe)), R_FIT(R_U32(prevent_iscsi)));

QVU_TABLE(kNivPortCfg, HX_NIV_PORT_CFG, "HxNivPortCfg_OUTPUT", R_FIT(R_U8(flow_control)));

QVU_TABLE(kNivFuncCfg, HX_NIV_FUNC_CFG, "HxNivFuncCfg_OUTPUT",
          R_FIT(R_U32(bw_weight)), R_FIT(R_U32(bw_max)), R_FIT(R_U8(flags)), R_FIT(R_U8(remote_boot)), R_FIT(R_U8(profile)),
          R_FIT(R_U64(net_mac_addr)), R_FIT(R_U64(iscsi_mac_addr)), R_FIT(R_U64(fcoe_mac_addr)),
          R_FIT(R_U64(fcoe_node_wwn)), R_FIT(R_U64(fcoe_port_wwn)), R_FIT_WHOLE(R_TXT(profile_name)));

// Every "profile_name_<index>" is required by the reader.
QVU_TABLE(kNivPortProfiles, HX_NIV_PORT_PROFILES_CFG, "HxNivPortProfilesCfg_OUTPUT",
          R_U32(version), R_U64(enable_bits), R_TXT_ARRAY_REQUIRED(profile_name));

// "flags", last in memory, is written before "fw_asfcfg_ver" and "fw_asfcfg_size".
QVU_WRITTEN_TABLE(kAsfTable, HX_ASF_TABLE, "HxAsfTable_OUTPUT",
          "the ASF table's bytes and words are the controller's own, taken whole and read back as written; "
          "no road narrows them",
          R_FIT(R_U8(version)), R_FIT(R_U8(smbusAddr)), R_FIT(R_U16(size)), R_REC(info, kAsfInfo),
          R_REC(alrt, kAsfAlrt), R_REC(rctl, kAsfRctl), R_REC(rmcp, kAsfRmcp),
          R_REC(addr, kAsfAddr), R_REC(misc, kAsfMisc), R_WRAP(smbInitData, kSmbInitData),
          R_REC(t, kAsf20T), R_FIT(R_U32(chksum)), R_FIT_WHOLE(R_TXT(firmware_ver_desc)), R_FIT(R_U32(flags)),
          R_FIT(R_U32(fw_asfcfg_ver)), R_FIT(R_U32(fw_asfcfg_size)));

QVU_TABLE(kAsfInfo, HX_ASF_INFO, "HxAsfInfo_OUTPUT",
          R_FIT(R_U8(MinWatchdogResetValue)), R_FIT(R_U8(MinPollingInterval)), R_FIT(R_U16(SystemID)),
          R_FIT(R_A8(IANAManufacturerID)), R_FIT(R_U8(FeatureFlags)));

QVU_TABLE(kAsfAlrt, HX_ASF_ALRT, "HxAsfAlert_OUTPUT",
          R_FIT(R_U8(AssertionEventMask)), R_FIT(R_U8(DeassertionEventMask)), R_FIT(R_U8(NumberOfAlerts)),
          R_FIT(R_U8(ArrayElementLength)), R_WRAP(AsfAlertData, kAsfAlertData));

QVU_TABLE(kAsfAlertData, HX_ASF_ALERTDATA, "HxAsfAlertData_OUTPUT",
          R_FIT(R_U8(DeviceAddress)), R_FIT(R_U8(Command)), R_FIT(R_U8(DataMask)), R_FIT(R_U8(CompareValue)),
          R_FIT(R_U8(EventSensorType)), R_FIT(R_U8(EventType)), R_FIT(R_U8(EventOffset)), R_FIT(R_U8(EventSourceType)),
          R_FIT(R_U8(EventSeverity)), R_FIT(R_U8(SensorNumber)), R_FIT(R_U8(Entity)), R_FIT(R_U8(EntityInstance)));

QVU_TABLE(kAsfRctl, HX_ASF_RCTL, "HxAsfRctl_OUTPUT",
          R_FIT(R_U8(NumberOfControl)), R_FIT(R_U8(ArrayElementLength)),
          R_WRAP(AsfControlData, kAsfControlData));

QVU_TABLE(kAsfControlData, HX_ASF_CONTROLDATA, "HxAsfControlData_OUTPUT",
          R_FIT(R_U8(Function)), R_FIT(R_U8(DeviceAddress)), R_FIT(R_U8(Command)), R_FIT(R_U8(DataValue)));

QVU_TABLE(kAsfRmcp, HX_ASF_RMCP, "HxAsfRmcp_OUTPUT",
          R_FIT(R_A8(RemoteControlCapabilities)), R_FIT(R_U8(RMCPCompletionCode)), R_FIT(R_A8(RMCPIANA)),
          R_FIT(R_U8(RMCPSpecialCommand)), R_FIT(R_A8(RMCPSpecialCommandParameter)), R_FIT(R_A8(RMCPBootOptions)),
          R_FIT(R_A8(RMCPOEMParameters)), R_FIT(R_U8(filler)));

QVU_TABLE(kAsfAddr, HX_ASF_ADDR, "HxAsfAddr_OUTPUT",
          R_FIT(R_U8(SEEPROMAddress)), R_FIT(R_U8(NumberOfDevices)), R_FIT(R_A8(FixedSMBusAddresses)));

QVU_TABLE(kAsfMisc, HX_ASF_MISC, "HxAsfMisc_OUTPUT",
          R_FIT(R_U32(cfg.ConfigData)), R_FIT(R_A8(UuidGuid)), R_FIT(R_U16(HeartBeatTimeValue)),
          R_FIT(R_U8(DelayedPollTimeValue)), R_FIT(R_U8(Speed)), R_FIT(R_U8(ReTransmitTimeValue)),
          R_FIT(R_U8(LegacyPollTimeValue)), R_FIT(R_A8(SysIP)), R_FIT(R_A8(ManagementConsolIP)), R_FIT(R_A8(GateWayIP)),
          R_FIT(R_A8(subnetMask)), R_FIT_WHOLE(R_TXT(communityName)));

QVU_TABLE(kSmbInitData, HX_SMB_INIT_DATA, "HxSmbInitData_OUTPUT",
          R_FIT(R_U8(addr)), R_FIT(R_U8(index)), R_FIT(R_U8(andMask)), R_FIT(R_U8(orMask)));

// The three keys travel in base64 of their text up to its first zero byte, the size words apart:
// a key is refused when it is no whole encoding or longer than its field.
constexpr const char* kAsfKeyBytes = "a key: every byte but zero is part of some key";
QVU_TABLE(kAsf20T, HX_ASF20_T, "HxAsf20_T_OUTPUT",
          R_FIT(R_U32(kgsize)), R_ANY(R_FIT_WHOLE(R_B64(kg)), kAsfKeyBytes), R_FIT(R_U32(kosize)),
          R_ANY(R_FIT_WHOLE(R_B64(ko)), kAsfKeyBytes), R_FIT(R_U32(kasize)), R_ANY(R_FIT_WHOLE(R_B64(ka)), kAsfKeyBytes),
          R_FIT(R_U32(op_rights)), R_FIT(R_U32(admin_rights)), R_FIT(R_U32(session_timeout)));

// The remote id words are read with the base-10 conversion, the local ones with "%u".
QVU_TABLE(kLldpParams, HX_LLDP_PARAMS, "HxapiLLDPParam_OUTPUT",
          R_U32(version), R_REC(config, kLldpCfgParams), R_U32(admin_status),
          R_A32DEC(remote_chassis_id), R_A32DEC(remote_port_id), R_A32(local_chassis_id),
          R_A32(local_port_id));

QVU_TABLE(kLldpCfgParams, HX_LLDP_CFG_PARAMS, "HxapiLLDPCfgParam_OUTPUT",
          R_U32(overwrite_settings), R_U32(msg_tx_hold), R_U32(msg_fast_tx), R_U32(tx_credit_max),
          R_U32(msg_tx_interval), R_U32(tx_fast));

QVU_TABLE(kDcbxParams, HX_DCBX_PARAMS, "HxapiDCBXParam_OUTPUT",
          R_U32(version), R_REC(config, kDcbxCfgParams), R_U32(local_tc_supported),
          R_U32(local_pfc_caps), R_U32(remote_tc_supported), R_U32(remote_pfc_cap),
          R_U32(remote_ets_willing), R_U32(remote_ets_reco_valid), R_U32(remote_pfc_willing),
          R_U32(remote_app_priority_willing), R_A32(remote_configuration_bw_percentage),
          R_A32(remote_configuration_ets_pg), R_A32(remote_recommendation_bw_percentage),
          R_A32(remote_recommendation_ets_pg), R_U32(remote_pfc_bitmap),
          R_WRAP(remote_priority_app, kDcbxAdminPriorityTable), R_U32(local_ets_enable),
          R_U32(local_pfc_enable), R_A32(local_configuration_bw_percentage),
          R_A32(local_configuration_ets_pg), R_U32(local_pfc_bitmap),
          R_WRAP(local_priority_app, kDcbxAdminPriorityTable), R_U32(pfc_mismatch),
          R_U32(priority_app_mismatch), R_U32(dcbx_frames_sent), R_U32(dcbx_frames_received),
          R_U64(pfc_frames_sent), R_U64(pfc_frames_received),
          R_U32(dcb_current_oper_state_bitmap), R_U32(dcb_retrieve_method));

// The DCBX settings a request writes refuse what their words cannot hold (a PFC bitmap of
// 4294967296, or "abc", is no bitmap); their bounds within the words the request itself checks.
QVU_TABLE(kDcbxCfgParams, HX_DCBX_CFG_PARAMS, "HxapiDCBXCfgParam_OUTPUT",
          R_FIT(R_U32(dcb_enable)), R_FIT(R_U32(admin_dcbx_enable)), R_FIT(R_U32(overwrite_settings)),
          R_FIT(R_U32(admin_dcbx_version)), R_FIT(R_U32(admin_ets_enable)), R_FIT(R_U32(admin_pfc_enable)),
          R_FIT(R_U32(admin_tc_supported_tx_enable)), R_FIT(R_U32(admin_ets_configuration_tx_enable)),
          R_FIT(R_U32(admin_ets_recommendation_tx_enable)), R_FIT(R_U32(admin_pfc_tx_enable)),
          R_FIT(R_U32(admin_application_priority_tx_enable)), R_FIT(R_U32(admin_ets_willing)),
          R_FIT(R_U32(admin_ets_reco_valid)), R_FIT(R_U32(admin_pfc_willing)), R_FIT(R_U32(admin_app_priority_willing)),
          R_FIT(R_A32(admin_configuration_bw_percentage)), R_FIT(R_A32(admin_configuration_ets_pg)),
          R_FIT(R_A32(admin_recommendation_bw_percentage)), R_FIT(R_A32(admin_recommendation_ets_pg)),
          R_FIT(R_U32(admin_pfc_bitmap)), R_WRAP(admin_priority_app, kDcbxAdminPriorityTable),
          R_FIT(R_U32(admin_default_priority)));

QVU_TABLE(kDcbxAdminPriorityTable, HX_DCBX_ADMIN_PRIORITY_APP_TABLE,
          "HxDCBXAdminPriorityAppTable_OUTPUT",
          R_FIT(R_U32(valid)), R_FIT(R_U32(priority)), R_FIT(R_U32(traffic_type)), R_FIT(R_U32(app_id)));

}  // namespace qvu::structs
