/*
 * Walks the regions of a NIC's NVRAM, or of an image held in memory, prints a line per region and
 * stops at the first that fails. Both walks send self-boot forms to their own checks, then take
 * the fixed regions, the boot code and the directory images, in that order, because the later
 * steps use offsets and lengths found in the header. The NVRAM walk can also repair a CRC word
 * after asking; the memory walk only reports. The region checks return 1 for a pass, but the
 * directory and management configuration checks return zero for one, so mind the sense of each
 * test. The free-space functions at the end share the directory layout and the NVRAM size kept in
 * Nic().
 */
#include "provider/firmware/kv1/nvram/RegionCheck.h"

#include "provider/firmware/kv1/images/Signature.h"

#include <algorithm>
#include <vector>

#include "provider/firmware/kv1/nvram/ChipTests.h"
#include "provider/firmware/kv1/nvram/Directory.h"
#include "provider/firmware/kv1/nvram/FlashGeometry.h"
#include "provider/firmware/kv1/nvram/NvramCore.h"
#include "provider/firmware/kv1/nvram/NvramUtil.h"
#include "provider/firmware/selfboot/OtpImage.h"
#include "provider/firmware/selfboot/SelfBoot.h"
#include "hxapi_mgmt.h"
#include "provider/mgmtcfg/hxcfg_kv1.h"

using namespace kv1;

namespace {

// A multiple of four, so each piece is a whole number of words; a stop request is honoured between
// pieces.
constexpr unsigned kPiece = 4096;  // bytes per read of a region

// Image types that carry no CRC word.
bool NoCrcInNvram(unsigned t) {
    // Type 0x0C is missing here because CheckDirectoryImages sends it to its own record check
    // before asking.
    return t == 0x07 || t == 0x08 || t == 0x0A || t == 0x0E || t == 0x11 || t == 0x80 || t == 0x81;
}
bool NoCrcInMemory(unsigned t) {
    // Type 0x0C is listed here, unlike in the NVRAM form, so in an image its line shows N/A
    // instead of a record check.
    return t == 0x07 || t == 0x08 || t == 0x0A || t == 0x0C || t == 0x0E || t == 0x11;
}
bool NoCrcExtended(unsigned t) { return t == 0x80 || t == 0x81; }

uint32_t Swap(uint32_t v) { return __builtin_bswap32(v); }

void RegionLine(const char* name, unsigned start, unsigned length) {
    // The printed end is inclusive: start 116 with length 140 shows as 00000074-000000FF.
    Out(kOutPlain, "%-16s %08X-%08X ", name, start, start + length - 1);
}

// Compares the CRC word at the end of a region; prints the values and the verdict.
bool CrcHolds(const uint8_t* region, unsigned length, uint32_t& computed) {
    // The CRC covers everything but the last word. Callers must rule out lengths under 4, or the
    // subtraction would wrap.
    computed = Crc32(region, length - 4);
    const uint32_t stored = Le32(region + length - 4);
    // Both columns show bytes in stored order. For stored bytes 12 34 56 78 the comparison uses
    // 78563412, while the line shows 12345678, and a matching computed value is swapped to look
    // the same.
    Out(kOutPlain, "%08X %08X ", Be32(region + length - 4), Swap(computed));
    return stored == computed;
}

void LegacyHeader() {
    Out(kOutPlain, "Region           Address Range     Content  Checksum Status\r\n");
    Out(kOutPlain, "---------------- ----------------- -------- -------- -------\r\n");
}

}  // namespace

namespace {

// The region's CRC word replaced by `computed` and read back: 1 when it holds, else 0. The write
// takes the word before the CRC word with it, except in a region of one word, whose CRC word is
// all it has: the word before belongs to the neighbouring region.
int WriteRegionCrc(unsigned start, unsigned length, const std::vector<uint8_t>& buf, uint32_t computed) {
    // Cleared before the write, so the flag is down even when the write or the read back fails.
    Nic().nvram_info_cached = 0;
    Out(kOutError, " -- Corrected");
    const unsigned bytes = std::min(length, 8u);
    // For the region at 116 of length 140, bytes is 8 and the write starts at 248, with the CRC
    // word at 252. For a region of 4 bytes it starts at the region itself.
    const unsigned at = start + length - bytes;
    alignas(4) uint8_t tail[8];
    // Keeps the preceding word as it was read; with bytes at 4 the range is empty and nothing is
    // copied.
    std::copy(buf.begin() + (length - bytes), buf.begin() + length - 4, tail);
    PutLe32(tail + bytes - 4, computed);
    if (const uint32_t rc = NvWrite(at, tail, bytes / 4)) {
        Out(kOutError, ", but failed\r\n");
        Dbg("HxapiWriteFirmwareWrapper() failed %lu, offset %lu, len %lu\r\n", static_cast<unsigned long>(rc),
            static_cast<unsigned long>(at), static_cast<unsigned long>(bytes));
        return 0;
    }
    UtilUpdateFWPassed();
    alignas(4) uint8_t back[8];
    // Read into a separate buffer, so the comparison sees what the NVRAM returns and not what was
    // sent.
    if (const uint32_t rc = NvRead(at, back, bytes / 4)) {
        Out(kOutError, ", but failed\r\n");
        Dbg("HxapiReadFirmware() failed %lu\r\n", static_cast<unsigned long>(rc));
        return 0;
    }
    if (Le32(back + bytes - 4) != computed) {
        Out(kOutError, ", but failed\r\n");
        return 0;
    }
    Out(kOutPlain, "\r\n");
    return 1;
}

}  // namespace

// Checks one NVRAM region against the CRC word that ends it. The region is held whole in memory,
// since the CRC is computed in one call and a repair takes the word before the CRC from the same
// buffer.
int SeChkSum(const char* name, unsigned start, unsigned length, int fix, int noCheck) {
    std::vector<uint8_t> buf;
    try {
        buf.resize(std::max(length, 4u));
    } catch (...) {
        Log(kNoMemory, 0, "SechkSum: pBuf allocation failed!\n");
        return kNoMemory;
    }
    RegionLine(name, start, length);
    // A type without a CRC word counts as passed, and its region is never read.
    if (noCheck) {
        Out(kOutPlain, "-------- -------- N/A\n");
        return 1;
    }
    if (length < 4 || length % 4) {  // too short (or ragged) to carry a CRC word: not read
        Out(kOutError, "Failed\r\n");
        return 0;
    }
    // A region of 10000 bytes is read as 4096, 4096 and 1808 bytes. A stop between pieces fails
    // the region, as a CRC over part of it would mean nothing.
    for (unsigned done = 0; done < length; done += kPiece) {
        if (StopRequested()) {
            Out(kOutError, "Failed\r\n");
            return 0;
        }
        const unsigned n = std::min(kPiece, length - done);
        if (const uint32_t rc = NvRead(start + done, buf.data() + done, n / 4)) {
            Dbg("HxapiReadFirmware() failed %lu\r\n", static_cast<unsigned long>(rc));
            Out(kOutError, "Failed to read NVRAM!\r\n");
            return 0;
        }
    }
    uint32_t computed = 0;
    if (CrcHolds(buf.data(), length, computed)) {
        Out(kOutPlain, "Ok\r\n");
        return 1;
    }
    Out(kOutError, "Failed\r\n");
    if (!fix) return 0;
    // Asked for each failing region. A refusal leaves the result at 0, which also ends the walk in
    // EpromChksum.
    if (!AskYes("Do you want to correct the checksum (y/n)?")) {
        Out(kOutPlain, "\r\n");
        return 0;
    }
    return WriteRegionCrc(start, length, buf, computed);
}

// The counterpart of SeChkSum for an image in memory: the CRC is computed in place, with nothing
// copied and no repair offered.
int SeChkSumInMem(const unsigned char* image, unsigned imageLength, const char* name, unsigned start,
                  unsigned length, int noCheck) {
    RegionLine(name, start, length);
    // Added in 64 bits because a damaged entry could wrap: start FFFFFFF0 with length 20 hex would
    // give 10 and seem to fit. The test comes before noCheck, so even a region without a CRC must
    // lie inside the image.
    if (uint64_t{start} + length > imageLength) {
        Out(kOutError, "Failed\r\n");
        return 0;
    }
    if (noCheck) {
        Out(kOutPlain, "-------- -------- N/A\n");
        return 1;
    }
    if (length < 4) {
        Out(kOutError, "Failed\r\n");
        return 0;
    }
    uint32_t computed = 0;
    if (CrcHolds(image + start, length, computed)) {
        Out(kOutPlain, "Ok\r\n");
        return 1;
    }
    Out(kOutError, "Failed\r\n");
    return 0;
}

// Verifies the records of a management configuration region, from the image when given, else from
// NVRAM. Returns 0 for a pass and nonzero for a failure, the reverse of SeChkSum. The caller
// prints the region's name and range first, and must have made sure that the region lies inside a
// given image.
int eprom_chksum_mgmtcfg(const unsigned char* image, unsigned offset, unsigned length) {
    std::vector<uint32_t> buf;
    if (!image) {
        try {
            buf.resize((length + 3) / 4);
        } catch (...) {
            Out(kOutError, "cannot allocate memory for size %u\n", length);
            return 1;
        }
        if (const uint32_t rc = NvRead(offset, buf.data(), length / 4)) {
            Dbg("HxapiReadFirmware() failed %lu\r\n", static_cast<unsigned long>(rc));
            Out(kOutError, "Failed to read NVRAM!\r\n");
            return 1;
        }
    }
    const uint8_t* region = image ? image + offset : reinterpret_cast<const uint8_t*>(buf.data());
    // The adapter's record keys are read for this check and never kept.
    uint32_t key1 = 0, key2 = 0;
    if (const uint32_t rc = HxapiGetMgmtOTPKeys(Handle(), &key1, &key2)) {
        Dbg("HxapiGetMgmtOTPKeys() failed %lu\r\n", static_cast<unsigned long>(rc));
        Out(kOutError, "Failed to read NVRAM!\r\n");
        return 1;
    }
    hxcfg_kv1::hxcfg_api_t records{};
    // The keys are set only once the buffer is attached; either step failing gives the same
    // message.
    const bool attached = hxcfg_kv1::hxcfgInitKv1(&records, const_cast<uint8_t*>(region), length) == 0 &&
                          hxcfg_kv1::hxcfgSetCryptKeysKv1(&records, key1, key2) == 0;
    // Cleared before the result is looked at, so the failure path does not keep them either.
    key1 = key2 = 0;
    if (!attached) {
        Out(kOutError, "Failed to validate MPE OTP key!\r\n");
        return 1;
    }
    // Dashes fill the two CRC columns, since this region is judged by its records and not by one
    // CRC word.
    Out(kOutPlain, "-------- -------- ");
    hxcfg_kv1::hxcfg_rec_header_t* at = nullptr;
    const int rc = hxcfg_kv1::hxcfgVerifyBufKv1(&records, &at);
    if (rc != 0) {
        // The verifier's record pointer is turned into an offset from the start of the region, or
        // 0 when it names no record.
        const unsigned long where = at ? static_cast<unsigned long>(reinterpret_cast<const uint8_t*>(at) - region) : 0;
        Dbg("Error %d at offset %05lX", rc, where);
        Out(kOutPlain, "\n");
        Out(kOutError, "Error %d at offset %05lX", rc, where);
        return 1;
    }
    Out(kOutPlain, "Ok\n");
    return 0;
}

namespace {

// The boot code the header points at, and a second one behind it: 1 when they check, else 0.
int CheckBootCodes(const uint8_t* h, int fix) {
    // Header words are big-endian: the boot code's offset is at 0xC and its length, in words, at
    // 0x8.
    unsigned start = Be32(h + 0xC);
    int buffered = 0;
    if (!IsATBufferedFlash(&buffered)) {
        Out(kOutError, "Failed to get NVRAM type!\r\n");
        return 0;
    }
    // On buffered flash the header holds a physical address, while the reads here take logical
    // ones.
    if (buffered) start = FlashPhysicalToLogicalAddress(start);
    const unsigned length = Be32(h + 0x8) * 4;
    if (StopRequested() || !SeChkSum("Boot Code", start, length, fix, 0) || StopRequested()) return 0;
    alignas(4) uint8_t tail[8];
    // Two words behind the boot code may announce a second one: a magic, then a length.
    if (const uint32_t rc = NvRead(start + length, tail, 2)) {
        Dbg("HxapiReadFirmware() failed %lu\r\n", static_cast<unsigned long>(rc));
        Out(kOutError, "Failed to read NVRAM!\r\n");
        return 0;
    }
    // This length is already in bytes, unlike the first one. With boot code at 200 hex and length
    // 4000 hex, the pair is at 4200 and the second code at 4208. No magic means no second code,
    // which is a pass.
    if (Be32(tail) == kLegacyMagic && !SeChkSum("2nd Boot Code", start + length + 8, Be32(tail + 4), fix, 0))
        return 0;
    return 1;
}

// The images an extended directory block names: 1 when they check, 0, or 4 when the block
// cannot be read.
int CheckExtendedImages(unsigned off, uint32_t word, int fix) {
    // The low 22 bits of the entry word count the block's words. The last one, where a CRC word
    // would sit, is left out, so a count of 49 gives exactly the 48 words needed below.
    const uint32_t words = word & 0x3FFFFF;
    std::vector<uint32_t> block(words > 1 ? words - 1 : 0);
    if (block.size() < 48) return 1;  // a block too short to hold its entries has none to check
    if (const uint32_t rc = NvRead(off, block.data(), static_cast<uint32_t>(block.size()))) {
        Dbg("EpromChksum: HxapiReadFirmware() failed %lu(%s)\r\n", static_cast<unsigned long>(rc),
            Nic().adapter_info.info.title);
        return kNvramReadFailed;
    }
    DirCopy ext{};
    // 192 bytes are 16 entries of 12 bytes, copied to the front so that slots 0 to 15 of this copy
    // are the extended ones.
    std::copy_n(reinterpret_cast<const uint8_t*>(block.data()), 192, ext.bytes);
    for (int j = 0; j < 16; ++j) {
        if (!ext.InUse(j)) continue;
        const unsigned et = ext.Type(j);
        if (!SeChkSum(UtilCodeImageStr(static_cast<unsigned char>(et)), ext.Offset(j), ext.Length(j), fix,
                      NoCrcExtended(et)))
            return 0;
    }
    return 1;
}

// The images the header's directory names, extended directories included: as above.
int CheckDirectoryImages(const uint8_t* h, int fix) {
    // Works on the header already read by EpromChksum; 96 bytes are the eight entries of 12 bytes.
    DirCopy d{};
    std::copy(h + kDirOffset, h + kDirOffset + 96, d.bytes);
    for (int i = 0; i < 8; ++i) {
        if (!d.InUse(i)) continue;
        if (StopRequested()) return 0;
        const unsigned t = d.Type(i), off = d.Offset(i), len = d.Length(i);
        const char* name = UtilCodeImageStr(static_cast<unsigned char>(t));
        if (t == 0x0C) {
            RegionLine(name, off, len);
            // Zero is the pass here. The fix flag is not handed on, as this check has no repair.
            if (eprom_chksum_mgmtcfg(nullptr, off, len) != 0) return 0;
            continue;
        }
        // An extended directory block is checked as a region first, and its entries are followed
        // only after that.
        if (!SeChkSum(name, off, len, fix, NoCrcInNvram(t))) return 0;
        if (t != kTypeExtDir) continue;
        // Passes both 0 and the read failure code up unchanged; only 1 lets the loop go on.
        if (const int rc = CheckExtendedImages(off, d.Word(i), fix); rc != 1) return rc;
    }
    return 1;
}

}  // namespace

// Returns 1 for a pass, 0 for a failure and kNvramReadFailed when the NVRAM information or an
// extended directory block cannot be read.
int EpromChksum(int fix) {
    if (!HasEEPROMInfo()) {
        // A failure that comes with a stop request is not reported as an NVRAM error.
        if (!StopRequested())
            Out(kOutError,
                "Failed to get NVRAM information!\r\nPlease make sure no other applications are exercising the "
                "same NIC.\r\n");
        return kNvramReadFailed;
    }
    const unsigned size = GetSeepromSize(0);
    if (size == 0) {
        if (!StopRequested()) Out(kOutError, "Failed to get NVRAM size!\r\n");
        return 0;
    }
    // Stored for later steps: the patch block check and the free-space walk take their upper limit
    // from it.
    Nic().nvram_size = size;
    // The self-boot forms are tried before the legacy layout, as the fixed offsets below apply
    // only to the latter. The hardware form takes no fix flag.
    if (hw_sb_nvramIsSelfboot()) return HwSelfBootChksumNvram();
    if (sb_nvramIsSelfboot()) return SwSelfBootChksumNvram(fix);
    // With no legacy boot code there are no regions to check, so this is a message and a 1, not a
    // failure.
    if (util_isLegacyBootCode() != 1) {
        if (Nic().use_nvram == 0 && sb2_otpIsSelfbootII())
            Out(kOutPlain, "This command does not check CRC in OTP\n");
        else
            Out(kOutPlain, "There is no valid image in NVRAM\n");
        return 1;
    }
    LegacyHeader();
    if (!Nic().in_diag) {
        if (const uint32_t rc = InitDiag()) {
            Dbg("HxapiInitDiag() failed %lu\r\n", static_cast<unsigned long>(rc));
            Out(kOutError, "Failed to read NVRAM!\r\nPlease make sure no other applications are exercising the same NIC \r\n");
            return 0;
        }
        // Set only after a successful call, so a failed one is tried again next time.
        Nic().in_diag = 1;
    }
    // The three fixed regions join up: 0 to 19, the directory from 20 to 115 and the manufacture
    // region from 116 to 255. The stop test is repeated after the check, since the user may stop
    // while a prompt or read is under way.
    if (StopRequested() || !SeChkSum("Bootstrap", 0, 20, fix, 0) || StopRequested()) return 0;
    if (FwKv1DirVerifyChecksum("Directory", 20, 96) != kOk) return 0;
    if (!SeChkSum("Manufacture", 116, 140, fix, 0)) return 0;
    if (util_device_support_manufactureII_region() && !SeChkSum("Manufacture II", 512, 140, fix, 0)) return 0;
    if (StopRequested()) return 0;
    alignas(4) uint8_t h[512];
    // 128 words fill the 512-byte header buffer, which serves both the boot code and the directory
    // steps.
    if (const uint32_t rc = NvRead(0, h, 128)) {
        Dbg("HxapiReadFirmware() failed %lu\r\n", static_cast<unsigned long>(rc));
        Out(kOutError, "Failed to read NVRAM!\r\n");
        return 0;
    }
    if (const int rc = CheckBootCodes(h, fix); rc != 1) return rc;
    return CheckDirectoryImages(h, fix);
}

// Follows the order of EpromChksum on an image, but still asks the adapter for its NVRAM size, so
// it needs a working NIC.
int EpromChksumInMem(const unsigned char* image, unsigned imageLength) {
    const unsigned size = GetSeepromSize(0);
    if (size == 0) {
        if (!StopRequested()) Out(kOutError, "Failed to get NVRAM size!\r\n");
        return 0;
    }
    Nic().nvram_size = size;
    // 256 bytes take in the bootstrap, directory and manufacture regions, so the header words and
    // the directory can be read below without further length tests.
    if (imageLength < 0x100) {
        Out(kOutError, "Failed\r\n");
        return 0;
    }
    // A hardware self-boot image keeps NVRAM byte order, a software one its file's.
    const uint32_t asNvram = Be32(image), asFile = Le32(image);
    if (hw_sb_isSelfbootImage(&asNvram)) return HwSelfBootChksumInMem(image, imageLength);
    if (sb_isSelfbootImage(&asFile)) return SwSelfBootChksumInMem(image, imageLength);
    LegacyHeader();
    if (StopRequested() || !SeChkSumInMem(image, imageLength, "Bootstrap", 0, 20, 0) || StopRequested()) return 0;
    if (FwKv1DirVerifyImageChecksum("Directory", 20, 96, image, 0) != kOk) return 0;
    if (!SeChkSumInMem(image, imageLength, "Manufacture", 116, 140, 0)) return 0;
    if (util_image_support_multi_SDID(image) && !SeChkSumInMem(image, imageLength, "Manufacture II", 512, 140, 0))
        return 0;
    if (StopRequested()) return 0;
    // A dump of a 264-byte-page part keeps the boot code's offset in the page form.
    const unsigned start = util_imageBootStart(image), length = Be32(image + 0x8) * 4;
    // Must come before the signature check: it proves that the boot code lies inside the image,
    // which the pointer passed there relies on.
    if (!SeChkSumInMem(image, imageLength, "Boot Code", start, length, 0) || StopRequested()) return 0;
    // Chips that check their boot code's signature refuse an image whose code is not signed.
    if (util_isZarnik() && check_rsa_signature(nullptr, image + start, length) != 0) {
        Out(kOutError, "RSA verification failed\n");
        return 0;
    }
    // Kept in 64 bits, and the eight bytes of magic and length are tested against the image's end
    // before either is read.
    const uint64_t end = uint64_t{start} + length;
    if (end + 8 <= imageLength && Be32(image + end) == kLegacyMagic &&
        !SeChkSumInMem(image, imageLength, "2nd Boot Code", static_cast<unsigned>(end + 8),
                       Be32(image + end + 4), 0))
        return 0;
    DirCopy d{};
    std::copy(image + kDirOffset, image + kDirOffset + 96, d.bytes);
    // Walks only the eight header entries; an extended directory is treated as one region and its
    // own entries are not followed.
    for (int i = 0; i < 8; ++i) {
        if (!d.InUse(i)) continue;
        if (StopRequested()) return 0;
        const unsigned t = d.Type(i);
        if (!SeChkSumInMem(image, imageLength, UtilCodeImageStr(static_cast<unsigned char>(t)), d.Offset(i),
                           d.Length(i), NoCrcInMemory(t)))
            return 0;
    }
    return 1;
}

// Tells what starts at a position: the image type, -2 for the boot code, or -1 for a gap. The next
// position is the region's end, or for a gap the nearest region start above it, or the NVRAM size
// when none follows. With regions at 2000 and 3000 hex, position 1000 gives -1 and 2000.
int eprom_next_region(const DirCopy& copy, unsigned position, unsigned* next, unsigned bootStart,
                      unsigned bootLength) {
    *next = Nic().nvram_size;
    // Slot -1 stands for the boot code, which lets one loop cover it and the directory entries in
    // whatever order they lie.
    for (int s = -1; s < static_cast<int>(kDirSlots); ++s) {
        unsigned start, len, type;
        FwKv1DirGetCodeStartandLen(s, copy, bootStart, bootLength, &start, &len, &type);
        // An empty slot must not match: it would return a next position equal to the current one.
        if (len == 0) continue;
        if (start == position) {
            *next = position + len;
            return s < 0 ? -2 : static_cast<int>(type);
        }
        if (start > position && start < *next) *next = start;
    }
    return -1;
}

// Adds up the bytes of the image area that are unused or held by any of three image types, so a
// caller can count images it names as available. Returns -1 when the NVRAM cannot be read.
int eprom_free_space(int typeA, int typeB, int typeC) {
    DirCopy copy{};
    // 24 words are the eight header entries of three words each.
    if (const uint32_t rc = NvRead(kDirOffset, copy.bytes, 24)) {
        Out(kOutError, "Failed to read NVRAM!\r\n");
        Dbg("eprom_free_space() HxapiReadFirmware() failed %lu\r\n", static_cast<unsigned long>(rc));
        return -1;
    }
    unsigned bootStart = 0, bootLength = 0;
    int second = 0;
    if (const int rc = FwKv1DirNVRAMGetBootStartandLen(&bootStart, &bootLength, &second)) {
        Dbg("eprom_free_space() FwKv1DirNVRAMGetBootStartandLen() failed %d\r\n", rc);
        return -1;
    }
    for (int i = 0; i < 8; ++i) {
        if (!copy.InUse(i) || copy.Type(i) != kTypeExtDir) continue;
        // The 48 words of an extended directory go behind the eight header entries, as slots 8 to
        // 23, so that one walk sees both.
        if (const uint32_t rc = NvRead(copy.Offset(i), copy.Slot(8), 48)) {
            Out(kOutError, "Failed to read NVRAM!\r\n");
            Dbg("eprom_free_space() HxapiReadFirmware() failed %lu\r\n", static_cast<unsigned long>(rc));
            return -1;
        }
    }
    unsigned position = ImageAreaBase();
    long free = 0;
    while (position < Nic().nvram_size) {
        unsigned next = 0;
        const int r = eprom_next_region(copy, position, &next, bootStart, bootLength);
        if (next <= position) break;  // a damaged entry must not stall the walk
        // In an area from 1000 to 8000 hex with one other image at 2000 to 3000, the gaps of 1000
        // and 5000 give 6000 hex. Boot code returns -2 and is not counted unless a caller passes
        // that value.
        if (r == -1 || r == typeA || r == typeB || r == typeC) free += next - position;
        position = next;
    }
    return static_cast<int>(free);
}

// The output is written only on success, so on a return of 1 the caller's value is unchanged.
int util_nvm_size_left(unsigned* free) {
    // Types 0x19 and up are never in a directory: only the unused regions count.
    const int left = eprom_free_space(0x19, 0x19, 0x19);
    if (left < 0) {
        Out(kOutError, "Failed to read NVRAM!\r\n");
        return 1;
    }
    *free = static_cast<unsigned>(left);
    return 0;
}
