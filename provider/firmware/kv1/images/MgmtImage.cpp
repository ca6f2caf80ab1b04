// Signed management-processor images: CRC, signature, header, media and version are checked
// before the present image is erased; the image is stored in NVRAM word order.
#include <cstring>
#include <vector>

#include "provider/firmware/kv1/nvram/ChipTests.h"
#include "provider/firmware/kv1/nvram/Directory.h"
#include "provider/firmware/kv1/images/ImageCommon.h"
#include "provider/firmware/kv1/images/ImageWriters.h"
#include "provider/firmware/kv1/nvram/NvramUtil.h"
#include "provider/firmware/kv1/nvram/RegionCheck.h"
#include "provider/firmware/kv1/images/Signature.h"
#include "provider/core/support/Wz4Crc32.h"

using namespace kv1;

// Takes a management image from a file to its NVRAM directory entry. program_mpe_code rules on
// chip, entry, space and size, CheckMgmtFile on the file's contents, and WriteMgmtImage does the
// erasing and writing. File words are little-endian and stored words big-endian, so the same
// header field is read with Le32 from the file but with Be32 from what get_mpe_info returns.
int program_mpe_code_helper();
bool mpe_firmware_header_check(unsigned char imageType, unsigned char chipKind);
int get_mpe_info(unsigned char header[28], unsigned char type);

namespace {

constexpr unsigned kMaxMgmtFile = 0x400000;
// Seven 32-bit words; the last, at offset 24, is the one compared as the version.
constexpr unsigned kHeaderBytes = 28;
constexpr unsigned kInvalidMfw = 120;

bool MgmtMagic(const uint8_t* p) { return p[0] == 'K' && p[1] == 'S' && p[2] == 'X' && p[3] == 0x1A; }

// Chip kinds of header byte 6.
struct KindRow {
    unsigned char kind;
    bool (*chip)();
};
constexpr KindRow kChipKinds[] = {
    {7, util_isDraveth}, {11, util_isZarnik}, {12, util_isQ148}, {13, util_isQ241},  {14, util_isQ128},
    {15, util_isQ862},   {16, util_isFendrak}, {17, util_isLumbrek}, {18, util_isGorrim},
};


// Media type of an image (header byte 7) against the NIC's medium.
bool MediaFits(unsigned media) {
    // Only media 0 and 1 can be refused: 0 on a NIC whose medium is 4, 1 on a NIC whose medium is
    // not 4. Any other value, such as 2, passes.
    const bool nicMedium4 = Nic().qarn_info.info.media_type == 4;
    return !((media == 0 && nicMedium4) || (media == 1 && !nicMedium4));
}

}  // namespace

int program_mpe_code_helper() {
    if (util_isDraveth() || util_isFendrak() || util_isLumbrek() || util_isGorrim() || util_isZarnik()) return 1;
    Out(kOutError, "Cannot support MPE on this chip\n");
    return 0;
}

// The image type decides first: for types 7 and 11 the chip kind is ignored. Any other type needs
// a table row for its kind whose probe matches the present chip, so a kind without a row, such as
// 8, is refused.
bool mpe_firmware_header_check(unsigned char imageType, unsigned char chipKind) {
    if (imageType == 7) return util_isFendrak() || util_isLumbrek() || util_isGorrim() || util_isQ862() || util_isQ493();
    if (imageType == 11) return util_isFendrak();
    for (const KindRow& r : kChipKinds)
        if (r.kind == chipKind) return r.chip();
    return false;
}

// Fills the header with the first 28 bytes of the stored entry, still in NVRAM word order. On
// failure the caller's array is left untouched.
int get_mpe_info(unsigned char header[28], unsigned char type) {
    DirEntry e;
    if (const int rc = FindEntry(type, e)) return rc == kEntryNotFound ? kEntryNotFound : rc;
    // NvRead counts in words, here 28 / 4 = 7, so it gets a word-aligned buffer; the caller's byte
    // array need not be aligned.
    alignas(4) uint8_t words[kHeaderBytes];
    if (const uint32_t rc = NvRead(e.offset, words, kHeaderBytes / 4)) {
        Out(kOutError, "Failed to read NVRAM!\r\n");
        Dbg("get_mpe_info: HxapiReadFirmware() failed %lu.\r\n", static_cast<unsigned long>(rc));
        return kNvramReadFailed;
    }
    std::memcpy(header, words, kHeaderBytes);
    return kOk;
}

namespace {

// CRC word, RSA signature, header magic, chip kind (unless `skipFamily`) and medium of the file.
int CheckMgmtFile(const uint8_t* image, unsigned size, int skipFamily) {
    // Header, signature and CRC word must all lie inside the file.
    if (size < kHeaderBytes + kSignatureBytes + 4) {
        Out(kOutError, "Invalid MPE firmware header signature!\r\n");
        return kInvalidMfw;
    }
    const uint32_t stored = Le32(image + size - 4);
    const uint32_t standard = Crc32(image, size - 4);
    const uint32_t seed0 = Wz4ComputeCrc32(image, size - 4, 0);
    // The stored word may match either of two CRC computations; the error line shows only the
    // second.
    if (stored != standard && stored != seed0) {
        Out(kOutError, "Calculated CRC (0x%08lX) does not equal to file CRC (0x%08lX)\n", static_cast<unsigned long>(seed0),
            static_cast<unsigned long>(stored));
        return kImageCrc;
    }
    // n is the length without the CRC word, with the signature as its last part: a 1004-byte file
    // gives n = 1000, and the signed bytes are the first 1000 - kSignatureBytes.
    const uint32_t n = Round4(size - 4);
    if (n > size || n < kHeaderBytes + kSignatureBytes) {
        Out(kOutError, "Invalid MPE firmware header signature!\r\n");
        return kInvalidMfw;
    }
    unsigned char digest[20];
    if (sha_get_image_digest(image, n - kSignatureBytes, digest) != 0) {
        Out(kOutError, "Get image signature failure\n");
        return kRsaSignature;
    }
    if (!VerifyRsaSha1(MgmtPublicKey(), image, n - kSignatureBytes, image + n - kSignatureBytes)) return kRsaSignature;
    Out(kOutPlain, "RSA Signature verified.\n");
    // The magic and header bytes 5 to 7 are judged only after the signature over them has
    // verified.
    if (!MgmtMagic(image)) {
        Out(kOutError, "Invalid MPE firmware header signature!\r\n");
        return kInvalidMfw;
    }
    // skipFamily drops this test alone; the medium is still checked.
    if (!skipFamily && !mpe_firmware_header_check(image[5], image[6])) {
        Out(kOutError, "MPE file corrupted!\r\n");
        return kInvalidMfw;
    }
    if (!MediaFits(image[7])) {
        Out(kOutError, "Media Type %d: MPE is incompatible with this device \n", image[7]);
        return kDeviceMismatch;
    }
    return kOk;
}

// The image without the file's CRC word, padded to `target` bytes and stored in NVRAM word order
// in place of the present one.
int WriteMgmtImage(const uint8_t* image, unsigned size, uint64_t target, unsigned char type, bool present) {
    const uint32_t body = size - 4;
    // The target includes the four CRC bytes. With a target of 8192 and a 5004-byte file, body is
    // 5000 and length 8188, so 8192 bytes are stored; with a target of 5004, length stays 5000.
    // Testing target > 4 first keeps the subtraction from wrapping.
    const uint32_t length = Round4(target > 4 && body < target - 4 ? static_cast<uint32_t>(target - 4) : body);
    std::vector<uint8_t> nv(length + 4, 0);
    std::memcpy(nv.data(), image, body);
    // Reverses each word in place, 01 02 03 04 becoming 04 03 02 01. This has to come before
    // AppendCrc, so that the CRC covers the bytes in the order they are stored.
    for (uint32_t i = 0; i < length; i += 4) PutBe32(&nv[i], Le32(&nv[i]));
    AppendCrc(nv.data(), length);
    // The new image is complete in memory before the erase, and a failed erase returns before any
    // write.
    if (present)
        if (const int rc = FwKv1DirErase(type, 0)) return rc;
    // Header byte 5 is taken from the file image, because the word reversal has moved it in the
    // new buffer.
    const int rc = FwKv1DirWrite(type, nv.data(), length + 4, image[5], 0, 0, 1);
    if (rc == kOk) {
        Out(kOutPlain, "\n%s programmed successfully.", util_code_image_str(type));
        Out(kOutPlain, "\n");
    }
    return rc;
}

}  // namespace

int program_mpe_code(const char* path, unsigned char type, int sizeKb, int skipFamily, unsigned flags) {
    if (!program_mpe_code_helper()) return kMgmtNotSupported;
    DirEntry present;
    const int found = FindEntry(type, present);
    // Without kPrgCommand this is an upgrade, so any lookup result other than kOk stops it.
    if (!(flags & kPrgCommand) && found != kOk) {
        Out(kOutError, "Firmware is not existing in NVRAM!\r\n Will not proceed with MPE firmware upgrade!\r\n");
        return kDirMismatch;
    }
    const int free = eprom_free_space(type, 25, 25);
    // -1 must be caught here: the later size test casts the value to unsigned, where it would pass
    // for a huge amount of space.
    if (free == -1) {
        Out(kOutError, "Failed to get free space information from NVRAM!\r\n");
        return kReadImageFile;
    }
    if (!FwKv1DirValidBootCode()) {
        Out(kOutError, "MPE is not supported by the boot code firmware!\r\n");
        return kMgmtNotSupported;
    }
    // An explicit size wins, 64 giving 65536 bytes; otherwise the present entry's length is kept,
    // so a smaller image is padded up to it. Widening before the multiplication avoids int
    // overflow.
    uint64_t target = sizeKb ? uint64_t(sizeKb) * 1024 : (found == kOk ? present.Length() : 0);
    FileBuffer file;
    unsigned size = 0;
    if (!UtilReadFileMemAlloc(path, 0, 0, kMaxMgmtFile, &size, &file.p, 0)) {
        Out(kOutError, "Failed to read file (%s) into memory!\r\n", path);
        return kReadImageFile;
    }
    // The target is only a minimum: a 520000-byte file raises a target of 500000 to 520000, and
    // the limits below then apply to the raised value.
    if (size > target) target = size;
    if (target > static_cast<unsigned>(free) || target > Nic().nvram_size) {
        Out(kOutError, "File is too big!\r\n");
        return kFileTooBig;
    }
    const auto* image = reinterpret_cast<const uint8_t*>(file.p);
    if (const int rc = CheckMgmtFile(image, size, skipFamily)) return rc;
    if (!(flags & kPrgForce)) {
        unsigned char header[kHeaderBytes];
        if (const int rc = get_mpe_info(header, type)) return rc;
        // Equal versions take this branch too, not just older ones. A nonzero result from
        // RefuseDowngrade ends the call while the present image is still in place.
        if (Be32(header + 24) >= Le32(image + 24))
            if (const int rc = RefuseDowngrade("Continue downgrading MPE code? (y/n)")) return rc;
    }
    return WriteMgmtImage(image, size, target, type, found == kOk);
}
