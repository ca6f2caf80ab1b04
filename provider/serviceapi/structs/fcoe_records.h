// The request layer's FCoE records: a device, its FC host counters, its VN ports and the remote
// targets a VN port sees. Plain values: only the element forms are fixed. A target's logical
// units travel in the iSCSI LUN record (iscsi_records.h), written without its version word.
#pragma once

#include <cstdint>
#include <vector>

#include "QarnStringT.h"
#include "iscsi_records.h"

typedef struct XML_FCOE_R_INFO {
    QarnStringT<char> Id;
    QarnStringT<char> InstanceId;
    QarnStringT<char> Description;
    QarnStringT<char> Title;
    QarnStringT<char> DriverVersion;
    QarnStringT<char> DriverDate;
    QarnStringT<char> DriverName;
    bool DriverLoaded = false;
    QarnStringT<char> MACAddress;
    uint8_t Wwnn[8] = {};
    uint8_t Wwpn[8] = {};
    uint32_t MTU = 0;
    uint8_t FCFSelectionMethod = 0;
    QarnStringT<char> FriendlyName;  // carried as base64 of its bytes
    uint32_t VLANID = 0;
    uint32_t valid = 0;
} XML_FCOE_R_INFO;

typedef struct _XML_FCOE_HBA_STATISTICS {
    QarnStringT<char> Id;
    uint64_t RxFCoEFrames = 0, RxFCoEBytes = 0, RxFCPFrames = 0;
    uint64_t TxFCoEFrames = 0, TxFCoEBytes = 0, TxFCPFrames = 0;
    uint64_t FCoEDropedFrames = 0, SequencesDropped = 0, FCCRCErrorFrames = 0;
    uint64_t WrongFCoEVersionFrames = 0, EOFAFrames = 0, MissingFrames = 0;
    uint64_t SequenceTimeouts = 0, ReadRequests = 0, WriteRequests = 0;
    uint64_t ControlRequests = 0, ReadMegabytes = 0, WriteMegabytes = 0;
    uint64_t FIPVlanNegotiations = 0, FIPFabricDiscoveries = 0, FLOGICount = 0;
    uint64_t FDISCCount = 0, ULPTOVExpirations = 0, RECExpirations = 0;
    uint64_t ABTSCount = 0, SRRCount = 0, ResetLUNCount = 0;
    uint64_t ResetTargetCount = 0, SessionLevelRecoveryCount = 0, LinkFailures = 0;
} XML_FCOE_HBA_STATISTICS;

typedef struct _XML_VNPORT_R_INFO {
    QarnStringT<char> Id;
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
    uint16_t FabricVLAN = 0;
    uint8_t FabricPriority = 0;
    uint8_t PortType = 0;
    uint32_t LinkKeepaliveInterval = 0;
    uint64_t Speed = 0;
    uint32_t valid = 0;
} XML_VNPORT_R_INFO;

// Port name first and in capitals, unlike the device and VN-port records.
typedef struct _XML_FCOE_TARGET_R_INFO {
    QarnStringT<char> Id;
    uint8_t WWPN[8] = {};
    uint8_t WWNN[8] = {};
    uint32_t FCID = 0;
    uint32_t SCSIBusNumber = 0;
    uint32_t SCSITargetNumber = 0;
    uint32_t valid = 0;
} XML_FCOE_TARGET_R_INFO;
