#pragma once
// The NIC maker's FCoE function ("zwfcoe"): identity through the PnP-id map and ServiceAPI.
#include <map>

#include "core/fcoe/fcoe_adapter.h"
#include "hxapi.h"

class ZWFCoEAdapter : public FCoEAdapter {
 public:
  explicit ZWFCoEAdapter(const std::wstring& kind);
  ~ZWFCoEAdapter() override;

  int InitPCIDetails(unsigned int hostIndex) override;
  int InitVendorDetails() override;
  bool isSupportedAdapterSetAdapterName() override;

  // Port information, with the FIP and fabric details read once after each vendor-detail step.
  int FCoEPopulatePortInfoDTO(void* input, _FCoEPortInformationDTO_* output) override;
  int FCoEGetDCBXInformation(void* input, _DCBInfo* output) override;
  int FCoEGetBootConfig(void* input, _FCoEBootConfigDTO* output) override;
  int FCoESetBootConfig(_FCoEBootConfigDTO* input, void* output) override;
  int FCoEGetStatistics(bool* relative, _fcoePortStatisticsDTO* output) override;
  int FCoEResetStatistics(void* input, void* output) override;
  int FCoESetDCBParameters(_DCBCfg* input, void* output) override;
  int FCoEGetDCBCfgParams(void* input, _DCBCfg* output) override;

  int GetAdapterInfo();
  int InitFCOEFirmwareVersion();

  // FIP and fabric details (requests 159, 157); the readers answer 0 or 0x8000.
  int GetFCoEDeviceInfoCIM();
  int ProcessXMLGetVNPortsOnFCoEDevice(const std::wstring& portWWN, const std::wstring& response);
  int ProcessXMLGetFCoEDeviceCmd(const std::wstring& response);
  // Port bandwidth from the NIC partition configuration (request 180).
  int GetBandwidthPercentage();
  int ProcessXMLHxapiGetNicPartition(const std::wstring& response);
  // Resets the adapter's own boot record to the defaults.
  int ReadBootConfig();

  // DCB: which PFC bitmap a text form reads.
  enum DCBCONTEXT { DCBCONTEXT_LOCAL = 1, DCBCONTEXT_REMOTE = 2, DCBCONTEXT_CONFIG = 3 };
  int FCoEGetDCBDetails();
  int ProcessLocalDCBInfo();
  int ProcessRemoteDCBInfo();
  int getPFCTrafficClassStatus(std::string& enabled, std::string& disabled, DCBCONTEXT context);
  static uint32_t getPriority(uint32_t bitmap);
  int generateLocalPriorityAssignmentTable();
  int generateRemotePriorityAssignmentTable();
  int generatePriorityTablesCfg(const HX_DCBX_CFG_PARAMS& config);
  static int setPFCPrioritybitmap(const _DCBCfg& input, HX_DCBX_CFG_PARAMS& config);
  static int setPriorityBandwidtharrays(const _DCBCfg& input, HX_DCBX_CFG_PARAMS& config);
  // The configuration element of a 129 response, read into / merged from a record.
  static void ConvertDCBCfgXMLtoStruct(HX_DCBX_CFG_PARAMS& config, std::wstring document);
  static void ConvertDCBCfgStructtoXML(HX_DCBX_CFG_PARAMS config, std::wstring document,
                                       std::wstring& element);

  uint32_t GetNicHandle() const { return m_uNicHandle; }
  uint32_t GetNicType() const { return m_uNicType; }
  const std::wstring& GetPhyPnpId() const { return m_strPhyPnpId; }
  const std::string& GetAdapterDriverVersion() const { return m_strAdapterDriverVersion; }
  const std::string& GetAdapterDriverName() const { return m_strAdapterDriverName; }
  const HX_DCBX_PARAMS& GetDcbxParams() const { return m_DcbxParams; }

 protected:
  uint32_t m_uNicHandle = 0;
  uint32_t m_uNicType = 0;
  std::wstring m_strPhyPnpId;

  bool m_bDeviceInfoRead = true;  // nothing to ask for before the vendor details are known
  HX_DCBX_PARAMS m_DcbxParams{};
  std::map<uint32_t, _PriorityAssignmentTable> m_mapLocalGroups, m_mapRemoteGroups, m_mapCfgGroups;
  std::map<uint32_t, _AppPriorityAssignmentTable> m_mapLocalApps, m_mapRemoteApps, m_mapCfgApps;
  _DCBInfo m_DcbInfo;
};
