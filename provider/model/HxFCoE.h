#pragma once
// The FCoE side of the storage model: an FCoE device per offload function, tied to the Linux FC
// host the FCoE driver made for it; its VN ports (the physical N_Port, then its NPIV ports); the
// remote FC targets each port sees; their logical units. Built from the FC transport class in
// sysfs, SCSI inquiry data and the management library.
#include <cstdint>
#include <list>

#include "HxStorage.h"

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

class HxFCoELun : public HxQarnObj {
public:
    HxFCoELun(const QarnStringT<char>& hostName, const uint8_t vnPortWwpn[8], const uint8_t targetWwpn[8],
              const HCTL_INFO& hctl);
    const char* GetId();
    int GetFCoELunInfo(LUN_R_INFO& info);
    int PerformInquiry();
    int PerformReadCapacity();
};

class HxFCoETarget : public HxQarnObj {
public:
    HxFCoETarget(const QarnStringT<char>& hostName, const uint8_t vnPortWwpn[8], const _FCOE_TARGET_R_INFO& info,
                 const std::list<HCTL_INFO>& hctls);
    const char* GetId();
    int GetFCoETargetInfo(_FCOE_TARGET_R_INFO& info);
    unsigned GetFCoELunCount();
    int GetFCoELun(unsigned short index, VyxAutoRefCountObjPtr<HxFCoELun>& holder);
    int GetFCoELun(const char* id, VyxAutoRefCountObjPtr<HxFCoELun>& holder);
};

class HxVNPort : public HxQarnObj {
public:
    // `remotePorts`: the FC host's remote-port directory names, the FCF left out.
    HxVNPort(const QarnStringT<char>& hostName, unsigned hostNumber, const VNPORT_R_INFO& info,
             const std::list<QarnStringT<char>>& remotePorts);
    // The facade calls, this one included, hold the port's lock.
    int refresh(unsigned int mask) override;
    const char* GetId();
    int GetVNPortInfo(VNPORT_R_INFO& info);
    int GetPortState(unsigned& online);
    unsigned GetFCoETargetsCount(bool enumerate);
    int GetFCoETarget(unsigned short index, VyxAutoRefCountObjPtr<HxFCoETarget>& holder, bool enumerate);
    int GetFCoETarget(const char* id, VyxAutoRefCountObjPtr<HxFCoETarget>& holder, bool enumerate);
    int EnumerateTargets();
};

class HxFCoEDevice : public HxQarnObj {
public:
    HxFCoEDevice();
    int SetIdAndHandle(const char* id, unsigned int fcoeHandle, const char* mac);
    // The facade calls, this one included, hold the device's lock (devices before their ports).
    int refresh(unsigned int mask) override;
    const char* GetId();
    const char* GetMac();
    int GetFCoEInfo(FCOE_R_INFO& info);
    int GetHBAStatistics(_FCOE_HBA_STATISTICS& stats);
    int GetGeneralCfgInfo(FCOE_GENERAL_CFG_INFO& info);
    int SetGeneralCfgInfo(const FCOE_GENERAL_CFG_INFO& info, bool persist);
    unsigned GetVNPortCount();
    int GetVNPort(unsigned short index, VyxAutoRefCountObjPtr<HxVNPort>& holder);
    // A port id, or the id of an FC target or FCoE LUN the port sees.
    int GetVNPort(const char* id, VyxAutoRefCountObjPtr<HxVNPort>& holder);
    int IsVirtualPortExist(const uint8_t* wwpn, bool& exists);
    int CreateVirtualPort(const uint8_t wwnn[8], const uint8_t wwpn[8], const char* name, const char* tag);
    int RemoveVirtualPort(const uint8_t wwpn[8]);
    int GetBootCfgInfo(FCOE_BOOT_CFG_INFO& info);
    // The block read again from the library first, as for the iSCSI device.
    int ReadBootCfgInfo(FCOE_BOOT_CFG_INFO& info);
    int SetBootCfgInfo(const FCOE_BOOT_CFG_INFO& info);
};
