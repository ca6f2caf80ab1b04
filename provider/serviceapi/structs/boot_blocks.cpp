/*
 * Maps the iSCSI and FCoE boot configuration blocks to and from XML, and converts the iSCSI block
 * between its V2 form and the older layout 1. Small tables describe the inner records, and each
 * block's table nests them, so a table has to stand before the one that refers to it. Reading and
 * writing a block go through the same table, so a field added there takes part in both directions.
 * The layout conversions work on raw bytes and use no table.
 */
#include "provider/serviceapi/structs/boot_blocks.h"

#include <cstring>

#include "provider/serviceapi/structs/record_io.h"
#include "provider/serviceapi/structs/record_tables.h"
#include "provider/serviceapi/structs/table_rows.h"

namespace qvu::structs {
namespace {

// Every entry wrapper is required; a missing one makes the whole document unusable.
#define R_WRAP_ALL_OR_INVALID(m, table)                                                     \
    ::qvu::structs::Field{#m, ::qvu::structs::Kind::Wrapped, QVU_ENTRIES(T, m),             \
                          static_cast<uint32_t>(offsetof(T, m)), 0, &(table),               \
                          ::qvu::structs::kMissingInvalid}

// The iSCSI block's numbers and texts refuse what their fields cannot hold: a boot LUN of 70000
// stored as 4464 would boot from another disk. Its texts are one line.
QVU_TABLE(kXmlIpAddr, XML_IP_ADDR, "XML_IP_ADDR_OUTPUT", R_FIT(R_A8(ipv6.addr8)));

QVU_TABLE(kIscsiGeneral, XML_NVM_ISCSI_GENERAL_INFO, "XML_NVM_ISCSI_GENERAL_INFO_OUTPUT",
          R_FIT(R_U16(signature)), R_FIT(R_U16(version)), R_FIT(R_U32(ctrl_flags)), R_FIT(R_TXT(dhcp_vendor_id)),
          R_FIT(R_U8(link_up_delay)), R_FIT(R_U8(lun_busy_retry_count)));
QVU_TABLE(kIscsiSecondary, XML_NVM_ISCSI_SECONDARY_NIC_INFO, "XML_NVM_ISCSI_SECONDARY_NIC_INFO_OUTPUT",
          R_FIT(R_U16(ctrl_flags)), R_FIT(R_A8(mac_address)));
// The five addresses share kXmlIpAddr, which lists only ipv6.addr8, so no other member of
// XML_IP_ADDR reaches the document.
QVU_TABLE(kIscsiInitiator, XML_NVM_ISCSI_INITIATOR_INFO_V2, "XML_NVM_ISCSI_INITIATOR_INFO_V2_OUTPUT",
          R_WRAP_ONE(ip_addr, kXmlIpAddr), R_WRAP_ONE(subnet_mask, kXmlIpAddr), R_WRAP_ONE(gateway, kXmlIpAddr),
          R_WRAP_ONE(primary_dns, kXmlIpAddr), R_WRAP_ONE(secondary_dns, kXmlIpAddr), R_FIT(R_TXT(iscsi_name)),
          R_FIT(R_TXT(chap_id)), R_FIT(R_TXT(chap_password)));
// Serves both targets of the block, so a change here alters target1 and target2 alike. Without
// R_FIT a tcp_port of 65536 would wrap to 0 in its 16 bits.
QVU_TABLE(kIscsiTarget, XML_NVM_ISCSI_TARGET_INFO_V2, "XML_NVM_ISCSI_TARGET_INFO_V2_OUTPUT",
          R_FIT(R_U16(ctrl_flags)), R_FIT(R_U16(tcp_port)), R_WRAP_ONE(ip_addr, kXmlIpAddr), R_FIT(R_U16(boot_lun)),
          R_FIT(R_TXT(chap_id)), R_FIT(R_TXT(chap_password)), R_FIT(R_TXT(iscsi_name)));
}  // namespace

QVU_TABLE(kIscsiBlock, XML_NVM_ISCSI_CFG_BLOCK_V2, "XML_NVM_ISCSI_CFG_BLOCK_V2_OUTPUT",
          R_WRAP_ONE(gen, kIscsiGeneral), R_WRAP_ONE(secondary_device, kIscsiSecondary),
          R_WRAP_ONE(initiator, kIscsiInitiator), R_WRAP_ONE(target1, kIscsiTarget),
          R_WRAP_ONE(target2, kIscsiTarget), R_FIT(R_U32(crc32)));

namespace {

// So do the FCoE block's: a FIP VLAN word of 70000 stored as 4464 names another VLAN, a CHAP
// secret cut to 16 characters fails the target's login at the next boot.
QVU_TABLE(kFcbGeneral, XML_NVM_FCB_GENERAL_INFO, "XML_NVM_FCB_GENERAL_INFO_OUTPUT",
          R_FIT(R_U16(signature)), R_FIT(R_U16(version)), R_FIT(R_U32(ctrl_flags)), R_FIT(R_U8(link_up_delay)),
          R_FIT(R_U8(lun_busy_retry_count)), R_FIT(R_U8(fabric_discovery_timeout)));
QVU_TABLE(kFcbSecondary, XML_NVM_FCB_SECONDARY_NIC_INFO, "XML_NVM_FCB_SECONDARY_NIC_INFO_OUTPUT",
          R_FIT(R_U16(ctrl_flags)), R_FIT(R_A8(mac_address)));
// The CHAP names and secrets go through R_B64 here, while the iSCSI tables use R_TXT, so the same
// secret is spelt differently in the two documents.
QVU_TABLE(kFcbSecurity, XML_NVM_FCB_SECURITY_INFO, "XML_NVM_FCB_SECURITY_INFO_OUTPUT",
          R_FIT(R_U8(authentication_mode)), R_FIT(R_B64(chap_id)), R_FIT(R_B64(chap_password)),
          R_FIT(R_B64(reversed_chap_id)), R_FIT(R_B64(reversed_chap_password)));
QVU_TABLE(kFcbInitiator, XML_NVM_FCB_INITIATOR_INFO, "XML_NVM_FCB_INITIATOR_INFO_OUTPUT",
          R_FIT(R_U16(fip_vlan)), R_FIT(R_A8(node_name)), R_FIT(R_A8(port_name)), R_FIT(R_B64(symbolic_port_name)));
QVU_TABLE(kFcbTargetBlock, XML_NVM_FCB_TARGET_BLOCK, "XML_NVM_FCB_TARGET_BLOCK_OUTPUT",
          R_FIT(R_U16(ctrl_flags)), R_FIT(R_A8(port_name)), R_FIT(R_U16(boot_lun)));
// The number of entries comes from the target array itself, so lengthening the array also raises
// the number of wrappers a document must carry.
QVU_TABLE(kFcbTargets, XML_NVM_FCB_TARGET_INFO, "XML_NVM_FCB_TARGET_INFO_OUTPUT",
          R_WRAP_ALL_OR_INVALID(target, kFcbTargetBlock));
}  // namespace

// Unlike the iSCSI block's, this crc32 stands outside R_FIT and is not judged for size.
QVU_TABLE(kFcbBlock, XML_NVM_FCB_CFG_BLOCK, "XML_NVM_FCB_CFG_BLOCK_OUTPUT",
          R_WRAP_ONE(gen, kFcbGeneral), R_WRAP_ONE(secondary_device, kFcbSecondary),
          R_WRAP_ONE(security, kFcbSecurity), R_WRAP_ONE(initiator, kFcbInitiator),
          R_WRAP_ONE(targets, kFcbTargets), R_U32(crc32));  // the check word is made afresh

}  // namespace qvu::structs

using namespace qvu::structs;

int AddXmlNvmIscsiCfgBlockV2Node(xmlTextWriter* writer, const XML_NVM_ISCSI_CFG_BLOCK_V2* block) {
    return WriteRecord(writer, kIscsiBlock, block);
}
// The reader's result is handed on as it is; callers must check it before they use the block.
int ReadXmlNvmIscsiCfgBlockV2Node(xmlNode* parent, XML_NVM_ISCSI_CFG_BLOCK_V2* block) {
    return ReadRecord(parent, kIscsiBlock, block);
}
int AddXmlNvmFcbCfgBlockNode(xmlTextWriter* writer, const XML_NVM_FCB_CFG_BLOCK* block) {
    return WriteRecord(writer, kFcbBlock, block);
}
int ReadXmlNvmFcbCfgBlockNode(xmlNode* parent, XML_NVM_FCB_CFG_BLOCK* block) {
    return ReadRecord(parent, kFcbBlock, block);
}

// The check word is copied after the conversion, so nothing the conversion writes can replace it.
// It is layout 1's own word, not one computed over the V2 image. memcpy with offsetof is used
// because layout1 is a plain byte pointer that promises no alignment; it must reach at least to
// the end of crc32.
void IscsiBlockFromLayout1(const uint8_t* layout1, XML_NVM_ISCSI_CFG_BLOCK_V2& image) {
    auto* to = reinterpret_cast<uint8_t*>(&image);
    bootlayout::IscsiV1ToV2(layout1, to, bootlayout::kCarryHeader | bootlayout::kCarryAddresses);
    std::memcpy(&image.crc32, layout1 + offsetof(bootlayout::IscsiBlockV1, crc32), sizeof image.crc32);
}

// Carries the same header and address parts as the way in, but no separate copy of crc32 follows:
// the check word in layout1 is whatever the conversion leaves there. The caller owns the buffer,
// which must have room for a whole layout 1 block.
void IscsiBlockToLayout1(const XML_NVM_ISCSI_CFG_BLOCK_V2& image, uint8_t* layout1) {
    bootlayout::IscsiV2ToV1(reinterpret_cast<const uint8_t*>(&image), layout1,
                            bootlayout::kCarryHeader | bootlayout::kCarryAddresses);
}
