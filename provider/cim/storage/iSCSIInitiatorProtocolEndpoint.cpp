// QARN_iSCSIInitiatorProtocolEndpoint: the initiator end of every session of every iSCSI device,
// named by the device id, the letter i and the session number.
#include <cinttypes>

#include "provider/cim/storage/storage_view.h"

namespace storage {
namespace iscsi_initiator_protocol_endpoint {
namespace {

// Shows a session's initiator side as a protocol endpoint. Enumerate reads the session record for
// its number, from which the constructor forms the name and the identifier. Filling sets the fixed
// properties first, then finds the session again by its text id to choose between the two status
// rows.
constexpr StatusRow kConnected{2, 5, 2, 2, 16, 1};
// Both rows hold the same values as those in iSCSISession.cpp, so a session and its initiator
// endpoint report the same state; a change to one pair belongs in the other too.
constexpr StatusRow kDisconnected{3, 10, 6, 3, 1, 2};

class VyxCIMiSCSIInitiatorProtocolEndpoint : public ViewInstance {
public:
    VyxCIMiSCSIInitiatorProtocolEndpoint(const char* deviceId, const char* sessionId, std::uint64_t number)
        : ViewInstance("QARN_iSCSIInitiatorProtocolEndpoint", ""), mstrDeviceID(deviceId), mstrSessionID(sessionId) {
        // The base gets an empty key because the name is composed here: device D and number 5 give
        // "Di5".
        mstrKey.Format("%si%" PRIu64, deviceId, number);
        mstrIdentifier = HexDigits(number, 6);
        AddSystemKeys("Name");
    }

    bool FillInstanceProperties(const char*, const char** props, CMPIInstance*& inst) override {
        FillInstanceKeys(inst);
        Set(inst, props, "NameFormat", "<iSCSI node name>i<ISID>");
        SetTexts(inst, props, {"Caption", "Description", "ElementName", "InstanceID"}, mstrKey);
        Set(inst, props, "Identifier", mstrIdentifier);
        // Role is 2 here and 3 in the target endpoint class, while the two values below are the
        // same in both.
        Set(inst, props, "Role", std::uint16_t{2});
        Set(inst, props, "ConnectionType", std::uint16_t{7});
        Set(inst, props, "ProtocolIfType", std::uint16_t{4111});
        DeviceOwners o;
        VyxAutoRefCountObjPtr<HxISCSISession> session;
        ISCSI_SESSION_R_INFO r;
        // A session that has gone ends the call with false, although the keys and the properties
        // above are already set on inst.
        if (!FindISCSIDevice(mstrDeviceID.c_str(), o) || !FindSession(*o.iscsi, mstrSessionID.c_str(), session) ||
            session->GetISCSISessionInfo(r) != 0)
            return false;
        SetStatus(inst, props, r.CurrentConnections != 0 ? kConnected : kDisconnected);
        return true;
    }

private:
    QarnString mstrDeviceID;
    // The lookup uses this text id; the session number serves the name and the identifier alone.
    QarnString mstrSessionID;
    QarnString mstrIdentifier;
};

bool Enumerate(std::vector<VyxCIMClassInstance*>& out) {
    ForEachISCSIDevice([&](HxFunction&, HxISCSIDevice& device) {
        ForEachSession(device, [&](HxISCSISession& s) {
            ISCSI_SESSION_R_INFO r;
            // The number is part of the name, so a session whose record cannot be read gets no
            // endpoint.
            if (s.GetISCSISessionInfo(r) == 0)
                out.push_back(new VyxCIMiSCSIInitiatorProtocolEndpoint(device.GetId(), s.GetId(), r.SessionId));
        });
    });
    return true;
}

}  // namespace
}  // namespace iscsi_initiator_protocol_endpoint

}  // namespace storage

INVENTORY_COLLECTION(QARN_iSCSIInitiatorProtocolEndpoint, storage::iscsi_initiator_protocol_endpoint::Enumerate);
