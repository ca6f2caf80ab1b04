/*
 * Checks the selected NIC before commands write to it, and prints the refusals they share. The
 * check functions return kOk or an error code that callers hand straight on, in most cases with
 * the text already printed. SuspendDriverForWrite and ResumeSuspendedDriver form a pair joined by
 * the caller's flag: the first sets it, and the second acts only when it is set.
 */
#include "provider/firmware/kv1/commands/CommandCommon.h"

#include "provider/firmware/kv1/nvram/ChipTests.h"
#include "provider/firmware/kv1/commands/DeviceState.h"
#include "provider/firmware/kv1/Kv1Interface.h"
#include "provider/firmware/kv1/nvram/NvramCore.h"

using namespace kv1;

int ParamError() {
    Out(kOutError, "Command parameter Error!\r\n");
    return kBadArgs;
}

int UseNvramCheck() {
    if (Nic().use_nvram == 1) return kOk;
    Out(kOutPlain, "Can't access OTP of the NIC\n");
    return kOtpRead;
}

int NvramNicChecks() {
    if (const int rc = UseNvramCheck()) return rc;
    return IsValidDriverUp(&Nic().adapter_info);
}

// `suspended` is written only after a successful suspend, so the caller must start it at false.
int SuspendDriverForWrite(bool& suspended, const char* who) {
    if (!util_isCustodra()) return kOk;
    if (const uint32_t rc = SuspendDriver()) {
        Dbg("%sHxapiSuspendDriverEx() failed %lu\r\n", who, static_cast<unsigned long>(rc));
        return kUpdateFailed;
    }
    suspended = true;
    return kOk;
}

void ResumeSuspendedDriver(bool suspended) {
    // The flag is tested first, so a driver that was not suspended here is never restarted.
    if (suspended && ResumeDriver() != 0)
        Out(kOutError, "Failed to restart adapter %s.\r\nPlease manually restart the driver or the system.\r\n",
            Nic().adapter_info.info.title);
}

// *answer is cleared before anything else and so reads 0 when there is no prompt to ask.
int YesNo(char* answer, unsigned flags, const char* prompt) {
    *answer = 0;
    if (!gpNvm || !gpNvm->yes_no) return kNoCallback;
    return gpNvm->yes_no(answer, flags, "%s", prompt);
}

int IncompatibleBootCode() {
    Out(kOutError, "Due to an incompatible boot code in NVRAM, the DOS User Diagnostics must be used to "
                   "upgrade the boot code to v3.27 or later.\r\n");
    return kSpecialUpgrade;
}

int NvramInfoFailed() {
    if (!StopRequested())
        Out(kOutError, "Failed to get NVRAM information!\r\nPlease make sure no other applications are "
                       "exercising the same NIC.\r\n");
    return kNvramReadFailed;
}
