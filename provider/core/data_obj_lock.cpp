#include "provider/core/data_obj_lock.h"

#include "provider/core/data_container.h"

VyxAutoDataObjLock::VyxAutoDataObjLock(const char* name, unsigned retries)
    : VyxAutoDataObjLock(name, retries, nullptr) {}

VyxAutoDataObjLock::VyxAutoDataObjLock(const char* name, unsigned retries, const char* holder, bool defersRebuild)
    : VyxAutoDataObjLock(name, retries, holder, defersRebuild, false) {}

VyxAutoDataObjLock::VyxAutoDataObjLock(const char* name, unsigned retries, const char* holder, bool defersRebuild,
                                       bool pauseOffGate) {
    VyxCIMDataContainer* container = VyxCIMDataContainer::GetContainer(false);
    if (!container) return;
    // The hold's name goes in with the grant, and a refusal's holder comes out with the refusal:
    // no writer it keeps out ever finds the hold without its name, nor names a later holder.
    mToken = container->LockDataObj(name, retries, defersRebuild, holder, &mRefusedBy, pauseOffGate);
    if (mToken != 0) mName = name;
}

VyxAutoDataObjLock::~VyxAutoDataObjLock() {
    if (mToken == 0) return;
    if (VyxCIMDataContainer* container = VyxCIMDataContainer::GetContainer(false))
        container->ReleaseDataObj(mName.c_str(), mToken);
}

QarnStringT<char> VyxAutoDataObjLock::HolderOf(const char* name) {
    VyxCIMDataContainer* container = VyxCIMDataContainer::GetContainer(false);
    return container ? container->DataObjHolder(name) : QarnStringT<char>();
}
