// iSCSI boot firmware: boot code for the requested IP mode, the legacy configuration program and
// the port's configuration block, which keeps the user's settings across layout versions.
#include <cstring>
#include <vector>

#include "provider/firmware/kv1/nvram/ChipTests.h"
#include "provider/firmware/kv1/nvram/Directory.h"
#include "provider/firmware/kv1/images/ImageCommon.h"
#include "provider/firmware/kv1/images/ImageWriters.h"
#include "provider/firmware/kv1/IscsiBlock.h"
#include "provider/firmware/Kv1Host.h"
#include "provider/firmware/kv1/nvram/NvramUtil.h"
#include "provider/firmware/kv1/nvram/RegionCheck.h"
#include "provider/firmware/kv1/filter/FilterDevices.h"

using namespace kv1;

// Measures, checks and writes iSCSI boot files, which are either one bare boot image or a chain of
// tagged segments. program_iscsi_code first lets parse_iscsi_code add up the space and learn the
// configuration version, then checks the device and the version. It next compares the port's
// present configuration block with the file to decide what must be rewritten, and finally walks
// the segments a second time to write them. Both walks pick segments through KindOf and
// WantedBoot, so what is counted and what is written must be kept in step.
int parse_iscsi_code(const unsigned char* file, unsigned size, unsigned* required, unsigned* available,
                     int* newFormat, int* configMatches, int* configIsV1, int cFlag, int pFlag, int ipv6,
                     int ipv4and6);
int IsISCSIBootOnlyFile(const unsigned char* file, unsigned size);

namespace {

constexpr unsigned char kTypeBoot = 0x09, kTypeProgram = 0x06;

enum class SegKind { None, Boot4, Boot6, Boot46, CfgV1, CfgV2, Program, Other };

// An unknown tag gives Other, which the parser and the writer pass over without an error.
SegKind KindOf(const Segment& s) {
    if (s.Tag(0x00, 0x00, 0x69, 0x62)) return SegKind::Boot4;
    if (s.Tag(0x00, 0x69, 0x62, 0x36)) return SegKind::Boot6;
    if (s.Tag(0x69, 0x62, 0x34, 0x6E)) return SegKind::Boot46;
    if (s.Tag(0x00, 0x69, 0x62, 0x63)) return SegKind::CfgV1;
    if (s.Tag(0x69, 0x62, 0x63, 0x36)) return SegKind::CfgV2;
    if (s.Tag(0x69, 0x62, 0x70, 0x6C)) return SegKind::Program;
    return SegKind::Other;
}

// IPv6 wins when both mode flags are set: flags 0x60 select Boot6, not Boot46.
SegKind WantedBoot(bool ipv6, bool ipv4and6) { return ipv6 ? SegKind::Boot6 : ipv4and6 ? SegKind::Boot46 : SegKind::Boot4; }

const char* BootName(SegKind p) {
    return p == SegKind::Boot6 ? "IPv6" : p == SegKind::Boot46 ? "IPv4 and IPv6" : "IPv4";
}

// Told apart by bytes 2 and 3 alone; such a file is one boot image with no segment headers to
// walk.
bool Bare(const uint8_t* f, unsigned size) { return size >= 4 && f[2] == 'i' && f[3] == 'b'; }

unsigned char PortCfgType() {
    static constexpr unsigned char kTypes[] = {0x05, 0x0B, 0x82, 0x83};
    // The mask keeps the index within the four types: port 2 gives 0x82, and port 5 wraps to index
    // 1, 0x0B.
    return kTypes[Nic().qarn_info.port_id & 3];
}

// Existing image length of a type (0 when absent or unreadable).
uint32_t PresentLength(unsigned char type) {
    DirEntry e;
    return FindEntry(type, e) == kOk ? e.Length() : 0;
}

// The segment's data rounded up to 4 bytes with its CRC word behind.
std::vector<uint8_t> Sealed(const Segment& s) {
    const uint32_t length = Round4(s.length);
    // For 10 bytes of data, length is 12 and the buffer 16. Bytes 10 and 11 stay zero and are
    // covered by the CRC, which goes to offset 12.
    std::vector<uint8_t> b(length + 4, 0);
    std::memcpy(b.data(), s.data, s.length);
    AppendCrc(b.data(), length);
    return b;
}

}  // namespace

// Returns 0 when the file can be used and 1 for a bad directory or a broken file. Writes nothing
// to NVRAM; the two unnamed parameters have no effect on the result.
int parse_iscsi_code(const unsigned char* f, unsigned size, unsigned* required, unsigned* available, int* newFormat,
                     int* configMatches, int* configIsV1, int, int, int ipv6, int ipv4and6) {
    *required = *available = 0;
    *newFormat = 0, *configIsV1 = 1, *configMatches = 0;
    Dbg("parse_iscsi_code : ");
    unsigned left = 0;
    // `available` starts from the free space. Each kind of segment counted below adds the length
    // of the entry it would replace.
    if (util_nvm_size_left(&left) != 0) {
        Out(kOutError, "Error : NVM Directory corrupted\n");
        return 1;
    }
    *available = left;
    if (Bare(f, size)) {
        *required = Round4(size) + 4;
        return 0;
    }
    // Offset 32 lies 12 bytes into the first segment's data, behind its 20-byte header; 36 bytes
    // are needed to read the whole word.
    if (size >= 36) {
        const unsigned format = Le32(f + 32) & 0xFFFF;
        Dbg("format_ver = %x\n", format);
        if (format == 0x86DD || format == 0x0800 || format == 0xC0B0) {
            Dbg("Set iscsi_boot_new_fmt TRUE\n");
            *newFormat = 1;
        }
    }
    const SegKind boot = WantedBoot(ipv6, ipv4and6);
    uint32_t v1Size = 0, v2Size = 0;
    SegmentWalk walk(f, size);
    Segment s;
    while (walk.next(s)) {
        if (!s.HeaderHolds()) break;
        // The same size Sealed produces: the data rounded up to 4 bytes plus the CRC word, so 10
        // bytes count as 16.
        const uint32_t l = Round4(s.length) + 4;
        const SegKind p = KindOf(s);
        if (p == boot) {
            *required += l;
            Out(kOutPlain, "iSCSI Initiator for %s .... %d bytes\n", BootName(p), l);
            *available += PresentLength(kTypeBoot);
        } else if (p == SegKind::CfgV1 || p == SegKind::CfgV2) {
            *configMatches = 1;
            // A V2 block anywhere in the file clears configIsV1, and only its size is then added
            // below. A V1 block cannot serve an IPv6 or dual mode, so there it is neither counted
            // nor taken as a match.
            if (p == SegKind::CfgV2) {
                *configIsV1 = 0;
                v2Size = l;
            } else if (ipv6 || ipv4and6) {
                *configMatches = 0;
            } else {
                v1Size = l;
            }
        } else if (p == SegKind::Program) {
            *required += l;
            Out(kOutPlain, "iSCSI CFG Program for LGCY .... %d bytes\n", l);
            *available += PresentLength(kTypeProgram);
        }
    }
    // The loop leaves a bad header in `s`, which is how it is recognised here. `s.data` is null
    // only when no segment was read, and then the default header must not count as a bad one.
    if (walk.broken() || (s.data && !s.HeaderHolds())) {
        Dbg("\nInvalid ISCSI Image!\n");
        return 1;
    }
    const unsigned port = Nic().qarn_info.port_id;
    if (*configIsV1) {
        *required += v1Size;
        Dbg("iSCSI CFG V1 for port%d.... %d bytes\n", port, v1Size);
    } else {
        *required += v2Size;
        Dbg("iSCSI CFG V2 for port%d.... %d bytes\n", port, v2Size);
    }
    // The present block's space counts as available only if the file brings a block to replace it.
    if (v1Size || v2Size) *available += PresentLength(PortCfgType());
    Dbg("\n%s iSCSI fmt, %s config, %s,required %d bytes, available %d bytes\n", *newFormat ? "New" : "Old",
        *configMatches ? "Match" : "Unmatch", *configIsV1 ? "V1" : "V2", *required, *available);
    return 0;
}

int IsISCSIBootOnlyFile(const unsigned char* f, unsigned size) {
    SegmentWalk walk(f, size);
    Segment s;
    const char* error = nullptr;
    while (!error && walk.next(s)) {
        // Stricter than HeaderHolds, which accepts either the magic or version 2: here the magic
        // must match and the version be at least 2. The tag list is also separate from KindOf's,
        // so a new tag has to be considered in both places.
        if (s.magic != kSegMagic) error = "IB image file corrupted.\r\n";
        else if (s.version < 2) error = "IB image file format not supported.\r\n";
        else if (!s.Tag(0, 0, 0x69, 0x62) && !s.Tag(0, 0x69, 0x62, 0x63) && !s.Tag(0x69, 0x62, 0x63, 0x70) &&
                 !s.Tag(0x69, 0x62, 0x70, 0x6C) && !s.Tag(0x69, 0x62, 0x70, 0x65))
            error = "IB image file contains unknown iSCSI image\r\n";
    }
    // Only reported when no segment failed before; the first error found is the one shown.
    if (!error && walk.broken()) error = "IB image file corrupted.\r\n";
    if (!error) return kOk;
    Out(kOutError, "%s", error);
    return kBadFileFormat;
}

namespace {

// What parse_iscsi_code found in the file, for the writer.
struct IscsiFile {
    const unsigned char* bytes;
    unsigned size;
    int newFormat, configMatches, configIsV1;
};

// Boot code present (or, in program mode, allowed to be added) and no downgrade without -F or a
// yes.
int CheckIscsiTarget(const IscsiFile& file, unsigned flags) {
    DirEntry bootEntry;
    const int haveBoot = FindEntry(kTypeBoot, bootEntry);
    // A missing entry is a valid state and is handled next; any other lookup failure ends the
    // update.
    if (haveBoot != kOk && haveBoot != kEntryNotFound) return haveBoot;
    if (haveBoot == kEntryNotFound) {
        // Adding needs both the program-command flag and a device that allows it; a plain upgrade
        // only replaces boot code that is already there.
        if (!(flags & kPrgCommand) || !util_canIbAddedForThisDevice()) {
            Out(kOutError, "Unsupported operation attempted!. Will not proceed with ISCSI upgrade!.\r\n");
            return kIscsiMismatch;
        }
        Out(kOutError, "New iSCSI Boot code will be added to the device.\n");
    }
    // A boot code being added has no version to compare with.
    if (!(flags & kPrgForce) && haveBoot == kOk) {
        FilterDevices filter(reinterpret_cast<const char*>(file.bytes), file.size, kIscsi);
        bool downgrade = false;
        if (!filter.isISCSIDowngrade(downgrade)) {
            Out(kOutError, "Failed to get version information!\r\n");
            return kNoVersionInfo;
        }
        if (downgrade)
            if (const int rc = RefuseDowngrade("Continue downgrading ISCSI? (y/n)")) return rc;
    }
    return kOk;
}

// The port's configuration block in NVRAM: its entry, and whether the file's block (cFlag) and
// configuration program (pFlag) must be written because the present block's layout or IP mode
// differs from the file's.
int ChooseIscsiConfigWrites(const IscsiFile& file, bool anyV6, unsigned char cfgType, DirEntry& cfgEntry,
                            int& haveCfg, int& cFlag, int& pFlag) {
    // haveCfg goes back to the caller, which uses it to tell a real cfgEntry from one that was
    // never filled.
    haveCfg = FindEntry(cfgType, cfgEntry);
    if (haveCfg != kOk && haveCfg != kEntryNotFound) return kNvramReadFailed;
    // The caller already wants the block written, so the comparison is skipped and pFlag stays as
    // given.
    if (cFlag) return kOk;
    if (haveCfg == kEntryNotFound) {
        cFlag = 1;
        return kOk;
    }
    // The extra zeroed word keeps the read of the first word valid even when the entry's length is
    // 0.
    std::vector<uint32_t> block(cfgEntry.Length() / 4 + 1, 0);
    if (const uint32_t rc = NvRead(cfgEntry.offset, block.data(), cfgEntry.Length() / 4))
        return rc == kNoCallback ? kNoCallback : kNvramReadFailed;
    const auto* b = reinterpret_cast<const uint8_t*>(block.data());
    // The version is the upper half of the first little-endian word: bytes 00 00 00 01 read as
    // 0x01000000, which shifts down to 0x0100.
    const bool blockV1 = (Le32(b) >> 16) == 0x0100;
    if (blockV1 != (file.configIsV1 != 0)) {
        cFlag = 1;
        if (!pFlag) {
            DirEntry program;
            const int p = FindEntry(kTypeProgram, program);
            if (p != kOk && p != kEntryNotFound) return kNvramReadFailed;
            // A layout change also calls for a new configuration program, but only where the NIC
            // already has one; it is not added on its own.
            pFlag = p == kOk;
        }
    }
    // Bit 0x100 of the second word marks an IPv6 block, and one shorter than 8 bytes counts as
    // IPv4. A mismatch with the requested mode rewrites the block without touching pFlag.
    const bool blockV6 = cfgEntry.Length() >= 8 && (Le32(b + 4) & 0x100);
    if (blockV6 != anyV6) cFlag = 1;
    return kOk;
}

// The file's segments written in their order: the boot code of the requested IP mode, the
// configuration block and program when chosen. What was written goes again when a later
// segment fails or the file turns out broken.
int WriteIscsiSegments(const IscsiFile& file, bool ipv6, bool dual, unsigned char cfgType, const DirEntry* cfgEntry,
                       int cFlag, int pFlag) {
    const bool anyV6 = ipv6 || dual;
    std::vector<unsigned char> written;
    auto write = [&](unsigned char type, const void* data, uint32_t length, uint32_t sram) {
        const int rc = FwKv1DirWrite(type, data, length, sram, 0, 0, 0);
        // Recorded only after success, so undo erases just the types this run has written. The
        // lambda also goes to WriteIscsiConfig, which puts the configuration block under the same
        // undo.
        if (rc == kOk) written.push_back(type);
        return rc;
    };
    auto undo = [&]() {
        // This only erases; the earlier contents of these entries are not put back.
        for (const unsigned char t : written) FwKv1DirErase(t, 0);
    };
    const SegKind boot = WantedBoot(ipv6, dual);
    SegmentWalk walk(file.bytes, file.size);
    Segment s;
    while (walk.next(s)) {
        if (!s.HeaderHolds()) break;
        const SegKind p = KindOf(s);
        Dbg("Image_Type = %x,", Le32(s.tag));
        Dbg("ipv6=%d, ipv4n6=%d\n", ipv6, dual);
        int rc = kOk;
        bool undoOnFailure = true;
        if (p == boot) {
            const std::vector<uint8_t> image = Sealed(s);
            rc = write(kTypeBoot, image.data(), static_cast<uint32_t>(image.size()), 0x10000);
            // V2 is written in any IP mode. V1 is written only when the file has no V2 block and
            // the mode is plain IPv4, so a file holding both gets just its V2 block written.
            if (rc == kOk) Out(kOutPlain, "iSCSI Initiator for %s .... Done\n", BootName(p));
        } else if ((p == SegKind::CfgV2 || (p == SegKind::CfgV1 && file.configIsV1 && !anyV6)) && cFlag) {
            rc = WriteIscsiConfig(s, p == SegKind::CfgV2, cfgType, cfgEntry, file.configMatches != 0,
                                  file.newFormat != 0, anyV6, write);
        } else if (p == SegKind::Program && pFlag) {
            const std::vector<uint8_t> image = Sealed(s);
            rc = write(kTypeProgram, image.data(), static_cast<uint32_t>(image.size()), 0);
            // If the program cannot be written, the boot code and configuration block already in
            // NVRAM stay.
            undoOnFailure = false;
        }
        if (rc != kOk) {
            if (undoOnFailure) undo();
            return rc;
        }
    }
    if (walk.broken() || (s.data && !s.HeaderHolds())) {
        Out(kOutError, "Invalid ISCSI Image!\r\n");
        undo();
        return kBadIscsiImage;
    }
    return kOk;
}

}  // namespace

int program_iscsi_code(unsigned char* f, unsigned size, int cFlag, int pFlag, unsigned flags) {
    if (!util_support_iSCSI_firmware()) {
        Out(kOutError, "Feature is not available to this device\n");
        return kFeatureNotSupported;
    }
    const bool ipv6 = flags & kPrgIscsiIpv6, dual = flags & kPrgIscsiIpv4n6, anyV6 = ipv6 || dual;
    unsigned required = 0, available = 0;
    IscsiFile file{f, size, 0, 0, 1};
    // Runs before any question or write, so a broken file or a lack of space leaves the NVRAM
    // alone.
    if (parse_iscsi_code(f, size, &required, &available, &file.newFormat, &file.configMatches, &file.configIsV1,
                         cFlag, pFlag, ipv6, dual) != 0) {
        Out(kOutError, "iSCSI image file corrupted\n");
        return kQuit;
    }
    // With 10000 bytes free and a present boot code of 60000, `available` is 70000, so a new one
    // of 65000 fits.
    if (available < required) {
        Out(kOutError, "The size of iSCSI images is too big %d bytes, only %d bytes available\n", required, available);
        return kQuit;
    }
    if (const int rc = CheckIscsiTarget(file, flags)) return rc;
    // A bare file carries no configuration block or program, so cFlag, pFlag and the IP mode play
    // no part and the function ends with this one write.
    if (Bare(f, size)) {
        const uint32_t length = Round4(size);
        std::vector<uint8_t> image(length + 4, 0);
        std::memcpy(image.data(), f, size);
        AppendCrc(image.data(), length);
        Out(kOutPlain, "Updating iSCSI boot code (length = %d bytes ) ...\n", size + 4);
        return FwKv1DirWrite(kTypeBoot, image.data(), length + 4, 0x10000, 0, 0, 1);
    }

    const unsigned char cfgType = PortCfgType();
    DirEntry cfgEntry;
    int haveCfg = kEntryNotFound;
    // May switch on the local cFlag and pFlag, so it must come before the writer that takes them.
    if (const int rc = ChooseIscsiConfigWrites(file, anyV6, cfgType, cfgEntry, haveCfg, cFlag, pFlag)) return rc;
    // A null entry tells the writer that the port has no block yet, instead of handing it an empty
    // cfgEntry.
    if (const int rc = WriteIscsiSegments(file, ipv6, dual, cfgType, haveCfg == kOk ? &cfgEntry : nullptr, cFlag,
                                          pFlag))
        return rc;
    // Reached only when every chosen segment has been written; it runs once for all of them.
    if (const int rc = FwKv1DirUpdateChecksum()) {
        Dbg("program_iscsi_code: failed to update dir_checksum, iRet = 0x%x\r\n", rc);
        UtilUpdateFWFail();
        return rc;
    }
    return kOk;
}
