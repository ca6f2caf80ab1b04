// Directory check values: the checksum byte at 0x075, the manufacturing CRC and the
// extended-directory CRC.
#include <algorithm>

#include "provider/firmware/kv1/nvram/Directory.h"
#include "provider/firmware/kv1/nvram/NvramCore.h"
#include "provider/firmware/kv1/nvram/NvramUtil.h"

using namespace kv1;

// Sums the directory as it stands in NVRAM, not a caller's copy, so directory changes must be
// written before this is called. The results go into the cached header first and from there to
// NVRAM.
int FwKv1DirUpdateChecksum() {
    alignas(4) uint8_t dir[96];
    if (const uint32_t rc = NvRead(kDirOffset, dir, 24)) {
        Out(kOutError, "Failed to read NVRAM!\r\n");
        Dbg("FwKv1DirUpdateChecksum: HxapiReadFirmware() failed %lu\r\n", static_cast<unsigned long>(rc));
        return kNvramReadFailed;
    }
    uint8_t* h = Nic().nvram_header;
    // Byte 0x75 lies inside the manufacturing block, so it must be set before the CRC over that
    // block is taken; in the other order the stored CRC would not match.
    h[0x75] = static_cast<uint8_t>(util_2s_complement(dir, sizeof dir, 1));
    PutLe32(h + kMfgCrcOffset, Crc32(h + kMfgOffset, kMfgCrcOffset - kMfgOffset));
    // All 35 words go out together, so other changes made to this range of the cached header reach
    // NVRAM as well.
    alignas(4) uint8_t block[140];
    std::copy(h + kMfgOffset, h + kMfgOffset + sizeof block, block);
    if (const uint32_t rc = NvWrite(kMfgOffset, block, 35)) {
        Dbg("HxapiWriteFirmware() failed %lu, offset = %lu, len = %lu words\r\n", static_cast<unsigned long>(rc),
            116ul, 35ul);
        return kUpdateFailed;
    }
    return kOk;
}

// The start and length are only printed; the sum covers the 96 directory bytes whatever they say.
int FwKv1DirVerifyChecksum(const char* name, unsigned start, unsigned length) {
    Out(kOutPlain, "%-16s %08X-%08X ", name, start, start + length - 1);
    alignas(4) uint8_t dir[96];
    if (const uint32_t rc = NvRead(kDirOffset, dir, 24)) {
        Out(kOutError, "Failed to read NVRAM!\r\n");
        Dbg("FwKv1DirUpdateChecksum: HxapiReadFirmware() failed %lu\r\n", static_cast<unsigned long>(rc));
        return kNvramReadFailed;
    }
    const unsigned sum = util_2s_complement(dir, sizeof dir, 0);
    const unsigned stored = Nic().nvram_header[0x75];
    Out(kOutPlain, "%08X %08X ", stored, sum);
    // The stored byte and the sum must cancel modulo 256: 0x3A with a sum of 0x12C6 gives 0x1300
    // and passes. A stored 0 counts as no checksum and is reported as Ok.
    if (stored != 0 && ((stored + sum) & 0xFF) != 0) {
        Out(kOutPlain, "Failed\r\n");
        // Declining leaves NVRAM as it is and returns the checksum error.
        if (!AskYes("Do you want to correct the checksum in NVRAM(y/n)?")) return kNvramChecksum;
        const int rc = FwKv1DirUpdateChecksum();
        if (rc != kOk) return rc;
        Out(kOutError, " -- Corrected\n");
        UtilUpdateFWPassed();
        return kOk;
    }
    Out(kOutPlain, "Ok\r\n");
    return kOk;
}

// Same rule as for NVRAM, but on an image in memory, so there is no offer to correct it. With
// noCheck set only the range is printed and the image is not read.
int FwKv1DirVerifyImageChecksum(const char* name, unsigned start, unsigned length,
                                const unsigned char* image, int noCheck) {
    Out(kOutPlain, "%-16s %08X-%08X ", name, start, start + length - 1);
    if (noCheck) {
        Out(kOutPlain, "\r\n");
        return kOk;
    }
    const unsigned stored = image[0x75];
    const unsigned sum = util_2s_complement(image + kDirOffset, 96, 0);
    Out(kOutPlain, "%08X %08X ", stored, sum);
    if (stored != 0 && ((stored + sum) & 0xFF) != 0) {
        Out(kOutPlain, "Failed\r\n");
        return kNvramChecksum;
    }
    Out(kOutPlain, "Ok\r\n");
    return kOk;
}

int FwKv1DirExtUpdateChecksum() {
    DirCopy d{};
    if (const uint32_t rc = NvRead(kDirOffset, d.bytes, 24)) {
        Out(kOutError, "Failed to read NVRAM!\r\n");
        Dbg("DirFind() HxapiReadFirmware() failed %lu\r\n", static_cast<unsigned long>(rc));
        return kNvramReadFailed;
    }
    for (int i = 0; i < 8; ++i) {
        if (!d.InUse(i) || d.Type(i) != kTypeExtDir) continue;
        alignas(4) uint8_t block[kExtBlockBytes];
        if (NvRead(d.Offset(i), block, kExtBlockBytes / 4) != 0) return kNvramReadFailed;
        // The CRC covers 16 entries of 12 bytes, 192 in all, and is stored in the word right after
        // them.
        const uint32_t crc = Crc32(block, 192);
        // A matching CRC ends the call without a flash write. Only the first extended directory is
        // handled, and having none is also a success.
        if (Le32(block + 192) == crc) return kOk;
        Dbg("\n FwKv1DirExtUpdateChecksum, update offset 0x%x with value 0x%x.", d.Offset(i) + 192, crc);
        alignas(4) uint8_t word[4];
        PutLe32(word, crc);
        return NvWrite(d.Offset(i) + 192, word, 1) == 0 ? kOk : kUpdateFailed;
    }
    return kOk;
}
