/*
 * Gives the firmware tables, instance keys and controller readout that software identities are
 * built from, and the identity instance itself. A firmware kind is a plain integer that indexes
 * one static table, and names and classification codes are read from its row. Lookups by id go
 * through the data container and give null when a step on the way is absent. An identity gets its
 * id and version when constructed, collects the elements it applies to afterwards, and turns its
 * fields into CIM properties on request.
 */
#include "provider/cim/software/software_model.h"

#include <cstdio>
#include <cstring>

#include "provider/core/support/QarnDebug.h"
#include "provider/core/data_container.h"
#include "provider/cim/inventory/mgmt_records.h"

namespace software {
namespace software_model {
namespace {

// A row's position is its kind number, so a row inserted or removed in the middle renames every
// kind after it. An empty maroviaName goes together with maroviaCode 0 throughout the table.
struct KindRow {
    const char* identityName;   // ordinary adapters
    const char* maroviaName;    // the OEM's adapters; "" none
    std::uint16_t maroviaCode;  // 0: no identity on the OEM's adapters
};
// Indexed by firmware kind.
const KindRow kKinds[] = {
    {"Network Controller Boot Code Firmware", "Bootcode Firmware", 0x8101},
    {"Network Controller Boot Code 2 Firmware", "", 0},
    {"Network Controller PXE Firmware", "XRB Firmware", 0x810C},
    {"Network Controller ISCSI Firmware", "ISCSI Firmware", 0x8107},
    {"Network Controller RZP Firmware", "RZP Firmware", 0x810F},
    {"Network Controller IPMI Firmware", "IPMI Firmware", 0x8106},
    {"Network Controller NCSI Firmware", "NCSI Firmware", 0x810E},
    {"Network Controller ASF Firmware", "ASF Firmware", 0x8102},
    {"Network Controller DASH Firmware", "Management Firmware", 0x810B},
    {"Network Controller TVANE Firmware", "L2 Firmware", 0x810A},
    {"Network Controller CVANE Firmware", "", 0},
    {"Network Controller XVANE Firmware", "", 0},
    {"Network Controller UVANE Firmware", "", 0},
    {"Network Controller FCoE Firmware", "FCoE Firmware", 0x8104},
    {"Network Controller FCode Firmware", "", 0},
    {"Network Controller EFI x86 Firmware", "", 0},
    {"Network Controller EFI IPF Firmware", "", 0},
    {"Network Controller EFI EBC Firmware", "", 0},
    {"Network Controller EFI x64 Firmware", "", 0},
    {"Network Controller MFW Firmware", "MFW Firmware", 0x810D},
    {"Network Controller SMASH Firmware", "SMASH Firmware", 10},
    {"Network Controller Inactive Management Firmware", "Inactive Management Firmware", 10},
};
constexpr int kKindCount = static_cast<int>(sizeof kKinds / sizeof kKinds[0]);

// The one bounds check for the table: with its 22 rows, kinds 0 to 21 give a row, while -1 or 22
// gives null. Callers choose their own fallback for null.
const KindRow* Kind(int type) { return type >= 0 && type < kKindCount ? &kKinds[type] : nullptr; }

}  // namespace
}  // namespace software_model

QarnString SettingsKey(const char* deviceId) {
    QarnString key;
    key.Format("QARN_DriverParameterSettings_%s", deviceId);
    return key;
}

// The device id is part of the key, so two devices run by the same driver get separate identities.
QarnString DriverIdentityKey(const char* driverName, const char* deviceId) {
    QarnString key;
    key.Format("Network Controller Driver %s %s", driverName, deviceId);
    return key;
}

// Null for a kind outside the table, so a caller must test the result before using it as a string.
const char* FirmwareName(int type) {
    const software_model::KindRow* kind = software_model::Kind(type);
    return kind ? kind->identityName : nullptr;
}

// Unlike FirmwareName this does not return null: an unknown kind and a kind without a name on
// these adapters both give "".
const char* GetMaroviaFwName(int type) {
    const software_model::KindRow* kind = software_model::Kind(type);
    return kind ? kind->maroviaName : "";
}

std::uint16_t GetMaroviaFwClassification(int type, const QarnString& version) {
    // For iSCSI boot the code depends on the version text as well as the kind, so it is settled
    // here before the table is consulted.
    if (type == FW_ISCSI_BOOT) {
        // The longer tag is tested first because "ipv4_ipv6" also contains "ipv6"; in the other
        // order a dual-stack version would get 0x8108 instead of 0x8109. A version with neither
        // tag falls through to 0x8107.
        if (version.Find("ipv4_ipv6", 0) >= 0) return 0x8109;
        if (version.Find("ipv6", 0) >= 0) return 0x8108;
        return 0x8107;
    }
    const software_model::KindRow* kind = software_model::Kind(type);
    return kind ? kind->maroviaCode : 0;
}

// Takes the decimal digits after the case-sensitive prefix and ignores what follows them:
// "KSX0123A" gives "123", the leading zero being lost in the number. Without the prefix or a
// number after it the result is false and `out` keeps its old value.
bool ParseChipNumber(const QarnString& text, QarnString& out) {
    if (std::strncmp(text.c_str(), "KSX", 3) != 0) return false;
    unsigned number = 0;
    if (std::sscanf(text.c_str() + 3, "%u", &number) != 1) return false;
    out.Format("%u", number);
    return true;
}

VyxCIMClassInstance* GetIdentity(const char* instanceId) {
    VyxCIMDataContainer* c = VyxCIMDataContainer::GetContainer(false);
    VyxCIMClassInstances* identities = c ? c->GetInstanceProvider(kIdentityClass) : nullptr;
    return identities && instanceId ? identities->GetInstance(instanceId) : nullptr;
}

// False means the state could not be learned (no host, or the session did not open), while true
// with `present` unset means there is no controller. `out` is reset first, so nothing from an
// earlier read survives either result.
bool ReadController(Controller& out, bool withAccounts) {
    out = Controller{};
    VyxHostRef host = inventory::Host();
    if (!host) return false;
    // The session is built on the host object, so `host` is declared before it and is destroyed
    // after it.
    inventory::MgmtSession mgmt(*host.get());
    if (!mgmt.HasController()) return true;
    if (!mgmt.Open()) return false;
    out.present = true;
    out.dash = mgmt.Records().isDASH();
    // Accounts are read only from a DASH controller, and only when asked for; otherwise the list
    // stays empty and the call still succeeds.
    if (!out.dash || !withAccounts) return true;
    // Id 0 both starts the walk and marks its end, each call giving the id after the one passed
    // in.
    for (std::uint64_t id = mgmt.Records().get_next_account(0); id != 0;
         id = mgmt.Records().get_next_account(id)) {
        inventory::MgmtAccount record;
        // A record that cannot be read ends the walk; the accounts gathered so far are kept and
        // the result is still true.
        if (mgmt.Records().get_account_record(record, id) == 0) break;
        out.accounts.push_back(record.accountId);
    }
    return true;
}

}  // namespace software

// ---- VyxCIMSoftwareIdentity ----

VyxCIMSoftwareIdentity::VyxCIMSoftwareIdentity(const char* id, const char* description,
                                               const std::vector<std::uint16_t>& classifications, std::uint16_t major,
                                               std::uint16_t minor, std::uint16_t revision, std::uint16_t build)
    : VyxCIMClassInstance(mstrInstanceID),
      mstrInstanceID(id),
      mstrDescription(description),
      muMajorVersion(major),
      muMinorVersion(minor),
      muRevNumber(revision),
      muBuildNumber(build),
      mvClassifications(classifications) {
    AddKey("InstanceID", mstrInstanceID);
}

// For software whose version is known only as text: a non-empty mstrVersionString makes
// FillInstanceProperties report VersionString in place of the four numbers.
VyxCIMSoftwareIdentity::VyxCIMSoftwareIdentity(const char* id, const char* description,
                                               const std::vector<std::uint16_t>& classifications, const char* version)
    : VyxCIMClassInstance(mstrInstanceID),
      mstrInstanceID(id),
      mstrDescription(description),
      mstrVersionString(version),
      mvClassifications(classifications) {
    AddKey("InstanceID", mstrInstanceID);
}

bool VyxCIMSoftwareIdentity::FillInstanceProperties(const char*, const char** props, CMPIInstance*& inst) {
    FillInstanceKeys(inst);
    const software::Filler set{inst, props};
    set("Caption", mstrInstanceID);
    set("Description", mstrDescription);
    set("ElementName", mstrInstanceID);
    set("Name", mstrInstanceID);
    set("IsEntity", true);
    set("Classifications", mvClassifications);
    // The version is reported in one form only, the four numbers or the string, never both.
    if (mstrVersionString.IsEmpty()) {
        set("MajorVersion", muMajorVersion);
        set("MinorVersion", muMinorVersion);
        set("RevisionNumber", muRevNumber);
        set("BuildNumber", muBuildNumber);
    } else {
        set("VersionString", mstrVersionString);
    }
    set("Manufacturer", QarnString("Talvenor Corporation"));
    // IdentityInfoType and IdentityInfoValue are parallel arrays, so they are set together with
    // one entry each, or both left out when there is no software id.
    if (!mstrSoftwareID.IsEmpty()) {
        set("IdentityInfoType", std::vector<QarnString>{QarnString("SoftwareID")});
        set("IdentityInfoValue", std::vector<QarnString>{mstrSoftwareID});
    }
    return true;
}

void VyxCIMSoftwareIdentity::PrintMemory(const char* indent) {
    QarnDebug::Print(1, "%sVyxCIMSoftwareIdentity at address[%p - 0x%x]\r\n", indent, static_cast<void*>(this),
                     static_cast<unsigned>(sizeof *this));
    QarnDebug::Print(1, "%s  mstrInstanceID = %s\r\n", indent, mstrInstanceID.c_str());
    QarnDebug::Print(1, "%s  mstrDescription = %s\r\n", indent, mstrDescription.c_str());
    QarnDebug::Print(1, "%s  mstrVersionString = %s\r\n", indent, mstrVersionString.c_str());
    QarnDebug::Print(1, "%s  version = %u.%u.%u.%u\r\n", indent, muMajorVersion, muMinorVersion, muRevNumber,
                     muBuildNumber);
    for (std::uint16_t c : mvClassifications) QarnDebug::Print(1, "%s  mvClassifications: %u\r\n", indent, c);
    for (const QarnString& e : mvElements) QarnDebug::Print(1, "%s  mvElements: %s\r\n", indent, e.c_str());
}

// Replaces what the caller's vectors held. The two lists run in parallel: ids[i] belongs to
// classes[i].
void VyxCIMSoftwareIdentity::GetElements(std::vector<QarnString>& ids, std::vector<QarnString>& classes) const {
    ids = mvElements;
    classes = mvElementClasses;
}

void VyxCIMSoftwareIdentity::AddElement(const char* id, const char* className) {
    // An element is recognised by its id alone, so adding the same id again, even with another
    // class name, changes nothing and the first class stays.
    for (const QarnString& e : mvElements)
        if (e == id) return;
    // Both lists grow together; an entry added to one alone would shift the pairing that
    // GetElements hands out.
    mvElements.emplace_back(id);
    mvElementClasses.emplace_back(className);
}
