// Writing images into the directory (plain buffers and segmented firmware files) and erasing
// entries.
#include <algorithm>
#include <cstring>
#include <vector>

#include "provider/firmware/kv1/nvram/ChipTests.h"
#include "provider/firmware/kv1/commands/DeviceState.h"
#include "provider/firmware/kv1/nvram/Directory.h"
#include "provider/firmware/kv1/nvram/NvramCore.h"
#include "provider/firmware/kv1/nvram/NvramUtil.h"

using namespace kv1;

namespace {

// Writes images into the NVRAM directory, replaces them and erases their entries. Both writers
// keep one order: FwKv1DirFindEntry loads a fresh directory copy and picks a slot,
// FwKv1DirFindNvramSpace picks room from that copy, the image is written, and then the entry that
// names it. FwKv1DirWrite takes plain buffers for either directory, while FwKv1DirWriteFile and
// FwKv1DirWriteBuffer flatten a segmented file for the primary one. Types from 0x80 up go to the
// extended directory, whose block is created on first need, and their index carries bit 0x80.
// Erasing clears an entry's middle word and leaves the image bytes in place.
constexpr uint8_t kImageMagic[4] = {0x11, 0x10, 0x90, 0x45};
constexpr uint32_t kFill = 0x55AA55AA;
constexpr uint32_t kCpuBSram = 0xC0034000;

// The two flags are bits 22 and 23 of the entry's middle word, between the 22-bit length in words
// and the type in the top byte.
uint32_t RunBits(int cpu, int run) {
    if (!run) return 0;
    return cpu == 1 ? 0x400000u : 0x800000u;
}

void WriteFailDebug(uint32_t rc, uint32_t offset, uint32_t length) {
    Dbg("HxapiWriteFirmware() failed %lu, offset %lu, len %lu\r\n", static_cast<unsigned long>(rc),
        static_cast<unsigned long>(offset), static_cast<unsigned long>(length));
}

// Leaves the output untouched when the primary directory has no extended block, so callers set a
// default first.
int ExtBlockOffset(const DirCopy& copy, uint32_t* offset) {
    for (int i = 0; i < 8; ++i)
        if (copy.InUse(i) && copy.Type(i) == kTypeExtDir) {
            *offset = copy.Offset(i);
            return kOk;
        }
    return kEntryNotFound;
}

}  // namespace

// Loads both directories into the copy and chooses a slot: 0 to 7 for the primary directory, 0x80
// | j for the extended one. Without replace, an existing entry gives kEntryFound and nothing is
// changed. With replace, its word is cleared in the copy and kOk is returned, the same as for a
// free slot.
int FwKv1DirFindEntry(DirCopy& copy, unsigned char type, int* index, int replace) {
    // Clearing the whole copy keeps stale bytes out of the extended slots when there is no block
    // to load over them.
    std::memset(copy.bytes, 0, sizeof copy.bytes);
    if (const uint32_t rc = NvRead(kDirOffset, copy.bytes, 24)) {
        Out(kOutError, "Failed to read NVRAM!\r\n");
        Dbg("FwKv1DirFindEntry() HxapiReadFirmware() failed %lu\r\n", static_cast<unsigned long>(rc));
        return kNvramReadFailed;
    }
    uint32_t block = 0;
    bool extended = false;
    for (int i = 0; i < 8; ++i) {
        if (!copy.InUse(i) || copy.Type(i) != kTypeExtDir) continue;
        // The block's 16 entries of 12 bytes are 48 words; they are loaded behind the 8 primary
        // slots, so extended entry j is slot 8 + j of the copy.
        if (const uint32_t rc = NvRead(copy.Offset(i), copy.Slot(8), 48)) {
            Out(kOutError, "Failed to read NVRAM!\r\n");
            Dbg("FwKv1DirFindEntry() HxapiReadFirmware() failed %lu\r\n", static_cast<unsigned long>(rc));
            return kNvramReadFailed;
        }
        extended = true;
        block = copy.Offset(i);
    }
    if (type >= 0x80) {
        // Creating the block also settles the index, since the first entry of an empty block is
        // free.
        if (!extended) return FwKv1DirCreateExtDir(index, copy);
        for (int j = 0; j < 16; ++j) {
            if (!copy.InUse(8 + j) || copy.Type(8 + j) != type) continue;
            *index = 0x80 | j;
            if (!replace) return kEntryFound;
            // Unlike a primary entry, a replaced extended one is cleared in NVRAM at once as well,
            // and the block's checksum renewed. From here on the old image is no longer listed,
            // even if the write that follows fails.
            copy.SetWord(8 + j, 0);
            const uint32_t zero = 0;
            if (NvWrite(block + 12u * static_cast<unsigned>(j) + 4, &zero, 1) != 0) return kUpdateFailed;
            FwKv1DirExtUpdateChecksum();
            return kOk;
        }
        for (int j = 0; j < 16; ++j)
            if (!copy.InUse(8 + j)) {
                *index = 0x80 | j;
                return kOk;
            }
        Out(kOutPlain, "No extended directory space (Max=%d)\n", 16);
        return kMissingEntry;
    }
    for (int i = 0; i < 8; ++i) {
        if (!copy.InUse(i) || copy.Type(i) != type) continue;
        *index = i;
        if (!replace) return kEntryFound;
        copy.SetWord(i, 0);  // the NVRAM entry stays until the new one overwrites it
        return kOk;
    }
    for (int i = 0; i < 8; ++i)
        if (!copy.InUse(i)) {
            *index = i;
            return kOk;
        }
    Out(kOutError, "No dirtory space (Max=%d)\r\n", 8);
    return kMissingEntry;
}

// Adds an empty extended block and the primary entry that points to it. The caller's copy must
// already hold the primary directory, as both the slot and the room are chosen from it.
int FwKv1DirCreateExtDir(int* index, DirCopy& copy) {
    Dbg("\nFwKv1DirCreateExtDir.");
    int slot = -1;
    // A free primary slot is looked for first, so a full directory is refused before the space
    // search can move any image.
    for (int i = 0; i < 8 && slot < 0; ++i)
        if (!copy.InUse(i)) slot = i;
    if (slot < 0) {
        Out(kOutPlain, "No directory space (Max=%d)\n", 8);
        return kNoExtDirSlot;
    }
    unsigned offset = 0;
    if (const int rc = FwKv1DirFindNvramSpace(copy, &offset, kExtBlockBytes, 1)) return rc;
    Out(kOutPlain, "Creating Extended directory block %d bytes at NVRAM offset %08X.\n",
        static_cast<int>(kExtBlockBytes), offset);
    std::memset(copy.Slot(8), 0, 192);
    alignas(4) uint8_t crc[4];
    // The CRC covers the 192 bytes of entries and is stored right behind them.
    PutLe32(crc, Crc32(copy.Slot(8), 192));
    // The block and its CRC are written before the entry, so the directory does not point at a
    // block that is not there yet.
    if (NvWrite(offset, copy.Slot(8), 48) != 0 || NvWrite(offset + 192, crc, 1) != 0) return kUpdateFailed;
    // The low bits give the length in words: 0x31 is 49 words, or 196 bytes, which is 16 entries
    // of 12 bytes plus the 4-byte CRC.
    copy.Set(slot, 0, 0x10000031, offset);
    Out(kOutPlain, "Creating Extended Directory in primary block (index=%d)...\n", slot);
    if (NvWrite(kDirOffset + 12u * static_cast<unsigned>(slot), copy.Slot(slot), 3) != 0) return kUpdateFailed;
    *index = 0x80;
    return FwKv1DirUpdateChecksum();
}

namespace {

// The written image's entry in the extended directory (index 0x80 + j) and both checksums; the
// image is erased again when any of them fails.
int SetExtendedEntry(DirCopy& copy, unsigned char type, int index, unsigned sramAddress, uint32_t word,
                     unsigned offset, int run) {
    // Index 0x83 gives j = 3, which is slot 11 in the copy and byte 36 in the block.
    const int j = index & 0x7F;
    uint32_t block = 0;
    // The block's place is looked up again here because the space search may have moved it during
    // compaction.
    ExtBlockOffset(copy, &block);
    copy.Set(8 + j, sramAddress, word, offset);
    Out(kOutPlain, "Updating Extended Directory...\n");
    Out(kOutPlain, "Content length     = %08x\n", (word & 0x3FFFFF) * 4);
    if (run) Out(kOutPlain, "sram_start_address = %08x\n", sramAddress);
    Out(kOutPlain, "NVRAM offset       = %08x\n", offset);
    Dbg(" block offset %x, directory offset =%x, ", block, block + 12u * static_cast<unsigned>(j));
    // The three steps run in order and stop at the first failure; the entry is then taken out
    // again through FwKv1DirErase.
    if (NvWrite(block + 12u * static_cast<unsigned>(j), copy.Slot(8 + j), 3) != 0 ||
        FwKv1DirExtUpdateChecksum() != kOk || FwKv1DirUpdateChecksum() != kOk) {
        FwKv1DirErase(type, 0);
        UtilUpdateFWFail();
        return kUpdateFailed;
    }
    UtilUpdateFWPassed();
    return kOk;
}

// The written image's entry in the primary directory, then the directory's checksum when asked.
int SetPrimaryEntry(DirCopy& copy, int index, unsigned sramAddress, uint32_t word, unsigned offset, int run,
                    int updateChecksum) {
    copy.Set(index, sramAddress, word, offset);
    Out(kOutPlain, "Updating Directory...\r\n");
    Out(kOutPlain, "code len           = 0x%08X\r\n", (word & 0x3FFFFF) * 4);
    if (run) Out(kOutPlain, "sram_start_address = 0x%08X\r\n", sramAddress);
    Out(kOutPlain, "code_start_address = 0x%08X\r\n", offset);
    const uint32_t at = kDirOffset + 12u * static_cast<unsigned>(index);
    if (const uint32_t wrc = NvWrite(at, copy.Slot(index), 3)) {
        WriteFailDebug(wrc, at, 12);
        UtilUpdateFWFail();
        return kUpdateFailed;
    }
    // With updateChecksum 0 the stored checksum no longer matches the new entry, and renewing it
    // is left to the caller.
    if (updateChecksum)
        if (const int rc = FwKv1DirUpdateChecksum()) {
            Dbg("FwKv1DirWrite: failed to update dir_checksum, iRet = 0x%x\r\n", rc);
            UtilUpdateFWFail();
            return rc;
        }
    UtilUpdateFWPassed();
    return kOk;
}

// A block that a restore keeps from the NIC (iSCSI configuration, user block) has no check word
// that its directory entry's length answers to: with the old entry left in place while the new
// bytes go in, a write cut off (failed, or its process gone) leaves an entry that names part new,
// part old bytes, and the next restore keeps them as the NIC's own. The old entry therefore
// leaves the directory (and its check byte follows) before the first new byte is written: a
// NIC cut off in between names no such block, or fails its directory check, and the restore
// writes the dump's. Only the last step names the new block.
int HideReplacedKeptBlock(unsigned char type, int index) {
    // Extended entries need no such step: FwKv1DirFindEntry has already cleared the old one in
    // NVRAM.
    if ((index & 0x80) || !IsPreservedBlockType(type)) return kOk;
    const uint32_t at = kDirOffset + 12u * static_cast<unsigned>(index);
    alignas(4) uint8_t slot[12] = {};
    // The entry is read from NVRAM and not taken from the copy, because the lookup has already
    // cleared it in the copy while NVRAM still holds it.
    if (NvRead(at, slot, 3) != 0) {
        Out(kOutError, "Failed to read NVRAM!\r\n");
        return kNvramReadFailed;
    }
    // Byte 4 is the top byte of the big-endian middle word, the type. A slot that holds another
    // type, or a length of zero, has no old block to hide.
    if (slot[4] != type || (Be32(slot + 4) & 0x3FFFFF) == 0) return kOk;
    std::memset(slot, 0, sizeof slot);
    if (const uint32_t wrc = NvWrite(at, slot, 3)) {
        WriteFailDebug(wrc, at, 12);
        UtilUpdateFWFail();
        return kUpdateFailed;
    }
    // The checksum is renewed here whatever the caller asked for through updateChecksum, since
    // this state has to hold if the image write is cut off.
    if (const int rc = FwKv1DirUpdateChecksum()) {
        UtilUpdateFWFail();
        return rc;
    }
    return kOk;
}

}  // namespace

int FwKv1DirWrite(unsigned char type, const void* data, unsigned length, unsigned sramAddress, int cpu,
                  int run, int updateChecksum) {
    Dbg("\ndirWrite, id=0x%x, len=0x%x.", type, length);
    DirCopy copy{};
    int index = 0;
    // The lookup runs in replace mode, so the old image of this type no longer counts in the copy
    // and its room can be used again.
    int rc = FwKv1DirFindEntry(copy, type, &index, 1);
    if (rc != kOk && rc != kEntryFound) return rc;
    // These chips do not take this type. It is a primary type, for which the lookup only reads, so
    // NVRAM is unchanged when it is refused.
    if (type == 0x0C && (util_isDraveth() || util_isFendrak() || util_isLumbrek() || util_isGorrim() ||
                         util_isZarnik()))
        return kFeatureNotSupported;
    const unsigned padded = (length + 3) & ~3u;
    Dbg("\nFwKv1DirWrite: id=0x%x, entry=%d. ", type, index);
    unsigned offset = 0;
    // The search may move other images and rewrite their entries, so the copy it updates has to be
    // the one used for the entry below.
    if ((rc = FwKv1DirFindNvramSpace(copy, &offset, padded, 1)) != kOk) return rc;
    Out(kOutPlain, "Programming %lu(0x%x) bytes to eeprom offset 0x%08X\r\n", static_cast<unsigned long>(padded),
        padded, offset);
    // The last chance to stop: the next step may already remove the old entry from NVRAM.
    if (StopRequested()) return kCloseEvent;
    if ((rc = HideReplacedKeptBlock(type, index)) != kOk) return rc;
    // The caller's buffer holds the padded length; a copy keeps a short tail defined.
    std::vector<uint32_t> buf(padded / 4, 0);
    // Only the given length is copied, so the one to three padding bytes at the end are zero.
    std::memcpy(buf.data(), data, length);
    if (const uint32_t wrc = NvWrite(offset, buf.data(), padded / 4)) {
        WriteFailDebug(wrc, offset, padded);
        UtilUpdateFWFail();
        return kUpdateFailed;
    }
    UtilUpdateFWPassed();
    // Type, run flag and length in words share one word. Type 0x03 with 0x104 bytes, cpu 1 and run
    // set gives 0x03400041.
    const uint32_t word = static_cast<uint32_t>(type) << 24 | padded / 4 | RunBits(cpu, run);
    Dbg("\ndirWrite, index is %x.", index);
    // The extended path renews both checksums itself, so updateChecksum has no effect there.
    if (index & 0x80) return SetExtendedEntry(copy, type, index, sramAddress, word, offset, run);
    return SetPrimaryEntry(copy, index, sramAddress, word, offset, run, updateChecksum);
}

// Checks a segmented file and decodes its header. On success imageBytes is the span from the start
// address to the end of the last segment, gaps included but without the CRC word added later.
// LayOutSegments relies on these checks for its copies.
bool FwImageLayout(const unsigned char* image, unsigned imageLength, FWIMG_HDR& hdr, uint32_t& imageBytes) {
    if (!image || imageLength < sizeof(FWIMG_HDR) || std::memcmp(image, kImageMagic, 4) != 0) return false;
    uint32_t w[19];
    // The header is read as 19 words, each decoded on its own, before the struct is filled from
    // them.
    for (int i = 0; i < 19; ++i) w[i] = Le32(image + 4 * i);
    std::memcpy(&hdr, w, sizeof hdr);
    const FWIMG_SEG* seg[5] = {&hdr.text, &hdr.rodata, &hdr.data, &hdr.sbss, &hdr.bss};
    // Every present segment must lie inside the file and above the start address, in ascending
    // address order without overlap: nothing is placed outside the image.
    uint64_t end = 0, highest = 0;
    // Segments with length zero are skipped. SBSS and BSS are treated like the others, so a
    // nonzero length there must be backed by bytes in the file.
    for (const FWIMG_SEG* s : seg) {
        if (s->len == 0) continue;
        // The sums are done in 64 bits, so a huge offset or length cannot wrap and look valid. If
        // text starts at the start address and is 0x1000 long, the next segment may begin no lower
        // than start + 0x1000.
        if (uint64_t{s->offset} + s->len > imageLength || s->addr < hdr.start ||
            uint64_t{s->addr} - hdr.start < end)
            return false;
        end = uint64_t{s->addr} - hdr.start + s->len;
        highest = std::max<uint64_t>(highest, uint64_t{s->addr} + s->len);
    }
    // Refuses a file without any segment, and one whose size plus the CRC word would not fit the
    // 22-bit word count in the directory entry.
    if (end == 0 || end > 0x3FFFFF * 4ull - 4) return false;
    imageBytes = static_cast<uint32_t>(highest - hdr.start);
    return true;
}

namespace {

// The image's version text, for display only.
void ShowVersionText(const unsigned char* image, unsigned imageLength, const FWIMG_HDR& hdr) {
    // The words at +4 and +8 of the text are read below, so at least 12 bytes must be present.
    if (hdr.text.len < 12) return;
    uint64_t p = hdr.text.offset;
    const unsigned char* t = image + p;
    if (util_isQ689()) {
        // The word at +8 is an address here; less the text's own address it becomes a distance
        // into the text, rounded down to a word. An address below the text wraps to a large value.
        p += ((Be32(t + 8) - hdr.text.addr) & ~3u);
    } else if (t[0] >= 0x0C && t[0] <= 0x0F && Be32(t + 4) == 0) {
        p += (Be32(t + 8) & 0xFFFF) & ~3u;
    }
    // The position came from the file's contents, so it is checked against the file's end, and
    // strnlen keeps an unterminated text from running past it.
    if (p < imageLength) {
        const size_t room = imageLength - p;
        const size_t n = strnlen(reinterpret_cast<const char*>(image + p), room);
        Out(kOutPlain, "version %.*s\r\n", static_cast<int>(n), reinterpret_cast<const char*>(image + p));
    }
}

// The segments laid out by address as they are stored at `offset` (gaps filled), closed by the
// CRC word: `nv` holds exactly the bytes to write.
int LayOutSegments(const unsigned char* image, const FWIMG_HDR& hdr, uint32_t imageBytes, unsigned offset,
                   std::vector<uint8_t>& nv) {
    static const char* const kNames[5] = {"Text", "Read-Only Data", "Data", "SBSS", "BSS"};
    const FWIMG_SEG* seg[5] = {&hdr.text, &hdr.rodata, &hdr.data, &hdr.sbss, &hdr.bss};
    try {
        // The four extra bytes hold the CRC word.
        nv.assign(static_cast<size_t>(imageBytes) + 4, 0);
    } catch (...) {
        Log(kNoMemory, kOutError, "FwKv1DirWriteBuffer: pNvramImage allocation failed!\n");
        return kNoMemory;
    }
    uint32_t at = 0;
    for (int k = 0; k < 5; ++k) {
        const FWIMG_SEG& s = *seg[k];
        if (s.len == 0) continue;
        Dbg("length=%08X, address=%08X, offset=%08X\r\n", s.len, s.addr, s.offset);
        const uint32_t rel = s.addr - hdr.start;
        if (at < rel) {
            Dbg("Filling %08X-%08X with %08x\r\n", offset + at, offset + rel - 1, kFill);
            // Only whole words are filled. For a gap from 0x1002 to 0x1010 the pattern goes to
            // 0x1002, 0x1006 and 0x100A, and the last two bytes stay zero.
            for (uint32_t f = at; f + 4 <= rel; f += 4) PutLe32(&nv[f], kFill);
        }
        Dbg("Programming %d bytes %s segment to eeprom offset %08X\r\n", static_cast<int>(s.len), kNames[k],
            offset + rel);
        std::memcpy(&nv[rel], image + s.offset, s.len);
        at = rel + s.len;
    }
    // The CRC goes right behind the last segment and covers everything before it, fill included,
    // so it is computed after all segments are in place.
    PutLe32(&nv[at], Crc32(nv.data(), at));
    nv.resize(at + 4);
    return kOk;
}

}  // namespace

int FwKv1DirWriteBuffer(unsigned char type, const unsigned char* image, unsigned imageLength, int cpu,
                        int run, int updateChecksum) {
    if (type >= 0x80) return kBadFileFormat;  // segmented images live in the primary directory
    DirCopy copy{};
    int index = 0;
    // For a primary type this changes the copy only, so a file refused below leaves the NVRAM
    // directory as it was.
    int rc = FwKv1DirFindEntry(copy, type, &index, 1);
    if (rc != kOk && rc != kEntryFound) return rc;
    Out(kOutPlain, "Programming...");
    FWIMG_HDR hdr{};
    uint32_t imageBytes = 0;
    if (!FwImageLayout(image, imageLength, hdr, imageBytes)) {
        Out(kOutError, "invalid file format!\r\n");
        return kBadFileFormat;
    }
    ShowVersionText(image, imageLength, hdr);
    unsigned offset = 0;
    // The CRC word needs room too, hence the extra 4 bytes.
    if ((rc = FwKv1DirFindNvramSpace(copy, &offset, imageBytes + 4, 1)) != kOk) {
        Out(kOutError, "Failed to find space in NVRAM!\r\n");
        return rc;
    }
    pr_img_hdr(&hdr);
    std::vector<uint8_t> nv;
    // The image is built after the search because its debug output names NVRAM offsets; the bytes
    // themselves do not depend on where they go.
    if (const int lrc = LayOutSegments(image, hdr, imageBytes, offset, nv)) return lrc;
    const uint32_t total = static_cast<uint32_t>(nv.size());
    if (const uint32_t wrc = NvWrite(offset, nv.data(), total / 4)) {
        WriteFailDebug(wrc, offset + total, 4);
        UtilUpdateFWFail();
        return kUpdateFailed;
    }
    UtilUpdateFWPassed();
    // For cpu 1 a fixed address is recorded instead of the start address from the file.
    const uint32_t sram = cpu == 1 ? kCpuBSram : hdr.start;
    // The recorded length includes the CRC word.
    const uint32_t word = static_cast<uint32_t>(type) << 24 | total / 4 | RunBits(cpu, run);
    copy.Set(index, sram, word, offset);
    Out(kOutPlain, "Updating Directory...\r\n");
    Out(kOutPlain, "code_len image     = %08x\r\n", word);
    Out(kOutPlain, "code len           = %08x\r\n", (word & 0x3FFFFF) * 4);
    Out(kOutPlain, "sram_start_address = %08x\r\n", sram);
    Out(kOutPlain, "code_start_address = %08x\r\n", offset);
    const uint32_t entryAt = kDirOffset + 12u * static_cast<unsigned>(index);
    // The entry is written only after the image went in, so a failed image write does not put a
    // new entry in the directory.
    if (const uint32_t wrc = NvWrite(entryAt, copy.Slot(index), 3)) {
        Dbg("HxapiWriteFirmware() failed %lu, offset %lu, len %lu", static_cast<unsigned long>(wrc),
            static_cast<unsigned long>(entryAt), 12ul);
        UtilUpdateFWFail();
        return kUpdateFailed;
    }
    if (updateChecksum && (rc = FwKv1DirUpdateChecksum()) != kOk) {
        Dbg("FwKv1DirWriteBuffer: failed to update dir_checksum, iRet = 0x%x\r\n", rc);
        UtilUpdateFWFail();
        return rc;
    }
    UtilUpdateFWPassed();
    return kOk;
}

int FwKv1DirWriteFile(unsigned char type, const char* path, int cpu, int run, int updateChecksum) {
    // The limit caps how much is read into memory: 32 KiB on the one chip, 4 MiB otherwise.
    const unsigned limit = util_isQ689_only() ? 0x8000 : 0x400000;
    char* buf = nullptr;
    unsigned size = 0;
    if (!UtilReadFileMemAlloc(path, 0, 0, limit, &size, &buf, 0)) {
        Out(kOutError, "Failed to read file (%s) into memory!\r\n", path);
        return kReadImageFile;
    }
    Out(kOutPlain, "Programming %s\r\n", path);
    const int rc = FwKv1DirWriteBuffer(type, reinterpret_cast<unsigned char*>(buf), size, cpu, run, updateChecksum);
    // The buffer belongs to this function and is released whether or not the write succeeded.
    FreeWrapper(buf);
    return rc;
}

// Removes the entry of the given type from whichever directory FwKv1DirFind reports it in, then
// renews that directory's checksum.
int FwKv1DirErase(unsigned char type, int) {
    Dbg("\ndirErase, type =0x%x.", type);
    int index = 0;
    if (const int rc = FwKv1DirFind(type, &index)) return rc;
    DirCopy d{};
    if (NvRead(kDirOffset, d.bytes, 24) != 0) return kNvramReadFailed;
    const uint32_t zero = 0;
    if (index & 0x80) {
        for (int i = 0; i < 8; ++i) {
            if (!d.InUse(i) || d.Type(i) != kTypeExtDir) continue;
            // The block is loaded into a copy of its own, so its 16 entries sit at slots 0 to 15
            // here and not at 8 and up.
            DirCopy ext{};
            if (NvRead(d.Offset(i), ext.bytes, 48) != 0) return kNvramReadFailed;
            for (int j = 0; j < 16; ++j) {
                if (!ext.InUse(j) || ext.Type(j) != type) continue;
                Dbg("Extended directory entry %x (%x %s) has been erased.\n", 0x80 | j, type, UtilCodeImageStr(type));
                // Clearing the middle word removes type, flags and length together, which frees
                // the slot; the entry's other two words stay as they were.
                if (NvWrite(d.Offset(i) + 12u * static_cast<unsigned>(j) + 4, &zero, 1) != 0) return kUpdateFailed;
                return FwKv1DirExtUpdateChecksum();
            }
        }
        return kEntryNotFound;
    }
    if (NvWrite(kDirOffset + 12u * static_cast<unsigned>(index) + 4, &zero, 1) != 0) return kUpdateFailed;
    Dbg("Directory entry %x (%s) has been erased.\n", index, UtilCodeImageStr(type));
    return FwKv1DirUpdateChecksum();
}

int FwKv1DirEraseExtIndex(unsigned char index) {
    Dbg("FwKv1DirEraseExtIndex: index =0x%x.", index);
    DirCopy d{};
    if (NvRead(kDirOffset, d.bytes, 24) != 0) return kNvramReadFailed;
    // Extended indexes run from 0x80 to 0x8F, one for each of the 16 entries.
    if (index < 0x80 || index > 0x8F) return kEntryNotFound;
    const unsigned j = index - 0x80u;
    for (int i = 0; i < 8; ++i) {
        if (!d.InUse(i) || d.Type(i) != kTypeExtDir) continue;
        alignas(4) uint8_t e[12];
        // Only the one entry is read: index 0x85 is entry 5, at byte 60 of the block, and its
        // middle word is at byte 64.
        if (NvRead(d.Offset(i) + 12 * j, e, 3) != 0) return kNvramReadFailed;
        // A zero length means that the entry is unused, so there is nothing to erase and the call
        // ends in kEntryNotFound unless a further block has it.
        if ((Be32(e + 4) & 0x3FFFFF) == 0) continue;
        const uint32_t zero = 0;
        if (NvWrite(d.Offset(i) + 12 * j + 4, &zero, 1) != 0) return kUpdateFailed;
        // The type shown comes from the entry as read before it was cleared.
        Out(kOutPlain, "Extended directory entry 0x%x (%s) has been erased.\n", index,
            UtilCodeImageStr(static_cast<unsigned char>(Be32(e + 4) >> 24)));
        return FwKv1DirExtUpdateChecksum();
    }
    return kEntryNotFound;
}
