/*
 * One lock guards both the pointer and the count: creation builds the state while the pointer is
 * null and then counts the user, and deletion counts down before it decides on teardown. InitHook
 * takes its count first, then asks for the container with its broker pushed.
 */
#include "provider/core/provider_module.h"

#include "provider/core/support/QarnDebug.h"
#include "provider/core/support/QarnSync.h"
#include "provider/core/cmpi_util.h"
#include "provider/core/data_container.h"

VyxModuleObject* gpModuleObject = nullptr;
unsigned g_uCount = 0;

namespace {

CCriticalSection& ModuleCS() {
    static CCriticalSection cs;
    return cs;
}

}  // namespace

void CreateModuleObjectIfNecessary() {
    CSingleLock lock(&ModuleCS(), true);
    if (!gpModuleObject) {
        auto* module = new VyxModuleObject;
        QarnDebug::Initialize();
        try {
            // If this throws, gpModuleObject stays null and g_uCount is not raised, so a later
            // call starts afresh.
            VyxCIMDataContainer::GetContainer(true);
        } catch (...) {
            delete module;
            throw;
        }
        gpModuleObject = module;
    }
    ++g_uCount;
}

void DeleteModuleObjectIfRequired() {
    CSingleLock lock(&ModuleCS(), true);
    if (g_uCount > 0) --g_uCount;
    if (gpModuleObject && g_uCount == 0) {
        VyxCIMDataContainer::DestroyContainer();
        QarnDebug::UnInitialize();
        delete gpModuleObject;
        gpModuleObject = nullptr;
    }
}

void VyxCmpiProviderUtil::InitHook(const CMPIBroker* broker) {
    CreateModuleObjectIfNecessary();
    PushBroker(broker);
    // Pops the broker on every way out, including when GetContainer throws.
    struct PopOnExit {
        ~PopOnExit() { VyxCmpiProviderUtil::PopBroker(); }
    } pop;
    VyxCIMDataContainer::GetContainer(false);
}
