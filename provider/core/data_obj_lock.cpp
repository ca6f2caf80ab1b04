#include "provider/core/data_obj_lock.h"

#include "provider/core/data_container.h"

VyxAutoDataObjLock::VyxAutoDataObjLock(const char* name, unsigned retries) {
    VyxCIMDataContainer* container = VyxCIMDataContainer::GetContainer(false);
    if (!container) return;
    mToken = container->LockDataObj(name, retries);
    if (mToken != 0) mName = name;
}

VyxAutoDataObjLock::~VyxAutoDataObjLock() {
    if (mToken == 0) return;
    if (VyxCIMDataContainer* container = VyxCIMDataContainer::GetContainer(false))
        container->ReleaseDataObj(mName.c_str(), mToken);
}
