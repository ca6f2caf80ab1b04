// Ending a run of commands: every updated NIC is restarted (or a reboot is asked for), every
// record leaves diagnostic mode, and one code tells how the run went.
#include <cstdio>

#include "provider/firmware/kv1/commands/CommandCommon.h"
#include "provider/firmware/kv1/nvram/ChipTests.h"
#include "provider/firmware/kv1/EngineCommands.h"
#include "provider/firmware/kv1/nvram/NvramCore.h"
#include "provider/firmware/kv1/nvram/NvramUtil.h"

using namespace kv1;

namespace {

constexpr unsigned kRebootToTakeEffect = 0x8;  // SupportedFlags

// Disables and re-enables the device, resuming a suspended management processor's driver;
// false when the last of these calls failed.
bool RestartDevice(_NIC_INFO& n) {
    const uint32_t h = n.adapter_info.info.handle;
    uint32_t rc = gpNvm->enable_dev ? gpNvm->enable_dev(h, 0) : static_cast<uint32_t>(kNoCallback);
    if (rc == 0) rc = gpNvm->enable_dev(h, 1);
    if (rc != 0) Dbg("HxapiEnableDevice() failed %lu\r\n", static_cast<unsigned long>(rc));
    if (util_hasMPE() && (util_isFendrak() || util_isLumbrek() || util_isGorrim())) n.mpe_restart = 1;
    if (n.mpe_restart) {
        rc = CallHandle(gpNvm->resume_drv_ex, h);
        if (rc != 0) Dbg("HxapiResumeDriverEx() failed %lu\r\n", static_cast<unsigned long>(rc));
    }
    return rc == 0;
}

// A NIC whose update failed: told so (non-interactive), or the user is asked whether to quit
// anyway. `stay` when the answer is no; the prompt's own failure is answered.
int ConfirmQuitAfterFailure(const _NIC_INFO& n, bool nonInteractive, bool& failed, bool& stay) {
    if (nonInteractive) {
        Out(kOutError, "NVRAM update failed!\r\n");
        failed = true;
        return kOk;
    }
    char answer = 0;
    const int prompt = gpNvm->yes_no
        ? gpNvm->yes_no(&answer, kOutPrompt,
                        "You had NVRAM update failure for adapter %s.\r\nYou could use 'restorenvram' "
                        "command to restore the original NVRAM content.\r\nDo you still want to quit? (y/n)",
                        n.adapter_info.info.title)
        : static_cast<int>(kNoCallback);
    if (prompt != 0) return prompt;
    stay = answer != 'Y';
    return kOk;
}

// An updated NIC restarted from diagnostic mode (entered here when needed), or the user told
// to restart the system; `reboot` when the run must answer that a reboot is needed.
void RestartUpdatedNic(_NIC_INFO& n, int argc, bool nonInteractive, bool& reboot) {
    if (!n.in_diag) {
        const uint32_t rc = CallHandle(gpNvm->init_diag, n.adapter_info.info.handle);
        if (rc != 0) {
            Dbg("HxapiInitDiag() failed %lu\r\n", static_cast<unsigned long>(rc));
            if (argc)
                Out(kOutError, "Failed to restart adapter %s.\r\nPlease make sure no other applications are "
                               "exercising the same NIC \r\n and manually restart the driver or the system.\r\n",
                    n.adapter_info.info.title);
        } else {
            n.in_diag = 1;
        }
    }
    if (!n.in_diag) return;
    Dbg("Restart adapter %s\r\n", n.adapter_info.info.title);
    if (n.qarn_info.SupportedFlags & kRebootToTakeEffect) {
        Out(kOutError, "Please restart the system in order for the firmware \r\nto become effective\r\n");
        if (nonInteractive) reboot = true;
    } else if (!RestartDevice(n) && !reboot) {
        Out(kOutError, "Failed to restart adapter %s.\r\nPlease manually restart the driver or the system "
                       "in order for the new \r\nfirmware to become effective.\r\n",
            n.adapter_info.info.title);
        if (nonInteractive) reboot = true;
    }
}

}  // namespace

int CmdQuit(int argc, char** /*argv*/) {
    if (argc >= 2) return ParamError();
    const bool nonInteractive = (Flags() & kFlagNonInteractive) != 0;
    bool failed = false, reboot = false;
    const unsigned count = *gpNvm->m_global_vars.g_nQarnNics;
    for (unsigned i = 0; i < count; ++i) {
        _NIC_INFO& n = gpNvm->nics[i];
        if (n.update_passed && n.update_failed) {
            bool stay = false;
            if (const int rc = ConfirmQuitAfterFailure(n, nonInteractive, failed, stay)) return rc;
            if (stay) return kOk;
        }
        if (n.update_passed && !n.update_failed && !n.no_reset) RestartUpdatedNic(n, argc, nonInteractive, reboot);
        if (n.in_diag) {
            const uint32_t rc = CallHandle(gpNvm->uninit_diag, n.adapter_info.info.handle);
            if (rc != 0)
                Dbg("HxapiUnInitDiag() failed %lu(%s)\r\n", static_cast<unsigned long>(rc), n.adapter_info.info.title);
            else
                n.in_diag = 0;
        }
    }
    if (failed) return kUpdateFailed;
    return reboot ? kRebootRequired : kQuit;
}

int CmdNicReset(int argc, char** argv) {
    if (argc >= 2) return ParamError();
    if (!(Flags() & kFlagNonInteractive)) {
        Out(kOutError, "The %s command is not valid in Interactive Mode\n", argc && argv ? argv[0] : "nicreset");
        return kBadArgs;
    }
    UtilUpdateFWPassed();
    return kOk;
}
