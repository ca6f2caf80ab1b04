// CIM_EndpointOfNetworkPipe: the initiator and target endpoints that terminate an iSCSI session,
// and the TCP endpoints on both sides of its connection.
#include "provider/cim/storage/storage_links.h"

namespace storage {
namespace endpoint_of_network_pipe {
namespace {

// Walks the session records and ties endpoints to two kinds of pipe: the iSCSI endpoints to the
// session, the TCP endpoints to its connection. Terminates makes one pair with its flag and the
// shared base-class table. The steps for a session run from the least to the most demanding, so a
// record with gaps still yields the pairs found before the gap.
FlaggedPair* Terminates(const char* endpointClass, const QarnString& endpoint, const char* pipeClass,
                        const QarnString& pipe) {
    static const std::vector<const char*> kSap{"CIM_ProtocolEndpoint", "CIM_ServiceAccessPoint"};
    static const inventory::BaseTable kBases{
        {"QARN_iSCSIInitiatorProtocolEndpoint", {"CIM_iSCSIProtocolEndpoint", "CIM_SCSIProtocolEndpoint"}},
        {"QARN_iSCSITargetProtocolEndpoint", {"CIM_iSCSIProtocolEndpoint", "CIM_SCSIProtocolEndpoint"}},
        {"QARN_iSCSIInitiatorProtocolEndpoint", kSap},
        {"QARN_iSCSITargetProtocolEndpoint", kSap},
        {"CIM_TCPProtocolEndpoint", kSap},
        {"QARN_iSCSISession", {"CIM_iSCSISession", "CIM_NetworkPipe"}},
        {"CIM_iSCSIConnection", {"CIM_NetworkPipe"}},
    };
    return new FlaggedPair("CIM_EndpointOfNetworkPipe", endpointClass, "Antecedent", endpoint.c_str(), pipeClass,
                           "Dependent", pipe.c_str(), kBases, "SourceOrSink", 4);
}

bool Enumerate(std::vector<VyxCIMClassInstance*>& out) {
    ForEachSessionRecord([&](HxISCSIDevice& device, HxISCSISession& session, const ISCSI_SESSION_R_INFO& r) {
        const QarnString sessionId(session.GetId());
        // Added before any check, so a session for which no connection key can be made still has
        // its initiator end.
        out.push_back(Terminates("QARN_iSCSIInitiatorProtocolEndpoint", InitiatorEndpointKey(device.GetId(), r.SessionId),
                                 "QARN_iSCSISession", sessionId));
        QarnString connection;
        // Ends the work for this session only. The target pair below is skipped as well, not just
        // the TCP pairs that use the key.
        if (!ConnectionKey(session, r, connection)) return;
        VyxAutoRefCountObjPtr<HxISCSITarget> target;
        // An unknown target costs only this pair; the TCP keys below come from the session record
        // and do not need the target object.
        if (FindTargetByName(r.TargetName.c_str(), target))
            out.push_back(Terminates("QARN_iSCSITargetProtocolEndpoint", TargetEndpointKey(target->GetId()),
                                     "QARN_iSCSISession", sessionId));
        // Initiator side first, then target side. A complete session therefore gives four pairs,
        // two on the session and two on the connection.
        for (const PORTAL_R_INFO* side : {&r.InitiatorPortal, &r.TargetPortal}) {
            QarnString tcp;
            // This leaves the whole callback, not just one turn of the loop: if the initiator
            // portal has no key, the target portal is not tried either.
            if (!TcpEndpointKey(*side, tcp)) return;
            out.push_back(Terminates("CIM_TCPProtocolEndpoint", tcp, "CIM_iSCSIConnection", connection));
        }
    });
    return true;
}

}  // namespace
}  // namespace endpoint_of_network_pipe

}  // namespace storage

INVENTORY_COLLECTION(CIM_EndpointOfNetworkPipe, storage::endpoint_of_network_pipe::Enumerate);
