/*
 * Routes numbered iSCSI operations to their handlers and supplies base answers for ports whose
 * subclass has none of its own. A number is checked for its family, then turned into a table
 * index. The maps defined here are shared by the process: helpers leave results in them for
 * adapter members to read.
 */
#include "core/iscsi/iscsi_adapter.h"

#include "core/iscsi/iscsi_operation_tables.h"
#include "core/api/qvu_exception.h"
#include "core/api/statistics_mgmnt.h"
#include "core/api/qvu_layer_codes.h"

// Login, logout and target removal each store their own port's MAC here in lower case before
// passing it on; otherwise it still names the adapter that ran last.
std::string PortMAC;
std::map<std::string, std::string> hw_ip_map;
std::map<std::string, std::string> mac_eth_info;
// Session ids by target name, at positions from 0; logout refreshes them through
// GetTargetSessionList just before each lookup.
std::map<std::string, std::vector<std::string>> sessionmap;
std::map<unsigned, std::string> lunmapper;

iSCSIAdapter::iSCSIAdapter(const std::wstring& kind) : CNAAdapter(kind) {
  m_cnaType = 2;
  m_firmwareVersion = "NOT AVAILABLE";
}

// The object owns its restore point. The header only forward-declares StatisticsMgmnt, so this
// delete must stand where the full type is included.
iSCSIAdapter::~iSCSIAdapter() { delete m_statisticsRestorePoint; }

int iSCSIAdapter::DoOperation(unsigned long operation, void* input, void* output) {
  if (QvuFamilyOf(operation) != QvuOperationFamily::kIscsi) return QVU_ERR_UNKNOWN_OPERATION;
  constexpr unsigned long first = QvuFirstOperation(QvuOperationFamily::kIscsi);
  // Table order must follow the operation numbers: with 2 as the first, login's 11 picks entry 9.
  // Without the family check a smaller number would wrap in this unsigned subtraction.
  return ms_iSCSIConfigMethodMap[operation - first].call(*this, input, output);
}

int iSCSIAdapter::DoAdapterIndependentOperation(unsigned long operation, void* input, void* output) {
  if (QvuFamilyOf(operation) != QvuOperationFamily::kIscsiHost) return QVU_ERR_UNKNOWN_OPERATION;
  constexpr unsigned long first = QvuFirstOperation(QvuOperationFamily::kIscsiHost);
  return ms_Host_iSCSIConfigMethodMap[operation - first].call(input, output);
}

void iSCSIAdapter::NotSupportedOnHost(const std::wstring& operation) {
  throw QVUException(operation + L" method Not yet supported for this Host", QVU_ERR_NOT_SUPPORTED_HERE);
}

int iSCSIAdapter::iSCSIPopulatePortInfoDTO(void*, _iSCSIPortInformationDTO_* out) {
  // Runs before the copy so that values it refreshes reach the record.
  InitDynamicDetails();
  if (!out) return QVU_ERR_GENERIC;
  out->Name = m_adapterName;
  out->DriverName = m_driverName;
  out->DriverVersion = m_driverVersion;
  out->FirmwareVersion = m_firmwareVersion;
  out->PCIFunction = m_function;
  out->PCIBus = m_bus;
  out->PMACAddress = m_macAddress;
  out->MaxFrameSize = m_mtu;
  out->DHCPEnabled = m_dhcpEnabled;
  out->IPAddress = m_ipAddress;
  out->SubnetMask = m_subnetMask;
  out->Gateway = m_gateway;
  out->VlanEnabled = m_vlanEnabled;
  out->VlanID = m_vlanId;
  out->VlanPriority = m_vlanPriority;
  out->LinkStatus = m_linkStatus;
  out->PortSpeed = m_portSpeed;
  out->MaxLinkSpeed = m_maxLinkSpeed;
  out->DHCPEnabledIpv6 = m_dhcpEnabledIpv6;
  out->StaticIpv6 = m_staticIpv6;
  out->StaticPrefixlen = m_staticPrefixLen;
  out->GatewayIpv6 = m_gatewayIpv6;
  return 0;
}

int iSCSIAdapter::iSCSIGetRefereshTargetListForceUpdate(void* input, std::list<_IscsiTargetDTO_>* output) {
  return iSCSIGetAllTargetList(input, output);
}

int iSCSIAdapter::iSCSIGetStatistics(void*, _iscsiStatistics*) {
  NotSupportedOnHost(L"iSCSIGetStatistics");
}

int iSCSIAdapter::DiagnosticsPingTest(_IscsiDiagPingTestDTO_*, _IscsiDiagPingResultDTO_*) {
  throw QVUException(std::wstring(L"DiagnosticsPingTest method Not yet supported for this Port."),
                     QVU_ERR_NOT_SUPPORTED_HERE);
}

// Hands the present counters to the restore point. The base iSCSIGetStatistics throws, so only a
// subclass whose override returns 0 gets that far.
int iSCSIAdapter::iSCSIResetStatistics(void*, void*) {
  _iscsiStatistics statistics;
  const int result = iSCSIGetStatistics(nullptr, &statistics);
  if (result == 0 && m_statisticsRestorePoint) m_statisticsRestorePoint->CreateRestorePoint(&statistics);
  return 0;
}

// Pure virtual in the header yet defined here: a subclass must override these, but can still call
// them by qualified name.
int iSCSIAdapter::iSCSIAddiSNSServer(char*, void*) { NotSupportedOnHost(L"iSCSIAddiSNSServer"); }
int iSCSIAdapter::iSCSIRemoveiSNSServer(char*, void*) { NotSupportedOnHost(L"iSCSIRemoveiSNSServer"); }
int iSCSIAdapter::iSCSIGetiSNSServerList(void*, std::list<_IscsiIsnsDTO_>*) {
  NotSupportedOnHost(L"iSCSIGetiSNSServerList");
}

