/*
 * Keeps which NIC carries the management processor, as a library handle and a port identifier, in
 * an implementation object that setPhyNicDevHdl fills and the getters read.
 */
#include "HxMgmtApi.h"

namespace {

class HxMgmtApiImp : public HxQarnObjImp {
public:
    HxMgmtApiImp(HxMgmtApi* api, bool isDASH) : HxQarnObjImp(api), mIsDASH(isDASH) {}
    // Nothing is cached yet, so there is nothing to read again.
    int refresh(unsigned int) override { return 0; }
    bool mIsDASH;
    unsigned int mHandle = 0;
    QarnStringT<char> mId;
};

}  // namespace

HxMgmtApi::HxMgmtApi(bool isDASH) : HxQarnObj(new HxMgmtApiImp(this, isDASH)) {}

// Does nothing, and gives no sign of it, when the implementation object is absent.
void HxMgmtApi::setPhyNicDevHdl(unsigned int handle, const char* id) {
    if (auto* imp = static_cast<HxMgmtApiImp*>(mpObjImp)) {
        imp->mHandle = handle;
        imp->mId = id;
    }
}

const char* HxMgmtApi::phyNicPortId() { HX_FORWARD(HxMgmtApiImp, HxMgmtApi, "", mId.c_str()); }
bool HxMgmtApi::IsDASH() { HX_FORWARD(HxMgmtApiImp, HxMgmtApi, false, mIsDASH); }
