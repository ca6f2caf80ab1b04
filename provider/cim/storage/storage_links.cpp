/*
 * Turns sessions, targets and portals of the storage model into the key strings that the
 * association classes join on, and finds objects behind such keys. Walks and lookups go through
 * the helpers of storage_view; a session whose record does not read is left out of the walk.
 * FlaggedPair lets its base fill the two references first and then adds one fixed number.
 */
#include "provider/cim/storage/storage_links.h"

#include <cinttypes>
#include <cstring>

namespace storage {

void ForEachSessionRecord(const SessionVisit& visit) {
    ForEachISCSIDevice([&](HxFunction&, HxISCSIDevice& device) {
        ForEachSession(device, [&](HxISCSISession& session) {
            ISCSI_SESSION_R_INFO r;
            if (session.GetISCSISessionInfo(r) == 0) visit(device, session, r);
        });
    });
}

QarnString InitiatorEndpointKey(const char* deviceId, std::uint64_t sessionNumber) {
    QarnString key;
    key.Format("%si%" PRIu64, deviceId, sessionNumber);
    return key;
}

QarnString TargetEndpointKey(const char* targetId) { return QarnString(targetId) + "t"; }

bool TcpEndpointKey(const PORTAL_R_INFO& portal, QarnString& out) {
    QarnString address;
    if (!AddressText(portal.IPv4Address, portal.IPv6Address, address)) return false;
    out.Format("%s_%d", address.c_str(), static_cast<int>(portal.Port));
    return true;
}

bool FindTargetByName(const char* name, VyxAutoRefCountObjPtr<HxISCSITarget>& out) {
    VyxHostRef host = inventory::Host();
    if (!host) return false;
    bool found = false;
    ForEachTarget(*host.get(), [&](HxISCSITarget& target) {
        // The walk has no early stop, so `found` keeps the first match and skips the rest.
        if (!found && std::strcmp(target.GetId(), name) == 0) {
            out = &target;
            found = true;
        }
    });
    return found;
}

bool ConnectionKey(HxISCSISession& session, const ISCSI_SESSION_R_INFO& record, QarnString& out) {
    VyxAutoRefCountObjPtr<HxISCSIConnection> connection;
    ISCSI_CONNECTION_R_INFO c;
    // The count in the record is tested before index 0 is fetched.
    if (record.CurrentConnections == 0 || session.GetConnection(0, connection) != 0 || connection.IsNull() ||
        connection->GetISCSIConnectionInfo(c) != 0)
        return false;
    // Eight bytes, highest first: id 0x1234 gives "0000000000001234".
    out = HexDigits(c.ConnectionId, 8);
    return true;
}

bool FlaggedPair::FillInstanceProperties(const char* ns, const char** props, CMPIInstance*& inst) {
    if (!VyxCIMAssociation::FillInstanceProperties(ns, props, inst)) return false;
    if (IsPropertyInFilter(mProperty, props)) VyxCmpiProviderUtil::SetInstanceProperty(inst, mProperty, mValue);
    return true;
}

}  // namespace storage
