// QARN_PortController: the Ethernet, FCoE and iSCSI controllers of every PCI function of every
// adapter, whatever its maker.
#include "provider/cim/inventory/inventory_model.h"
#include "provider/cim/inventory/storage_ends.h"

namespace port_controller {
namespace {

// Publishes up to three controllers per function: Ethernet, FCoE and iSCSI. Enumerate creates one
// for each device id that DevicesOf reports and records its kind. When properties are read, the
// function supplies the common state, the kind selects a row of fixed values, and ReadDevice
// fetches the MAC address and MTU from the matching device.
enum ControllerType : std::uint32_t { ETHERNET_CONTROLLER = 0, FCOE_CONTROLLER = 1, ISCSI_CONTROLLER = 2 };

// What each kind shows besides the common properties.
struct KindRow {
    std::uint16_t controllerType;
    const char* otherControllerType;  // null: not set
    std::uint16_t protocolSupported;
    const char* protocolDescription;  // null: not set
};
// Indexed by ControllerType, so the rows must keep the order of the enumerators. FCOE_CONTROLLER
// is 1 and picks the second row: controller type 4, protocol 10 and no descriptive texts. A new
// kind needs both an enumerator and a row.
constexpr KindRow kKinds[] = {
    {2, nullptr, 1, "Ethernet"},
    {4, nullptr, 10, nullptr},
    {1, "iSCSI", 1, "iSCSI"},
};

class VyxCIMPortController : public inventory::DeviceInstance {
public:
    VyxCIMPortController(const char* deviceId, ControllerType type)
        : DeviceInstance("QARN_PortController", deviceId), mType(type) {}

    // Link state drives two properties: with LinkUp at 1, Status is OK and Availability 3;
    // otherwise they are Error and 8. StatusInfo depends on the driver alone.
    bool FillInstanceProperties(const char*, const char** props, CMPIInstance*& inst) override {
        FillInstanceKeys(inst);
        Owners o;
        FUNCTION_R_INFO function;
        if (!FindOwners(o) || o.function->GetFunctionInfo(function) != 0) return false;
        auto set = [&](const char* name, const auto& value) {
            if (IsPropertyInFilter(name, props)) VyxCmpiProviderUtil::SetInstanceProperty(inst, name, value);
        };
        SetNames(inst, props, function);
        set("RequestedState", std::uint16_t{12});
        set("StatusInfo", std::uint16_t{function.DriverLoaded ? std::uint16_t{3} : std::uint16_t{4}});
        set("Status", function.LinkUp == 1 ? "OK" : "Error");
        set("Availability", std::uint16_t{function.LinkUp == 1 ? std::uint16_t{3} : std::uint16_t{8}});
        set("MaxNumberControlled", std::uint32_t{1});
        // Guards the table index below. The enum is unsigned, so this one comparison covers both
        // ends; a kind past the last row shows just the common properties.
        if (mType > ISCSI_CONTROLLER) return true;

        inventory::ControllerFacts facts;
        // A device that can no longer be read fails the instance, though the common properties
        // have already been set.
        if (ReadDevice(*o.function, facts) != 0) return false;
        const KindRow& kind = kKinds[mType];
        set("ControllerType", kind.controllerType);
        if (kind.otherControllerType) set("OtherControllerType", kind.otherControllerType);
        set("Mtu", std::uint32_t{facts.mtu});
        set("MACAddress", facts.mac);
        set("ProtocolSupported", kind.protocolSupported);
        if (kind.protocolDescription) set("ProtocolDescription", kind.protocolDescription);
        return true;
    }

private:
    // Returns 0 on success and nonzero on failure, like the device getters it calls. Ethernet
    // facts are copied here; the storage kinds use the shared readers.
    int ReadDevice(HxFunction& function, inventory::ControllerFacts& facts) {
        switch (mType) {
            case ETHERNET_CONTROLLER: {
                VyxAutoRefCountObjPtr<HxNdisDevice> l2;
                NDIS_R_INFO info;
                if (function.GetNdisDevice(l2) != 0 || l2.IsNull() || l2->GetNdisInfo(info) != 0) return 1;
                facts.mac = info.MacAddress;
                facts.mtu = info.Mtu;
                return 0;
            }
            case FCOE_CONTROLLER: {
                VyxAutoRefCountObjPtr<HxFCoEDevice> fcoe;
                if (function.GetFCoEDevice(fcoe) != 0 || fcoe.IsNull()) return 1;
                return inventory::ReadFCoEController(*fcoe, facts);
            }
            // Handles iSCSI: the caller has already turned away larger values, and the other two
            // kinds have their own cases.
            default: {
                VyxAutoRefCountObjPtr<HxISCSIDevice> iscsi;
                if (function.GetISCSIDevice(iscsi) != 0 || iscsi.IsNull()) return 1;
                return inventory::ReadISCSIController(*iscsi, facts);
            }
        }
    }

    // Fixed at creation; it selects both the device to read and the row of fixed values.
    ControllerType mType;
};

bool Enumerate(std::vector<VyxCIMClassInstance*>& out) {
    VyxHostRef host = inventory::Host();
    if (host)
        inventory::ForEachFunction(*host.get(), false, [&](HxPhysicalAdapter&, HxPhysicalPort&, HxFunction& function) {
            // An empty id means the function has no such device. A function with L2 and iSCSI but
            // no FCoE yields two controllers.
            const inventory::FunctionDevices d = inventory::DevicesOf(function);
            if (!d.l2.IsEmpty()) out.push_back(new VyxCIMPortController(d.l2.c_str(), ETHERNET_CONTROLLER));
            if (!d.fcoe.IsEmpty()) out.push_back(new VyxCIMPortController(d.fcoe.c_str(), FCOE_CONTROLLER));
            if (!d.iscsi.IsEmpty()) out.push_back(new VyxCIMPortController(d.iscsi.c_str(), ISCSI_CONTROLLER));
        });
    return true;
}

}  // namespace

INVENTORY_COLLECTION(QARN_PortController, Enumerate);

}  // namespace port_controller
