// 61: a target's portals and LUNs; 58: a device's sessions with their negotiated values and
// connection. Each rebuilds the model's lists once and then reads the objects of that rebuild,
// held, so another request rebuilding the same lists never frees what is being read.
#include <cstring>

#include "provider/core/support/QarnCallReading.h"
#include "provider/model/adapter/HxHost.h"
#include "provider/core/support/QarnIpAddr.h"
#include "provider/serviceapi/structs/iscsi_record_nodes.h"
#include "provider/serviceapi/framework/object_model.h"
#include "provider/serviceapi/requests/record_requests.h"
#include "provider/serviceapi/framework/request_document.h"
#include "provider/serviceapi/requests/storage_requests.h"

namespace {

constexpr std::uint32_t kInvalidLunType = 10;

// The iSCSI form always says version 1 and valid; a LUN the model could not read goes out with
// its unit number, the invalid type and an unknown capacity. Either names the program its values
// were read without, if one was missing.
XML_LUN_R_INFO ToLunRecord(const LUN_R_INFO& lun) {
    XML_LUN_R_INFO r;
    if (lun.valid) {
        static_cast<LUN_R_INFO&>(r) = lun;
    } else {
        r.SCSIUnitNumber = lun.SCSIUnitNumber;
        r.DeviceType = kInvalidLunType;
        r.Capacity = ~0ull;
        r.MissingProgram = lun.MissingProgram;
    }
    r.version = 1;
    r.valid = 1;
    return r;
}

QarnStringT<char> AddressText(const XML_ISCSI_PORTAL& portal) {
    QarnStringT<char> text;
    if (portal.IsIpV4)
        IPv4NumToStr(portal.IpV4Address, text);
    else
        IPv6NumToStr(portal.IpV6Address, text);
    return text;
}

}  // namespace

// ---- 61 ----------------------------------------------------------------------------------------

int XMLGetiSCSITargetPortalAndLunsImp::ParseInputXML(const char* document) {
    RequestDocument doc;
    if (int rc = doc.Parse(document, "GetiSCSITargetPortalAndLuns_INPUT")) return rc;
    if (const char* id = doc.Text("TargetId")) mTargetId = id;
    return RR_Success;
}

int XMLGetiSCSITargetPortalAndLunsImp::ExecuteMethod() {
    mPortals.clear();
    mLuns.clear();
    VyxAutoRefCountObjPtr<HxHost> host = GetHxHost();
    if (host.IsNull()) return RR_ObjectMissing;
    // The request reads open-iscsi's state once, its refresh included: each device listed every
    // session again, at its refresh and for the target's LUNs.
    qarn_call_reading::Scope reading;
    host->refreshISCSITargets(true);
    host->refreshISCSIDevice();
    VyxAutoRefCountObjPtr<HxISCSITarget> target;
    if (host->GetISCSITarget(mTargetId.c_str(), target, true) != 0 || target.IsNull()) return RR_ObjectMissing;
    std::vector<XML_ISCSI_PORTAL> portals;
    for (unsigned i = 0, n = target->GetPortalsCount(); i < n && i <= 0xFFFF; ++i) {
        VyxAutoRefCountObjPtr<HxPortal> portal;
        PORTAL_R_INFO info;
        if (target->GetPortal(static_cast<unsigned short>(i), portal) != 0 || portal.IsNull() ||
            portal->GetPortalInfo(info) != 0)
            return RR_ObjectMissing;
        portals.push_back(ToPortalRecord(info));
    }
    // The LUNs of one rescan, all held before any is read.
    std::vector<VyxAutoRefCountObjPtr<HxISCSILun>> held;
    for (unsigned i = 0, n = target->GetISCSILunCount(); i < n && i <= 0xFFFF; ++i) {
        VyxAutoRefCountObjPtr<HxISCSILun> lun;
        if (target->GetLun(static_cast<unsigned short>(i), lun) != 0 || lun.IsNull()) return RR_ObjectMissing;
        held.push_back(lun);
    }
    std::vector<XML_LUN_R_INFO> luns;
    for (const auto& lun : held) {
        LUN_R_INFO info;
        if (lun->GetISCSILunInfo(info) != 0) return RR_ObjectMissing;
        luns.push_back(ToLunRecord(info));
    }
    mPortals = std::move(portals);
    mLuns = std::move(luns);
    return RR_Success;
}

int XMLGetiSCSITargetPortalAndLunsImp::ConstructOutputXML(QarnStringT<char>& response) {
    return WriteResponse("GetiSCSITargetPortalAndLuns", response, [&](xmlTextWriter* w) {
        const int rc = WriteWrappedRecords(w, "IScsiPortals", mPortals, AddHxPortalNode);
        return rc ? rc : WriteWrappedRecords(w, "IScsiLuns", mLuns, AddHxLunInfoNode);
    });
}

// ---- 58 ----------------------------------------------------------------------------------------

int XMLGetSessionsOnIScsiDeviceImp::ParseInputXML(const char* document) {
    RequestDocument doc;
    if (int rc = doc.Parse(document, "GetSessionsOnIScsiDevice_INPUT")) return rc;
    doc.ReadBase64("PnpId", mPhyPnpId);
    return RR_Success;
}

int XMLGetSessionsOnIScsiDeviceImp::ExecuteMethod() {
    mSessions.clear();
    VyxAutoRefCountObjPtr<HxISCSIDevice> device;
    if (int rc = ResolveISCSIDevice(mPhyPnpId, device)) return rc;
    std::vector<VyxAutoRefCountObjPtr<HxISCSISession>> sessions;
    if (device->GetSessions(sessions, true) != 0) sessions.clear();
    std::vector<XML_ISCSI_SESSION_INFO> records;
    for (const auto& session : sessions) {
        VyxAutoRefCountObjPtr<HxISCSIConnection> connection;
        ISCSI_SESSION_R_INFO s;
        ISCSI_CONNECTION_R_INFO c;
        // A session without a usable connection or readable values is left out.
        if (session->GetConnection(0, connection) != 0 || connection.IsNull() || session->GetISCSISessionInfo(s) != 0 ||
            connection->GetISCSIConnectionInfo(c) != 0)
            continue;
        XML_ISCSI_SESSION_INFO r;
        r.Version = 1;
        r.SessionId.AdapterUnique = s.SessionId2;
        r.SessionId.AdapterSpecific = s.SessionId;
        r.TargetName = s.TargetName;
        r.SessionConnected = s.CurrentConnections != 0;
        r.InitiatorPortal = ToPortalRecord(s.InitiatorPortal);
        r.TargetPortal = ToPortalRecord(s.TargetPortal);
        r.InitialR2T = s.InitialR2T;
        r.ImmediateData = s.ImmediateData;
        r.DataSequenceInOrder = s.DataSequenceInOrder;
        r.DataPDUInOrder = s.DataPDUInOrder;
        r.MaxOutstandingR2T = s.MaxOutstandingR2T;
        r.MaxUnsolicitedFirstDataBurstLength = s.FirstBurstLength;
        r.ErrorRecoveryLevel = s.ErrorRecoveryLevel;
        r.Connection.ConnectionId = r.SessionId;
        r.Connection.InitiatorAddress = AddressText(r.InitiatorPortal);
        r.Connection.TargetAddress = AddressText(r.TargetPortal);
        r.Connection.InitiatorSocket = static_cast<std::uint16_t>(s.InitiatorPortal.Port);
        r.Connection.TargetSocket = static_cast<std::uint16_t>(s.TargetPortal.Port);
        r.Connection.AuthType = c.AuthMethod;
        r.Connection.HeaderDigest = c.HeaderDigest;
        r.Connection.DataDigest = c.DataDigest;
        records.push_back(r);
    }
    mSessions = std::move(records);
    return RR_Success;
}

int XMLGetSessionsOnIScsiDeviceImp::ConstructOutputXML(QarnStringT<char>& response) {
    return WriteResponse("GetSessionsOnIScsiDevice", response, [&](xmlTextWriter* w) {
        return WriteWrappedRecords(w, "IScsiSessions", mSessions, AddHxSessionInfoNode);
    });
}
