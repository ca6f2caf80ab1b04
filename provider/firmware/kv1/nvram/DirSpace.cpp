// Placement in the image area: first-fit search, compaction towards the base, and room for a
// larger boot code at the base.
#include <vector>

#include "provider/firmware/kv1/nvram/ChipTests.h"
#include "provider/firmware/kv1/nvram/Directory.h"
#include "provider/firmware/kv1/nvram/FlashGeometry.h"
#include "provider/firmware/kv1/nvram/NvramCore.h"
#include "provider/firmware/kv1/nvram/NvramUtil.h"

using namespace kv1;

// Finds room in the NVRAM image area and moves stored images when no gap is big enough.
// FwKv1DirFindNvramSpace tries a first fit around the boot code and the directory's images, and
// falls back to FwKv1DirRemoveAllProgramGap, which slides images down one at a time.
// FwKv1DirFindBootCodeSpace goes the other way and rewrites the images above a longer boot code.
// All of them work on the caller's DirCopy and write each changed offset to both the copy and
// NVRAM, so the copy stays usable for the caller's next step. A TPM image stays where it is, and
// its start becomes the upper limit for the rest.
uint32_t ImageAreaBase() { return util_device_support_manufactureII_region() ? 0x28C : 0x200; }

namespace {

// Slots 0 to 7 are the primary directory; the higher ones belong to the extended block and count
// only when the copy has one.
int SlotCount(const DirCopy& copy) { return copy.HasExtended() ? static_cast<int>(kDirSlots) : 8; }

struct SpaceUse {
    uint64_t used;   // bytes the images take, with what the caller counted already
    uint64_t upper;  // the start of a TPM image, else the end of the part
    int extSlot;     // the primary slot of the extended directory, -1 without one
};

// The extended-directory block is moved and written back like an image, so it counts as used
// space: otherwise the images could be packed past the upper bound.
SpaceUse Usage(const DirCopy& copy, int slots, uint64_t used) {
    // The caller passes in what lies below the images: the base alone, or the base plus the boot
    // code.
    SpaceUse u{used, Nic().nvram_size, -1};
    for (int s = 0; s < slots; ++s) {
        if (!copy.InUse(s)) continue;
        if (copy.Type(s) == kTypeExtDir && s < 8) u.extSlot = s;
        // The TPM image bounds the area instead of filling it, so its length is left out of the
        // sum and the other images have to fit below its start.
        if (copy.Type(s) == kTypeTpm) u.upper = copy.Offset(s);
        else u.used += copy.Length(s);
    }
    return u;
}

// Writes a slot's entry where it lives in NVRAM: the primary directory or the extended block.
uint32_t WriteSlot(DirCopy& copy, int slot, int extSlot) {
    // Entries are 12 bytes each, so slot 10 is the third entry of the block, at its offset plus
    // 24. The block's offset is taken from the copy on each call, so entries follow a block that
    // has just been moved. A slot of 8 or more needs a valid extSlot.
    const uint32_t at = slot < 8 ? kDirOffset + 12u * static_cast<unsigned>(slot)
                                 : copy.Offset(extSlot) + 12u * static_cast<unsigned>(slot - 8);
    return NvWrite(at, copy.Slot(slot), 3);
}

void WriteFailed(uint32_t rc, uint32_t offset, uint32_t length) {
    Dbg("FwKv1DirRemoveAllProgramGap() HxapiWriteFirmware() failed %lu, offset %lu, len %lu\r\n",
        static_cast<unsigned long>(rc), static_cast<unsigned long>(offset), static_cast<unsigned long>(length));
    UtilUpdateFWFail();
}

// Moves the boot code's start in the NVRAM header (physical form on a 264-byte-page part).
int MoveBootStart(uint32_t offset) {
    // The first 20 header bytes are five words: the boot start is at 0xC, and at 0x10 the CRC of
    // the 16 bytes before it.
    alignas(4) uint8_t h[20];
    if (const uint32_t rc = NvRead(0, h, 5)) {
        Dbg("FwKv1DirRemoveAllProgramGap() HxapiReadFirmware() failed %lu\r\n", static_cast<unsigned long>(rc));
        return kNvramReadFailed;
    }
    int buffered = 0;
    if (!IsATBufferedFlash(&buffered)) return kRegisterRead;
    PutBe32(h + 0xC, buffered ? FlashLogicalToPhysicalAddress(offset) : offset);
    // The CRC covers the new start, so it is computed after that field is set, and both go out in
    // the same write.
    PutLe32(h + 0x10, Crc32(h, 16));
    if (const uint32_t rc = NvWrite(0, h, 5)) {
        WriteFailed(rc, 0, 20);
        return kUpdateFailed;
    }
    UtilUpdateFWPassed();
    return kOk;
}

}  // namespace

int FwKv1DirFindNvramSpace(DirCopy& copy, unsigned* offset, unsigned length, int useBootCode) {
    const int slots = SlotCount(copy);
    // NVRAM is written in 32-bit words, so the request is rounded up: 0x101 becomes 0x104.
    length = (length + 3) & ~3u;
    unsigned bootStart = 0, bootLength = 0;
    if (useBootCode) {
        int second = 0;
        if (const int rc = FwKv1DirNVRAMGetBootStartandLen(&bootStart, &bootLength, &second)) return rc;
    }
    const uint32_t size = Nic().nvram_size;
    Dbg("\ndirFindNvramSpace, len=0x%x. nvram has%sextended directory entries;\nnvram size = 0x%x, max_stages=%d.",
        length, slots > 8 ? " " : " NO ", size, slots);
    // The candidate is 64 bits wide so that adding a length near the top of the 32-bit range
    // cannot wrap and pass the limit test.
    uint64_t candidate = ImageAreaBase();
    uint64_t upper = size;
    // Each collision moves the candidate to the end of the image it hit and restarts the scan,
    // because slots are not sorted by address. The candidate only rises, so the loop ends. For
    // length 0x100 at 0x1200, an image at 0x1280 of 0x400 bytes collides (0x1300 is past 0x1280)
    // and the next try is 0x1680.
    for (;;) {
        bool overlap = false, complete = true;
        for (int s = -1; s < slots; ++s) {
            if (candidate + length > upper) {
                complete = false;
                break;
            }
            unsigned start, len, type;
            FwKv1DirGetCodeStartandLen(s, copy, bootStart, bootLength, &start, &len, &type);
            if (len == 0) continue;
            // Finding the TPM image lowers the limit in mid-scan; the test at the top of the loop,
            // or the one after it for the last slot, then applies the new limit.
            if (type == kTypeTpm) {
                upper = start;
                continue;
            }
            Dbg("\n%d, offset=%x, uCodeStart=%x, uCodeLen=%x;", s, static_cast<unsigned>(candidate), start, len);
            // Two cases collide: the image starts inside the wanted range, or the candidate lies
            // inside the image. An image that starts exactly at candidate + length does not.
            if ((candidate < start && candidate + length > start) ||
                (candidate >= start && candidate < uint64_t{start} + len)) {
                candidate = uint64_t{start} + len;
                overlap = true;
                break;
            }
        }
        // No single gap is large enough, but the free space together may be. Compaction either
        // opens a gap and sets the offset or reports kNoSpace.
        if (candidate + length > upper)
            return FwKv1DirRemoveAllProgramGap(copy, &bootStart, bootLength, offset, length, 0, slots > 8);
        if (complete && !overlap) {
            *offset = static_cast<unsigned>(candidate);
            return kOk;
        }
    }
}

namespace {

// The image of directory slot `found` (-1: the boot code) moved down from `from` to `to`: read
// whole, written, then its directory word (or the boot code's start) updated.
int MoveImageDown(DirCopy& copy, int found, uint32_t from, uint32_t to, uint32_t imageLength, int extSlot,
                  unsigned* bootStart) {
    // The whole image is held in memory because source and target overlap when the gap is smaller
    // than the image. Moving 0x400 bytes from 0x1280 to 0x1200 overwrites the first 0x380 bytes of
    // the source.
    std::vector<uint32_t> buf;
    try {
        buf.resize(imageLength / 4);
    } catch (...) {
        Log(kNoMemory, kOutError, "FwKv1DirRemoveAllProgramGap: pBuf allocation failed!\n");
        return kNoMemory;
    }
    Out(kOutPlain, "Moving image size 0x%08X from offset 0x%08X to 0x%08X\r\n", imageLength, from, to);
    Out(kOutPlain, "Reading data from 0x%08X...\r\n", from);
    if (StopRequested()) return kCloseEvent;
    if (const uint32_t rc = NvRead(from, buf.data(), imageLength / 4)) {
        Dbg("FwKv1DirRemoveAllProgramGap() HxapiReadFirmware() failed %lu\r\n", static_cast<unsigned long>(rc));
        Out(kOutError, "Failed to read NVRAM!\r\n");
        return kNvramReadFailed;
    }
    // This is the last point where a stop request is honoured. Once the write starts, the old copy
    // may be partly overwritten, so the move runs on through the directory update.
    if (StopRequested()) return kCloseEvent;
    Out(kOutPlain, "Writing data to 0x%08X...\r\n", to);
    if (const uint32_t rc = NvWrite(to, buf.data(), imageLength / 4)) {
        WriteFailed(rc, to, imageLength);
        return kUpdateFailed;
    }
    UtilUpdateFWPassed();
    Out(kOutPlain, "Updating directory...\r\n");
    // The caller's boot start is changed too, so that its next scan sees the boot code at the new
    // place.
    if (found == -1) {
        *bootStart = to;
        if (const int rc = MoveBootStart(to)) return rc;
    } else if (found < 8) {
        copy.SetOffset(found, to);
        // Only the entry's third word, the image offset, changes, so one word at +8 is written.
        if (const uint32_t rc = NvWrite(kDirOffset + 12u * static_cast<unsigned>(found) + 8,
                                        copy.Slot(found) + 8, 1)) {
            WriteFailed(rc, kDirOffset + 12u * static_cast<unsigned>(found) + 8, 4);
            return kUpdateFailed;
        }
        UtilUpdateFWPassed();
        Dbg("move entry %d to eep offset 0x%x\n ", found, to);
    } else {
        copy.SetOffset(found, to);
        if (const uint32_t rc = WriteSlot(copy, found, extSlot)) {
            WriteFailed(rc, copy.Offset(extSlot) + 12u * static_cast<unsigned>(found - 8), 12);
            return kUpdateFailed;
        }
        UtilUpdateFWPassed();
        Dbg("move ext entry %d to ext_firm_start=0x%x, ext_offset=%x,dir off=%x. \n", found, to,
            copy.Offset(extSlot), copy.Offset(extSlot) + 12u * static_cast<unsigned>(found - 8));
    }
    return kOk;
}

}  // namespace

int FwKv1DirRemoveAllProgramGap(DirCopy& copy, unsigned* bootStart, unsigned bootLength, unsigned* offset,
                                unsigned length, int compactAll, int hasExtended) {
    Dbg("\nremoveAllProgramGap,");
    const int slots = hasExtended ? static_cast<int>(kDirSlots) : 8;
    const uint32_t base = ImageAreaBase();
    // The boot code counts as used space here because it stays and may itself be moved down.
    const SpaceUse use = Usage(copy, slots, uint64_t{base} + bootLength);
    const uint64_t used = use.used, upper = use.upper;
    const int extSlot = use.extSlot;
    // This total is checked before anything moves. With 0x30000 used and the limit at 0x30800, a
    // request for 0x1000 is refused and 0x800 is reported as left.
    if (used + length > upper) {
        const unsigned long left = upper > used ? static_cast<unsigned long>(upper - used) : 0;
        Out(kOutError, "Insufficient NVRAM space.\r\nNeeded 0x%08lX (%lu) bytes, but only 0x%08lX (%lu) left.\r\n",
            static_cast<unsigned long>(length), static_cast<unsigned long>(length), left, left);
        return kNoSpace;
    }
    Out(kOutPlain, "Running NVRAM gap cleanning routine...\r\n");
    // Everything below this address is already packed; it ends up as the offset handed back.
    uint64_t at = base;
    bool moved = false;
    int handled = 0;
    auto finish = [&] {
        // Moves change directory entries, so the checksums are renewed once at the end, and left
        // alone when nothing moved.
        if (moved) {
            FwKv1DirExtUpdateChecksum();
            FwKv1DirUpdateChecksum();
        }
        *offset = static_cast<unsigned>(at);
        return kOk;
    };
    while (at < upper) {
        int found = -2;
        uint64_t lowest = upper;
        uint32_t imageLength = 0;
        // Picks the lowest image at or above the packed end. One that starts exactly there is
        // already in place and ends the search; with none left, the gap runs up to the limit.
        for (int s = -1; s < slots; ++s) {
            unsigned start, len, type;
            FwKv1DirGetCodeStartandLen(s, copy, *bootStart, bootLength, &start, &len, &type);
            if (len == 0 || type == kTypeTpm || start < at) continue;
            if (start == at) {
                found = s, lowest = start, imageLength = len;
                break;
            }
            if (start <= lowest) found = s, lowest = start, imageLength = len;
        }
        // Stops as soon as the gap is wide enough, so images above it are not rewritten. With the
        // packed end at 0x1200, the next image at 0x1280 and length 0x100, the gap of 0x80 is too
        // small, so that image is moved down first.
        if (!compactAll && lowest - at >= length) return finish();
        if (compactAll && handled >= slots) return finish();
        if (found != -2 && lowest != at) {
            const uint32_t from = static_cast<uint32_t>(lowest), to = static_cast<uint32_t>(at);
            if (const int rc = MoveImageDown(copy, found, from, to, imageLength, extSlot, bootStart)) return rc;
            moved = true;
        }
        at += found == -2 ? (upper - at) : imageLength;
        ++handled;
    }
    return kNoSpace;
}

namespace {

using MovedImages = std::vector<std::pair<int, std::vector<uint32_t>>>;

// Every image but the TPM's, read whole before anything is written.
int ReadMovedImages(const DirCopy& copy, int slots, MovedImages& images) {
    // The boot code is not in this list: it is about to be replaced, so its old bytes are not
    // kept. Stopping during this loop leaves NVRAM as it was.
    for (int s = 0; s < slots; ++s) {
        if (StopRequested()) return kCloseEvent;
        if (!copy.InUse(s) || copy.Type(s) == kTypeTpm) continue;
        std::vector<uint32_t> buf;
        try {
            buf.resize(copy.Length(s) / 4);
        } catch (...) {
            Log(kNoMemory, 0, "FwKv1DirFindBootCodeSpace: pBuf allocation failed!\n");
            return kNoMemory;
        }
        Out(kOutPlain, "Reading %s data from 0x%08X...\r\n", UtilCodeImageStr(copy.Type(s)), copy.Offset(s));
        if (const uint32_t rc = NvRead(copy.Offset(s), buf.data(), copy.Length(s) / 4)) {
            Dbg("HxapiReadFirmware() failed %lu\r\n", static_cast<unsigned long>(rc));
            Out(kOutError, "Failed to read NVRAM!\r\n");
            return kNvramReadFailed;
        }
        // The slot number travels with the data. The list is in slot order, so the images are laid
        // out again in that order whatever their addresses were.
        images.emplace_back(s, std::move(buf));
    }
    return kOk;
}

// The images written one after another from `position`, each followed by its directory slot.
int WriteMovedImages(DirCopy& copy, const MovedImages& images, uint32_t position, int extSlot) {
    // Slot order matters here: the extended block sits in a primary slot, so it is written and its
    // new offset recorded before slots 8 and up, whose entries WriteSlot then puts into the block
    // at its new place.
    for (const auto& [s, buf] : images) {
        const uint32_t len = static_cast<uint32_t>(buf.size() * 4);
        Out(kOutPlain, "Writing %s data to %08X...\n", UtilCodeImageStr(copy.Type(s)), position);
        if (const uint32_t rc = NvWrite(position, buf.data(), len / 4)) {
            Dbg("HxapiWriteFirmware() failed %lu, offset %lu, len %lu\r\n", static_cast<unsigned long>(rc),
                static_cast<unsigned long>(position), static_cast<unsigned long>(len));
            UtilUpdateFWFail();
            return kUpdateFailed;
        }
        UtilUpdateFWPassed();
        Out(kOutPlain, "Updating directory...\r\n");
        copy.SetOffset(s, position);
        if (const uint32_t rc = WriteSlot(copy, s, extSlot)) {
            Dbg("HxapiWriteFirmware() failed %lu, offset %lu, len %lu\r\n", static_cast<unsigned long>(rc),
                static_cast<unsigned long>(s < 8 ? kDirOffset + 12u * static_cast<unsigned>(s) : 0), 12ul);
            UtilUpdateFWFail();
            return kUpdateFailed;
        }
        UtilUpdateFWPassed();
        position += len;
    }
    return kOk;
}

}  // namespace

int FwKv1DirFindBootCodeSpace(DirCopy& copy, unsigned* offset, unsigned newLength, int hasExtended) {
    const int slots = hasExtended ? static_cast<int>(kDirSlots) : 8;
    const uint32_t base = ImageAreaBase();
    *offset = base;
    const uint32_t size = Nic().nvram_size;
    // The lowest start includes a TPM image, since the boot code may not run into that either.
    uint64_t lowest = size;
    for (int s = 0; s < slots; ++s)
        if (copy.InUse(s) && copy.Offset(s) < lowest) lowest = copy.Offset(s);
    // When the new boot code ends at or below the first image, nothing has to move and NVRAM is
    // not touched.
    if (uint64_t{base} + newLength <= lowest) return kOk;

    // The old boot code is left out of the sum, because the new one takes its place.
    const SpaceUse use = Usage(copy, slots, base);
    const uint64_t used = use.used, upper = use.upper;
    const int extSlot = use.extSlot;
    if (used + newLength > upper) {
        const unsigned long left = upper > used ? static_cast<unsigned long>(upper - used) : 0;
        Out(kOutError, "Insufficient NVRAM space.\r\nNeeded 0x%08X (%lu) bytes, but only 0x%08X (%lu) left.\n\n",
            newLength, static_cast<unsigned long>(newLength), static_cast<unsigned>(left), left);
        return kNoSpace;
    }
    Out(kOutPlain, "Running NVRAM gap cleanning routine...\r\n");
    MovedImages images;
    if (const int rc = ReadMovedImages(copy, slots, images)) return rc;
    // Everything was read beforehand because the first write may land on an image that has not
    // been moved yet.
    if (const int rc = WriteMovedImages(copy, images, base + newLength, extSlot)) return rc;
    if (const int rc = FwKv1DirExtUpdateChecksum()) {
        Dbg("FwKv1DirFindBootCodeSpace: failed to update ext_dir_checksum, iRet = 0x%x\r\n", rc);
        UtilUpdateFWFail();
    }
    // The primary checksum is renewed even when the extended one failed, and its result is the one
    // returned.
    const int rc = FwKv1DirUpdateChecksum();
    if (rc) {
        Dbg("FwKv1DirFindBootCodeSpace: failed to update dir_checksum, iRet = 0x%x\r\n", rc);
        UtilUpdateFWFail();
    }
    return rc;
}
