// Firmware information records and the SR-IOV per-VF records.
#include "hxapi.h"
#include "provider/serviceapi/structs/record_tables.h"
#include "provider/serviceapi/structs/table_rows.h"

namespace qvu::structs {

// Maps firmware information and the SR-IOV records to XML. A table pairs a C struct with an
// element name, or with nullptr where the fields go straight into the response root, and lists the
// fields in document order. An R_REC row hands a field to another table, so kFwInfo descends into
// kFwEEPROMInfo and from there into the region and VPD tables. Row order also matters on reading:
// a kFwInfoQ472 document without its VPD element keeps what was read before that row and ends with
// kElementMissing.
QVU_TABLE(kFwInfo, HX_FW_INFO, "HxFwInfo_OUTPUT",
          R_U32(version), R_REC(eeprom, kFwEEPROMInfo), R_TXT(firmware_ver_desc),
          R_TXT(pxe_ver_desc), R_U32(is_selfboot), R_U32(selfboot_format), R_TXT(iscsi),
          R_TXT(iscsi_cprg), R_U32(is_hw_selfboot), R_TXT(mgmt_ver), R_U32(flags),
          R_U32(is_otp_selfboot), R_U32(has_extended_vpd), R_TXT(efi_x86), R_TXT(efi_ipf),
          R_TXT(efi_ebc), R_TXT(efi_x64), R_U32(XrbVendorFlags), R_U32(iscsi_boot_flags),
          R_TXT(iscsib_cfg), R_TXT(iscsib_cfg2), R_TXT(iscsib_cfg3), R_TXT(iscsib_cfg4),
          R_TXT(xrb_ver), R_TXT(fcode), R_TXT(jvq));

// The code_offset array travels as a run of adjacent elements that share one name and carry no
// index. Reading fills it from entry 0 and ends the run at the first element of another name, so
// an entry's position in the document is its index.
QVU_TABLE(kFwEEPROMInfo, HX_FW_EEPROM_INFO, "HxFwEEPROMInfo_OUTPUT",
          R_REC(bootstrap, kFwMediaBootStrapRegion),
          R_SIBLINGS(code_offset, kFwMediaCodeOffsetRegion),
          R_REC(manufact, kFwMediaManufactRegion), R_REC(vpd, kFwMediaVPD));

// An empty element of this name is accepted on reading, since the five words are plain fields and
// not nested records.
QVU_TABLE(kFwMediaBootStrapRegion, HX_FW_MEDIA_BOOTSTRAP_REGION, "HxFwMediaBootStrapRegion_OUTPUT",
          R_U32(magic_value), R_U32(sram_start_addr), R_U32(code_len), R_U32(code_start_addr),
          R_U32(cksum));

// One element of this kind stands for one entry of code_offset in kFwEEPROMInfo. Leaving one out
// while writing would shift the later entries down by one.
QVU_TABLE(kFwMediaCodeOffsetRegion, HX_FW_MEDIA_CODE_OFFSET_REGION,
          "HxFwMediaCodeOffsetRegion_OUTPUT",
          R_U32(sram_start_addr), R_U32(code_len), R_U32(code_start_addr));

// The rows ending in .word move a whole 32-bit word as one number, so its single bits have no
// element of their own. R_A8 rows write one numbered element per byte.
QVU_TABLE(kFwMediaManufactRegion, HX_FW_MEDIA_MANUFACT_REGION, "HxFwMediaManufactRegion_OUTPUT",
          R_U8(manuf_format_rev), R_U8(dir_cksum), R_U16(length), R_A8(mac_address),
          R_TXT(part_number), R_TXT(part_revision), R_U16(bootcode_fw_revision),
          R_TXT(manuf_data), R_U16(xrb_vlan_id), R_U16(xrb_vlan_id_b), R_U16(pci_dev_id),
          R_U16(pci_vend_id), R_U16(pci_sub_id), R_U16(pci_sub_vend_id), R_U16(cpu_clk),
          R_U8(smbus_addr1), R_U8(smbus_addr0), R_A8(backup_mac_address),
          R_A8(backup_mac_addressb), R_A8(power_dissipated), R_A8(power_consumed),
          R_U32(feature_config.word), R_U32(hw_config.word), R_A8(mac_addressb),
          R_U32(feature_configb.word), R_U32(hw_configb.word), R_U32(shared_config.word),
          R_U32(Power_Budget0), R_U32(Power_Budget1), R_U32(morvast_use),
          R_U16(mac0_txSerdes_value), R_U16(mac1_txSerdes_value), R_U16(tpm_nvram_size),
          R_U16(mac_nvram_size), R_U32(Power_Budget2), R_U32(Power_Budget3), R_U32(cksum));

// Shared by kFwEEPROMInfo, kFwInfoQ472 and kFwInfoQ293, so a change to these two rows changes the
// documents of all three.
QVU_TABLE(kFwMediaVPD, HX_FW_MEDIA_VPD, "HxFwMediaVPD_OUTPUT",
          R_A8(vpd_r.data), R_A8(vpd_w.data));

// The two NC-SI texts that lie before the VPD in memory are written after "iscsib_cfg2".
QVU_TABLE(kFwInfoQ472, HX_FW_INFO_Q472, "HxFwInfoQ472_OUTPUT",
          R_U32(version), R_TXT(bc1_ver), R_TXT(bc2_ver), R_TXT(pxe_ver), R_TXT(l2rxp_ver),
          R_TXT(rzp_ver), R_TXT(ipmi_cfg), R_TXT(ipmi_init), R_TXT(ipmi_serv), R_TXT(iscsi),
          R_TXT(iscsi_cprg), R_REC(vpd, kFwMediaVPD), R_TXT(iscsib_cfg), R_TXT(iscsib_cfg2),
          R_TXT(ncsi_common), R_TXT(ncsi_libQ472), R_U32(has_extended_vpd), R_TXT(xrb_ver),
          R_TXT(fcode), R_TXT(efi_x86), R_TXT(efi_ipf), R_TXT(efi_ebc), R_TXT(efi_x64),
          R_U32(XrbVendorFlags), R_U32(iscsi_boot_flags), R_TXT(jvq));

// The VPD row sits after l2u_ver here, and the text fields from ext_phy_fw_ver on come behind it.
// The tail differs from kFwInfoQ472: iscsi_boot_flags follows jvq instead of preceding it, so the
// two lists can't be merged by copying.
QVU_TABLE(kFwInfoQ293, HX_FW_INFO_Q293, "HxFwInfoQ293_OUTPUT",
          R_U32(version), R_TXT(bc1_ver), R_TXT(bc2_ver), R_TXT(pxe_ver), R_TXT(rzp_ver),
          R_TXT(ipmi_ver), R_TXT(iscsib), R_TXT(iscsi_cprg), R_TXT(iscsib_cfg),
          R_TXT(iscsib_cfg2), R_TXT(ncsi_ver), R_TXT(l2t_ver), R_TXT(l2c_ver), R_TXT(l2x_ver),
          R_TXT(l2u_ver), R_REC(vpd, kFwMediaVPD), R_TXT(ext_phy_fw_ver), R_TXT(ncsi_common),
          R_TXT(fcoe_boot), R_TXT(fcoe_cprg), R_TXT(fcoe_cfg), R_TXT(fcoe_cfg2),
          R_U32(has_extended_vpd), R_TXT(xrb_ver), R_TXT(fcode), R_TXT(efi_x86), R_TXT(efi_ipf),
          R_TXT(efi_ebc), R_TXT(efi_x64), R_U32(XrbVendorFlags), R_TXT(iscsib_cfg3),
          R_TXT(iscsib_cfg4), R_TXT(fcoe_cfg3), R_TXT(fcoe_cfg4), R_TXT(jvq),
          R_U32(iscsi_boot_flags));

// Names are 257 units of 16 bits; all of them travel whatever the name's length.
QVU_TABLE(kSriovVFInfo, HX_SRIOV_VF_INFO, "HxSriovVFInfo_OUTPUT",
          R_U32(version), R_U8(vf_header.relative_vf_id), R_U8(vf_header.vf_port_instance),
          R_U8(vf_header.num_of_active_vf_chains), R_U8(vf_header.features_flag), R_U8(bus_no),
          R_U8(device_no), R_U8(function_no), R_U8(num_of_QPs_requested_by_VM),
          R_U8(num_of_QPs_requested_by_VF), R_U8(num_of_QPs_allocated_to_VF),
          R_U8(QPs_numbers_validator), R_A16(vm_name.name), R_A16(vm_friendly_name.name),
          R_A16(vport_name.name), R_A16(vf_vport_nic_name.name));

// Starts with the same version and four vf_header rows as kSriovVFInfo; a change to that header
// has to be made in both tables.
QVU_TABLE(kSriovVFStats, HX_SRIOV_VF_STATS, "HxSriovVFStats_OUTPUT",
          R_U32(version), R_U8(vf_header.relative_vf_id), R_U8(vf_header.vf_port_instance),
          R_U8(vf_header.num_of_active_vf_chains), R_U8(vf_header.features_flag),
          R_U64(total_sent_bytes), R_U64(total_sent_pkts), R_U64(total_recv_bytes),
          R_U64(total_recv_pkts));

// The switch records have no element of their own: requests write their fields straight into
// the response root (WriteRecordFields).
QVU_TABLE(kSriovSwitchInfo, HX_SRIOV_SWITCH_INFO, nullptr,
          R_U32(version), R_U8(swtich_type), R_U8(num_of_hw_available_vfs), R_U8(num_of_available_vfs),
          R_U8(max_vf_chains_per_vf), R_U8(vf_chains_pool_size), R_U8(vmq_chains_pool_size),
          R_A16(switch_friendly_name));

// Repeats version and swtich_type from kSriovSwitchInfo. With no element around either record,
// writing both into one root would put those two names there twice.
QVU_TABLE(kSriovSwitchStats, HX_SRIOV_SWITCH_STATS, nullptr,
          R_U32(version), R_U8(swtich_type), R_U8(num_of_active_vfs), R_U8(num_of_rejected_vfs),
          R_U8(num_of_malicious_vfs), R_U8(num_of_active_vmqs), R_U8(num_of_rejected_vqs));

}  // namespace qvu::structs
