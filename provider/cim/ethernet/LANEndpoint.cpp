// CIM_LANEndpoint: the Ethernet access point of every L2 device, one to one with QARN_EthernetPort
// and named by the same device id.
#include "provider/core/support/QarnDebug.h"
#include "provider/cim/ethernet/ethernet_model.h"
#include "provider/cim/storage/storage_view.h"

namespace ethernet {
namespace lan_endpoint {
namespace {

// Publishes a LAN endpoint for each L2 device, with the device id itself as the instance key.
// Because mstrKey is that plain id, the fill hands it straight to FindL2Device and needs no
// separate id field. Enumerate only creates the objects; descriptions, MAC address and states come
// from the L2 record read at each fill. A failed lookup or read ends the fill with just the keys
// set.
class VyxCIMLANEndpoint : public storage::ViewInstance {
public:
    VyxCIMLANEndpoint(const char* deviceId, PortType type) : ViewInstance("CIM_LANEndpoint", deviceId), m_ePortType(type) {
        AddSystemKeys("Name");
    }

    bool FillInstanceProperties(const char*, const char** props, CMPIInstance*& inst) override {
        FillInstanceKeys(inst);
        L2Owners o;
        NDIS_R_INFO l2;
        if (!FindL2Device(mstrKey.c_str(), o) || o.l2->GetNdisInfo(l2) != 0) return false;
        QarnString element;
        // Joins class name and device id, so id "X7" gives "CIM_LANEndpoint_X7"; the Name key
        // stays the bare id.
        element.Format("%s_%s", mClassName, mstrKey.c_str());
        Set(inst, props, "Caption", l2.Description);
        Set(inst, props, "Description", l2.Title);
        Set(inst, props, "ElementName", element);
        Set(inst, props, "NameFormat", "The Name property consists of the device ID of the corresponding adapter.");
        // Follows the driver alone, not the link: a loaded driver with its link down gives
        // EnabledState 2 together with Status "Error".
        Set(inst, props, "EnabledState", std::uint16_t{l2.DriverLoaded ? std::uint16_t{2} : std::uint16_t{3}});
        Set(inst, props, "RequestedState", std::uint16_t{12});
        Set(inst, props, "ProtocolIFType", std::uint16_t{6});
        Set(inst, props, "LANType", std::uint16_t{2});
        Set(inst, props, "MACAddress", l2.MacAddress);
        // Only the value 1 counts as link up; any other value of LinkUp is reported as "Error".
        Set(inst, props, "Status", l2.LinkUp == 1 ? "OK" : "Error");
        return true;
    }

    void PrintMemory(const char* indent) override {
        ViewInstance::PrintMemory(indent);
        QarnDebug::Print(1, "%s%s.%s(%u) at address[%p - 0x%x].", indent, "VyxCIMLANEndpoint", "m_uTeamId", m_uTeamId,
                         static_cast<void*>(&m_uTeamId), static_cast<unsigned>(sizeof m_uTeamId));
        QarnDebug::Print(1, "%s%s.%s(%u) at address[%p - 0x%x].\r\n", indent, "VyxCIMLANEndpoint", "m_ePortType",
                         static_cast<unsigned>(m_ePortType), static_cast<void*>(&m_ePortType),
                         static_cast<unsigned>(sizeof m_ePortType));
    }

private:
    unsigned m_uTeamId = 0;
    PortType m_ePortType;
};

bool Enumerate(std::vector<VyxCIMClassInstance*>& out) {
    ForEachL2Device([&](HxPhysicalAdapter&, HxFunction&, HxNdisDevice& l2, PortType type) {
        out.push_back(new VyxCIMLANEndpoint(l2.GetId(), type));
    });
    return true;
}

}  // namespace
}  // namespace lan_endpoint

}  // namespace ethernet

INVENTORY_COLLECTION(CIM_LANEndpoint, ethernet::lan_endpoint::Enumerate);
