// The provider's part of operations 14, 17 and 19 (LUNs, session counters, negotiation
// defaults) and the iSNS operations 23-25 of an offload-iSCSI port.
#include "core/iscsi/iscsi_input_checks.h"
#include "src/common/tcpip/tcpip_limits.h"
#include "core/iscsi/open_iscsi_failures.h"
#include "core/serviceapi/cim_session.h"
#include "core/serviceapi/ksx_cim_parser.h"
#include "core/serviceapi/provider_answers.h"
#include "core/identity/phy_pnp_request.h"
#include "core/api/qvu_convert.h"
#include "core/api/qvu_exception.h"
#include "core/api/qvu_log.h"
#include "core/iscsi/zw_ois_adapter.h"
#include "core/api/qvu_layer_codes.h"

namespace {

// Sends request `number` with `children` as its input elements (values are escaped).
int Send(KSXCIMParser& request, APINumber number,
         const std::vector<std::pair<std::wstring, std::wstring>>& children) {
  request.ClearResultValues();
  request.SetNumber(number);
  request.SetRequestXML(request.BuildRequestDocument(children));
  return request.ExecKSXServiceAPI();
}

std::wstring W(const char* text) { return QVU_ConvertToWstring(text ? text : ""); }

}  // namespace

int ZWOISAdapter::GetSessionInformation(IscsiTargetSessionInfoDTO* in, IscsiTargetSessionInfoDTO* out) {
  if (!in || !out) return QVU_ERR_GENERIC;
  KSXCIMParser request;
  const int sent = SendPhyPnpIdRequest(request, API_HxapiGetISCSISessionStatistics, m_pnpId);
  if (sent != 0) return sent;
  out->TargetName = in->TargetName;
  out->SessionID = in->SessionID;
  const int read = request.ProcessXMLGetiSCSISessionInfoCmd(*out, *out);
  // A readable answer that the reader refused has no session at that position.
  xmlparser::XMLNode answer;
  if (read != 0 && request.LoadXMLStream(answer))
    throw QVUException(QVU_ERR_NO_SESSION_THERE, W(in->TargetName.c_str()), W(in->SessionID.c_str()));
  return read;
}

int ZWOISAdapter::GetDefaultDriverParameter(_IscsiDefaultDriverParameters_* defaults) {
  if (!defaults) return QVU_ERR_GENERIC;
  KSXCIMParser request;
  const int sent = Send(request, API_GetiSCSINegotiationSettings, {{L"PnpId", m_pnpId}});
  return sent != 0 ? sent : request.ProcessDefaultDriverParameterXML(*defaults);
}

int ZWOISAdapter::GetRefreshLunList(char* target, std::list<IscsiTargetLunDTO>* luns) {
  if (!luns) return QVU_ERR_GENERIC;
  KSXCIMParser request;
  const int sent = Send(request, API_GetiSCSITargetPortalAndLuns, {{L"TargetId", W(target)}});
  if (sent != 0) return sent;
  const std::size_t before = luns->size();
  const int read = request.ProcessTargetLunXML(*luns);
  // A readable answer without LUNs is a target that has none: an empty list, not a failure.
  xmlparser::XMLNode answer;
  if (read != 0 && luns->size() == before && request.LoadXMLStream(answer)) return 0;
  return read;
}

// The provider's answer to a change that iscsiadm refused: this code plus iscsiadm's exit status.
constexpr unsigned long kIscsiadmRefused = 2100;

// Adds or removes one iSNS server; the log texts are the operation's own. The server must be an
// IPv4 address (dotted, without leading zeros) or an IPv6 address, the only ones the provider
// takes: anything else is refused with the reason and nothing is sent. A change iscsiadm refused
// is raised as `refused` with iscsiadm's reason; any other failure is the request's.
static int ChangeIsnsServer(APINumber number, const char* server, const std::wstring& failed,
                            const std::wstring& done, unsigned long refused) {
  const std::wstring address = W(server);
  if (!server || !tcpiplimits::IsnsServerFault(server).empty() || iscsicheck::HasControlCharacters(server)) {
    QVU_Log(failed + address + L" (not an address)");
    throw QVUException(QVU_ERR_ISNS_ADDRESS, address);
  }
  KSXCIMParser request;
  const int sent = Send(request, number, {{L"Address", address}});
  if (sent != 0) {
    QVU_Log(failed + address + L", reutrn code" + std::to_wstring(sent));
    const std::wstring& code = request.GetRetVal();
    const unsigned long answer = code.empty() ? 0 : QVU_GetULongValueW(code.c_str(), 10);
    // What the failed add left and could not take back is said beside iscsiadm's reason.
    const std::wstring left = LeftBehind(CimProviderRefusal());
    if (answer >= kIscsiadmRefused && answer <= kIscsiadmRefused + 255)
      throw QVUException(openiscsi::IscsiadmFailure(static_cast<int>(answer - kIscsiadmRefused)) +
                             (left.empty() ? L"" : L". " + left),
                         refused, address);
    return sent;
  }
  QVU_Log(done + address);
  return 0;
}

int ZWOISAdapter::iSCSIAddiSNSServer(char* server, void*) {
  return ChangeIsnsServer(API_AddISNSServer, server, L"Add ISNS server failed with ISNS address ",
                          L"ISNS server added successfully. ISNS address ", QVU_ERR_ISNS_DISCOVERY_FAILED);
}

int ZWOISAdapter::iSCSIRemoveiSNSServer(char* server, void*) {
  return ChangeIsnsServer(API_RemoveISNSServer, server, L"Remove isns server failed with ISNS address ",
                          L"Remove isns server successfully with ISNS address ", QVU_ERR_ISNS_REMOVAL_FAILED);
}

int ZWOISAdapter::iSCSIGetiSNSServerList(void*, std::list<_IscsiIsnsDTO_>* servers) {
  KSXCIMParser request;
  const int sent = Send(request, API_ReportISNSServerList, {});
  if (sent != 0) {
    QVU_Log(L"Get isns list failed with return code: " + std::to_wstring(sent));
    return sent;
  }
  xmlparser::XMLNode output;
  if (servers && request.LoadXMLStream(output)) {
    for (int i = 0; i < output.nChildNode(); ++i) {
      const xmlparser::XMLNode child = output.getChildNode(i);
      if (QVU_GetStringW(child.getName()) != L"Server") continue;
      _IscsiIsnsDTO_ server;
      server.IPAddress = QVU_ConvertToString(QVU_GetStringW(child.getText(0)));
      servers->push_back(server);
    }
  }
  QVU_Log(L"Get isns server list success ");
  return 0;
}
