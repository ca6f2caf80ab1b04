// After new boot code is written, the device's other functions must not restart from the boot
// code they still hold in memory: their fast-boot registers are cleared, each under the
// function's own lock.
#include <vector>

#include "provider/firmware/kv1/commands/DeviceState.h"
#include "provider/firmware/kv1/Kv1Codes.h"
#include "provider/firmware/kv1/nvram/NvramCore.h"

using namespace kv1;

namespace {


// Clears one function's register; every lock taken is given back, whatever failed after it.
int ClearUnderLock(uint32_t handle) {
    if (const uint32_t rc = HxapiLockFunction(handle)) {
        Dbg("ResetFastbootRegForNic() lock of 0x%X failed (%lu)\r\n", handle, static_cast<unsigned long>(rc));
        return kLockFailed;
    }
    int result = kOk;
    if (const uint32_t rc = HxapiWriteFastbootReg(handle, 0)) {
        Dbg("ResetFastbootRegForNic() register of 0x%X not cleared (%lu)\r\n", handle, static_cast<unsigned long>(rc));
        result = kRegisterWrite;
    }
    if (const uint32_t rc = HxapiUnlockFunction(handle)) {
        Dbg("ResetFastbootRegForNic() unlock of 0x%X failed (%lu)\r\n", handle, static_cast<unsigned long>(rc));
        if (result == kOk) result = kUnlockFailed;
    }
    return result;
}

}  // namespace

// A function that fails does not stop the others: each register left set is one more function
// that would start the old code. The first failure is the answer.
int ResetFastbootRegForNic(_HX_ADAPTER_INFO_EX* adapter) {
    if (!adapter) return kLockFailed;
    std::vector<_HX_ADAPTER_INFO_EX> functions;
    if (!DeviceFunctions(*adapter, functions)) return kLockFailed;
    int result = kOk;
    for (const auto& f : functions) {
        if (f.info.handle == adapter->info.handle || f.function_no == adapter->function_no) continue;
        const int rc = ClearUnderLock(f.info.handle);
        if (result == kOk) result = rc;
    }
    return result;
}
