/*
 * Declares an adapter kind that overrides each pure virtual member of iSCSIAdapter, which lets
 * discovery create the object by keyword although it offers no vendor function.
 */
#pragma once
// A second vendor's iSCSI adapter kind ("be2iscsi"): never supported, every operation 0x8001.
#include "core/iscsi/iscsi_adapter.h"

// Members not overridden here, such as target login and logout, keep the bodies of iSCSIAdapter; a
// new pure virtual in the base needs an override here too.
class BE2iSCSIAdapter : public iSCSIAdapter {
 public:
  explicit BE2iSCSIAdapter(const std::wstring& kind);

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
};
