// 75, 174, 67, 173: the send-targets discovery portals of the iSCSI devices. The first three
// work under the device's port lock; the report walks every device.
#include <cstring>

#include "provider/core/support/QarnCallReading.h"
#include "provider/model/adapter/HxPhysicalPort.h"
#include "provider/core/support/QarnIpAddr.h"
#include "provider/serviceapi/structs/iscsi_record_nodes.h"
#include "provider/serviceapi/framework/object_model.h"
#include "provider/serviceapi/requests/record_requests.h"
#include "provider/serviceapi/framework/request_document.h"
#include "provider/serviceapi/framework/request_shapes.h"
#include "provider/serviceapi/requests/storage_request_checks.h"
#include "provider/serviceapi/requests/storage_requests.h"
#include "provider/serviceapi/requests/writer_fields.h"

namespace {

// The wanted record decides the address family, and the port takes part in both comparisons, so
// the same address at another port is no match.
bool Matches(HxPortal& portal, const XML_ISCSI_PORTAL& wanted) {
    return wanted.IsIpV4 ? portal.IsMatch(wanted.IpV4Address, wanted.PortNumber)
                         : portal.IsMatch(wanted.IpV6Address, wanted.PortNumber);
}

// The device's discovery portals of one enumeration, each held.
std::vector<VyxAutoRefCountObjPtr<HxPortal>> DiscoveryPortals(HxISCSIDevice& device) {
    std::vector<VyxAutoRefCountObjPtr<HxPortal>> portals;
    const unsigned count = device.GetDiscoveryPortalCount(false);
    // The index is handed over as an unsigned short. Without the 0xFFFF bound, index 65536 would
    // wrap to 0 and fetch the first portal again.
    for (unsigned i = 0; i < count && i <= 0xFFFF; ++i) {
        VyxAutoRefCountObjPtr<HxPortal> portal;
        // A portal that cannot be fetched is left out and the rest are still returned; the report
        // of 173 fails in that case instead.
        if (device.GetDiscoveryPortal(static_cast<unsigned short>(i), portal, true) == 0 && !portal.IsNull())
            portals.push_back(portal);
    }
    return portals;
}

// The PnP id and the portal of 174 and 67, which require the portal.
int ParsePortalDocument(const char* document, const char* name, QarnStringT<char>& pnp, XML_ISCSI_PORTAL& portal) {
    RequestDocument doc;
    if (int rc = doc.Parse(document, DocumentRoot(name, "_INPUT").c_str())) return rc;
    doc.ReadBase64("PnpId", pnp);
    // Any nonzero result ends the parse here, while 75 stops only on RR_InvalidDocument and leaves
    // the rest to CheckPortal.
    if (int rc = ReadHxPortalNode(doc.Root(), &portal)) {
        QarnDebug::Print(4, "ReadHxPortalNode() failed in XML%sImp::ParseInputXML()\r\n", name);
        return rc;
    }
    return RR_Success;
}

}  // namespace

// ---- 75 ----------------------------------------------------------------------------------------

int XMLAddIScsiSendTargetPortalImp::ParseInputXML(const char* document) {
    RequestDocument doc;
    if (int rc = doc.Parse(document, "AddIScsiSendTargetPortal_INPUT")) return rc;
    // The fields are checked against the declaration before any member is filled. The number picks
    // the declaration and has to be this request's own; the result is dereferenced, so an entry
    // for it must exist.
    if (int rc = qvu::serviceapi::CheckDeclaredFields(doc.Root(), *qvu::serviceapi::FieldsOfWriter(75))) return rc;
    doc.ReadBase64("PnpId", mPhyPnpId);
    ReadHxLoginOptionsNode(doc.Root(), &mOptions);
    // A portal its fields cannot hold, or outside the portal's domain, adds no portal at another
    // port or address.
    if (ReadHxPortalNode(doc.Root(), &mPortal) == RR_InvalidDocument) return RR_InvalidDocument;
    // Other read results do not end the parse, so this check judges whatever mPortal holds by now,
    // filled or still at its initial values.
    if (int rc = CheckPortal(mPortal)) return rc;
    return CheckLoginOptions(mOptions);
}

int XMLAddIScsiSendTargetPortalImp::ExecuteMethod() {
    // The portal was parsed into binary form, but AddDiscoveryPortal takes the address as text, so
    // it is converted back by the family the record names.
    const int rc = RunOnLockedISCSIDevice(mPhyPnpId, [&](HxISCSIDevice& device) {
        QarnStringT<char> address;
        if (mPortal.IsIpV4)
            IPv4NumToStr(mPortal.IpV4Address, address);
        else
            IPv6NumToStr(mPortal.IpV6Address, address);
        // AuthType is narrowed to eight bits only here, after CheckLoginOptions has judged the
        // full value at parse time. Any nonzero result of the call becomes RR_ObjectMissing, so
        // the library's own code does not reach the caller.
        return device.AddDiscoveryPortal(address, mPortal.PortNumber, static_cast<uint8_t>(mOptions.AuthType),
                                         mOptions.Username, mOptions.Password, mOptions.Username_in,
                                         mOptions.Password_in, mOptions.IfaceFileName) == 0
                   ? int(RR_Success)
                   : int(RR_ObjectMissing);
    });
    // The mark is set after the locked run has returned and only for a change that took place; a
    // refused add asks for no refresh.
    if (rc == RR_Success) MarkForRefresh();
    return rc;
}

int XMLAddIScsiSendTargetPortalImp::ConstructOutputXML(QarnStringT<char>& response) {
    return WriteResponse("AddIScsiSendTargetPortal", response, nullptr);
}

// ---- 174 ---------------------------------------------------------------------------------------

int XMLRemoveIScsiSendTargetPortalImp::ParseInputXML(const char* document) {
    return ParsePortalDocument(document, "RemoveIScsiSendTargetPortal", mPhyPnpId, mPortal);
}

// Looks the portal up by address and port, because the document carries no id, and then removes it
// by the id the model gives it.
int XMLRemoveIScsiSendTargetPortalImp::ExecuteMethod() {
    const int rc = RunOnLockedISCSIDevice(mPhyPnpId, [&](HxISCSIDevice& device) {
        for (const auto& portal : DiscoveryPortals(device)) {
            if (!Matches(*portal, mPortal)) continue;
            // The id is copied into a string of its own, so the text passed to
            // RemoveDiscoveryPortal does not depend on the portal object while the device changes
            // its list.
            const std::string id = portal->GetId();
            // The first match settles the answer, even when its removal fails; a second portal
            // with the same address and port is not tried.
            return device.RemoveDiscoveryPortal(id.c_str()) == 0 ? int(RR_Success) : int(RR_ObjectMissing);
        }
        // No matching portal gives the same answer as a refused removal.
        return int(RR_ObjectMissing);
    });
    if (rc == RR_Success) MarkForRefresh();
    return rc;
}

int XMLRemoveIScsiSendTargetPortalImp::ConstructOutputXML(QarnStringT<char>& response) {
    return WriteResponse("RemoveIScsiSendTargetPortal", response, nullptr);
}

// ---- 67 ----------------------------------------------------------------------------------------

int XMLRefreshIScsiSendTargetPortalImp::ParseInputXML(const char* document) {
    return ParsePortalDocument(document, "RefreshIScsiSendTargetPortal", mPhyPnpId, mPortal);
}

// Unlike 75 and 174 this one does not call MarkForRefresh, and it keeps going after a match whose
// refresh failed.
int XMLRefreshIScsiSendTargetPortalImp::ExecuteMethod() {
    return RunOnLockedISCSIDevice(mPhyPnpId, [&](HxISCSIDevice& device) {
        // Every portal of that address and port gets its try until one refreshes.
        for (const auto& portal : DiscoveryPortals(device)) {
            PORTAL_R_INFO info;
            // A portal whose values cannot be read is passed over, so it does not keep a later
            // match from being refreshed.
            if (portal->GetPortalInfo(info) != 0) continue;
            const bool same = mPortal.IsIpV4 ? info.IPv4Address == mPortal.IpV4Address
                                             : std::memcmp(info.IPv6Address, mPortal.IpV6Address, 16) == 0;
            // The order matters: RefreshSendTargets has an effect, and the short circuit keeps it
            // from running on a portal whose address or port differs.
            if (same && info.Port == mPortal.PortNumber && portal->RefreshSendTargets() == 0) return int(RR_Success);
        }
        return int(RR_ObjectMissing);
    });
}

int XMLRefreshIScsiSendTargetPortalImp::ConstructOutputXML(QarnStringT<char>& response) {
    return WriteResponse("RefreshIScsiSendTargetPortal", response, nullptr);
}

// ---- 173 ---------------------------------------------------------------------------------------

int XMLReportIScsiSendTargetPortalsImp::ParseInputXML(const char*) { return RR_Success; }

int XMLReportIScsiSendTargetPortalsImp::ExecuteMethod() {
    // One reading of each device's portals for the count and every fetch: each fetch read them
    // and every target's node records again.
    qarn_call_reading::Scope reading;
    // Cleared first, so a run that fails leaves an empty list and not the records of an earlier
    // run.
    mPortals.clear();
    std::vector<XML_ISCSI_TARGET_PORTAL> portals;
    // Records gather in the local list and reach mPortals only after the walk over the devices has
    // succeeded, so a partial list is never reported.
    const int rc = ForEachISCSIDevice(true, [&](HxPhysicalPort&, HxISCSIDevice& device) {
        const QarnStringT<char> id(device.GetId());
        const unsigned count = device.GetDiscoveryPortalCount(false);
        for (unsigned i = 0; i < count && i <= 0xFFFF; ++i) {
            VyxAutoRefCountObjPtr<HxPortal> portal;
            PORTAL_R_INFO info;
            // The null test stands before GetPortalInfo because the operands run left to right.
            // One unreadable portal fails the whole report, so the caller never gets a list with
            // silent gaps.
            if (device.GetDiscoveryPortal(static_cast<unsigned short>(i), portal, true) != 0 || portal.IsNull() ||
                portal->GetPortalInfo(info) != 0)
                return int(RR_ObjectMissing);
            XML_ISCSI_TARGET_PORTAL record;
            record.Version = 1;
            // The device id was read once before the loop and goes into each of its portals'
            // records, which is how a reader of the flat list tells the devices apart.
            record.Initiator = id;
            record.InitiatorPortNumber = portal->GetInitiatorPort();
            record.Portal = ToPortalRecord(info);
            portals.push_back(record);
        }
        return int(RR_Success);
    });
    if (rc != RR_Success) return rc;
    mPortals = std::move(portals);
    return RR_Success;
}

int XMLReportIScsiSendTargetPortalsImp::ConstructOutputXML(QarnStringT<char>& response) {
    return WriteResponse("ReportIScsiSendTargetPortals", response, [&](xmlTextWriter* w) {
        return WriteWrappedRecords(w, "DiscoveryPortals", mPortals, AddHxTargetPortalNode);
    });
}
