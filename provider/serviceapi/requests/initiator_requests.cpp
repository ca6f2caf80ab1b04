/*
 * Answers requests about the iSCSI initiator: a device's portals, negotiation defaults, iface
 * records and ping, and the host's initiator name and targets. Each request runs in three steps
 * that share only the object's members: ParseInputXML fills the inputs, ExecuteMethod asks the
 * model and stores the results, and ConstructOutputXML writes them, so the steps must run in that
 * order. Device requests find their HxISCSIDevice from the PnP id through ResolveISCSIDevice,
 * while host requests start from GetHxHost and give RR_ObjectMissing when there is no host. A
 * non-zero code from a step's helper ends that step early.
 */
#include "provider/serviceapi/requests/initiator_requests.h"

#include <cstring>
#include <vector>

#include "provider/model/adapter/HxHost.h"
#include "provider/serviceapi/structs/iscsi_record_nodes.h"
#include "provider/model/parsers/iscsi_text.h"
#include "provider/serviceapi/framework/object_model.h"
#include "provider/serviceapi/requests/record_requests.h"
#include "provider/serviceapi/framework/request_document.h"
#include "provider/serviceapi/requests/storage_request_checks.h"
#include "provider/serviceapi/requests/writer_fields.h"
#include "provider/serviceapi/requests/storage_requests.h"
#include "src/common/text/iscsi_name_case.h"

// ---- 60: initiator portals ------------------------------------------------------------------

int XMLGetiSCSIInitiatorPortalsOniSCSIDeviceImp::ParseInputXML(const char* document) {
    return ParseInputXML(document, "GetiSCSIInitiatorPortals_INPUT", "PnpId", mPhyPnpId, true);
}

// Records are gathered in a local vector and moved into mPortals only at the end, so a request
// that fails halfway leaves the member empty and not partly filled.
int XMLGetiSCSIInitiatorPortalsOniSCSIDeviceImp::ExecuteMethod() {
    mPortals.clear();
    VyxAutoRefCountObjPtr<HxISCSIDevice> device;
    if (int rc = ResolveISCSIDevice(mPhyPnpId, device)) return rc;
    const unsigned count = device->GetPortalCount();
    std::vector<XML_ISCSI_PORTAL> portals;
    // The bound on i keeps the cast to unsigned short below exact: with a count of 65537, index
    // 65536 would wrap to 0 and list the first portal twice.
    for (unsigned i = 0; i < count && i <= 0xFFFF; ++i) {
        VyxAutoRefCountObjPtr<HxPortal> portal;
        // A portal that cannot be fetched fails the whole request, but one whose information
        // cannot be read is passed over on the next check, so the answer may hold fewer records
        // than count.
        if (device->GetPortal(static_cast<unsigned short>(i), portal) != 0 || portal.IsNull()) return RR_ObjectMissing;
        PORTAL_R_INFO info;
        if (portal->GetPortalInfo(info) != 0) continue;
        portals.push_back(ToPortalRecord(info));
    }
    mPortals = std::move(portals);
    return RR_Success;
}

int XMLGetiSCSIInitiatorPortalsOniSCSIDeviceImp::ConstructOutputXML(QarnStringT<char>& response) {
    return WriteResponse("GetiSCSIInitiatorPortals", response, [&](xmlTextWriter* w) {
        return WriteWrappedRecords(w, "IScsiInitiatorPortals", mPortals, AddHxPortalNode);
    });
}

// ---- 178, 179: the host's initiator name ----------------------------------------------------

int XMLGetInitiatorNameImp::ParseInputXML(const char*) { return RR_Success; }

int XMLGetInitiatorNameImp::ExecuteMethod() {
    VyxAutoRefCountObjPtr<HxHost> host = GetHxHost();
    if (host.IsNull()) return RR_ObjectMissing;
    return MapModelResult(host->GetISCSIInitiatorName(mName));
}

int XMLGetInitiatorNameImp::ConstructOutputXML(QarnStringT<char>& response) {
    return WriteResponse("GetInitiatorName", response,
                         [&](xmlTextWriter* w) { return WriteTextElement(w, "InitiatorName", mName.c_str()); });
}

// The order matters: the declared fields are checked on the parsed tree before the name is read,
// and the name is checked before it is folded.
int XMLSetInitiatorNameImp::ParseInputXML(const char* document) {
    RequestDocument doc;
    if (int rc = doc.Parse(document, "SetInitiatorName_INPUT")) return rc;
    // A name given twice, or one that is no whole base64, would be passed over or cut.
    if (int rc = qvu::serviceapi::CheckDeclaredFields(doc.Root(), *qvu::serviceapi::FieldsOfWriter(179))) return rc;
    // The result of this read is not looked at; CheckISCSIName below is what decides whether the
    // name found is acceptable.
    doc.ReadBase64("InitiatorName", mName);
    // The name goes into open-iscsi's initiator-name file: only an iSCSI name of RFC 3720 form,
    // in its normal (lower-case) form as every road writes it.
    if (int rc = CheckISCSIName(mName)) return rc;
    // Folding replaces the member itself, so ExecuteMethod hands the model the lower-case form:
    // iqn.2001-04.com.Example:Disk is stored as iqn.2001-04.com.example:disk.
    mName = qvu::FoldedIscsiName(mName.str()).c_str();
    return RR_Success;
}

int XMLSetInitiatorNameImp::ExecuteMethod() {
    VyxAutoRefCountObjPtr<HxHost> host = GetHxHost();
    if (host.IsNull()) return RR_ObjectMissing;
    return MapModelResult(host->SetISCSIInitiatorName(mName));
}

int XMLSetInitiatorNameImp::ConstructOutputXML(QarnStringT<char>& response) {
    return WriteResponse("SetInitiatorName", response, nullptr);
}

// ---- 62: the host's targets -----------------------------------------------------------------

int XMLReportIScsiTargetsImp::ParseInputXML(const char*) { return RR_Success; }

// Refreshes the host's targets first and then takes the list, so the records describe the state
// after the refresh. mTargets is replaced only when each record was read, and stays empty on
// failure.
int XMLReportIScsiTargetsImp::ExecuteMethod() {
    mTargets.clear();
    VyxAutoRefCountObjPtr<HxHost> host = GetHxHost();
    if (host.IsNull()) return RR_ObjectMissing;
    host->refreshISCSITargets(true);
    // The list as one moment has it, each target held while it is read: another call may add or
    // remove a target meanwhile, which a walk by index would meet as a target missing.
    std::vector<VyxAutoRefCountObjPtr<HxISCSITarget>> held;
    if (host->GetISCSITargets(held) != 0) return RR_ObjectMissing;
    std::vector<XML_ISCSI_TARGET_INFO> targets;
    // At most 65536 targets are reported, indexes 0 to 65535; further ones are left out without an
    // error.
    for (size_t i = 0; i < held.size() && i <= 0xFFFF; ++i) {
        const VyxAutoRefCountObjPtr<HxISCSITarget>& target = held[i];
        ISCSI_TARGET_R_INFO info;
        // Stricter than the portal walk above: one target whose information cannot be read fails
        // the request and is not skipped.
        if (target.IsNull() || target->GetISCSITargetInfo(info) != 0) return RR_ObjectMissing;
        XML_ISCSI_TARGET_INFO record;
        record.version = 1;
        // The id comes from the target object itself; the type, names and persistency come from
        // the information just read.
        record.TargetId = target->GetId();
        record.TargetType = static_cast<std::int32_t>(info.TargetType);
        record.TargetIQNName = info.Name;
        record.TargetAlias = info.Alias;
        record.PersistencyFlag = info.Persistent;
        targets.push_back(record);
    }
    mTargets = std::move(targets);
    return RR_Success;
}

int XMLReportIScsiTargetsImp::ConstructOutputXML(QarnStringT<char>& response) {
    return WriteResponse("ReportIScsiTargets", response, [&](xmlTextWriter* w) {
        return WriteWrappedRecords(w, "IScsiTargets", mTargets, AddHxTargetInfoNode);
    });
}

// ---- 177, 188, 200: the device's negotiation defaults, iface files and ping -----------------

int XMLGetiSCSINegotiationSettingsImp::ParseInputXML(const char* document) {
    RequestDocument doc;
    if (int rc = doc.Parse(document, "GetiSCSINegotiationSettings_INPUT")) return rc;
    doc.ReadBase64("PnpId", mPhyPnpId);
    return RR_Success;
}

// mInfo is assigned only after the model has answered, so a failed read does not touch it.
int XMLGetiSCSINegotiationSettingsImp::ExecuteMethod() {
    VyxAutoRefCountObjPtr<HxISCSIDevice> device;
    if (int rc = ResolveISCSIDevice(mPhyPnpId, device)) return rc;
    ISCSI_NEGOTIATION_R_INFO n;
    if (device->GetNegotiationInfo(n) != 0) return RR_ObjectMissing;
    mInfo = n;
    return RR_Success;
}

int XMLGetiSCSINegotiationSettingsImp::ConstructOutputXML(QarnStringT<char>& response) {
    return WriteResponse("GetiSCSINegotiationSettings", response, [&](xmlTextWriter* w) {
        // The settings node goes first, and the instance name is written only if that succeeded;
        // the first error is the one returned.
        const int rc = AddHxNegotiationSettingsNode(w, &mInfo);
        return rc ? rc : WriteBase64Element(w, "HBAInstanceName", mHbaInstanceName);
    });
}

// The document's root carries the class name itself, Imp included, unlike the other requests here.
// Clients must send exactly this root, and the response is named the same way.
int XMLGetIScsiHbaIfaceFilesImp::ParseInputXML(const char* document) {
    QarnDebug::Print(1, "XMLGetIScsiHbaIfaceFilesImp: Enter ParseInputXML\r");
    RequestDocument doc;
    if (int rc = doc.Parse(document, "XMLGetIScsiHbaIfaceFilesImp_INPUT")) return rc;
    doc.ReadBase64("PnpId", mPhyPnpId);
    QarnDebug::Print(1, "XMLGetIScsiHbaIfaceFilesImp: Exit ParseInputXML\r");
    return RR_Success;
}

int XMLGetIScsiHbaIfaceFilesImp::ExecuteMethod() {
    QarnDebug::Print(1, "Enter XMLGetIScsiHbaIfaceFilesImp\r");
    mIfaces.clear();
    VyxAutoRefCountObjPtr<HxISCSIDevice> device;
    if (int rc = ResolveISCSIDevice(mPhyPnpId, device)) {
        QarnDebug::Print(1, "Exit XMLGetIScsiHbaIfaceFilesImp\r");
        return rc;
    }
    std::list<HX_ISCSI_IFACE_INFO_R> ifaces;
    device->GetiFaceFileInfo(ifaces);
    // The model fills a std::list; its entries are copied in the same order into the member that
    // the response is written from. An empty list still gives success.
    mIfaces.assign(ifaces.begin(), ifaces.end());
    return RR_Success;
}

int XMLGetIScsiHbaIfaceFilesImp::ConstructOutputXML(QarnStringT<char>& response) {
    return WriteResponse("XMLGetIScsiHbaIfaceFilesImp", response, [&](xmlTextWriter* w) {
        return WriteWrappedRecords(w, "IFaceFile", mIfaces, AddHxIfaceFileNode);
    });
}

int XMLISCSIPingImp::ParseInputXML(const char* document) {
    RequestDocument doc;
    if (int rc = doc.Parse(document, "ISCSIPing_INPUT")) return rc;
    doc.ReadBase64("PnpId", mPhyPnpId);
    // Each pair ties an element name to the member it fills, and the first number that fails to
    // read ends the parse. Only the first pair spells out its type, from which the type of the
    // whole list is deduced.
    for (const auto& [name, value] : {std::pair<const char*, std::uint32_t*>{"RequestCount", &mCount},
                                      {"RequestSize", &mSize}, {"TimeOut", &mTimeOut}})
        if (int rc = doc.ReadUnsigned(name, *value)) return rc;
    // The address is read as plain text, not base64 like the PnP id. Without the element, mAddress
    // keeps the value it had.
    if (const char* address = doc.Text("IpAddress")) mAddress = address;
    return RR_Success;
}

int XMLISCSIPingImp::ExecuteMethod() {
    VyxAutoRefCountObjPtr<HxISCSIDevice> device;
    if (int rc = ResolveISCSIDevice(mPhyPnpId, device)) return rc;
    std::uint32_t received = 0;
    // Any failure of the ping is answered as RR_ObjectMissing, the same code for each cause. The
    // received count stays local, so the client learns the outcome from the result code alone.
    if (device->ISCSIPing(mAddress, mCount, mSize, mTimeOut, received) != 0) {
        QarnDebug::Print(4, "ISCSIPing failed\r\n");
        return RR_ObjectMissing;
    }
    return RR_Success;
}

int XMLISCSIPingImp::ConstructOutputXML(QarnStringT<char>& response) {
    return WriteResponse("ISCSIPing", response, nullptr);
}
