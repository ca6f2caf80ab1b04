#pragma once
// The root of the adapter model: one per process, created with the whole tree by GetHxHost.
// Every user holds a reference on the host for as long as it holds any other model object, but a
// long job working outside the model gate (a self test, a firmware installation, a configuration),
// which holds the build its objects belong to instead (HoldAdapters).
#include <memory>
#include <vector>

#include "provider/model/adapter/HxQarnObj.h"
#include "provider/model/system/HxUtilityTypes.h"
#include "provider/core/support/QarnStringT.h"
#include "provider/model/adapter/VyxAutoRefCountObjPtr.h"

class HxPhysicalAdapter;
class HxMgmtApi;
class HxISCSITarget;
struct PORTAL_R_INFO;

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
    // The current build of the adapter tree, held: its adapters, ports, functions and their
    // devices stay alive while the handle lives, through any rebuild, which publishes a new build
    // beside it. Taken under the model gate by a long job that then works on the hardware outside
    // the gate (a self test, a firmware installation, a configuration job), so that no rebuild
    // waits for it nor reads stale for its sake.
    std::shared_ptr<const void> HoldAdapters();
    // Whether `held` is still the current build: false once a rebuild replaced it.
    bool IsCurrentAdapters(const std::shared_ptr<const void>& held);
    int GetMgmtApi(VyxAutoRefCountObjPtr<HxMgmtApi>& holder);
    QarnStringT<char> GetMgmtDevId();
    int getSystemGUID(QarnStringT<char>& text);
    int getOSVersion(QarnStringT<char>& text);
    int getOSType(eOSType& type);
    int getPlatformType(ePlatform& platform);

    // The host's iSCSI targets (from the open-iscsi node database) and host-wide iSCSI settings.
    int EnumISCSITargets(bool force = false);
    int refreshISCSITargets(bool force = false);
    int ClearISCSITargetList();
    int GetISCSITarget(const char* id, VyxAutoRefCountObjPtr<HxISCSITarget>& holder, bool enumerate = false);
    int GetISCSITarget(unsigned short index, VyxAutoRefCountObjPtr<HxISCSITarget>& holder, bool enumerate = false);
    // The target of that name as the list holds it now, the records not read again even when
    // they changed (a session that ends leaves the object it was told of).
    int GetHeldISCSITarget(const char* name, VyxAutoRefCountObjPtr<HxISCSITarget>& holder);
    unsigned GetISCSITargetsCount(bool enumerate = false);
    // Every target of the list (read first when due with `enumerate`), each held, taken in one
    // hold of the list: a walk over them answers the targets before or after a change another
    // thread makes meanwhile, never a mix. A walk by index meets a target that left in between.
    int GetISCSITargets(std::vector<VyxAutoRefCountObjPtr<HxISCSITarget>>& held, bool enumerate = false);
    int RemoveTarget(const char* id);
    int AddISCSIStaticTarget(const char* name, const char* spare, PORTAL_R_INFO* portals, unsigned int count,
                             HxISCSITarget*& target, const char* iface);
    int RemoveISCSIStaticTarget(QarnStringT<char> name);
    // The one target read again from its records, the rest of the list kept (HostISCSITargets).
    int ReadISCSITargetAgain(const char* name);
    // `iscsiadmStatus`: iscsiadm's exit status when it refused the change (HostISCSITargets).
    int ISNSServerAdd(const QarnStringT<char>& address, int* iscsiadmStatus = nullptr);
    int ISNSServerRemove(const QarnStringT<char>& address, int* iscsiadmStatus = nullptr);
    int ISNSServerRefresh(const QarnStringT<char>& address);
    int SetISCSICHAPSharedSecret(const char* secret, unsigned int length);
    unsigned GetISNSServerCount();
    int GetISNSServer(int index, QarnStringT<char>& address);
    int GetISCSIInitiatorName(QarnStringT<char>& name);
    int SetISCSIInitiatorName(const QarnStringT<char>& name);
};

// Rebuilds the process-wide PnP-id handle map; set by the module that owns the map, called when
// the host is created with a usable library and at each of its refreshes.
extern void (*g_pfnPnpHandleMapReInit)();

// The process's host with one reference held; empty when the singleton lock cannot be taken.
VyxAutoRefCountObjPtr<HxHost> GetHxHost();
void DestroyHxHost();
