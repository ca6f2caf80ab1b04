// DCB of a ZWFCoE port: the DCBX state from the management library (operation 38), the
// configured settings through the provider (44), and the configuration write (43), directly to
// the library when it offers the entry point, else through requests 129 and 130.
#include <cstring>

#include "core/fcoe/dcb_text_forms.h"
#include "core/serviceapi/cim_session.h"
#include "core/serviceapi/hxapi_interface.h"
#include "core/serviceapi/ksx_cim_parser.h"
#include "core/serviceapi/ksx_xml_nodes.h"
#include "core/identity/phy_pnp_request.h"
#include "core/api/qvu_convert.h"
#include "core/api/qvu_exception.h"
#include "core/api/qvu_log.h"
#include "core/fcoe/zw_fcoe_adapter.h"

using namespace dcbtext;

namespace {

// Masks for dcb_current_oper_state_bitmap: a value of 0x6 has the PFC and ETS bits set and the
// tagging bit clear.
constexpr uint32_t kPfcOperational = 0x2, kEtsOperational = 0x4, kTaggingOperational = 0x8;

// The 129 response holds the configuration element under its root.
bool HoldsConfiguration(KSXCIMParser& request) {
  // A request can succeed without delivering the element, so the reader and the writer of the
  // configuration both check this before converting the response.
  ksx::Node output;
  return request.LoadXMLStream(output) && !output.getChildNode(L"HxapiDCBXCfgParam_OUTPUT").isEmpty();
}

void Trace(const std::wstring& text) { QVU_Log(text); }

// Logs the settings that come from the caller. The values SetFixedFields assigns do not appear,
// since they are the same for each write.
void TraceConfiguration(const HX_DCBX_CFG_PARAMS& c) {
  Trace(L"PFC Enable" + std::to_wstring(c.admin_pfc_enable));
  Trace(L"ETS Enable" + std::to_wstring(c.admin_ets_enable));
  Trace(L"ETS priority array");
  for (int i = 0; i < 8; ++i)
    Trace(L"Priority" + std::to_wstring(i) + L":Priority Group" + std::to_wstring(c.admin_configuration_ets_pg[i]));
  Trace(L"APP Priority array");
  // Entries are logged whether or not they are marked valid.
  for (const auto& app : c.admin_priority_app) {
    Trace(L"valid:" + std::to_wstring(app.valid));
    Trace(L"priority:" + std::to_wstring(app.priority));
    Trace(L"appid:" + std::to_wstring(app.app_id));
    Trace(L"traffictype:" + std::to_wstring(app.traffic_type));
  }
  Trace(L"Bandwidth array");
  for (int i = 0; i < 8; ++i)
    Trace(L"Priority group" + std::to_wstring(i) + L":Bandwidth" +
          std::to_wstring(c.admin_configuration_bw_percentage[i]));
  Trace(L"PFC bitmap" + QVU_NumerictoWString(c.admin_pfc_bitmap, true));
}

// The fixed part of every configuration written.
void SetFixedFields(HX_DCBX_CFG_PARAMS& c) {
  c.dcb_enable = 1;
  c.admin_dcbx_enable = 2;
  // FCoEGetDCBDetails shows version 0 as "CEE-DCBX".
  c.admin_dcbx_version = 0;
  c.admin_tc_supported_tx_enable = 1;
  c.admin_ets_configuration_tx_enable = 1;
  c.admin_ets_recommendation_tx_enable = 0;
  c.admin_pfc_tx_enable = 1;
  c.admin_application_priority_tx_enable = 1;
  // ETS, PFC and application priority are all written as willing. In DCBX a willing port accepts
  // its peer's settings, so the operational state can differ from the configuration written here.
  c.admin_ets_willing = 1;
  c.admin_ets_reco_valid = 0;
  c.admin_pfc_willing = 1;
  c.admin_app_priority_willing = 1;
  // No ETS recommendation is sent or marked valid, so its two arrays are cleared to match.
  std::memset(c.admin_recommendation_bw_percentage, 0, sizeof c.admin_recommendation_bw_percentage);
  std::memset(c.admin_recommendation_ets_pg, 0, sizeof c.admin_recommendation_ets_pg);
  c.admin_default_priority = 1;
}

// Shared by the local, remote and configured views. The row maps must be filled beforehand, and
// the array reference accepts only tables of exactly eight bandwidths.
void EtsTexts(const GroupRows& groups, const AppRows& apps, const uint32_t (&bandwidths)[8], _ETS& ets) {
  ets.PriorityAssignmentStringTable = GroupTableText(groups);
  ets.AppPriorityAssignments = AppListText(apps);
  ets.PriGroupBandwidthTable = BandwidthListText(bandwidths);
}

}  // namespace

uint32_t ZWFCoEAdapter::getPriority(uint32_t bitmap) { return LowestPriority(bitmap); }

int ZWFCoEAdapter::getPFCTrafficClassStatus(std::string& enabled, std::string& disabled,
                                            DCBCONTEXT context) {
  // Any context other than remote or config reads the local bitmap. The config case reads
  // m_DcbxParams.config, so a freshly read configuration has to be stored there first.
  const uint32_t bitmap = context == DCBCONTEXT_REMOTE ? m_DcbxParams.remote_pfc_bitmap
                          : context == DCBCONTEXT_CONFIG ? m_DcbxParams.config.admin_pfc_bitmap
                                                         : m_DcbxParams.local_pfc_bitmap;
  PfcLists(bitmap, enabled, disabled);
  return 0;
}

int ZWFCoEAdapter::generateLocalPriorityAssignmentTable() {
  FillGroupRows(m_DcbxParams.local_configuration_ets_pg, m_mapLocalGroups);
  // The operational state is read with 16 application entries for each side, the configuration
  // with 4; the count must fit the array that is passed.
  FillAppRows(m_DcbxParams.local_priority_app, 16, true, m_mapLocalApps);
  return 0;
}

int ZWFCoEAdapter::generateRemotePriorityAssignmentTable() {
  FillGroupRows(m_DcbxParams.remote_configuration_ets_pg, m_mapRemoteGroups);
  FillAppRows(m_DcbxParams.remote_priority_app, 16, true, m_mapRemoteApps);
  return 0;
}

// Works on the record passed in, not on m_DcbxParams, and fills only the configuration maps, so
// the local and remote rows stay as they are.
int ZWFCoEAdapter::generatePriorityTablesCfg(const HX_DCBX_CFG_PARAMS& config) {
  FillGroupRows(config.admin_configuration_ets_pg, m_mapCfgGroups);
  FillAppRows(config.admin_priority_app, 4, false, m_mapCfgApps);
  return 0;
}

int ZWFCoEAdapter::ProcessLocalDCBInfo() {
  // Sends nothing: it turns the record already held in m_DcbxParams into text, so
  // FCoEGetDCBDetails must have filled that record first.
  const HX_DCBX_PARAMS& p = m_DcbxParams;
  _LocalDCB& local = m_DcbInfo.Local;
  local.PFCStatus = EnabledDisabled(p.local_pfc_enable);
  getPFCTrafficClassStatus(local.PFC.PFCEnabledOnPriorities, local.PFC.PFCDisabledOnPriorities,
                           DCBCONTEXT_LOCAL);
  local.ETSStatus = EnabledDisabled(p.local_ets_enable);
  // Fills the local maps that EtsTexts reads on the next line; swapped, the texts would show the
  // rows of an earlier state.
  generateLocalPriorityAssignmentTable();
  EtsTexts(m_mapLocalGroups, m_mapLocalApps, p.local_configuration_bw_percentage, local.ETS);
  // Tagging comes from the operational bitmap, while the PFC and ETS states above come from the
  // local enable flags.
  local.PriorityTaggingStatus = Operational(p.dcb_current_oper_state_bitmap, kTaggingOperational);
  local.ConfigurationMismatch = YesNo(p.pfc_mismatch);
  local.PriorityAppMismatch = YesNo(p.priority_app_mismatch);
  return 0;
}

int ZWFCoEAdapter::ProcessRemoteDCBInfo() {
  // The remote half describes the peer: it reports willing flags where the local half reports
  // enabled states.
  const HX_DCBX_PARAMS& p = m_DcbxParams;
  _RemoteDCB& remote = m_DcbInfo.Remote;
  remote.RemotePFCWilling = YesNo(p.remote_pfc_willing);
  getPFCTrafficClassStatus(remote.PFC.PFCEnabledOnPriorities, remote.PFC.PFCDisabledOnPriorities,
                           DCBCONTEXT_REMOTE);
  remote.RemoteETSWilling = YesNo(p.remote_ets_willing);
  // As on the local side, the maps have to be filled before their texts are made.
  generateRemotePriorityAssignmentTable();
  EtsTexts(m_mapRemoteGroups, m_mapRemoteApps, p.remote_configuration_bw_percentage, remote.ETS);
  remote.RemoteETSRecommendationValid = YesNo(p.remote_ets_reco_valid);
  remote.RemoteAppPriorityWilling = YesNo(p.remote_app_priority_willing);
  return 0;
}

int ZWFCoEAdapter::FCoEGetDCBDetails() {
  // Cleared before anything can fail, so a failed read leaves no rows of an earlier one in the
  // maps. m_DcbInfo is not cleared.
  m_mapLocalGroups.clear(), m_mapRemoteGroups.clear();
  m_mapLocalApps.clear(), m_mapRemoteApps.clear();
  // Set here and not by the caller, because FCoEGetDCBXInformation zeroes the whole record just
  // before this call.
  m_DcbxParams.version = HX_DCBX_PARAMS_VERSION;
  HXAPIInterface* hxapi = HXAPIInterface::Instance();
  // The operational state has no second source: without the library's entry point the read fails,
  // unlike the configuration write, which can go through the provider.
  if (!hxapi || !hxapi->m_HxapiGetDcbxParams) return QVU_ERR_GENERIC;
  const uint32_t rc = hxapi->m_HxapiGetDcbxParams(m_uNicHandle, &m_DcbxParams);
  if (rc != 0) {
    QVU_Log(L"HxapiGetDcbxParamsHandler method Failed - " + std::to_wstring(rc));
    return QVU_ERR_GENERIC;
  }
  const HX_DCBX_PARAMS& p = m_DcbxParams;
  m_DcbInfo.DCBStatus = EnabledDisabled(p.config.dcb_enable);
  m_DcbInfo.DCBMode = p.config.admin_dcbx_version ? "CIN-DCBX" : "CEE-DCBX";
  // These two are the port's operational states; the enable flags are shown separately in the
  // local part, so a feature can be enabled there and not operational here.
  m_DcbInfo.PFCStatus = Operational(p.dcb_current_oper_state_bitmap, kPfcOperational);
  m_DcbInfo.ETSStatus = Operational(p.dcb_current_oper_state_bitmap, kEtsOperational);
  ProcessLocalDCBInfo();
  ProcessRemoteDCBInfo();
  return 0;
}

int ZWFCoEAdapter::FCoEGetDCBXInformation(void*, _DCBInfo* output) {
  // Also wipes the configuration that FCoEGetDCBCfgParams stored in the same record; a successful
  // library call fills the record anew.
  std::memset(&m_DcbxParams, 0, sizeof m_DcbxParams);
  const int result = FCoEGetDCBDetails();
  // Copied after a failure as well, when it still holds what the last successful read left, so the
  // result tells whether the output is current.
  if (output) *output = m_DcbInfo;
  return result;
}

int ZWFCoEAdapter::FCoEGetDCBCfgParams(void*, _DCBCfg* output) {
  KSXCIMParser request;
  const int sent = SendPhyPnpIdRequest(request, API_GetDCBXParams, m_strPhyPnpId);
  if (sent != 0 || !HoldsConfiguration(request)) {
    QVU_Log(L"Get DCB Configuration failed with APIReturn Value and RetVal:" + request.GetAPIRetValue() +
            request.GetRetVal());
    return QVU_ERR_GENERIC;
  }
  HX_DCBX_CFG_PARAMS config{};
  ConvertDCBCfgXMLtoStruct(config, request.GetResponseXML());
  m_mapCfgGroups.clear(), m_mapCfgApps.clear();
  generatePriorityTablesCfg(config);
  // Has to precede the PFC lists below, which take their bitmap from this member.
  m_DcbxParams.config = config;
  // A null output still sends the request and refreshes the stored configuration and its tables.
  if (!output) return 0;
  getPFCTrafficClassStatus(output->PFCCfg.PFCEnabledOnPriorities, output->PFCCfg.PFCDisabledOnPriorities,
                           DCBCONTEXT_CONFIG);
  output->PFCEnable = EnabledDisabled(config.admin_pfc_enable);
  output->ETSEnable = EnabledDisabled(config.admin_ets_enable);
  EtsTexts(m_mapCfgGroups, m_mapCfgApps, config.admin_configuration_bw_percentage, output->ETSCfg);
  return 0;
}

int ZWFCoEAdapter::setPFCPrioritybitmap(const _DCBCfg& input, HX_DCBX_CFG_PARAMS& config) {
  ParsePfcPriorities(input.PFCCfg.PFCEnabledOnPriorities, config);
  return 0;
}

int ZWFCoEAdapter::setPriorityBandwidtharrays(const _DCBCfg& input, HX_DCBX_CFG_PARAMS& config) {
  ParseGroupTable(input.ETSCfg.PriorityAssignmentStringTable, config);
  ParseAppList(input.ETSCfg.AppPriorityAssignments, config);
  ParseBandwidthList(input.ETSCfg.PriGroupBandwidthTable, config);
  return 0;
}

// Parses and checks the caller's texts first, then writes by one of two roads: the library when it
// has the entry point, otherwise the provider.
int ZWFCoEAdapter::FCoESetDCBParameters(_DCBCfg* input, void*) {
  if (!input) return QVU_ERR_GENERIC;
  // Starts zeroed, so a field that neither the parsers nor SetFixedFields assign is written as 0.
  HX_DCBX_CFG_PARAMS config{};
  HX_DCBX_PARAMS params{};
  params.version = HX_DCBX_PARAMS_VERSION;
  setPFCPrioritybitmap(*input, config);
  setPriorityBandwidtharrays(*input, config);
  config.admin_pfc_enable = ParseEnableWord(input->PFCEnable, "PFCEnable");
  config.admin_ets_enable = ParseEnableWord(input->ETSEnable, "ETSEnable");
  RefuseBeyondLimits(config);  // before either road writes anything
  TraceConfiguration(config);
  SetFixedFields(config);
  params.config = config;
  // Set only in the copy meant for the library; on the provider road config keeps its 0 and the
  // request's Flag element takes this part.
  params.config.overwrite_settings = 1;

  HXAPIInterface* hxapi = HXAPIInterface::Instance();
  // Once the library offers the entry point its answer is final: a refused write does not go on to
  // the provider.
  if (hxapi && hxapi->m_HxapiSetDcbxCfgParams) {
    const bool set = hxapi->m_HxapiSetDcbxCfgParams(m_uNicHandle, &params) == 0;
    // Written: whatever becomes of the refresh below, the settings are the adapter's now.
    if (set) NoteCimCallChange(L"the management library's write of the DCB settings");
    // The adapter changed behind the provider, which sees no file of it: request 156 makes it
    // rebuild its views at its next call. Its answer changes nothing of this one.
    KSXCIMParser refresh;
    // Sent after a refused write too, and without a PnP id, as it concerns the provider's views
    // and not one port.
    refresh.SetNumber(API_HxapiRefreshData);
    refresh.SetRequestXML(refresh.BuildRequestDocument({}));
    refresh.ExecKSXServiceAPI();
    return set ? 0 : static_cast<int>(QVU_ERR_GENERIC);
  }

  KSXCIMParser request;
  // Holds the request by reference, so it logs the return value of whichever exchange ran last,
  // the read or the write.
  auto failed = [&request](APINumber number) {
    QVU_Log(L"Failed set the DCB Config . Method" + KSXCIMParser::GetCommandName(number) + L"APIReturn" +
            request.GetAPIRetValue());
    return QVU_ERR_GENERIC;
  };
  // The current configuration is read first because the new element is made by merging config into
  // this response.
  if (SendPhyPnpIdRequest(request, API_GetDCBXParams, m_strPhyPnpId) != 0 || !HoldsConfiguration(request))
    return failed(API_GetDCBXParams);
  std::wstring element;
  ConvertDCBCfgStructtoXML(config, request.GetResponseXML(), element);
  // With no merged element there is nothing to send, so the port keeps its settings.
  if (element.empty()) return failed(API_GetDCBXParams);
  // The same object carries both exchanges; the properties of the read are dropped before the
  // write is built.
  request.ClearAllProperties();
  request.SetNumber(API_SetDCBXParams);
  // Flag 12: apply the configuration (bit 2) by committing it (bit 3). The commit bit alone
  // applies nothing, and the provider answers such a request with success.
  request.SetRequestXML(request.BuildRequestDocument({{L"PhyPnpId", m_strPhyPnpId}},
                                                     element + L"<Flag>12</Flag>"));
  // The provider's answer (its job's end) says why a write failed: a busy port, a missing
  // program or the library's refusal is told as such, not as a failure of unknown cause.
  if (const int written = request.ExecKSXServiceAPI()) {
    // Called for its log line only; the generic code it returns is dropped in favour of the
    // provider's own.
    failed(API_SetDCBXParams);
    return written;
  }
  return 0;
}
