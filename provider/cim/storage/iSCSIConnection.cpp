// CIM_iSCSIConnection: the connection of every connected session, keyed by its 64-bit id in hex.
#include "provider/cim/storage/storage_view.h"

namespace storage {
namespace iscsi_connection {
namespace {

// Reports connection 0 of a session as a CIM instance. Enumerate walks the devices and their
// sessions and creates an object where ReadOf succeeds, keeping the device id, the session id and
// a key made from the connection id. FillInstanceProperties later looks both ids up again through
// Read, so its values are those of the moment of the request, and a session gone since then makes
// it answer false. No model object is held between the two steps.
class VyxCIMiSCSIConnection : public ViewInstance {
public:
    VyxCIMiSCSIConnection(const char* deviceId, const char* sessionId, const char* key)
        : ViewInstance("CIM_iSCSIConnection", key), mstrDeviceID(deviceId), mstrSessionID(sessionId) {
        AddKey("InstanceID", mstrKey);
    }

    bool FillInstanceProperties(const char*, const char** props, CMPIInstance*& inst) override {
        FillInstanceKeys(inst);
        ISCSI_CONNECTION_R_INFO c;
        if (!Read(mstrDeviceID.c_str(), mstrSessionID.c_str(), c)) return false;
        SetTexts(inst, props, {"Caption", "Description", "ElementName", "Name"}, mstrKey);
        // The cast keeps the low 32 bits of the id, so 0x100000002 is shown as 2; the key is built
        // from the id without this cast.
        Set(inst, props, "ConnectionID", static_cast<std::uint32_t>(c.ConnectionId));
        // The braces make the compiler refuse a narrowing, so a record field that grew wider would
        // stop the build here rather than be cut silently.
        Set(inst, props, "MaxReceiveDataSegmentLength", std::uint32_t{c.MaxRecvDataSegmentLength});
        Set(inst, props, "MaxTransmitDataSegmentLength", std::uint32_t{c.MaxXmitDataSegmentLength});
        // Exactly 1 gives 3; 0 and any other value fall to 2. The data digest below follows the
        // same rule.
        Set(inst, props, "HeaderDigestMethod", std::uint16_t{c.HeaderDigest == 1 ? std::uint16_t{3} : std::uint16_t{2}});
        Set(inst, props, "DataDigestMethod", std::uint16_t{c.DataDigest == 1 ? std::uint16_t{3} : std::uint16_t{2}});
        Set(inst, props, "ReceivingMarkers", false);
        Set(inst, props, "SendingMarkers", false);
        Set(inst, props, "ActiveiSCSIVersion", c.ActiveVersion != 0);
        // This and MutualAuthentication come from one field: AuthMethod 0 gives 2 and false, 1
        // gives 4 and false, 2 gives 4 and true.
        Set(inst, props, "AuthenticationMethodUsed", std::uint16_t{c.AuthMethod == 0 ? std::uint16_t{2} : std::uint16_t{4}});
        Set(inst, props, "MutualAuthentication", c.AuthMethod == 2);
        Set(inst, props, "Directionality", std::uint16_t{2});
        Set(inst, props, "AggregationBehavior", std::uint16_t{2});
        // The states from here on are constants: this point is reached only after connection 0 was
        // read, so there is no disconnected case to choose.
        Set(inst, props, "EnabledState", std::uint16_t{2});
        Set(inst, props, "OperationalStatus", std::vector<std::uint16_t>{2});
        Set(inst, props, "Status", "OK");
        Set(inst, props, "HealthState", std::uint16_t{5});
        Set(inst, props, "CommunicationStatus", std::uint16_t{2});
        Set(inst, props, "OperatingStatus", std::uint16_t{16});
        Set(inst, props, "PrimaryStatus", std::uint16_t{1});
        return true;
    }

    // The connection record of a connected session; false when any step fails.
    static bool ReadOf(HxISCSISession& session, ISCSI_CONNECTION_R_INFO& out) {
        ISCSI_SESSION_R_INFO s;
        VyxAutoRefCountObjPtr<HxISCSIConnection> connection;
        // The count is tested before connection 0 is asked for, so a session without a connection
        // ends here and gets no instance.
        return session.GetISCSISessionInfo(s) == 0 && s.CurrentConnections != 0 &&
               session.GetConnection(0, connection) == 0 && !connection.IsNull() &&
               connection->GetISCSIConnectionInfo(out) == 0;
    }

private:
    static bool Read(const char* deviceId, const char* sessionId, ISCSI_CONNECTION_R_INFO& out) {
        DeviceOwners o;
        VyxAutoRefCountObjPtr<HxISCSISession> session;
        VyxAutoRefCountObjPtr<HxISCSIConnection> connection;
        // The order matters: FindISCSIDevice fills o, and o.iscsi is dereferenced only once that
        // has succeeded.
        return FindISCSIDevice(deviceId, o) && FindSession(*o.iscsi, sessionId, session) &&
               session->GetConnection(0, connection) == 0 && !connection.IsNull() &&
               connection->GetISCSIConnectionInfo(out) == 0;
    }

    QarnString mstrDeviceID;
    QarnString mstrSessionID;
};

bool Enumerate(std::vector<VyxCIMClassInstance*>& out) {
    ForEachISCSIDevice([&](HxFunction&, HxISCSIDevice& device) {
        ForEachSession(device, [&](HxISCSISession& s) {
            ISCSI_CONNECTION_R_INFO c;
            // The record is read here just for the id in the key; its other fields are dropped and
            // read afresh when the instance is filled.
            if (VyxCIMiSCSIConnection::ReadOf(s, c))
                out.push_back(new VyxCIMiSCSIConnection(device.GetId(), s.GetId(), HexDigits(c.ConnectionId, 8).c_str()));
        });
    });
    return true;
}

}  // namespace
}  // namespace iscsi_connection

}  // namespace storage

INVENTORY_COLLECTION(CIM_iSCSIConnection, storage::iscsi_connection::Enumerate);
