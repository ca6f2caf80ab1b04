#include "provider/cim/host_reboot.h"

#include "src/common/process/run_program.h"

namespace host_reboot {

namespace {

RebootHook gReboot = nullptr;

}  // namespace

void SetRebootForTest(RebootHook hook) { gReboot = hook; }

bool RebootSystem() {
    if (gReboot) return gReboot();
    // On a simulated host the runner starts init's stand-in; the machine's own is never asked.
    return qvu::RunProgram({"/sbin/init", "6"}).ok();
}

}  // namespace host_reboot
