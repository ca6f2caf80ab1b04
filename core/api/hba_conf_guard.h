#pragma once
// What the HBA API wrapper would load, judged before it is loaded. The wrapper reads the fixed
// file /etc/hba.conf and loads every vendor library it names; in a simulated run those must be
// the simulation's own (QVU_HBA_VENDOR_LIB), never this machine's, which would reach real
// adapters and send SCSI commands to real LUNs.
#include <string>
#include <string_view>

namespace qvu {

// Empty when `confText`, read as the wrapper reads it, names `vendorLib` (the same file, by any
// path) and no other library; otherwise the reason, for the user. A line this reading cannot
// place counts as another library.
std::string HbaConfFault(std::string_view confText, const std::string& vendorLib);

// The reason the HBA API may not be loaded in this run, for the user: empty outside a simulated
// run, and in one whose /etc/hba.conf names the simulated vendor library alone.
std::string SimulatedHbaFault();

}  // namespace qvu
