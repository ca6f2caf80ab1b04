// FCoE devices and their children: identity only until the FCoE model is built.
#include "HxStorage.h"

namespace {

class HxStorageImp : public HxQarnObjImp {
public:
    HxStorageImp(HxQarnObj* api, const char* id) : HxQarnObjImp(api), mId(id) {}
    // Only the identity is held, so any mask succeeds with nothing read again.
    int refresh(unsigned int) override { return 0; }
    QarnStringT<char> mId;
    QarnStringT<char> mMac;
    unsigned int mHandle = 0;
};

}  // namespace

// A null id is stored as an empty string, so GetId has text to return.
#define HX_STORAGE_LEAF_IMPL(Name)                                                   \
    Name::Name(const char* id) : HxQarnObj(new HxStorageImp(this, id ? id : "")) {} \
    const char* Name::GetId() { HX_FORWARD(HxStorageImp, Name, "", mId.c_str()); }
HX_STORAGE_LEAF_IMPL(HxVNPort)
HX_STORAGE_LEAF_IMPL(HxFCoETarget)
HX_STORAGE_LEAF_IMPL(HxFCoELun)
#undef HX_STORAGE_LEAF_IMPL

HxFCoEDevice::HxFCoEDevice() : HxQarnObj(new HxStorageImp(this, "")) {}

// Answers 6 without an implementation object. The identity is stored before the refresh, so the
// refresh already finds the new handle and address, and its result becomes the answer.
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
// Answers 1 for any id and leaves the holder as the caller passed it.
int HxFCoEDevice::GetVNPort(const char*, VyxAutoRefCountObjPtr<HxVNPort>&) { return 1; }
