#pragma once
// What the iSCSI and FCoE boot commands share.
#include <cstdint>
#include <string>

namespace qvucli {

// Boot settings are changed only on a port in single-function mode; otherwise the reason
// (0x5713 multi-function, 0x5714 unknown) is shown and false answered.
bool SingleFunctionMode(const std::string& portId);

// A dialogue whose save would be refused now, the port being held by a self test (`portHeld`, as
// the boot read gave it), says so with that refusal before it asks anything and ends: true then.
// Advisory: a self test that starts after the read still meets the save's own refusal.
bool RefusedBeforeAsking(uint32_t portHeld);

}  // namespace qvucli
