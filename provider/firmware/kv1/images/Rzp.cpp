// Management-port firmware (three directory images and its "UCFG" record) and the readers of
// the management firmware's version texts in NVRAM (ASF, IPMI and management-port images).
#include <cstdio>
#include <algorithm>
#include <cstring>

#include "provider/firmware/kv1/nvram/ChipTests.h"
#include "provider/firmware/kv1/nvram/Directory.h"
#include "provider/firmware/kv1/images/ImageCommon.h"
#include "provider/firmware/kv1/images/ImageWriters.h"
#include "provider/firmware/kv1/nvram/NvramUtil.h"
#include "provider/firmware/kv1/nvram/RegionCheck.h"
#include "provider/firmware/kv1/images/Rzp.h"

using namespace kv1;

namespace {

// Programs management-port firmware from a file into the NVRAM directory and reads back the
// versions of the management firmware already there. Directory types 1 to 3 hold the code images
// and type 4 the configuration, and the ASF and IPMI firmware uses the same type numbers, so the
// "UCFG" magic in the type 4 entry decides whose tables they are. program_rzp_code checks the
// chip, the space, the file and the record before WriteRzpFile erases or writes an image; on the
// way CheckRzpRecord may already erase another firmware's record. The version readers report
// through flag arguments as well as their result, and both have to be looked at.
constexpr unsigned kMaxRzpFile = 0x40000;
constexpr unsigned char kTypeRzpConfig = 4;

// The version text of a directory image: at the image start, or where its header points.
int ReadVersionText(const DirEntry& e, char text[kVersionTextMax + 1], const char* who) {
    // Three words are enough to work out where the text is. The same buffer then takes the text:
    // 16 bytes cover the 15 characters CopyVersionText can keep.
    alignas(4) uint8_t head[16] = {};
    auto failed = [&](uint32_t rc) {
        Out(kOutError, "Failed to read NVRAM!\r\n");
        Dbg("%s() HxapiReadFirmware() failed %lu\r\n", who, static_cast<unsigned long>(rc));
        return kNvramReadFailed;
    };
    if (const uint32_t rc = NvRead(e.offset, head, 3)) return failed(rc);
    // The whole text, wherever it is: a text at the image's start is longer than the 12 bytes of
    // its first three words ("QARN ASF v2.20" would read as 2.00).
    const uint64_t at = uint64_t{e.offset} + VersionTextOffset(head, e.sram);
    // The sum is 64-bit so that a Q689 text pointer below the load address fails here. Pointer
    // 0xFF0 with load address 0x1000 gives offset 0xFFFFFFF0, which a 32-bit sum would wrap back
    // into NVRAM. An offset off a word boundary is refused because NVRAM is read in words.
    if (at + 16 > Nic().nvram_size || at % 4) return failed(kNvramReadFailed);
    if (const uint32_t rc = NvRead(static_cast<uint32_t>(at), head, 4)) return failed(rc);
    CopyVersionText(head, sizeof head, text);
    return kOk;
}

}  // namespace

uint64_t VersionTextOffset(const uint8_t head[12], uint32_t loadAddress) {
    const uint32_t w2 = Be32(head + 8);
    // With load address 0x8000, a third word of 0x8010 puts the text 16 bytes into the image.
    if (util_isQ689()) return static_cast<uint32_t>(w2 - loadAddress);
    // A first byte of 0x0C to 0x0F with a zero second word counts as the jump. Printable text
    // cannot begin with such a byte, so an image that opens with its text falls through to 0.
    if ((head[0] >> 2) == 3 && Be32(head + 4) == 0) return w2 & 0xFFFF;
    return 0;
}

void CopyVersionText(const uint8_t* p, size_t avail, char* out) {
    // The limit also holds when no NUL is found within `avail`; the terminator then goes into the
    // extra byte that `out` must have.
    const size_t n = strnlen(reinterpret_cast<const char*>(p), std::min(kVersionTextMax, avail));
    std::memcpy(out, p, n);
    out[n] = 0;
}

bool ScanMajorMinor(const char* text, size_t length, int& major, int& minor) {
    const void* dot = std::memchr(text, '.', length);
    if (!dot) return false;
    const char* d = static_cast<const char*>(dot);
    // A dot in first place has no digit before it, and d - 1 would point in front of the text.
    if (d == text) return false;
    // One character of the major number is taken: "QARN ASF v2.20" gives the window "2.20", so 2
    // and 20, while "12.34" gives 2 and 34. At most seven characters are copied, which leaves the
    // zero byte that sscanf needs.
    char window[8] = {};
    std::memcpy(window, d - 1, std::min<size_t>(sizeof window - 1, text + length - (d - 1)));
    // The outputs can change even when the result is false: "2.x" stores the major before the
    // minor fails.
    return std::sscanf(window, "%d.%02d", &major, &minor) == 2;
}

// ASF counts as present only when all four entries exist. A missing entry returns 0 and a failed
// lookup or read returns -1; `*notFound` stays 1 in both cases and the other outputs are left
// untouched, so callers must test it first.
int asf_GetNvramVersion(int* major, int* minor, int* isIpmi, int* notFound) {
    Dbg("asf_GetNvramVersion: enter\n");
    *notFound = 1;
    Dbg("asf_GetNvramVersion: will call FwKv1DirFind()\n");
    static const char* const kNames[] = {"ASF_INIT", "ASF_CPUA", "ASF_CPUB", "ASF_CFG"};
    DirEntry init;
    for (unsigned char t = 1; t <= 4; ++t) {
        DirEntry e;
        const int rc = FindEntry(t, e);
        if (rc == kEntryNotFound) {
            Dbg("asf_GetNvramVersion: exit, no %s\n", kNames[t - 1]);
            return 0;
        }
        if (rc != kOk) {
            Dbg("Find %s failed!\n", kNames[t - 1]);
            Out(kOutError, "Find %s failed!\r\n", kNames[t - 1]);
            return -1;
        }
        if (t == 1) init = e;
    }
    char text[kVersionTextMax + 1];
    if (ReadVersionText(init, text, "asf_GetNvramVersion") != kOk) return -1;
    Dbg("\r\nCurrent ASF Version s: %s\r\n", text);
    // A text without a dot is reported as version 0.00 but still as found, since the entries are
    // there.
    int a = 0, b = 0;
    ScanMajorMinor(text, std::strlen(text), a, b);
    Dbg("Current ASF Version d: %d.%02d\r\n", a, b);
    *major = a;
    *minor = b;
    *isIpmi = std::strncmp(text, "ASFIPMI", 7) == 0 || std::strncmp(text, "IPMILITE", 8) == 0;
    *notFound = 0;
    Dbg("asf_GetNvramVersion: exit with 0\n");
    return 0;
}

// Returns the first byte of the type 4 entry, 0 to 255, or -1 on failure. `ok` may be null and is
// set to 1 only on success.
int asf_GetCfgVersion(int* ok) {
    if (ok) *ok = 0;
    DirEntry e;
    if (FindEntry(kTypeRzpConfig, e) != kOk) {
        Out(kOutError, "Find ASFCFG failed!\r\n");
        return -1;
    }
    alignas(4) uint8_t head[8];
    if (const uint32_t rc = NvRead(e.offset, head, 2)) {
        Out(kOutError, "Failed to read NVRAM!\r\n");
        Dbg("asf_GetCfgVersion() HxapiReadFirmware() failed %lu\r\n", static_cast<unsigned long>(rc));
        return -1;
    }
    // This magic marks the management-port firmware's record under the same type number. Without
    // the test its first byte, 'U', would be reported as version 85.
    if (std::memcmp(head, "UCFG", 4) == 0) {
        Out(kOutError, "\r\nASF Config firmware is not loaded in NVRAM\r\n");
        return -1;
    }
    if (ok) *ok = 1;
    Out(kOutPlain, "\r\nASF Configuration Version: %d\n", head[0]);
    return head[0];
}

int asf_supported() {
    return util_isQ362_or_later() && !util_isQ613() && !util_isQ269M() && !(Nic().selfboot & 1) && !util_isPelk() &&
                   Nic().use_nvram == 1
               ? 1
               : 0;
}

// Quiet: the ASF paths ask it of every table, and another firmware's table is no error there.
bool util_hasRZP() {
    DirEntry e;
    alignas(4) uint8_t head[4];
    return FindEntry(kTypeRzpConfig, e) == kOk && NvRead(e.offset, head, 1) == 0 && std::memcmp(head, "UCFG", 4) == 0;
}

// The record is tested first because RZP images use types 1 to 4 too and would be taken for ASF.
// The reader's result can be ignored: after any failure `notFound` is still 1, so neither kind is
// reported.
static bool AsfKind(bool ipmi) {
    if (util_hasRZP()) return false;
    int major = 0, minor = 0, isIpmi = 0, notFound = 1;
    asf_GetNvramVersion(&major, &minor, &isIpmi, &notFound);
    return !notFound && (isIpmi != 0) == ipmi;
}
int util_hasASF() { return AsfKind(false) ? 1 : 0; }
int util_hasIPMI() { return AsfKind(true) ? 1 : 0; }

// The CRC covers the 12 bytes before it and so is stored last; bytes 8 to 11 stay zero from the
// memset.
void rzp_default_data_struct(rzp_t* record, unsigned version) {
    std::memset(record, 0, sizeof *record);
    std::memcpy(record->bytes, "UCFG", 4);
    PutLe32(record->bytes + 4, version);
    PutLe32(record->bytes + 12, Crc32(record->bytes, 12));
}

// On kOk the whole 16-byte record is in `record`, ready to be changed and written back. A failed
// lookup returns FindEntry's own code; another firmware's entry gives kNoRzpConfig and leaves its
// bytes in `record`.
int get_rzp_info(rzp_t* record) {
    DirEntry e;
    if (const int rc = FindEntry(kTypeRzpConfig, e)) return rc;
    if (const uint32_t rc = NvRead(e.offset, record->bytes, 4)) {
        Out(kOutError, "Failed to read NVRAM!\r\n");
        Dbg("rzp_GetCfgVersion() HxapiReadFirmware() failed %lu\r\n", static_cast<unsigned long>(rc));
        return kNvramReadFailed;
    }
    if (std::memcmp(record->bytes, "UCFG", 4) != 0) {
        Out(kOutError, "ERROR: RZP Config firmware is not loaded in NVRAM\n");
        return kNoRzpConfig;
    }
    return kOk;
}

// The result is an error code while `*ok` is 0 and the version word while it is 1, so it means
// nothing alone. The message shows the low byte only: a word of 0x103 prints 3 but returns 259.
int rzp_GetCfgVersion(int* ok) {
    rzp_t record;
    const int rc = get_rzp_info(&record);
    if (rc != kOk) {
        *ok = 0;
        return rc;
    }
    *ok = 1;
    const uint32_t version = Le32(record.bytes + 4);
    Out(kOutPlain, "\nRZP Configuration Version: %d\n", version & 0xFF);
    return static_cast<int>(version);
}

int rzp_UpdateCfgVersion(unsigned version) {
    rzp_t record;
    if (const int rc = get_rzp_info(&record)) return rc;
    // The CRC covers the version, so it is recomputed after the new one is in place.
    PutLe32(record.bytes + 4, version);
    PutLe32(record.bytes + 12, Crc32(record.bytes, 12));
    return FwKv1DirWrite(kTypeRzpConfig, record.bytes, sizeof record.bytes, 0, 0, 0, 1);
}

// `*undetermined` is set to 1 here but never cleared, so the caller starts it at 0. Missing
// entries are accepted, and the version comes from the highest type found: type 2 when only 1 and
// 2 exist. A failed lookup or a text without a number still returns kOk, a failed read
// kNvramReadFailed.
int rzp_GetNvramVersion(int* major, int* minor, int* undetermined) {
    DirEntry last;
    bool any = false;
    for (unsigned char t = 1; t <= 3; ++t) {
        DirEntry e;
        const int rc = FindEntry(t, e);
        if (rc == kOk) {
            last = e;
            any = true;
        } else if (rc != kEntryNotFound) {
            *undetermined = 1;
            return kOk;
        }
    }
    if (!any) {
        *undetermined = 1;
        return kOk;
    }
    char text[kVersionTextMax + 1];
    if (ReadVersionText(last, text, "rzp_GetNvramVersion") != kOk) return kNvramReadFailed;
    int a = 0, b = 0;
    if (!ScanMajorMinor(text, std::strlen(text), a, b)) {
        *undetermined = 1;
        return kOk;
    }
    *major = a;
    *minor = b;
    Out(kOutPlain, "Current RZP Version: %d.%02d\r\n", a, b);
    return kOk;
}

namespace {

// File offsets of the header words that locate the images of types 3, 2 and 1, in writing order.
constexpr unsigned kImageAt[3] = {44, 36, 28};

// What the writer uses of an RZP image file's header.
struct RzpFile {
    // Points into the buffer owned by program_rzp_code, which must outlive the writing.
    const uint8_t* bytes;
    unsigned size;
    unsigned cfgVersion;
    int major, minor;
};

// The header read and checked against the NIC's medium and device.
int ParseRzpFile(const uint8_t* f, unsigned size, RzpFile& file) {
    // 48 bytes reach to the end of the last header word used, the image offset at 44.
    if (size < 48) {
        Out(kOutError, "Invalid signature!\r\n");
        return kBadFileFormat;
    }
    // The 16-byte version field need not end in a NUL; the 17th byte supplies one.
    char version[17] = {};
    std::memcpy(version, f + 12, 16);
    if (Flags() & kFlagVerbose) {
        Out(kOutPlain, "sig = %x\r\n", Le32(f));
        Out(kOutPlain, "rev = %x\r\n", Le32(f + 4));
        Out(kOutPlain, "cfgVersion = %d\r\n", f[8]);
        Out(kOutPlain, "codeType = %d\r\n", f[9]);
        Out(kOutPlain, "media = %x\r\n", f[11]);
        Out(kOutPlain, "version = %s\r\n", version);
        Out(kOutPlain, "device = %d\r\n", f[10]);
    }
    if (std::memcmp(f, "RZP\x1A", 4) != 0) {
        Out(kOutError, "Invalid signature!\r\n");
        return kBadFileFormat;
    }
    const bool medium4 = Nic().qarn_info.info.media_type == 4;
    // Media 0 is refused on a NIC of medium 4 and media 1 on the others; a different value passes
    // on both.
    if ((f[11] == 0 && medium4) || (f[11] == 1 && !medium4)) {
        Out(kOutError, "Media Type %d: RZP is incompatible with this device )\n", f[11]);
        return kDeviceMismatch;
    }
    if (util_isQ386() && f[10] != 4) {
        Out(kOutError, "Device Type: RZP is incompatible with this device. Q386/Q642/Q316 : %d\n", f[10]);
        return kDeviceMismatch;
    }
    // Every image with its segments inside the file before anything is erased: a bad one found
    // while writing would leave the NIC without the images already erased.
    for (const unsigned at : {kImageAt[0], kImageAt[1], kImageAt[2]}) {
        const uint32_t offset = Le32(f + at);
        FWIMG_HDR hdr{};
        uint32_t bytes = 0;
        // The offset is tested first, because past the end of the file size - offset would wrap to
        // a huge length.
        if (offset >= size || !FwImageLayout(f + offset, size - offset, hdr, bytes)) {
            Out(kOutError, "invalid file format!\r\n");
            return kBadFileFormat;
        }
    }
    file = RzpFile{f, size, f[8], 0, 0};
    // A version without a dot stays 0.00, which CheckRzpRecord takes as no newer than what NVRAM
    // holds.
    ScanMajorMinor(version, std::strlen(version), file.major, file.minor);
    return kOk;
}

// The "UCFG" record in NVRAM: another firmware's erased on a yes (`haveRecord` false after),
// a newer layout refused, and a downgrade only with -F or the user's yes.
int CheckRzpRecord(const RzpFile& file, int force, bool& haveRecord) {
    int ok = 0;
    const int value = rzp_GetCfgVersion(&ok);
    if (!ok) {
        // With nobody to ask, the erase goes ahead: the answer stays Y unless yes_no changes it.
        char answer = 'Y';
        if (!(Flags() & kFlagNonInteractive) && gpNvm && gpNvm->yes_no)
            gpNvm->yes_no(&answer, kOutError, "%s",
                          "Non RZP firmware detected. Do you want to erase firmware from NVRAM?(y/n)");
        if (answer == 'Y') {
            if (const int rc = FwKv1DirErase(kTypeRzpConfig, 0)) return rc;
            haveRecord = false;
            return kOk;
        }
    }
    // After a no, `value` is an error code and not a version, so the whole number is tested too:
    // 0x100 has a low byte of 0 but is still refused. With a valid record only the low byte
    // counts, and 3 is the highest accepted.
    if ((value & 0xFF) > 3 || (!ok && value > 3)) {
        Out(kOutError, "Please use the latest version of %s to program this version of RZP firmware.\n",
            "quillprog");
        return kRzpConfigVersion;
    }
    int major = 0, minor = 0, undetermined = 0;
    if (rzp_GetNvramVersion(&major, &minor, &undetermined) != kOk) return kNvramReadFailed;
    // An equal version counts as older: with 2.20 in NVRAM, files of 2.20 and 1.99 need the yes,
    // 2.21 and 3.00 do not.
    const bool older = file.major < major || (file.major == major && file.minor <= minor);
    if (!undetermined && older) {
        // The default here is no, so an unattended run without `force` ends in kWrongVersion.
        char answer = force ? 'Y' : 'N';
        if (!force && !(Flags() & kFlagNonInteractive) && gpNvm && gpNvm->yes_no)
            gpNvm->yes_no(&answer, 0,
                          "Downgrading RZP firmware (v%u.%02u) to an older version (v%u.%02u). Continue?(y/n)",
                          major, minor, file.major, file.minor);
        if (answer != 'Y') {
            Out(kOutError, "No downgrade!\r\n");
            return kWrongVersion;
        }
    }
    return kOk;
}

// The record created or brought to the file's version, the old images erased and the three new
// ones written.
int WriteRzpFile(const RzpFile& file, bool haveRecord) {
    // The record comes before the images, so a failure here returns with the old images still in
    // place.
    if (!haveRecord) {
        rzp_t record;
        rzp_default_data_struct(&record, file.cfgVersion);
        if (const int rc = FwKv1DirWrite(kTypeRzpConfig, record.bytes, sizeof record.bytes, 0, 0, 0, 0)) return rc;
    } else {
        rzp_t record;
        // The images below are written for the file's record layout: a record left at the old
        // version fails the upgrade, so that the dump taken before puts the part back.
        if (get_rzp_info(&record) == kOk && (Le32(record.bytes + 4) & 0xFF) != file.cfgVersion) {
            if (const int rc = rzp_UpdateCfgVersion(file.cfgVersion)) return rc;
        }
    }
    // A type that was not there, as on a first installation, is no failure.
    for (unsigned char t : {3, 2, 1}) {
        const int rc = FwKv1DirErase(t, 0);
        if (rc != kOk && rc != kEntryNotFound) return rc;
    }
    int rc = kOk;
    // Type 1 alone gets `run` and `checksum`. It comes last, so a failed write of type 3 or 2 ends
    // the loop before it.
    const struct {
        unsigned char type;
        unsigned at;
        int run, checksum;
    } parts[] = {{3, kImageAt[0], 0, 0}, {2, kImageAt[1], 0, 0}, {1, kImageAt[2], 1, 1}};
    for (const auto& p : parts) {
        const uint32_t offset = Le32(file.bytes + p.at);  // inside the file: checked with the header
        // The length passed is the rest of the file from the image's start, an upper bound and not
        // the image's own size.
        rc = FwKv1DirWriteBuffer(p.type, file.bytes + offset, file.size - offset, 0, p.run, p.checksum);
        if (rc != kOk) break;
    }
    Out(kOutPlain, "\n");
    return rc;
}

}  // namespace

int program_rzp_code(const char* path, int force) {
    const int free = eprom_free_space(3, 2, 1);
    FileBuffer buffer;
    unsigned size = 0;
    if (!UtilReadFileMemAlloc(path, 0, 0, kMaxRzpFile, &size, &buffer.p, 0)) {
        Out(kOutError, "Failed to read file (%s) into memory!\r\n", path);
        return kReadImageFile;
    }
    if (!FwKv1DirValidBootCode()) {
        Out(kOutError, "ASF is not supported by the boot code firmware!\r\n");
        return kAsfNotInBootCode;
    }
    if (!rzp_supported()) {
        Out(kOutError, "Cannot support RZP on this chip\n");
        return kRzpNotSupported;
    }
    // A negative `free` is caught before the cast, which would turn -1 into 4294967295.
    if (free < 0 || size > static_cast<unsigned>(free) || size > Nic().nvram_size) {
        Out(kOutError, "File is too big!\r\n");
        return kFileTooBig;
    }
    RzpFile file{};
    if (const int rc = ParseRzpFile(reinterpret_cast<const uint8_t*>(buffer.p), size, file)) return rc;
    // Without bit 0x8 in the flags only an upgrade is possible: the NVRAM must already hold an RZP
    // record.
    if (!(Flags() & 0x8) && !util_hasRZP()) {
        Out(kOutError, "Unsupported operation attempted. Will not proceed with RZP upgrade!.\r\n");
        return kRzpMismatch;
    }
    DirEntry cfg;
    // Any firmware's type 4 entry counts here. CheckRzpRecord tells them apart and clears
    // `haveRecord` after an erase, which makes WriteRzpFile create a new record.
    bool haveRecord = FindEntry(kTypeRzpConfig, cfg) == kOk;
    if (haveRecord)
        if (const int rc = CheckRzpRecord(file, force, haveRecord)) return rc;
    return WriteRzpFile(file, haveRecord);
}
