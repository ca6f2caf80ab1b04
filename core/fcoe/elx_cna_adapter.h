/*
 * Declares an FCoE adapter that overrides the setup, DCB, boot and statistics calls without
 * reaching a device, so that discovery can build the object and find it unsupported.
 */
#pragma once
// FC hosts of a second vendor's driver ("elxcna"): created by discovery and discarded at once.
#include "core/fcoe/fcoe_adapter.h"

class ELXCNAAdapter : public FCoEAdapter {
 public:
  explicit ELXCNAAdapter(const std::wstring& kind);

  int InitPCIDetails(unsigned int hostIndex) override;
  int InitVendorDetails() override;
  bool isSupportedAdapterSetAdapterName() override;

  int FCoEGetDCBXInformation(void* input, _DCBInfo* output) override;
  // Reads back what FCoESetBootConfig stored; a null output gives QVU_ERR_GENERIC.
  int FCoEGetBootConfig(void* input, _FCoEBootConfigDTO* output) override;
  int FCoESetBootConfig(_FCoEBootConfigDTO* input, void* output) override;
  int FCoEGetStatistics(bool* relative, _fcoePortStatisticsDTO* output) override;
  int FCoEResetStatistics(void* input, void* output) override;
  int FCoESetDCBParameters(_DCBCfg* input, void* output) override;
  int FCoEGetDCBCfgParams(void* input, _DCBCfg* output) override;
};
