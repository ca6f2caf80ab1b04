#pragma once
// The FCoE side of the storage model: an FCoE device per offload function, tied to the Linux FC
// host the FCoE driver made for it; its VN ports (the physical N_Port, then its NPIV ports); the
// remote FC targets each port sees; their logical units. Built from the FC transport class in
// sysfs, SCSI inquiry data and the management library.
#include <cstdint>
#include <list>

#include "provider/model/storage/HxStorage.h"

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
