// CIM_IPProtocolEndpoint: one instance per address of the devices' initiator portals and of the
// known targets' portals; the collection keeps the last portal appended for an address.
#include "provider/cim/storage/storage_view.h"

namespace storage {
namespace ip_protocol_endpoint {
namespace {

// Initiator: in use, or not in use with the link up or down; then a target portal.
constexpr StatusRow kInUseUp{11, 5, 2, 2, 16, 1};
// Compared with the row above, a lost link changes the second value from 5 to 10 and the last two
// from 16 and 1 to 1 and 2. The first stays 11, because a session still uses the portal.
constexpr StatusRow kInUseDown{11, 10, 2, 2, 1, 2};
constexpr StatusRow kIdleUp{2, 5, 2, 4, 16, 1};
constexpr StatusRow kIdleDown{3, 10, 2, 3, 1, 2};
// Applied to every target portal that can be read; FillTarget looks at neither a link nor the
// sessions.
constexpr StatusRow kTarget{2, 5, 2, 2, 16, 1};

// Serves both kinds of portal. mbIsInitiator decides whether mstrDeviceID is the id of an iSCSI
// device or of a target, and so which of the two private helpers may use it.
class VyxCIMIPProtocolEndpoint : public ViewInstance {
public:
    VyxCIMIPProtocolEndpoint(const char* ownerId, const char* portalId, bool initiator)
        : ViewInstance("CIM_IPProtocolEndpoint", ""), mstrDeviceID(ownerId), mstrPortalID(portalId),
          mbIsInitiator(initiator) {
        // The key is the portal id up to its first underscore: P_7 gives P, and an id without an
        // underscore is used whole. Portals of different owners that agree in this part get the
        // same key.
        const int cut = mstrPortalID.Find("_", 0);
        mstrKey = cut < 0 ? mstrPortalID : mstrPortalID.Mid(0, cut);
        AddSystemKeys("Name");
    }

    bool FillInstanceProperties(const char*, const char** props, CMPIInstance*& inst) override {
        FillInstanceKeys(inst);
        SetTexts(inst, props, {"Caption", "Description", "ElementName", "InstanceID"}, mstrKey);
        Set(inst, props, "NameFormat", "IP Address");
        PORTAL_R_INFO portal;
        // The chosen helper both sets the status and fills the portal record, so the record may be
        // read only after it succeeds.
        if (mbIsInitiator ? !FillInitiator(inst, props, portal) : !FillTarget(inst, props, portal)) return false;
        // A zero IPv4 address marks an IPv6 portal. Just one of the two address properties is set,
        // and the type values below follow the same test.
        const bool v4 = portal.IPv4Address != 0;
        Set(inst, props, v4 ? "IPv4Address" : "IPv6Address", mstrKey);
        Set(inst, props, "AddressType", std::uint16_t{v4 ? std::uint16_t{1} : std::uint16_t{2}});
        Set(inst, props, "ProtocolIFType", std::uint16_t{v4 ? std::uint16_t{4096} : std::uint16_t{4097}});
        return true;
    }

private:
    bool FillInitiator(CMPIInstance* inst, const char** props, PORTAL_R_INFO& portal) {
        DeviceOwners o;
        VyxAutoRefCountObjPtr<HxPortal> p;
        FUNCTION_R_INFO function;
        // The portal is looked up by id inside its own device, so the device has to be found
        // first. Everything is read before the status is set.
        if (!FindISCSIDevice(mstrDeviceID.c_str(), o) || o.iscsi->GetPortal(mstrPortalID.c_str(), p) != 0 ||
            p.IsNull() || o.function->GetFunctionInfo(function) != 0 || p->GetPortalInfo(portal) != 0)
            return false;
        const bool up = function.LinkUp == 1;
        bool inUse = false;
        ForEachSession(*o.iscsi, [&](HxISCSISession& s) {
            ISCSI_SESSION_R_INFO r;
            // One match is enough: later sessions are still visited but no longer read. A session
            // whose record can't be read does not count as use.
            if (!inUse && s.GetISCSISessionInfo(r) == 0) inUse = r.InitiatorPortal.IPv4Address == portal.IPv4Address;
        });
        SetStatus(inst, props, inUse ? (up ? kInUseUp : kInUseDown) : (up ? kIdleUp : kIdleDown));
        return true;
    }

    bool FillTarget(CMPIInstance* inst, const char** props, PORTAL_R_INFO& portal) {
        VyxHostRef host = inventory::Host();
        VyxAutoRefCountObjPtr<HxISCSITarget> target;
        VyxAutoRefCountObjPtr<HxPortal> p;
        // Without a host no target can be reached and the fill fails. The portal id is resolved
        // within the target, so the order of these tests matters.
        if (!host || host.get()->GetISCSITarget(mstrDeviceID.c_str(), target, true) != 0 || target.IsNull() ||
            target->GetPortal(mstrPortalID.c_str(), p) != 0 || p.IsNull() || p->GetPortalInfo(portal) != 0)
            return false;
        SetStatus(inst, props, kTarget);
        return true;
    }

    QarnString mstrDeviceID;
    QarnString mstrPortalID;
    bool mbIsInitiator;
};

// Initiator portals are added before target portals. As the last one appended for an address is
// kept, a target portal replaces an initiator portal with the same key.
bool Enumerate(std::vector<VyxCIMClassInstance*>& out) {
    ForEachISCSIDevice([&](HxFunction&, HxISCSIDevice& device) {
        for (unsigned i = 0; i < device.GetPortalCount(); ++i) {
            VyxAutoRefCountObjPtr<HxPortal> p;
            if (device.GetPortal(static_cast<unsigned short>(i), p) == 0 && !p.IsNull())
                out.push_back(new VyxCIMIPProtocolEndpoint(device.GetId(), p->GetId(), true));
        }
    });
    VyxHostRef host = inventory::Host();
    // Without a host the initiator portals already collected are still returned.
    if (host)
        ForEachTarget(*host.get(), [&](HxISCSITarget& target) {
            for (unsigned j = 0; j < target.GetPortalsCount(); ++j) {
                VyxAutoRefCountObjPtr<HxPortal> p;
                if (target.GetPortal(static_cast<unsigned short>(j), p) == 0 && !p.IsNull())
                    out.push_back(new VyxCIMIPProtocolEndpoint(target.GetId(), p->GetId(), false));
            }
        });
    return true;
}

}  // namespace
}  // namespace ip_protocol_endpoint

}  // namespace storage

INVENTORY_COLLECTION(CIM_IPProtocolEndpoint, storage::ip_protocol_endpoint::Enumerate);
