// CIM_TCPProtocolEndpoint: the initiator end of every connected session ("<address>_<port>") and
// every portal of every known target (the portal's id).
#include "provider/cim/storage/storage_view.h"

namespace storage {
namespace tcp_protocol_endpoint {
namespace {

// Holds all it shows: filling reads nothing from the model and can't fail, so the name and port
// stay those found at enumeration.
class VyxCIMTCPProtocolEndpoint : public ViewInstance {
public:
    VyxCIMTCPProtocolEndpoint(const char* name, std::uint32_t port)
        : ViewInstance("CIM_TCPProtocolEndpoint", name), muPort(port) {
        AddSystemKeys("Name");
    }

    bool FillInstanceProperties(const char*, const char** props, CMPIInstance*& inst) override {
        FillInstanceKeys(inst);
        Set(inst, props, "NameFormat", "<IP Address>_<Port>");
        SetTexts(inst, props, {"Caption", "Description", "ElementName", "InstanceID"}, mstrKey);
        Set(inst, props, "PortNumber", muPort);
        Set(inst, props, "ProtocolIfType", std::uint16_t{4111});
        // The same status values for every endpoint; no connection state is consulted.
        SetStatus(inst, props, {2, 5, 2, 2, 16, 1});
        return true;
    }

private:
    std::uint32_t muPort;
};

// Gathers from two places: the sessions of each iSCSI device for the initiator ends, then the
// host's targets for the portals.
bool Enumerate(std::vector<VyxCIMClassInstance*>& out) {
    ForEachISCSIDevice([&](HxFunction&, HxISCSIDevice& device) {
        ForEachSession(device, [&](HxISCSISession& s) {
            ISCSI_SESSION_R_INFO r;
            QarnString address, name;
            // A session without a connection, or whose initiator portal gives no address text, has
            // no endpoint to name.
            if (s.GetISCSISessionInfo(r) != 0 || r.CurrentConnections == 0 ||
                !AddressText(r.InitiatorPortal.IPv4Address, r.InitiatorPortal.IPv6Address, address))
                return;
            // Port 50000 gives the address followed by "_50000". The cast matches the %d of the
            // format.
            name.Format("%s_%d", address.c_str(), static_cast<int>(r.InitiatorPortal.Port));
            out.push_back(new VyxCIMTCPProtocolEndpoint(name.c_str(), r.InitiatorPortal.Port));
        });
    });
    VyxHostRef host = inventory::Host();
    // Without a host the portals are left out, but the initiator endpoints already collected are
    // still returned with true.
    if (host)
        ForEachTarget(*host.get(), [&](HxISCSITarget& target) {
            for (unsigned j = 0; j < target.GetPortalsCount(); ++j) {
                VyxAutoRefCountObjPtr<HxPortal> p;
                PORTAL_R_INFO info;
                // A portal that can't be fetched or read is skipped, and the target's other
                // portals still follow.
                if (target.GetPortal(static_cast<unsigned short>(j), p) == 0 && !p.IsNull() && p->GetPortalInfo(info) == 0)
                    out.push_back(new VyxCIMTCPProtocolEndpoint(p->GetId(), info.Port));
            }
        });
    return true;
}

}  // namespace
}  // namespace tcp_protocol_endpoint

}  // namespace storage

INVENTORY_COLLECTION(CIM_TCPProtocolEndpoint, storage::tcp_protocol_endpoint::Enumerate);
