#include "host_reboot.h"

#include <string>

#include "qvu_sysroot.h"
#include "run_program.h"

namespace host_reboot {

namespace {

RebootHook gReboot = nullptr;

}  // namespace

void SetRebootForTest(RebootHook hook) { gReboot = hook; }

bool RebootSystem() {
    if (gReboot) return gReboot();
    // On a simulated host only init's stand-in may answer; the machine's own is never asked.
    const std::string init = qvu::SysRoot().empty() ? "/sbin/init" : qvu::FindStandIn("init");
    return !init.empty() && qvu::RunProgram({init, "6"}).ok();
}

}  // namespace host_reboot
