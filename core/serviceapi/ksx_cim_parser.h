#pragma once
// One ServiceAPI request: its number and document, the call through the CIM server, and what
// came back (return value, "RetVal", "ResponseXML"), with the readers of response documents.
// Nothing here throws; failures are log lines and results (0x1002 no answer, 0x1003 and 0x1004 no
// server or a refused user, 0x1005-0x1008 what the provider answered a refused request,
// provider_answers.h; 0x8000 unreadable response).
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "core/serviceapi/api_number_table.h"
#include "core/include/qvu_records.h"
#include "src/common/xmlParser/xmlParser.h"

// A physical function as the provider knows it.
struct DEVICEPnPHANDLE {
  std::wstring pnpId;      // base64 text exactly as delivered; never decoded here
  uint32_t nicHandle = 0;
  uint32_t fcoeHandle = 0;  // 0: no FCoE personality
};

class KSXCIMParser {
 public:
  // bus, device, function as the provider's decimal texts; compared as texts.
  using BusDevFun = std::tuple<std::wstring, std::wstring, std::wstring>;
  // Replaces the CIM call in tests: same arguments and result as WBEMInterface::ExecKSXServiceAPI.
  using Transport = std::function<int(const std::wstring& number, const std::wstring& command,
                                      const std::wstring& request, std::wstring& retVal,
                                      std::wstring& apiRetValue, std::wstring& responseXML)>;

  KSXCIMParser();
  KSXCIMParser(APINumber number, const std::wstring& document);

  void SetNumber(APINumber number) { m_apiNumber = number; }
  APINumber GetAPINumber() const { return m_apiNumber; }
  void SetRequestXML(const std::wstring& xml) { m_requestXML = xml; }
  const std::wstring& GetRequestXML() const { return m_requestXML; }
  const std::wstring& GetxmlHeader() const { return m_xmlHeader; }
  const std::wstring& GetRetVal() const { return m_retVal; }
  const std::wstring& GetAPIRetValue() const { return m_apiRetValue; }
  const std::wstring& GetResponseXML() const;
  void ClearAllProperties();
  void ClearResultValues();

  // Request document of the current number: header, "<Name_INPUT>", each child as an element
  // holding its XML-escaped value, then `rawElements` (already XML), "</Name_INPUT>".
  std::wstring BuildRequestDocument(const std::vector<std::pair<std::wstring, std::wstring>>& children,
                                    const std::wstring& rawElements = L"") const;

  int ExecKSXServiceAPI();
  bool LoadXMLStream(xmlparser::XMLNode& node, const std::wstring& text = L"",
                     APINumber number = API_NONE);
  // The output element of the stored response, or the empty node (logged as by LoadXMLStream).
  // The tree may be shared with other readers of the same answer: read it, never change it.
  // fields: null for the whole tree, else the only elements kept below the output's records
  // (one of the lists of ksx_answer_fields.h).
  bool LoadOutput(xmlparser::XMLNode& output, const xmlparser::XMLCSTR* fields = nullptr);
  bool GetValuesFromXML(xmlparser::XMLNode node, const std::wstring& name, unsigned count,
                        std::wstring& out, bool single, bool already, bool convert,
                        const std::wstring& separator);
  bool SetValuesToXML(xmlparser::XMLNode& node, const std::wstring& name, unsigned count,
                      std::wstring values, bool single, bool already, bool convert,
                      const std::wstring& separators);
  static std::wstring toHexString(const std::wstring& text, bool already, bool convert, int width);
  static std::wstring toDecString(const std::wstring& text, bool already, bool convert);
  int ProcessKSXResponseXMLAsList(std::list<std::wstring>& list);
  std::wstring GetResponseXMLasFormatedStream(const std::wstring& text = L"");

  static std::wstring GetCommandName(APINumber number);

  // ---- PnP-id map ----
  static void CreatePnPIdBusDevFunMap();
  void GetBusDevFun(std::wstring& bus, std::wstring& device, std::wstring& function,
                    uint32_t& nicHandle, uint32_t& fcoeHandle);
  bool GetDevicePnPId(const std::wstring& bus, const std::wstring& device,
                      const std::wstring& function, std::wstring& pnpId, uint32_t& nicHandle);
  bool GetInitFCoEDevicePnPId(std::wstring& bus, std::wstring& device, std::wstring& function,
                              std::wstring& pnpId, uint32_t& nicHandle, unsigned which);
  int GetFCoEPnpId(const std::wstring& pnpId, std::wstring& fcoePnpId);
  static std::map<BusDevFun, DEVICEPnPHANDLE> PnpidBusDevFunMap;

  // ---- adapter-information readers ----
  int ProcessXMLGetAdapterInfo(uint32_t& nicType, uint32_t& nicHandle, std::string& linkStatus);
  int ProcessXMLGetFCoEAdapterInfo(uint32_t& nicType, std::string& major, std::string& minor,
                                   std::string& build, std::string& driverName,
                                   uint32_t& nicHandle);
  int ProcessXMLInitPCIDetailsCmd(std::string& driverName, std::string& driverVersion,
                                  uint16_t& subsystemDeviceId, uint16_t& subsystemVendorId);
  int ProcessXMLiSCSIHxapiGetQARNNicInfoEx(std::string& maxLinkSpeed);
  int ProcessXMLHxapiGetQARNNicInfoEx(CNA_FLEX_MODE& mode);
  int ProcessXMLHxapiGetQarnNicParamInfo(std::string& speedDuplex);
  int ProcessXMLInitiSCSIFirmwareVersion(std::string& firmwareVersion);
  int GetNicPartitionStatus(const std::wstring& pnpId, CNA_FLEX_MODE& mode);

  // ---- provider documents: boot blocks (148/149, 150/151) and TCP/IP (198/199) ----
  // Readers fill the record from the stored response; writers lay the record over the block of
  // that response and hand back the block element's text for the matching set request.
  // `smallLayout`, when given, tells whether the block read is of the 1024-byte layout.
  int ProcessXMLGetiSCSIBootCmd(_IscsiBootConfiguration_& record, bool* smallLayout = nullptr);
  int SetiSCSIBootXML(_IscsiBootConfiguration_ record, std::wstring& block);
  int PrepareiSCSIGenXMLParameters(xmlparser::XMLNode gen, const _IscsiBootConfiguration_& record);
  int PrepareiSCSISecondaryDeviceXMLParameters(xmlparser::XMLNode secondary,
                                               const _IscsiBootConfiguration_& record);
  int PrepareiSCSIInitiatorXMLParameters(xmlparser::XMLNode initiator,
                                         const _IscsiBootConfiguration_& record);
  int PrepareiSCSITargetXMLParameters(xmlparser::XMLNode target,
                                      const _IscsiBootConfiguration_& record, bool primary);
  int ProcessXMLGetFCoEBootCmd(_FCoEBootConfigDTO& record);
  int SetFCoEBootXML(_FCoEBootConfigDTO record, std::wstring& block);
  int ProcessGetTCPCmd(_iSCSITcpIPConfigDTO_& record);
  int SetiSCSITCPIPXML(_iSCSITcpIPConfigDTO_ record, std::wstring& config);

  // ---- session counters (56), negotiation defaults (177), LUNs (61), FCoE statistics (158) ----
  int ProcessXMLGetiSCSISessionInfoCmd(const IscsiTargetSessionInfoDTO& selector,
                                       IscsiTargetSessionInfoDTO& record);
  int ProcessDefaultDriverParameterXML(_IscsiDefaultDriverParameters_& record);
  int ProcessTargetLunXML(std::list<IscsiTargetLunDTO>& luns);
  int ProcessFCoEStatistic(_fcoePortStatisticsDTO*& record);

  static void SetTransportForTesting(Transport transport);

 private:
  bool ParseResponse(xmlparser::XMLNode& node, const std::wstring& text, APINumber number,
                     bool readOnly, const xmlparser::XMLCSTR* fields = nullptr);
  // Sends request `number` naming one function by its PnP id; on failure logs
  // `failureText` + request name + " Failed with " + the method's return value.
  bool SendForPnpId(APINumber number, const std::wstring& pnpId, const std::wstring& failureText);

  std::wstring m_requestXML;
  std::wstring m_retVal;
  std::wstring m_apiRetValue;
  // The answer's document; shared with the entry call's session when it keeps the answer, so
  // that answers of tens of kilobytes are not copied in and out of it.
  std::shared_ptr<const std::wstring> m_responseXML;
  std::wstring m_xmlHeader;
  APINumber m_apiNumber = API_NONE;
};
