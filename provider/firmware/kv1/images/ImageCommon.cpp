/*
 * Turns directory lookups into host-order entries, seals data with a CRC, settles downgrade
 * questions, and steps through segment files without copying them.
 */
#include "provider/firmware/kv1/images/ImageCommon.h"

#include <cstring>

#include "provider/firmware/kv1/nvram/Directory.h"

namespace kv1 {

// The entry's words are filled only on success, so callers must look at the return value before
// using them.
int FindEntry(unsigned char type, DirEntry& e) {
    unsigned words[3] = {};
    const int rc = FwKv1DirFindEx(type, words, &e.index);
    if (rc != kOk) return rc;
    e.sram = words[0];
    e.word = words[1];
    e.offset = words[2];
    return kOk;
}

void AppendCrc(uint8_t* data, uint32_t length) { PutLe32(data + length, Crc32(data, length)); }

int RefuseDowngrade(const char* question) {
    if (!(Flags() & kFlagNonInteractive)) {
        if (AskYes(question)) return kOk;
        Out(kOutError, "No downgrade!\r\n");
        return kWrongVersion;
    }
    Out(kOutError, "Supplied firmware has the same or older version. '-F' option is recommended.\r\n");
    return kWrongVersion;
}

bool SegmentWalk::next(Segment& s) {
    if (broken_ || at_ >= size_) return false;
    if (at_ + kSegHeader > size_) {
        broken_ = true;
        return false;
    }
    const uint8_t* h = file_ + at_;
    s.at = static_cast<uint32_t>(at_);
    s.magic = Le32(h);
    s.version = Le32(h + 4);
    std::memcpy(s.tag, h + 8, 4);
    s.length = Le32(h + 16);
    s.data = h + kSegHeader;
    // Added in 64 bits so that a huge length cannot wrap past the check. The next header follows
    // the unpadded data: a 10-byte segment at 0 puts it at 30.
    const uint64_t end = at_ + kSegHeader + uint64_t{s.length};
    if (end > size_) {
        broken_ = true;
        return false;
    }
    at_ = end;
    return true;
}

}  // namespace kv1
