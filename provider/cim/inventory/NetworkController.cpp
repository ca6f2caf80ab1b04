// QARN_NetworkController: one per PCI function of the maker's adapters, with its PCI location,
// identification, interrupt and memory range.
#include "provider/cim/inventory/inventory_model.h"

namespace network_controller {
namespace {

// Publishes a network controller instance for each function the walk delivers. Enumerate stores
// only the function id as the key; the details are read afresh from the adapter, port and function
// when properties are asked for. A single unreadable record therefore fails that one instance and
// not the enumeration.
class VyxCIMNetworkController : public inventory::DeviceInstance {
public:
    explicit VyxCIMNetworkController(const char* functionId) : DeviceInstance("QARN_NetworkController", functionId) {}

    // StatusInfo follows the driver (3 when loaded, else 4), while Status follows the link: a
    // LinkUp value other than 1 reads as Error, even with the driver loaded.
    bool FillInstanceProperties(const char*, const char** props, CMPIInstance*& inst) override {
        FillInstanceKeys(inst);
        Owners o;
        PHYSICAL_ADAPTER_R_INFO adapter;
        PHYSICAL_PORT_R_INFO port;
        FUNCTION_R_INFO function;
        // FindOwners has to come first, because the later calls use the pointers it fills in. The
        // keys are already set when this fails.
        if (!FindOwners(o) || o.adapter->GetPhyAdapterInfo(adapter) != 0 || o.port->GetPhyPortInfo(port) != 0 ||
            o.function->GetFunctionInfo(function) != 0)
            return false;
        // Passes the value on with its own type, so the casts at the calls decide which integer
        // width the setter sees.
        auto set = [&](const char* name, const auto& value) {
            if (IsPropertyInFilter(name, props)) VyxCmpiProviderUtil::SetInstanceProperty(inst, name, value);
        };
        SetNames(inst, props, function);
        set("BusNumber", static_cast<std::uint8_t>(port.BusNumber));
        set("DeviceNumber", static_cast<std::uint8_t>(port.DeviceNumber));
        set("FunctionNumber", static_cast<std::uint8_t>(function.FunctionNumber));
        set("SystemVendorID", adapter.VendorId);
        set("SystemDeviceID", adapter.DeviceId);
        set("SubsystemVendorID", static_cast<std::uint16_t>(adapter.SubsystemVendorId));
        set("SubsystemID", static_cast<std::uint16_t>(adapter.SubsystemId));
        set("StatusInfo", std::uint16_t{function.DriverLoaded ? std::uint16_t{3} : std::uint16_t{4}});
        set("Status", function.LinkUp == 1 ? "OK" : "Error");
        set("InterruptRequest", function.Irq);
        set("MsiVersion", function.MsiData);
        set("MemoryAddress", function.MemoryRange);
        return true;
    }
};

bool Enumerate(std::vector<VyxCIMClassInstance*>& out) {
    VyxHostRef host = inventory::Host();
    if (host)
        inventory::ForEachFunction(*host.get(), true, [&](HxPhysicalAdapter&, HxPhysicalPort&, HxFunction& function) {
            out.push_back(new VyxCIMNetworkController(function.GetId()));
        });
    return true;
}

}  // namespace

INVENTORY_COLLECTION(QARN_NetworkController, Enumerate);

}  // namespace network_controller
