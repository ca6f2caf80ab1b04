#pragma once
// The NVRAM dump of an installation and the record that names its owner. The first-generation
// engine dumps a NIC's NVRAM into the one work file "nvram_dump.bin" before it writes; the dump
// lives until the update completed or the NIC was restored from it. A dump that outlives its
// installation (the server ended mid-write, or no restore completed) is the only good copy of
// that NIC's NVRAM: the record beside it ("nvram_dump.bin.owner": the function id and the job)
// keeps every later installation from replacing it, and the provider's start restores it.
#include <string>

#include "provider/core/support/QarnStringT.h"

namespace software {

struct DumpOwner {
    std::string elementId;  // the PCI function the dump was taken through
    std::string jobId;      // the installation's job
    int endCode = -1;       // the engine's code when the job ended with the dump kept; -1: cut off
};

// What an installation finds before it runs.
enum class DumpClaim {
    Claimed,  // the record is written: the installation may run
    Held,     // an earlier installation's dump is not restored: `holder` names it
    Failed,   // the record could not be written
};
DumpClaim ClaimDump(const std::string& dumpPath, const DumpOwner& owner, DumpOwner& holder);

// After the engine ran: unless the engine left the dump as the only good copy of the NVRAM
// (`needed`), the dump has done its work and goes, and the record with it. True when both stay.
bool ReleaseDump(const std::string& dumpPath, bool needed);

// The job's words for a kept dump, added to the engine's text; the record notes the engine's code,
// so that the start's restore can tell the ended job what became of it.
QarnStringT<char> KeptDumpText(const std::string& dumpPath);
void NoteKeptDump(const std::string& dumpPath, unsigned code);

// The provider's start: when a record is found, a worker restores the dump onto its NIC, ends the
// record and tells the installation's job what was done. Called from the installation service's
// collection when the container makes it.
void RestoreLeftDumpAtStart();

}  // namespace software
