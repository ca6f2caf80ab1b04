// The pre-boot configuration utility: an extended-directory image taken from the first "jvq"
// segment of its file.
#include <algorithm>
#include <vector>

#include "provider/firmware/kv1/nvram/Directory.h"
#include "provider/firmware/kv1/images/ImageCommon.h"
#include "provider/firmware/kv1/images/ImageWriters.h"
#include "provider/firmware/kv1/filter/FilterDevices.h"

using namespace kv1;

// Finds the first segment whose tag matches, copies its payload into a padded buffer, appends a
// CRC and stores the result as directory type 0x88. fwkv1_program_jvq_code decides whether that
// may happen: kPrgCommand is required while no entry exists and refused once one does. Replacing
// an entry without kPrgForce also needs a version comparison that reports no downgrade.
int program_jvq_code(unsigned char* file, unsigned size);

namespace {
constexpr unsigned char kTypeJvq = 0x88;
// Byte 0 of the tag is not compared, so it may hold any value.
bool IsJvqTag(const Segment& s) { return s.tag[1] == 'j' && s.tag[2] == 'v' && s.tag[3] == 'q'; }
}  // namespace

int program_jvq_code(unsigned char* file, unsigned size) {
    SegmentWalk walk(file, size);
    Segment s;
    bool found = false, invalid = false;
    while (!found && walk.next(s)) {
        if (!s.HeaderHolds()) {
            invalid = true;
            break;
        }
        Dbg("\n program_jvq_code, image type is %x;\n", Le32(s.tag));
        found = IsJvqTag(s);
    }
    // A broken walk counts only when no match came before it. A file that ends cleanly without a
    // match returns kOk and writes nothing.
    if (invalid || (!found && walk.broken())) {
        Out(kOutError, "Invalid JVQ Image!");
        return kBadJvqImage;
    }
    if (!found) return kOk;
    const uint32_t length = Round4(s.length);
    // The zero fill makes the padding bytes defined before the CRC covers them: a 10-byte payload
    // gives length 12 and a 16-byte buffer, with the CRC in the last four.
    std::vector<uint8_t> image(length + 4, 0);
    std::copy(s.data, s.data + s.length, image.begin());
    AppendCrc(image.data(), length);
    // The version comes from fixed file offsets, not from the segment; a file under 39 bytes just
    // loses this message.
    if (size >= 39) Out(kOutPlain, "Will program JVQ firmware v%d.%d.%d into NVRAM\n", file[36], file[37], file[38]);
    return FwKv1DirWrite(kTypeJvq, image.data(), length + 4, 0, 0, 0, 1);
}

int fwkv1_program_jvq_code(unsigned char* file, unsigned size, unsigned flags) {
    DirEntry e;
    const int rc = FindEntry(kTypeJvq, e);
    if (rc == kEntryNotFound) {
        if (flags & kPrgCommand) return program_jvq_code(file, size);
        Out(kOutError, "JVQ firmware is not existing, please use 'prg' command\nto add the JVQ firmware.\n");
        return kEntryNotFound;
    }
    if (rc != kOk) return rc;
    if (flags & kPrgCommand) {
        Out(kOutError, "JVQ firmware is existing, please use 'upgrade' command\nto upgrade the JVQ firmware.\n");
        return kAborted;
    }
    if (!(flags & kPrgForce)) {
        FilterDevices filter(reinterpret_cast<const char*>(file), size, kJvq);
        bool downgrade = false;
        if (!filter.isJVQDowngrade(downgrade)) {
            Out(kOutError, "Failed to get version information!\r\n");
            return kNoVersionInfo;
        }
        if (downgrade) {
            Out(kOutError, "Please use '-F' option to downgrade\n");
            return kAborted;
        }
    }
    return program_jvq_code(file, size);
}
