#pragma once
// One physical network adapter: the PCI functions of one PCI bus and device number, split into
// physical ports. Answers its identification record, firmware versions, VPD keywords, backup MAC
// address and whether it is one of the maker's families or was made for the OEM vendor.
#include <map>
#include <vector>

#include "provider/model/adapter/HxModelRecords.h"
#include "provider/model/adapter/HxQarnObj.h"
#include "provider/core/support/QarnStringT.h"
#include "provider/model/adapter/VyxAutoRefCountObjPtr.h"
#include "hxapi.h"

class HxPhysicalPort;

class HxPhysicalAdapter : public HxQarnObj {
public:
    HxPhysicalAdapter();
    const char* GetId();
    int SetIdAndHandles(const char* id, const std::vector<unsigned int>& handles,
                        const std::vector<_HX_ADAPTER_INFO_EX>& records);
    int GetPhyPort(const char* id, VyxAutoRefCountObjPtr<HxPhysicalPort>& holder);
    int GetPhyPort(unsigned short index, VyxAutoRefCountObjPtr<HxPhysicalPort>& holder);
    unsigned GetPhyPortsCount();
    int GetVPDValue(const char* keyword, QarnStringT<char>& value);
    int GetFwVersion(std::map<eFirmwareType, QarnStringT<char>>& versions);
    // The firmware records (versions, VPD) read again from the adapter at their next use: after
    // an installation wrote one of the NIC's images, which changes nothing else the model holds.
    int ReadFirmwareAgain();
    int GetPhyAdapterInfo(PHYSICAL_ADAPTER_R_INFO& info);
    unsigned NicType();
    bool IsTalvenor();
    bool IsMarovia();
    const char* GetBackupMACAddress();
};

// Chip and revision text of an adapter record (with its extended record when there is one).
QarnStringT<char> GetASICVer(const _HX_ADAPTER_INFO_EX& record, const _HX_QARN_ADAPTER_INFO_EX* extended);

// PCI vendor ID of the OEM vendor that some adapters are made for.
constexpr uint32_t kMaroviaPciVendorId = 0xF1B7;
