#pragma once
// What the image writers share: directory entries by type, CRC words behind rounded data, the
// downgrade refusal, and the walk over segmented image files.
#include <cstdint>

#include "provider/firmware/kv1/nvram/NvramCore.h"

namespace kv1 {

constexpr uint32_t kSegMagic = 0x669955AA;  // little-endian in segment files
constexpr unsigned kSegHeader = 20;

inline unsigned Le16(const uint8_t* p) { return p[0] | unsigned{p[1]} << 8; }
inline unsigned Be16(const uint8_t* p) { return unsigned{p[0]} << 8 | p[1]; }
inline uint32_t Round4(uint32_t n) { return (n + 3u) & ~3u; }

// A directory entry in host order.
struct DirEntry {
    uint32_t sram = 0, word = 0, offset = 0;
    int index = 0;
    uint32_t Length() const { return (word & 0x3FFFFF) * 4; }
};
// 0 with the entry, 30 when the type has none, or the lookup's failure.
int FindEntry(unsigned char type, DirEntry& e);

// Stores the standard CRC-32 of `length` bytes right behind them, least significant byte first.
void AppendCrc(uint8_t* data, uint32_t length);

// The same-or-older answer of a writer that is not forced: asks `question` when interactive,
// else refuses; 0 to go on, 35 after the refusal text.
int RefuseDowngrade(const char* question);

// One segment of a segmented image file.
struct Segment {
    uint32_t at = 0;      // header offset in the file
    uint32_t magic = 0, version = 0, length = 0;
    uint8_t tag[4] = {};
    const uint8_t* data = nullptr;
    bool Tag(uint8_t a, uint8_t b, uint8_t c, uint8_t d) const {
        return tag[0] == a && tag[1] == b && tag[2] == c && tag[3] == d;
    }
    bool HeaderHolds() const { return magic == kSegMagic || version == 2; }
};

// Walks the segments of a file in order. `next` gives the next one; false at the end of the
// file, or (with `broken` set) when a header or its data reaches past the file.
class SegmentWalk {
public:
    SegmentWalk(const uint8_t* file, uint32_t size) : file_(file), size_(size) {}
    bool next(Segment& s);
    bool broken() const { return broken_; }

private:
    const uint8_t* file_;
    uint32_t size_;
    uint64_t at_ = 0;
    bool broken_ = false;
};

}  // namespace kv1
