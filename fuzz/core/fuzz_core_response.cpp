// Provider response documents read by the ServiceAPI client: the first byte picks the request,
// the rest is the document as UTF-8.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/serviceapi/ksx_cim_parser.h"
#include "core/serviceapi/provider_answers.h"
#include "core/api/qvu_text.h"

namespace {
// The first input byte modulo the table length picks the entry. With 13 entries, a byte of 14
// gives index 1, API_HxapiGetAdapterInfoEx. Adding or reordering entries changes which request a
// saved input reaches.
const APINumber kRequests[] = {API_HxapiGetAllPhyPnpIds, API_HxapiGetAdapterInfoEx,
                               API_HxapiGetQARNNicInfoEx, API_HxapiGetQ293FwInfo,
                               API_HxapiGetQarnNicParamInfo, API_HxapiGetFCoEPnpId,
                               API_HxapiGetIscsiCfg, API_HxapiGetFcoeCfg, API_HxapiGetISCSIConfigExInfo,
                               API_HxapiGetISCSISessionStatistics, API_GetiSCSINegotiationSettings,
                               API_GetiSCSITargetPortalAndLuns, API_GetFCoEDeviceStats};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const APINumber number = kRequests[data[0] % (sizeof kRequests / sizeof kRequests[0])];
  const std::wstring response =
      qvu::Utf8ToWide(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
  // The callback holds the local document by reference, so it must not stay installed after this
  // function returns; the reset near the end takes it out again.
  KSXCIMParser::SetTransportForTesting([&](const std::wstring&, const std::wstring&,
                                           const std::wstring&, std::wstring& retVal,
                                           std::wstring& apiRet, std::wstring& out) {
    // Both result texts and the return value are zero whatever is asked, so only the document and
    // the request number vary between inputs.
    retVal = L"0", apiRet = L"0", out = response;
    return 0;
  });
  KSXCIMParser request;
  request.SetNumber(number);
  request.ExecKSXServiceAPI();
  // The document of a refusal, which names the port's holder or the missing program.
  for (const wchar_t* code : {L"2006", L"2054", L"2056"}) ReadProviderAnswer(number, 2, code, response);

  // From here every reader runs on the one request object, whichever number was picked, so a
  // reader also meets documents meant for another request. The output variables are shared too:
  // handle, type and the strings enter later calls with what earlier ones left in them.
  std::list<std::wstring> ids;
  request.ProcessKSXResponseXMLAsList(ids);
  std::wstring bus, device, function;
  uint32_t handle = 0, fcoe = 0, type = 0;
  request.GetBusDevFun(bus, device, function, handle, fcoe);
  std::string a, b, c, d, e;
  uint16_t x = 0, y = 0;
  CNA_FLEX_MODE mode = CNA_FLEX_MODE_UNKNOWN;
  request.ProcessXMLGetAdapterInfo(type, handle, a);
  request.ProcessXMLGetFCoEAdapterInfo(type, a, b, c, d, handle);
  request.ProcessXMLInitPCIDetailsCmd(a, b, x, y);
  request.ProcessXMLiSCSIHxapiGetQARNNicInfoEx(e);
  request.ProcessXMLHxapiGetQARNNicInfoEx(mode);
  request.ProcessXMLHxapiGetQarnNicParamInfo(e);
  request.ProcessXMLInitiSCSIFirmwareVersion(e);
  request.GetResponseXMLasFormatedStream();
  // Provider documents: readers, and writers laying a record over what was read.
  _IscsiBootConfiguration_ iscsiBoot;
  // These fields are set before the read, so the writer below has values to lay over the document
  // even where the read fills nothing.
  iscsiBoot.MPIO_Enabled = "Enabled", iscsiBoot.Secondary_MAC = "02-A7-C3-AB-CD-EF";
  iscsiBoot.IPAddress = "10.1.2.3";
  request.ProcessXMLGetiSCSIBootCmd(iscsiBoot);
  std::wstring block;
  request.SetiSCSIBootXML(iscsiBoot, block);
  _FCoEBootConfigDTO fcoeBoot;
  request.ProcessXMLGetFCoEBootCmd(fcoeBoot);
  request.SetFCoEBootXML(fcoeBoot, block);
  for (const char* selector : {"1", "0"}) {
    _iSCSITcpIPConfigDTO_ config;
    config.IsIPv4 = selector;
    request.ProcessGetTCPCmd(config);
    // The selector is set again because the read takes the same record and may have changed it;
    // the write then runs once with "1" and once with "0".
    config.IsIPv4 = selector, config.StaticIpv6 = "2001:db8::1";
    request.SetiSCSITCPIPXML(config, block);
  }
  IscsiTargetSessionInfoDTO session;
  session.SessionID = "1";
  // One record is passed for both arguments, so whatever the reader stores through one is visible
  // through the other.
  request.ProcessXMLGetiSCSISessionInfoCmd(session, session);
  _IscsiDefaultDriverParameters_ defaults;
  request.ProcessDefaultDriverParameterXML(defaults);
  std::list<IscsiTargetLunDTO> luns;
  request.ProcessTargetLunXML(luns);
  _fcoePortStatisticsDTO statistics;
  _fcoePortStatisticsDTO* statisticsRecord = &statistics;
  request.ProcessFCoEStatistic(statisticsRecord);
  xmlparser::XMLNode output;
  if (request.LoadXMLStream(output)) {
    std::wstring values;
    request.GetValuesFromXML(output.getChildNode(0), L"port_name", 8, values, false, false, true, L":");
    // The address has six pairs joined by "-", in step with the 6 and the separator passed here.
    request.SetValuesToXML(output, L"mac_address", 6, L"02-A7-C3-AB-CD-EF", false, false, true, L"-");
  }
  KSXCIMParser::SetTransportForTesting(nullptr);
  // This map is static and outlives the request. Emptying it keeps entries from one input out of
  // the next, so a failure can be repeated from its input alone.
  KSXCIMParser::PnpidBusDevFunMap.clear();
  return 0;
}
