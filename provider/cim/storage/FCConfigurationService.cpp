// QARN_FCConfigurationService: creates and removes NPIV virtual ports on a physical FC port and
// reads an FCoE device's time-outs. Administrators only, one call at a time; a port held by
// another component answers busy instead of waiting.
#include <strings.h>

#include <cstring>

#include "provider/core/embedded_argument.h"
#include "provider/core/support/QarnCounter.h"
#include "provider/core/data_container.h"
#include "provider/core/data_obj_lock.h"
#include "provider/core/embedded_instance.h"
#include "provider/cim/storage/service_admission.h"
#include "provider/cim/storage/service_calls.h"
#include "provider/cim/storage/storage_view.h"
#include "provider/cim/storage/xml_text_guard.h"

namespace storage {

namespace fc_configuration_service {
namespace {

// Offers one service instance whose method calls are looked up by name in a table and run by the
// matching handler. A handler turns its reference arguments into device objects; those that change
// something then take the lock of the physical port, call the FCoE device and map the outcome to
// one of these codes. The two virtual-port handlers also mark the inventory for a refresh. One
// counter is shared by AnswerServiceCall, the OperatingStatus property and the accessor at the
// end, so all three see the same state.
enum Result : std::uint32_t { DONE = 0, NOT_SUPPORTED = 1, FAILED = 3, BAD_PARAMETER = 4, BUSY = 5 };
constexpr unsigned kNameBytes = 8;

// A function-local static is created on first use, so it does not matter whether a property read,
// a method call or FCServiceCounter asks for it first.
QarnCounter& InProgress() {
    static QarnCounter counter(0);
    return counter;
}

// A reference argument to an instance of exactly `cls`, and its DeviceID.
bool ReadDeviceRef(const CMPIArgs* in, const char* name, const char* cls, QarnString& deviceId) {
    CMPIObjectPath* path = nullptr;
    QarnString pathClass;
    // The pointer is tested as well as the result before the path is used. The class test is
    // case-sensitive, and a reference to a derived class is refused too.
    return VyxCmpiProviderUtil::GetMethodParam(in, name, path) && path &&
           VyxCmpiProviderUtil::GetRefClassName(path, pathClass) && std::strcmp(pathClass.c_str(), cls) == 0 &&
           VyxCmpiProviderUtil::GetRefKey(path, "DeviceID", deviceId);
}

// A uint8 array argument of exactly eight elements.
bool ReadName(const CMPIArgs* in, const char* name, std::uint8_t (&out)[kNameBytes]) {
    std::vector<std::uint8_t> bytes;
    // The size test has to precede the copy, which always reads eight bytes. An array of seven or
    // nine elements is refused and leaves out untouched.
    if (!VyxCmpiProviderUtil::GetMethodParam(in, name, bytes) || bytes.size() != kNameBytes) return false;
    std::memcpy(out, bytes.data(), kNameBytes);
    return true;
}

// The FCoE device whose controller id this is (another controller of its function does not do).
bool FindFCoEDevice(const QarnString& id, DeviceOwners& o) {
    return FindFunction(id.c_str(), o) && o.function->GetFCoEDevice(o.fcoe) == 0 && !o.fcoe.IsNull() &&
           std::strcmp(o.fcoe->GetId(), id.c_str()) == 0;
}

// The VN port of a QARN_FCPort reference, its record and owners; the port type must be `type`.
bool ReadPortRef(const CMPIArgs* in, const char* name, std::uint8_t type, DeviceOwners& o, VNPORT_R_INFO& vn) {
    QarnString id;
    VyxAutoRefCountObjPtr<HxVNPort> port;
    // The chain fills o and vn as it goes, so callers may use them only after a true result. The
    // callers pass type 0 for the physical port and 1 for a virtual one.
    return ReadDeviceRef(in, name, "QARN_FCPort", id) && FindVNPort(id.c_str(), o, port) &&
           port->GetVNPortInfo(vn) == 0 && vn.PortType == type;
}

void MarkPending() {
    // When there is no container there is nothing to mark, and the call does nothing.
    if (VyxCIMDataContainer* c = VyxCIMDataContainer::GetContainer(false)) c->setRefreshPending();
}

std::uint32_t CreateVirtualPort(const CMPIArgs* in, CMPIArgs*) {
    CMPIObjectPath* path = nullptr;
    std::uint8_t wwnn[kNameBytes], wwpn[kNameBytes], name[kNameBytes], tag[kNameBytes];
    DeviceOwners o;
    VNPORT_R_INFO parent;
    // The path is fetched here only to check that it is present; ReadPortRef reads the same
    // argument again and resolves it. The four names are read before that lookup, so an array of
    // the wrong length is refused without touching a device.
    if (!VyxCmpiProviderUtil::GetMethodParam(in, "PhysicalPort", path) || !path || !ReadName(in, "WWNN", wwnn) ||
        !ReadName(in, "WWPN", wwpn) || !ReadName(in, "VirtualName", name) || !ReadName(in, "Tag", tag) ||
        !ReadPortRef(in, "PhysicalPort", 0, o, parent))
        return BAD_PARAMETER;
    // Creating, removing and setting all lock by the id of the physical port, even when the
    // argument names a virtual one, so these calls compete for the same lock.
    VyxAutoDataObjLock lock(o.port->GetId(), 0);
    if (!lock.IsSuccessful()) return BUSY;
    const bool created =
        o.fcoe->CreateVirtualPort(wwnn, wwpn, reinterpret_cast<const char*>(name), reinterpret_cast<const char*>(tag)) == 0;
    MarkPending();  // a creation that failed part way may have left part of the port
    return created ? DONE : FAILED;
}

std::uint32_t RemoveVirtualPort(const CMPIArgs* in, CMPIArgs*) {
    DeviceOwners o;
    VNPORT_R_INFO vn;
    if (!ReadPortRef(in, "VirtualPort", 1, o, vn)) return BAD_PARAMETER;
    VyxAutoDataObjLock lock(o.port->GetId(), 0);
    if (!lock.IsSuccessful()) return BUSY;
    // The device is told which port to remove by its WWPN, taken from the record that ReadPortRef
    // filled, not by the DeviceID in the reference.
    const bool removed = o.fcoe->RemoveVirtualPort(vn.Wwpn) == 0;
    MarkPending();  // as for a creation
    return removed ? DONE : FAILED;
}

std::uint32_t GetGeneralConfiguration(const CMPIArgs* in, CMPIArgs* out) {
    QarnString id;
    DeviceOwners o;
    FCOE_GENERAL_CFG_INFO config;
    // Reading takes no port lock, so it can't answer BUSY. A device whose configuration can't be
    // read answers BAD_PARAMETER, the same as a wrong reference.
    if (!ReadDeviceRef(in, "FCoEDevice", "QARN_PortController", id) || !FindFCoEDevice(id, o) ||
        o.fcoe->GetGeneralCfgInfo(config) != 0)
        return BAD_PARAMETER;
    VyxCIMEmbeddedInstance current("QARN_FCGeneralConfig");
    current.setProperty("LinkDownTimeout", config.LinkDownTimeout);
    current.setProperty("PortDownTimeout", config.PortDownTimeout);
    // Both time-outs travel back in a single output argument, as the text form of the embedded
    // instance.
    VyxCmpiProviderUtil::SetMethodParam(out, "CurrentConfiguration", current.ToString());
    return DONE;
}

std::uint32_t SetGeneralConfiguration(const CMPIArgs* in, CMPIArgs*) {
    CMPIObjectPath* path = nullptr;
    QarnString text, id;
    std::vector<std::uint16_t> options;
    // Only the presence of the arguments and the reading of the text are checked here. The device
    // is looked up after the options, and the text is parsed only under the lock.
    if (!VyxCmpiProviderUtil::GetMethodParam(in, "FCoEDevice", path) || !path ||
        ReadEmbeddedArgument(in, "ConfigToBeApplied", "QARN_FCGeneralConfig", text) != EmbeddedArgument::Read)
        return BAD_PARAMETER;
    // The result is ignored because Options may be left out; with no options, persist stays false.
    VyxCmpiProviderUtil::GetMethodParam(in, "Options", options);
    bool persist = false;
    for (std::uint16_t option : options) {
        // 1 is the one accepted option. The list {1, 1} acts like {1}, while {1, 2} is refused as
        // a whole before the device is touched.
        if (option != 1) return BAD_PARAMETER;
        persist = true;
    }
    DeviceOwners o;
    if (text.IsEmpty() || !ReadDeviceRef(in, "FCoEDevice", "QARN_PortController", id) || !FindFCoEDevice(id, o))
        return BAD_PARAMETER;
    // Taken before the text is parsed, so a busy port answers BUSY even if the configuration turns
    // out to be malformed.
    VyxAutoDataObjLock lock(o.port->GetId(), 0);
    if (!lock.IsSuccessful()) return BUSY;
    // Has to stay ahead of the constructor below, so that a text with a document type never
    // reaches the parser.
    if (HasDocumentType(text.c_str())) return BAD_PARAMETER;
    const VyxCIMEmbeddedInstance wanted(text);
    QarnString cls;
    FCOE_GENERAL_CFG_INFO config;
    // Both time-outs are required. Nothing falls back on the device's current values, so a caller
    // who wants to change one has to send the other too.
    if (!wanted.IsValid() || !wanted.getClassName(cls) || !(cls == "QARN_FCGeneralConfig") ||
        !wanted.getProperty("LinkDownTimeout", config.LinkDownTimeout) ||
        !wanted.getProperty("PortDownTimeout", config.PortDownTimeout))
        return BAD_PARAMETER;
    return o.fcoe->SetGeneralCfgInfo(config, persist) == 0 ? DONE : FAILED;
}

// Gives the two DHCHAP methods a row of their own, so they answer NOT_SUPPORTED instead of being
// treated as unknown names.
std::uint32_t NotSupported(const CMPIArgs*, CMPIArgs*) { return NOT_SUPPORTED; }

struct MethodRow {
    const char* name;
    std::uint32_t (*run)(const CMPIArgs* in, CMPIArgs* out);
};
// A new method needs a handler with this signature and a row here; InvokeMethod itself does not
// change.
constexpr MethodRow kMethods[] = {
    {"CreateVirtualPort", CreateVirtualPort},
    {"RemoveVirtualPort", RemoveVirtualPort},
    {"GetDHCHAPConfiguration", NotSupported},
    {"SetDHCHAPConfiguration", NotSupported},
    {"GetGeneralConfiguration", GetGeneralConfiguration},
    {"SetGeneralConfiguration", SetGeneralConfiguration},
};

// Some FCoE device of the maker's adapters has a physical N_Port.
bool IsFCCfgAvailable() {
    bool available = false;
    ForEachVNPort([&](HxFunction&, HxVNPort& port) {
        VNPORT_R_INFO vn;
        // Testing available first means that, once a physical port is found, the remaining ports
        // are still visited but no longer queried.
        if (!available && port.GetVNPortInfo(vn) == 0 && vn.PortType == 0) available = true;
    });
    return available;
}

class VyxCIMFCConfigurationService : public ViewInstance {
public:
    VyxCIMFCConfigurationService() : ViewInstance("QARN_FCConfigurationService", "FCoEConfigurationService") {
        AddSystemKeys("Name");
    }

    bool FillInstanceProperties(const char*, const char** props, CMPIInstance*& inst) override {
        FillInstanceKeys(inst);
        SetTexts(inst, props, {"Caption", "Description", "ElementName"}, QarnString("FCoE Configuration Service"));
        Set(inst, props, "OperationalStatus", std::vector<std::uint16_t>{2});
        if (IsPropertyInFilter("OperatingStatus", props)) {
            // Worked out only on request, because it walks the VN ports. Without a physical port
            // the value is 1 even while a call is running; otherwise it is 2 while the counter is
            // above zero and 16 when it is zero.
            const std::uint16_t operating = !IsFCCfgAvailable() ? 1 : InProgress().GetCount() != 0 ? 2 : 16;
            Set(inst, props, "OperatingStatus", operating);
        }
        Set(inst, props, "HealthState", std::uint16_t{5});
        Set(inst, props, "CommunicationStatus", std::uint16_t{1});
        Set(inst, props, "PrimaryStatus", std::uint16_t{1});
        Set(inst, props, "EnabledState", std::uint16_t{2});
        Set(inst, props, "Started", true);
        return true;
    }

    CMPIStatus InvokeMethod(const CMPIContext* ctx, const char* method, const char*, const CMPIResult* result,
                            const CMPIArgs* in, CMPIArgs* out) override {
        return AnswerServiceCall(ctx, InProgress(), result, [&]() -> std::optional<std::uint32_t> {
            const MethodRow* row = FindMethod(kMethods, method);
            // An empty optional stands for a name that is not in the table, which keeps it apart
            // from every result code a handler can return.
            if (!row) return std::nullopt;
            return row->run(in, out);
        });
    }
};

bool Enumerate(std::vector<VyxCIMClassInstance*>& out) {
    // The service is listed even on a host without a physical FCoE port; that case shows only in
    // OperatingStatus.
    out.push_back(new VyxCIMFCConfigurationService);
    return true;
}

}  // namespace
}  // namespace fc_configuration_service

// Lets code outside the unnamed namespace reach the very counter that the method calls use.
QarnCounter& FCServiceCounter() { return fc_configuration_service::InProgress(); }

}  // namespace storage

INVENTORY_COLLECTION(QARN_FCConfigurationService, storage::fc_configuration_service::Enumerate);
