#pragma once
// The storage model's plain result records, apart from its classes: the request layer builds its
// own records on these, so a field is declared once for both.
#include <cstdint>
#include <list>
#include <map>
#include <vector>

#include "provider/core/support/QarnStringT.h"

struct LUN_SESSION {
    uint64_t SessionId = 0;
    uint64_t SessionId2 = 0;
};

struct VOLUME_R_INFO {
    QarnStringT<char> VolumeName;
    QarnStringT<char> MountPaths;
    uint32_t PhysicalDrive = 0;
};

struct LUN_R_INFO {
    uint32_t SCSIUnitNumber = 0;
    uint32_t DeviceType = 10;
    uint64_t Capacity = ~0ull;
    QarnStringT<char> VendorID;
    QarnStringT<char> ProductID;
    QarnStringT<char> ProductRevision;
    QarnStringT<char> DeviceName;
    uint32_t valid = 0;
    std::vector<VOLUME_R_INFO> Volumes;
    std::list<LUN_SESSION> Sessions;
    // The host program that was not there to start when the values above were read (sg_inq, whose
    // want leaves the inquiry unread, or sg_readcap, the capacity): those values are unknown, not
    // what they hold. Empty when every program it needed was there.
    QarnStringT<char> MissingProgram;
};

struct ISCSI_NEGOTIATION_R_INFO {
    bool InitialR2T = false;
    bool ImmediateData = false;
    bool DataSequenceInOrder = false;
    bool DataPDUInOrder = false;
    uint32_t MaxOutstandingR2T = 0;
    uint32_t FirstBurstLength = 0;
    uint32_t MaxBurstLength = 0;
    uint32_t ErrorRecoveryLevel = 0;
    uint32_t DefaultTimeToWait = 0;
    uint32_t DefaultTimeToRetain = 0;
    uint32_t MaxConnections = 0;
};

// ---- iSCSI iface files and general configuration ----

// Declares one field of a member list: type, name, default.
#define QVU_RECORD_FIELD(type, name, init) type name = init;

// One entry of a device's iface-file list: file name and VLAN id, both text.
typedef struct _HX_ISCSI_IFACE_INFO {
    QarnStringT<char> iFaceFile;
    QarnStringT<char> vlanId;  // left empty by the device
} HX_ISCSI_IFACE_INFO_R;

inline constexpr uint32_t kNoPrefixLength = 0xFFFFFFFFu;

struct ISCIS_IPV6_ADDR {
    QarnStringT<char> address;
    uint32_t prefixlen = kNoPrefixLength;
};

// The eleven fields of an iface file's configuration that the model's record and the documents'
// record hold in the same order; each adds the MTU in its own place. The model holds the VLAN id,
// iface number and prefix length signed, -1 for none, and a fresh record is an IPv4 iface with
// none of them; the documents hold them unsigned, and their fresh entry is zero but for the
// prefix length, which is all ones for none in both.
#define QVU_IFACE_FILE_FIELDS(FIELD, Number, freshIsIPv4, freshNumber) \
    FIELD(uint32_t, IPCategory, 0) /* 0 no address, 1 DHCP, 2 static */ \
    FIELD(bool, isIPv4, freshIsIPv4)                                    \
    FIELD(Number, VLAN_ID, freshNumber)                                 \
    FIELD(Number, IFACE_NUM, freshNumber)                               \
    FIELD(QarnStringT<char>, InitiatorName, {})                         \
    FIELD(QarnStringT<char>, IPv4Address, {})                           \
    FIELD(QarnStringT<char>, IPv4SubnetMask, {})                        \
    FIELD(QarnStringT<char>, DefaultGateway, {})                        \
    FIELD(QarnStringT<char>, IPv6Address, {})                           \
    FIELD(Number, prefixlen, static_cast<Number>(-1))                   \
    FIELD(uint32_t, ModifiedState, 0) /* 1 update, 2 create, 3 delete, other: unchanged */

// One open-iscsi iface as configuration.
struct IFACE_FILE_INFO {
    uint32_t MTU = 0xFFFFFFFF;  // unknown, or not to be changed
    QVU_IFACE_FILE_FIELDS(QVU_RECORD_FIELD, int32_t, true, -1)
};

// The general configuration's scalars and address lists, shared by the model's record and the
// documents' records; the model holds the VLAN id signed (-1 for none), the documents unsigned.
#define QVU_ISCSI_GENERAL_CFG_FIELDS(FIELD, VlanNumber)           \
    FIELD(uint32_t, MTU, 0)                                       \
    FIELD(VlanNumber, VLANID, 0)                                  \
    FIELD(bool, ProcessRouterAdvertisements, false)               \
    FIELD(bool, IPv4EnableDHCP, false)                            \
    FIELD(bool, IPv6EnableDHCP, false)                            \
    FIELD(std::vector<QarnStringT<char>>, IPv4Addresses, {})      \
    FIELD(std::vector<QarnStringT<char>>, IPv4DefaultGateways, {}) \
    FIELD(std::vector<QarnStringT<char>>, IPv4SubnetMasks, {})    \
    FIELD(std::vector<ISCIS_IPV6_ADDR>, IPv6Addresses, {})        \
    FIELD(std::vector<ISCIS_IPV6_ADDR>, IPv6Gateways, {})

struct ISCSI_GENERAL_CFG_EX_INFO {
    QVU_ISCSI_GENERAL_CFG_FIELDS(QVU_RECORD_FIELD, int32_t)
    std::map<QarnStringT<char>, IFACE_FILE_INFO> IFACES;  // by iface file name
};

// ---- FCoE ----

// The device identity that GetFCoEInfo answers.
struct FCOE_R_INFO {
    QarnStringT<char> Id;
    QarnStringT<char> Description;
    QarnStringT<char> Title;
    QarnStringT<char> DriverVersion;
    QarnStringT<char> DriverDate;
    QarnStringT<char> DriverName;
    uint8_t DriverLoaded = 0;
    QarnStringT<char> MACAddress;
    uint32_t MTU = 0;
    uint8_t Wwnn[8] = {};
    uint8_t Wwpn[8] = {};
    uint8_t FCFSelectionMethod = 0;
    QarnStringT<char> FriendlyName;
    uint8_t HBAInfoRead = 0;
    uint16_t VLANID = 0;
    uint32_t valid = 1;
};

struct FCOE_GENERAL_CFG_INFO {
    uint32_t LinkDownTimeout = 0xFFFFFFFF;
    uint32_t PortDownTimeout = 0xFFFFFFFF;
};

// FC host counters; all ones where the host does not count it.
struct _FCOE_HBA_STATISTICS {
    uint64_t RxFCoEFrames = ~0ull, RxFCoEBytes = ~0ull, RxFCPFrames = ~0ull;
    uint64_t TxFCoEFrames = ~0ull, TxFCoEBytes = ~0ull, TxFCPFrames = ~0ull;
    uint64_t FCoEDropedFrames = ~0ull, SequencesDropped = ~0ull, FCCRCErrorFrames = ~0ull;
    uint64_t WrongFCoEVersionFrames = ~0ull, EOFAFrames = ~0ull, MissingFrames = ~0ull;
    uint64_t SequenceTimeouts = ~0ull, ReadRequests = ~0ull, WriteRequests = ~0ull;
    uint64_t ControlRequests = ~0ull, ReadMegabytes = ~0ull, WriteMegabytes = ~0ull;
    uint64_t FIPVlanNegotiations = ~0ull, FIPFabricDiscoveries = ~0ull, FLOGICount = ~0ull;
    uint64_t FDISCCount = ~0ull, ULPTOVExpirations = ~0ull, RECExpirations = ~0ull;
    uint64_t ABTSCount = ~0ull, SRRCount = ~0ull, ResetLUNCount = ~0ull;
    uint64_t ResetTargetCount = ~0ull, SessionLevelRecoveryCount = ~0ull, LinkFailures = ~0ull;
};
static_assert(sizeof(_FCOE_HBA_STATISTICS) == 30 * 8, "thirty counters");

struct VNPORT_R_INFO {
    uint8_t Wwpn[8] = {};
    uint8_t Wwnn[8] = {};
    uint8_t ParentWwpn[8] = {};
    uint8_t NPIVTag[16] = {};
    uint8_t FPMAMacAddress[6] = {};
    uint8_t FabricName[8] = {};
    uint8_t FCFMacAddress[6] = {};
    uint8_t FCFNodeWWN[8] = {};
    uint8_t FCFPortWWN[8] = {};
    uint32_t PortFCID = 0;
    uint32_t FCMap = 0;
    uint16_t FabricVLAN = 0xFFFF;
    uint8_t FabricPriority = 0xFF;
    uint8_t PortType = 0;  // 0 physical N_Port, 1 NPIV virtual port
    uint32_t LinkKeepaliveInterval = 0xFFFFFFFF;
    uint64_t Speed = ~0ull;  // Mbit/s; all ones when not readable
    uint32_t valid = 1;
};

struct _FCOE_TARGET_R_INFO {
    uint8_t WWPN[8] = {};
    uint8_t WWNN[8] = {};
    uint32_t FCID = 0;
    uint32_t SCSIBusNumber = 0xFFFFFFFF;
    uint32_t SCSITargetNumber = 0;
    uint32_t Reserved = 3;
    uint32_t valid = 1;
};
