/*
 * Implements an iSCSI adapter kind that is recognised but refused: the support check answers
 * false, and the vendor-specific members return QVU_ERR_UNKNOWN_OPERATION without touching their
 * arguments.
 */
#include "core/iscsi/be2_iscsi_adapter.h"

#include "core/identity/oem_caption_table.h"
#include "core/api/qvu_exception.h"

BE2iSCSIAdapter::BE2iSCSIAdapter(const std::wstring& kind) : iSCSIAdapter(kind) {
  m_minDriverVersion = "4.9.311.4";
  m_minFirmwareVersion = "4.6.247.5";
}

// The name is rebuilt from the slot before the refusal, so m_adapterName is assigned even though
// the answer is false.
bool BE2iSCSIAdapter::isSupportedAdapterSetAdapterName() {
  m_adapterName = SlotAdapterName(m_slot, m_adapterName);
  return false;
}

int BE2iSCSIAdapter::InitVendorDetails() { return QVU_ERR_UNKNOWN_OPERATION; }
int BE2iSCSIAdapter::GetSessionInformation(IscsiTargetSessionInfoDTO*, IscsiTargetSessionInfoDTO*) {
  return QVU_ERR_UNKNOWN_OPERATION;
}
int BE2iSCSIAdapter::iSCSIGetBootConfig(void*, _IscsiBootConfiguration_*) { return QVU_ERR_UNKNOWN_OPERATION; }
int BE2iSCSIAdapter::iSCSISetBootConfig(_IscsiBootConfiguration_*, void*) { return QVU_ERR_UNKNOWN_OPERATION; }
int BE2iSCSIAdapter::iSCSISetTcpIpConfiguration(_iSCSITcpIPConfigDTO_*, void*) {
  return QVU_ERR_UNKNOWN_OPERATION;
}
int BE2iSCSIAdapter::GetDefaultDriverParameter(_IscsiDefaultDriverParameters_*) {
  return QVU_ERR_UNKNOWN_OPERATION;
}
int BE2iSCSIAdapter::GetRefreshLunList(char*, std::list<IscsiTargetLunDTO>*) { return QVU_ERR_UNKNOWN_OPERATION; }
// The base's bodies for the three iSNS calls throw; these return a code instead, so their caller
// must test the result.
int BE2iSCSIAdapter::iSCSIAddiSNSServer(char*, void*) { return QVU_ERR_UNKNOWN_OPERATION; }
int BE2iSCSIAdapter::iSCSIGetiSNSServerList(void*, std::list<_IscsiIsnsDTO_>*) { return QVU_ERR_UNKNOWN_OPERATION; }
int BE2iSCSIAdapter::iSCSIRemoveiSNSServer(char*, void*) { return QVU_ERR_UNKNOWN_OPERATION; }
