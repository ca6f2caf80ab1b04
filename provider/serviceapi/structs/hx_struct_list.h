// The writer/reader pairs of the structure element form: writer, reader, record type and the
// table that drives both. Every other list (declarations, definitions, the test index) is made
// from this one. The code offset regions, which travel eight in a row, stand apart
// (hx_struct_nodes.h).
#pragma once

// Expands X once per record, with the arguments in the order writer, reader, type, table;
// hx_struct_nodes.h declares functions from the rows and hx_struct_nodes.cpp defines them. A new
// row therefore needs its type visible in that header and its table in qvu::structs, since users
// add that qualifier to the bare table name. A type may stand in one row only, aliases included:
// AppendRecordText is overloaded on the type, and a second row would define the same overload
// twice. Rows before the last end in a backslash, and group titles use block comments because a
// line comment would swallow the continued rows.
#define QVU_HX_STRUCT_PAIRS(X)                                                                       \
    /* adapter information */                                                                          \
    X(AddHxAdapterInfoNode, ReadHxAdapterInfoNode, HX_ADAPTER_INFO, kAdapterInfo)                      \
    X(AddHxAdapterInfoExNode, ReadHxAdapterInfoExNode, HX_ADAPTER_INFO_EX, kAdapterInfoEx)             \
    X(AddHxQarnAdapterInfoNode, ReadHxQarnAdapterInfoNode, HX_QARN_ADAPTER_INFO, kQarnAdapterInfo)     \
    X(AddHxQarnAdapterInfoExNode, ReadHxQarnAdapterInfoExNode, HX_QARN_ADAPTER_INFO_EX,                \
      kQarnAdapterInfoEx)                                                                              \
    X(AddHxInterruptInfoNode, ReadHxInterruptInfoNode, HX_INTERRUPT_INFO, kInterruptInfo)              \
    /* link status, task offload, IP addresses */                                                      \
    X(AddHxLinkStatusNode, ReadHxLinkStatusNode, HX_LINK_STATUS, kLinkStatus)                          \
    X(AddHxLinkStatusExNode, ReadHxLinkStatusExNode, HX_LINK_STATUS_EX, kLinkStatusEx)                 \
    X(AddHxTaskOffloadNode, ReadHxTaskOffloadNode, HX_TASK_OFFLOAD, kTaskOffload)                      \
    X(AddHxTcpIpChecksumOffloadNode, ReadHxTcpIpChecksumOffloadNode, HX_TCP_IP_CHECKSUM_OFFLOAD,       \
      kTcpIpChecksumOffload)                                                                           \
    X(AddHxTcpLargeSendOffloadV1Node, ReadHxTcpLargeSendOffloadV1Node, HX_TCP_LARGE_SEND_OFFLOAD_V1,   \
      kTcpLargeSendOffloadV1)                                                                          \
    X(AddHxIpsecOffloadV1Node, ReadHxIpsecOffloadV1Node, HX_IPSEC_OFFLOAD_V1, kIpsecOffloadV1)         \
    X(AddHxTcpLargeSendOffloadV2Node, ReadHxTcpLargeSendOffloadV2Node, HX_TCP_LARGE_SEND_OFFLOAD_V2,   \
      kTcpLargeSendOffloadV2)                                                                          \
    X(AddHxTcpConnectionOffloadNode, ReadHxTcpConnectionOffloadNode, HX_TCP_CONNECTION_OFFLOAD,        \
      kTcpConnectionOffload)                                                                           \
    X(AddHxOffloadTcpConnectionNode, ReadHxOffloadTcpConnectionNode, HX_OFFLOAD_TCP_CONNECTION,        \
      kOffloadTcpConnection)                                                                           \
    X(AddHxOffloadTcpLargeSendNode, ReadHxOffloadTcpLargeSendNode, HX_OFFLOAD_TCP_LARGE_SEND,          \
      kOffloadTcpLargeSend)                                                                            \
    X(AddHxOffloadTcpIpChecksumNode, ReadHxOffloadTcpIpChecksumNode, HX_OFFLOAD_TCP_IP_CHECKSUM,       \
      kOffloadTcpIpChecksum)                                                                           \
    X(AddHxIpAddressNode, ReadHxIpAddressNode, HX_IP_ADDRESS, kIpAddress)                              \
    X(AddHxIpUnicastAddressNode, ReadHxIpUnicastAddressNode, HX_IP_UNICAST_ADDRESS, kIpUnicastAddress) \
    X(AddHxIpAdapterGatewayAddressNode, ReadHxIpAdapterGatewayAddressNode,                             \
      HX_IP_ADAPTER_GATEWAY_ADDRESS, kIpAdapterGatewayAddress)                                         \
    X(AddHxIpAddrNode, ReadHxIpAddrNode, HX_IPADDR, kIpAddr)                                           \
    /* statistics */                                                                                   \
    X(AddHxEthernetStatisticsExNode, ReadHxEthernetStatisticsExNode, HX_ETHERNET_STATISTICS_EX,        \
      kEthernetStatisticsEx)                                                                           \
    X(AddHxGeneralStatisticsExNode, ReadHxGeneralStatisticsExNode, HX_GENERAL_STATISTICS_EX,           \
      kGeneralStatisticsEx)                                                                            \
    X(AddHxQarnStatisticsExNode, ReadHxQarnStatisticsExNode, XML_HX_QARN_STATISTICS_EX,                \
      kQarnStatisticsEx)                                                                               \
    X(AddHxISCSIStatsNode, ReadHxISCSIStatsNode, HX_ISCSI_STATS, kISCSIStats)                          \
    X(AddHxISCSISessionStatsNode, ReadHxISCSISessionStatsNode, HX_ISCSI_SESSION_STATS,                 \
      kISCSISessionStats)                                                                              \
    /* iSCSI offload addresses */                                                                      \
    X(AddHxISCSIIpv4RtNode, ReadHxISCSIIpv4RtNode, HX_ISCSI_IPV4_RT, kISCSIIpv4Rt)                     \
    X(AddHxISCSIIpv6RtNode, ReadHxISCSIIpv6RtNode, HX_ISCSI_IPV6_RT, kISCSIIpv6Rt)                     \
    X(AddHxISCSIConfigNode, ReadHxISCSIConfigNode, HXAPI_ISCSI_CONFIG, kISCSIConfig)                   \
    X(AddHxISCSIIPv6AddrNode, ReadHxISCSIIPv6AddrNode, HX_ISCIS_IPV6_ADDR, kISCSIIPv6Addr)             \
    /* firmware information */                                                                         \
    X(AddHxFwInfoNode, ReadHxFwInfoNode, HX_FW_INFO, kFwInfo)                                          \
    X(AddHxFwInfoQ472Node, ReadHxFwInfoQ472Node, HX_FW_INFO_Q472, kFwInfoQ472)                         \
    X(AddHxFwInfoQ293Node, ReadHxFwInfoQ293Node, HX_FW_INFO_Q293, kFwInfoQ293)                         \
    X(AddHxFwEEPROMInfoNode, ReadHxFwEEPROMInfoNode, HX_FW_EEPROM_INFO, kFwEEPROMInfo)                 \
    X(AddHxFwMediaBootStrapRegionNode, ReadHxFwMediaBootStrapRegionNode, HX_FW_MEDIA_BOOTSTRAP_REGION, \
      kFwMediaBootStrapRegion)                                                                         \
    X(AddHxFwMediaManufactRegionNode, ReadHxFwMediaManufactRegionNode, HX_FW_MEDIA_MANUFACT_REGION,    \
      kFwMediaManufactRegion)                                                                          \
    X(AddHxFwMediaVPDNode, ReadHxFwMediaVPDNode, HX_FW_MEDIA_VPD, kFwMediaVPD)                         \
    /* SR-IOV */                                                                                       \
    X(AddHxSriovVFInfoNode, ReadHxSriovVFInfoNode, HX_SRIOV_VF_INFO, kSriovVFInfo)                     \
    X(AddHxSriovVFStatsNode, ReadHxSriovVFStatsNode, HX_SRIOV_VF_STATS, kSriovVFStats)                 \
    /* configuration */                                                                                \
    X(AddHxResCfgNode, ReadHxResCfgNode, HX_RES_CFG, kResCfg)                                          \
    X(AddHxXrbParamsNode, ReadHxXrbParamsNode, HX_XRB_PARAMS, kXrbParams)                              \
    X(AddHxNicPartCfgNode, ReadHxNicPartCfgNode, HX_NIC_PART_CFG, kNicPartCfg)                         \
    X(AddHxPartPortCfgNode, ReadHxPartPortCfgNode, HX_PART_PORT_CFG, kPartPortCfg)                     \
    X(AddHxPartFuncCfgNode, ReadHxPartFuncCfgNode, HX_PART_FUNC_CFG, kPartFuncCfg)                     \
    X(AddHxNivCfgNode, ReadHxNivCfgNode, HX_NIV_CFG, kNivCfg)                                          \
    X(AddHxNivPortCfgNode, ReadHxNivPortCfgNode, HX_NIV_PORT_CFG, kNivPortCfg)                         \
    X(AddHxNivFuncCfgNode, ReadHxNivFuncCfgNode, HX_NIV_FUNC_CFG, kNivFuncCfg)                         \
    X(AddHxNivPortProfilesNode, ReadHxNivPortProfilesNode, HX_NIV_PORT_PROFILES_CFG,                   \
      kNivPortProfiles)                                                                                \
    /* ASF */                                                                                          \
    X(AddHxAsfTableNode, ReadHxAsfTableNode, HX_ASF_TABLE, kAsfTable)                                  \
    X(AddHxAsf20TNode, ReadHxAsf20TNode, HX_ASF20_T, kAsf20T)                                          \
    X(AddHxAsfInfoNode, ReadHxAsfInfoNode, HX_ASF_INFO, kAsfInfo)                                      \
    X(AddHxAsfAddrNode, ReadHxAsfAddrNode, HX_ASF_ADDR, kAsfAddr)                                      \
    X(AddHxAsfRmcpNode, ReadHxAsfRmcpNode, HX_ASF_RMCP, kAsfRmcp)                                      \
    X(AddHxAsfMiscNode, ReadHxAsfMiscNode, HX_ASF_MISC, kAsfMisc)                                      \
    X(AddHxAsfRCtlNode, ReadHxAsfRCtlNode, HX_ASF_RCTL, kAsfRctl)                                      \
    X(AddHxAsfControlDataNode, ReadHxAsfControlDataNode, HX_ASF_CONTROLDATA, kAsfControlData)          \
    X(AddHxAsfAlrtNode, ReadHxAsfAlrtNode, HX_ASF_ALRT, kAsfAlrt)                                      \
    X(AddHxAsfAlertDataNode, ReadHxAsfAlertDataNode, HX_ASF_ALERTDATA, kAsfAlertData)                  \
    X(AddHxSmbInitDataNode, ReadHxSmbInitDataNode, HX_SMB_INIT_DATA, kSmbInitData)                     \
    /* LLDP and DCBX */                                                                                \
    X(AddHxLldpParamsNode, ReadHxLldpParamsNode, HX_LLDP_PARAMS, kLldpParams)                          \
    X(AddHxLldpCfgParamsNode, ReadHxLldpCfgParamsNode, HX_LLDP_CFG_PARAMS, kLldpCfgParams)             \
    X(AddHxDcbxParamsNode, ReadHxDcbxParamsNode, HX_DCBX_PARAMS, kDcbxParams)                          \
    X(AddHxDcbxCfgParamsNode, ReadHxDcbxCfgParamsNode, HX_DCBX_CFG_PARAMS, kDcbxCfgParams)             \
    X(AddHxDcbxAdminPriorityTableNode, ReadHxDcbxAdminPriorityTableNode,                               \
      HX_DCBX_ADMIN_PRIORITY_APP_TABLE, kDcbxAdminPriorityTable)
