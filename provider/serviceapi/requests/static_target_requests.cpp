// 76, 70, 57, 68, 66: static targets and iSNS servers, each one host operation under the
// whole-store lock; 59: the host's iSNS servers (none kept on this platform).
#include <cstring>

#include "provider/model/adapter/HxHost.h"
#include "provider/serviceapi/structs/iscsi_record_nodes.h"
#include "provider/model/parsers/iscsi_text.h"
#include "provider/serviceapi/framework/object_model.h"
#include "provider/serviceapi/requests/record_requests.h"
#include "provider/serviceapi/framework/request_document.h"
#include "provider/serviceapi/framework/request_shapes.h"
#include "provider/serviceapi/requests/storage_request_checks.h"
#include "provider/serviceapi/requests/storage_requests.h"
#include "provider/serviceapi/requests/writer_fields.h"
#include "provider/serviceapi/structs/text_number.h"
#include "provider/model/storage/HxStorage.h"
#include "src/common/tcpip/tcpip_limits.h"

namespace {

// The host takes at most this many portals for one static target.
constexpr std::size_t kMaxStaticPortals = 20;

// The plain-text element of the documents that name one thing.
int ParsePlain(const char* document, const char* name, const char* element, QarnStringT<char>& value) {
    RequestDocument doc;
    if (int rc = doc.Parse(document, DocumentRoot(name, "_INPUT").c_str())) return rc;
    // A document without the element still parses with success and leaves the value as the request
    // object had it, so the host operation then runs with that value.
    if (const char* text = doc.Text(element)) value = text;
    return RR_Success;
}

// One host operation under the whole-store lock; 0 marks for refresh when asked.
int RunStoreChange(bool markOnSuccess, const std::function<int(HxHost&)>& change) {
    // Whatever nonzero code the host operation returns, the caller sees RR_ObjectMissing. An
    // operation that has more to tell must hand it out by another way, as the iSNS add and remove
    // do with their status.
    const int rc = RunOnLockedStore([&](HxHost& host) { return change(host) == 0 ? int(RR_Success) : int(RR_ObjectMissing); });
    if (rc == RR_Success && markOnSuccess) MarkForRefresh();
    return rc;
}

// A change iscsiadm refused answers its exit status on top of RR_IscsiadmRefused, so that the
// caller can say why; every other answer stays as it is.
int IscsiadmAnswer(int rc, int status) {
    // Only a status in 0 to 255, the range of a process exit status, is added. With
    // RR_ObjectMissing and status 7 the answer is RR_IscsiadmRefused + 7; with status -1, the
    // callers' starting value, it stays RR_ObjectMissing.
    if (rc != RR_ObjectMissing || status < 0 || status > 255) return rc;
    return RR_IscsiadmRefused + status;
}

}  // namespace

// ---- 76 ----------------------------------------------------------------------------------------

int XMLAddIScsiStaticTargetImp::ParseInputXML(const char* document) {
    RequestDocument doc;
    if (int rc = doc.Parse(document, "AddIScsiStaticTarget_INPUT")) return rc;
    // Runs before any value is taken over, with the declaration registered for 76; the number has
    // to follow the request if this block is copied.
    if (int rc = qvu::serviceapi::CheckDeclaredFields(doc.Root(), *qvu::serviceapi::FieldsOfWriter(76))) return rc;
    doc.ReadBase64("TargetName", mName);
    doc.ReadBase64("TargetAlias", mAlias);
    doc.ReadBase64("IfaceName", mIface);
    if (const char* persist = doc.Text("Persist")) mPersist = qvu::structs::WholeNumber(persist, 32).value_or(0) > 0;
    // The loop below appends, so a second parse on the same object would otherwise keep the
    // portals of the first.
    mPortals.clear();
    // The run of adjacent "TargetPortals" that starts at the first one; one without a portal is skipped.
    xmlNode* node = doc.Root()->children;
    while (node && !(node->type == XML_ELEMENT_NODE && xmlStrEqual(node->name, BAD_CAST "TargetPortals"))) node = node->next;
    for (; node; node = node->next) {
        // Text between the elements, such as line breaks and indentation, does not end the run;
        // only another element does. TargetPortals, TargetPortals, Persist, TargetPortals
        // therefore yields the first two.
        if (node->type != XML_ELEMENT_NODE) continue;
        if (!xmlStrEqual(node->name, BAD_CAST "TargetPortals")) break;
        // A fresh record for each element, so that values of the previous portal cannot show
        // through where this one leaves a field out.
        XML_ISCSI_PORTAL portal;
        const int read = ReadHxPortalNode(node, &portal);
        if (read == RR_InvalidDocument) return read;  // a value its field cannot hold
        if (read == 0) mPortals.push_back(portal);
    }
    // Counted after the loop, so skipped elements do not use up the limit: 20 readable portals
    // pass and 21 refuse the document. An empty list passes as well.
    if (mPortals.size() > kMaxStaticPortals) return RR_InvalidDocument;
    // The portal's domain, as the CIM static target and the core's portal add keep it: a TCP
    // port, and an address a target can listen at.
    for (const XML_ISCSI_PORTAL& p : mPortals) {
        // The address rule works on text, which PortalAddressText makes from the model's form of
        // the portal, hence the conversion. Both rules return a fault text, and an empty one means
        // the value is accepted.
        const PORTAL_R_INFO model = ToModelPortal(p);
        if (!tcpiplimits::NumberFault(tcpiplimits::kPortalPort, p.PortNumber).empty() ||
            !tcpiplimits::PortalAddressFault(PortalAddressText(model)).empty())
            return RR_InvalidDocument;
    }
    return CheckISCSIName(mName);
}

int XMLAddIScsiStaticTargetImp::ExecuteMethod() {
    // The portals are converted before the store is locked, so the lock is held only for the
    // host's own work.
    std::vector<PORTAL_R_INFO> portals;
    for (const auto& p : mPortals) portals.push_back(ToModelPortal(p));
    return RunStoreChange(true, [&](HxHost& host) {
        // The call needs a target pointer to fill; this request does not read it afterwards.
        HxISCSITarget* target = nullptr;
        // The host gets a bare pointer and a count into the local vector, which stays alive
        // because RunStoreChange returns only after the change has run.
        return host.AddISCSIStaticTarget(mName.c_str(), mAlias.c_str(), portals.data(),
                                         static_cast<unsigned>(portals.size()), target, mIface.c_str());
    });
}

int XMLAddIScsiStaticTargetImp::ConstructOutputXML(QarnStringT<char>& response) {
    return WriteResponse("AddIScsiStaticTarget", response, nullptr);
}

// ---- 70 ----------------------------------------------------------------------------------------

int XMLRemoveIScsiStaticTargetImp::ParseInputXML(const char* document) {
    // The name is plain text here, while 76 reads its TargetName as Base64; the two documents are
    // not interchangeable.
    return ParsePlain(document, "RemoveIScsiStaticTarget", "TargetName", mName);
}

int XMLRemoveIScsiStaticTargetImp::ExecuteMethod() {
    return RunStoreChange(true, [&](HxHost& host) { return host.RemoveISCSIStaticTarget(mName); });
}

int XMLRemoveIScsiStaticTargetImp::ConstructOutputXML(QarnStringT<char>& response) {
    return WriteResponse("RemoveIScsiStaticTarget", response, nullptr);
}

// ---- 57, 68, 66 --------------------------------------------------------------------------------

int XMLAddISNSServerImp::ParseInputXML(const char* document) {
    RequestDocument doc;
    if (int rc = doc.Parse(document, "AddISNSServer_INPUT")) return rc;
    if (int rc = qvu::serviceapi::CheckDeclaredFields(doc.Root(), *qvu::serviceapi::FieldsOfWriter(57))) return rc;
    // A missing Address is not an error at this point; mAddress then keeps its initial value.
    if (const char* text = doc.Text("Address")) mAddress = text;
    return RR_Success;
}

int XMLAddISNSServerImp::ExecuteMethod() {
    // Starts outside 0 to 255, so IscsiadmAnswer leaves the answer alone when the host operation
    // fails without setting a status.
    int status = -1;
    // The status comes out through the captured variable because RunStoreChange reduces the host's
    // result to success or RR_ObjectMissing.
    const int rc = RunStoreChange(true, [&](HxHost& host) { return host.ISNSServerAdd(mAddress, &status); });
    return IscsiadmAnswer(rc, status);
}

int XMLAddISNSServerImp::ConstructOutputXML(QarnStringT<char>& response) {
    return WriteResponse("AddISNSServer", response, nullptr);
}

int XMLRemoveISNSServerImp::ParseInputXML(const char* document) {
    return ParsePlain(document, "RemoveISNSServer", "Address", mAddress);
}

int XMLRemoveISNSServerImp::ExecuteMethod() {
    int status = -1;
    // Takes the same path as the add: the status is read only after the locked run has ended, and
    // a success is marked for refresh.
    const int rc = RunStoreChange(true, [&](HxHost& host) { return host.ISNSServerRemove(mAddress, &status); });
    return IscsiadmAnswer(rc, status);
}

int XMLRemoveISNSServerImp::ConstructOutputXML(QarnStringT<char>& response) {
    return WriteResponse("RemoveISNSServer", response, nullptr);
}

int XMLRefreshISNSServerImp::ParseInputXML(const char* document) {
    return ParsePlain(document, "RefreshISNSServer", "Address", mAddress);
}

int XMLRefreshISNSServerImp::ExecuteMethod() {
    // Passing false leaves out the refresh mark. No status is collected either, so a failure is
    // answered with plain RR_ObjectMissing.
    return RunStoreChange(false, [&](HxHost& host) { return host.ISNSServerRefresh(mAddress); });
}

int XMLRefreshISNSServerImp::ConstructOutputXML(QarnStringT<char>& response) {
    return WriteResponse("RefreshISNSServer", response, nullptr);
}

// ---- 59 ----------------------------------------------------------------------------------------

int XMLReportISNSServerListImp::ParseInputXML(const char*) { return RR_Success; }

int XMLReportISNSServerListImp::ExecuteMethod() {
    mServers.clear();
    // Only reads, so it goes to the host object directly and not through RunStoreChange; the
    // counted pointer holds the host for the length of the loop.
    VyxAutoRefCountObjPtr<HxHost> host = GetHxHost();
    if (host.IsNull()) return RR_ObjectMissing;
    std::vector<std::string> servers;
    // With a count of zero the loop does not run, and the request succeeds with an empty list.
    for (unsigned i = 0, n = host->GetISNSServerCount(); i < n; ++i) {
        QarnStringT<char> address;
        // One unreadable address fails the whole report, and mServers stays empty because it was
        // cleared on entry and is filled only at the end.
        if (host->GetISNSServer(static_cast<int>(i), address) != 0) return RR_ObjectMissing;
        servers.push_back(address.str());
    }
    mServers = std::move(servers);
    return RR_Success;
}

int XMLReportISNSServerListImp::ConstructOutputXML(QarnStringT<char>& response) {
    return WriteResponse("ReportISNSServerList", response,
                         [&](xmlTextWriter* w) { return WriteTextElements(w, "Server", mServers); });
}
