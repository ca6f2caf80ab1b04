#pragma once
// The NIC maker's offload-iSCSI function ("zwois"): identity and port values from the provider.
#include "core/iscsi/iscsi_adapter.h"
#include "core/api/qvu_exception.h"

class KSXCIMParser;

class ZWOISAdapter : public iSCSIAdapter {
 public:
  explicit ZWOISAdapter(const std::wstring& kind);
  ~ZWOISAdapter() override;

  int InitVendorDetails() override;
  bool isSupportedAdapterSetAdapterName() override;

  int GetSessionInformation(IscsiTargetSessionInfoDTO* input, IscsiTargetSessionInfoDTO* output) override;
  int iSCSIGetBootConfig(void* input, _IscsiBootConfiguration_* output) override;
  int iSCSISetBootConfig(_IscsiBootConfiguration_* input, void* output) override;
  int iSCSISetTcpIpConfiguration(_iSCSITcpIPConfigDTO_* input, void* output) override;
  int GetDefaultDriverParameter(_IscsiDefaultDriverParameters_* output) override;
  int GetRefreshLunList(char* target, std::list<IscsiTargetLunDTO>* output) override;
  int iSCSIAddiSNSServer(char* server, void* output) override;
  int iSCSIGetiSNSServerList(void* input, std::list<_IscsiIsnsDTO_>* output) override;
  int iSCSIRemoveiSNSServer(char* server, void* output) override;
  virtual int ModifyTCpIpRegistry(_iSCSITcpIPConfigDTO_* config);

  int GetAdapterInfo();
  int GetMaxLinkSpeed();
  int GetActualLinkSpeed();
  int InitiSCSIFirmwareVersion();
  int InitTCPIPConfig();
  int InitTCPIPv6Config() { return QVU_ERR_GENERIC; }
  int InitVlanConfig() { return QVU_ERR_GENERIC; }

  uint32_t GetNicHandle() const { return m_nicHandle; }
  uint32_t GetNicType() const { return m_nicType; }
  const std::wstring& GetPnpId() const { return m_pnpId; }

 protected:
  // Lays the record over the entry of the 198 response the request holds and sends it as 199.
  int SendConfigEntry(KSXCIMParser& request, const _iSCSITcpIPConfigDTO_& config);
  // Operation 3's second pass: reads the IPv6 entry and writes it unless it holds what is asked
  // (`written` then true); a failed read is its result, a failed write raises.
  int SetIpv6Entry(_iSCSITcpIPConfigDTO_& config, bool& written);

  uint32_t m_nicHandle = 0;
  uint32_t m_nicType = 0;
  std::wstring m_pnpId;
};
