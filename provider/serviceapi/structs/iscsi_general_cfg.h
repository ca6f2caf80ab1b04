// The request layer's iSCSI general configuration records (requests 198, 199 and 64): scalars,
// lists of addresses and the map of open-iscsi iface files, on the model's member lists.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include <libxml/tree.h>
#include <libxml/xmlwriter.h>

#include "provider/model/storage/HxStorageRecords.h"
#include "provider/core/support/QarnStringT.h"

using XML_ISCIS_IPV6_ADDR = ISCIS_IPV6_ADDR;

// The model's iface fields with the documents' unsigned numbers, the MTU last.
typedef struct _XML_IFACE_FILE_INFO {
    QVU_IFACE_FILE_FIELDS(QVU_RECORD_FIELD, uint32_t, false, 0)
    uint32_t MTU = 0;
} XML_IFACE_FILE_INFO;

// The first ten fields, shared by the record and its older form (answers of request 198 carry a
// VLAN id of all ones).
struct XML_ISCSI_GENERAL_CFG_FIELDS {
    QVU_ISCSI_GENERAL_CFG_FIELDS(QVU_RECORD_FIELD, uint32_t)
};

typedef struct _XML_ISCSI_GENERAL_CFG_EX_INFO : XML_ISCSI_GENERAL_CFG_FIELDS {
    std::map<QarnStringT<char>, XML_IFACE_FILE_INFO> IFACES;  // by iface file name
} XML_ISCSI_GENERAL_CFG_EX_INFO;

typedef struct _XML_IFACE_VLAN_INFO {
    uint32_t VlanId = 0;
    uint32_t IfaceNum = 0;
    QarnStringT<char> SubnetMask;
    QarnStringT<char> IfaceName;
} XML_IFACE_VLAN_INFO;

// The older record: its iface map (by address) has no element form.
typedef struct _XML_ISCSI_GENERAL_CFG_INFO : XML_ISCSI_GENERAL_CFG_FIELDS {
    std::map<QarnStringT<char>, XML_IFACE_VLAN_INFO> IFACES;
} XML_ISCSI_GENERAL_CFG_INFO;

int AddISCSICfgExInfoNode(xmlTextWriter* writer, const XML_ISCSI_GENERAL_CFG_EX_INFO& record);
// 0, or 2025 at the first missing element among the record element and its six containers;
// what was read before stays in the record.
int ReadISCSICfgExInfoNode(xmlNode* parent, XML_ISCSI_GENERAL_CFG_EX_INFO& record);
// The older record, read only for its answer: its iface entries are not read.
int ReadISCSICfgInfoNode(xmlNode* parent, XML_ISCSI_GENERAL_CFG_INFO& record);
