/*
 * Keeps an adapter object whose PCI and vendor initialisation answer QVU_ERR_UNKNOWN_OPERATION and
 * whose support check answers false. The DCB calls end in NotSupportedOnPort. Boot settings live
 * in m_BootConfig, where FCoESetBootConfig stores them and FCoEGetBootConfig picks them up,
 * without any device access.
 */
#include "core/fcoe/elx_cna_adapter.h"

#include "core/identity/oem_caption_table.h"
#include "core/api/qvu_exception.h"

ELXCNAAdapter::ELXCNAAdapter(const std::wstring& kind) : FCoEAdapter(kind) {
  m_minDriverVersion = "8.3.7.39";
  m_minFirmwareVersion = "4.6.247.5";
}

int ELXCNAAdapter::InitPCIDetails(unsigned int) { return QVU_ERR_UNKNOWN_OPERATION; }
int ELXCNAAdapter::InitVendorDetails() { return QVU_ERR_UNKNOWN_OPERATION; }

bool ELXCNAAdapter::isSupportedAdapterSetAdapterName() {
  m_adapterName = SlotAdapterName(m_slot, m_adapterName);
  return false;
}

int ELXCNAAdapter::FCoEGetDCBXInformation(void*, _DCBInfo*) {
  // No return follows, so NotSupportedOnPort must not come back to its caller; the same holds for
  // the two DCB methods below.
  NotSupportedOnPort(L"FCoEGetDCBXInformation");
}
int ELXCNAAdapter::FCoESetDCBParameters(_DCBCfg*, void*) {
  NotSupportedOnPort(L"FCoESetDCBParameters");
}
int ELXCNAAdapter::FCoEGetDCBCfgParams(void*, _DCBCfg*) {
  NotSupportedOnPort(L"FCoEGetDCBCfgParams");
}

namespace {
// The fields that the boot configuration copies: flags, the three numbers and the target rows.
void CopyBootSettings(const _FCoEBootConfigDTO& from, _FCoEBootConfigDTO& to) {
  // Vendor is left out because both callers set it themselves.
  to.BootToFCoETarget = from.BootToFCoETarget;
  to.TargetAsFirstHDD = from.TargetAsFirstHDD;
  to.LinkUpDelytime = from.LinkUpDelytime;
  to.LUNBusyRetryCount = from.LUNBusyRetryCount;
  to.FabricDiscoveryRetry = from.FabricDiscoveryRetry;
  for (int i = 0; i < _FCoEBootConfigDTO::kTargetCount; ++i) to.TargetDetails[i] = from.TargetDetails[i];
}
}  // namespace

int ELXCNAAdapter::FCoEGetBootConfig(void*, _FCoEBootConfigDTO* output) {
  if (!output) return QVU_ERR_GENERIC;
  output->Vendor = "ZUR";
  CopyBootSettings(m_BootConfig, *output);
  return 0;
}

int ELXCNAAdapter::FCoESetBootConfig(_FCoEBootConfigDTO* input, void*) {
  // A null record or another vendor leaves m_BootConfig as it was, and the answer is still 0.
  if (input && input->Vendor == "ZUR") {
    m_BootConfig.Vendor = input->Vendor;
    CopyBootSettings(*input, m_BootConfig);
  }
  return 0;
}

int ELXCNAAdapter::FCoEGetStatistics(bool*, _fcoePortStatisticsDTO*) { return 0; }
int ELXCNAAdapter::FCoEResetStatistics(void*, void*) { return 0; }
