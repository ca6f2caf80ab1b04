// The request layer's iSCSI general configuration records (requests 198, 199 and 64): scalars,
// lists of addresses and the map of open-iscsi iface files, with list containers that the
// readers require.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include <libxml/tree.h>
#include <libxml/xmlwriter.h>

#include "QarnStringT.h"

inline constexpr uint32_t kNoPrefixLength = 0xFFFFFFFFu;

typedef struct _XML_ISCIS_IPV6_ADDR {
    QarnStringT<char> address;
    uint32_t prefixlen = kNoPrefixLength;
} XML_ISCIS_IPV6_ADDR;

typedef struct _XML_IFACE_FILE_INFO {
    uint32_t IPCategory = 0;  // 0 no address, 1 DHCP, 2 static
    bool isIPv4 = false;
    uint32_t VLAN_ID = 0;
    uint32_t IFACE_NUM = 0;
    QarnStringT<char> InitiatorName;
    QarnStringT<char> IPv4Address;
    QarnStringT<char> IPv4SubnetMask;
    QarnStringT<char> DefaultGateway;
    QarnStringT<char> IPv6Address;
    uint32_t prefixlen = kNoPrefixLength;
    uint32_t ModifiedState = 0;  // request 199: 1 update, 2 create, 3 delete
    uint32_t MTU = 0;
} XML_IFACE_FILE_INFO;

// The first ten fields, shared by the record and its older form.
struct XML_ISCSI_GENERAL_CFG_FIELDS {
    uint32_t MTU = 0;
    uint32_t VLANID = 0;  // answers of request 198 carry all ones
    bool ProcessRouterAdvertisements = false;
    bool IPv4EnableDHCP = false;
    bool IPv6EnableDHCP = false;
    std::vector<QarnStringT<char>> IPv4Addresses;
    std::vector<QarnStringT<char>> IPv4DefaultGateways;
    std::vector<QarnStringT<char>> IPv4SubnetMasks;
    std::vector<XML_ISCIS_IPV6_ADDR> IPv6Addresses;
    std::vector<XML_ISCIS_IPV6_ADDR> IPv6Gateways;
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
