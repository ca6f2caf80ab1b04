/*
 * Carries what was learned about logical units, iSCSI negotiation and FCoE devices, ports and
 * targets as plain values without methods. The default member initialisers define the unfilled
 * state: some numbers start at all ones, where 0 could pass for a reading, and others start at 0.
 * A LUN record owns its volumes and sessions, so copying the record copies both lists.
 */
#pragma once
// The storage model's plain result records, apart from its classes: the request layer builds its
// own records on these, so a field is declared once for both.
#include <cstdint>
#include <list>
#include <vector>

#include "QarnStringT.h"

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
    // Starts at all ones instead of 0, so test for that before calculating with it.
    uint64_t Capacity = ~0ull;
    QarnStringT<char> VendorID;
    QarnStringT<char> ProductID;
    QarnStringT<char> ProductRevision;
    QarnStringT<char> DeviceName;
    // Starts at 0, unlike the FCoE records below, which start at 1; a default-built LUN record is
    // not marked valid.
    uint32_t valid = 0;
    std::vector<VOLUME_R_INFO> Volumes;
    std::list<LUN_SESSION> Sessions;
};

// These starting values are not the protocol's own defaults: iSCSI takes InitialR2T and
// ImmediateData as yes unless negotiated otherwise.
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
    // All ones keeps an untouched timeout distinct from a timeout of 0.
    uint32_t LinkDownTimeout = 0xFFFFFFFF;
    uint32_t PortDownTimeout = 0xFFFFFFFF;
};

// FC host counters; all ones where the host does not count it.
struct _FCOE_HBA_STATISTICS {
    // The ull suffix matters: ~0u would widen to 0x00000000FFFFFFFF and miss the all-ones mark.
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
// Ten lines of three counters give 30 * 8 = 240 bytes; adding a counter stops the build until this
// number follows.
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
    // 0xFFFF lies outside the 12-bit VLAN range, so it cannot be taken for a real VLAN.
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
    // The target number below starts at 0, which is a legal number, so this all-ones bus number is
    // what shows a missing SCSI address.
    uint32_t SCSIBusNumber = 0xFFFFFFFF;
    uint32_t SCSITargetNumber = 0;
    uint32_t Reserved = 3;
    uint32_t valid = 1;
};
