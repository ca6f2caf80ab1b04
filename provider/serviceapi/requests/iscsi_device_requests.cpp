#include "provider/serviceapi/requests/iscsi_device_requests.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <type_traits>

#include "provider/model/storage/HxStorage.h"
#include "provider/core/support/QarnDebug.h"
#include "provider/core/support/QarnIpAddr.h"
#include "provider/serviceapi/structs/hx_struct_nodes.h"
#include "provider/model/parsers/iscsi_text.h"
#include "provider/serviceapi/framework/object_model.h"
#include "provider/serviceapi/framework/pnp_handle_map.h"
#include "provider/serviceapi/requests/record_requests.h"
#include "provider/serviceapi/framework/request_document.h"
#include "provider/serviceapi/framework/request_shapes.h"
#include "provider/serviceapi/requests/storage_request_checks.h"
#include "provider/serviceapi/requests/writer_fields.h"
#include "provider/serviceapi/structs/record_io.h"
#include "provider/serviceapi/structs/text_ref.h"
#include "provider/serviceapi/xml/xml_tree.h"
#include "src/common/tcpip/tcpip_limits.h"
#include "src/common/text/iscsi_name_case.h"
#include "src/common/text/one_line_text.h"

namespace {

constexpr std::uint32_t kSessionStatsFlags = 28;

int ParseText(XMLHxapiBaseClassImp& imp, const char* document, const char* name, QarnStringT<char>& pnp) {
    return imp.ParseInputXML(document, DocumentRoot(name, "_INPUT").c_str(), "PhyPnpId", pnp, true);
}

std::uint64_t AdapterId(const ISCSI_STATS_R_INFO& stats) {
    std::uint64_t id = 0;
    std::memcpy(&id, stats.Words, sizeof id);
    return id;
}

// The general configuration from one form into the other: the same fields, the model's -1 being
// all ones in the documents and back.
#define QVU_RECORD_COPY(type, name, init) to.name = static_cast<decltype(to.name)>(from.name);
template <class To, class From>
void ConvertIface(To& to, const From& from) {
    QVU_IFACE_FILE_FIELDS(QVU_RECORD_COPY, , , )
    to.MTU = from.MTU;
}

template <class To, class From>
void ConvertGeneralCfg(To& to, const From& from) {
    QVU_ISCSI_GENERAL_CFG_FIELDS(QVU_RECORD_COPY, )
    to.IFACES.clear();
    for (const auto& [name, iface] : from.IFACES) ConvertIface(to.IFACES[name], iface);
}
#undef QVU_RECORD_COPY

// A zero byte inside counts as one: the text is one line (one_line_text.h) of its whole length.
bool HasControlCharacter(const QarnStringT<char>& text) { return !qvu::IsOneLine(text.str()); }

bool IsAddressOrEmpty(const QarnStringT<char>& text, bool v4, bool v6) {
    return text.IsEmpty() || (v4 && IsIPv4Addr(text.c_str())) || (v6 && IsIPv6Addr(text.c_str()));
}

}  // namespace

std::uint32_t SessionNameRefs::Store(const char* text, std::size_t length) {
    const std::uint32_t ref = qvu::structs::StoreTextRef(text, length);
    if (ref) mRefs.push_back(ref);
    return ref;
}

void SessionNameRefs::Clear() {
    for (std::uint32_t ref : mRefs) qvu::structs::ReleaseTextRef(ref);
    mRefs.clear();
}

// ---- 54: runtime addresses --------------------------------------------------------------------

int XMLHxapiGetISCSIRuntimeIPImp::ParseInputXML(const char* document) {
    return ParseText(*this, document, "HxapiGetISCSIRuntimeIP", mPhyPnpId);
}

int XMLHxapiGetISCSIRuntimeIPImp::ExecuteMethod() {
    mIPv4.clear();
    mIPv6.clear();
    VyxAutoRefCountObjPtr<HxISCSIDevice> device;
    ISCSI_R_INFO info;
    if (ResolveISCSIDevice(mPhyPnpId, device) != 0 || device->GetISCSIInfo(info) != 0) return RR_Success;
    // One record of each kind, the first.
    if (!info.IPv4RuntimeList.empty()) mIPv4.push_back(info.IPv4RuntimeList.front());
    if (!info.IPv6RuntimeList.empty()) mIPv6.push_back(info.IPv6RuntimeList.front());
    return RR_Success;
}

int XMLHxapiGetISCSIRuntimeIPImp::ConstructOutputXML(QarnStringT<char>& response) {
    return WriteResponse("HxapiGetISCSIRuntimeIP", response, [&](xmlTextWriter* w) {
        int rc = WriteWrappedRecords(w, "IPV4Address", mIPv4, AddHxISCSIIpv4RtNode);
        return rc ? rc : WriteWrappedRecords(w, "IPV6Address", mIPv6, AddHxISCSIIpv6RtNode);
    });
}

// ---- 55: device counters ----------------------------------------------------------------------

static_assert(offsetof(HX_ISCSI_STATS, SessionFailureCount) - offsetof(HX_ISCSI_STATS, LoginAcceptRsps) == 12 * 4,
              "thirteen consecutive counters");

int XMLHxapiGetISCSIRuntimeStatisticsImp::ParseInputXML(const char* document) {
    return ParseText(*this, document, "HxapiGetISCSIRuntimeStatistics", mPhyPnpId);
}

int XMLHxapiGetISCSIRuntimeStatisticsImp::ExecuteMethod() {
    const std::uint32_t handle = Handle();
    VyxAutoRefCountObjPtr<HxISCSIDevice> device;
    if (ResolveISCSIDevice(mPhyPnpId, device) != 0) return RR_Success;
    ISCSI_STATS_R_INFO stats;
    device->GetISCSIStatsInfo(stats);
    mStats.version = 1;
    mStats.handle = handle;
    mStats.UniqueAdapterId = AdapterId(stats);
    mStats.SessionCount = device->GetSessionCount(true);
    std::memcpy(&mStats.LoginAcceptRsps, &stats.Words[2], 13 * sizeof(std::uint32_t));
    return RR_Success;
}

int XMLHxapiGetISCSIRuntimeStatisticsImp::ConstructOutputXML(QarnStringT<char>& response) {
    return WriteResponse("HxapiGetISCSIRuntimeStatistics", response,
                         [&](xmlTextWriter* w) { return AddHxISCSIStatsNode(w, &mStats); });
}

// ---- 56: session counters ---------------------------------------------------------------------

int XMLHxapiGetISCSISessionStatisticsImp::ParseInputXML(const char* document) {
    return ParseText(*this, document, "HxapiGetISCSISessionStatistics", mPhyPnpId);
}

int XMLHxapiGetISCSISessionStatisticsImp::ExecuteMethod() {
    mSessions.clear();
    mNames.Clear();
    VyxAutoRefCountObjPtr<HxISCSIDevice> device;
    if (ResolveISCSIDevice(mPhyPnpId, device) != 0) return RR_ObjectMissing;
    ISCSI_STATS_R_INFO stats;
    device->GetISCSIStatsInfo(stats);
    // One rebuild, then the sessions of that rebuild, each held while it is read: a logout
    // meanwhile neither skips nor doubles a session, and the walk stays linear.
    std::vector<VyxAutoRefCountObjPtr<HxISCSISession>> sessions;
    if (device->GetSessions(sessions, true) != 0) sessions.clear();
    std::vector<HX_ISCSI_SESSION_STATS> records;
    for (const auto& session : sessions) {
        ISCSI_SESSION_STATS_INFO s;
        if (session.IsNull() || session->GetISCSISessionStats(s) != 0) {
            mNames.Clear();
            return RR_ObjectMissing;
        }
        HX_ISCSI_SESSION_STATS r;
        std::memset(&r, 0, sizeof r);
        r.version = 1;
        r.UniqueAdapterId = AdapterId(stats);
        r.flags = kSessionStatsFlags;
        r.SessionId = s.SessionId;
        const std::size_t length = static_cast<std::size_t>(s.Session.GetLength());
        r.pSessionName = mNames.Store(s.Session.c_str(), length);
        r.SessionNameLength = static_cast<std::uint32_t>(length);
        r.BytesSent = s.BytesSent;
        r.BytesReceived = s.BytesReceived;
        r.PDUCommandsSent = s.PDUCommandsSent;
        r.PDUResponsesReceived = s.PDUResponsesReceived;
        r.DigestErrors = s.DigestErrors;
        r.ConnectionTimeoutErrors = s.ConnectionTimeoutErrors;
        r.FormatErrors = s.FormatErrors;
        records.push_back(r);
    }
    mSessions = std::move(records);
    return RR_Success;
}

int XMLHxapiGetISCSISessionStatisticsImp::ConstructOutputXML(QarnStringT<char>& response) {
    const int rc = WriteResponse("HxapiGetISCSISessionStatistics", response, [&](xmlTextWriter* w) {
        return WriteWrappedRecords(w, "SessionStatistics", mSessions, AddHxISCSISessionStatsNode);
    });
    mNames.Clear();
    for (auto& r : mSessions) r.pSessionName = r.SessionNameLength = 0;
    return rc;
}

// ---- 198, 199: iface files as general configuration -------------------------------------------

int XMLHxapiGetISCSIConfigExInfoImp::ParseInputXML(const char* document) {
    RequestDocument doc;
    return ParsePnpDocument(doc, document, "HxapiGetISCSIConfigExInfo", mPhyPnpId);
}

int XMLHxapiGetISCSIConfigExInfoImp::ExecuteMethod() {
    VyxAutoRefCountObjPtr<HxISCSIDevice> device;
    ISCSI_GENERAL_CFG_EX_INFO model;
    if (ResolveISCSIDevice(mPhyPnpId, device) != 0 || device->GetGeneralCfgInfo(model) != 0) return RR_Success;
    ConvertGeneralCfg(mConfig, model);
    return RR_Success;
}

int XMLHxapiGetISCSIConfigExInfoImp::ConstructOutputXML(QarnStringT<char>& response) {
    return WriteResponse("HxapiGetISCSIConfigExInfo", response,
                         [&](xmlTextWriter* w) { return AddISCSICfgExInfoNode(w, mConfig); });
}

int CheckIfaceEntries(const XML_ISCSI_GENERAL_CFG_EX_INFO& config) {
    for (const auto& [name, e] : config.IFACES) {
        if (e.ModifiedState < 1 || e.ModifiedState > 3) continue;
        if (!hxmodel::IsValidIfaceName(name.str()) || std::strlen(name.c_str()) != static_cast<std::size_t>(name.GetLength()))
            return RR_InvalidDocument;
        for (const auto* text : {&e.InitiatorName, &e.IPv4Address, &e.IPv4SubnetMask, &e.DefaultGateway, &e.IPv6Address})
            if (HasControlCharacter(*text)) return RR_InvalidDocument;
        // An iface's own initiator name (none: the host's) is an iSCSI name, as every road that
        // names the initiator holds it (request 179, the CIM general configuration).
        if (!e.InitiatorName.IsEmpty() && CheckISCSIName(e.InitiatorName) != 0) return RR_InvalidDocument;
        if (!IsAddressOrEmpty(e.IPv4Address, true, false) || !IsAddressOrEmpty(e.IPv4SubnetMask, true, true) ||
            !hxmodel::IsUsableSubnetMask(e.IPv4SubnetMask.str()) ||
            !IsAddressOrEmpty(e.DefaultGateway, true, true) || !IsAddressOrEmpty(e.IPv6Address, false, true))
            return RR_InvalidDocument;
        if (e.prefixlen > 128 && e.prefixlen != kNoPrefixLength) return RR_InvalidDocument;
        // A VLAN, MTU, address or mask outside the TCP/IP domain is refused as every road refuses it.
        if (const std::string refusal = tcpiplimits::IfaceRefusal(e); !refusal.empty()) {
            QarnDebug::Print(4, "HxapiSetISCSIConfigExInfo: iface %s: %s\n", name.c_str(), refusal.c_str());
            return RR_InvalidDocument;
        }
    }
    return RR_Success;
}

namespace {

bool SameAsHeld(const QarnStringT<char>& a, const QarnStringT<char>& b) { return a.str() == b.str(); }
bool SameAsHeld(const ISCIS_IPV6_ADDR& a, const ISCIS_IPV6_ADDR& b) {
    return SameAsHeld(a.address, b.address) && a.prefixlen == b.prefixlen;
}
template <class T>
bool SameAsHeld(const std::vector<T>& a, const std::vector<T>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const T& x, const T& y) { return SameAsHeld(x, y); });
}
// A number is judged by its text, as request 198 writes the held one: "2" for a switch that is on
// would be read as on, yet it is no value the function holds.
bool SameAsHeld(const xmlNode* own, const char* name, std::uint64_t held) {
    const xmlNode* element = qvu::serviceapi::GetChildNode(own, name);
    if (element == nullptr) return true;  // left out: not changed
    const char* text = qvu::structs::TextOfElement(element);
    return text != nullptr && std::to_string(held) == text;
}

template <class T>
bool OwnSettingKept(const xmlNode* own, const char* name, const T& given, const T& held) {
    if constexpr (std::is_arithmetic_v<T>)
        return SameAsHeld(own, name, static_cast<std::uint64_t>(held));
    else
        return SameAsHeld(given, held);
}

// The first of the function's own settings that `given` changes from what the function holds;
// null when none. This request writes only the ifaces: a setting beside them that it would pass
// over is refused, its value as request 198 answers it taken back. A setting the document leaves
// out is not changed; the address lists are always given (their reader requires them).
const char* FirstChangedOwnSetting(const xmlNode* root, const XML_ISCSI_GENERAL_CFG_EX_INFO& given,
                                   const XML_ISCSI_GENERAL_CFG_EX_INFO& held) {
    const xmlNode* own = qvu::serviceapi::GetChildNode(root, "ISCSICfgExInfo_OUTPUT");
#define QVU_OWN_SETTING(type, name, init) \
    if (!OwnSettingKept(own, #name, given.name, held.name)) return #name;
    QVU_ISCSI_GENERAL_CFG_FIELDS(QVU_OWN_SETTING, uint32_t)
#undef QVU_OWN_SETTING
    return nullptr;
}

constexpr const char* kOwnSettingsNotWritten =
    "a setting of the function, not of an iface: this request writes only the ifaces (request 198 answers it)";

}  // namespace

int XMLHxapiSetISCSIConfigExInfoImp::ParseInputXML(const char* document) {
    RequestDocument doc;
    if (int rc = ParsePnpDocument(doc, document, "HxapiSetISCSIConfigExInfo", mPhyPnpId)) return rc;
    if (int rc = qvu::serviceapi::CheckDeclaredFields(doc.Root(), *qvu::serviceapi::FieldsOfWriter(199))) return rc;
    mConfig = XML_ISCSI_GENERAL_CFG_EX_INFO{};
    if (int rc = ReadISCSICfgExInfoNode(doc.Root(), mConfig)) return rc;
    // Judged here, not in the job: a refusal is answered at once, before anything is locked.
    VyxAutoRefCountObjPtr<HxISCSIDevice> device;
    ISCSI_GENERAL_CFG_EX_INFO model;
    if (ResolveISCSIDevice(mPhyPnpId, device) == 0 && device->GetGeneralCfgInfo(model) == 0) {
        XML_ISCSI_GENERAL_CFG_EX_INFO held;
        ConvertGeneralCfg(held, model);
        if (const char* changed = FirstChangedOwnSetting(doc.Root(), mConfig, held)) {
            NoteRefusedSetting(changed, kOwnSettingsNotWritten);
            return RR_InvalidDocument;
        }
    }
    // Nothing is locked or changed for a document with one unusable entry.
    if (int rc = CheckIfaceEntries(mConfig)) return rc;
    // An iface's initiator name in the normal form every road writes (lower case).
    for (auto& [name, e] : mConfig.IFACES) e.InitiatorName = qvu::FoldedIscsiName(e.InitiatorName.str()).c_str();
    return RR_Success;
}

int XMLHxapiSetISCSIConfigExInfoImp::ExecuteMethod() {
    mResults.clear();
    const int rc = RunLockedSetter(mPhyPnpId, [&](std::uint32_t) {
        VyxAutoRefCountObjPtr<HxISCSIDevice> device;
        ISCSI_GENERAL_CFG_EX_INFO model;
        if (ResolveISCSIDevice(mPhyPnpId, device) != 0 || device->GetGeneralCfgInfo(model) != 0) return int(RR_ObjectMissing);
        model = ISCSI_GENERAL_CFG_EX_INFO{};
        ConvertGeneralCfg(model, mConfig);
        IFACE_RESULT_MAP results;
        const bool written = device->SetGeneralCfgInfo(model, results) == 0;
        MarkForRefresh();  // the part of a failed write too
        if (!written) return int(RR_ObjectMissing);
        mResults.insert(results.begin(), results.end());
        return int(RR_Success);
    });
    return rc;
}

int XMLHxapiSetISCSIConfigExInfoImp::ConstructOutputXML(QarnStringT<char>& response) {
    return WriteResponse("HxapiSetISCSIConfigExInfo", response, [&](xmlTextWriter* w) {
        for (const auto& [name, code] : mResults) {
            int rc = StartElement(w, "IFACE_RETURN_CODE");
            if (rc == 0) rc = WriteTextElement(w, "iFaceFileName", name.c_str());
            if (rc == 0) rc = WriteUnsignedElement(w, "iFaceReturnCode", code);
            if (rc == 0) rc = EndElement(w);
            if (rc != 0) return rc;
        }
        return 0;
    });
}
