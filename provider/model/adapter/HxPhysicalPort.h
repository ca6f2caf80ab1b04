#pragma once
// One physical port of an adapter: the PCI functions that share one port number. Every library
// call of a port uses the handle of its first function.
#include <vector>

#include "provider/model/adapter/HxModelRecords.h"
#include "provider/model/adapter/HxQarnObj.h"
#include "provider/core/support/QarnStringT.h"
#include "provider/model/adapter/VyxAutoRefCountObjPtr.h"
#include "hxapi.h"

class HxFunction;

class HxPhysicalPort : public HxQarnObj {
public:
    HxPhysicalPort();
    const char* GetId();
    int SetIdAndHandles(const char* id, const std::vector<unsigned int>& handles, unsigned int portNumber,
                        const std::vector<_HX_ADAPTER_INFO_EX>& records,
                        const std::vector<_HX_QARN_ADAPTER_INFO_EX>& extended);
    int GetFunction(const char* id, VyxAutoRefCountObjPtr<HxFunction>& holder);
    int GetFunction(unsigned short index, VyxAutoRefCountObjPtr<HxFunction>& holder);
    unsigned GetFunctionCount();
    int GetPhyPortInfo(PHYSICAL_PORT_R_INFO& info);
    int GetPhyPortTransceiverInfo(PHYSICAL_PORT_TRANSCEIVER_INFO& info);
    int GetPhyPortStatsInfo(PHYSICAL_PORT_STATS_R_INFO& info);
    int GetPhyPortDCBXInfo(PHYSICAL_PORT_DCBX_INFO& info);
    int GetPhyPortLLDPInfo(PHYSICAL_PORT_LLDP_INFO& info);
    int GetPhyPortCurrentDCBXConfig(PHYSICAL_PORT_DCBX_CFG_PARAMS& cfg);
    int GetPhyPortCurrentLLDPConfig(PHYSICAL_PORT_LLDP_CFG_PARAMS& cfg);
    int GetPhyPortDCBXConfig(PHYSICAL_PORT_DCBX_CFG_PARAMS& cfg);
    int SetPhyPortDCBXConfig(const PHYSICAL_PORT_DCBX_CFG_PARAMS& cfg, bool flag);
    int GetPhyPortLLDPConfig(PHYSICAL_PORT_LLDP_CFG_PARAMS& cfg);
    int SetPhyPortLLDPConfig(const PHYSICAL_PORT_LLDP_CFG_PARAMS& cfg, bool flag);
    int GetBootCfgInfo(XRB_BOOT_CFG_INFO& cfg);
    int SetBootCfgInfo(const XRB_BOOT_CFG_INFO& cfg);
};

// Text of the LLDP neighbour's Chassis ID and Port ID TLVs (65-word library buffers).
QarnStringT<char> GetRemoteChassisID(const unsigned int* tlv);
QarnStringT<char> GetRemotePortID(const unsigned int* tlv);
