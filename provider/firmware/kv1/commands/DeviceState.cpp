/*
 * Reads the state of the selected NIC for commands about to program it, and carries board data
 * over to a new image or VPD. Readiness is layered: CheckNicReady asks IsValidDriverUp, which
 * falls back on the PCI power state in sysfs when no driver is loaded. DeviceFunctions gathers the
 * functions of one PCI device for the link check. The preserve calls patch a dump image in memory
 * before it is written, while SaveVpdFields and RestoreVpdFields must bracket the VPD write and
 * share one KeptVpd.
 */
#include "provider/firmware/kv1/commands/DeviceState.h"
#include "src/common/sysroot/host_file.h"

#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "provider/firmware/kv1/nvram/ChipTests.h"
#include "provider/firmware/kv1/commands/CommandCommon.h"
#include "provider/firmware/kv1/nvram/Directory.h"
#include "provider/firmware/kv1/EngineCommands.h"
#include "provider/firmware/kv1/images/ImageWriters.h"
#include "provider/firmware/Kv1Host.h"
#include "provider/firmware/kv1/nvram/FlashGeometry.h"
#include "provider/firmware/kv1/nvram/NvramCore.h"
#include "provider/firmware/kv1/nvram/NvramUtil.h"
#include "provider/firmware/selfboot/SelfBoot.h"
#include "hxapi_ids.h"
#include "src/common/sysroot/qvu_sysroot.h"

using namespace kv1;

namespace {

// Bit 4 of the PCI status register, whose low byte is at offset 6: the function has a capability
// list.
constexpr unsigned kPciStatusCapList = 0x10;
constexpr unsigned char kCapPowerManagement = 0x01;

// The PCI power state (0-3) from the function's configuration space file, -1 when unreadable.
int PowerState(const _HX_ADAPTER_INFO_EX& a) {
    // Bus 3, device 0, function 1 gives "/sys/bus/pci/devices/0000:03:00.1/config".
    char rel[96];
    std::snprintf(rel, sizeof rel, "/sys/bus/pci/devices/0000:%02x:%02x.%x/config", a.bus_no & 0xFF,
                  a.device_no & 0x1F, a.function_no & 0x7);
    const std::string path = qvu::SysPath(rel);
    const int fd = qvu::OpenHostFile(path);
    if (fd < 0) return -1;
    unsigned char cfg[256] = {};
    const ssize_t n = ::read(fd, cfg, sizeof cfg);
    ::close(fd);
    // The standard header takes 0x40 bytes, and the list pointer at 0x34 means something only when
    // the status bit is set. Linux gives unprivileged readers just those 64 bytes; the walk below
    // then finds no room for an entry and the answer is -1.
    if (n < 0x40 || !(cfg[6] & kPciStatusCapList)) return -1;
    // Walk the capability list, bounded by what was read and by a hop count (a loop in a
    // corrupt list must not hang the update).
    unsigned pos = cfg[0x34] & 0xFC;
    // pos + 6 keeps the control word at pos + 4 inside the bytes read. Entries are 4-byte aligned
    // between 0x40 and 0xFF, so a sound list has at most 192 / 4 = 48 of them, the hop limit.
    for (int hops = 0; pos >= 0x40 && pos + 6 <= static_cast<unsigned>(n) && hops < 48; ++hops) {
        // The power management control word sits 4 bytes into its capability, with the state in
        // bits 0-1; 0 is D0.
        if (cfg[pos] == kCapPowerManagement) return cfg[pos + 4] & 0x3;
        // The low two bits of the pointer are reserved and masked off. A pointer of 0 ends the
        // list, since it fails pos >= 0x40.
        pos = cfg[pos + 1] & 0xFC;
    }
    return -1;
}

}  // namespace

// An unreadable state is -1 and so counts as not in D0.
bool IsDeviceInD0State(_HX_ADAPTER_INFO_EX* adapter) { return adapter && PowerState(*adapter) == 0; }

// A loaded driver is enough; configuration space is read only without one. A null adapter is
// refused without the message.
int IsValidDriverUp(_HX_ADAPTER_INFO_EX* adapter) {
    if (!adapter) return kInterfaceDown;
    if (adapter->info.driver_loaded || IsDeviceInD0State(adapter)) return kOk;
    Out(kOutError, "Interface is not up!\r\n");
    return kInterfaceDown;
}

int CheckNicReady() {
    if (const int rc = IsValidDriverUp(&Nic().adapter_info)) return rc;
    return HasEEPROMInfo() ? kOk : NvramInfoFailed();
}

// A function whose information cannot be read is left out and the result is still true, so true
// does not promise a complete list.
bool DeviceFunctions(const _HX_ADAPTER_INFO_EX& self, std::vector<_HX_ADAPTER_INFO_EX>& functions) {
    functions.clear();
    uint32_t count = 0;
    if (HxapiGetNumPhyNic(&count) != 0 || count == 0) return false;
    std::vector<uint32_t> handles(count);
    if (HxapiGetAllPhyNicHandles(handles.data(), count) != 0) return false;
    for (const uint32_t h : handles) {
        _HX_ADAPTER_INFO_EX info{};
        // The structure is versioned, so the field is filled in before the library call.
        info.version = HX_ADAPTER_INFO_EX_VERSION;
        if (HxapiGetPhyNic(h, &info) != 0) continue;
        if (info.bus_no == self.bus_no && info.device_no == self.device_no) functions.push_back(info);
    }
    return true;
}

int util_check_if_all_ports_are_up() {
    std::vector<_HX_ADAPTER_INFO_EX> functions;
    if (!DeviceFunctions(Nic().adapter_info, functions)) return kInterfaceDown;
    for (const auto& f : functions) {
        HX_LINK_STATUS_EX link{};
        link.version = 3;
        // A link that cannot be queried counts as down, and one such port fails the whole check.
        if (HxapiRetrieveLinkStatusEx(f.info.handle, &link) != 0 || link.status.link_status != 1) return kInterfaceDown;
    }
    return kOk;
}

// True only for a Q386 with boot code 3.26 or older and a matching flash configuration. The
// version comes from bytes 0x96 and 0x97 of the cached NVRAM header, so CmdUpgfrm asks only after
// CheckNicReady has succeeded.
bool isBadQuorvelBootCode() {
    if (!util_isQ386()) return false;
    const uint8_t* h = Nic().nvram_header;
    const unsigned major = h[0x96], minor = h[0x97];
    if (major > 3 || (major == 3 && minor > 26)) return false;
    unsigned reg = 0;
    // The mask picks bits 25, 24, 1 and 0; the test wants 24 and 0 set, 25 and 1 clear. A register
    // that cannot be read gives false, so the update is not refused for it.
    return GetFlashCFG1(&reg) && (reg & 0x03000003u) == 0x03000001u;
}

// `buffer` must hold 163 words (652 bytes) on devices with the second manufacturing region, 128
// words (512 bytes) on others. rc starts as kNoCallback, so an absent reader or adapter takes the
// same error path as a failed read.
int eecfg_read(_HX_ADAPTER_INFO_EX* adapter, unsigned char* buffer) {
    const unsigned words = util_device_support_manufactureII_region() ? 163 : 128;
    uint32_t rc = kNoCallback;
    if (gpNvm && gpNvm->read_fw && adapter)
        rc = gpNvm->read_fw(adapter->info.handle, 0, reinterpret_cast<uint32_t*>(buffer), words, AccessKey());
    if (rc == 0) return kOk;
    Out(kOutError, "Failed to read NVRAM!\r\n");
    Dbg("eecfg_read() HxapiReadFirmware() failed %lu\r\n", static_cast<unsigned long>(rc));
    return kNvramReadFailed;
}

// Answers 0 for a match and 1 otherwise. Only the first non-null pointer is judged, in the order
// selfboot, hwselfboot, legacy; with all three null the answer is 1.
int util_validateFileDeviceId(const unsigned char* legacy, const void* selfboot, const void* hwselfboot) {
    // A self-boot file names its device in word 3 bits 16-31; a hardware header by the chip
    // revision its patch is made for.
    if (selfboot) return (static_cast<const uint32_t*>(selfboot)[3] >> 16) == (Nic().adapter_info.device_id & 0xFFFF) ? 0 : 1;
    if (hwselfboot) return hw_sb_verifyContent_ChRev(static_cast<const uint32_t*>(hwselfboot), 0) == 0 ? 0 : 1;
    if (!legacy) return 1;
    const unsigned id = static_cast<unsigned>(legacy[0xA0]) << 8 | legacy[0xA1];
    return id == (Nic().adapter_info.device_id & 0xFFFF) ? 0 : 1;
}

namespace {

// Copies the NIC's image of each type into the dump image where the dump's directory holds an
// image of the same type and length; other images stay as the dump has them.
int PreserveTypes(unsigned char* image, unsigned size, std::initializer_list<unsigned char> types) {
    // A dump this short is left alone, with success, before the eight 12-byte directory slots are
    // read.
    if (size < 0x74) return kOk;
    for (const unsigned char type : types) {
        for (int slot = 0; slot < 8; ++slot) {
            const uint8_t* e = image + kDirOffset + 12 * slot;
            const uint32_t word = Be32(e + 4), offset = Be32(e + 8);
            // The entry's second word packs the type in bits 24-31 and the length in words in bits
            // 0-21: 0x05000100 is type 0x05 with 0x100 words, or 1024 bytes.
            const uint32_t length = (word & 0x3FFFFF) * 4;
            if (length == 0 || (word >> 24) != type) continue;
            // Written as a subtraction because offset + length can wrap in 32 bits: 0xFFFFFFF0 +
            // 0x20 gives 0x10 and would pass. The first test keeps size - offset from going below
            // zero.
            if (offset > size || length > size - offset) continue;
            unsigned entry[3];
            int index = 0;
            // These breaks end the search for this type only; the next type is still tried.
            if (FwKv1DirFindEx(type, entry, &index) != kOk) break;
            if ((entry[1] & 0x3FFFFF) * 4 != length) break;
            std::vector<uint32_t> nic(length / 4);
            if (NvRead(entry[2], nic.data(), length / 4) != 0) {
                Out(kOutError, "Failed to read NVRAM!\r\n");
                return kNvramReadFailed;
            }
            // Copied only after a complete read, so a failed read leaves this block as the dump
            // had it, though blocks of earlier types may already be replaced.
            std::memcpy(image + offset, nic.data(), length);
            break;
        }
    }
    return kOk;
}

}  // namespace

namespace {
constexpr unsigned char kIscsiCfgTypes[] = {0x05, 0x0B};
constexpr unsigned char kUserBlockType = 0x07;
}  // namespace

int util_preserveIscsiCfgData(unsigned char* image, unsigned size) {
    return PreserveTypes(image, size, {kIscsiCfgTypes[0], kIscsiCfgTypes[1]});
}

int util_preserveUserBlock(unsigned char* image, unsigned size) { return PreserveTypes(image, size, {kUserBlockType}); }

// Tests the same constants the two preserve calls use; a type added there must be added here too.
bool IsPreservedBlockType(unsigned char type) {
    return type == kIscsiCfgTypes[0] || type == kIscsiCfgTypes[1] || type == kUserBlockType;
}

// Boards whose VPD "MN" names the maker's PCI vendor ID keep their identity fields across a
// new VPD.
namespace {
bool IsMakerVendorText(const unsigned char* mn) {
    char maker[8];
    std::snprintf(maker, sizeof maker, "%04X", HX_PCI_VENDOR_NIC_MAKER);
    return strcasecmp(reinterpret_cast<const char*>(mn), maker) == 0;
}
}  // namespace

// The position of a key is its index in KeptVpd's found and value arrays, so save and restore must
// both use this order.
constexpr char kKeptKeys[][3] = {"SN", "EC", "V2", "V4"};

// On a board without the maker's "MN", `marked` stays false and RestoreVpdFields later does
// nothing.
void SaveVpdFields(KeptVpd& kept) {
    unsigned char mn[128] = {};
    if (!EXTVPD_search('M', 'N', 1, mn) || !IsMakerVendorText(mn)) return;
    kept.marked = true;
    for (int i = 0; i < 4; ++i) {
        kept.found[i] = EXTVPD_search(kKeptKeys[i][0], kKeptKeys[i][1], 1, kept.value[i]) != 0;
        // The last byte is forced to zero before the value is printed as a string.
        kept.value[i][127] = 0;
        if (kept.found[i]) StdoutPrint("saving %s field %s \n", kKeptKeys[i], reinterpret_cast<char*>(kept.value[i]));
    }
}

void RestoreVpdFields(KeptVpd& kept) {
    unsigned char mn[128] = {};
    // "MN" must also be found in the VPD as it is now; when it is not, nothing is written back.
    if (!kept.marked || !EXTVPD_search('M', 'N', 1, mn)) return;
    for (int i = 0; i < 4; ++i)
        if (kept.found[i]) EXTVPD_update(kKeptKeys[i][0], kKeptKeys[i][1], 1, kept.value[i], 0, 1);
    StdoutPrint("Restoreing SN, EC, V2, V4 field \n");
}

