#pragma once
// Base of every iSCSI adapter object: the port's iSCSI-side values and the dispatch of the
// operations 2..25 (and the host operations 28, 29) through tables of members.
#include <list>
#include <map>
#include <string>
#include <vector>

#include "core/api/cna_adapter.h"
#include "core/include/qvu_records.h"

class StatisticsMgmnt;

class iSCSIAdapter : public CNAAdapter {
 public:
  explicit iSCSIAdapter(const std::wstring& kind);
  ~iSCSIAdapter() override;

  int InitHardwareDetails() override;
  std::string GetPortWWN() override { return m_macAddress; }
  std::string GetLinkState() override { return m_linkStatus; }
  int DoOperation(unsigned long operation, void* input, void* output) override;
  static int DoAdapterIndependentOperation(unsigned long operation, void* input, void* output);

  virtual std::string GetMTU() { return m_mtu; }
  virtual int iSCSIPopulatePortInfoDTO(void* input, _iSCSIPortInformationDTO_* output);
  virtual int iSCSIAddTargetPortal(_IscsiTargetPortalLogin_* input, void* output);
  virtual int iSCSIGetTargetPortalList(void* input, std::list<_IscsiTargetPortalDTO_>* output);
  virtual int iSCSIRemoveTargetPortal(_IscsiTargetPortalDTO_* input, void* output);
  virtual int iSCSIGetAllTargetList(void* input, std::list<_IscsiTargetDTO_>* output);
  virtual int iSCSIGetRefereshTargetList(void* input, std::list<_IscsiTargetDTO_>* output, bool force);
  virtual int iSCSIGetRefereshTargetListForceUpdate(void* input, std::list<_IscsiTargetDTO_>* output);
  virtual int iSCSIGetActiveTargetList(void* input, std::list<_IscsiTargetDTO_>* output);
  virtual int iSCSITargetLogin(_IscsiTargetLogin_* input, void* output);
  virtual int iSCSITargetLogout(IscsiTargetLogoutDTO* input, void* output);
  virtual int iSCSIGetTargetLunList(char* target, std::list<IscsiTargetLunDTO>* output);
  virtual int iSCSIGetTargetInformation(char* target, _IscsiTargetDTO_* output);
  virtual int iSCSITargetRemove(char* target, void* output);
  virtual int iSCSIGetStatistics(void* input, _iscsiStatistics* output);
  virtual int iSCSIResetStatistics(void* input, void* output);
  virtual int iSCSIGetSessionInformation(IscsiTargetSessionInfoDTO* input,
                                         IscsiTargetSessionInfoDTO* output);
  virtual int GetSessionInformation(IscsiTargetSessionInfoDTO* input,
                                    IscsiTargetSessionInfoDTO* output) = 0;
  virtual int iSCSIGetBootConfig(void* input, _IscsiBootConfiguration_* output) = 0;
  virtual int iSCSISetBootConfig(_IscsiBootConfiguration_* input, void* output) = 0;
  virtual int DiagnosticsPingTest(_IscsiDiagPingTestDTO_* input, _IscsiDiagPingResultDTO_* output);
  virtual int iSCSISetTcpIpConfiguration(_iSCSITcpIPConfigDTO_* input, void* output) = 0;
  virtual int iSCSIGetDefaultDriverParameter(void* input, _IscsiDefaultDriverParameters_* output);
  virtual int iSCSIGetBootSessionInfo(void* input, IscsiBootSessionInfo* output);
  virtual int GetDefaultDriverParameter(_IscsiDefaultDriverParameters_* output) = 0;
  virtual int GetRefreshLunList(char* target, std::list<IscsiTargetLunDTO>* output) = 0;
  virtual int iSCSIAddiSNSServer(char* server, void* output) = 0;
  virtual int iSCSIGetiSNSServerList(void* input, std::list<_IscsiIsnsDTO_>* output) = 0;
  virtual int iSCSIRemoveiSNSServer(char* server, void* output) = 0;

  std::wstring GetInitiatorName();
  std::wstring GetDetailedErrorString() { return {}; }
  static int iSCSIGetInitiatorLogin(void* input, void* output);
  static int iSCSISetInitiatorLoginOptions(void* input, void* output);

  const std::string& GetIPAddress() const { return m_ipAddress; }

 protected:
  // 0xA007 "<operation> method Not yet supported for this Host".
  [[noreturn]] static void NotSupportedOnHost(const std::wstring& operation);
  // Where the target's sessions stand among all sessions of the port (counted from 0), and the
  // refusal of session position `id` that names them.
  std::vector<unsigned> SessionPositionsOf(const std::string& target);
  class QVUException NoSessionThere(const std::string& target, const std::string& id);
  // The refusal of a target that has no session on this port at all.
  static class QVUException NoSessionOnPort(const std::string& target);

  std::string m_mtu = "NOT AVAILABLE";
  std::string m_dhcpEnabled = "NOT AVAILABLE";
  std::string m_ipAddress = "0.0.0.0";
  std::string m_subnetMask = "0.0.0.0";
  std::string m_gateway = "0.0.0.0";
  std::string m_vlanEnabled = "NOT AVAILABLE";
  std::string m_vlanId = "NOT AVAILABLE";
  std::string m_vlanPriority = "NOT AVAILABLE";
  std::string m_portSpeed = "NOT AVAILABLE";
  std::string m_maxLinkSpeed = "NOT AVAILABLE";
  std::string m_macAddress = "NOT AVAILABLE";
  std::string m_linkStatus = "NOT AVAILABLE";
  std::string m_dhcpEnabledIpv6 = "NOT AVAILABLE";
  std::string m_staticIpv6 = "0000:0000:0000:0000:0000:0000:0000:0000";
  std::string m_staticPrefixLen = "NOT AVAILABLE";
  std::string m_gatewayIpv6 = "0000:0000:0000:0000:0000:0000:0000:0000";
  std::string m_ifaceFileName;
  StatisticsMgmnt* m_statisticsRestorePoint = nullptr;
};

// Process-wide state of the iSCSI layer, shared by every iSCSI adapter object.
extern std::string PortMAC;
extern std::map<std::string, std::string> hw_ip_map;
extern std::map<std::string, std::string> mac_eth_info;
extern std::map<std::string, std::vector<std::string>> sessionmap;
extern std::map<unsigned, std::string> lunmapper;

// Refreshes hw_ip_map from the open-iscsi host listing.
int GetIfaceIPAddress();
// 1 when the target has a session on the port's iface (through `portal` when it is not empty).
int TargetConnectionState(const std::string& target, const std::string& mac, const std::string& portal);
// The number of the target's sessions on the port's iface; their ids are left in sessionmap.
size_t GetTargetSessionList(const std::string& target, const std::string& mac);
// Adds network device -> hardware address of the PCI network devices to mac_eth_info.
void GetISCSIEthernetMap();
// Rebuilds lunmapper (LUN number -> disk) for one target from the open-iscsi host listing.
void GetLunDiskMap(const std::string& target);
// 0 when the port with this MAC carries the host's software-iSCSI boot session, else 0x8000.
int IsBootSession(const std::string& mac);
