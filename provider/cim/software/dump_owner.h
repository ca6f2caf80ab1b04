#pragma once
// Finding the NIC a held NVRAM dump was taken from in the host, by what its record
// (dump_owner_record.h) names.
#include <string>
#include <vector>

#include "provider/cim/software/dump_owner_record.h"
#include "provider/cim/software/software_model.h"

namespace software {

// The owner of an installation onto the function of `c`, named by its identity.
DumpOwner OwnerOf(Chain& c, const FUNCTION_R_INFO& info, const std::string& elementId, const std::string& jobId);

// The function of the NIC the dump was taken from, wherever it now sits: the one with the
// record's permanent MAC address, or, when that function is not in the host, one with the MAC
// address of another of the NIC's functions; without a MAC address, the first function of the
// adapter with its serial number; a record of an older release, which names neither, by its
// function id alone.
bool FindOwnerNic(const DumpOwner& owner, Chain& c);

// How the restore reaches that NIC: through the function the record names (where it now sits) when
// its driver is loaded, else through another function of the same NIC whose driver is (both reach
// the one NVRAM).
struct OwnerRoute {
    bool found = false;                   // the NIC is in the host
    std::string at;                       // the function the record names, where it now sits; empty: not in the host
    std::string through;                  // the function to restore through; empty: none has its driver
    std::vector<std::string> driverless;  // the NIC's functions whose driver is not loaded, in host order
};
// `c` holds the function to restore through when the route has one.
OwnerRoute RouteToOwnerNic(const DumpOwner& owner, Chain& c);

}  // namespace software
