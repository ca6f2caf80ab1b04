// 83, 80: logging a device in to a target portal and a session out (jobs, under the device's
// port lock); 69, 172: a target's persistent logins. The CHAP texts of 83 go to the model only.
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "provider/model/adapter/HxHost.h"
#include "provider/model/adapter/HxPhysicalPort.h"
#include "provider/core/data_obj_lock.h"
#include "provider/model/system/HxUtility.h"
#include "provider/serviceapi/structs/iscsi_record_nodes.h"
#include "provider/serviceapi/framework/object_model.h"
#include "provider/serviceapi/requests/record_requests.h"
#include "provider/serviceapi/framework/request_document.h"
#include "provider/serviceapi/framework/request_shapes.h"
#include "provider/serviceapi/requests/storage_request_checks.h"
#include "provider/serviceapi/requests/storage_requests.h"
#include "provider/serviceapi/requests/writer_fields.h"
#include "provider/serviceapi/structs/text_number.h"

namespace {

// Folds a missing host, a failed lookup and an empty result into RR_ObjectMissing, so a caller
// that gets RR_Success can use the target without a further null test.
int FindTarget(const QarnStringT<char>& id, VyxAutoRefCountObjPtr<HxISCSITarget>& target) {
    VyxAutoRefCountObjPtr<HxHost> host = GetHxHost();
    if (host.IsNull() || host->GetISCSITarget(id.c_str(), target, true) != 0 || target.IsNull()) return RR_ObjectMissing;
    return RR_Success;
}

// The session's name in the model: "%llx-%llx" with an adapter part, else "%llu".
std::string SessionIdText(const XML_ISCSI_UNIQUE_SESSION_ID& id) {
    // The longest forms fit: two 64-bit hex numbers with the dash take 33 characters, and a 64-bit
    // decimal takes 20, each plus the closing zero.
    char text[48];
    // The base differs as well as the shape: parts 0x1a and 0x2 give "1a-2", while an adapter part
    // of 0 with a specific part of 0x1a gives "26". The model is searched by this text, so it has
    // to match its spelling exactly.
    if (id.AdapterUnique != 0)
        std::snprintf(text, sizeof text, "%" PRIx64 "-%" PRIx64, id.AdapterUnique, id.AdapterSpecific);
    else
        std::snprintf(text, sizeof text, "%" PRIu64, id.AdapterSpecific);
    return text;
}

}  // namespace

// ---- 83 ----------------------------------------------------------------------------------------

int XMLLoginIScsiTargetImp::ParseInputXML(const char* document) {
    RequestDocument doc;
    if (int rc = doc.Parse(document, "LoginIScsiTarget_INPUT")) return rc;
    // Comes before the first read into a member, so a document refused here leaves the request as
    // it was.
    if (int rc = qvu::serviceapi::CheckDeclaredFields(doc.Root(), *qvu::serviceapi::FieldsOfWriter(83))) return rc;
    doc.ReadBase64("TargetId", mTargetId);
    doc.ReadBase64("PnpId", mPhyPnpId);
    // A portal its fields cannot hold names no portal: it is refused, never taken for none given
    // (which logs in to the target's last portal).
    const int portal = ReadHxPortalNode(doc.Root(), &mPortal);
    if (portal == RR_InvalidDocument) return portal;
    // A result other than 0 and RR_InvalidDocument goes on as "no portal named". ExecuteMethod
    // needs the flag because mPortal alone does not tell whether the document gave it.
    mPortalNamed = portal == 0;
    ReadHxLoginOptionsNode(doc.Root(), &mOptions);
    // Text that is no whole number of 32 bits counts as 0, so "abc" means not persistent, while
    // "1" and "7" both mean persistent. Without the element the member keeps its value.
    if (const char* persistent = doc.Text("IsPersistent")) mPersistent = qvu::structs::WholeNumber(persistent, 32).value_or(0) > 0;
    return CheckLoginOptions(mOptions);
}

// The digest, target and portal are settled first, so a request that fails on them ends before the
// device's lock is asked for.
int XMLLoginIScsiTargetImp::ExecuteMethod() {
    // A data digest this host's logins go without is not supported here; nothing is done.
    if (mOptions.DataDigest == 1 && !HxUtility::TakesDataDigest()) return RR_NotSupported;
    VyxAutoRefCountObjPtr<HxISCSITarget> target;
    if (int rc = FindTarget(mTargetId, target)) return rc;
    // The portal of that address and port; without a portal in the document, the last one.
    VyxAutoRefCountObjPtr<HxPortal> chosen;
    bool matched = false;
    // The bound on i keeps the cast to unsigned short from wrapping: index 65536 would ask for
    // portal 0 again. The count is taken once, and a match ends the walk.
    for (unsigned i = 0, n = target->GetPortalsCount(); i < n && i <= 0xFFFF && !matched; ++i) {
        VyxAutoRefCountObjPtr<HxPortal> portal;
        PORTAL_R_INFO info;
        // A portal that cannot be read is passed over, and chosen keeps the last readable one.
        // With three portals of which the third fails, an unmatched walk ends on the second.
        if (target->GetPortal(static_cast<unsigned short>(i), portal) != 0 || portal.IsNull() ||
            portal->GetPortalInfo(info) != 0)
            continue;
        // Set before the comparison on purpose: after a match it is the matching portal, otherwise
        // the last one read, which is the fallback when none was named.
        chosen = portal;
        // Both addresses and the port must agree, so the same address on another port is no match,
        // nor is a portal that shares only its IPv4 address.
        matched = info.IPv4Address == mPortal.IpV4Address &&
                  std::memcmp(info.IPv6Address, mPortal.IpV6Address, 16) == 0 && info.Port == mPortal.PortNumber;
    }
    // The second test keeps a named but unknown portal from falling through to the last one, which
    // would log in somewhere the caller did not ask for.
    if (chosen.IsNull() || (mPortalNamed && !matched)) return RR_ObjectMissing;
    // The lambda holds chosen by reference and hands on its raw pointer, so the smart pointer in
    // this frame has to live until the call is over.
    return RunOnLockedISCSIDevice(mPhyPnpId, [&](HxISCSIDevice& device) {
        // The digests become plain switches here: the value 1 turns one on and any other value
        // leaves it off.
        const int rc = device.LoginToISCSITarget(
            chosen.get(), static_cast<IscsiAuthTypes>(mOptions.AuthType), mOptions.Username, mOptions.Password,
            mOptions.Username_in, mOptions.Password_in, mOptions.IfaceFileName, mOptions.HeaderDigest == 1,
            mOptions.DataDigest == 1, mPersistent, mOptions.MPIO);
        return MapModelResult(rc, true);
    });
}

int XMLLoginIScsiTargetImp::ConstructOutputXML(QarnStringT<char>& response) {
    return WriteResponse("LoginIScsiTarget", response, nullptr);
}

// ---- 80 ----------------------------------------------------------------------------------------

int XMLLogoutIScsiTargetImp::ParseInputXML(const char* document) {
    RequestDocument doc;
    if (int rc = doc.Parse(document, "LogoutIScsiTarget_INPUT")) return rc;
    if (int rc = ReadHxSessionConnectionIDNode(doc.Root(), &mSession, true)) {
        QarnDebug::Print(4, "ReadHxSessionConnectionIDNode() failed in XMLLogoutIScsiTargetImp::ParseInputXML()\r\n");
        return rc;
    }
    return RR_Success;
}

int XMLLogoutIScsiTargetImp::ExecuteMethod() {
    QarnDebug::Print(1, "XMLLogoutIScsiTargetImp::ExecuteMethod() Enter");
    // The same text serves both the search and the logout below, so both speak of the same
    // session.
    const std::string id = SessionIdText(mSession);
    QarnDebug::Print(1, "XMLLogoutIScsiTargetImp::ExecuteMethod() session =  %s\r\n", id.c_str());
    int result = RR_ObjectMissing;
    bool found = false;
    // The first device that has the session decides, under the lock of the port being walked.
    ForEachISCSIDevice(false, [&](HxPhysicalPort& port, HxISCSIDevice& device) {
        VyxAutoRefCountObjPtr<HxISCSISession> session;
        // A device without the session returns 0 and the walk goes on to the next; the returns of
        // 1 below end it.
        if (device.GetSession(id.c_str(), session, true) != 0) return 0;
        found = true;
        // Gives up this reference before the lock and the logout. Logout works from the id, so
        // nothing here holds the session while it is being ended.
        session = nullptr;
        VyxAutoDataObjLock lock(port.GetId(), 0);
        // A lock that cannot be had also ends the walk, with result still RR_ObjectMissing. The
        // caller sees the same code as for an unknown session; the trace tells them apart by "Exit
        // 2" and "Exit 1".
        if (!lock.IsSuccessful()) {
            QarnDebug::Print(1, "XMLLogoutIScsiTargetImp::ExecuteMethod() Exit 2");
            return 1;
        }
        const int rc = device.Logout(id.c_str());
        result = MapModelResult(rc);
        // Result 56 is mapped like the others but not traced as an error.
        if (rc != 0 && rc != 56) QarnDebug::Print(1, "XMLLogoutIScsiTargetImp::ExecuteMethod() es =%u", static_cast<unsigned>(rc));
        return 1;
    });
    // Tests found and not result, because a failed lock or a failed logout can leave an error for
    // a session that does exist.
    if (!found) QarnDebug::Print(1, "XMLLogoutIScsiTargetImp::ExecuteMethod() Exit 1");
    else if (result == RR_Success) QarnDebug::Print(1, "XMLLogoutIScsiTargetImp::ExecuteMethod() returning OK");
    return result;
}

int XMLLogoutIScsiTargetImp::ConstructOutputXML(QarnStringT<char>& response) {
    return WriteResponse("LogoutIScsiTarget", response, nullptr);
}

// ---- 69 ----------------------------------------------------------------------------------------

int XMLRemoveIScsiPersistentTargetImp::ParseInputXML(const char* document) {
    RequestDocument doc;
    if (int rc = doc.Parse(document, "RemoveIScsiPersistentTarget_INPUT")) return rc;
    doc.ReadBase64("TargetId", mTargetId);
    xmlNode* list = nullptr;
    // Looks at the root's direct children only and stops at the first list. A missing list is
    // refused below, while an empty one is accepted.
    for (xmlNode* n = doc.Root()->children; n && !list; n = n->next)
        if (n->type == XML_ELEMENT_NODE && xmlStrEqual(n->name, BAD_CAST "PersistentIscsiLogins")) list = n;
    if (!list) {
        QarnDebug::Print(4, "GetChildNode() failed to get PersistentIscsiLogins in XMLRemoveIScsiPersistentTargetImp::ParseInputXML()\r\n");
        return RR_StructMissing;
    }
    // Emptied first, so parsing a second document does not add to the logins of the first.
    mLogins.clear();
    for (xmlNode* n = list->children; n; n = n->next) {
        if (n->type != XML_ELEMENT_NODE || !xmlStrEqual(n->name, BAD_CAST "PersistentIscsiLogin_INPUT")) continue;
        XML_PERSISTENT_ISCSI_LOGIN_INFO login;
        // An entry its reader turns down is left out and the rest are still read.
        if (ReadHxTargetPersistentLoginNode(n, &login) == 0) mLogins.push_back(login);
    }
    return RR_Success;
}

int XMLRemoveIScsiPersistentTargetImp::ExecuteMethod() {
    VyxAutoRefCountObjPtr<HxISCSITarget> target;
    if (int rc = FindTarget(mTargetId, target)) return rc;
    // Taken on the target's own id, unlike the logout above, which locks the port. It is held
    // until the method returns, so the removal and the refresh mark both fall under it.
    VyxAutoDataObjLock lock(target->GetId(), 0);
    if (!lock.IsSuccessful()) return RR_ObjectMissing;
    const int rc = MapModelResult(target->RemovePersistentLogins());
    // Marked only after a removal that worked; a failed one asks for no refresh.
    if (rc == RR_Success) MarkForRefresh();
    return rc;
}

int XMLRemoveIScsiPersistentTargetImp::ConstructOutputXML(QarnStringT<char>& response) {
    return WriteResponse("RemoveIScsiPersistentTarget", response, nullptr);
}

// ---- 172 ---------------------------------------------------------------------------------------

int XMLReportIScsiPersistentLoginsImp::ParseInputXML(const char* document) {
    RequestDocument doc;
    if (int rc = doc.Parse(document, "ReportIScsiPersistentLogins_INPUT")) return rc;
    doc.ReadBase64("TargetId", mTargetId);
    return RR_Success;
}

int XMLReportIScsiPersistentLoginsImp::ExecuteMethod() {
    mLogins.clear();
    VyxAutoRefCountObjPtr<HxISCSITarget> target;
    if (int rc = FindTarget(mTargetId, target)) return rc;
    // Gathered in a local list and moved over at the end, so a failure midway leaves mLogins empty
    // and not half filled.
    std::vector<XML_PERSISTENT_ISCSI_LOGIN_INFO> logins;
    for (unsigned i = 0; i < target->GetPersistentLoginCount() && i <= 0xFFFF; ++i) {
        ISCSI_PERSISTENT_LOGIN_INFO info;
        // One unreadable login fails the whole report, where the portal walk of 83 skips: a
        // shortened list would look complete to the caller.
        if (target->GetPersistentLogin(static_cast<unsigned short>(i), info) != 0) return RR_ObjectMissing;
        // The login's address and port are repacked as portal information so that ToPortalRecord
        // can do the conversion.
        PORTAL_R_INFO portal;
        portal.IPv4Address = info.IPv4Address;
        std::memcpy(portal.IPv6Address, info.IPv6Address, sizeof portal.IPv6Address);
        portal.Port = info.Port;
        XML_PERSISTENT_ISCSI_LOGIN_INFO record;
        record.Version = 1;
        record.Initiator = info.Iface;
        record.Portal = ToPortalRecord(portal);
        logins.push_back(record);
    }
    mLogins = std::move(logins);
    return RR_Success;
}

int XMLReportIScsiPersistentLoginsImp::ConstructOutputXML(QarnStringT<char>& response) {
    return WriteResponse("ReportIScsiPersistentLogins", response, [&](xmlTextWriter* w) {
        return WriteWrappedRecords(w, "PersistentIscsiLogins", mLogins, AddHxTargetPersistentLoginNode);
    });
}
