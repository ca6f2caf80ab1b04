// QARN_iSCSISession: every open-iscsi session of every iSCSI device, keyed by its number.
#include "provider/cim/storage/iSCSISession.h"

namespace storage {

namespace iscsi_session {
namespace {
// Describes a session by its negotiated parameters and its state. Enumerate stores just the device
// and session ids, without reading the session record. FillInstanceProperties finds the session
// through them and takes all its varying values from one reading of the record, the connection
// count deciding between the two status rows.
constexpr StatusRow kConnected{2, 5, 2, 2, 16, 1};
constexpr StatusRow kDisconnected{3, 10, 6, 3, 1, 2};
}  // namespace
}  // namespace iscsi_session

// The session id is itself the key, so no second copy is kept; filling passes mstrKey to
// FindSession.
VyxCIMiSCSISession::VyxCIMiSCSISession(const char* deviceId, const char* sessionId)
    : ViewInstance("QARN_iSCSISession", sessionId), mstrDeviceID(deviceId) {
    AddKey("InstanceID", mstrKey);
}

bool VyxCIMiSCSISession::FillInstanceProperties(const char*, const char** props, CMPIInstance*& inst) {
    FillInstanceKeys(inst);
    DeviceOwners o;
    VyxAutoRefCountObjPtr<HxISCSISession> session;
    ISCSI_SESSION_R_INFO r;
    // The tests run in the order of the lookup: device, session, record. A failure at any of them
    // returns false with just the keys filled in.
    if (!FindISCSIDevice(mstrDeviceID.c_str(), o) || !FindSession(*o.iscsi, mstrKey.c_str(), session) ||
        session->GetISCSISessionInfo(r) != 0)
        return false;
    // One flag from one reading drives both the row and the Status text, so they agree with the
    // CurrentConnections value reported below.
    const bool connected = r.CurrentConnections != 0;
    SetTexts(inst, props, {"Caption", "Description", "ElementName"}, mstrKey);
    Set(inst, props, "SessionType", std::uint16_t{3});
    Set(inst, props, "Name", mstrKey);
    Set(inst, props, "TSIH", std::uint32_t{r.TSIH});
    Set(inst, props, "CurrentConnections", std::uint32_t{r.CurrentConnections});
    Set(inst, props, "InitialR2T", r.InitialR2T);
    Set(inst, props, "ImmediateData", r.ImmediateData);
    Set(inst, props, "MaxOutstandingR2T", std::uint32_t{r.MaxOutstandingR2T});
    Set(inst, props, "MaxUnsolicitedFirstDataBurstLength", std::uint32_t{r.FirstBurstLength});
    Set(inst, props, "MaxDataBurstLength", std::uint32_t{r.MaxBurstLength});
    Set(inst, props, "DataSequenceInOrder", r.DataSequenceInOrder);
    Set(inst, props, "DataPDUInOrder", r.DataPDUInOrder);
    Set(inst, props, "ErrorRecoveryLevel", std::uint8_t{r.ErrorRecoveryLevel});
    // A constant, not a value of the record; the settings class reports the device's own
    // MaxConnections under the same property name.
    Set(inst, props, "MaxConnectionsPerSession", std::uint32_t{1});
    Set(inst, props, "DefaultTimeToWait", std::uint32_t{r.DefaultTimeToWait});
    Set(inst, props, "DefaultTimeToRetain", std::uint32_t{r.DefaultTimeToRetain});
    Set(inst, props, "AggregationBehavior", std::uint16_t{2});
    const StatusRow& row = connected ? iscsi_session::kConnected : iscsi_session::kDisconnected;
    Set(inst, props, "EnabledState", row.enabled);
    // OperationalStatus is an array property, hence the vector of one element.
    Set(inst, props, "OperationalStatus", std::vector<std::uint16_t>{row.operational});
    // This text is not part of the row, so a change to the rows' meaning has to be repeated here.
    Set(inst, props, "Status", connected ? "OK" : "Degraded");
    Set(inst, props, "HealthState", row.health);
    Set(inst, props, "CommunicationStatus", row.communication);
    Set(inst, props, "OperatingStatus", row.operating);
    Set(inst, props, "PrimaryStatus", row.primary);
    Set(inst, props, "SCSIBusNumber", std::uint32_t{r.ScsiBus});
    Set(inst, props, "SCSITargetNumber", std::uint32_t{r.ScsiTarget});
    return true;
}

namespace iscsi_session {
namespace {

bool Enumerate(std::vector<VyxCIMClassInstance*>& out) {
    ForEachISCSIDevice([&](HxFunction&, HxISCSIDevice& device) {
        // A session without a connection is listed too and shows the disconnected row, unlike in
        // the connection class, which leaves it out.
        ForEachSession(device, [&](HxISCSISession& s) { out.push_back(new VyxCIMiSCSISession(device.GetId(), s.GetId())); });
    });
    return true;
}

}  // namespace
}  // namespace iscsi_session

}  // namespace storage

INVENTORY_COLLECTION(QARN_iSCSISession, storage::iscsi_session::Enumerate);
