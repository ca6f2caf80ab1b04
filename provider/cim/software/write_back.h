#pragma once
// The write-back of an NVRAM dump an administrator keeps (one released from its hold): the file is
// read whole and matched against the NIC it is to be written onto, and a copy of it takes the
// dump's place in the work folder before anything is written, named by the owner record. The
// engine writes from that copy, so that a write-back cut off (the server killed, the file renamed
// or a download gone meanwhile) holds the NIC as a cut update does and is done again from the copy
// at the next start. The file is outside input: this file only reads it.
#include <string>
#include <vector>

#include "provider/cim/software/dump_owner_record.h"

namespace software {

// The NVRAM forms a dump may have: the legacy layout, the software self-boot image (words least
// significant byte first, as the engine dumps it) and the hardware self-boot header (NVRAM byte
// order); Other: none of them, left to the engine's checks.
enum class DumpForm { Other, Legacy, SoftwareSelfBoot, HardwareSelfBoot };

// What names the NIC a dump is of, as its form carries it (12 upper-case hex digits each, from the
// fields that hold one; a field of zeros or of ones holds none): the legacy form's manufacturing
// block MAC addresses and PCI VPD serial number; a software self-boot image's port addresses
// (one, four on its four-port revision) and no serial number; a hardware self-boot header's
// address and, when it carries its VPD, that VPD's serial number.
struct DumpIdentity {
    DumpForm form = DumpForm::Other;
    std::vector<std::string> macs;
    std::string serial;
};
DumpIdentity ReadDumpIdentity(const std::string& bytes);

// Empty when the file is a dump of the owner's NIC (one of its MAC addresses, or its serial
// number when the owner names no MAC address), a self-boot image that carries neither address nor
// serial number (nothing in it names a NIC: it is not refused on a guess, and the engine keeps the
// NIC's own address and VPD), or of no known form (the engine refuses it); else why it is
// refused, as a clause ("it is not a dump of that NIC: ...").
std::string NotThatNicsDump(const std::string& bytes, const DumpOwner& owner);

// Items in words, as the texts list them: "A", "A and B", "A, B and C".
std::string Listed(const std::vector<std::string>& items);

// The largest file a write-back reads: every NVRAM the engines write is smaller.
constexpr std::size_t kWriteBackMax = 0x1000000;

// Reads the file named `shown`, at `path`, whole into `bytes` and matches it to the owner's NIC.
// Empty when it may be written; else why not, as a clause.
std::string ReadWriteBackFile(const std::string& path, const std::string& shown, const DumpOwner& owner,
                              std::string& bytes);

// Reads the file named `shown`, at `path`, matches it to the owner's NIC, writes the copy at
// `dumpPath` (atomically: whole or not at all) and records it as the owner's `copy`, `shown` as its
// `source`. Empty when the copy is in place; else the reason nothing was written, as a clause,
// with no copy left.
std::string PlaceWriteBackCopy(const std::string& path, const std::string& shown, const std::string& dumpPath,
                               DumpOwner& owner);

}  // namespace software
