/*
 * Declares the state behind HxPhysicalAdapter: the function handles and records it was given, the
 * ports built from them, and the firmware data. SetIdAndHandles replaces the first two and has
 * refresh rebuild the ports. The firmware fields have a lock of their own, because ports of one
 * adapter may ask for them at once.
 */
#pragma once
#include <map>
#include <vector>

#include "provider/model/adapter/HxPhysicalAdapter.h"
#include "provider/core/support/QarnSync.h"

class HxPhysicalAdapterImp : public HxQarnObjImp {
public:
    explicit HxPhysicalAdapterImp(HxPhysicalAdapter* api);
    ~HxPhysicalAdapterImp() override;
    int refresh(unsigned int mask) override;
    void PrintMemory(const char* prefix) override;

    int SetIdAndHandles(const char* id, const std::vector<unsigned int>& handles,
                        const std::vector<_HX_ADAPTER_INFO_EX>& records);
    int GetPhyPort(const char* id, VyxAutoRefCountObjPtr<HxPhysicalPort>& holder);
    int GetPhyPort(unsigned short index, VyxAutoRefCountObjPtr<HxPhysicalPort>& holder);
    // Valid indexes for GetPhyPort run from 0 to one below this count.
    unsigned GetPhyPortsCount() const { return static_cast<unsigned>(mPhysicalPorts.size()); }
    int GetVPDValue(const char* keyword, QarnStringT<char>& value);
    int GetFwVersion(std::map<eFirmwareType, QarnStringT<char>>& versions);
    int ReadFirmwareAgain();
    int GetPhyAdapterInfo(PHYSICAL_ADAPTER_R_INFO& info) const {
        info = mInfo;
        return 0;
    }
    unsigned NicType() const { return mNicType; }
    bool IsTalvenor() const;
    bool IsMarovia();
    const char* GetBackupMACAddress();

    QarnStringT<char> mId;

private:
    void DeletePorts();
    unsigned GetKV2PortNum(unsigned functionNo, const _HX_QARN_ADAPTER_INFO_EX& extended) const;
    void InitPhyAdapterInfo(const _HX_ADAPTER_INFO_EX& record, const _HX_QARN_ADAPTER_INFO_EX* extended);
    // Callers hold mFwLock: two ports of one adapter may ask at once.
    int InitFirmwareInfo();
    int GetExtVPD(unsigned handle);
    bool ReadVPDFromRecord(const char* keyword, QarnStringT<char>& value) const;
    const uint8_t* BackupMacBytes() const;

    // 0 until refresh has walked at least one record.
    unsigned mNicType = 0;
    // Parallel to mRecords: the same index means the same PCI function.
    std::vector<unsigned int> mHandles;
    std::vector<_HX_ADAPTER_INFO_EX> mRecords;
    // Owned here and freed by DeletePorts; refresh replaces the objects.
    std::vector<HxPhysicalPort*> mPhysicalPorts;
    // Filled from the first record during refresh.
    PHYSICAL_ADAPTER_R_INFO mInfo;
    CCriticalSection mFwLock;
    bool mFwLoaded = false;
    HX_FW_INFO mFw;
    HX_FW_INFO_Q472 mFwQ472;
    HX_FW_INFO_Q293 mFwQ293;
    std::vector<uint8_t> mExtVpd;
    QarnStringT<char> mBackupMac;
};
