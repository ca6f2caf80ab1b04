#pragma once
// The NVRAM dump of an installation and the record that names its owner. The first-generation
// engine dumps a NIC's NVRAM into the one work file "nvram_dump.bin" before it writes; the dump
// lives until the update completed or the NIC was restored from it. A dump that outlives its
// installation (the server ended mid-write, or no restore completed) is the only good copy of
// that NIC's NVRAM: the record beside it ("nvram_dump.bin.owner", dump_owner.h) keeps every later
// installation from replacing it, and the provider's start restores it onto its NIC, wherever the
// NIC now sits, through a function of that NIC whose driver is loaded. A dump moved out of the work
// folder releases the hold: the record that is left without its dump goes at the next installation
// or start, and the moved file is written back by an installation of it with the engine's restore
// word as the extra option, which writes from a copy of its own in the dump's place (write_back.h):
// until that is written whole, the copy holds as a dump does. No installation removes a dump it did
// not take: one without a record is held as well.
#include <string>

#include "provider/core/support/QarnStringT.h"
#include "provider/cim/software/dump_owner.h"

namespace software {

// The hold of a running update on the work folder: an exclusive lock on the folder itself, held
// by an installation from its claim until the dump's fate is settled, and by the start's restore.
// Another provider process on the same root never takes it meanwhile; the kernel lets it go when
// the process ends, however it ends, so a lock that can be taken means no update runs anywhere.
class DumpRunLock {
public:
    explicit DumpRunLock(const std::string& dumpPath);  // tries once, never waits
    ~DumpRunLock();
    DumpRunLock(const DumpRunLock&) = delete;
    DumpRunLock& operator=(const DumpRunLock&) = delete;
    bool Held() const { return fd_ >= 0; }
    void Release();

private:
    int fd_ = -1;
};

// What an installation finds before it runs.
enum class DumpClaim {
    Claimed,  // the record is written: the installation may run
    Held,     // an earlier installation's dump is not restored, or an update runs in another process
    Failed,   // the record could not be written
};
// `lock` must be held for the claim (and kept until ReleaseDump); `refusal` gets the job's words
// when the installation may not run.
DumpClaim ClaimDump(const std::string& dumpPath, const DumpOwner& owner, const DumpRunLock& lock, std::string& refusal);

// After the engine ran: unless the engine left the dump as the only good copy of the NVRAM
// (`needed`), the dump has done its work and goes, and the record with it. True when both stay.
bool ReleaseDump(const std::string& dumpPath, bool needed);

// The job's words for a failed update that no restore made whole, added to the engine's text:
// its dump kept (the record then notes the engine's code, so that the start's restore can tell the
// ended job what became of it), or no dump left to restore from.
QarnStringT<char> KeptDumpText(const std::string& dumpPath);
QarnStringT<char> LostDumpText(const std::string& dumpPath);
// The job's words after an installation that wrote a moved dump back from `file` (`done`: whole).
QarnStringT<char> WriteBackText(const std::string& file, bool done);
// A write-back that stopped part-way from its copy (kept in `dumpPath`, the record naming it) of
// `file`; and a write-back refused before anything was written (`why`, a clause).
QarnStringT<char> KeptCopyText(const std::string& dumpPath, const std::string& file);
QarnStringT<char> LostCopyText(const std::string& dumpPath, const std::string& file);
QarnStringT<char> UnchangedText(const std::string& why);
void NoteKeptDump(const std::string& dumpPath, unsigned code);

// The provider's start: when a record is found and no update runs, the dump is restored onto its
// NIC, the record ended and the installation's job told what was done, over the first model the
// process builds and before any call is answered from it (the model is then read again). Called
// from the installation service's collection when the container makes it, which registers it.
void RestoreLeftDumpAtStart();

}  // namespace software
