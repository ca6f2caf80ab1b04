#include "HxStorage.h"

namespace {

// Implementation shared by the stand-in storage objects: an identifier, an optional MAC text and
// handles; refresh has nothing to re-read.
class HxStorageImp : public HxQarnObjImp {
public:
    HxStorageImp(HxQarnObj* api, const char* id) : HxQarnObjImp(api), mId(id) {}
    int refresh(unsigned int) override { return 0; }
    QarnStringT<char> mId;
    QarnStringT<char> mMac;
    unsigned int mHandle = 0;
    unsigned int mFunctionHandle = 0;
};

}  // namespace

#define HX_STORAGE_LEAF_IMPL(Name)                                                   \
    Name::Name(const char* id) : HxQarnObj(new HxStorageImp(this, id ? id : "")) {} \
    const char* Name::GetId() { HX_FORWARD(HxStorageImp, Name, "", mId.c_str()); }
HX_STORAGE_LEAF_IMPL(HxISCSISession)
HX_STORAGE_LEAF_IMPL(HxISCSIConnection)
HX_STORAGE_LEAF_IMPL(HxISCSILun)
HX_STORAGE_LEAF_IMPL(HxPortal)
HX_STORAGE_LEAF_IMPL(HxVNPort)
HX_STORAGE_LEAF_IMPL(HxFCoETarget)
HX_STORAGE_LEAF_IMPL(HxFCoELun)
#undef HX_STORAGE_LEAF_IMPL

HxISCSIDevice::HxISCSIDevice() : HxQarnObj(new HxStorageImp(this, "")) {}

int HxISCSIDevice::SetIdAndHandle(const char* id, unsigned int iscsiHandle, unsigned int functionHandle,
                                  const char* mac) {
    auto* imp = static_cast<HxStorageImp*>(mpObjImp);
    if (!imp) return 6;
    imp->mId = id;
    imp->mHandle = iscsiHandle;
    imp->mFunctionHandle = functionHandle;
    imp->mMac = mac;
    return refresh(0xFFFFFFFF);
}
const char* HxISCSIDevice::GetId() { HX_FORWARD(HxStorageImp, HxISCSIDevice, "", mId.c_str()); }
const char* HxISCSIDevice::GetMac() { HX_FORWARD(HxStorageImp, HxISCSIDevice, "", mMac.c_str()); }
int HxISCSIDevice::GetSession(const char*, VyxAutoRefCountObjPtr<HxISCSISession>&, bool) { return 1; }
int HxISCSIDevice::GetPortal(const char*, VyxAutoRefCountObjPtr<HxPortal>&) { return 1; }
int HxISCSIDevice::GetDiscoveryPortal(const char*, VyxAutoRefCountObjPtr<HxPortal>&, bool) { return 1; }

HxFCoEDevice::HxFCoEDevice() : HxQarnObj(new HxStorageImp(this, "")) {}

int HxFCoEDevice::SetIdAndHandle(const char* id, unsigned int fcoeHandle, const char* mac) {
    auto* imp = static_cast<HxStorageImp*>(mpObjImp);
    if (!imp) return 6;
    imp->mId = id;
    imp->mHandle = fcoeHandle;
    imp->mMac = mac;
    return refresh(0xFFFFFFFF);
}
const char* HxFCoEDevice::GetId() { HX_FORWARD(HxStorageImp, HxFCoEDevice, "", mId.c_str()); }
const char* HxFCoEDevice::GetMac() { HX_FORWARD(HxStorageImp, HxFCoEDevice, "", mMac.c_str()); }
int HxFCoEDevice::GetVNPort(const char*, VyxAutoRefCountObjPtr<HxVNPort>&) { return 1; }

HxISCSITarget::HxISCSITarget(const char* name, eTargetType)
    : HxQarnObj(new HxStorageImp(this, name ? name : "")) {}
const char* HxISCSITarget::GetId() { HX_FORWARD(HxStorageImp, HxISCSITarget, "", mId.c_str()); }
int HxISCSITarget::GetLun(const char*, VyxAutoRefCountObjPtr<HxISCSILun>&) { return 1; }
int HxISCSITarget::GetISCSITargetInfo(ISCSI_TARGET_R_INFO& info) {
    info.Name = GetId();
    return 0;
}
unsigned HxISCSITarget::GetDiscoveryPortalsCount() { return 0; }
unsigned HxISCSITarget::GetISCSISessionsCount() { return 0; }
