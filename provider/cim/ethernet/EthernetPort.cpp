// QARN_EthernetPort: every L2 device of every adapter, the maker's and others', with its link,
// speed, addresses and state read live at every fill.
#include "provider/core/support/QarnDebug.h"
#include "provider/cim/ethernet/ethernet_model.h"

namespace ethernet {
namespace ethernet_port {
namespace {

// Publishes one CIM instance per L2 device and works out its properties from the adapter on
// demand. Enumerate creates each instance with just a device id and a PortType.
// FillInstanceProperties later finds the device again by that id and reads the port, function and
// L2 records before it sets anything beyond the keys. No record is kept in the object, so a device
// that can no longer be found or read makes the fill fail instead of showing old values.
class VyxCIMEthernetPort : public inventory::DeviceInstance {
public:
    VyxCIMEthernetPort(const char* deviceId, PortType type) : DeviceInstance("QARN_EthernetPort", deviceId), mType(type) {}

    bool FillInstanceProperties(const char*, const char** props, CMPIInstance*& inst) override {
        FillInstanceKeys(inst);
        L2Owners o;
        PHYSICAL_PORT_R_INFO port;
        FUNCTION_R_INFO function;
        NDIS_R_INFO l2;
        // FindL2Device must come first because it fills o, and the chain stops at the first
        // failure, so the owners are dereferenced only after a successful lookup. On failure inst
        // already carries its keys but no other property.
        if (!FindL2Device(mstrDeviceID.c_str(), o) || o.port->GetPhyPortInfo(port) != 0 ||
            o.function->GetFunctionInfo(function) != 0 || o.l2->GetNdisInfo(l2) != 0)
            return false;
        const bool loaded = l2.DriverLoaded, linkUp = l2.LinkUp == 1;
        // A function in diagnostics is not operational even with its link up. With the driver
        // loaded it then gets EnabledState 6 and Availability 8, while Status stays "OK" and
        // LinkStatus 4, since those two follow linkUp alone.
        const bool operational = linkUp && !o.function->IsInDiag();
        auto set = [&](const char* name, const auto& value) {
            if (IsPropertyInFilter(name, props)) VyxCmpiProviderUtil::SetInstanceProperty(inst, name, value);
        };
        set("Caption", l2.Description);
        set("Description", l2.Title);
        int position = 0;
        const QarnString name = QarnString("EthernetPort ") + l2.Title.Tokenize(" ", position).c_str();
        set("ElementName", name);
        set("Name", name);
        set("EnabledState", std::uint16_t{!loaded ? std::uint16_t{3} : operational ? std::uint16_t{2} : std::uint16_t{6}});
        set("PortType", std::uint16_t{0});
        set("RequestedState", std::uint16_t{12});
        set("Availability", std::uint16_t{loaded && operational ? std::uint16_t{3} : std::uint16_t{8}});
        set("AdditionalAvailability", std::vector<std::uint16_t>{o.function->IsInDiag() ? std::uint16_t{5} : std::uint16_t{6}});
        // A port without link uses code 0 in place of port.LinkSpeed, so Speed and PortType do not
        // reflect a speed the record may still hold.
        const std::uint32_t code = linkUp ? port.LinkSpeed : 0;
        set("Speed", std::uint64_t{SpeedOfCode(code)});
        // Must stay after the plain PortType 0 above, which it replaces for media type 1; other
        // media keep 0.
        if (port.MediaType == 1) set("PortType", PortTypeOfCode(code));
        set("MaxSpeed", std::uint64_t{SpeedOfCode(l2.MaxSpeed)});
        set("LinkTechnology", std::uint16_t{2});
        set("PermanentAddress", function.PermanentMac);
        set("NetworkAddresses", std::vector<QarnString>{l2.MacAddress});
        set("Capabilities", std::vector<std::uint16_t>{0, 4, 5});
        set("EnabledCapabilities", std::vector<std::uint16_t>{0});
        set("Status", linkUp ? "OK" : "Error");
        set("LinkStatus", std::uint32_t{linkUp ? 4u : 5u});
        set("OtherIdentifyingInfo", std::vector<QarnString>{QarnString(port.PortNumber == function.FunctionNumber ? "0" : "1")});
        set("PortNumber", static_cast<std::uint16_t>(function.FunctionNumber));
        // Ports of any other type leave these three properties unset instead of reporting false or
        // empty values.
        if (mType == PORT_MAKER) {
            set("PulsaneIp", "");
            set("AutoSense", true);
            set("FullDuplex", port.Duplex == 2);
        }
        return true;
    }

    void PrintMemory(const char* indent) override {
        DeviceInstance::PrintMemory(indent);
        QarnDebug::Print(1, "%s%s.%s(%u) at address[%p - 0x%x].\r\n", indent, "VyxCIMEthernetPort", "mType",
                         static_cast<unsigned>(mType), static_cast<void*>(&mType), static_cast<unsigned>(sizeof mType));
    }

private:
    PortType mType;
};

bool Enumerate(std::vector<VyxCIMClassInstance*>& out) {
    ForEachL2Device([&](HxPhysicalAdapter&, HxFunction&, HxNdisDevice& l2, PortType type) {
        out.push_back(new VyxCIMEthernetPort(l2.GetId(), type));
    });
    return true;
}

}  // namespace
}  // namespace ethernet_port

}  // namespace ethernet

INVENTORY_COLLECTION(QARN_EthernetPort, ethernet::ethernet_port::Enumerate);
