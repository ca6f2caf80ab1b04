#include "initiator_requests.h"

#include <cstring>

#include "HxHost.h"
#include "iscsi_record_nodes.h"
#include "iscsi_text.h"
#include "object_model.h"
#include "record_requests.h"
#include "request_document.h"

namespace {

// A response list: one wrapper element per record, the record written inside it.
template <class Record>
int WriteWrappedList(xmlTextWriter* w, const char* wrapper, const std::vector<Record>& records,
                     int (*add)(xmlTextWriter*, const Record*)) {
    for (const Record& record : records) {
        int rc = StartElement(w, wrapper);
        if (rc == 0) rc = add(w, &record);
        if (rc == 0) rc = EndElement(w);
        if (rc != 0) return rc;
    }
    return 0;
}

}  // namespace

// ---- 60: initiator portals ------------------------------------------------------------------

int XMLGetiSCSIInitiatorPortalsOniSCSIDeviceImp::ParseInputXML(const char* document) {
    return ParseInputXML(document, "GetiSCSIInitiatorPortals_INPUT", "PnpId", mPhyPnpId, true);
}

int XMLGetiSCSIInitiatorPortalsOniSCSIDeviceImp::ExecuteMethod() {
    mPortals.clear();
    VyxAutoRefCountObjPtr<HxISCSIDevice> device;
    if (int rc = ResolveISCSIDevice(mPhyPnpId, device)) return rc;
    const unsigned count = device->GetPortalCount();
    std::vector<XML_ISCSI_PORTAL> portals;
    for (unsigned i = 0; i < count && i <= 0xFFFF; ++i) {
        VyxAutoRefCountObjPtr<HxPortal> portal;
        if (device->GetPortal(static_cast<unsigned short>(i), portal) != 0 || portal.IsNull()) return RR_ObjectMissing;
        PORTAL_R_INFO info;
        if (portal->GetPortalInfo(info) != 0) continue;
        XML_ISCSI_PORTAL record;
        record.Version = 1;
        record.IsIpV4 = info.IPv4Address != 0;
        record.IpV4Address = info.IPv4Address;
        std::memcpy(record.IpV6Address, info.IPv6Address, sizeof record.IpV6Address);
        record.PortNumber = static_cast<std::uint16_t>(info.Port);
        portals.push_back(record);
    }
    mPortals = std::move(portals);
    return RR_Success;
}

int XMLGetiSCSIInitiatorPortalsOniSCSIDeviceImp::ConstructOutputXML(QarnStringT<char>& response) {
    return WriteResponse("GetiSCSIInitiatorPortals", response, [&](xmlTextWriter* w) {
        return WriteWrappedList(w, "IScsiInitiatorPortals", mPortals, AddHxPortalNode);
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

int XMLSetInitiatorNameImp::ParseInputXML(const char* document) {
    RequestDocument doc;
    if (int rc = doc.Parse(document, "SetInitiatorName_INPUT")) return rc;
    doc.ReadBase64("InitiatorName", mName);
    // The name goes into open-iscsi's initiator-name file: only an iSCSI name of RFC 3720 form.
    return hxmodel::IsValidTargetName(mName.c_str()) && std::strlen(mName.c_str()) == static_cast<std::size_t>(mName.GetLength()) ? RR_Success
                                                                                             : RR_InvalidDocument;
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

int XMLReportIScsiTargetsImp::ExecuteMethod() {
    mTargets.clear();
    VyxAutoRefCountObjPtr<HxHost> host = GetHxHost();
    if (host.IsNull()) return RR_ObjectMissing;
    const int count = host->refreshISCSITargets(true);
    std::vector<XML_ISCSI_TARGET_INFO> targets;
    // Each target is held while it is read: another request may rebuild the list meanwhile.
    for (int i = 0; i < count && i <= 0xFFFF; ++i) {
        VyxAutoRefCountObjPtr<HxISCSITarget> target;
        ISCSI_TARGET_R_INFO info;
        if (host->GetISCSITarget(static_cast<unsigned short>(i), target, true) != 0 || target.IsNull() ||
            target->GetISCSITargetInfo(info) != 0) {
            return RR_ObjectMissing;
        }
        XML_ISCSI_TARGET_INFO record;
        record.version = 1;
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
        return WriteWrappedList(w, "IScsiTargets", mTargets, AddHxTargetInfoNode);
    });
}
