// The record beside a held NVRAM dump is read back at the provider's start: anything may lie there
// after a crash or by hand. Feeds the bytes as that record, in a private folder, through its
// reader: a record read is one that names its job and its NIC, and written again it reads back to
// the same fields; one that cannot be read leaves no field set.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <tuple>

#include "provider/cim/software/dump_owner_record.h"
#include "src/common/testing/temp_dir.h"

namespace {

using software::DumpOwner;
using software::OwnerRecord;

// The record's folder, private to the run and removed at its end.
const std::string& DumpPath() {
    static const qvutest::TempDir folder("qvu-fuzz-owner");
    static const std::string dump = folder.path() + "/nvram_dump.bin";
    return dump;
}

auto Fields(const DumpOwner& o) {
    return std::tie(o.elementId, o.jobId, o.mac, o.serial, o.endCode, o.toldHeld, o.source, o.copy, o.otherMacs);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    const std::string& dump = DumpPath();
    std::ofstream(software::OwnerPath(dump), std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    DumpOwner owner;
    const OwnerRecord record = software::ReadOwner(dump, owner);
    if (record == OwnerRecord::None) std::abort();
    if (record == OwnerRecord::Unreadable && Fields(owner) != Fields(DumpOwner{})) std::abort();
    if (record == OwnerRecord::Readable) {
        if (owner.jobId.empty() || (owner.elementId.empty() && owner.mac.empty())) std::abort();
        (void)software::OwnerName(owner);
        // What the start writes back (told=held, a kept dump's code) keeps every other field.
        if (software::WriteOwner(dump, owner) != 0) std::abort();
        DumpOwner again;
        if (software::ReadOwner(dump, again) != OwnerRecord::Readable || Fields(again) != Fields(owner)) std::abort();
    }
    if (!software::RemoveOwner(dump)) std::abort();
    return 0;
}
