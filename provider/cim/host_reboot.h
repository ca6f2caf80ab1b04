#pragma once
// The host restart that a completed storage, ethernet or software job asks for.

namespace host_reboot {

// Restarts the host; tests replace it. True only when the restart command ran and exited 0; a
// replaced restart answers what the replacement answers.
using RebootHook = bool (*)();
void SetRebootForTest(RebootHook hook);
bool RebootSystem();

}  // namespace host_reboot
