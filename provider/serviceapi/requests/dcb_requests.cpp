/*
 * Answers four requests on a converged port: reading and changing its DCBX configuration, and
 * reading and changing its LLDP parameters. Each request class parses its document into members,
 * runs against the adapter library through the port's handle, and writes its response from those
 * members. The three requests that reach the library first check the adapter type. A DCBX change
 * is parsed twice: once over zeros to refuse bad input early, and again over the configuration the
 * port holds, which is what gets applied. The DCB enable state is also kept in NVRAM, and that
 * copy wins whenever it can be read.
 */
#include "provider/serviceapi/requests/dcb_requests.h"

#include <cstring>

#include "provider/serviceapi/structs/hx_struct_nodes.h"
#include "provider/serviceapi/requests/record_requests.h"
#include "provider/serviceapi/framework/request_document.h"
#include "provider/serviceapi/requests/writer_fields.h"
#include "provider/serviceapi/xml/xml_tree.h"
#include "src/common/dcb/dcb_limits.h"
#include "src/common/serviceapi/request_codes.h"

namespace {

constexpr std::uint32_t kConvergedNicType = 5;
constexpr int kWrongAdapter = 2014;
constexpr int kCommitRefused = 255;
constexpr int kCommitFailed = requestcode::kDcbxCommitFailed;

// The bits combine: 14 (2 + 4 + 8) commits the configuration and then writes the enable state to
// NVRAM. kCommit only selects how kApply is carried out, so 8 alone changes nothing and succeeds.
// kNotSupported overrides the other bits.
enum DcbxFlag : std::uint32_t {
    kNotSupported = 1,
    kWriteNvram = 2,
    kApply = 4,
    kCommit = 8,
};

// The library's answer for the adapter record, or 2014 when the port is not a converged one.
int CheckConvergedAdapter(std::uint32_t handle) {
    HX_ADAPTER_INFO_EX record{};
    record.version = 11;
    if (int rc = static_cast<int>(HxapiGetPhyNic(handle, &record))) return rc;
    return record.info.nic_type == kConvergedNicType ? RR_Success : kWrongAdapter;
}

}  // namespace

// The entries must agree with each other. Priority 3 goes to group 2 and priority 0 to group 1,
// with 50 percent each, so the shares add up to 100. The flow control bitmap is 1 << 3 = 8, which
// covers the same priority 3 that the FCoE entry uses. Both the read request and the change
// request start from these values when the port holds none, so an edit here alters what a partial
// change is merged into.
HX_DCBX_CFG_PARAMS DefaultDcbxConfig() {
    HX_DCBX_CFG_PARAMS c{};
    c.dcb_enable = c.admin_dcbx_enable = 1;
    c.admin_ets_enable = c.admin_pfc_enable = 1;
    c.admin_tc_supported_tx_enable = c.admin_ets_configuration_tx_enable = 1;
    c.admin_pfc_tx_enable = c.admin_application_priority_tx_enable = 1;
    c.admin_ets_willing = c.admin_pfc_willing = c.admin_app_priority_willing = 1;
    c.admin_configuration_bw_percentage[1] = c.admin_configuration_bw_percentage[2] = 50;
    c.admin_configuration_ets_pg[0] = 1;
    c.admin_configuration_ets_pg[3] = 2;
    c.admin_pfc_bitmap = 1u << 3;
    c.admin_priority_app[0] = {1, 3, 0, 0x8906, {}};  // FCoE Ethertype on priority 3
    c.admin_priority_app[1] = {1, 0, 1, 3260, {}};    // iSCSI's TCP port
    return c;
}

// ---- 129 ------------------------------------------------------------------------------------

int XMLGetDCBXParamsImp::ParseInputXML(const char* document) {
    RequestDocument doc;
    return ParsePnpDocument(doc, document, "GetDCBXParams", mPhyPnpId);
}

int XMLGetDCBXParamsImp::ExecuteMethod() {
    // An unknown function or an unreadable adapter record is an error, never a zero configuration.
    const std::uint32_t handle = Handle();
    if (handle == 0) return RR_ObjectMissing;
    if (int rc = CheckConvergedAdapter(handle)) return rc;
    HX_DCBX_PARAMS params{};
    params.version = HX_DCBX_PARAMS_VERSION;
    if (HxapiGetDcbxCfgParams(handle, &params) == HXAPI_NO_CONFIGURATION) {
        mConfig = DefaultDcbxConfig();
    } else {
        mConfig = params.config;
    }
    // Taken from the library's record in either case, so it stays 0 if the defaults were used and
    // the call left the field alone.
    mRetrieveMethod = params.dcb_retrieve_method;
    HX_DCB_NVRAM_CFG nvram{HX_DCB_NVRAM_CFG_VERSION, 0};
    const int rc = static_cast<int>(HxapiGetDcbNvramCfg(handle, &nvram));
    // The NVRAM state replaces the one in the configuration or the defaults. A failed NVRAM read
    // fails the whole request, even though the configuration was already obtained.
    if (rc == 0) mConfig.dcb_enable = nvram.dcb_enable;
    return rc;
}

int XMLGetDCBXParamsImp::ConstructOutputXML(QarnStringT<char>& response) {
    return WriteResponse("GetDCBXParams", response, [&](xmlTextWriter* w) {
        int rc = AddHxDcbxCfgParamsNode(w, &mConfig);
        if (rc == 0) rc = WriteUnsignedElement(w, "DcbxRetrievalMethod", mRetrieveMethod);
        return rc;
    });
}

// ---- 130 ------------------------------------------------------------------------------------

int XMLSetDCBXParamsImp::ParseInputXML(const char* document) {
    RequestDocument doc;
    if (int rc = ParsePnpDocument(doc, document, "SetDCBXParams", mPhyPnpId)) return rc;
    // Runs before any value is read, so a document refused here has not touched mFlag or mConfig.
    if (int rc = qvu::serviceapi::CheckDeclaredFields(doc.Root(), *qvu::serviceapi::FieldsOfWriter(130))) return rc;
    if (int rc = doc.ReadUnsigned("Flag", mFlag)) return rc;
    // Fields the document omits count as 0 for the early bounds check; ExecuteMethod later
    // replaces this provisional configuration.
    std::memset(&mConfig, 0, sizeof mConfig);
    if (int rc = ReadHxDcbxCfgParamsNode(doc.Root(), &mConfig)) return rc;
    // The text is copied because OverTheHeld parses it again during ExecuteMethod, once the port's
    // handle is at hand.
    mDocument = document;
    // A bound beyond the DCBX tables' (a share of 300 percent, a ninth priority, shares that do
    // not add up to the link) is refused before a job starts, as the core and the CIM job refuse it.
    if ((mFlag & kApply) && dcblimits::FirstBeyondLimits(mConfig)) return RR_InvalidDocument;
    return RR_Success;
}

// The document read again over the configuration the port holds (as request 129 answers it): a
// field it leaves out keeps its value, never a 0 nobody gave. 0, or the read's failure.
int XMLSetDCBXParamsImp::OverTheHeld(std::uint32_t handle) {
    HX_DCBX_PARAMS params{};
    params.version = HX_DCBX_PARAMS_VERSION;
    const std::uint32_t read = HxapiGetDcbxCfgParams(handle, &params);
    if (read == HXAPI_NO_CONFIGURATION) {
        params.config = DefaultDcbxConfig();
    } else if (read != 0) {
        return static_cast<int>(read);
    }
    HX_DCB_NVRAM_CFG nvram{HX_DCB_NVRAM_CFG_VERSION, 0};
    // Unlike the read request, a failed NVRAM read is tolerated here: the enable state from the
    // DCBX configuration or the defaults stays.
    if (HxapiGetDcbNvramCfg(handle, &nvram) == 0) params.config.dcb_enable = nvram.dcb_enable;
    RequestDocument doc;
    if (int rc = doc.Parse(mDocument.c_str(), "SetDCBXParams_INPUT")) return rc;
    if (int rc = ReadHxDcbxCfgParamsNode(doc.Root(), &params.config)) return rc;
    // The early check saw only the document over zeros. Merging mixes given and held values, so
    // limits that span several fields have to be tested again on the result.
    if ((mFlag & kApply) && dcblimits::FirstBeyondLimits(params.config)) return RR_InvalidDocument;
    // Assigned only after every check has passed, so a failure leaves mConfig as it was parsed.
    mConfig = params.config;
    return RR_Success;
}

int XMLSetDCBXParamsImp::ExecuteMethod() {
    const std::uint32_t handle = Handle();
    if (int rc = CheckConvergedAdapter(handle)) return rc;
    // Tested after the adapter check, so a port that is not converged answers 2014 even with this
    // bit set.
    if (mFlag & kNotSupported) return RR_NotSupported;
    if (!(mFlag & (kApply | kWriteNvram))) return RR_Success;  // nothing asked, nothing read
    if (int rc = OverTheHeld(handle)) return rc;
    if (mFlag & kApply) {
        HX_DCBX_PARAMS params{};
        params.version = HX_DCBX_PARAMS_VERSION;
        params.config = mConfig;
        // Set on the copy passed to the library, whatever the document or the port gave; mConfig
        // keeps its own value.
        params.config.admin_dcbx_enable = 2;
        int rc = 0;
        if (mFlag & kCommit) {
            rc = static_cast<int>(HxapiCommitDcbxCfgParams(handle, &params));
            // Only the commit call has its 255 translated; results of the plain set call pass
            // through unchanged.
            if (rc == kCommitRefused) rc = kCommitFailed;
        } else {
            rc = static_cast<int>(HxapiSetDcbxCfgParams(handle, &params));
        }
        // A refused configuration is the answer: its enable state is not written on its own.
        if (rc != 0) return rc;
    }
    if (!(mFlag & kWriteNvram)) return RR_Success;
    // Only the enable state is stored here. With flag 2 alone, the other fields of the merged
    // configuration are read but written nowhere.
    HX_DCB_NVRAM_CFG nvram{HX_DCB_NVRAM_CFG_VERSION, mConfig.dcb_enable};
    return static_cast<int>(HxapiSetDcbNvramCfg(handle, &nvram));
}

int XMLSetDCBXParamsImp::ConstructOutputXML(QarnStringT<char>& response) {
    return WriteResponse("SetDCBXParams", response, nullptr);
}

// ---- 127, 128 -------------------------------------------------------------------------------

int XMLGetLLDPParamsImp::ParseInputXML(const char* document) {
    RequestDocument doc;
    return ParsePnpDocument(doc, document, "GetLLDPParams", mPhyPnpId);
}

int XMLGetLLDPParamsImp::ExecuteMethod() {
    const std::uint32_t handle = Handle();
    if (int rc = CheckConvergedAdapter(handle)) return rc;
    HX_LLDP_PARAMS params{};
    params.version = HX_LLDP_PARAMS_VERSION;
    const int rc = static_cast<int>(HxapiGetLldpParams(handle, &params));
    mConfig = params.config;
    return rc;
}

int XMLGetLLDPParamsImp::ConstructOutputXML(QarnStringT<char>& response) {
    return WriteResponse("GetLLDPParams", response,
                         [&](xmlTextWriter* w) { return AddHxLldpCfgParamsNode(w, &mConfig); });
}

int XMLSetLLDPParamsImp::ParseInputXML(const char* document) {
    RequestDocument doc;
    if (int rc = ParsePnpDocument(doc, document, "SetLLDPParams", mPhyPnpId)) return rc;
    xmlNode* params = qvu::serviceapi::GetChildNode(doc.Root(), "LLDPParams");
    // A missing LLDPParams node and one that cannot be read give the same answer. This happens at
    // parsing, so such a document gets RR_StructMissing rather than the RR_NotSupported that a
    // readable one receives.
    if (!params || ReadHxLldpCfgParamsNode(params, &mConfig) != 0) return RR_StructMissing;
    return RR_Success;
}

// Changing the LLDP transmit parameters is not offered on this platform.
int XMLSetLLDPParamsImp::ExecuteMethod() { return RR_NotSupported; }

int XMLSetLLDPParamsImp::ConstructOutputXML(QarnStringT<char>& response) {
    return WriteResponse("SetLLDPParams", response, nullptr);
}
