// Firmware information of an adapter, read once on first need: firmware versions, VPD keywords
// (from the extended VPD or the firmware record's VPD image), backup MAC address, OEM check.
#include <cstring>
#include <memory>
#include <new>

#include "provider/model/adapter/HxFunction.h"
#include "provider/model/adapter/HxRecordCall.h"
#include "provider/model/adapter/HxPhysicalAdapterImp.h"
#include "provider/model/adapter/HxPhysicalPort.h"
#include "provider/core/support/QarnSleep.h"
#include "provider/model/parsers/vpd_reader.h"

namespace {

// Together with the pause below this bounds the waiting: 200 calls with 200 ms after each busy
// answer make at most 40 seconds of sleep, plus the calls themselves.
constexpr unsigned kMaxFwInfoCalls = 200;
constexpr unsigned kBusyWaitMs = 200;

// Only these codes lead to another try; any other code, success or error, ends CallWhileBusy at
// once.
bool IsBusy(unsigned rc) { return rc == 38 || rc == 53 || rc == 63 || rc == 79; }

// Offsets inside the firmware records that the structures do not name.
constexpr size_t kFwBackupMac = 178;
constexpr size_t kFwInactiveMgmt = 820;
constexpr size_t kQ472BackupMac = 626;
constexpr size_t kQ293BackupMac = 786;

// The offset is not compared with the record's size, so the caller must keep the offset and the
// bytes it reads inside the record.
template <typename R>
const uint8_t* Bytes(const R& r, size_t offset) {
    static_assert(sizeof(R) >= 8);
    return reinterpret_cast<const uint8_t*>(&r) + offset;
}

// Passes the field's full size along with it, so the field must be a char array; for a pointer,
// sizeof would give the pointer's own size.
#define FW_TEXT(rec, field) RecordText((rec).field, sizeof (rec).field)

// InitFirmwareInfo zeroes the records first, so a text that was never filled in counts as not set.
bool IsSet(const char* field) { return field[0] != '\0'; }

// Rows of one NIC family's version map: entry and field, added when the field is set.
template <typename R>
struct VersionRow {
    eFirmwareType type;
    const char* (*field)(const R&);
    size_t size;
};
// Fields of different lengths have different member-pointer types; a lambda without captures turns
// each into the same function pointer type, so they fit in one table.
#define FW_ROW(R, type, f) VersionRow<R>{type, [](const R& r) -> const char* { return r.f; }, sizeof(R::f)}

// Only adds or overwrites entries; the caller empties the map beforehand.
template <typename R, size_t N>
void AddSetVersions(const R& r, const VersionRow<R> (&rows)[N], std::map<eFirmwareType, QarnStringT<char>>& out) {
    for (const auto& row : rows) {
        const char* f = row.field(r);
        if (IsSet(f)) out[row.type] = RecordText(f, row.size);
    }
}

// The two boot codes are absent here because GetFwVersion enters them itself.
const VersionRow<HX_FW_INFO_Q472> kQ472Rows[] = {
    FW_ROW(HX_FW_INFO_Q472, FW_BOOT_AGENT, xrb_ver),   FW_ROW(HX_FW_INFO_Q472, FW_ISCSI_BOOT, iscsi),
    FW_ROW(HX_FW_INFO_Q472, FW_RZP, rzp_ver),          FW_ROW(HX_FW_INFO_Q472, FW_IPMI, ipmi_init),
    FW_ROW(HX_FW_INFO_Q472, FW_NCSI, ncsi_common),
};

const VersionRow<HX_FW_INFO_Q293> kQ293Rows[] = {
    FW_ROW(HX_FW_INFO_Q293, FW_BOOT_AGENT, xrb_ver),  FW_ROW(HX_FW_INFO_Q293, FW_ISCSI_BOOT, iscsib),
    FW_ROW(HX_FW_INFO_Q293, FW_RZP, rzp_ver),         FW_ROW(HX_FW_INFO_Q293, FW_IPMI, ipmi_ver),
    FW_ROW(HX_FW_INFO_Q293, FW_NCSI, ncsi_common),    FW_ROW(HX_FW_INFO_Q293, FW_TVANE, l2t_ver),
    FW_ROW(HX_FW_INFO_Q293, FW_CVANE, l2c_ver),       FW_ROW(HX_FW_INFO_Q293, FW_XVANE, l2x_ver),
    FW_ROW(HX_FW_INFO_Q293, FW_UVANE, l2u_ver),       FW_ROW(HX_FW_INFO_Q293, FW_FCOE_BOOT, fcoe_boot),
    FW_ROW(HX_FW_INFO_Q293, FW_FCODE, fcode),         FW_ROW(HX_FW_INFO_Q293, FW_EFI_X86, efi_x86),
    FW_ROW(HX_FW_INFO_Q293, FW_EFI_IPF, efi_ipf),     FW_ROW(HX_FW_INFO_Q293, FW_EFI_EBC, efi_ebc),
    FW_ROW(HX_FW_INFO_Q293, FW_EFI_X64, efi_x64),
};

// Kind of a first-generation adapter's management firmware by its flag bits, first match.
struct MgmtKind {
    unsigned bits;
    eFirmwareType type;
};
// The first row covers two bits, and either one selects it. Order decides when several are set:
// flags 0x24 give FW_IPMI, because 0x04 stands before 0x20.
constexpr MgmtKind kMgmtKinds[] = {
    {0x03, FW_ASF}, {0x04, FW_IPMI}, {0x08, FW_RZP}, {0x10, FW_DASH}, {0x20, FW_NCSI}, {0x40, FW_SMASH},
};

// Calls the library until it answers something other than busy, at most kMaxFwInfoCalls times.
template <typename Call>
unsigned CallWhileBusy(Call&& call) {
    unsigned rc = 0;
    for (unsigned n = 0; n < kMaxFwInfoCalls; ++n) {
        rc = call();
        if (!IsBusy(rc)) return rc;
        QarnSleepMillisec(kBusyWaitMs);
    }
    // Still busy after the last try: the busy code is returned and the caller treats it as a
    // failure.
    return rc;
}

}  // namespace

// The callers here hold mFwLock. On failure mFwLoaded stays false, so the next reader tries again
// instead of keeping an empty answer.
int HxPhysicalAdapterImp::InitFirmwareInfo() {
    std::memset(&mFw, 0, sizeof mFw);
    std::memset(&mFwQ472, 0, sizeof mFwQ472);
    std::memset(&mFwQ293, 0, sizeof mFwQ293);
    // The size serves as "none found", since no valid index can equal it.
    size_t pick = mHandles.size();
    // Handles and records are matched by index, so the search stops at the shorter of the two.
    for (size_t i = 0; i < mHandles.size() && i < mRecords.size(); ++i) {
        if (mRecords[i].info.driver_loaded != 0) {
            pick = i;
            break;
        }
    }
    // No function has its driver loaded: nothing can answer for the adapter.
    if (pick == mHandles.size()) return 1;
    const unsigned handle = mHandles[pick];
    // Reads one family's record, retrying while the library is busy; a failed record counts as
    // absent.
    const auto read = [handle](auto& record, uint32_t version, auto call, uint32_t& hasExtendedVpd) {
        record.version = version;
        const unsigned rc = CallWhileBusy([&] { return call(handle, &record); });
        // The version was set for the call, so it must go back to 0 on failure: GetFwVersion takes
        // a nonzero version as a sign that the record was read.
        if (rc != 0) record.version = 0;
        hasExtendedVpd = record.has_extended_vpd;
        return rc;
    };
    uint32_t hasExtendedVpd = 0;
    unsigned rc;
    // Only the record of the adapter's own family is read; the other two stay zeroed.
    switch (mNicType) {
    case HX_NIC_TYPE_KV1:
        rc = read(mFw, HX_FW_INFO_VERSION, HxapiGetFirmwareInfo, hasExtendedVpd);
        break;
    case HX_NIC_TYPE_KV2_1G:
        rc = read(mFwQ472, HX_FW_INFO_Q472_VERSION, HxapiGetQ472FwInfo, hasExtendedVpd);
        break;
    case HX_NIC_TYPE_KV2_10G:
        rc = read(mFwQ293, HX_FW_INFO_Q293_VERSION, HxapiGetQ293FwInfo, hasExtendedVpd);
        break;
    default:
        return 1;
    }
    if (rc != 0) return 1;
    mFwLoaded = true;
    // Its result is not needed: after a failure mExtVpd is empty, and GetVPDValue turns to the
    // record's VPD image where the adapter qualifies.
    if (hasExtendedVpd) GetExtVPD(handle);
    return 0;
}

int HxPhysicalAdapterImp::GetExtVPD(unsigned handle) {
    // Cleared first, so each failure below leaves no bytes of an earlier read behind.
    mExtVpd.clear();
    uint32_t size = 0;
    unsigned rc = HxapiGetExtVPD(handle, nullptr, &size);
    if (rc != 0) {
        QarnDebug::Print(4, "HxPhysicalAdapterImp::GetExtVPD() HxapiGetExtVPD() returned %u", rc);
        return 1;
    }
    // The first family delivers the VPD from byte 0; for the others four leading bytes are
    // dropped.
    const uint32_t skip = mNicType == HX_NIC_TYPE_KV1 ? 0 : 4;
    // A size that does not even cover the skipped header holds no VPD.
    if (size <= skip) return 1;
    std::unique_ptr<uint8_t[]> work(new (std::nothrow) uint8_t[size]());
    if (!work) return 1;
    // The count goes into its own variable, so the allocated size stays known for the check after
    // the call.
    uint32_t got = size;
    rc = HxapiGetExtVPD(handle, work.get(), &got);
    if (rc != 0) {
        QarnDebug::Print(4, "HxPhysicalAdapterImp::GetExtVPD() HxapiGetExtVPD() returned %u", rc);
        return 1;
    }
    // Without this limit a larger reported count would make the assign below read beyond the
    // buffer.
    if (got > size) got = size;
    if (got <= skip) return 1;
    mExtVpd.assign(work.get() + skip, work.get() + got);
    if (mNicType != HX_NIC_TYPE_KV1) {
        // The other families deliver each 32-bit word with its bytes reversed: 44 33 22 11 becomes
        // 11 22 33 44. Words are counted after the dropped header, and one to three bytes left at
        // the end stay as they are.
        for (size_t i = 0; i + 4 <= mExtVpd.size(); i += 4) {
            std::swap(mExtVpd[i], mExtVpd[i + 3]);
            std::swap(mExtVpd[i + 1], mExtVpd[i + 2]);
        }
    }
    return 0;
}

bool HxPhysicalAdapterImp::ReadVPDFromRecord(const char* keyword, QarnStringT<char>& value) const {
    const HX_FW_MEDIA_VPD* vpd = mNicType == HX_NIC_TYPE_KV1      ? &mFw.eeprom.vpd
                                 : mNicType == HX_NIC_TYPE_KV2_1G ? &mFwQ472.vpd
                                 : mNicType == HX_NIC_TYPE_KV2_10G ? &mFwQ293.vpd
                                                                   : nullptr;
    // An unknown family has no record to search; value is then left unchanged, as it is when the
    // keyword is not found.
    if (!vpd) return false;
    static_assert(sizeof(HX_FW_MEDIA_VPD) == 256, "the two VPD halves are contiguous");
    std::string text;
    // A walk from the read-only half runs on into the writable half; one from the writable half
    // ends with it.
    if (hxmodel::ReadVpdKeyword(reinterpret_cast<const uint8_t*>(vpd), sizeof(HX_FW_MEDIA_VPD), keyword, text) ||
        hxmodel::ReadVpdKeyword(vpd->vpd_w.data, sizeof vpd->vpd_w.data, keyword, text)) {
        value = text.c_str();
        return true;
    }
    return false;
}

int HxPhysicalAdapterImp::GetVPDValue(const char* keyword, QarnStringT<char>& value) {
    // VPD keywords are two characters long; anything else is refused before the lock is taken.
    if (!keyword || std::strlen(keyword) != 2) return 1;
    CCriticalSection& lock = mFwLock;
    lock.Lock();
    // A failed read is not reported separately; it ends as "cannot find value" and the answer 1.
    if (!mFwLoaded) InitFirmwareInfo();
    bool found = false;
    std::string text;
    // Once an extended VPD exists it is the only source: a keyword missing from it is not looked
    // up in the record's image.
    if (!mExtVpd.empty()) {
        found = hxmodel::ReadVpdKeyword(mExtVpd.data(), mExtVpd.size(), keyword, text);
        if (found) value = text.c_str();
    } else if (IsTalvenor()) {
        found = ReadVPDFromRecord(keyword, value);
    }
    lock.Unlock();
    if (found)
        QarnDebug::Print(1, "HxPhysicalAdapterImp::ReadVPDValue(%s) returning value %s", keyword, value.c_str());
    else
        QarnDebug::Print(1, "HxPhysicalAdapterImp::ReadVPDValue(%s) cannot find value", keyword);
    return found ? 0 : 1;
}

int HxPhysicalAdapterImp::ReadFirmwareAgain() {
    // Under the lock every reader of the records takes: a reader finds them as they were, or
    // reads them again.
    mFwLock.Lock();
    // Nothing is read here; clearing the flag makes the next reader call InitFirmwareInfo.
    mFwLoaded = false;
    mExtVpd.clear();  // read again only when the records say the adapter has one
    mFwLock.Unlock();
    return 0;
}

// The map is cleared only after the record proves to have been read, so with answer 1 the caller's
// entries are unchanged.
int HxPhysicalAdapterImp::GetFwVersion(std::map<eFirmwareType, QarnStringT<char>>& versions) {
    mFwLock.Lock();
    if (!mFwLoaded) InitFirmwareInfo();
    int answer = 0;
    switch (mNicType) {
    case HX_NIC_TYPE_KV1:
        if (mFw.version == 0) {
            answer = 1;
            break;
        }
        versions.clear();
        // Boot code is entered even when its text is empty; the entries after it need a set field.
        versions[FW_BOOT_CODE] = FW_TEXT(mFw, firmware_ver_desc);
        // A self-boot adapter gets no boot agent entry, even if the field holds text.
        if (IsSet(mFw.pxe_ver_desc) && mFw.is_selfboot == 0) versions[FW_BOOT_AGENT] = FW_TEXT(mFw, pxe_ver_desc);
        if (IsSet(mFw.iscsi)) versions[FW_ISCSI_BOOT] = FW_TEXT(mFw, iscsi);
        // The version text does not say which firmware it belongs to; the flag bits do. If none of
        // them is set, no entry is made.
        if (IsSet(mFw.mgmt_ver)) {
            for (const auto& k : kMgmtKinds) {
                if (mFw.flags & k.bits) {
                    versions[k.type] = FW_TEXT(mFw, mgmt_ver);
                    break;
                }
            }
        }
        if (Bytes(mFw, kFwInactiveMgmt)[0] != 0)
            versions[FW_MGMT_INACTIVE] = RecordText(reinterpret_cast<const char*>(Bytes(mFw, kFwInactiveMgmt)), 16);
        break;
    case HX_NIC_TYPE_KV2_1G:
        if (mFwQ472.version == 0) {
            answer = 1;
            break;
        }
        versions.clear();
        versions[FW_BOOT_CODE] = FW_TEXT(mFwQ472, bc1_ver);
        versions[FW_BOOT_CODE_2] = FW_TEXT(mFwQ472, bc2_ver);
        AddSetVersions(mFwQ472, kQ472Rows, versions);
        break;
    case HX_NIC_TYPE_KV2_10G:
        if (mFwQ293.version == 0) {
            answer = 1;
            break;
        }
        versions.clear();
        // A boot-code slot that carries the management firmware is listed as such.
        if (IsSet(mFwQ293.bc1_ver))
            versions[std::strstr(FW_TEXT(mFwQ293, bc1_ver).c_str(), "MFW") ? FW_MFW : FW_BOOT_CODE] =
                FW_TEXT(mFwQ293, bc1_ver);
        // If both slots contain "MFW" they share one key, and the second slot's text remains.
        if (IsSet(mFwQ293.bc2_ver))
            versions[std::strstr(FW_TEXT(mFwQ293, bc2_ver).c_str(), "MFW") ? FW_MFW : FW_BOOT_CODE_2] =
                FW_TEXT(mFwQ293, bc2_ver);
        AddSetVersions(mFwQ293, kQ293Rows, versions);
        break;
    default:
        answer = 1;
    }
    mFwLock.Unlock();
    return answer;
}

// Points into the firmware records, so use the six bytes while holding mFwLock; a new read
// overwrites them.
const uint8_t* HxPhysicalAdapterImp::BackupMacBytes() const {
    switch (mNicType) {
    case HX_NIC_TYPE_KV1: return Bytes(mFw, kFwBackupMac);
    case HX_NIC_TYPE_KV2_1G: return Bytes(mFwQ472, kQ472BackupMac);
    case HX_NIC_TYPE_KV2_10G: return Bytes(mFwQ293, kQ293BackupMac);
    default: return nullptr;
    }
}

// The returned text belongs to the adapter object, and a later call may replace it.
const char* HxPhysicalAdapterImp::GetBackupMACAddress() {
    mFwLock.Lock();
    if (!mFwLoaded) InitFirmwareInfo();
    if (const uint8_t* m = BackupMacBytes()) {
        // All zeros or all ones means that no address is stored. Records left zeroed because no
        // driver was loaded take the same path.
        bool allZero = true, allOnes = true;
        for (int i = 0; i < 6; ++i) {
            allZero = allZero && m[i] == 0x00;
            allOnes = allOnes && m[i] == 0xFF;
        }
        if (!allZero && !allOnes) {
            // Gives twelve uppercase hex digits without separators.
            mBackupMac.Format("%02X%02X%02X%02X%02X%02X", m[0], m[1], m[2], m[3], m[4], m[5]);
        } else {
            // Falls back to the permanent address of the first function on the first port. If a
            // step of the lookup fails, mBackupMac keeps its previous text.
            VyxAutoRefCountObjPtr<HxPhysicalPort> port;
            VyxAutoRefCountObjPtr<HxFunction> function;
            FUNCTION_R_INFO info;
            if (GetPhyPort(static_cast<unsigned short>(0), port) == 0 &&
                port->GetFunction(static_cast<unsigned short>(0), function) == 0 && function->GetFunctionInfo(info) == 0)
                mBackupMac = info.PermanentMac;
        }
        QarnDebug::Print(1, "HxPhysicalAdapterImp::GetBackupMACAddress() %s\r\n", mBackupMac.c_str());
    }
    mFwLock.Unlock();
    return mBackupMac.c_str();
}

bool HxPhysicalAdapterImp::IsMarovia() {
    QarnStringT<char> manufacturer;
    // Takes mFwLock itself and may start the first firmware read, with its busy waits. Without a
    // manufacturer entry the decision falls to the PCI IDs.
    if (GetVPDValue("MN", manufacturer) == 0) {
        QarnStringT<char> vendorText, lower(manufacturer);
        vendorText.Format("0x%04x", kMaroviaPciVendorId);
        // The format above writes lowercase hex, so the text is lowered to match: "0X1A2B" would
        // meet "0x1a2b". The ID may stand anywhere in it, while the name is compared in its
        // original case and only at the start.
        lower.MakeLower();
        if (lower.Find(vendorText.c_str()) >= 0 || std::strncmp(manufacturer.c_str(), "Marovia", 7) == 0) return true;
    }
    if (mInfo.SubsystemVendorId == kMaroviaPciVendorId) return true;
    struct Ids {
        uint32_t vendor, device, subVendor, subsystem;
    };
    // Adapters the maker built for the OEM vendor under other subsystem vendor IDs.
    static constexpr Ids kMaroviaDevices[] = {
        {0xF1A5, 0x2601, 0xF1C1, 0x0101}, {0xF1A5, 0x2601, 0xF1C1, 0x0102}, {0xF1A5, 0x2602, 0xF1C1, 0x0103},
        {0xF1A5, 0x2611, 0xF1C1, 0x0111}, {0xF1A5, 0x2612, 0xF1C1, 0x0112}, {0xF1A5, 0x2621, 0xF1C1, 0x0121},
        {0xF1A5, 0x2622, 0xF1C1, 0x0122}, {0xF1A5, 0x2631, 0xF1C1, 0x0131}, {0xF1A5, 0x2632, 0xF1C1, 0x0132},
        {0xF1A5, 0x2641, 0xF1C1, 0x0141}, {0xF1A5, 0x2642, 0xF1C1, 0x0142}, {0xF1A5, 0x264E, 0xF1C1, 0x014E},
        {0xF1A5, 0x264F, 0xF1C1, 0x014F}, {0xF1A5, 0x2650, 0xF1C1, 0x0150}, {0xF1A5, 0x2668, 0xF1C2, 0x0168},
        {0xF1A5, 0x2669, 0xF1C2, 0x0169}, {0xF1A5, 0x2678, 0xF1C2, 0x0178}, {0xF1A5, 0x2679, 0xF1C2, 0x0179},
        {0xF1A5, 0x2721, 0xF1C2, 0x0221}, {0xF1A5, 0x2731, 0xF1C2, 0x0231}, {0xF1A5, 0x2733, 0xF1C2, 0x0233},
    };
    // Adding or removing a row stops the build until this count is changed as well.
    static_assert(std::size(kMaroviaDevices) == 21);
    // All four IDs must agree; a listed device under another subsystem ID does not count.
    for (const auto& row : kMaroviaDevices)
        if (row.vendor == mInfo.VendorId && row.device == mInfo.DeviceId && row.subVendor == mInfo.SubsystemVendorId &&
            row.subsystem == mInfo.SubsystemId)
            return true;
    return false;
}
