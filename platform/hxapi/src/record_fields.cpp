/*
 * Describes the library's records as tables of named fields, so that text values from host.xml can
 * be written into raw record bytes. BuildTables derives each field's offset, size and kind from
 * the C structs, and AllRecords keeps the one built copy whose addresses the rest relies on.
 * FieldsNamed indexes that copy by field name, and ApplySets uses it to find where the sets of an
 * adapter, port and function belong in a record. Both CheckField and StoreField go through Store,
 * so a value is judged by the same rules whether or not it is written. FillSize answers how many
 * bytes a caller of a given record version gets.
 */
#include "platform/hxapi/src/record_fields.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <deque>
#include <string>
#include <type_traits>

#include "hxapi.h"
#include "platform/hxapi/src/text_parse.h"

namespace hxsim {
namespace {

// Sorts a member by its declared type, which decides how Store parses its text: a char array is
// Text, an array of other one-byte elements is Bytes, a remaining array is Array and a non-array
// is Number. A struct member would also fall through to Number, so the tables must name its scalar
// members instead, as info.nic_type does.
template <class M>
constexpr FieldKind KindOf() {
  // The branches must be if constexpr: remove_extent_t and the element size only make sense for
  // arrays, and the result has to be a constant for each M.
  if constexpr (std::is_array_v<M>) {
    using E = std::remove_extent_t<M>;
    // Tested before the size, since char is one byte too and would otherwise be taken for Bytes
    // and parsed as hexadecimal.
    if constexpr (std::is_same_v<E, char>) return FieldKind::Text;
    // Only the outer extent was removed, so a table such as uint8_t[2][6] has a six-byte E here
    // and becomes an Array, not Bytes.
    if constexpr (sizeof(E) == 1) return FieldKind::Bytes;
    return FieldKind::Array;
  } else {
    return FieldKind::Number;
  }
}

// Size of one innermost element, or of the whole member when it is no array. With all extents
// removed, a uint8_t[2][6] gives 1, so Store sees it as a flat run of 12 entries.
template <class M>
constexpr uint32_t ElemSize() {
  // Must strip every extent, unlike KindOf: Store divides the member's size by this value to get
  // the number of entries.
  if constexpr (std::is_array_v<M>) return sizeof(std::remove_all_extents_t<M>);
  return sizeof(M);
}

// The entries of an application-priority table, named "<table>.<index>.<field>"
// (remote_priority_app.0.app_id).
void AddPriorityAppFields(RecordInfo& record, const char* table, size_t offset) {
  // A deque leaves its elements where they are when it grows at the end, so the c_str() pointers
  // handed out below stay good. A vector would move the strings, and short ones carry their
  // characters inside the object. It is static because the records live until the program ends.
  static std::deque<std::string> names;  // the field table keeps pointers to them
  using E = HX_DCBX_ADMIN_PRIORITY_APP_TABLE;
  // Offsets inside one entry; the position of the table and of the entry are added below.
  const std::pair<const char*, size_t> fields[] = {{"valid", offsetof(E, valid)},
                                                   {"priority", offsetof(E, priority)},
                                                   {"traffic_type", offsetof(E, traffic_type)},
                                                   {"app_id", offsetof(E, app_id)}};
  // Sixteen entries of four fields add 64 fields for each table. The bound is fixed here, so it
  // has to agree with the length of the arrays in HX_DCBX_PARAMS.
  for (uint32_t i = 0; i < 16; ++i) {
    for (auto [field, at] : fields) {
      // The name is stored first and its pointer taken from back(), because the temporary string
      // is gone after this statement.
      names.push_back(std::string(table) + "." + std::to_string(i) + "." + field);
      record.fields.push_back({names.back().c_str(), static_cast<uint32_t>(offset + i * sizeof(E) + at),
                               sizeof(uint32_t), FieldKind::Number, sizeof(uint32_t)});
    }
  }
}

}  // namespace

// Builds one table row from a struct and a member path. The path itself, dots included, becomes
// the field's name in host.xml, so renaming a struct member also changes what a host.xml must
// write. The null pointer is never followed, as sizeof and decltype do not evaluate their operand.
#define HXF(T, m)                                                                          \
  FieldInfo {                                                                              \
    #m, static_cast<uint32_t>(offsetof(T, m)), static_cast<uint32_t>(sizeof(((T*)0)->m)),  \
        KindOf<decltype(((T*)0)->m)>(), ElemSize<decltype(((T*)0)->m)>()                   \
  }

namespace {

// Each row holds the struct's name, its size, its current version (0 for none), a flag, the older
// versions with their sizes, and the fields. The order of rows matters a little: FieldsNamed lists
// the records that share a field name in this order.
std::vector<RecordInfo> BuildTables() {
  std::vector<RecordInfo> t;
  using AIX = HX_ADAPTER_INFO_EX;
  // The pairs are older versions and their byte sizes: a caller of version 10 gets 1288 bytes.
  // Field offsets come from the current struct alone, so an older version can only be listed when
  // its layout is a leading part of this one.
  t.push_back({"HX_ADAPTER_INFO_EX", sizeof(AIX), HX_ADAPTER_INFO_EX_VERSION, false,
               {{11, 1344}, {10, 1288}, {9, 956}},
               {HXF(AIX, flags), HXF(AIX, info.nic_type), HXF(AIX, info.title),
                HXF(AIX, info.product_name), HXF(AIX, info.member_type), HXF(AIX, info.description),
                HXF(AIX, info.dhcp_enabled), HXF(AIX, info.ip_addr), HXF(AIX, info.subnet_mask),
                HXF(AIX, info.default_gateway), HXF(AIX, info.driver_loaded),
                HXF(AIX, info.current_mac_addr), HXF(AIX, info.permanent_mac_addr),
                HXF(AIX, info.driver_version), HXF(AIX, info.vlan_id), HXF(AIX, info.vlan_name),
                HXF(AIX, info.state), HXF(AIX, info.link_speed), HXF(AIX, vendor_id),
                HXF(AIX, device_id), HXF(AIX, subsystem_vendor_id), HXF(AIX, subsystem_id),
                HXF(AIX, manufacturer), HXF(AIX, revision), HXF(AIX, bus_no), HXF(AIX, device_no),
                HXF(AIX, function_no), HXF(AIX, ui_number), HXF(AIX, irq), HXF(AIX, chip_rev_id), HXF(AIX, upper_misc_host_ctrl_reg),
                HXF(AIX, media_type), HXF(AIX, line_speed), HXF(AIX, link_status),
                HXF(AIX, duplex_mode), HXF(AIX, driver_name), HXF(AIX, bus_type),
                HXF(AIX, arch_type), HXF(AIX, mtu), HXF(AIX, ipv6_flags), HXF(AIX, team_name),
                HXF(AIX, team_id), HXF(AIX, line_speed_Kbps), HXF(AIX, team_type),
                HXF(AIX, drv_build_ver_num), HXF(AIX, max_xmit_link_speed),
                HXF(AIX, max_rcv_link_speed), HXF(AIX, xmit_link_speed), HXF(AIX, rcv_link_speed),
                HXF(AIX, rss_caps), HXF(AIX, rss_num_interrupt_msg), HXF(AIX, rss_num_rcv_que),
                HXF(AIX, major_version_number), HXF(AIX, minor_version_number)}});

  using QX = HX_QARN_ADAPTER_INFO_EX;
  // Version 13 ends at 332 bytes and version 12 at 312; a field behind those ends exists only for
  // callers of a newer version.
  t.push_back({"HX_QARN_ADAPTER_INFO_EX", sizeof(QX), HX_QARN_ADAPTER_INFO_EX_VERSION, false,
               {{13, 332}, {12, 312}},
               {HXF(QX, info.mode), HXF(QX, info.clock), HXF(QX, info.bus_size),
                HXF(QX, info.chip_rev), HXF(QX, info.media_type), HXF(QX, info.drv_state),
                HXF(QX, SupportedFlags), HXF(QX, RequestedMediaType), HXF(QX, DisableAutoNeg),
                HXF(QX, MaxSpeed), HXF(QX, line_speed_Kbps), HXF(QX, bond_id),
                HXF(QX, nvram_size), HXF(QX, port_id), HXF(QX, mf_mode),
                HXF(QX, function_per_port), HXF(QX, flow_ctrl), HXF(QX, pcie_width),
                HXF(QX, pcie_speed), HXF(QX, interrupt_info.IntType), HXF(QX, physical_link_up),
                HXF(QX, vendor_name), HXF(QX, model_num), HXF(QX, serial_num),
                HXF(QX, revision_num), HXF(QX, mfg_date), HXF(QX, ext_phy_config),
                HXF(QX, ext_phy_config2), HXF(QX, phy_link_speed_mbps), HXF(QX, uMaxPhyPorts),
                HXF(QX, port_default_cfg)}});

  using LS = HX_LINK_STATUS_EX;
  // Has fields such as mtu and ip_addr whose names differ from those of HX_ADAPTER_INFO_EX only by
  // a path (info.ip_addr there) or not at all (mtu), so a set without a record name reaches both
  // records for mtu but just this one for ip_addr.
  t.push_back({"HX_LINK_STATUS_EX", sizeof(LS), HX_LINK_STATUS_EX_VERSION, false,
               {{3, 660}, {2, 600}},
               {HXF(LS, status.link_status), HXF(LS, status.local_Rx_status),
                HXF(LS, status.remote_Rx_status), HXF(LS, status.auto_negotiation_mode),
                HXF(LS, status.requested_media_type), HXF(LS, status.duplex_mode),
                HXF(LS, status.link_speed), HXF(LS, line_speed_Kbps), HXF(LS, driver_loaded),
                HXF(LS, dhcp_enabled), HXF(LS, ip_addr), HXF(LS, subnet_mask),
                HXF(LS, default_gateway), HXF(LS, ipv6_flags), HXF(LS, SupportedFlags),
                HXF(LS, mtu), HXF(LS, phy_link_speed_mbps), HXF(LS, flow_ctrl)}});

  using ES = HX_ETHERNET_STATISTICS_EX;
  // No older sizes are listed, so FillSize accepts the current version alone.
  // HX_GENERAL_STATISTICS_EX goes by the same version constant.
  t.push_back({"HX_ETHERNET_STATISTICS_EX", sizeof(ES), HX_STATISTICS_EX_VERSION, false, {},
               {HXF(ES, SupportedStatistics), HXF(ES, rcv_error_alignment),
                HXF(ES, xmit_one_collision), HXF(ES, xmit_more_collisions), HXF(ES, xmit_deferred),
                HXF(ES, xmit_max_collisions), HXF(ES, rcv_overrun), HXF(ES, xmit_underrun),
                HXF(ES, xmit_heartbeat_failure), HXF(ES, xmit_times_crs_lost),
                HXF(ES, xmit_late_collisions)}});

  using GS = HX_GENERAL_STATISTICS_EX;
  // The queue length is spelled transimit_queue_length in this struct and transmit_queue_length in
  // the 64-bit one, so a set has to use the spelling of the record it means.
  t.push_back({"HX_GENERAL_STATISTICS_EX", sizeof(GS), HX_STATISTICS_EX_VERSION, false, {},
               {HXF(GS, SupportedStatistics), HXF(GS, xmit_ok), HXF(GS, rcv_ok),
                HXF(GS, xmit_error), HXF(GS, rcv_error), HXF(GS, rcv_no_buffer),
                HXF(GS, directed_bytes_xmit), HXF(GS, directed_frames_xmit),
                HXF(GS, multicast_bytes_xmit), HXF(GS, multicast_frames_xmit),
                HXF(GS, broadcast_bytes_xmit), HXF(GS, broadcast_frames_xmit),
                HXF(GS, directed_bytes_rcv), HXF(GS, directed_frames_rcv),
                HXF(GS, multicast_bytes_rcv), HXF(GS, multicast_frames_rcv),
                HXF(GS, broadcast_bytes_rcv), HXF(GS, broadcast_frames_rcv),
                HXF(GS, rcv_crc_error), HXF(GS, transimit_queue_length), HXF(GS, rcv_discards),
                HXF(GS, bytes_rcv), HXF(GS, bytes_xmit), HXF(GS, xmit_discards)}});

  using G64 = HX_GENERAL_STATISTICS64;
  // Version 0 marks a record without versions: FillSize gives its full size whatever the caller
  // passes. Counters such as xmit_ok share their names with HX_GENERAL_STATISTICS_EX, so a set
  // that names no record fills both.
  t.push_back({"HX_GENERAL_STATISTICS64", sizeof(G64), 0, false, {},
               {HXF(G64, xmit_ok), HXF(G64, rcv_ok), HXF(G64, xmit_error), HXF(G64, rcv_error),
                HXF(G64, rcv_no_buffer), HXF(G64, directed_bytes_xmit),
                HXF(G64, directed_frames_xmit), HXF(G64, multicast_bytes_xmit),
                HXF(G64, multicast_frames_xmit), HXF(G64, broadcast_bytes_xmit),
                HXF(G64, broadcast_frames_xmit), HXF(G64, directed_bytes_rcv),
                HXF(G64, directed_frames_rcv), HXF(G64, multicast_bytes_rcv),
                HXF(G64, multicast_frames_rcv), HXF(G64, broadcast_bytes_rcv),
                HXF(G64, broadcast_frames_rcv), HXF(G64, rcv_crc_error),
                HXF(G64, transmit_queue_length)}});

  using E64 = HX_ETHERNET_STATISTICS64;
  // Also without a version. Its counters carry the same names as those of
  // HX_ETHERNET_STATISTICS_EX, which in addition has SupportedStatistics.
  t.push_back({"HX_ETHERNET_STATISTICS64", sizeof(E64), 0, false, {},
               {HXF(E64, rcv_error_alignment), HXF(E64, xmit_one_collision),
                HXF(E64, xmit_more_collisions), HXF(E64, xmit_deferred),
                HXF(E64, xmit_max_collisions), HXF(E64, rcv_overrun), HXF(E64, xmit_underrun),
                HXF(E64, xmit_heartbeat_failure), HXF(E64, xmit_times_crs_lost),
                HXF(E64, xmit_late_collisions)}});

  using QS = HX_QARN_STATISTICS_EX;
  t.push_back({"HX_QARN_STATISTICS_EX", sizeof(QS), HX_QARN_STATISTICS_EX_VERSION, false, {},
               {HXF(QS, ifHCOutOctets), HXF(QS, ifHCInOctets), HXF(QS, dot3StatsAlignmentErrors),
                HXF(QS, dot3StatsFCSErrors), HXF(QS, dot3StatsSingleCollisionFrames),
                HXF(QS, dot3StatsMultipleCollisionFrames), HXF(QS, dot3StatsDeferredTransmissions),
                HXF(QS, dot3StatsLateCollisions), HXF(QS, dot3StatsExcessiveCollisions),
                HXF(QS, dot3StatsInternalMacTransmitErrors), HXF(QS, dot3StatsCarrierSenseErrors),
                HXF(QS, dot3StatsFramesTooLong), HXF(QS, etherStatsFragments),
                HXF(QS, ifHCInUcastPkts), HXF(QS, ifHCInMulticastPkts),
                HXF(QS, ifHCInBroadcastPkts), HXF(QS, xonPauseFramesReceived),
                HXF(QS, xoffPauseFramesReceived), HXF(QS, macControlFramesReceived),
                HXF(QS, xoffStateEntered), HXF(QS, etherStatsJabbers),
                HXF(QS, etherStatsUndersizePkts), HXF(QS, inRangeLengthError),
                HXF(QS, outRangeLengthError), HXF(QS, etherStatsPkts64Octets),
                HXF(QS, etherStatsPkts65Octetsto127Octets),
                HXF(QS, etherStatsPkts128Octetsto255Octets),
                HXF(QS, etherStatsPkts256Octetsto511Octets),
                HXF(QS, etherStatsPkts512Octetsto1023Octets),
                HXF(QS, etherStatsPkts1024Octetsto1522Octets),
                HXF(QS, etherStatsPkts1523Octetsto2047Octets),
                HXF(QS, etherStatsPkts2048Octetsto4095Octets),
                HXF(QS, etherStatsPkts4096Octetsto8191Octets),
                HXF(QS, etherStatsPkts8192Octetsto9022Octets), HXF(QS, etherStatsCollisions),
                HXF(QS, outXonSent), HXF(QS, outXoffSent), HXF(QS, flowControlDone),
                HXF(QS, dot3Collided), HXF(QS, ifHCOutUcastPkts), HXF(QS, ifHCOutMulticastPkts),
                HXF(QS, ifHCOutBroadcastPkts), HXF(QS, ifOutDiscards), HXF(QS, ifOutErrors),
                HXF(QS, nicDmaWriteQueueFull), HXF(QS, nicDmaWriteHighPriQueueFull),
                HXF(QS, nicNoMoreRxBDs), HXF(QS, ifInDiscards), HXF(QS, ifInErrors),
                HXF(QS, nicRecvThresholdHit), HXF(QS, nicDmaReadQueueFull),
                HXF(QS, nicDmaReadHighPriQueueFull), HXF(QS, nicSendDataCompQueueFull),
                HXF(QS, nicRingSetSendProdIndex), HXF(QS, nicRingStatusUpdate),
                HXF(QS, nicInterrupts), HXF(QS, nicAvoidedInterrupts),
                HXF(QS, nicSendThresholdHit)}});

  using FW = HX_FW_INFO;
  // Version 6 ends after has_extended_vpd: enough for the management-firmware flags.
  t.push_back({"HX_FW_INFO", sizeof(FW), HX_FW_INFO_VERSION, false,
               {{HX_FW_INFO_MGMT_VERSION, offsetof(FW, has_extended_vpd) + 4}},
               {HXF(FW, firmware_ver_desc), HXF(FW, pxe_ver_desc), HXF(FW, is_selfboot),
                HXF(FW, selfboot_format), HXF(FW, iscsi), HXF(FW, iscsi_cprg),
                HXF(FW, is_hw_selfboot), HXF(FW, mgmt_ver), HXF(FW, flags),
                HXF(FW, is_otp_selfboot), HXF(FW, has_extended_vpd), HXF(FW, efi_x86),
                HXF(FW, efi_ipf), HXF(FW, efi_ebc), HXF(FW, efi_x64), HXF(FW, XrbVendorFlags),
                HXF(FW, iscsi_boot_flags), HXF(FW, iscsib_cfg), HXF(FW, iscsib_cfg2),
                HXF(FW, iscsib_cfg3), HXF(FW, iscsib_cfg4), HXF(FW, xrb_ver), HXF(FW, fcode),
                HXF(FW, jvq), HXF(FW, eeprom.manufact.part_number),
                HXF(FW, eeprom.manufact.bootcode_fw_revision)}});

  using F4 = HX_FW_INFO_Q472;
  // Many names here (efi_x64, iscsi_boot_flags, jvq) also stand in HX_FW_INFO and HX_FW_INFO_Q293;
  // a set meant for one of them has to give the record's name.
  t.push_back({"HX_FW_INFO_Q472", sizeof(F4), HX_FW_INFO_Q472_VERSION, false, {},
               {HXF(F4, bc1_ver), HXF(F4, bc2_ver), HXF(F4, pxe_ver), HXF(F4, l2rxp_ver),
                HXF(F4, rzp_ver), HXF(F4, ipmi_cfg), HXF(F4, ipmi_init), HXF(F4, ipmi_serv),
                HXF(F4, iscsi), HXF(F4, iscsi_cprg), HXF(F4, ncsi_common), HXF(F4, ncsi_libQ472),
                HXF(F4, iscsib_cfg), HXF(F4, iscsib_cfg2), HXF(F4, has_extended_vpd),
                HXF(F4, xrb_ver), HXF(F4, fcode), HXF(F4, efi_x86), HXF(F4, efi_ipf),
                HXF(F4, efi_ebc), HXF(F4, efi_x64), HXF(F4, XrbVendorFlags),
                HXF(F4, iscsi_boot_flags), HXF(F4, jvq)}});

  using F5 = HX_FW_INFO_Q293;
  t.push_back({"HX_FW_INFO_Q293", sizeof(F5), HX_FW_INFO_Q293_VERSION, false, {},
               {HXF(F5, bc1_ver), HXF(F5, bc2_ver), HXF(F5, pxe_ver), HXF(F5, rzp_ver),
                HXF(F5, ipmi_ver), HXF(F5, iscsib), HXF(F5, iscsi_cprg), HXF(F5, iscsib_cfg),
                HXF(F5, iscsib_cfg2), HXF(F5, ncsi_ver), HXF(F5, l2t_ver), HXF(F5, l2c_ver),
                HXF(F5, l2x_ver), HXF(F5, l2u_ver), HXF(F5, ext_phy_fw_ver), HXF(F5, ncsi_common),
                HXF(F5, fcoe_boot), HXF(F5, fcoe_cprg), HXF(F5, fcoe_cfg), HXF(F5, fcoe_cfg2),
                HXF(F5, has_extended_vpd), HXF(F5, xrb_ver), HXF(F5, fcode), HXF(F5, efi_x86),
                HXF(F5, efi_ipf), HXF(F5, efi_ebc), HXF(F5, efi_x64), HXF(F5, XrbVendorFlags),
                HXF(F5, iscsib_cfg3), HXF(F5, iscsib_cfg4), HXF(F5, fcoe_cfg3),
                HXF(F5, fcoe_cfg4), HXF(F5, jvq), HXF(F5, iscsi_boot_flags)}});

  using RC = HX_RES_CFG;
  t.push_back({"HX_RES_CFG", sizeof(RC), HX_RES_CFG_VERSION, false, {},
               {HXF(RC, cfg), HXF(RC, flags), HXF(RC, toe_licensed_con),
                HXF(RC, toe_reserved_con), HXF(RC, rdma_licensed_con), HXF(RC, rdma_reserved_con),
                HXF(RC, iscsi_licensed_con), HXF(RC, iscsi_reserved_con),
                HXF(RC, iser_licensed_con), HXF(RC, iser_reserved_con), HXF(RC, iscsi_pend_task),
                HXF(RC, ring_size), HXF(RC, max_toe_cons), HXF(RC, max_rdma_cons),
                HXF(RC, max_iscsi_cons), HXF(RC, toe_cons_limit), HXF(RC, toe_rss_possible),
                HXF(RC, fcoe_init_licensed_con), HXF(RC, max_fcoe_cons), HXF(RC, fcoe_pend_task),
                HXF(RC, fcoe_pend_task_sess), HXF(RC, prevent_fcoe), HXF(RC, prevent_iscsi),
                HXF(RC, storage_enum)}});

  using XP = HX_XRB_PARAMS;
  t.push_back({"HX_XRB_PARAMS", sizeof(XP), HX_XRB_PARAMS_VERSION, false, {},
               {HXF(XP, xrb_enable), HXF(XP, boot_prot), HXF(XP, bootstrap),
                HXF(XP, banner_enable), HXF(XP, banner_timeout), HXF(XP, hot_key),
                HXF(XP, link_speed), HXF(XP, wol_enable), HXF(XP, vlan_enable), HXF(XP, vlan_id),
                HXF(XP, retry), HXF(XP, prevent_fcoe), HXF(XP, prevent_iscsi)}});

  using NP = HX_NIC_PART_CFG;
  t.push_back({"HX_NIC_PART_CFG", sizeof(NP), HX_NIC_PART_CFG_VERSION, false, {},
               {HXF(NP, flags), HXF(NP, prevent_fcoe), HXF(NP, sriov), HXF(NP, sriov_supported),
                HXF(NP, prevent_iscsi)}});

  using NV = HX_NIV_CFG;
  t.push_back({"HX_NIV_CFG", sizeof(NV), HX_NIV_CFG_VERSION, false, {},
               {HXF(NV, flags), HXF(NV, prevent_fcoe), HXF(NV, prevent_iscsi)}});

  using PP = HX_NIV_PORT_PROFILES_CFG;
  t.push_back({"HX_NIV_PORT_PROFILES_CFG", sizeof(PP), HX_NIV_PORT_PROFILES_CFG_VERSION, false,
               {}, {HXF(PP, enable_bits)}});

  using AT = HX_ASF_TABLE;
  t.push_back({"HX_ASF_TABLE", sizeof(AT), HX_ASF_TABLE_VERSION, true, {},
               {HXF(AT, smbusAddr), HXF(AT, info.SystemID), HXF(AT, info.IANAManufacturerID),
                HXF(AT, info.FeatureFlags), HXF(AT, misc.cfg.ConfigData), HXF(AT, misc.UuidGuid),
                HXF(AT, misc.HeartBeatTimeValue), HXF(AT, misc.SysIP),
                HXF(AT, misc.ManagementConsolIP), HXF(AT, misc.GateWayIP),
                HXF(AT, misc.subnetMask), HXF(AT, misc.communityName), HXF(AT, t.op_rights),
                HXF(AT, t.admin_rights), HXF(AT, t.session_timeout), HXF(AT, firmware_ver_desc),
                HXF(AT, fw_asfcfg_ver), HXF(AT, fw_asfcfg_size), HXF(AT, flags)}});

  using LP = HX_LLDP_PARAMS;
  // The chassis and port IDs take number lists, the form in which WordList writes the words of an
  // encoded LLDP TLV.
  t.push_back({"HX_LLDP_PARAMS", sizeof(LP), HX_LLDP_PARAMS_VERSION, false, {},
               {HXF(LP, config.overwrite_settings), HXF(LP, config.msg_tx_hold),
                HXF(LP, config.msg_fast_tx), HXF(LP, config.tx_credit_max),
                HXF(LP, config.msg_tx_interval), HXF(LP, config.tx_fast), HXF(LP, admin_status),
                HXF(LP, remote_chassis_id), HXF(LP, remote_port_id), HXF(LP, local_chassis_id),
                HXF(LP, local_port_id)}});

  using DP = HX_DCBX_PARAMS;
  t.push_back({"HX_DCBX_PARAMS", sizeof(DP), HX_DCBX_PARAMS_VERSION, false, {},
               {HXF(DP, config.dcb_enable), HXF(DP, config.admin_dcbx_enable),
                HXF(DP, config.overwrite_settings), HXF(DP, config.admin_dcbx_version),
                HXF(DP, config.admin_ets_enable), HXF(DP, config.admin_pfc_enable),
                HXF(DP, config.admin_ets_willing), HXF(DP, config.admin_pfc_willing),
                HXF(DP, config.admin_app_priority_willing),
                HXF(DP, config.admin_configuration_bw_percentage),
                HXF(DP, config.admin_configuration_ets_pg), HXF(DP, config.admin_pfc_bitmap),
                HXF(DP, config.admin_default_priority), HXF(DP, local_tc_supported),
                HXF(DP, local_pfc_caps), HXF(DP, remote_tc_supported), HXF(DP, remote_pfc_cap),
                HXF(DP, remote_ets_willing), HXF(DP, remote_pfc_willing),
                HXF(DP, remote_configuration_bw_percentage), HXF(DP, remote_pfc_bitmap),
                HXF(DP, local_ets_enable), HXF(DP, local_pfc_enable),
                HXF(DP, local_configuration_bw_percentage), HXF(DP, local_pfc_bitmap),
                HXF(DP, pfc_mismatch), HXF(DP, priority_app_mismatch), HXF(DP, dcbx_frames_sent),
                HXF(DP, dcbx_frames_received), HXF(DP, pfc_frames_sent),
                HXF(DP, pfc_frames_received), HXF(DP, dcb_current_oper_state_bitmap),
                HXF(DP, dcb_retrieve_method), HXF(DP, local_configuration_ets_pg),
                HXF(DP, remote_configuration_ets_pg)}});
  // Has to follow the HX_DCBX_PARAMS row directly: t.back() is that row only until the next
  // push_back, and the offsets are those of this struct.
  AddPriorityAppFields(t.back(), "remote_priority_app", offsetof(DP, remote_priority_app));
  AddPriorityAppFields(t.back(), "local_priority_app", offsetof(DP, local_priority_app));

  using DN = HX_DCB_NVRAM_CFG;
  t.push_back({"HX_DCB_NVRAM_CFG", sizeof(DN), HX_DCB_NVRAM_CFG_VERSION, false, {},
               {HXF(DN, dcb_enable)}});

  using SI = HX_SRIOV_SWITCH_INFO;
  t.push_back({"HX_SRIOV_SWITCH_INFO", sizeof(SI), HX_SRIOV_VERSION, false, {},
               {HXF(SI, swtich_type), HXF(SI, num_of_hw_available_vfs),
                HXF(SI, num_of_available_vfs), HXF(SI, max_vf_chains_per_vf),
                HXF(SI, vf_chains_pool_size), HXF(SI, vmq_chains_pool_size)}});

  using SS = HX_SRIOV_SWITCH_STATS;
  t.push_back({"HX_SRIOV_SWITCH_STATS", sizeof(SS), HX_SRIOV_VERSION, false, {},
               {HXF(SS, swtich_type), HXF(SS, num_of_rejected_vfs), HXF(SS, num_of_malicious_vfs),
                HXF(SS, num_of_active_vmqs), HXF(SS, num_of_rejected_vqs)}});
  return t;
}

}  // namespace

// Built on the first call and never changed after that. The index in FieldsNamed keeps pointers to
// these records and fields, and ApplySets compares record addresses against this array, so it must
// stay a single constant copy.
const std::vector<RecordInfo>& AllRecords() {
  static const std::vector<RecordInfo> tables = BuildTables();
  return tables;
}

// Exact, case-sensitive match by a scan in table order; null when no record has the name. The
// pointer stays good for the life of the program.
const RecordInfo* FindRecord(std::string_view name) {
  for (const auto& r : AllRecords())
    if (name == r.name) return &r;
  return nullptr;
}

// Takes any RecordInfo, also one that is not part of AllRecords, which is why ApplySets falls back
// on it. The first field of that name wins; null when there is none.
const FieldInfo* FindField(const RecordInfo& record, std::string_view field) {
  for (const auto& f : record.fields)
    if (field == f.name) return &f;
  return nullptr;
}

// Finds all records that hold a field of this name, at most one entry per record. The span points
// into the static index, so a caller may keep it; it is empty for an unknown name.
std::span<const RecordField> FieldsNamed(std::string_view field) {
  // host.xml names fields by the hundred per run: one index instead of a scan of every table,
  // ordered by the name's hash (names compared only when hashes meet) so that it builds cheaply.
  // The sort is stable, so each name's entries stay in record order.
  struct Keyed {
    // First sort key. It orders the index but says nothing about equality: two names may share a
    // hash.
    size_t hash;
    RecordField rf;
  };
  // Falls back on the name when hashes are equal, so that entries of one name stand together even
  // where another name has the same hash. The search below depends on that.
  static const auto byKey = [](const Keyed& x, const Keyed& y) {
    return x.hash != y.hash ? x.hash < y.hash : x.rf.name < y.rf.name;
  };
  // Runs once, on the first call, and leaves a constant index.
  static const auto index = [] {
    std::vector<Keyed> keyed;
    for (const auto& r : AllRecords())
      for (const auto& f : r.fields) {
        const std::string_view name = f.name;
        // Stores the addresses of the record and field inside AllRecords, not copies, so r and f
        // must be references in both loops.
        keyed.push_back({std::hash<std::string_view>{}(name), {name, &r, &f}});
      }
    std::stable_sort(keyed.begin(), keyed.end(), byKey);
    // A name twice in one record: the first wins, as FindField answers.
    keyed.erase(std::unique(keyed.begin(), keyed.end(),
                            [](const Keyed& x, const Keyed& y) {
                              // std::unique compares neighbours only. That is enough here, since
                              // sorting has brought equal names together with the entries of one
                              // record side by side.
                              return x.rf.record == y.rf.record && x.rf.name == y.rf.name;
                            }),
                keyed.end());
    // Two arrays in step: position i of both belongs to the same field. The search then runs over
    // plain hashes, and the fields lie next to each other as the returned span needs.
    std::pair<std::vector<size_t>, std::vector<RecordField>> out;
    for (const Keyed& k : keyed) {
      out.first.push_back(k.hash);
      out.second.push_back(k.rf);
    }
    return out;
  }();
  // Must be the same hash function as the one used to build the index.
  const size_t h = std::hash<std::string_view>{}(field);
  // Both bounds become positions, usable in either array. With hashes 3, 7, 7, 9 and h = 7, from
  // is 1 and end is 3; with h = 8 both are 3 and the range is empty.
  auto from = std::lower_bound(index.first.begin(), index.first.end(), h) - index.first.begin();
  const auto end = std::upper_bound(index.first.begin(), index.first.end(), h) - index.first.begin();
  // Within one hash, names are sorted: skip past other names that share it.
  const RecordField* base = index.second.data();
  while (from < end && base[from].name < field) ++from;
  // The entries of this name run from here up to the first other name or the end of the hash. When
  // the name is not there, to stays at from and the span is empty.
  auto to = from;
  while (to < end && base[to].name == field) ++to;
  return {base + from, base + to};
}

bool AnyRecordHasField(std::string_view field) { return !FieldsNamed(field).empty(); }

namespace {

// Parses value by the field's kind and writes it at the field's offset; with a null out it only
// tests. The result is empty on success, else the fault in words.
std::string Store(const FieldInfo& f, uint8_t* out, const std::string& value) {
  switch (f.kind) {
    case FieldKind::Number: {
      uint64_t v = 0;
      if (!ParseNumber(value, v)) return "not a number: '" + value + "'";
      // The size test comes first because shifting a 64-bit value by 64 is undefined. For a
      // two-byte field 65535 >> 16 is 0 and fits, while 65536 >> 16 is 1 and is refused. The copy
      // below reads from the eight bytes of v, so a Number field may not be wider than that.
      if (f.size < 8 && v >> (8 * f.size)) return "too large for its field: '" + value + "'";
      if (out) std::memcpy(out + f.offset, &v, f.size);  // little-endian host
      return {};
    }
    case FieldKind::Text:
      // A text of exactly f.size bytes is accepted and then fills the field with no NUL behind it.
      if (value.size() > f.size) return "text longer than " + std::to_string(f.size) + " bytes";
      if (out) {
        // Clears the whole field first, so that a shorter text ends in NULs and leaves nothing of
        // an older, longer one behind.
        std::memset(out + f.offset, 0, f.size);
        std::memcpy(out + f.offset, value.data(), value.size());
      }
      return {};
    case FieldKind::Bytes: {
      std::vector<uint8_t> bytes;
      if (!ParseHexBytes(value, bytes)) return "not hexadecimal bytes: '" + value + "'";
      // A shorter value is fine: it lands at the start of the field and the rest becomes zero.
      if (bytes.size() > f.size) return "more than " + std::to_string(f.size) + " bytes";
      if (out) {
        std::memset(out + f.offset, 0, f.size);
        std::memcpy(out + f.offset, bytes.data(), bytes.size());
      }
      return {};
    }
    case FieldKind::Array: {
      std::vector<uint64_t> values;
      if (!ParseNumberList(value, values)) return "not a list of numbers: '" + value + "'";
      // Counts elements, not bytes: a field of 260 bytes with four-byte elements takes up to 65
      // entries.
      const uint32_t entries = f.size / f.elemSize;
      if (values.size() > entries) return "more than " + std::to_string(entries) + " entries";
      // Only the listed entries are written. Unlike Text and Bytes the field is not cleared, so
      // with "1,2" the third entry and those after it keep what the record held.
      for (size_t i = 0; i < values.size(); ++i) {
        // Same range test as for a Number, per element: with one-byte elements 255 passes and 256
        // is refused. Entries before a refused one are already written by then; CheckField finds
        // such a list without touching a record.
        if (f.elemSize < 8 && values[i] >> (8 * f.elemSize)) return "entry too large: " + value;
        if (out) std::memcpy(out + f.offset + i * f.elemSize, &values[i], f.elemSize);
      }
      return {};
    }
  }
  // Reached only by a kind outside the four cases. With no default label, a compiler can warn when
  // FieldKind gains a value that the switch lacks.
  return "unknown field kind";
}

}  // namespace

// The buffer must reach at least to field.offset + field.size, since no length is passed that
// could be checked.
std::string StoreField(const FieldInfo& field, uint8_t* record, const std::string& value) {
  return Store(field, record, value);
}

// Runs the same tests as StoreField with no record at hand, so a value can be judged when it is
// read and a fault reported with the same words.
std::string CheckField(const FieldInfo& field, const std::string& value) {
  return Store(field, nullptr, value);
}

// Writes the host's sets over a record that is already filled in. The buffer must have room for
// the whole current struct: fields are written at their offsets with no regard to the caller's
// older, shorter version.
void ApplySets(const RecordInfo& record, uint8_t* bytes, const FunctionRef& ref) {
  // Every record call applies these: the fields each set names were found when host.xml was read.
  const auto& all = AllRecords();
  // True only for a record that is itself an element of AllRecords. The index identifies records
  // by address, so a copy would match nothing there and is searched by field name instead.
  const bool indexed = &record >= all.data() && &record < all.data() + all.size();
  // From general to specific: a later write replaces an earlier one, so a function's set overrides
  // its port's, and that one the adapter's. Within one list the last set wins.
  for (const auto* sets : {&ref.adapter->sets, &ref.port->sets, &ref.function->sets}) {
    for (const auto& s : *sets) {
      // A set without a record name is meant for every record that has such a field.
      if (!s.record.empty() && s.record != record.name) continue;
      const FieldInfo* f = nullptr;
      if (!indexed) {
        f = FindField(record, s.field);
      } else {
        // Uses the entries found beforehand when the set carries them, and looks the name up only
        // when named is null.
        const auto named = s.named ? std::span<const RecordField>(s.named, s.namedCount) : FieldsNamed(s.field);
        for (const RecordField& rf : named)
          if (rf.record == &record) {
            f = rf.field;
            break;
          }
      }
      // Null when this record has no such field, which is normal for a set that names no record.
      if (f) StoreField(*f, bytes, s.value);
    }
  }
}

// Bytes to fill for a caller built against callerVersion, or 0 when the record does not know that
// version. For HX_ADAPTER_INFO_EX version 9 gives 956, the current version the full struct, and
// version 8 gives 0.
uint32_t FillSize(const RecordInfo& record, uint32_t callerVersion) {
  // Comes first, because a record without versions must accept whatever number the caller passes.
  if (record.version == 0) return record.size;
  if (callerVersion == record.version) return record.size;
  for (const auto& vs : record.sizes)
    if (vs.version == callerVersion) return vs.size;
  return 0;
}

}  // namespace hxsim
