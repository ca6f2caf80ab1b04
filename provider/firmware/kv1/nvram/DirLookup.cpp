// Directory lookups: find, read and decode entries, locate the boot code.
#include <cstring>
#include <vector>

#include "provider/firmware/kv1/nvram/ChipTests.h"
#include "provider/firmware/kv1/nvram/Directory.h"
#include "provider/firmware/kv1/nvram/FlashGeometry.h"
#include "provider/firmware/kv1/nvram/NvramCore.h"
#include "provider/firmware/kv1/nvram/NvramUtil.h"

using namespace kv1;

// Entries are 12 bytes of three big-endian words: slot 2 has its SRAM address at byte 24, its type
// and length word at 28 and its offset at 32.
uint32_t DirCopy::Sram(int slot) const { return Be32(bytes + 12 * slot); }
uint32_t DirCopy::Word(int slot) const { return Be32(bytes + 12 * slot + 4); }
uint32_t DirCopy::Offset(int slot) const { return Be32(bytes + 12 * slot + 8); }
void DirCopy::Set(int slot, uint32_t sram, uint32_t word, uint32_t offset) {
    PutBe32(bytes + 12 * slot, sram);
    PutBe32(bytes + 12 * slot + 4, word);
    PutBe32(bytes + 12 * slot + 8, offset);
}
// Changes this copy only; NVRAM keeps the old value until the directory is written back.
void DirCopy::SetOffset(int slot, uint32_t offset) { PutBe32(bytes + 12 * slot + 8, offset); }
void DirCopy::SetWord(int slot, uint32_t word) { PutBe32(bytes + 12 * slot + 4, word); }
bool DirCopy::HasExtended() const {
    for (int i = 0; i < 8; ++i)
        if (InUse(i) && Type(i) == kTypeExtDir) return true;
    return false;
}

// Types below 0x80 are looked up in the eight main slots, the others in extended blocks. The index
// is set only on success, so callers must check the result before using it.
int FwKv1DirFind(unsigned char type, int* index) {
    Dbg("FwKv1DirFind: enter, id = 0x%x\n", type);
    DirCopy d{};
    if (const uint32_t rc = NvRead(kDirOffset, d.bytes, 24)) {
        Out(kOutError, "Failed to read NVRAM!\r\n");
        Dbg("FwKv1DirFind() HxapiReadFirmware() failed %lu\r\n", static_cast<unsigned long>(rc));
        return kNvramReadFailed;
    }
    if (type < 0x80) {
        for (int i = 0; i < 8; ++i)
            if (d.InUse(i) && d.Type(i) == type) {
                *index = i;
                Dbg("FwKv1DirFind: exit with FWUPG_OK, id = 0x%x is found at Entry = 0x%x\n", type, i);
                return kOk;
            }
        return kEntryNotFound;
    }
    // An extended block without the type does not end the search; later slots are still tried. A
    // hit in extended slot 3 is returned as 0x83, where bit 7 tells it from main slot 3.
    for (int i = 0; i < 8; ++i) {
        if (!d.InUse(i) || d.Type(i) != kTypeExtDir) continue;
        DirCopy ext{};
        // 48 words are the 16 entries alone, without the CRC word that follows them.
        if (NvRead(d.Offset(i), ext.bytes, 48) != 0) return kNvramReadFailed;
        for (int j = 0; j < 16; ++j)
            if (ext.InUse(j) && ext.Type(j) == type) {
                *index = 0x80 | j;
                Dbg(" found it. index is 0x%x", *index);
                return kOk;
            }
    }
    return kEntryNotFound;
}

// Like FwKv1DirFind, but also returns the entry's three words in host order. They are filled in
// while searching, so after kEntryNotFound they may hold some other entry.
int FwKv1DirFindEx(unsigned char type, unsigned entry[3], int* index) {
    DirCopy d{};
    if (const uint32_t rc = NvRead(kDirOffset, d.bytes, 24)) {
        Out(kOutError, "Failed to read NVRAM!\r\n");
        Dbg("FwKv1DirFindEx: HxapiReadFirmware() failed %lu\r\n", static_cast<unsigned long>(rc));
        return kNvramReadFailed;
    }
    auto take = [&](const uint8_t* e) {
        entry[0] = Be32(e);
        entry[1] = Be32(e + 4);
        entry[2] = Be32(e + 8);
    };
    if (type < 0x80) {
        for (int i = 0; i < 8; ++i) {
            take(d.Slot(i));
            if (d.InUse(i) && d.Type(i) == type) {
                *index = i;
                return kOk;
            }
        }
        return kEntryNotFound;
    }
    for (int i = 0; i < 8; ++i) {
        if (d.Type(i) != kTypeExtDir) continue;
        // Only the first extended block counts; it is read with the length its entry states.
        const uint32_t words = d.Word(i) & 0x3FFFFF;
        if (words < 2) return kEntryNotFound;  // no entry bytes to search
        // The stated length includes the closing CRC word, which is left out: 49 words give 192
        // bytes, or 16 entries.
        const uint32_t bytes = words * 4 - 4;
        // A block reaching past the part cannot be read: no buffer is made for it.
        const uint32_t size = Nic().nvram_size;
        // The sum is made in 64 bits so that a large offset cannot wrap round and pass. A size of
        // 0 turns the test off.
        if (size && uint64_t{d.Offset(i)} + bytes > size) return kNvramReadFailed;
        std::vector<uint32_t> block;
        try {
            block.resize(bytes / 4);
        } catch (...) {
            Out(kOutError, "Failed to allocate memory for buffer of size %lu\r\n", static_cast<unsigned long>(bytes));
            return kNoMemory;
        }
        if (NvRead(d.Offset(i), block.data(), bytes / 4) != 0) return kNvramReadFailed;
        const auto* b = reinterpret_cast<const uint8_t*>(block.data());
        // Only whole 12-byte entries are examined; leftover bytes at the end are ignored.
        for (uint32_t j = 0; (j + 1) * 12 <= bytes; ++j) {
            const uint8_t* e = b + 12 * j;
            take(e);
            // The low 22 bits are the length in words and the top byte is the type, so 0x81000040
            // is type 0x81 with 64 words. A length of 0 marks an unused entry.
            if ((entry[1] & 0x3FFFFF) && (entry[1] >> 24) == type) {
                *index = static_cast<int>(0x80 | j);
                return kOk;
            }
        }
        return kEntryNotFound;
    }
    return kEntryNotFound;
}

// Returns a static buffer that a later call overwrites, so copy what must be kept and do not free
// it. The words stay in NVRAM byte order, unlike those from FwKv1DirFindEx. Null means not found
// or a failed read.
unsigned* DirInfo(unsigned char type) {
    alignas(4) static uint8_t info[12];
    int index = 0;
    if (FwKv1DirFind(type, &index) != kOk) return nullptr;
    uint32_t at = kDirOffset + 12u * static_cast<unsigned>(index);
    // The lookup returns only a slot number, so the directory is read again to find where the
    // extended block lies. Index 0x83 then means 36 bytes into that block.
    if (index & 0x80) {
        DirCopy d{};
        if (NvRead(kDirOffset, d.bytes, 24) != 0) {
            Out(kOutError, "Failed to read NVRAM!\r\n");
            return nullptr;
        }
        int ext = -1;
        for (int i = 0; i < 8 && ext < 0; ++i)
            if (d.InUse(i) && d.Type(i) == kTypeExtDir) ext = i;
        if (ext < 0) return nullptr;
        at = d.Offset(ext) + 12u * static_cast<unsigned>(index & 0x7F);
    }
    if (NvRead(at, info, 3) != 0) {
        Out(kOutError, "Failed to read NVRAM!\r\n");
        return nullptr;
    }
    return reinterpret_cast<unsigned*>(info);
}

// The buffer must already have room for the entire entry, since length is only an output. It is
// set to 0 if reading the data fails and left alone if the lookup fails.
int FwKv1DirRead(unsigned char type, unsigned* buffer, unsigned* length) {
    Dbg("\ndirRead, id=0x%x.", type);
    unsigned entry[3];
    int index = 0;
    if (const int rc = FwKv1DirFindEx(type, entry, &index)) return rc;
    // An entry word of 0x07000040 gives 64 words, so 256 bytes.
    const unsigned len = (entry[1] & 0x3FFFFF) * 4;
    Dbg("code_len = %x, code_start_addr = %x\n", len, entry[2]);
    if (NvRead(entry[2], buffer, len / 4) != 0) {
        *length = 0;
        Out(kOutError, "Failed to read NVRAM!\r\n");
        return kNvramReadFailed;
    }
    *length = len;
    return kOk;
}

// Judges the cached header, not a fresh read, so the cache must be current.
int FwKv1DirValidBootCode() {
    const uint8_t* h = Nic().nvram_header;
    if (Be32(h) != kLegacyMagic) {
        Out(kOutError, "Invalid NVRAM content\r\n");
        return 0;
    }
    // Chips with the Q689 rules and NICs with selfboot bit 0 set pass on the magic alone, without
    // the version test.
    if (util_isQ689() || (Nic().selfboot & 1)) return 1;
    const unsigned major = h[0x96], minor = h[0x97];
    // Version 2.5 is refused; 2.6 and 3.0 pass.
    return major > 2 || (major == 2 && minor > 5) ? 1 : 0;
}

// The outputs are written only after the last read has succeeded, so they keep their old values on
// an error.
int FwKv1DirNVRAMGetBootStartandLen(unsigned* start, unsigned* length, int* hasSecond) {
    alignas(4) uint8_t h[20];
    if (const uint32_t rc = NvRead(0, h, 5)) {
        Dbg("FwKv1DirNVRAMGetBootStartandLen() HxapiReadFirmware() failed %lu(%s)\r\n",
            static_cast<unsigned long>(rc), Nic().adapter_info.info.title);
        return kNvramReadFailed;
    }
    unsigned s = Be32(h + 0xC);
    int buffered = 0;
    if (!IsATBufferedFlash(&buffered)) return kRegisterRead;
    // With buffered flash the header's address needs converting before it can be used; both the
    // read below and the returned start use the converted value.
    if (buffered) s = FlashPhysicalToLogicalAddress(s);
    unsigned len = Be32(h + 0x8) * 4;
    alignas(4) uint8_t tail[8];
    if (const uint32_t rc = NvRead(s + len, tail, 2)) {
        Dbg("FwKv1DirNVRAMGetBootStartandLen() HxapiReadFirmware() failed %lu(%s)\r\n",
            static_cast<unsigned long>(rc), Nic().adapter_info.info.title);
        return kNvramReadFailed;
    }
    *hasSecond = 0;
    // A magic word right behind the first part means that a second one follows. Its size word
    // counts bytes, unlike the header's word count, and 8 more cover the magic and size words:
    // 0x1000 with a second size of 0x800 gives 0x1808.
    if (Be32(tail) == kLegacyMagic) {
        len += Be32(tail + 4) + 8;
        *hasSecond = 1;
    }
    *start = s;
    *length = len;
    return kOk;
}

void FwKv1DirGetCodeStartandLen(int index, const DirCopy& copy, unsigned bootStart, unsigned bootLength,
                                unsigned* start, unsigned* length, unsigned* type) {
    // A negative index stands for the boot code, which has no directory slot, so the caller's
    // values are passed through.
    if (index < 0) {
        *start = bootStart;
        *length = bootLength;
        *type = 0xFFFFFFFFu;  // the boot code has no image type
        return;
    }
    *length = copy.Length(index);
    *type = copy.Type(index);
    *start = copy.Offset(index);
}

int util_show_dir(int, unsigned char*, int, char*) {
    DirCopy d{};
    if (NvRead(kDirOffset, d.bytes, 24) != 0) {
        Out(kOutError, "Failed to read NVRAM!\r\n");
        return kNvramReadFailed;
    }
    Out(kOutPlain, "Entry Type Name                 SRAM       Length     Offset\n");
    // The slot locates the entry in its copy, while index is the number printed; they differ for
    // extended entries, which show as 0x80 and up, as FwKv1DirFind returns them.
    auto row = [](const DirCopy& c, int slot, int index) {
        if (!c.InUse(slot)) return;
        Out(kOutPlain, "0x%02X  0x%02X %-20s 0x%08X 0x%08X 0x%08X\n", index, c.Type(slot), UtilCodeImageStr(c.Type(slot)),
            c.Sram(slot), c.Length(slot), c.Offset(slot));
    };
    for (int i = 0; i < 8; ++i) row(d, i, i);
    // A second pass, so that extended entries are listed after all the main ones.
    for (int i = 0; i < 8; ++i) {
        if (!d.InUse(i) || d.Type(i) != kTypeExtDir) continue;
        DirCopy ext{};
        if (NvRead(d.Offset(i), ext.bytes, 48) != 0) {
            Out(kOutError, "Failed to read NVRAM!\r\n");
            return kNvramReadFailed;
        }
        for (int j = 0; j < 16; ++j) row(ext, j, 0x80 | j);
    }
    return kOk;
}

// Only the low byte is passed on, as a type is one byte wide in a directory entry.
int util_delete_dir(unsigned type) { return FwKv1DirErase(static_cast<unsigned char>(type), 0); }
