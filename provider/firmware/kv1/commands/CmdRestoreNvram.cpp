// Writing an NVRAM dump back: the file is checked against the NIC first, the board's own data
// (manufacturing fields, MAC addresses, iSCSI configuration, user block) is kept, and the rest
// goes out in 4 KiB steps.
#include <cstring>
#include <string>
#include <vector>

#include "provider/firmware/kv1/commands/CommandCommon.h"
#include "provider/firmware/kv1/nvram/ChipTests.h"
#include "provider/firmware/kv1/commands/DeviceState.h"
#include "provider/firmware/kv1/nvram/Directory.h"
#include "provider/firmware/kv1/EngineCommands.h"
#include "provider/firmware/kv1/nvram/FlashGeometry.h"
#include "provider/firmware/kv1/images/ImageWriters.h"
#include "provider/firmware/kv1/images/MgmtMac.h"
#include "provider/firmware/kv1/nvram/NvramCore.h"
#include "provider/firmware/kv1/nvram/NvramUtil.h"
#include "provider/firmware/kv1/nvram/RegionCheck.h"
#include "provider/firmware/selfboot/SelfBoot.h"
#include "provider/firmware/kv1/images/SelfBootWriters.h"
#include "provider/firmware/kv1/vpd/Vpd.h"

using namespace kv1;

namespace {

constexpr unsigned kMaxDump = 0x400000;
constexpr unsigned kStep = 0x1000;
constexpr unsigned kMfgEnd = 0x100, kMfg2Bytes = 140;

struct Mode {
    bool full = false;
    bool takeFileMac = false;
    bool keepBackupMac = false;
    bool config = false, preserve = false, configMac = false;
    bool dumpHeader = false;  // the NIC's header no longer reads: the dump's stands for it
};

int BadWord(const char* w) {
    Out(kOutError, "Unexpected/Unknown parameter: %s!\r\n", w);
    return kBadArgs;
}

int ParseMode(int argc, char** argv, Mode& m) {
    int i = 2;
    if (i < argc && std::strcmp(argv[i], "idmatch") == 0) {
        g_bIdMatchFlag = 1;
        ++i;
    }
    if (i < argc && std::strcmp(argv[i], "config") == 0) {
        m.full = m.config = true;
        ++i;
        if (i < argc && std::strcmp(argv[i], "mac") == 0) {
            m.takeFileMac = m.configMac = true;
            ++i;
        }
    } else if (i < argc && std::strcmp(argv[i], "preserve") == 0) {
        m.full = m.preserve = m.takeFileMac = true;
        ++i;
        if (i == argc) return BadWord(argv[i - 1]);
        for (; i < argc; ++i) {
            if (std::strcmp(argv[i], "mac") == 0) m.takeFileMac = false;
            else if (std::strcmp(argv[i], "bmac") == 0) m.keepBackupMac = true;
            else return BadWord(argv[i]);
        }
    }
    return i < argc ? BadWord(argv[i]) : kOk;
}

uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

void Copy16(uint8_t* image, const uint8_t* nic, unsigned offset) { std::memcpy(image + offset, nic + offset, 2); }

int ReadNic(unsigned offset, uint8_t* out, unsigned bytes, const char* failure, bool trace) {
    const uint32_t rc = NvRead(offset, out + offset, bytes / 4);
    if (rc == 0) return kOk;
    if (trace) Dbg("HxapiReadFirmware() failed %lu\r\n", static_cast<unsigned long>(rc));
    Out(kOutError, "%s", failure);
    return kNvramReadFailed;
}

void TraceMac(const char* label, unsigned offset, const uint8_t* p) {
    Dbg("%s at offset %08X, %02X %02X %02X %02X %02X %02X %02X %02X\r\n", label, offset, p[0], p[1], p[2], p[3], p[4],
        p[5], p[6], p[7]);
}

void Crc(uint8_t* image, unsigned from, unsigned bytes, unsigned at) { PutLe32(image + at, Crc32(image + from, bytes)); }

// The partial mode's header writes: the file's bootstrap and directory, the NIC's own
// manufacturing block with the file's byte 0x75.
int WriteHeader(uint8_t* image) {
    alignas(4) uint8_t nic[kMfgEnd] = {};
    if (ReadNic(kMfgOffset, nic, kMfgEnd - kMfgOffset, "Failed to read MAC address!\r\n", false)) return kNvramReadFailed;
    image[0x74] = nic[0x74];
    for (unsigned off : {0x76u, 0xA4u, 0xF0u, 0xF2u}) Copy16(image, nic, off);
    nic[0x75] = image[0x75];
    if (StopRequested()) return kCloseEvent;
    Out(kOutPlain, "Write offset 0x%08lX", 0ul);
    uint32_t rc = NvWrite(0, image, 0x78 / 4);
    if (rc == 0) {
        PutLe32(image + kMfgCrcOffset, Crc32(nic + kMfgOffset, kMfgCrcOffset - kMfgOffset));
        rc = NvWrite(kMfgCrcOffset, image + kMfgCrcOffset, 1);
    }
    if (rc != 0) {
        Dbg("HxapiWriteFirmware() failed %lu, offset %lu, len %lu\r\n", static_cast<unsigned long>(rc), 0ul, 0x78ul);
        UtilUpdateFWFail();
        return kUpdateFailed;
    }
    UtilUpdateFWPassed();
    Out(kOutPlain, (Flags() & kFlagNonInteractive) ? "\r\n" : "\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b");
    return kOk;
}

// Fills the file's MAC fields (and those of block II) from the NIC in full mode.
int KeepMacs(uint8_t* image, const uint8_t* nic, const Mode& m, bool& block2Changed) {
    const bool block2 = util_device_support_manufactureII_region();
    alignas(4) uint8_t nic2[kMfg2Offset + kMfg2Bytes] = {};
    auto readBlock2 = [&]() {
        return ReadNic(kMfg2Offset, nic2, kMfg2Bytes, "Failed to read Manufactb blockd!\r\n", false);
    };
    if (!m.takeFileMac) {
        TraceMac("Org mac_address", 0x7C, nic + 0x7C);
        TraceMac("Org mac_addressb", 0xCC, nic + 0xCC);
        std::memcpy(image + 0x7C, nic + 0x7C, 8);
        std::memcpy(image + 0xCC, nic + 0xCC, 8);
        if (block2) {
            if (const int rc = readBlock2()) return rc;
            for (unsigned off : {0x208u, 0x258u}) std::memcpy(image + off, nic2 + off, 8);
            block2Changed = true;
        }
    }
    if (m.keepBackupMac) {
        std::memcpy(image + 0xAC, nic + 0xAC, 8);
        std::memcpy(image + 0xB4, nic + 0xB4, 8);
        if (block2) {
            if (const int rc = readBlock2()) return rc;
            for (unsigned off : {0x208u, 0x258u, 0x23Cu, 0x244u}) std::memcpy(image + off, nic2 + off, 8);
            block2Changed = true;
        }
    }
    return kOk;
}

// One write of the image's bytes [off, off + n), as the bulk write makes them; a close requested
// before it writes nothing.
int WriteStep(const uint8_t* image, unsigned off, unsigned n) {
    if (StopRequested()) return kCloseEvent;
    Out(kOutPlain, "Write offset 0x%08lX", static_cast<unsigned long>(off));
    if (const uint32_t rc = NvWrite(off, image + off, n / 4)) {
        Dbg("HxapiWriteFirmware() failed %lu, offset %lu, len %lu\r\n", static_cast<unsigned long>(rc),
            static_cast<unsigned long>(off), static_cast<unsigned long>(n));
        UtilUpdateFWFail();
        return kUpdateFailed;
    }
    UtilUpdateFWPassed();
    Out(kOutPlain, (Flags() & kFlagNonInteractive) ? "\r\n" : "\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b");
    return kOk;
}

int BulkWrite(const uint8_t* image, unsigned from, unsigned size) {
    for (unsigned off = from; off < size; off += kStep) {
        if (const int rc = WriteStep(image, off, size - off < kStep ? size - off : kStep)) return rc;
    }
    return kOk;
}

// The directory slots of the blocks a restore keeps from the NIC (iSCSI configuration, user
// block) are left out of the directory the restore writes first, and written after its last
// step. A restore stopped part-way, by a failed write or with its process gone, thus leaves a
// directory that names none of them: the next restore, which has no failed mark of its own,
// cannot take a half-written block (or other bytes where the dump puts the block) for the NIC's
// own and writes the dump's. The NIC in between is a NIC without those blocks.
struct HiddenSlots {
    uint8_t header[kMfgEnd];
    bool any = false;
};

void HideKeptSlots(uint8_t* image, HiddenSlots& hidden) {
    std::memcpy(hidden.header, image, kMfgEnd);
    for (int slot = 0; slot < 8; ++slot) {
        uint8_t* e = image + kDirOffset + 12 * slot;
        if ((Be32(e + 4) & 0x3FFFFF) == 0 || !IsPreservedBlockType(e[4])) continue;
        std::memset(e, 0, 12);
        hidden.any = true;
    }
    if (!hidden.any) return;
    // The directory's check byte (0: unchecked) and the manufacturing CRC that covers it.
    if (image[0x75] != 0) image[0x75] = static_cast<uint8_t>(util_2s_complement(image + kDirOffset, 96, 1));
    Crc(image, kMfgOffset, kMfgCrcOffset - kMfgOffset, kMfgCrcOffset);
}

// `keptMac`: the management controller's dedicated MAC, written back after the last step.
void FinishRestore(unsigned size, char* keptMac) {
    if (keptMac) {
        Out(kOutPlain, "Restoring original management controller dedicated MAC address: %s\n", keptMac);
        mancfg_dedicated_MAC(keptMac, 0);
    }
    Nic().update_failed = 0;
    Out(kOutPlain, "Update NVRAM complete! size=0x%08lX\r\n", static_cast<unsigned long>(size));
}

// The dump against the NIC: size, checksum and device. A dump of another header layout is
// restored whole.
int CheckDump(const uint8_t* image, unsigned size, Mode& m) {
    if (size != Nic().nvram_size) {
        Out(kOutError, "Wrong file size!\r\nNVRAM size 0x%08lX, file size 0x%08lX\r\n",
            static_cast<unsigned long>(Nic().nvram_size), static_cast<unsigned long>(size));
        return kWrongImageSize;
    }
    Out(kOutPlain, "Verify NVRAM image...\r\n");
    if (EpromChksumInMem(image, size) != 1) {
        Out(kOutError, "NVRAM image file checksum failed!.\r\n");
        return kImageChecksum;
    }
    if (Be16(image + 0x96) != Be16(Nic().nvram_header + 0x96)) m.full = true;
    if (Be16(image + 0xA0) != (Nic().adapter_info.device_id & 0xFFFF)) {
        Out(kOutError, "Device information from image file does not match NIC!\r\n");
        return kDeviceMismatch;
    }
    Out(kOutPlain, "\r\n");
    return kOk;
}

// The NIC's MAC addresses the restore keeps, into `nic` at their NVRAM offsets.
int ReadKeptMacs(uint8_t* nic, const Mode& m) {
    if (!m.takeFileMac) {
        if (ReadNic(0x7C, nic, 8, "Failed to read MAC address!\r\n", true) ||
            ReadNic(0xCC, nic, 8, "Failed to read MAC address!\r\n", true))
            return kNvramReadFailed;
    }
    if (m.keepBackupMac) {
        if (ReadNic(0xAC, nic, 8, "Failed to read backup MAC address!\r\n", true) ||
            ReadNic(0xB4, nic, 8, "Failed to read backup MAC address!\r\n", true))
            return kNvramReadFailed;
    }
    return kOk;
}

// The boot code's address in the dump's header in the form this part keeps it: a dump may hold
// the page form of a 264-byte-page part or the plain offset, and such a part takes the page
// form back. The header's CRC is made anew when the word changes.
int PartBootAddress(uint8_t* image) {
    const uint32_t boot = Be32(image + 0x0C);
    uint32_t logical = 0;
    if (boot == 0x200 || boot == FlashLogicalToPhysicalAddress(0x200)) logical = 0x200;
    else if (boot == 0x28C || boot == FlashLogicalToPhysicalAddress(0x28C)) logical = 0x28C;
    else {
        Out(kOutError, "Invalid dump file!\r\n");
        return kBadFileFormat;
    }
    if (logical != boot) {
        PutBe32(image + 0x0C, logical);
        Crc(image, 0, 0x10, 0x10);
    }
    CheckBufferFlashOffset(image);
    return kOk;
}

// True when the NIC's NVRAM holds together (every region's check word). A restore stopped
// part-way leaves the dump's directory over pieces of the other content, so the blocks it
// points at are no longer the NIC's own.
bool NicImageHolds(unsigned size) {
    std::vector<uint8_t> nic(size);
    for (unsigned off = 0; off < size; off += kStep) {
        const unsigned n = size - off < kStep ? size - off : kStep;
        if (NvRead(off, nic.data() + off, n / 4) != 0) return false;
    }
    // The check's region table is not this command's output.
    const auto output = gpNvm->output;
    gpNvm->output = nullptr;
    const bool holds = EpromChksumInMem(nic.data(), size) == 1;
    gpNvm->output = output;
    return holds;
}

// A restore that keeps the NIC's header area: the NIC's iSCSI and user blocks and second
// manufacturing block go into the dump, and the header is written first, without the kept
// blocks' slots.
int KeepNicHeader(uint8_t* image, unsigned size, HiddenSlots& hidden) {
    // After a failed write (of this run, or a restore stopped part-way before) the NIC's
    // directory may point at moved or half written images; the dump already holds the NIC's
    // own blocks.
    if (!Nic().update_failed && NicImageHolds(size)) {
        if (const int rc = util_preserveIscsiCfgData(image, size)) return rc;
        if (const int rc = util_preserveUserBlock(image, size)) return rc;
    }
    HideKeptSlots(image, hidden);
    if (const int rc = WriteHeader(image)) return rc;
    if (util_device_support_manufactureII_region()) {
        alignas(4) uint8_t nic2[kMfg2Offset + kMfg2Bytes] = {};
        if (ReadNic(kMfg2Offset, nic2, kMfg2Bytes, "Failed to read Manufactb blockd!\r\n", false)) return kNvramReadFailed;
        std::memcpy(image + kMfg2Offset, nic2 + kMfg2Offset, kMfg2Bytes);
    }
    return kOk;
}

// A whole restore: the NIC's manufacturing words and kept MACs go into the dump's header.
int MergeNicManufacturing(uint8_t* image, uint8_t* nic, const Mode& m) {
    if (m.dumpHeader) {
        // Nothing of the NIC's header area can be trusted; the dump holds the NIC's own.
    } else if (const uint32_t rc = NvRead(kMfgOffset, nic + kMfgOffset, (kMfgEnd - kMfgOffset) / 4)) {
        Dbg("HxapiReadFirmware() failed %lu\r\n", static_cast<unsigned long>(rc));
        Out(kOutError, "Failed to read Manufacture Information!\r\n");
        return kNvramReadFailed;
    }
    if (!m.dumpHeader)
        for (unsigned off : {0xA4u, 0xF0u, 0xF2u}) Copy16(image, nic, off);
    TraceMac("Img mac_address", 0x7C, image + 0x7C);
    TraceMac("Img mac_addressb", 0xCC, image + 0xCC);
    bool block2Changed = false;
    if (const int rc = KeepMacs(image, nic, m, block2Changed)) return rc;
    Crc(image, kMfgOffset, kMfgCrcOffset - kMfgOffset, kMfgCrcOffset);
    if (block2Changed) Crc(image, kMfg2Offset, kMfg2CrcOffset - kMfg2Offset, kMfg2CrcOffset);
    return kOk;
}

// Whether a PCI VPD area holds together: its identifier string, then its read-only section up to
// the RV field, whose check byte makes the sum of every byte from the area's start through it 0.
bool VpdAreaHolds(const uint8_t* area) {
    if (area[0] != 0x82) return false;
    const unsigned r = 3u + (area[1] | area[2] << 8);
    if (r + 3 > kVpdBytes || area[r] != 0x90) return false;
    const unsigned end = r + 3 + (area[r + 1] | area[r + 2] << 8);
    for (unsigned c = r + 3; c + 3 <= end && c + 3 < kVpdBytes; c += 3u + area[c + 2]) {
        if (area[c] != 'R' || area[c + 1] != 'V') continue;
        unsigned sum = 0;
        for (unsigned i = 0; i <= c + 3; ++i) sum += area[i];
        return (sum & 0xFF) == 0;
    }
    return false;
}

// The NIC's PCI VPD area goes into the image whole (every field, its check byte with them): it is
// the board's own, as its MAC addresses are, whatever VPD the file carries. An area of the NIC
// that does not hold (never written, or cut) is left to the file's.
void KeepNicVpd(uint8_t* image, unsigned size) {
    if (size < kVpdOffset + kVpdBytes) return;
    alignas(4) uint8_t nic[kVpdBytes];
    if (NvRead(kVpdOffset, nic, kVpdBytes / 4) != 0 || !VpdAreaHolds(nic)) return;
    std::memcpy(image + kVpdOffset, nic, kVpdBytes);
}

// The dump's form (without the bit 0x20 run flag): the legacy layout with its whole header, or a
// self-boot file, whose programmer checks its sums and device. The images of a dump are not
// matched against the NIC's: after a failed update they differ, and the dump is what brings the
// NIC back.
int CheckDumpFile(const uint8_t* image, unsigned size) {
    if (Flags() & 0x20) return kOk;
    const bool legacy = size >= 0x200 && Be32(image) == kLegacyMagic;
    const bool hardware = size >= 4 && image[2] == 0xAB && image[3] == 0xCD;
    const bool software = size >= 4 && image[3] == 0xA5;
    if (legacy || hardware || software) return kOk;
    Out(kOutError, "Invalid firmware type.\r\n");
    return kBadFileFormat;
}

// The programming flags of a self-boot restore: forced (a dump may hold an older version), the
// configuration (and the MAC address) from the file when the mode words take them.
unsigned SelfBootFlags(const Mode& m) {
    unsigned flags = kPrgForce;
    if (m.config || m.preserve) flags |= kPrgCfgFromImage;
    if (m.configMac) flags |= kPrgMacFromImage;
    return flags;
}

// A self-boot NVRAM takes its dump through the boot-code programmer of its form, which checks
// the image's own sums and device and keeps what the mode keeps. A complete restore clears the
// record's failed mark as the legacy restore does.
int RestoreSelfBoot(uint8_t* image, unsigned size, const Mode& m, bool hardware) {
    const unsigned flags = SelfBootFlags(m);
    const int rc = hardware ? ProgramBootCode(image, size, 1, flags, 0)
                            : ProgramBootCodeForSwSelfBoot(image, size, 1, flags, 0);
    if (rc == kOk) Nic().update_failed = 0;
    return rc;
}

// From the checks on: the file in `image`; `nvramSize` is the size the file must have.
int Restore(uint8_t* image, unsigned size, unsigned nvramSize, Mode m, bool& suspended) {
    if (const int rc = CheckDumpFile(image, size)) return rc;
    if (isBadQuorvelBootCode()) return IncompatibleBootCode();
    KeptVpd kept;
    SaveVpdFields(kept);
    const bool hardware = hw_sb_nvramIsSelfboot() != 0, software = !hardware && sb_nvramIsSelfboot() != 0;
    if (hardware || software) {
        if (size != nvramSize) {
            Out(kOutError, "Wrong file size!\r\nNVRAM size 0x%08lX, file size 0x%08lX\r\n",
                static_cast<unsigned long>(nvramSize), static_cast<unsigned long>(size));
            return kWrongImageSize;
        }
        Out(kOutPlain, "Verify NVRAM image...\r\n");
        if (const int rc = SuspendDriverForWrite(suspended)) return rc;
        const int rc = RestoreSelfBoot(image, size, m, hardware);
        RestoreVpdFields(kept);
        return rc;
    }
    if (const int rc = CheckDump(image, size, m)) return rc;
    alignas(4) uint8_t nic[kMfgEnd] = {};
    if (const int rc = ReadKeptMacs(nic, m)) return rc;
    if (const int rc = PartBootAddress(image)) return rc;
    if (const int rc = SuspendDriverForWrite(suspended)) return rc;

    unsigned from = 0;
    HiddenSlots hidden;
    if (!m.full) {
        if (const int rc = KeepNicHeader(image, size, hidden)) return rc;
        from = 0x100;
    } else if (const int rc = MergeNicManufacturing(image, nic, m)) {
        return rc;
    } else {
        HideKeptSlots(image, hidden);
    }
    KeepNicVpd(image, size);
    char mac[13] = {};
    const bool keepMac = util_isCustodra() && mancfg_dedicated_MAC(mac, 1) == 1;
    int rc = BulkWrite(image, from, size);
    if (rc == kOk && hidden.any) {
        std::memcpy(image, hidden.header, kMfgEnd);
        rc = m.full ? WriteStep(image, 0, kMfgEnd) : WriteHeader(image);
    }
    if (rc == kOk) FinishRestore(size, keepMac ? mac : nullptr);
    RestoreVpdFields(kept);
    return rc;
}

bool DumpHeaderHolds(const uint8_t* image, unsigned size) {
    return size >= 0x200 && Be32(image) == kLegacyMagic && Crc32(image, 16) == Le32(image + 0x10) &&
           Crc32(image + kMfgOffset, kMfgCrcOffset - kMfgOffset) == Le32(image + kMfgCrcOffset);
}

}  // namespace

int CmdRestoreNvram(int argc, char** argv) {
    if (argc <= 1) {
        Out(kOutError, "Command parameter Error!\r\n");
        return kBadArgs;
    }
    g_bIdMatchFlag = 0;
    g_bIdMatch1Flag = 0;
    Mode mode;
    if (const int rc = ParseMode(argc, argv, mode)) return rc;
    if (const int rc = UseNvramCheck()) return rc;
    unsigned size = 0;
    char* buffer = nullptr;
    // A dump holds the whole part: parts above 4 MiB must be restorable too.
    const unsigned part = GetSeepromSize(0);
    if (!UtilReadFileMemAlloc(argv[1], 0, 0, part > kMaxDump ? part : kMaxDump, &size, &buffer, 0)) {
        Out(kOutError, "Failed to read file (%s) into memory!\r\n", argv[1]);
        return kReadImageFile;
    }
    int rc = IsValidDriverUp(&Nic().adapter_info);
    if (rc == kOk && !HasEEPROMInfo()) {
        // A write into the header that failed, or stopped half way, leaves a NIC whose header
        // no longer reads, whichever step noticed it; a dump whose own header holds is exactly
        // what brings such a NIC back, so it is restored whole.
        if (DumpHeaderHolds(reinterpret_cast<const uint8_t*>(buffer), size)) {
            std::memcpy(Nic().nvram_header, buffer, sizeof Nic().nvram_header);
            mode.full = mode.takeFileMac = mode.dumpHeader = true;
            mode.keepBackupMac = false;
        } else {
            rc = CheckNicReady();
        }
    }
    unsigned nvram = 0;
    if (rc == kOk) {
        nvram = GetSeepromSize(0);
        if (nvram == 0) {
            if (!StopRequested()) Out(kOutError, "Failed to get NVRAM size!\r\n");
            rc = kNoNvramSize;
        } else {
            Nic().nvram_size = nvram;
        }
    }
    if (rc == kOk && sb_nvramIsSelfboot()) {
        // The software self-boot file keeps its words least significant byte first; a file in
        // NVRAM byte order would be written swapped.
        if (size >= 1 && static_cast<uint8_t>(buffer[0]) == 0xA5) {
            Out(kOutError, "Invalid nvram image file.\n");
            rc = kNotSelfBoot;
        } else if (size < nvram) {
            nvram = size;
        }
    }
    bool suspended = false;
    if (rc == kOk) rc = Restore(reinterpret_cast<uint8_t*>(buffer), size, nvram, mode, suspended);
    FreeWrapper(buffer);
    ResumeSuspendedDriver(suspended);
    return rc;
}
