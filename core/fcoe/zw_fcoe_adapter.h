#pragma once
// The NIC maker's FCoE function ("zwfcoe"): identity through the PnP-id map and ServiceAPI.
#include "fcoe_adapter.h"

class ZWFCoEAdapter : public FCoEAdapter {
 public:
  explicit ZWFCoEAdapter(const std::wstring& kind);
  ~ZWFCoEAdapter() override;

  int InitPCIDetails(unsigned int hostIndex) override;
  int InitVendorDetails() override;
  bool isSupportedAdapterSetAdapterName() override;

  int FCoEGetDCBXInformation(void* input, _DCBInfo* output) override;
  int FCoEGetBootConfig(void* input, _FCoEBootConfigDTO* output) override;
  int FCoESetBootConfig(_FCoEBootConfigDTO* input, void* output) override;
  int FCoEGetStatistics(bool* relative, _fcoePortStatisticsDTO* output) override;
  int FCoEResetStatistics(void* input, void* output) override;
  int FCoESetDCBParameters(_DCBCfg* input, void* output) override;
  int FCoEGetDCBCfgParams(void* input, _DCBCfg* output) override;

  int GetAdapterInfo();
  int InitFCOEFirmwareVersion();

  uint32_t GetNicHandle() const { return m_uNicHandle; }
  uint32_t GetNicType() const { return m_uNicType; }
  const std::wstring& GetPhyPnpId() const { return m_strPhyPnpId; }
  const std::string& GetAdapterDriverVersion() const { return m_strAdapterDriverVersion; }
  const std::string& GetAdapterDriverName() const { return m_strAdapterDriverName; }

 private:
  uint32_t m_uNicHandle = 0;
  uint32_t m_uNicType = 0;
  std::wstring m_strPhyPnpId;
};
