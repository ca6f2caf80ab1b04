#pragma once
// What the storage associations share: the walk over the sessions of the maker's iSCSI devices
// with their records, the key strings of the endpoint and pipe classes they join, and a pair
// association that carries one fixed number besides its references.
#include <functional>

#include "provider/cim/storage/storage_view.h"

namespace storage {

using SessionVisit = std::function<void(HxISCSIDevice&, HxISCSISession&, const ISCSI_SESSION_R_INFO&)>;
// Every session of every iSCSI device of the maker's adapters whose record reads, sessions re-read
// before every count and fetch.
void ForEachSessionRecord(const SessionVisit& visit);

// "<device id>i<session number>": the initiator endpoint of a session.
QarnString InitiatorEndpointKey(const char* deviceId, std::uint64_t sessionNumber);
// "<target id>t": the target endpoint of a target.
QarnString TargetEndpointKey(const char* targetId);
// "<address>_<port>": a TCP endpoint; false when the address does not convert.
bool TcpEndpointKey(const PORTAL_R_INFO& portal, QarnString& out);
// The host target whose id is exactly this name; false when none.
bool FindTargetByName(const char* name, VyxAutoRefCountObjPtr<HxISCSITarget>& out);
// The connection key of the session's first connection; false when it has none usable.
bool ConnectionKey(HxISCSISession& session, const ISCSI_SESSION_R_INFO& record, QarnString& out);

// A two-ended association that also sets a fixed uint16 property when the list admits it.
class FlaggedPair : public inventory::PairAssociation {
public:
    FlaggedPair(const char* mofClass, const char* class1, const char* role1, const char* key1, const char* class2,
                const char* role2, const char* key2, const inventory::BaseTable& bases, const char* property,
                std::uint16_t value)
        : PairAssociation(mofClass, class1, role1, key1, class2, role2, key2, bases), mProperty(property),
          mValue(value) {}
    bool FillInstanceProperties(const char* ns, const char** props, CMPIInstance*& inst) override;

private:
    const char* mProperty;
    std::uint16_t mValue;
};

}  // namespace storage
