#pragma once
// The root of the adapter model: one per process, created with the whole tree by GetHxHost.
// Every user holds a reference on the host for as long as it holds any other model object.
#include <vector>

#include "HxQarnObj.h"
#include "HxUtilityTypes.h"
#include "QarnStringT.h"
#include "VyxAutoRefCountObjPtr.h"

class HxPhysicalAdapter;
class HxMgmtApi;
class HxISCSITarget;

enum eOSType { OS_TYPE_UNKNOWN = 0, OS_TYPE_LINUX = 1 };
enum ePlatform { PLATFORM_OTHER = 0, PLATFORM_X86_64 = 1, PLATFORM_IA_64 = 2, PLATFORM_PPC64 = 3 };

class HxHost : public HxQarnObj {
public:
    HxHost();
    int refresh(unsigned int mask) override;
    virtual int refreshISCSIDevice();

    unsigned GetPhyAdaptersCount();
    int GetPhyAdapter(unsigned short index, VyxAutoRefCountObjPtr<HxPhysicalAdapter>& holder);
    int GetPhyAdapter(const char* id, VyxAutoRefCountObjPtr<HxPhysicalAdapter>& holder);
    int GetPhyAdapterFromMACAddress(const char* text, VyxAutoRefCountObjPtr<HxPhysicalAdapter>& holder);
    int GetMgmtApi(VyxAutoRefCountObjPtr<HxMgmtApi>& holder);
    QarnStringT<char> GetMgmtDevId();
    int getSystemGUID(QarnStringT<char>& text);
    int getOSVersion(QarnStringT<char>& text);
    int getOSType(eOSType& type);
    int getPlatformType(ePlatform& platform);

    // The host's iSCSI target list (read from the open-iscsi node database).
    int EnumISCSITargets(bool force);
    int refreshISCSITargets();
    int ClearISCSITargetList();
    int GetISCSITarget(const char* id, VyxAutoRefCountObjPtr<HxISCSITarget>& holder);
    int GetISCSITarget(unsigned short index, VyxAutoRefCountObjPtr<HxISCSITarget>& holder);
    unsigned GetISCSITargetsCount();
};

// Rebuilds the process-wide PnP-id handle map; set by the module that owns the map, called when
// the host is created with a usable library and at each of its refreshes.
extern void (*g_pfnPnpHandleMapReInit)();

// The process's host with one reference held; empty when the singleton lock cannot be taken.
VyxAutoRefCountObjPtr<HxHost> GetHxHost();
void DestroyHxHost();
