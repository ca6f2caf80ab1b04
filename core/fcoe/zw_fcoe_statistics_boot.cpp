// Counters (request 158) and the FCoE boot block (requests 150/151) of a ZWFCoE port.
#include "core/fcoe/fcoe_statistics_mgmnt.h"
#include "core/serviceapi/ksx_cim_parser.h"
#include "core/serviceapi/provider_answers.h"
#include "core/serviceapi/ksx_xml_nodes.h"
#include "core/identity/phy_pnp_request.h"
#include "core/api/qvu_convert.h"
#include "core/api/qvu_exception.h"
#include "core/api/qvu_log.h"
#include "core/fcoe/zw_fcoe_adapter.h"
#include "core/api/qvu_layer_codes.h"
#include "src/common/bootblock/fcoe_boot_limits.h"

namespace {

// The response holds `element` below its output root; an unreadable answer or one without the
// element is a failed read, never an empty success.
bool ResponseHolds(KSXCIMParser& request, const wchar_t* element) {
  ksx::Node output;
  // LoadXMLStream runs first because it fills output; when it fails, the && stops before the child
  // lookup, so an unloaded node is never searched.
  return request.LoadXMLStream(output) && !output.getChildNode(element).isEmpty();
}

void Refuse(const std::wstring& text) { throw QVUException(text, QVU_ERR_FCOE_BOOT_SETTING); }

bool OneOf(const std::string& text, std::initializer_list<const char*> words) {
  for (const char* word : words)
    if (text == word) return true;
  return false;
}

// BootLun goes into a 16-bit field: decimal 0-65535.
bool IsBootLun(const std::string& text) {
  // The five-character cap comes before the conversion so that std::stoul sees at most 99999 and
  // cannot overflow. Leading zeros count towards it: "00007" passes, "000007" does not.
  if (text.empty() || text.size() > 5) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return std::stoul(text) <= bootlayout::kFcoeBootLun.highest;
}

// The record's numbers with the bounds every writer of the block keeps to, and the names the
// refusal gives them.
struct NumberSetting {
  int32_t _FCoEBootConfigDTO::*field;
  const wchar_t* name;
  const bootlayout::FcoeBootNumber& limit;
};
const NumberSetting kNumbers[] = {
    {&_FCoEBootConfigDTO::LinkUpDelytime, L"LinkupDelytime", bootlayout::kFcoeLinkUpDelay},
    {&_FCoEBootConfigDTO::FabricDiscoveryRetry, L"FabricDiscoveryRetry", bootlayout::kFcoeFabricDiscoveryTimeout},
    {&_FCoEBootConfigDTO::LUNBusyRetryCount, L"LUNBusyRetryCount", bootlayout::kFcoeLunBusyRetryCount},
};

// Throws on the first value that fails a test and returns normally only when all the tested fields
// pass. Texts are compared exactly, so "enabled" is refused. Vendor and PortHeld are not examined.
void CheckBootRecord(const _FCoEBootConfigDTO& boot) {
  if (!OneOf(boot.BootToFCoETarget, {"Enabled", "Disabled", "One Time Disabled"}))
    Refuse(L"The BootToFCoETarget can have values \"Enabled\" or \"Disabled\" or \"One Time Disabled\" ");
  if (!OneOf(boot.TargetAsFirstHDD, {"Enabled", "Disabled"}))
    Refuse(L"The TargetAsFirstHDD can have value \"Enabled\" or \"Disabled\" ");
  // The cast folds the lower bound into the upper one: -1 is compared as 4294967295, so one
  // comparison covers both ends of the range.
  for (const NumberSetting& n : kNumbers)
    if (static_cast<uint32_t>(boot.*n.field) > n.limit.highest)
      Refuse(std::wstring(L"The ") + n.name + L" can have value in the range 0-" + std::to_wstring(n.limit.highest));
  // Rows marked Disabled are checked like the others, so an unused row still needs a parsable WWN
  // and a numeric LUN; a row left at its empty defaults is refused.
  for (const TargetPortDetails& row : boot.TargetDetails) {
    HBA_wwn wwn{};
    if (!FCoEAdapter::QVU_StringToWWN(row.PortWWN, wwn))
      Refuse(L"The PortWWN in Targetdetials is not in correct format - " + QVU_ConvertToWstring(row.PortWWN));
    if (!OneOf(row.Status, {"Enabled", "Disabled"}))
      Refuse(L"The Status in Targetdetails can have value \"Enabled\" or \"Disabled\" ");
    if (!IsBootLun(row.BootLun))
      Refuse(L"The BootLun in Targetdetails can have value in the range 0-" +
             std::to_wstring(bootlayout::kFcoeBootLun.highest));
  }
}

}  // namespace

// Reads the counters with one request and fills output in place. A null relative counts as false
// and skips the reset adjustment at the end.
int ZWFCoEAdapter::FCoEGetStatistics(bool* relative, _fcoePortStatisticsDTO* output) {
  KSXCIMParser request;
  const int sent = SendPhyPnpIdRequest(request, API_GetFCoEDeviceStats, m_strPhyPnpId);
  if (sent != 0) return sent;
  if (!output || !ResponseHolds(request, L"XML_FCOE_HBA_STATISTICS_OUTPUT")) return QVU_ERR_GENERIC;
  request.ProcessFCoEStatistic(output);
  FCoEStatisticsMgmnt::MarkUnreadCounters(output);
  // Created on the first successful read and kept in the member, so later calls reach the same
  // object and its reset state.
  if (!m_pStatisticsMgmnt) m_pStatisticsMgmnt = new FCoEStatisticsMgmnt(CNA_FEATURE_FCOE);
  if (m_pStatisticsMgmnt->iSRestoreIssued() && relative && *relative) {
    QVU_Log(L"Get caculated FCoE Statistic.");
    m_pStatisticsMgmnt->GetDataAfterReset(output);
  }
  return 0;
}

int ZWFCoEAdapter::FCoEGetBootConfig(void*, _FCoEBootConfigDTO* output) {
  KSXCIMParser request;
  const int sent = SendPhyPnpIdRequest(request, API_HxapiGetFcoeCfg, m_strPhyPnpId);
  if (sent != 0) {
    QVU_Log(L"Failed to retrieve boot Info. Method " + KSXCIMParser::GetCommandName(API_HxapiGetFcoeCfg) +
            L" Failed with " + request.GetAPIRetValue());
    return sent;
  }
  if (!output || !ResponseHolds(request, L"XML_NVM_FCB_CFG_BLOCK_OUTPUT")) {
    QVU_Log(L"GetBootConfig XML Parse Error");
    return QVU_ERR_GENERIC;
  }
  request.ProcessXMLGetFCoEBootCmd(*output);
  output->Vendor = "KSX";
  output->PortHeld = HoldersRefusal(request.GetResponseXML());
  return 0;
}

// A save is read, overlay, write: the record is checked, the current block is fetched, the record
// is laid over it and the result is sent back. A bad value leaves as an exception from
// CheckBootRecord before any request goes out; failed requests and a missing block come back as
// return codes.
int ZWFCoEAdapter::FCoESetBootConfig(_FCoEBootConfigDTO* input, void*) {
  if (!input) return QVU_ERR_GENERIC;
  CheckBootRecord(*input);
  KSXCIMParser request;
  const int read = SendPhyPnpIdRequest(request, API_HxapiGetFcoeCfg, m_strPhyPnpId);
  if (read != 0) {
    QVU_Log(L"Falied to Get FCoE Boot Configuration with Return value" + request.GetAPIRetValue());
    return read;
  }
  std::wstring block;
  if (ResponseHolds(request, L"XML_NVM_FCB_CFG_BLOCK_OUTPUT")) request.SetFCoEBootXML(*input, block);
  // Without the block just read there is nothing to lay the record over: writing only the PnP
  // id would leave the block to the provider's defaults.
  if (block.empty()) {
    QVU_Log(L"BootConfig XML Parse Error");
    return QVU_ERR_GENERIC;
  }
  // block is a string of its own that already holds the merged XML, so the state of the read can
  // be dropped before the object is reused.
  request.ClearAllProperties();
  // The number must be set before BuildRequestDocument, since the root element is named after it.
  request.SetNumber(API_HxapiSetFcoeCfg);
  request.SetRequestXML(request.BuildRequestDocument({{L"PhyPnpId", m_strPhyPnpId}}, block));
  const int written = request.ExecKSXServiceAPI();
  if (written != 0)
    QVU_Log(L"Falied to Set FCoE Boot Configuration with Return value" + request.GetAPIRetValue());
  return written;
}

// Sends no request: it fills m_BootConfig with fixed starting values and always returns 0.
int ZWFCoEAdapter::ReadBootConfig() {
  m_BootConfig.Vendor = "KSX";
  m_BootConfig.BootToFCoETarget = "Enabled";
  m_BootConfig.TargetAsFirstHDD = "Disabled";
  m_BootConfig.LinkUpDelytime = 0;
  m_BootConfig.LUNBusyRetryCount = 0;
  m_BootConfig.FabricDiscoveryRetry = 4;
  for (TargetPortDetails& row : m_BootConfig.TargetDetails) row = {"0000000000000000", "0", "Disabled"};
  return 0;
}
