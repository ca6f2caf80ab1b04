#pragma once
// The record beside a held NVRAM dump ("nvram_dump.bin.owner"): which NIC the dump was taken from
// and which installation took it. A NIC is named by what it keeps wherever it sits (the permanent
// MAC address of the function the dump was taken through, the adapter's serial number); its PCI
// function id only says where it sat then, as a card moved to another slot, or a renumbered bus,
// gives it another. The record is read back at the provider's start, so it is outside input: this
// file only reads and writes it (dump_owner.h finds its NIC in the host).
#include <string>

namespace software {

struct DumpOwner {
    std::string elementId;  // the PCI function the dump was taken through, where the NIC sat then
    std::string jobId;      // the installation's job
    std::string mac;        // that function's permanent MAC address, 12 hex digits; empty: none reported
    std::string serial;     // the adapter's serial number; empty: none reported
    int endCode = -1;       // the engine's code when the job ended with the dump kept; -1: cut off
    bool toldHeld = false;  // the job was told that the dump is kept (by a start that could not restore it)
    std::string source;     // a write-back's file (an administrator's copy of a dump), as its URI named it
    std::string copy;       // a write-back's own copy of that file, which the dump's place holds (the path)
    std::string otherMacs;  // the permanent MAC addresses of the NIC's other functions, comma-separated
};

// Whether the job was told its dump is kept: a release then tells it where the dump went.
inline bool JobToldKept(const DumpOwner& owner) { return owner.endCode >= 0 || owner.toldHeld; }
// A record of an older release names neither MAC address nor serial number: its NIC is known only
// by the function it sat at.
inline bool NamedByFunctionAlone(const DumpOwner& owner) { return owner.mac.empty() && owner.serial.empty(); }
// A write-back writes its own copy of the file from the dump's place: the held file is that copy,
// not a dump taken before an update. A record of an older release names the file alone (`from=`).
inline bool HoldsWriteBackCopy(const DumpOwner& owner) { return !owner.copy.empty(); }

// What lies where the record belongs. A record that is there but names no NIC (emptied, cut short,
// a folder in its place) is Unreadable: it still holds the dump, and nothing is restored by it.
enum class OwnerRecord { None, Readable, Unreadable };

std::string OwnerPath(const std::string& dumpPath);
OwnerRecord ReadOwner(const std::string& dumpPath, DumpOwner& out);
// Written whole and renamed into place; 0 or the errno of the step that failed.
int WriteOwner(const std::string& dumpPath, const DumpOwner& owner);
// Removes the record, a file or an empty folder; true when none is left.
bool RemoveOwner(const std::string& dumpPath);

// How the texts name that NIC: "the NIC with the permanent MAC address ... and the serial number
// ... (at 2:0:0:vyx1nd when the update began)", or by its function id for an older record.
std::string OwnerName(const DumpOwner& owner);

}  // namespace software
