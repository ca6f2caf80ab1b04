#pragma once
// The storage objects of the model (iSCSI and FCoE devices, targets and what hangs below them),
// as far as the host and the PCI functions create and ask them. Until the storage model is built
// they hold their identity only: they find no sessions, portals, virtual ports or LUNs.
#include "HxQarnObj.h"
#include "VyxAutoRefCountObjPtr.h"

enum eTargetType { TARGET_STATIC = 0, TARGET_SEND_TARGETS = 2, TARGET_OTHER_DISCOVERY = 4 };

// Leaf storage objects: only their identity is known here.
#define HX_STORAGE_LEAF(Name)                                  \
    class Name : public HxQarnObj {                             \
    public:                                                     \
        explicit Name(const char* id = "");                     \
        const char* GetId();                                    \
    };
HX_STORAGE_LEAF(HxISCSISession)
HX_STORAGE_LEAF(HxISCSIConnection)
HX_STORAGE_LEAF(HxISCSILun)
HX_STORAGE_LEAF(HxPortal)
HX_STORAGE_LEAF(HxVNPort)
HX_STORAGE_LEAF(HxFCoETarget)
HX_STORAGE_LEAF(HxFCoELun)
#undef HX_STORAGE_LEAF

struct ISCSI_TARGET_R_INFO {
    QarnStringT<char> Name;
};

class HxISCSIDevice : public HxQarnObj {
public:
    HxISCSIDevice();
    int SetIdAndHandle(const char* id, unsigned int iscsiHandle, unsigned int functionHandle, const char* mac);
    const char* GetId();
    const char* GetMac();
    int GetSession(const char* id, VyxAutoRefCountObjPtr<HxISCSISession>& holder, bool rebuild);
    int GetPortal(const char* id, VyxAutoRefCountObjPtr<HxPortal>& holder);
    int GetDiscoveryPortal(const char* id, VyxAutoRefCountObjPtr<HxPortal>& holder, bool enumerate);
};

class HxFCoEDevice : public HxQarnObj {
public:
    HxFCoEDevice();
    int SetIdAndHandle(const char* id, unsigned int fcoeHandle, const char* mac);
    const char* GetId();
    const char* GetMac();
    int GetVNPort(const char* id, VyxAutoRefCountObjPtr<HxVNPort>& holder);
};

class HxISCSITarget : public HxQarnObj {
public:
    HxISCSITarget(const char* name, eTargetType origin);
    const char* GetId();
    int GetLun(const char* id, VyxAutoRefCountObjPtr<HxISCSILun>& holder);
    int GetISCSITargetInfo(ISCSI_TARGET_R_INFO& info);
    unsigned GetDiscoveryPortalsCount();
    unsigned GetISCSISessionsCount();
};
