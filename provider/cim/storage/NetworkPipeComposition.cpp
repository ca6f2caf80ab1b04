// CIM_NetworkPipeComposition: every iSCSI session with a usable connection and that connection.
#include "provider/cim/storage/storage_links.h"

namespace storage {
namespace network_pipe_composition {
namespace {

// Yields at most one pair per session, since ConnectionKey fills a single key. The session end is
// keyed by the session's own id, the connection end by that text, and AggregationSequence is 0 in
// each pair.
bool Enumerate(std::vector<VyxCIMClassInstance*>& out) {
    static const inventory::BaseTable kBases{{"QARN_iSCSISession", {"CIM_iSCSISession", "CIM_NetworkPipe"}},
                                             {"CIM_iSCSIConnection", {"CIM_NetworkPipe"}}};
    ForEachSessionRecord([&](HxISCSIDevice&, HxISCSISession& session, const ISCSI_SESSION_R_INFO& r) {
        QarnString connection;
        // A session for which ConnectionKey finds nothing is skipped, so no pair names an empty
        // PartComponent.
        if (ConnectionKey(session, r, connection))
            out.push_back(new FlaggedPair("CIM_NetworkPipeComposition", "QARN_iSCSISession", "GroupComponent",
                                          session.GetId(), "CIM_iSCSIConnection", "PartComponent", connection.c_str(),
                                          kBases, "AggregationSequence", 0));
    });
    return true;
}

}  // namespace
}  // namespace network_pipe_composition

}  // namespace storage

INVENTORY_COLLECTION(CIM_NetworkPipeComposition, storage::network_pipe_composition::Enumerate);
