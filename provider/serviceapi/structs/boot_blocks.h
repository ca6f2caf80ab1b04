// The adapters' iSCSI and FCoE boot configuration blocks: the byte layouts the boot code reads
// from NVRAM (integers little-endian, after the per-word byte reversal of the adapters that
// need it), their element forms, the version-1 iSCSI layout's correspondence and the CRC word.
#pragma once

#include <cstddef>
#include <cstdint>

#include <libxml/tree.h>
#include <libxml/xmlwriter.h>

#include "src/common/bootblock/iscsi_boot_layout.h"

// The iSCSI block's element forms are its layout's own structures.
typedef bootlayout::IscsiAddress XML_IP_ADDR;
typedef bootlayout::IscsiGeneral XML_NVM_ISCSI_GENERAL_INFO;
typedef bootlayout::IscsiSecondaryNic XML_NVM_ISCSI_SECONDARY_NIC_INFO;
typedef bootlayout::IscsiInitiatorV2 XML_NVM_ISCSI_INITIATOR_INFO_V2;
typedef bootlayout::IscsiTargetV2 XML_NVM_ISCSI_TARGET_INFO_V2;
typedef bootlayout::IscsiBlockV2 XML_NVM_ISCSI_CFG_BLOCK_V2;

#pragma pack(push, 1)

typedef struct _XML_NVM_FCB_GENERAL_INFO {
    uint16_t signature;
    uint16_t version;
    uint32_t ctrl_flags;
    uint8_t link_up_delay;
    uint8_t lun_busy_retry_count;
    uint8_t fabric_discovery_timeout;
    uint8_t reserved[117];
} XML_NVM_FCB_GENERAL_INFO;

typedef struct _XML_NVM_FCB_SECONDARY_NIC_INFO {
    uint16_t ctrl_flags;
    uint8_t mac_address[6];
    uint8_t reserved[24];
} XML_NVM_FCB_SECONDARY_NIC_INFO;

typedef struct _XML_NVM_FCB_SECURITY_INFO {
    uint8_t authentication_mode;
    char chap_id[129];
    char chap_password[17];
    char reversed_chap_id[129];
    char reversed_chap_password[17];
    uint8_t reserved[59];
} XML_NVM_FCB_SECURITY_INFO;

typedef struct _XML_NVM_FCB_INITIATOR_INFO {
    uint16_t fip_vlan;
    uint8_t node_name[8];
    uint8_t port_name[8];
    char symbolic_port_name[129];
    uint8_t reserved[109];
} XML_NVM_FCB_INITIATOR_INFO;

typedef struct _XML_NVM_FCB_TARGET_BLOCK {
    uint16_t ctrl_flags;
    uint8_t port_name[8];
    uint16_t boot_lun;
    uint8_t reserved[4];
} XML_NVM_FCB_TARGET_BLOCK;

typedef struct _XML_NVM_FCB_TARGET_INFO {
    XML_NVM_FCB_TARGET_BLOCK target[8];
} XML_NVM_FCB_TARGET_INFO;

typedef struct _XML_NVM_FCB_CFG_BLOCK {
    XML_NVM_FCB_GENERAL_INFO gen;
    XML_NVM_FCB_SECONDARY_NIC_INFO secondary_device;
    XML_NVM_FCB_SECURITY_INFO security;
    XML_NVM_FCB_INITIATOR_INFO initiator;
    XML_NVM_FCB_TARGET_INFO targets;
    uint8_t reserved[124];
    uint32_t crc32;
} XML_NVM_FCB_CFG_BLOCK;

#pragma pack(pop)

static_assert(sizeof(XML_IP_ADDR) == 16);
static_assert(sizeof(XML_NVM_ISCSI_GENERAL_INFO) == 128);
static_assert(sizeof(XML_NVM_ISCSI_SECONDARY_NIC_INFO) == 40);
static_assert(sizeof(XML_NVM_ISCSI_INITIATOR_INFO_V2) == 536);
static_assert(offsetof(XML_NVM_ISCSI_INITIATOR_INFO_V2, iscsi_name) == 80);
static_assert(offsetof(XML_NVM_ISCSI_INITIATOR_INFO_V2, chap_password) == 338);
static_assert(sizeof(XML_NVM_ISCSI_TARGET_INFO_V2) == 576);
static_assert(offsetof(XML_NVM_ISCSI_TARGET_INFO_V2, boot_lun) == 20);
static_assert(offsetof(XML_NVM_ISCSI_TARGET_INFO_V2, iscsi_name) == 168);
static_assert(offsetof(XML_NVM_ISCSI_CFG_BLOCK_V2, initiator) == 168);
static_assert(offsetof(XML_NVM_ISCSI_CFG_BLOCK_V2, target1) == 704);
static_assert(offsetof(XML_NVM_ISCSI_CFG_BLOCK_V2, target2) == 1280);
static_assert(offsetof(XML_NVM_ISCSI_CFG_BLOCK_V2, crc32) == 2044);
static_assert(sizeof(XML_NVM_ISCSI_CFG_BLOCK_V2) == 2048);
static_assert(sizeof(XML_NVM_FCB_GENERAL_INFO) == 128);
static_assert(sizeof(XML_NVM_FCB_SECONDARY_NIC_INFO) == 32);
static_assert(sizeof(XML_NVM_FCB_SECURITY_INFO) == 352);
static_assert(offsetof(XML_NVM_FCB_SECURITY_INFO, reversed_chap_password) == 276);
static_assert(sizeof(XML_NVM_FCB_INITIATOR_INFO) == 256);
static_assert(sizeof(XML_NVM_FCB_TARGET_BLOCK) == 16);
static_assert(offsetof(XML_NVM_FCB_CFG_BLOCK, security) == 160);
static_assert(offsetof(XML_NVM_FCB_CFG_BLOCK, initiator) == 512);
static_assert(offsetof(XML_NVM_FCB_CFG_BLOCK, targets) == 768);
static_assert(offsetof(XML_NVM_FCB_CFG_BLOCK, crc32) == 1020);
static_assert(sizeof(XML_NVM_FCB_CFG_BLOCK) == 1024);

inline constexpr uint16_t kIscsiLayout2 = bootlayout::kIscsiVersion2;
inline constexpr uint16_t kIscsiLayout1 = bootlayout::kIscsiVersion1;
inline constexpr uint32_t kIscsiLayout1Size = bootlayout::kIscsiV1Bytes;

// Writers answer 0 or 2005; readers 0, 2025 for a missing element (2042 for a missing FCoE
// target entry: the entries before it stay read).
int AddXmlNvmIscsiCfgBlockV2Node(xmlTextWriter* writer, const XML_NVM_ISCSI_CFG_BLOCK_V2* block);
int ReadXmlNvmIscsiCfgBlockV2Node(xmlNode* parent, XML_NVM_ISCSI_CFG_BLOCK_V2* block);
int AddXmlNvmFcbCfgBlockNode(xmlTextWriter* writer, const XML_NVM_FCB_CFG_BLOCK* block);
int ReadXmlNvmFcbCfgBlockNode(xmlNode* parent, XML_NVM_FCB_CFG_BLOCK* block);

// The layout-1 block (1024 bytes) into a cleared layout-2 image, its signature, version and CRC
// word as they are, and back into a cleared layout-1 block; bytes that layout 1 does not hold
// stay zero.
void IscsiBlockFromLayout1(const uint8_t* layout1, XML_NVM_ISCSI_CFG_BLOCK_V2& image);
void IscsiBlockToLayout1(const XML_NVM_ISCSI_CFG_BLOCK_V2& image, uint8_t* layout1);
