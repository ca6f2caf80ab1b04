// CIM_BindsTo: the iSCSI stack's layering: an IP endpoint carries a TCP endpoint, which carries
// the initiator endpoint of a connected session or the target endpoint of a target's portal.
#include "provider/cim/storage/storage_links.h"

namespace storage {
namespace binds_to {
namespace {

// Builds Antecedent/Dependent pairs in two walks: session records give the initiator side, then
// the portals of each known target give the target side. A usable portal adds two pairs that share
// one TCP key, so a client can follow the IP endpoint to the TCP endpoint and on to the iSCSI
// endpoint. Binds makes one such pair and attaches the table of base classes, which every pair
// shares.
inventory::PairAssociation* Binds(const char* lowerClass, const QarnString& lower, const char* upperClass,
                                  const QarnString& upper) {
    // Both statics are built on the first call, and kSap has to come first because three rows of
    // kBases use it.
    static const std::vector<const char*> kSap{"CIM_ProtocolEndpoint", "CIM_ServiceAccessPoint"};
    static const inventory::BaseTable kBases{
        {"CIM_IPProtocolEndpoint", {"CIM_ProtocolEndpoint"}},
        {"QARN_iSCSITargetProtocolEndpoint", {"CIM_iSCSIProtocolEndpoint", "CIM_SCSIProtocolEndpoint"}},
        {"CIM_TCPProtocolEndpoint", kSap},
        {"QARN_iSCSIInitiatorProtocolEndpoint", kSap},
        {"QARN_iSCSITargetProtocolEndpoint", kSap},
    };
    return new inventory::PairAssociation("CIM_BindsTo", lowerClass, "Antecedent", lower.c_str(), upperClass,
                                          "Dependent", upper.c_str(), kBases);
}

bool Enumerate(std::vector<VyxCIMClassInstance*>& out) {
    ForEachSessionRecord([&](HxISCSIDevice& device, HxISCSISession&, const ISCSI_SESSION_R_INFO& r) {
        QarnString address, tcp;
        // A session without a connection adds nothing. Both texts are ready before the first push,
        // so the two pairs of a session are added together or not at all.
        if (r.CurrentConnections == 0 ||
            !AddressText(r.InitiatorPortal.IPv4Address, r.InitiatorPortal.IPv6Address, address) ||
            !TcpEndpointKey(r.InitiatorPortal, tcp))
            return;
        out.push_back(Binds("CIM_IPProtocolEndpoint", address, "CIM_TCPProtocolEndpoint", tcp));
        out.push_back(Binds("CIM_TCPProtocolEndpoint", tcp, "QARN_iSCSIInitiatorProtocolEndpoint",
                            InitiatorEndpointKey(device.GetId(), r.SessionId)));
    });
    VyxHostRef host = inventory::Host();
    // Without a host the target walk is skipped, but the pairs found from the sessions are still
    // returned.
    if (host)
        ForEachTarget(*host.get(), [&](HxISCSITarget& target) {
            for (unsigned p = 0; p < target.GetPortalsCount(); ++p) {
                VyxAutoRefCountObjPtr<HxPortal> portal;
                PORTAL_R_INFO r;
                QarnString address, tcp;
                // IsNull has to be tested before the portal is used. A portal that fails at any of
                // these steps is skipped alone, and the target's next portal is still tried.
                if (target.GetPortal(static_cast<unsigned short>(p), portal) != 0 || portal.IsNull() ||
                    portal->GetPortalInfo(r) != 0 || !AddressText(r.IPv4Address, r.IPv6Address, address) ||
                    !TcpEndpointKey(r, tcp))
                    continue;
                out.push_back(Binds("CIM_IPProtocolEndpoint", address, "CIM_TCPProtocolEndpoint", tcp));
                // The upper key depends on the target alone: a target with two usable portals
                // gives four pairs, two of which end at the same target endpoint.
                out.push_back(Binds("CIM_TCPProtocolEndpoint", tcp, "QARN_iSCSITargetProtocolEndpoint",
                                    TargetEndpointKey(target.GetId())));
            }
        });
    return true;
}

}  // namespace
}  // namespace binds_to

}  // namespace storage

INVENTORY_COLLECTION(CIM_BindsTo, storage::binds_to::Enumerate);
