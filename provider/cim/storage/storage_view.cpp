/*
 * Walks the adapter, port and function tree down to the iSCSI and FCoE objects, and finds single
 * objects by id. Lookups fill a DeviceOwners level by level, and the result stays held with its
 * owners as long as that struct lives. Walks hand each object to a callback by reference while a
 * local pointer holds it, so a callback that keeps an object needs a pointer of its own. The rest
 * is shared by the views: text forms of addresses and ids, and ViewInstance, which holds the key
 * text and sets the properties that the caller's list admits.
 */
#include "provider/cim/storage/storage_view.h"

#include <vector>

#include "provider/core/support/QarnDebug.h"
#include "provider/core/support/QarnIpAddr.h"

namespace storage {

bool FindFunction(const char* id, DeviceOwners& o) {
    // The same id goes to every level. The order matters, as each pointer is tested before the
    // next call goes through it; on false the owners found so far stay in `o`.
    return o.host && o.host.get()->GetPhyAdapter(id, o.adapter) == 0 && !o.adapter.IsNull() &&
           o.adapter->GetPhyPort(id, o.port) == 0 && !o.port.IsNull() && o.port->GetFunction(id, o.function) == 0 &&
           !o.function.IsNull();
}

bool FindISCSIDevice(const char* id, DeviceOwners& o) {
    return FindFunction(id, o) && o.function->GetISCSIDevice(o.iscsi) == 0 && !o.iscsi.IsNull();
}

void ForEachISCSIDevice(const DeviceVisit& visit) {
    VyxHostRef host = inventory::Host();
    if (!host) return;
    inventory::ForEachFunction(*host.get(), true, [&](HxPhysicalAdapter&, HxPhysicalPort&, HxFunction& function) {
        VyxAutoRefCountObjPtr<HxISCSIDevice> device;
        if (function.GetISCSIDevice(device) == 0 && !device.IsNull()) visit(function, *device);
    });
}

void ForEachFCoEDevice(const std::function<void(HxFCoEDevice&)>& visit) {
    VyxHostRef host = inventory::Host();
    if (!host) return;
    inventory::ForEachFunction(*host.get(), true, [&](HxPhysicalAdapter&, HxPhysicalPort&, HxFunction& function) {
        VyxAutoRefCountObjPtr<HxFCoEDevice> device;
        if (function.GetFCoEDevice(device) == 0 && !device.IsNull()) visit(*device);
    });
}

bool FindVNPort(const char* id, DeviceOwners& o, VyxAutoRefCountObjPtr<HxVNPort>& port) {
    return FindFunction(id, o) && o.function->GetFCoEDevice(o.fcoe) == 0 && !o.fcoe.IsNull() &&
           o.fcoe->GetVNPort(id, port) == 0 && !port.IsNull();
}

void ForEachVNPort(const std::function<void(HxFunction&, HxVNPort&)>& visit) {
    VyxHostRef host = inventory::Host();
    if (!host) return;
    inventory::ForEachFunction(*host.get(), true, [&](HxPhysicalAdapter&, HxPhysicalPort&, HxFunction& function) {
        VyxAutoRefCountObjPtr<HxFCoEDevice> device;
        if (function.GetFCoEDevice(device) != 0 || device.IsNull()) return;
        // The count is asked again at each step, so the bound follows a list that shrinks during
        // the walk.
        for (unsigned i = 0; i < device->GetVNPortCount(); ++i) {
            VyxAutoRefCountObjPtr<HxVNPort> port;
            if (device->GetVNPort(static_cast<unsigned short>(i), port) == 0 && !port.IsNull()) visit(function, *port);
        }
    });
}

void ForEachFCoETarget(HxVNPort& port, const std::function<void(HxFCoETarget&)>& visit) {
    // Counting reads the targets again: once for the walk, not once per target.
    const unsigned count = port.GetFCoETargetsCount(true);
    for (unsigned i = 0; i < count; ++i) {
        VyxAutoRefCountObjPtr<HxFCoETarget> target;
        if (port.GetFCoETarget(static_cast<unsigned short>(i), target, true) == 0 && !target.IsNull()) visit(*target);
    }
}

QarnString FcidText(std::uint32_t id) {
    QarnString text;
    // Bits above 23 are dropped: 0x010203 and 0xFF010203 both give "01:02:03".
    text.Format("%02X:%02X:%02X", (id >> 16) & 0xFF, (id >> 8) & 0xFF, id & 0xFF);
    return text;
}

QarnString WwnText(const std::uint8_t* bytes, unsigned count) {
    QarnString text;
    // The colon comes before each byte but the first, so a count of 0 gives an empty text.
    for (unsigned i = 0; i < count; ++i) text.AppendFormat(i ? ":%02X" : "%02X", static_cast<unsigned>(bytes[i]));
    return text;
}

void ForEachSession(HxISCSIDevice& device, const std::function<void(HxISCSISession&)>& visit) {
    // One rebuild for the walk, and the list as one moment has it, each session held: a rebuild
    // by another call between a count and the walk by index (every view is built again after a
    // change) left sessions out of a view.
    std::vector<VyxAutoRefCountObjPtr<HxISCSISession>> sessions;
    if (device.GetSessions(sessions, true) != 0) return;
    for (const auto& session : sessions)
        if (!session.IsNull()) visit(*session);
}

void BuildDeviceSessions() {
    // The number is dropped; the call is made for the rebuild that `true` asks for.
    ForEachISCSIDevice([](HxFunction&, HxISCSIDevice& device) { device.GetSessionCount(true); });
}

void ForEachTarget(HxHost& host, const std::function<void(HxISCSITarget&)>& visit) {
    // The list as one moment has it: a static target that another call removes meanwhile would
    // shift every later index and leave an untouched target out of the view.
    std::vector<VyxAutoRefCountObjPtr<HxISCSITarget>> targets;
    if (host.GetISCSITargets(targets, true) != 0) return;
    for (const auto& target : targets)
        if (!target.IsNull()) visit(*target);
}

bool FindSession(HxISCSIDevice& device, const char* id, VyxAutoRefCountObjPtr<HxISCSISession>& out) {
    return device.GetSession(id, out, true) == 0 && !out.IsNull();
}

QarnString HexDigits(std::uint64_t value, unsigned bytes) {
    QarnString text;
    // Counts down from bytes - 1 to 0, and the test before the decrement ends the loop at 0.
    // 0x1A2B with 2 bytes gives "1A2B", with 3 "001A2B". `bytes` must not pass 8: a shift of a
    // 64-bit value by 64 or more is undefined.
    for (unsigned i = bytes; i-- > 0;) text.AppendFormat("%02X", static_cast<unsigned>((value >> (8 * i)) & 0xFF));
    return text;
}

bool AddressText(std::uint32_t ipv4, const std::uint8_t ipv6[16], QarnString& out) {
    return ipv4 != 0 ? IPv4NumToStr(ipv4, out) : IPv6NumToStr(ipv6, out);
}

// The base is constructed before mstrKey, so its constructor may bind to the member but not read
// it. `className` is kept as a pointer and must outlive the instance.
ViewInstance::ViewInstance(const char* className, const char* key)
    : VyxCIMClassInstance(mstrKey), mClassName(className), mstrKey(key) {}

void ViewInstance::AddSystemKeys(const char* keyName) {
    AddKey(keyName, mstrKey);
    AddKey("CreationClassName", QarnString(mClassName));
    AddKey("SystemName", VyxCmpiProviderUtil::CSName());
    AddKey("SystemCreationClassName", QarnString("CIM_ComputerSystem"));
}

void ViewInstance::PrintMemory(const char* indent) {
    QarnDebug::Print(1, "%s%s.%s(\"%s\") at address[%p - 0x%x].", indent, mClassName, "mstrKey", mstrKey.c_str(),
                     static_cast<void*>(&mstrKey), static_cast<unsigned>(sizeof mstrKey));
    VyxCIMClassInstance::PrintMemory(indent);
}

void ViewInstance::PrintText(const char* indent, const char* member, const QarnString& value) {
    QarnDebug::Print(1, "%s%s.%s(\"%s\") at address[%p - 0x%x].", indent, mClassName, member, value.c_str(),
                     static_cast<const void*>(&value), static_cast<unsigned>(sizeof value));
}

void ViewInstance::SetTexts(CMPIInstance* inst, const char** props, std::initializer_list<const char*> names,
                            const QarnString& value) {
    // Each name is held against the property list by itself, so a list may admit some of them and
    // not others.
    for (const char* name : names) Set(inst, props, name, value);
}

void ViewInstance::SetStatus(CMPIInstance* inst, const char** props, const StatusRow& row, bool communication) {
    // OperationalStatus is an array property in CIM, so the one value goes in as a vector of one.
    Set(inst, props, "OperationalStatus", std::vector<std::uint16_t>{row.operational});
    Set(inst, props, "HealthState", row.health);
    Set(inst, props, "EnabledState", row.enabled);
    // False leaves the property out even when the caller's list names it.
    if (communication) Set(inst, props, "CommunicationStatus", row.communication);
    Set(inst, props, "OperatingStatus", row.operating);
    Set(inst, props, "PrimaryStatus", row.primary);
}

}  // namespace storage
