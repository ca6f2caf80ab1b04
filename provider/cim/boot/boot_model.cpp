/*
 * Finds the boot records of the host's adapters and turns them into keys, properties and
 * association ends for the CIM boot classes. A walk over ports and functions decides which
 * instances exist; later calls start from the stored device identifier and look up host, adapter,
 * port, function and device again, keeping the references in a Chain. Reads for properties use the
 * model's record, whereas a modify takes the port's lock, reads the block from the adapter, lets
 * the caller change the copy and writes it back whole. After a write attempt the container is
 * marked for refresh.
 */
#include "provider/cim/boot/boot_model.h"

#include <cctype>
#include <cstdio>
#include <string>

#include "provider/core/data_container.h"
#include "provider/core/declared_value.h"
#include "provider/model/adapter/boot_failover_devices.h"

namespace boot {

// The target count sets how many source instances and links are made per device, so it must agree
// with the size of the record's Targets array. The objects are static, so the returned reference
// stays valid.
const KindInfo& InfoOf(Kind kind) {
    static const KindInfo kFCoE{kFCoESourceClass, kFCoEDataClass, "FCOEBootSourceSetting:%s_%u",
                                "FCOEBootSettingData:%s", 8};
    static const KindInfo kISCSI{kISCSISourceClass, kISCSIDataClass, "ISCSIBootSourceSetting:%s_%u",
                                 "ISCSIBootSettingData:%s", 2};
    return kind == Kind::FCoE ? kFCoE : kISCSI;
}

namespace {
// The format must hold exactly one %s. Source keys need an index as well and are therefore
// formatted on their own.
QarnString Formatted(const char* format, const char* id) {
    QarnString key;
    key.Format(format, id);
    return key;
}
}  // namespace

// Instances and association ends both take their keys from these functions, so a changed format
// changes both together and the links still resolve.
QarnString ConfigKey(const char* id) { return Formatted("BootConfigSetting:%s", id); }
QarnString AgentSourceKey(const char* portId) { return Formatted("XRBBootSourceSetting:%s", portId); }
QarnString DataKey(Kind kind, const char* deviceId) { return Formatted(InfoOf(kind).dataKeyFormat, deviceId); }
QarnString SourceKey(Kind kind, const char* deviceId, unsigned index) {
    QarnString key;
    key.Format(InfoOf(kind).sourceKeyFormat, deviceId, index);
    return key;
}

// A null callback leaves out that kind, and its record is then not read either. Without a host
// nothing is visited.
void ForEachBootConfig(const BootVisit& visit) {
    VyxHostRef host = inventory::Host();
    if (!host) return;
    inventory::ForEachPort(*host.get(), [&](HxPhysicalAdapter& adapter, HxPhysicalPort& port) {
        if (!adapter.IsTalvenor()) return;
        XRB_BOOT_CFG_INFO agent;
        // The record is read only to learn whether it can be read; its content is dropped. A port
        // that fails here still has its functions visited below.
        if (visit.agent && port.GetBootCfgInfo(agent) == 0) visit.agent(port);
        for (unsigned f = 0; f < port.GetFunctionCount(); ++f) {
            VyxAutoRefCountObjPtr<HxFunction> function;
            // One function that cannot be fetched is passed over and does not end the walk.
            if (port.GetFunction(static_cast<unsigned short>(f), function) != 0 || function.IsNull()) continue;
            VyxAutoRefCountObjPtr<HxFCoEDevice> fcoe;
            FCOE_BOOT_CFG_INFO fcoeCfg;
            // The tests run left to right: the device is dereferenced only once it was fetched and
            // is not null.
            if (visit.fcoe && function->GetFCoEDevice(fcoe) == 0 && !fcoe.IsNull() && fcoe->GetBootCfgInfo(fcoeCfg) == 0)
                visit.fcoe(*fcoe);
            VyxAutoRefCountObjPtr<HxISCSIDevice> iscsi;
            ISCSI_BOOT_CFG_INFO iscsiCfg;
            if (visit.iscsi && function->GetISCSIDevice(iscsi) == 0 && !iscsi.IsNull() &&
                iscsi->GetBootCfgInfo(iscsiCfg) == 0)
                visit.iscsi(*iscsi);
        }
    });
}

// The same identifier is given to the adapter and the port lookup, so callers can pass a device's
// identifier to reach its port. On failure the chain may be partly filled, so only the result
// tells whether c.port is usable.
bool FindPort(const char* id, Chain& c) {
    return c.host && c.host.get()->GetPhyAdapter(id, c.adapter) == 0 && !c.adapter.IsNull() &&
           c.adapter->GetPhyPort(id, c.port) == 0 && !c.port.IsNull();
}

bool FindFunction(const char* id, Chain& c) {
    return FindPort(id, c) && c.port->GetFunction(id, c.function) == 0 && !c.function.IsNull();
}

// Only the link of the asked kind is filled; the other one stays as it was.
bool FindDevice(Kind kind, const char* id, Chain& c) {
    if (!FindFunction(id, c)) return false;
    if (kind == Kind::FCoE) return c.function->GetFCoEDevice(c.fcoe) == 0 && !c.fcoe.IsNull();
    return c.function->GetISCSIDevice(c.iscsi) == 0 && !c.iscsi.IsNull();
}

// Needs a chain that FindDevice has filled for the same kind. On false, `out` may already hold the
// description and title.
bool ReadFacts(Kind kind, Chain& c, DeviceFacts& out) {
    if (kind == Kind::FCoE) {
        FCOE_R_INFO info;
        if (c.fcoe.IsNull() || c.fcoe->GetFCoEInfo(info) != 0) return false;
        out.description = info.Description;
        out.title = info.Title;
    } else {
        ISCSI_R_INFO info;
        if (c.iscsi.IsNull() || c.iscsi->GetISCSIInfo(info) != 0) return false;
        out.description = info.Description;
        out.title = info.Title;
    }
    const char* mac = kind == Kind::FCoE ? (c.fcoe.IsNull() ? nullptr : c.fcoe->GetMac())
                                         : (c.iscsi.IsNull() ? nullptr : c.iscsi->GetMac());
    // A missing address fails the read, but one that does not parse only leaves hasMac false.
    if (!mac) return false;
    out.hasMac = MacBytes(QarnString(mac), out.mac);
    return true;
}

bool MacBytes(const QarnString& text, std::uint8_t (&out)[6]) { return bootlayout::FailoverMacBytes(text.c_str(), out); }

// Two upper-case hex digits per byte: the bytes 0, 10, 31, 32, 195, 255 give "00:0A:1F:20:C3:FF".
QarnString MacText(const std::uint8_t (&m)[6]) {
    QarnString text;
    text.Format("%02X:%02X:%02X:%02X:%02X:%02X", m[0], m[1], m[2], m[3], m[4], m[5]);
    return text;
}

namespace {
hxmodel::BootDeviceKind ModelKind(Kind kind) {
    return kind == Kind::FCoE ? hxmodel::BootDeviceKind::kFCoE : hxmodel::BootDeviceKind::kISCSI;
}
const char* KindName(Kind kind) { return kind == Kind::FCoE ? "FCoE" : "iSCSI"; }
}  // namespace

QarnString SecondaryDeviceId(Kind kind, const char* ownId, const QarnString& secondaryMac) {
    std::uint8_t wanted[6];
    VyxHostRef host = inventory::Host();
    // `wanted` has no value until MacBytes succeeds, so the search must come after this test. No
    // stored address, an unreadable one and a missing host all give the empty result.
    if (secondaryMac.IsEmpty() || !MacBytes(secondaryMac, wanted) || !host) return QarnString();
    const auto candidates = hxmodel::FailoverCandidates(*host.get(), ModelKind(kind));
    const bootlayout::FailoverMatch match =
        bootlayout::FindFailoverDevice(candidates, hxmodel::PortOf(*host.get(), ownId), wanted);
    return match.device ? QarnString(match.device->id.c_str()) : QarnString();
}

// An empty optional means there is nothing to refuse, whether the property was absent, cleared or
// matched. `given` becomes true only when a device was named and found, and on a refusal `stored`
// is left alone.
std::optional<hxmodel::BootUnfit> OverlaySecondary(Kind kind, const char* ownId, const CMPIInstance* inst,
                                                   QarnString& stored, bool& given) {
    given = false;
    QarnString id;
    std::string why;
    switch (declared::GivenString(inst, "SecondaryDevice", id, why)) {
        case declared::Given::Absent: return std::nullopt;  // kept
        case declared::Given::Unfit: return hxmodel::BootUnfit{"SecondaryDevice", why};
        case declared::Given::Taken: break;
    }
    // An empty identifier clears the stored address; leaving the property out keeps it.
    if (id.IsEmpty()) {
        stored = QarnString();
        return std::nullopt;
    }
    VyxHostRef host = inventory::Host();
    if (!host) return hxmodel::BootUnfit{"SecondaryDevice", "the host cannot be read"};
    const auto candidates = hxmodel::FailoverCandidates(*host.get(), ModelKind(kind));
    const bootlayout::FailoverMatch match =
        bootlayout::FindFailoverDeviceById(candidates, hxmodel::PortOf(*host.get(), ownId), id.c_str());
    if (!match.device)
        return hxmodel::BootUnfit{"SecondaryDevice", bootlayout::FailoverRefusal(match.fit, KindName(kind), "device id")};
    // The record holds the address, not the identifier; SecondaryDeviceId makes the way back when
    // the property is read.
    stored = MacText(match.device->mac);
    given = true;
    return std::nullopt;
}

bool TakeFlag(const CMPIInstance* inst, const char* name, std::uint8_t& field) {
    bool value = false;
    if (!Util::GetInstanceProperty(inst, name, value)) return false;
    field = value ? 1 : 0;
    return true;
}

// Exactly eight bytes are taken. Seven or nine return false and leave the field alone, which also
// keeps the copy within the array.
bool TakeBytes(const CMPIInstance* inst, const char* name, std::uint8_t (&field)[8]) {
    std::vector<std::uint8_t> value;
    if (!Util::GetInstanceProperty(inst, name, value) || value.size() != 8) return false;
    std::copy(value.begin(), value.end(), field);
    return true;
}

// An empty secret counts as not given, so the stored one is kept and cannot be cleared this way.
bool TakeSecret(const CMPIInstance* inst, const char* name, QarnString& field) {
    QarnString value;
    if (!Util::GetInstanceProperty(inst, name, value) || value.IsEmpty()) return false;
    field = value;
    return true;
}

void MarkRefreshPending() {
    if (VyxCIMDataContainer* container = VyxCIMDataContainer::GetContainer(false)) container->setRefreshPending();
}

}  // namespace boot

#include "provider/core/support/QarnDebug.h"
#include "provider/core/data_obj_lock.h"

namespace boot {

namespace {

// The block as the adapter holds it now: another path (a ServiceAPI request, the core) may have
// written it since the model read it.
int Read(Chain& c, FCOE_BOOT_CFG_INFO& r) { return c.fcoe->ReadBootCfgInfo(r); }
// The overloads choose the device link by record type, which lets Rewrite have one body for both
// kinds. They do not test the link, so the device must have been found first.
int Read(Chain& c, ISCSI_BOOT_CFG_INFO& r) { return c.iscsi->ReadBootCfgInfo(r); }
int Write(Chain& c, const FCOE_BOOT_CFG_INFO& r) { return c.fcoe->SetBootCfgInfo(r); }
int Write(Chain& c, const ISCSI_BOOT_CFG_INFO& r) { return c.iscsi->SetBootCfgInfo(r); }

// What keeps the port: a self test by name, else another change.
std::string PortBusyText(const char* portId) {
    // Asked after the lock was refused, so the holder may be gone by now; an empty name then falls
    // back to the general wording.
    const QarnStringT<char> holder = VyxAutoDataObjLock::HolderOf(portId);
    return "The port is busy with " + std::string(holder.IsEmpty() ? "another change" : holder.c_str()) +
           "; nothing was changed. Try again when it has ended.";
}

// The overlay runs while the port's lock is held, on a local copy of the block. Kind and Record
// must belong together: the lookup fills the link by kind, while Read and Write use the one that
// fits the record type.
template <class Record>
CMPIStatus Rewrite(Kind kind, const char* deviceId, const std::function<CMPIrc(Record&)>& overlay) {
    Chain c;
    Record r{};
    if (!FindDevice(kind, deviceId, c)) return {CMPI_RC_ERR_ACCESS_DENIED, nullptr};
    // Read under the lock that every writer of the port's blocks takes, so that no write falls
    // between the read and the write here.
    VyxAutoDataObjLock lock(c.port->GetId(), 0);
    if (!lock.IsSuccessful()) {
        // Said as what it is, so that the caller tries again rather than looks for a fault.
        CMPIStatus busy{CMPI_RC_ERR_ACCESS_DENIED, nullptr};
        // The message is made by the broker; without one the caller gets the bare status code.
        if (const CMPIBroker* b = VyxCIMClassInstance::GetBroker())
            busy.msg = b->eft->newString(b, PortBusyText(c.port->GetId()).c_str(), nullptr);
        return busy;
    }
    if (Read(c, r) != 0) return {CMPI_RC_ERR_ACCESS_DENIED, nullptr};
    // Any code but OK ends the rewrite before the write, so an overlay may refuse after it has
    // changed part of r.
    if (const CMPIrc rc = overlay(r); rc != CMPI_RC_OK) return {rc, nullptr};
    const bool written = Write(c, r) == 0;
    MarkRefreshPending();  // a write that failed may have changed part of the block
    // CMPI_RC_ERR_FAILED means that a write was tried. A missing device, a busy port or an
    // unreadable block return access denied above, with nothing written.
    return {written ? CMPI_RC_OK : CMPI_RC_ERR_FAILED, nullptr};
}

}  // namespace

CMPIStatus RewriteFCoE(const char* deviceId, const std::function<CMPIrc(FCOE_BOOT_CFG_INFO&)>& overlay) {
    return Rewrite(Kind::FCoE, deviceId, overlay);
}
CMPIStatus RewriteISCSI(const char* deviceId, const std::function<CMPIrc(ISCSI_BOOT_CFG_INFO&)>& overlay) {
    return Rewrite(Kind::ISCSI, deviceId, overlay);
}

// The key is passed in because setting data has one per device, while a target's key also carries
// its index.
DeviceSetting::DeviceSetting(const char* mofClass, const char* printName, Kind kind, const char* deviceId,
                             const QarnString& key)
    : VyxCIMClassInstance(m_strInstanceID), mKind(kind), m_strDeviceID(deviceId), m_strInstanceID(key),
      mMofClass(mofClass), mPrintName(printName) {
    AddKey("InstanceID", m_strInstanceID);
}

// Keys and names are set before the lookup, so inst may be partly filled when this returns false.
// On success the chain is left holding the device for the caller.
bool DeviceSetting::FillNames(const Filler& set, CMPIInstance* inst, Chain& c) {
    FillInstanceKeys(inst);
    set("ElementName", m_strInstanceID);
    set("Name", m_strInstanceID);
    DeviceFacts facts;
    if (!FindDevice(mKind, m_strDeviceID.c_str(), c) || !ReadFacts(mKind, c, facts)) return false;
    set("Caption", facts.description);
    set("Description", facts.title);
    return true;
}

bool DeviceSetting::FillHead(const Filler& set, CMPIInstance* inst, Chain& c, FCOE_BOOT_CFG_INFO& r) {
    // FillNames must come first: it sets the c.fcoe that the second half dereferences.
    return FillNames(set, inst, c) && c.fcoe->GetBootCfgInfo(r) == 0;
}

bool DeviceSetting::FillHead(const Filler& set, CMPIInstance* inst, Chain& c, ISCSI_BOOT_CFG_INFO& r) {
    return FillNames(set, inst, c) && c.iscsi->GetBootCfgInfo(r) == 0;
}

void DeviceSetting::PrintMemory(const char* indent) {
    QarnDebug::Print(1, "%s::%s", indent, mPrintName);
    VyxCIMClassInstance::PrintMemory(indent);
    PrintIds(mPrintName, m_strDeviceID, m_strInstanceID);
}

void PrintIds(const char* cls, const QarnString& deviceId, const QarnString& instanceId) {
    for (const auto& [name, value] : {std::pair{"m_strDeviceID", &deviceId}, std::pair{"m_strInstanceID", &instanceId}})
        QarnDebug::Print(1, "%s.%s(\"%s\") at address[%p - 0x%x].", cls, name, value->c_str(),
                         static_cast<const void*>(value), static_cast<unsigned>(sizeof *value));
}

TargetSetting::TargetSetting(Kind kind, const char* deviceId, unsigned index)
    : DeviceSetting(InfoOf(kind).sourceClass,
                    kind == Kind::FCoE ? "VyxCIMFCoEBootSourceSetting" : "VyxCIMiSCSIBootSourceSetting", kind, deviceId,
                    SourceKey(kind, deviceId, index)),
      m_uTargetIndex(index) {}

void TargetSetting::PrintMemory(const char* indent) {
    DeviceSetting::PrintMemory(indent);
    QarnDebug::Print(1, "%s.%s(%u) at address[%p - 0x%x].\r\n", "TargetSetting", "m_uTargetIndex", m_uTargetIndex,
                     static_cast<void*>(&m_uTargetIndex), static_cast<unsigned>(sizeof m_uTargetIndex));
}

// The index is written as it is, from 0: the third target ends in "Target2", although its place in
// SourcePairs is 3.
void TargetSetting::SetStructuredBootString(const Filler& set, const char* kindName) const {
    QarnString structured;
    structured.Format("QARN:%s_%s:Target%d", kindName, m_strDeviceID.c_str(), static_cast<int>(m_uTargetIndex));
    set("StructuredBootString", structured);
}

}  // namespace boot

namespace boot {

// The parent classes of each class that can be an end of a boot association, nearest parent first.
// A new end class needs its own row.
const inventory::BaseTable kBootEndBases{
    {kConfigClass, {"CIM_SettingData", "CIM_ManagedElement"}},
    {kAgentSourceClass, {"CIM_BootSourceSetting", "CIM_SettingData", "CIM_ManagedElement"}},
    {kFCoESourceClass, {"CIM_BootSourceSetting", "CIM_SettingData", "CIM_ManagedElement"}},
    {kISCSISourceClass, {"CIM_BootSourceSetting", "CIM_SettingData", "CIM_ManagedElement"}},
    {kFCoEDataClass, {"CIM_BootSettingData", "CIM_SettingData", "CIM_ManagedElement"}},
    {kISCSIDataClass, {"CIM_BootSettingData", "CIM_SettingData", "CIM_ManagedElement"}},
};

// Walks the inventory again on each call, so the pairs follow the records readable at that moment.
// Sequences start at 1: an FCoE device gives eight pairs numbered 1 to 8, an iSCSI device two, and
// a port's agent a single pair numbered 1.
std::vector<SourcePair> SourcePairs() {
    std::vector<SourcePair> pairs;
    auto device = [&](Kind kind, const char* id) {
        for (unsigned t = 0; t < InfoOf(kind).targets; ++t)
            pairs.push_back({ConfigKey(id), SourceKey(kind, id, t), InfoOf(kind).sourceClass, t + 1});
    };
    ForEachBootConfig({[&](HxPhysicalPort& p) {
                           pairs.push_back({ConfigKey(p.GetId()), AgentSourceKey(p.GetId()), kAgentSourceClass, 1});
                       },
                       [&](HxFCoEDevice& d) { device(Kind::FCoE, d.GetId()); },
                       [&](HxISCSIDevice& d) { device(Kind::ISCSI, d.GetId()); }});
    return pairs;
}

}  // namespace boot
