// QARN_FCPort: every VN port of the maker's FCoE devices, the physical N_Port and its NPIV ports,
// as a Fibre Channel port with its names, FC id, fabric and FCF data and state.
#include "provider/cim/storage/storage_view.h"

namespace storage {
namespace fc_port {
namespace {

// Communication, operating, enabled and detailed status by driver and link (0xFFFF: not set).
struct FCStateRow {
    std::uint16_t communication, operating, enabled, detailed;
};
constexpr FCStateRow kNotLoaded{1, 1, 3, 0};
constexpr FCStateRow kLinkDown{0, 0, 6, 5};
// With the driver loaded and the link up, a port reports communication 2, operating 16 and enabled
// 2, and DetailedStatus stays unset.
constexpr FCStateRow kRunning{2, 16, 2, 0xFFFF};

// The priority of the port's FCoE application entry (EtherType 0x8906) on the 10 Gbit/s family.
bool FCoEPriority(HxPhysicalAdapter& adapter, HxPhysicalPort& port, std::uint32_t& out) {
    PHYSICAL_PORT_DCBX_INFO dcbx;
    // The adapter family is tested first, so other adapters are never asked for DCBX data, and a
    // record not marked valid counts as no answer.
    if (adapter.NicType() != 5 || port.GetPhyPortDCBXInfo(dcbx) != 0 || !dcbx.Valid) return false;
    for (const PRIORITY_APP_ENTRY& e : dcbx.local_priority_app)
        if (e.valid != 0 && e.traffic_type == 0 && e.app_id == 0x8906) {
            // The first matching entry wins. On a false return out is left as it was, so the
            // caller has to test the result.
            out = e.priority;
            return true;
        }
    return false;
}

// Holds no port data beyond the id; each fill finds the port again and reads its records afresh.
class VyxCIMFCPort : public inventory::DeviceInstance {
public:
    explicit VyxCIMFCPort(const char* portId) : DeviceInstance("QARN_FCPort", portId) {}

    bool FillInstanceProperties(const char*, const char** props, CMPIInstance*& inst) override {
        FillInstanceKeys(inst);
        DeviceOwners o;
        VyxAutoRefCountObjPtr<HxVNPort> vnPort;
        PHYSICAL_PORT_R_INFO port;
        FUNCTION_R_INFO function;
        FCOE_R_INFO fcoe;
        FCOE_GENERAL_CFG_INFO config;
        VNPORT_R_INFO vn;
        // FindVNPort has to come first because it supplies the owners that the later tests use.
        // All records are read before any property other than the keys is set, so a port that has
        // gone or a failed read returns false without half-filled data.
        if (!FindVNPort(mstrDeviceID.c_str(), o, vnPort) || o.port->GetPhyPortInfo(port) != 0 ||
            o.function->GetFunctionInfo(function) != 0 || o.fcoe->GetFCoEInfo(fcoe) != 0 ||
            o.fcoe->GetGeneralCfgInfo(config) != 0 || vnPort->GetVNPortInfo(vn) != 0)
            return false;
        const bool loaded = fcoe.DriverLoaded != 0, up = function.LinkUp == 1, isVirtual = vn.PortType == 1;
        // The driver outranks the link: with the driver not loaded, kNotLoaded applies even if the
        // link is up. HealthState further down follows the link alone, so in that case it is 5
        // while OperationalStatus is 1.
        const FCStateRow& state = !loaded ? kNotLoaded : up ? kRunning : kLinkDown;
        const QarnString wwpn = WwnText(vn.Wwpn), wwnn = WwnText(vn.Wwnn), fcid = FcidText(vn.PortFCID);
        // Only a virtual port takes its fabric name from the record; this text feeds both the
        // identity list and the FabricName property.
        const QarnString fabric = isVirtual ? WwnText(vn.FabricName) : QarnString("");
        std::vector<QarnString> descriptions, identities;
        // The two lists run in parallel, entry n of one naming entry n of the other, so each
        // addition has to go to both. A virtual port ends up with four entries, FabricWWN first,
        // and the physical port with three. The comma keeps both additions under the one
        // condition.
        if (isVirtual) descriptions.emplace_back("FabricWWN"), identities.push_back(fabric);
        for (const auto& [what, text] : {std::pair<const char*, const QarnString*>{"WWPN", &wwpn}, {"WWNN", &wwnn},
                                         {"FCId", &fcid}})
            descriptions.emplace_back(what), identities.push_back(*text);
        auto set = [&](const char* name, const auto& value) {
            if (IsPropertyInFilter(name, props)) VyxCmpiProviderUtil::SetInstanceProperty(inst, name, value);
        };
        // Raw byte arrays need their length passed along, which the generic helper above can't do.
        auto bytes = [&](const char* name, const std::uint8_t* data, unsigned size) {
            if (IsPropertyInFilter(name, props)) VyxCmpiProviderUtil::SetInstanceProperty(inst, name, data, size);
        };
        set("Caption", fcoe.Description);
        set("Description", fcoe.Title);
        for (const char* name : {"ElementName", "Name", "InstanceID"}) set(name, mstrDeviceID);
        set("OperationalStatus", std::vector<std::uint16_t>{loaded && up ? std::uint16_t{2} : std::uint16_t{1}});
        set("HealthState", std::uint16_t{up ? std::uint16_t{5} : std::uint16_t{0}});
        set("CommunicationStatus", state.communication);
        set("OperatingStatus", state.operating);
        set("EnabledState", state.enabled);
        // 0 is a real detailed status, used by kNotLoaded, so the mark for leaving the property
        // out has to be a different value.
        if (state.detailed != 0xFFFF) set("DetailedStatus", state.detailed);
        set("UsageRestriction", std::uint16_t{4});
        set("PortType", std::uint16_t{10});
        set("PortNumber", std::uint16_t{0});
        set("LinkTechnology", std::uint16_t{2});
        set("OtherIdentifyingInfo", identities);
        set("IdentifyingDescriptions", descriptions);
        set("PermanentAddress", wwpn);
        set("NetworkAddress", fcid);
        set("FullDuplex", port.Duplex == 2);
        set("AutoSense", true);
        set("SupportedMaximumTransmissionUnit", std::uint64_t{fcoe.MTU});
        set("ActiveMaximumTransmissionUnit", std::uint64_t{fcoe.MTU});
        for (const char* name : {"SupportedCOS", "ActiveCOS"}) set(name, std::vector<std::uint16_t>{3});
        for (const char* name : {"SupportedFC4Types", "ActiveFC4Types"}) set(name, std::vector<std::uint16_t>{8});
        set("PortAvailability", std::uint16_t{2});
        set("IsVirtualPort", isVirtual);
        set("LinkDownTimeout", std::uint64_t{config.LinkDownTimeout});
        set("PortDownTimeout", std::uint64_t{config.PortDownTimeout});
        bytes("Tag", vn.NPIVTag, sizeof vn.NPIVTag);
        // The same bytes appear as text in PermanentAddress; both come from one record, so they
        // agree within a fill.
        bytes("WWPN", vn.Wwpn, sizeof vn.Wwpn);
        bytes("WWNN", vn.Wwnn, sizeof vn.Wwnn);
        bytes("FCFNodeWWN", vn.FCFNodeWWN, sizeof vn.FCFNodeWWN);
        bytes("FCFPortWWN", vn.FCFPortWWN, sizeof vn.FCFPortWWN);
        // The property stays unset on a physical port, which lets a client tell it from a virtual
        // port with a parent.
        if (isVirtual) bytes("ParentWWPN", vn.ParentWwpn, sizeof vn.ParentWwpn);
        set("Speed", std::uint64_t{vn.Speed});
        std::uint32_t priority = 0;
        // Set only when an entry was found. A priority of 0 is therefore a real one, and an unset
        // property means that no usable entry exists.
        if (FCoEPriority(*o.adapter, *o.port, priority)) set("PriorityClass", priority);
        set("PortFCId", fcid);
        set("FabricName", fabric);
        set("FCMAP", FcidText(vn.FCMap));
        set("LkaTov", std::uint32_t{vn.LinkKeepaliveInterval});
        set("FabricPriority", std::uint32_t{vn.FabricPriority});
        set("FcfMacAddress", WwnText(vn.FCFMacAddress, 6));
        return true;
    }
};

bool Enumerate(std::vector<VyxCIMClassInstance*>& out) {
    // Only the id is taken here. A port whose records can't be read is still listed, and the
    // failure shows when its properties are filled.
    ForEachVNPort([&](HxFunction&, HxVNPort& port) { out.push_back(new VyxCIMFCPort(port.GetId())); });
    return true;
}

}  // namespace
}  // namespace fc_port

}  // namespace storage

INVENTORY_COLLECTION(QARN_FCPort, storage::fc_port::Enumerate);
