// FCoE devices: identity and boot configuration; their VN ports, FC targets and LUNs hold their
// identity only until the FCoE model is built.
#include <vector>

#include "HxStorage.h"
#include "hxapi.h"

namespace {

class HxStorageImp : public HxQarnObjImp {
public:
    HxStorageImp(HxQarnObj* api, const char* id) : HxQarnObjImp(api), mId(id) {}
    int refresh(unsigned int) override { return 0; }
    QarnStringT<char> mId;
};

class HxFCoEDeviceImp : public HxQarnObjImp {
public:
    explicit HxFCoEDeviceImp(HxQarnObj* api) : HxQarnObjImp(api) {}
    int refresh(unsigned int) override {
        GetBootCfg();
        return 0;
    }

    // The boot block in host order; a failed second read leaves no block, never valid zeros.
    int GetBootCfg() {
        uint32_t size = 0;
        if (HxapiGetFcoeCfg(mHandle, nullptr, &size) != 0) return 30;
        std::vector<uint8_t> block(size);
        if (size == 0 || HxapiGetFcoeCfg(mHandle, block.data(), &size) != 0 || size != block.size()) {
            mBoot.clear();
            return 30;
        }
        hxmodel::SwapBootWords(block);
        mBoot = std::move(block);
        return 0;
    }
    int GetBootCfgInfo(FCOE_BOOT_CFG_INFO& info) {
        info.valid = 0;
        return mBoot.empty() ? 1 : hxmodel::DecodeFcoeBootBlock(mBoot, info);
    }
    int SetBootCfgInfo(const FCOE_BOOT_CFG_INFO& info) {
        std::vector<uint8_t> wire;
        if (mBoot.empty() || !info.valid || hxmodel::EncodeFcoeBootBlock(info, mBoot, wire) != 0) return 1;
        return HxapiSetFcoeCfg(mHandle, wire.data(), static_cast<uint32_t>(wire.size())) == 0 ? 0 : 1;
    }

    QarnStringT<char> mId;
    QarnStringT<char> mMac;
    unsigned int mHandle = 0;
    std::vector<uint8_t> mBoot;
};

}  // namespace

#define HX_STORAGE_LEAF_IMPL(Name)                                                   \
    Name::Name(const char* id) : HxQarnObj(new HxStorageImp(this, id ? id : "")) {} \
    const char* Name::GetId() { HX_FORWARD(HxStorageImp, Name, "", mId.c_str()); }
HX_STORAGE_LEAF_IMPL(HxVNPort)
HX_STORAGE_LEAF_IMPL(HxFCoETarget)
HX_STORAGE_LEAF_IMPL(HxFCoELun)
#undef HX_STORAGE_LEAF_IMPL

#define FCOE_FWD(missing, call) HX_FORWARD(HxFCoEDeviceImp, HxFCoEDevice, missing, call)

HxFCoEDevice::HxFCoEDevice() : HxQarnObj(new HxFCoEDeviceImp(this)) {}

int HxFCoEDevice::SetIdAndHandle(const char* id, unsigned int fcoeHandle, const char* mac) {
    auto* imp = static_cast<HxFCoEDeviceImp*>(mpObjImp);
    if (!imp) return 6;
    imp->mId = id;
    imp->mHandle = fcoeHandle;
    imp->mMac = mac;
    return refresh(0xFFFFFFFF);
}
const char* HxFCoEDevice::GetId() { FCOE_FWD("", mId.c_str()); }
const char* HxFCoEDevice::GetMac() { FCOE_FWD("", mMac.c_str()); }
int HxFCoEDevice::GetVNPort(const char*, VyxAutoRefCountObjPtr<HxVNPort>&) { return 1; }
int HxFCoEDevice::GetBootCfgInfo(FCOE_BOOT_CFG_INFO& info) { FCOE_FWD(6, GetBootCfgInfo(info)); }
int HxFCoEDevice::SetBootCfgInfo(const FCOE_BOOT_CFG_INFO& info) { FCOE_FWD(6, SetBootCfgInfo(info)); }
