// The boot agent: a chain of PCI expansion ROM images written as directory image 0 with the
// NIC's PCI IDs stamped in, a CRC word behind, and the ROM size class in the manufacturing block.
#include <cstring>
#include <vector>

#include "provider/firmware/kv1/nvram/ChipTests.h"
#include "provider/firmware/kv1/commands/DeviceState.h"
#include "provider/firmware/kv1/nvram/Directory.h"
#include "provider/firmware/kv1/images/ImageCommon.h"
#include "provider/firmware/kv1/images/ImageWriters.h"
#include "provider/firmware/Kv1Host.h"
#include "provider/firmware/kv1/nvram/NvramUtil.h"
#include "hxapi_ids.h"
#include "provider/firmware/kv1/filter/FilterDevices.h"

using namespace kv1;

// Checks a boot agent file, stamps it for this NIC, stores it, and reads its versions back.
// ProgramPXECode runs three steps in order: CheckXrbTarget decides whether the write is allowed,
// ParseXrbFile validates and edits the caller's buffer in place, and WriteXrbFile appends the CRC
// word, writes NVRAM and updates the ROM size class. Nothing is written before the last step, but
// a refusal during parsing can leave the buffer already stamped. GetPXEVer goes the other way,
// reading the stored image and walking its chain with valid_xrb_hdr.
bool pxe_rom_device_supported(unsigned vendor, unsigned device);
int program_pxe_code_helper(unsigned char* image, unsigned size, unsigned vendor, unsigned device,
                            unsigned char seen[8], int deviceList);
int SetPxeExpRomSize(unsigned length);

namespace {

constexpr unsigned kWindow2 = 0x8000;
// Bits of the first vendor-data word. kVfPciE counts only when kVfBusValid is set as well.
constexpr uint16_t kVfBusValid = 0x0800, kVfPciE = 0x1000, kVfJvq = 0x0100;

// Compared with the device ID the file carries before stamping, not with the NIC's own ID.
constexpr uint16_t kAgentDevices[] = {
    0x2655, 0x2656, 0x2657, 0x2659, 0x265B, 0x265C, 0x265F, 0x2668, 0x2669, 0x266A, 0x266B, 0x2677, 0x2678,
    0x2679, 0x267D, 0x2680, 0x2681, 0x2682, 0x2684, 0x2686, 0x2688, 0x2689, 0x2690, 0x2691, 0x2692, 0x2694,
    0x2698, 0x2699, 0x26A0, 0x26B0, 0x26B1, 0x26B2, 0x26B3, 0x26B4, 0x26B5, 0x26B6, 0x26B7, 0x26F7, 0x26FD,
};

// One ROM image of a chain, its fields bounded by the file.
struct Rom {
    uint32_t at = 0, pcir = 0, vendorData = 0;  // offsets in the file; 0 = absent
    // Returns true even when pcir or vendorData is absent, so callers test those themselves. The
    // pointers in the ROM header are relative to the ROM: 0x40 in a ROM at 0x8000 gives 0x8040.
    // The 0x1C and 36 byte margins cover the furthest fields read later, pcir + 0x1A and the word
    // at vendorData + 34. The 64-bit sums cannot wrap.
    bool Read(const uint8_t* f, unsigned size, uint32_t offset) {
        at = offset;
        if (uint64_t{offset} + 0x1C > size || f[offset] != 0x55 || f[offset + 1] != 0xAA) return false;
        const unsigned p = Le16(f + offset + 0x18), v = Le16(f + offset + 0x08);
        pcir = p && uint64_t{offset} + p + 0x1C <= size ? offset + p : 0;
        vendorData = v && uint64_t{offset} + v + 36 <= size ? offset + v : 0;
        return true;
    }
};

bool PciExpressNic() { return Nic().qarn_info.info.mode == 3 || util_isQ386(); }

int InvalidImage() {
    Out(kOutError, "Invalid PXE image!\r\n");
    return kBadFileFormat;
}

bool SoftSelfBootNvram() { return (Nic().selfboot & 1) != 0 && Nic().nvram_header[3] == 0xA5; }

}  // namespace

bool pxe_rom_device_supported(unsigned vendor, unsigned device) {
    if (vendor != HX_PCI_VENDOR_NIC_MAKER) return false;
    for (const uint16_t d : kAgentDevices)
        if (d == device) return true;
    return false;
}

// Follows the chain until an image has the last-image bit set, and fails if the data ends first.
// The versions are filled only when both pointers are given, may be set even when the result is
// false, and come from the last image of each type.
bool valid_xrb_hdr(const uint8_t* f, unsigned size, unsigned* x86, unsigned* efi) {
    uint64_t at = 0;
    while (at < size) {
        Rom r;
        if (!r.Read(f, size, static_cast<uint32_t>(at))) {
            StdoutPrint("Error: Invalid Expansion ROM (incorrect header signature).");
            return false;
        }
        if (!r.pcir) {
            StdoutPrint("Error: ROM hdr exists, but no ROM image");
            return false;
        }
        // Image lengths count 512-byte units: a length word of 0x80 is 65536 bytes.
        const unsigned type = f[r.pcir + 0x14], length = Le16(f + r.pcir + 0x10) * 512u;
        if (x86 && efi) {
            if (type == 0) *x86 = Le16(f + r.pcir + 0x12);
            if (type == 3) *efi = Le16(f + r.pcir + 0x12);
        }
        if (f[r.pcir + 0x15] & 0x80) return true;
        // A zero length would keep the walk on the same image forever.
        if (length == 0) return false;
        at += length;
    }
    return false;
}

// Returns 0 on success and 1 on failure. Each image is stamped as the walk reaches it, so a
// failure further on leaves the earlier ones changed.
int program_pxe_code_helper(unsigned char* f, unsigned size, unsigned vendor, unsigned device, unsigned char seen[8],
                            int deviceList) {
    std::memset(seen, 0, 8);
    uint64_t at = 0;
    while (at < size) {
        Rom r;
        if (!r.Read(f, size, static_cast<uint32_t>(at))) {
            Out(kOutPlain, "Error: Invalid Expansion ROM (incorrect header signature).\n");
            return 1;
        }
        if (!r.pcir) {
            Out(kOutPlain, "Error: ROM hdr exists, but no ROM image\n");
            return 1;
        }
        uint8_t* pcir = f + r.pcir;
        // The mask keeps type within the eight entries of seen.
        const unsigned type = pcir[0x14] & 7, imageDevice = Le16(pcir + 6), imageVendor = Le16(pcir + 4);
        seen[type] = 1;
        if (type == 0) {
            // Only type 0 images have their IDs checked. With vendor data and no device list, the
            // file must carry one exact ID: 0x2677 when the bus flag is set and the NIC is PCI
            // Express, 0x2645 otherwise. In the other cases the ID must be in kAgentDevices.
            if (r.vendorData && !deviceList) {
                const unsigned flags = Le16(f + r.vendorData);
                const unsigned want = (flags & kVfBusValid) && PciExpressNic() ? 0x2677 : 0x2645;
                if (imageDevice == 0x264A) {
                    InvalidImage();
                    return 1;
                }
                if (imageDevice != want) {
                    if (flags & kVfBusValid) Out(kOutError, "Invalid PXE image!, DeviceID = 0x%x\r\n", imageDevice);
                    else Out(kOutError, "Invalid PXE image!\r\n");
                    return 1;
                }
            } else if (!pxe_rom_device_supported(imageVendor, imageDevice)) {
                Out(kOutError, "Invalid PXE image!\r\n");
                return 1;
            }
        }
        // When the IDs already match, the header and its checksum stay untouched and the walk goes
        // on.
        if (imageVendor == vendor && imageDevice == device) {
            Out(kOutPlain, "PCI ROM (type %d) with Vendor ID = 0x%04x Device ID = 0x%04x NOT compatible\n", type, vendor, device);
        } else {
            Out(kOutPlain, "Updating PCI ROM (type %d) header with Vendor ID = 0x%04x, Device ID = 0x%04x\n", type, vendor, device);
            pcir[4] = static_cast<uint8_t>(vendor), pcir[5] = static_cast<uint8_t>(vendor >> 8);
            pcir[6] = static_cast<uint8_t>(device), pcir[7] = static_cast<uint8_t>(device >> 8);
            if (type == 0) {
                const uint64_t span = uint64_t{f[r.at + 2]} * 512;
                if (r.at + span > size) return 1;
                // The bytes of a type 0 ROM must add up to 0 modulo 256, and the new IDs have
                // changed the sum. Byte 7 is cleared so its old value does not count, then takes
                // the balance: a sum ending in 0x3C gives 0xC4.
                f[r.at + 7] = 0;
                unsigned sum = 0;
                for (uint64_t k = 0; k < span; ++k) sum += f[r.at + k];
                f[r.at + 7] = static_cast<uint8_t>(0x100 - (sum & 0xFF));
            }
        }
        if (pcir[0x15] & 0x80) return 0;
        const unsigned length = Le16(pcir + 0x10) * 512u;
        if (length == 0) return 1;
        at += length;
    }
    // The file ended before any image was marked as the last.
    return 1;
}

int SetPxeExpRomSize(unsigned length) {
    // Indexed by NVRAM offset. Its 652 bytes reach 0x28C, the end of the second block written
    // below.
    alignas(4) uint8_t h[163 * 4] = {};
    if (const int rc = eecfg_read(&Nic().adapter_info, h)) return rc;
    unsigned sizeClass = 0;
    // Finds the smallest class whose limit, 64 KB doubled once per class, holds the length, capped
    // at 8. 200000 bytes exceed 65536 and 131072 but not 262144, so the class is 2.
    for (uint64_t limit = 0x10000; sizeClass < 8 && length > limit; limit <<= 1) ++sizeClass;
    // The class takes the low four bits; the high four keep their stored value.
    auto put = [&](unsigned at) { h[at] = static_cast<uint8_t>((h[at] & 0xF0) | sizeClass); };
    put(0xC6);
    if (util_isDualPorts()) put(0xD6);
    const bool lumbrek = util_isLumbrek();
    if (lumbrek) put(0x252), put(0x262);
    // Has to follow the changes above, because the CRC covers the bytes they edit.
    PutLe32(h + kMfgCrcOffset, Crc32(h + kMfgOffset, kMfgCrcOffset - kMfgOffset));
    auto write = [&](unsigned at) -> int {
        // 35 words are 140 bytes, which for the block at 0x200 takes in its CRC word at 0x288.
        const uint32_t rc = NvWrite(at, h + at, 35);
        if (rc == 0) return kOk;
        Dbg("SetPxeExpRomSize() HxapiWriteFirmware() failed %lu, offset %lu, len %lu\r\n", static_cast<unsigned long>(rc),
            static_cast<unsigned long>(at), 140ul);
        return kUpdateFailed;
    };
    if (const int rc = write(kMfgOffset)) return rc;
    if (lumbrek) {
        PutLe32(h + 0x288, Crc32(h + 0x200, 0x88));
        if (const int rc = write(0x200)) return rc;
    }
    UtilUpdateFWPassed();
    return kOk;
}

namespace {

// The boot agent present (or, in program mode, absent) as the command expects, and no downgrade
// without -F or a yes.
int CheckXrbTarget(const unsigned char* f, unsigned size, unsigned flags) {
    // Lets an upgrade go ahead with no boot agent stored and skips the downgrade check.
    const bool engineSkip = (Flags() & 0x8) != 0;
    int index = 0;
    const int found = FwKv1DirFind(0, &index);
    if (found == kOk && (flags & kPrgCommand)) {
        Out(kOutError, "XRB firmware is existing. Please use upgrade command to upgrade it\n");
        return kFirmwarePresent;
    }
    if (found == kEntryNotFound && !(flags & kPrgCommand) && !engineSkip) {
        Out(kOutError, "XRB firmware is not existing. Will not proceed with XRB upgrade!.\r\n");
        return kXrbMismatch;
    }
    if (found != kOk && found != kEntryNotFound) return found;
    // ParseXrbFile compares eight bytes at 0x23, which needs 0x2B bytes.
    if (size < 0x2B) return InvalidImage();
    if (!(flags & kPrgCommand) && !engineSkip) {
        FilterDevices filter(reinterpret_cast<const char*>(f), size, kXrb);
        bool downgrade = false;
        // Unreadable version information stops the upgrade even with kPrgForce, which only skips
        // the question.
        if (!filter.isPXEVersionDowngrade(downgrade)) {
            Out(kOutError, "Failed to get version information!\r\n");
            return kNoVersionInfo;
        }
        if (downgrade && !(flags & kPrgForce))
            if (const int rc = RefuseDowngrade("Continue downgrading PXE? (y/n)")) return rc;
    }
    return kOk;
}

// The ROM chain checked and stamped with the NIC's PCI IDs in place: `seen` marks the ROM types
// found, `lastVendorData` is the vendor-data offset of the last window checked (0: none).
int ParseXrbFile(unsigned char* f, unsigned size, unsigned char seen[8], uint32_t& lastVendorData) {
    const _NIC_INFO& nic = Nic();
    if (std::memcmp(f + 0x23, "ISBT    ", 8) == 0) return InvalidImage();

    // Windows at 0 and 0x8000: the first must hold a ROM; a PCI 3.0 entry byte anywhere
    // switches to the device-list check. Stamping changes no offset the windows hold.
    int deviceList = 0;
    Rom windows[2];
    bool inFile[2] = {};
    for (int w = 0; w < 2; ++w) {
        const unsigned at = w ? kWindow2 : 0u;
        // A file too short for the second window just leaves it out. The first is always tried,
        // since CheckXrbTarget has ensured at least 0x2B bytes.
        if (uint64_t{at} + 32 >= size) continue;
        inFile[w] = windows[w].Read(f, size, at);
        if (!inFile[w] && w == 0) return InvalidImage();
        if (inFile[w] && windows[w].pcir && f[windows[w].pcir + 0x1A]) deviceList = 1;
    }
    if (program_pxe_code_helper(f, size, nic.adapter_info.vendor_id & 0xFFFF, nic.adapter_info.device_id & 0xFFFF, seen,
                                deviceList) != 0)
        return InvalidImage();

    lastVendorData = 0;
    for (int w = 0; w < 2; ++w) {
        if (!inFile[w]) continue;
        const Rom& r = windows[w];
        const uint32_t at = r.at;
        // A ROM that reaches the end of the file, or any device list, skips the vendor-data checks
        // and leaves lastVendorData as it was.
        if (uint64_t{f[at + 2]} * 512 + at >= size || deviceList) continue;
        // Stored even when 0, so a second window without vendor data clears the offset found in
        // the first.
        lastVendorData = r.vendorData;
        if (!r.vendorData) continue;
        const unsigned vf = Le16(f + r.vendorData);
        // With the bus flag set, the image's bus type must match the NIC's in both directions.
        // Without it, the image passes only if the version word at pcir + 0x12 is at most 0x81FF.
        if (vf & kVfBusValid) {
            if ((vf & kVfPciE) && !PciExpressNic()) {
                Out(kOutError, "PXE image is for PCI-E Devices only!\r\n");
                return kBadFileFormat;
            }
            if (!(vf & kVfPciE) && PciExpressNic()) {
                Out(kOutError, "PXE image is for PCI Devices only!\r\n");
                return kBadFileFormat;
            }
        } else if (r.pcir && Le16(f + r.pcir + 0x12) > 0x81FF) {
            Dbg("Flags does not have VF_BUS_TYPE_VALID set\n");
            return kBadFileFormat;
        }
    }
    return kOk;
}

// The stamped chain with its CRC word as directory image 0, the ROM size class after it, and a
// separate pre-boot utility erased when the chain carries its own.
int WriteXrbFile(unsigned char* f, unsigned size, const unsigned char seen[8], uint32_t lastVendorData) {
    // Adds four bytes behind the file's data, so the caller's buffer must have room for size + 4.
    AppendCrc(f, size);
    // Last chance to stop before NVRAM is changed.
    if (StopRequested()) return kCloseEvent;
    Out(kOutPlain, "Updating PXE ");
    // Indexed by ROM type; type 2 has no name and the loop leaves it out.
    const char* names[] = {"UNDI16", "FCODE", nullptr, "EFI"};
    for (unsigned t : {0u, 1u, 3u})
        if (seen[t]) Out(kOutPlain, "%s ", names[t]);
    Out(kOutPlain, "(length = %d bytes ) ...\n", size + 4);
    if (const int rc = FwKv1DirWrite(0, f, size + 4, 0x10000, 0, 0, 1)) return rc;
    // The CRC word counts towards the size, so a file of exactly 0x10000 bytes gets class 1, not
    // 0.
    SetPxeExpRomSize(size + 4);

    if (lastVendorData) {
        const unsigned vf = Le16(f + lastVendorData);
        Dbg("\n vendordata flag=%x;", vf);
        const unsigned part = Le16(f + lastVendorData + 34);
        // The word at +34 is an offset from the vendor data. The part counts as present only if
        // that offset lies inside the file and the word there is not zero.
        const bool present = uint64_t{lastVendorData} + part + 2 <= size && Le16(f + lastVendorData + part) != 0;
        if ((vf & kVfJvq) && present) {
            StdoutPrint("JVQ is included in the PXE image.");
            int jvq = 0;
            // Runs only after the new image is stored. A failed erase gives a warning and the
            // command still succeeds.
            if (FwKv1DirFind(0x88, &jvq) == kOk && FwKv1DirEraseExtIndex(static_cast<unsigned char>(jvq)) != kOk)
                StdoutPrint("\nWarning: JVQ in NVRAM CAN NOT be erased.");
        } else if (vf & kVfJvq) {
            Dbg("jvq is not included %x.", vf);
        }
    }
    return kOk;
}

}  // namespace

// f must be writable with four spare bytes behind size, and it is modified. CheckXrbTarget has to
// come first, because it reads the version from the unstamped file and ensures the minimum length
// that parsing relies on.
int ProgramPXECode(unsigned char* f, unsigned size, unsigned flags) {
    const _NIC_INFO& nic = Nic();
    if (util_isPelk() || nic.use_nvram != 1 || SoftSelfBootNvram()) {
        Out(kOutError, "N/A to this device.\n");
        return kFeatureNotSupported;
    }
    if (const int rc = CheckXrbTarget(f, size, flags)) return rc;
    unsigned char seen[8];
    uint32_t lastVendorData = 0;
    if (const int rc = ParseXrbFile(f, size, seen, lastVendorData)) return rc;
    return WriteXrbFile(f, size, seen, lastVendorData);
}

int GetPXEVer(unsigned* x86, unsigned* efi) {
    if (!HasEEPROMInfo()) return kNvramReadFailed;
    DirEntry e;
    if (const int rc = FindEntry(0, e)) return rc;
    const uint32_t length = e.Length();
    // The entry must lie within the NVRAM before its length sizes the buffer; the 64-bit sum
    // cannot wrap.
    if (length == 0 || uint64_t{e.offset} + length > Nic().nvram_size) return kBadFileFormat;
    std::vector<uint32_t> words(length / 4);
    if (NvRead(e.offset, words.data(), length / 4) != 0) {
        Out(kOutError, "Failed to read NVRAM!\r\n");
        return kNvramReadFailed;
    }
    // Results go to locals first, so the caller's values change only on success. A type missing
    // from the chain reports 0.
    unsigned a = 0, b = 0;
    if (!valid_xrb_hdr(reinterpret_cast<const uint8_t*>(words.data()), length, &a, &b)) return kBadFileFormat;
    *x86 = a;
    *efi = b;
    return kOk;
}
