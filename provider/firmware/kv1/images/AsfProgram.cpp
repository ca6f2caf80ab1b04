// ASF and IPMI management firmware into NVRAM: one image file (header and three images) or three
// separate image files, with the configuration table kept, created or converted first.
#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "provider/firmware/kv1/images/AsfTable.h"
#include "provider/firmware/kv1/nvram/ChipTests.h"
#include "provider/firmware/kv1/commands/CommandCommon.h"
#include "provider/firmware/kv1/commands/DeviceState.h"
#include "provider/firmware/kv1/nvram/Directory.h"
#include "provider/firmware/kv1/EngineCommands.h"
#include "provider/firmware/kv1/images/ImageCommon.h"
#include "provider/firmware/kv1/images/ImageWriters.h"
#include "provider/firmware/kv1/Kv1Interface.h"
#include "provider/firmware/kv1/nvram/NvramUtil.h"
#include "provider/firmware/kv1/nvram/RegionCheck.h"
#include "provider/firmware/kv1/images/Rzp.h"

using namespace kv1;
using namespace asf;

namespace {

// Upper limit of 256 KiB on the combined image file, handed to the reader in program_asf_code. The
// separate image files of CmdAsfPrg have their own limits in ReadImage.
constexpr unsigned kMaxAsfFile = 0x40000;
// The last header words read are the six 32-bit image offsets and lengths starting at byte 28, and
// 28 + 6 * 4 = 52. A file shorter than this is refused before any header field is read.
constexpr unsigned kAsfHeader = 52;

bool Listed(unsigned id, const unsigned* ids, size_t n) { return std::find(ids, ids + n, id) != ids + n; }

// Two ways to qualify: the register value has 1 in the bits from 12 up and a nonzero value in bits
// 8 to 11, or the device id is listed. A value of 0x1100 passes on its own, while 0x1000 fails the
// first test and then depends on the list.
bool IpmiPassThrough() {
    static const unsigned kIds[] = {0x2648, 0x2649, 0x2659, 0x265A, 0x265B, 0x2668,
                                    0x2669, 0x266A, 0x266B, 0x2678, 0x2679, 0x26A8};
    const auto& a = Nic().adapter_info;
    const unsigned asic = a.upper_misc_host_ctrl_reg;
    return ((asic >> 12) == 1 && ((asic >> 8) & 0xF) != 0) || Listed(a.device_id, kIds, std::size(kIds));
}

bool AsfDevice() {
    static const unsigned kIds[] = {0x2600, 0x2601, 0x2646, 0x264D, 0x2653, 0x2654, 0x2659, 0x265A,
                                    0x265D, 0x265E, 0x266E, 0x2670, 0x2672, 0x2673, 0x2674, 0x2677,
                                    0x267A, 0x267B, 0x267D, 0x2682, 0x2684, 0x2686, 0x2690, 0x2693,
                                    0x2696, 0x269B, 0x26A6, 0x26AD, 0x26B0, 0x26B1, 0x26B2, 0x26B3,
                                    0x26B4, 0x26B5, 0x26B6, 0x26B7, 0x26C6, 0x26F7, 0x26FD, 0x26FE};
    // Stops the build when an id is added or dropped without this count being changed too.
    static_assert(std::size(kIds) == 40, "ASF device list");
    return Listed(Nic().adapter_info.device_id, kIds, std::size(kIds));
}

// The null argument means no particular adapter is named in the call. The row for device byte 6
// uses this test, and KelvaneOrPomvar uses it to keep the same NICs out of the row for byte 5.
bool Q284MEOrQ348() { return util_isQ284ME(nullptr) || util_isQ348(nullptr); }
bool KelvaneOrPomvar() { return (util_isKelvane() && !Q284MEOrQ348()) || util_isPomvar(); }
// Test of the closing row, so that a NIC no earlier row claims still gets a required device byte,
// which is 0.
bool EveryOther() { return true; }

// The device byte a file must carry, by the first row whose test holds for the NIC.
struct DeviceRow {
    unsigned char device;
    bool (*nic)();
    const char* refusal;   // with the device byte and the new-IPMI value
    const char* debug;     // second line to debug_print, or null
};
constexpr const char* kMgmtIncompatible = "Device Type: Management Firmware is incompatible with this device.\n";
// Order matters, because CheckDevice stops at the first row whose test holds and ignores the later
// ones. A narrower test has to stand above a wider one that would also match, and the EveryOther
// row has to stay last, since any row placed after it would not be reached.
const DeviceRow kDeviceRows[] = {
    {4, util_isQ386, "Device Type: ASF is incompatible with this device. Q386/Q642/Q316 : %d : %d\n", nullptr},
    {6, Q284MEOrQ348, "Device Type: ASF is incompatible with this device. Q284ME : %d : %d\n", nullptr},
    {8, util_isWenrow, kMgmtIncompatible, "Q182: %d : %d\n"},
    {9, util_isOxbrel, kMgmtIncompatible, "Q943/Q614: %d : %d\n"},
    {10, util_isOxbrelC0, kMgmtIncompatible, "Q328/Q839: %d : %d\n"},
    {5, KelvaneOrPomvar, "Device Type: ASF is incompatible with this device. Q619/Q382/Q438 : %d : %d\n", nullptr},
    {2, util_isQ0xx, "Device Type: ASF is incompatible with this device. Q0xx : %d : %d\n", nullptr},
    {1, util_isQ689, "Device Type: ASF is incompatible with this device. Q689 : %d : %d\n", nullptr},
    {0, EveryOther, "Device Type: ASF is incompatible with this device. Q129/Q846/Q213 : %d : %d\n", nullptr},
};

// Both texts are format strings that get the device byte and the IPMI value in that order.
// kMgmtIncompatible has no conversions, so for the rows using it the two numbers show up in the
// debug line alone.
int RefuseDevice(const char* text, const char* debug, unsigned device, int ipmi) {
    Out(kOutError, text, device, ipmi);
    if (debug) Dbg(debug, device, ipmi);
    return kDeviceMismatch;
}

// Expects kOk or kDeviceMismatch to be the whole answer: the row chosen by the NIC decides, and
// the byte from the file is compared with that row alone. For example, on a NIC that matches the
// row for byte 8, a file carrying 9 is refused even though another row lists 9.
int CheckDevice(unsigned device, int ipmi) {
    for (const DeviceRow& row : kDeviceRows) {
        if (!row.nic()) continue;
        // A file marked 2 on a NIC that wants 5 is the one mismatch the user may accept. The
        // answer starts as 'N', so a non-interactive run, which skips the question, ends in the
        // refusal below.
        if (row.device == 5 && device == 2) {
            char answer = 'N';
            if (!(Flags() & kFlagNonInteractive))
                YesNo(&answer, 0, "Is the firmware for Q619/Q382/Q438 devices? Y to continue program?");
            if (answer == 'Y') return kOk;
            return RefuseDevice("Device Type: ASF is incompatible with this device. Q619/Q382/Q438/Q923M : %d : %d\n",
                                nullptr, device, ipmi);
        }
        if (device != row.device) return RefuseDevice(row.refusal, row.debug, device, ipmi);
        // A matching byte is not enough for IPMI firmware in the row for byte 2: the NIC must also
        // pass util_isQ268. ASF firmware with byte 2 goes through without that test.
        if (row.device == 2 && ipmi && !util_isQ268())
            return RefuseDevice("Device Type: ASF is incompatible with this device. Q268/Q913 : %d : %d\n",
                                nullptr, device, ipmi);
        return kOk;
    }
    return kOk;
}

// The installed version comes first and the new one second. With 6.10 installed, 6.10 and 6.4 both
// give true and 7.0 gives false, since the minor numbers count only when the majors are equal.
bool OlderOrSame(int major, int minor, int newMajor, int newMinor) {
    return newMajor < major || (newMajor == major && newMinor <= minor);
}

// A missing entry counts as success, so callers can erase a type without first looking whether it
// is there. Other failures are reported here and their code is passed on.
int EraseType(unsigned char type) {
    const int rc = FwKv1DirErase(type, 0);
    if (rc == kOk || rc == kEntryNotFound) return kOk;
    Out(kOutError, "Directory erase failed!\r\n");
    return rc;
}

// Removes the three code images and leaves the configuration table alone. It stops at the first
// failure, and images erased before that point stay erased.
int EraseFirmware() {
    static const struct {
        unsigned char type;
        const char* line;
    } kErase[] = {{kTypeCpuB, "Erase ASF CPU B...\r\n"}, {kTypeCpuA, "Erase ASF CPU A...\r\n"},
                  {kTypeInit, "Erase ASF INIT...\r\n"}};
    for (const auto& e : kErase) {
        Out(kOutPlain, "%s", e.line);
        if (const int rc = EraseType(e.type)) return rc;
    }
    return kOk;
}

// The three images in writing order: type, cpu, run and checksum words on Q689-rule NICs and
// on the others.
struct ImageRow {
    unsigned char type;
    unsigned headerAt;  // its file offset in the ASF file header
    int q689[3], other[3];
    const char* failure;
};
// INIT comes last and is the one row with the run and checksum words set. Both writers return at
// the first failed write, so a failure on CPU B or CPU A leaves no new INIT image behind. The
// header offsets 44, 36 and 28 belong to the combined file; WriteImageSet uses the rest of each
// row but not headerAt.
const ImageRow kImageRows[] = {
    {kTypeCpuB, 44, {0, 0, 0}, {1, 0, 0}, "Write CPUB failed!\r\n"},
    {kTypeCpuA, 36, {0, 0, 0}, {0, 0, 0}, "Write CPUA failed!\r\n"},
    {kTypeInit, 28, {0, 1, 1}, {1, 1, 1}, "Write INIT failed!\r\n"},
};
// Returns three values in the order FwKv1DirWriteBuffer takes them: cpu, run, checksum. For CPU B
// that is 0, 0, 0 on a Q689-rule NIC and 1, 0, 0 elsewhere.
const int* WriteArgs(const ImageRow& r) { return util_isQ689() ? r.q689 : r.other; }

// Takes a finished table and its length from DefaultTable or TableFromNic. A length of 0 means
// there is no table to write, and callers test for it before coming here.
int WriteTable(const uint8_t* table, unsigned length) {
    Out(kOutPlain, "Create ASF cfg...\r\n");
    const int rc = FwKv1DirWrite(kTypeCfg, table, length, 0, 0, 0, 0);
    if (rc != kOk) Out(kOutError, "Write ASFCFG failed!\r\n");
    return rc;
}

// "Non ASF firmware detected" when interactive; then the other firmware's configuration goes.
int EraseForeignTable() {
    if (!(Flags() & kFlagNonInteractive)) {
        char answer = 0;
        if (const int rc = YesNo(&answer, 0, "Non ASF firmware detected. Enter Y to erase firmware from NVRAM."))
            return rc;
        if (answer != 'Y') return kRzpPresent;
    }
    return EraseType(kTypeCfg);
}

}  // namespace

// Kept outside the unnamed namespace, so it has external linkage and can be called from other
// files. ParseAsfFile compares the file's media byte with it.
bool util_isCurrentMediaTypeFiber() { return Nic().qarn_info.info.media_type == 4; }

namespace {

// What the writer uses of an ASF image file's header.
struct AsfFile {
    const uint8_t* bytes;
    unsigned size;
    const char* version;  // not NUL-terminated when it fills its 16 bytes
    int versionLength;
    unsigned cfgVersion, codeType, device;
    int newIpmi;
};

// The header read and checked, and every image with its segments inside the file, before
// anything in NVRAM changes.
int ParseAsfFile(const uint8_t* f, unsigned size, AsfFile& file) {
    // The length test has to come first, because the debug lines below read the header up to byte
    // 51 before the signature is compared.
    if (size < kAsfHeader) {
        Out(kOutError, "Invalid ASF signature!\r\n");
        return kBadFileFormat;
    }
    const char* version = reinterpret_cast<const char*>(f + 12);
    const int versionLength = static_cast<int>(strnlen(version, 16));
    Dbg("sig = %x\r\n", Le32(f));
    Dbg("rev = %x\r\n", Le32(f + 4));
    Dbg("cfgVersion = %d\r\n", f[8]);
    Dbg("codeType = %d\r\n", f[9]);
    Dbg("media = %x\r\n", f[11]);
    Dbg("version = %.*s\r\n", versionLength, version);
    Dbg("device = %d\r\n", f[10]);
    static const char* const kLabels[] = {"init_offset", "init_length", "cpua_offset",
                                          "cpua_length", "cpub_offset", "cpub_length"};
    // The lengths in the header are printed and not used further. The bounds of each image come
    // from its own layout and the end of the file.
    for (unsigned i = 0; i < 6; ++i) Dbg("%s = %x\r\n", kLabels[i], Le32(f + 28 + 4 * i));
    if (std::memcmp(f, "ASF\x1A", 4) != 0) {
        Out(kOutError, "Invalid ASF signature!\r\n");
        return kBadFileFormat;
    }
    const unsigned media = f[11];
    // Byte 0 is refused on a fiber NIC and byte 1 on a NIC that is not fiber. Other values pass on
    // either kind.
    if ((media == 0 && util_isCurrentMediaTypeFiber()) || (media == 1 && !util_isCurrentMediaTypeFiber())) {
        Out(kOutError, "Media type mismatch!\r\n");
        return kDeviceMismatch;
    }
    for (const ImageRow& r : kImageRows) {
        const uint32_t at = Le32(f + r.headerAt);
        FWIMG_HDR hdr{};
        uint32_t bytes = 0;
        // The offset is compared with the size first, so that size - at cannot wrap around to a
        // huge unsigned length. The layout results are dropped here; the call serves to prove that
        // the image fits in the rest of the file.
        if (at >= size || !FwImageLayout(f + at, size - at, hdr, bytes)) {
            Out(kOutError, "invalid file format!\r\n");
            return kBadFileFormat;
        }
    }
    const unsigned codeType = f[9];
    // Code types 2 and 3 count as IPMI firmware and other values as ASF. Values above 3 are turned
    // away later, in CheckAsfTarget.
    file = AsfFile{f, size, version, versionLength, f[8], codeType, f[10], codeType == 2 || codeType == 3 ? 1 : 0};
    return kOk;
}

// The file's kind (ASF or IPMI) and device byte against the NIC and the firmware it holds.
int CheckAsfTarget(const AsfFile& file) {
    if (file.codeType > 3) {
        Out(kOutError, "This is not a supported Management Firmware image.\n");
        return kDeviceMismatch;
    }
    if (file.newIpmi && !IpmiPassThrough()) {
        Out(kOutError, "IPMI Passthrough is not supported on this device.\n");
        return kDeviceMismatch;
    }
    if (!file.newIpmi && !AsfDevice()) {
        Out(kOutError, "ASF is not supported on this device.\n");
        return kDeviceMismatch;
    }
    Dbg("program_asf_code: new_ipmi = 0x%x, codeType = 0x%x\n", file.newIpmi, file.codeType);
    // Flag 0x8 lifts the demand that the NIC already holds firmware of the same kind. Without it,
    // a NIC holding neither kind is refused, an ASF file is refused where IPMI is present, and an
    // IPMI file is refused where ASF is present.
    if (!(Flags() & 0x8)) {
        const bool hasIpmi = util_hasIPMI(), hasAsf = util_hasASF();
        if ((!hasIpmi && !hasAsf) || (hasIpmi && !file.newIpmi)) {
            Out(kOutError, "Unsupported operation attempted!. Will not proceed with ASF upgrade!.\r\n");
            return kAsfMismatch;
        }
        if (hasAsf && file.newIpmi) {
            Out(kOutError, "Unsupported operation attempted!. Will not proceed with IPMI upgrade!.\r\n");
            return kIpmiMismatch;
        }
    }
    return CheckDevice(file.device, file.newIpmi);
}

// The configuration table's version in NVRAM (-1: none, or another firmware's, erased) and
// whether firmware runs there, with its version.
struct AsfCurrent {
    int stored = -1, major = 0, minor = 0, ipmi = 0;
    bool none = false;
};

// May already change NVRAM, because a table that is not recognised is erased here.
// program_asf_code therefore calls it after the file has been parsed and, unless skipped, checked
// against the NIC.
int ReadAsfCurrent(AsfCurrent& cur) {
    DirEntry cfg;
    const int found = FindEntry(kTypeCfg, cfg);
    if (found == kEntryNotFound) {
        cur.none = true;
        return kOk;
    }
    if (found != kOk) {
        Out(kOutError, "Find ASFCFG failed!\r\n");
        return found;
    }
    int ok = 0;
    cur.stored = asf_GetCfgVersion(&ok);
    if (!ok) {
        if (const int rc = EraseForeignTable()) return rc;
        cur.none = true;
        // asf_GetCfgVersion has already assigned this field, so it is set back to -1 to make
        // WriteAsfFile create a new table instead of trying to convert the erased one.
        cur.stored = -1;
        return kOk;
    }
    // Table versions 4, 5 and 6 are accepted; another value ends the command with the table
    // untouched.
    if (cur.stored < 4 || cur.stored > 6) return kAsfTableVersion;
    int absent = 1;
    if (asf_GetNvramVersion(&cur.major, &cur.minor, &cur.ipmi, &absent) != 0) return kNvramReadFailed;
    // The stored table version is kept even when no firmware is found, so an existing table is
    // converted and its settings are not replaced by defaults.
    cur.none = absent != 0;
    return kOk;
}

// The same or an older version, or a change between ASF and IPMI, only with the user's yes (or
// -F); never without a console.
int ConfirmAsfVersion(const AsfFile& file, const AsfCurrent& cur) {
    int newMajor = 0, newMinor = 0;
    // The length is passed along because the version field has no terminator when it fills its 16
    // bytes.
    ScanMajorMinor(file.version, static_cast<size_t>(file.versionLength), newMajor, newMinor);
    const bool older = OlderOrSame(cur.major, cur.minor, newMajor, newMinor);
    if (Flags() & kFlagNonInteractive) {
        if (older) {
            Out(kOutError, "Supplied firmware has the same or older version. '-F' option is recommended.\r\n");
            return kWrongVersion;
        }
    } else if (cur.ipmi != file.newIpmi) {
        char answer = 0, prompt[80];
        std::snprintf(prompt, sizeof prompt, "You %s programming an ASF firmware. Continue?(y/n)",
                      file.newIpmi ? "are not" : "are");
        if (const int rc = YesNo(&answer, 0, prompt)) return rc;
        if (answer != 'Y') {
            Out(kOutError, "Command is aborted\r\n");
            return kAborted;
        }
    } else if (older) {
        // The minor number is padded to two digits: going from 6.10 to 6.4 is shown as v6.10 to
        // v6.04. A failed prompt is treated like a no.
        char answer = 0, prompt[96];
        std::snprintf(prompt, sizeof prompt, "Downgrading ASF firmware (v%d.%02d) to (v%d.%02d). Continue?(y/n)",
                      cur.major, cur.minor, newMajor, newMinor);
        if (YesNo(&answer, 0, prompt) != 0 || answer != 'Y') {
            Out(kOutError, "No downgrade!\r\n");
            return kWrongVersion;
        }
    }
    return kOk;
}

// The configuration table created or brought to the file's version, the old images erased and
// the three new ones written.
int WriteAsfFile(const AsfFile& file, int stored) {
    if (stored == -1) {
        alignas(4) uint8_t table[kSizeV6];
        // DefaultTable returns the number of bytes it built. With 0 nothing is written and the
        // images are still programmed without a new table.
        if (const unsigned length = DefaultTable(file.cfgVersion, table))
            if (const int rc = WriteTable(table, length)) return rc;
    } else if (static_cast<unsigned>(stored) != file.cfgVersion) {
        if (const int rc = asf_UpdateCfgVersion(static_cast<int>(file.cfgVersion))) return rc;
    }
    if (const int rc = EraseFirmware()) return rc;
    for (const ImageRow& r : kImageRows) {
        const uint32_t at = Le32(file.bytes + r.headerAt);
        const int* a = WriteArgs(r);
        // Each image is passed with everything from its start to the end of the file, not with the
        // length from the header. ParseAsfFile has already shown that the offset lies below the
        // size, so the subtraction cannot wrap.
        if (const int rc = FwKv1DirWriteBuffer(r.type, file.bytes + at, file.size - at, a[0], a[1], a[2])) {
            Out(kOutError, "%s", r.failure);
            return rc;
        }
    }
    Out(kOutPlain, "\r\n");
    util_syncSMBaddr();
    return kOk;
}

}  // namespace

// A nonzero skip leaves out the kind and device checks of CheckAsfTarget, but the signature, media
// and layout checks still run. A nonzero force leaves out the version question alone. The steps up
// to ReadAsfCurrent either pass or return, and NVRAM is first changed in that call or later.
int program_asf_code(const char* path, int skip, int force) {
    if (!asf_supported()) {
        Out(kOutError, "ASF is not supported by the NIC!\r\n");
        return kAsfNotInNic;
    }
    const int free = eprom_free_space(kTypeCpuB, kTypeCpuA, kTypeInit);
    // Here -1 means that the free space could not be read; other negative values are caught by the
    // size test further down.
    if (free == -1) {
        Out(kOutError, "Failed to get free space information from NVRAM!\r\n");
        return kReadImageFile;
    }
    if (!FwKv1DirValidBootCode()) {
        Out(kOutError, "ASF is not supported by the boot code firmware!\r\n");
        return kAsfNotInBootCode;
    }
    FileBuffer buffer;
    unsigned size = 0;
    if (!UtilReadFileMemAlloc(path, 0, 0, kMaxAsfFile, &size, &buffer.p, 0)) {
        Out(kOutError, "Failed to read file (%s) into memory!\r\n", path);
        return kReadImageFile;
    }
    if (const int rc = IsValidDriverUp(&Nic().adapter_info)) return rc;
    if (!HasEEPROMInfo()) return NvramInfoFailed();
    // The sign is tested before the cast, because a negative count turned into unsigned would look
    // like a huge amount of free space. The whole file is measured, header included, against both
    // the free space and the NVRAM size.
    if (free < 0 || size > static_cast<unsigned>(free) || size > Nic().nvram_size) {
        Out(kOutError, "File is too big!\r\n");
        return kFileTooBig;
    }
    AsfFile file{};
    if (const int rc = ParseAsfFile(reinterpret_cast<const uint8_t*>(buffer.p), size, file)) return rc;
    if (!skip)
        if (const int rc = CheckAsfTarget(file)) return rc;
    AsfCurrent cur;
    if (const int rc = ReadAsfCurrent(cur)) return rc;
    if (!force && !cur.none)
        if (const int rc = ConfirmAsfVersion(file, cur)) return rc;
    return WriteAsfFile(file, cur.stored);
}

namespace {

// One image file whole in memory; false after its message.
bool ReadImage(const char* path, FileBuffer& file, unsigned& size) {
    // The limit is 32 KiB on NICs that pass util_isQ689_only and 4 MiB on the others.
    if (UtilReadFileMemAlloc(path, 0, 0, util_isQ689_only() ? 0x8000 : 0x400000, &size, &file.p, 0)) return true;
    Out(kOutError, "Failed to read file (%s) into memory!\r\n", path);
    return false;
}

// The version text of an image file's bytes; 0, or its refusal after the message.
int ImageVersion(const uint8_t* f, unsigned size, const char* path, char* version) {
    FWIMG_HDR hdr{};
    uint32_t bytes = 0;
    // The text segment must hold the jump word, its zero word and the text pointer.
    if (!FwImageLayout(f, size, hdr, bytes) || hdr.text.len < 12) {
        Out(kOutError, "invalid file format (%s)!\r\n", path);
        return kBadFileFormat;
    }
    // The offset of the text within the segment is rounded down to a multiple of 4 before the
    // segment's file offset is added, so 0x236 becomes 0x234. The 64-bit sum keeps a large offset
    // from wrapping back below size.
    const uint64_t at = hdr.text.offset + (VersionTextOffset(f + hdr.text.offset, hdr.text.addr) & ~uint64_t{3});
    if (at < size) CopyVersionText(f + at, size - at, version);
    Dbg("Version     : %s\n", version);
    return kOk;
}

}  // namespace

int AsfValidateImage(unsigned char, const char* path, char* version) {
    FileBuffer file;
    unsigned size = 0;
    if (!ReadImage(path, file, size)) return kReadImageFile;
    return ImageVersion(reinterpret_cast<const uint8_t*>(file.p), size, path, version);
}

namespace {

// The firmware's table version on this NIC from its version text; 0 when it cannot run here.
unsigned TableVersionFor(bool ipmi, unsigned major, unsigned minor) {
    const bool q846 = util_isQ846() || util_isQ213();
    if (major == 6 && util_isQ0xx()) return 6;
    if (ipmi && major == 2 && q846) return 6;
    if (!ipmi && major == 5 && (Nic().adapter_info.upper_misc_host_ctrl_reg >> 12) == 3) return 5;
    if ((major > 2 || (major == 2 && minor != 0)) && q846) return 5;
    if ((major == 1 || (major == 2 && minor == 0)) && q846) return 4;
    return 0;
}

// The three image files of asfprg, by role.
enum AsfRole { kInit, kCpuA, kCpuB };
struct AsfImageSet {
    const char* names[3];
    FileBuffer files[3];
    unsigned sizes[3] = {};
};

// The NIC's configuration table through the driver (`s`) when NVRAM holds one; `eraseTable`
// when it is missing there or belongs to another firmware (asked first when interactive).
int ReadNicTable(bool present, HX_ASF_TABLE& s, bool& eraseTable) {
    if (!present) return kOk;
    s.version = HX_ASF_TABLE_VERSION;
    // If the driver offers no such function, kNoCallback takes the place of its result and goes
    // through the same tests below.
    const uint32_t got = gpNvm && gpNvm->get_asf_table ? gpNvm->get_asf_table(Handle(), &s) : uint32_t{kNoCallback};
    if (got == HXAPI_NO_ASF_TABLE) {
        eraseTable = true;
    } else if (got != 0) {
        Dbg("HxapiGetASFTable() failed %lu\r\n", static_cast<unsigned long>(got));
        Out(kOutError, "Failed to read ASF tables from NIC!\r\n");
        return kAsfTableRead;
    } else if (s.flags & 0x4) {
        if (!(Flags() & kFlagNonInteractive)) {
            char answer = 0;
            if (const int rc = YesNo(&answer, 0, "Non ASF firmware detected. Enter Y to erase firmware from NVRAM."))
                return rc;
            if (answer != 'Y') return kRzpPresent;
        }
        eraseTable = true;
    } else if (s.fw_asfcfg_ver < 4 || s.fw_asfcfg_ver > 6) {
        Out(kOutError, "version %u of ASF table on NIC is not supported!\r\n", s.fw_asfcfg_ver);
        return kAsfTableVersion;
    }
    return kOk;
}

// The files read once and checked: one version text in all three, a firmware this NIC can run.
// `want`: the table version that firmware expects.
int ReadImageSet(AsfImageSet& set, unsigned& want) {
    // Zero-filled so that an image whose text lies outside the file leaves an empty string. Three
    // empty strings would compare equal, but they match none of the prefixes below and end as
    // kBadAsfImage.
    char text[3][17] = {};
    for (int i : {kCpuB, kCpuA, kInit}) {
        if (!ReadImage(set.names[i], set.files[i], set.sizes[i])) return kReadImageFile;
        if (const int rc = ImageVersion(reinterpret_cast<const uint8_t*>(set.files[i].p), set.sizes[i], set.names[i],
                                        text[i]))
            return rc;
    }
    // CPU B is the reference for the other two, so equality with it means that all three texts are
    // the same, letter case included.
    for (int i : {kCpuA, kInit})
        if (std::strcmp(text[i], text[kCpuB]) != 0) {
            Out(kOutError, "Inconsistent version between images %s(%s) and %s(%s)!\r\n", set.names[kCpuB], text[kCpuB],
                set.names[i], text[i]);
            return kWrongVersion;
        }
    const char* t = text[kCpuB];
    bool ipmi = false;
    if (strncasecmp(t, "QARN ASF v", 10) == 0) ipmi = false;
    else if (strncasecmp(t, "ASFIPMI", 7) == 0 || strncasecmp(t, "IPMILITE", 8) == 0) ipmi = true;
    else {
        Out(kOutError, "Invalid version(%s) of Talvenor ASF image!\r\n", t);
        return kBadAsfImage;
    }
    unsigned major = 0, minor = 0;
    // The number is expected at character 10, right after a prefix such as "QARN ASF v", so "QARN
    // ASF v6.10" gives major 6 and minor 10. The length is tested first because the ASFIPMI and
    // IPMILITE prefixes are shorter than 10 and the text could end before that point. Both numbers
    // must be read.
    if (std::strlen(t) < 10 || std::sscanf(t + 10, "%u.%u", &major, &minor) != 2) {
        Out(kOutError, "Invalid version(%s) of Talvenor ASF image!\r\n", t);
        return kBadAsfImage;
    }
    want = TableVersionFor(ipmi, major, minor);
    if (!want) {
        Out(kOutError, "The device can not support %s!\r\n", t);
        return kWrongVersion;
    }
    return kOk;
}

// The old table (when it must go) and images erased, the table created or converted to `want`,
// and the three images written.
int WriteImageSet(const AsfImageSet& set, const HX_ASF_TABLE& s, bool present, bool eraseTable, unsigned want) {
    // After the erase the table counts as not present, which sends the code below to DefaultTable
    // instead of converting the contents of s.
    if (eraseTable) {
        if (const int rc = EraseType(kTypeCfg)) return rc;
        present = false;
    }
    if (const int rc = EraseFirmware()) return rc;
    alignas(4) uint8_t table[kSizeV6];
    unsigned length = 0;
    if (!present) {
        length = DefaultTable(want, table);
    } else if (s.fw_asfcfg_ver != want || want > 5) {
        length = TableFromNic(reinterpret_cast<const uint8_t*>(&s), s.fw_asfcfg_ver, want, table);
    }
    if (length)
        if (const int rc = WriteTable(table, length)) return rc;
    for (const ImageRow& r : kImageRows) {
        const int* a = WriteArgs(r);
        // The rows run CPU B, CPU A, INIT while the set is indexed the other way round, so the
        // file is picked by type and not by the row's position.
        const int i = r.type == kTypeCpuB ? kCpuB : r.type == kTypeCpuA ? kCpuA : kInit;
        const char* path = set.names[i];
        Out(kOutPlain, "Programming %s\r\n", path);
        if (const int rc = FwKv1DirWriteBuffer(r.type, reinterpret_cast<const unsigned char*>(set.files[i].p),
                                               set.sizes[i], a[0], a[1], a[2])) {
            Out(kOutError, "Write %s failed!\r\n", path);
            return rc;
        }
    }
    util_syncSMBaddr();
    return kOk;
}

}  // namespace

// Checks the NIC, the driver and the stored table first, then reads all the files, and leaves the
// first erase to WriteImageSet. A new check belongs before that last call, since the old images
// are gone soon after it starts.
int CmdAsfPrg(int argc, char** argv) {
    if (const int rc = UseNvramCheck()) return rc;
    // The default names must stand in AsfRole order, because the set is indexed by role from here
    // on.
    AsfImageSet set{{"asfeinit.bin", "asfecpua.bin", "asfecpub.bin"}, {}, {}};
    const char** names = set.names;
    if (util_isQ0xx()) names[kInit] = "ASFE5xI.bin", names[kCpuA] = "ASFE5xA.bin", names[kCpuB] = "ASFE5xB.bin";
    else if (util_isQ689()) names[kInit] = "asfe5ini.bin", names[kCpuA] = "asfe5cpa.bin", names[kCpuB] = "asfe5cpb.bin";
    // Arguments replace the names from the left, so a single argument changes the init file and
    // keeps the other two defaults. With more than three, the defaults all stay, which also keeps
    // the index within the three slots.
    if (argc - 1 <= 3)
        for (int i = 1; i < argc; ++i) names[i - 1] = argv[i];
    if (const int rc = IsValidDriverUp(&Nic().adapter_info)) return rc;
    if (!asf_supported()) {
        Out(kOutError, "ASF is not supported by the NIC!\r\n");
        return kAsfNotInNic;
    }
    if (!HasEEPROMInfo()) return NvramInfoFailed();
    if (!FwKv1DirValidBootCode()) {
        Out(kOutError, "ASF is not supported by the boot code firmware!\r\n");
        return kAsfNotInBootCode;
    }
    // Unless flag 0x8 is set, this command updates a NIC that already holds ASF firmware and does
    // not install it on one that lacks it.
    if (!(Flags() & 0x8) && !util_hasASF()) {
        Out(kOutError, "Unsupported operation attempted!. Will not proceed with ASF upgrade!.\r\n");
        return kAsfMismatch;
    }
    DirEntry cfg;
    const int found = FindEntry(kTypeCfg, cfg);
    // A missing table is a normal case that leads to a default one. Other lookup failures end the
    // command, since it would be unknown whether there is a table to keep.
    if (found != kOk && found != kEntryNotFound) {
        Out(kOutError, "Find ASFCFG failed!\r\n");
        return found;
    }
    const bool present = found == kOk;
    // A table to go is erased only once the files passed their checks: a refusal changes nothing.
    bool eraseTable = false;
    HX_ASF_TABLE s{};
    if (const int rc = ReadNicTable(present, s, eraseTable)) return rc;
    // The files are read once, before anything is erased: what is written is what was checked.
    unsigned want = 0;
    if (const int rc = ReadImageSet(set, want)) return rc;
    return WriteImageSet(set, s, present, eraseTable, want);
}
