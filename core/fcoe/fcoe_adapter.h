#pragma once
// One FCoE port (an FC host of sysfs) bound to the SNIA HBA API library, serving the FCoE
// operations 31 to 44 through one table of members.
#include <time.h>

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <string>

#include "core/api/cna_adapter.h"
#include "core/fcoe/hba_api_types.h"
#include "core/fcoe/hba_port_calls.h"
#include "core/include/qvu_records.h"

class StatisticsMgmnt;
struct InquiryContext;

constexpr size_t kStandardInquiryBytes = 56;

class FCoEAdapter : public CNAAdapter {
 public:
  explicit FCoEAdapter(const std::wstring& kind);
  ~FCoEAdapter() override;

  int InitPCIDetails(unsigned int hostIndex) override = 0;
  int InitHardwareDetails() override;
  std::string GetPortWWN() override { return m_strPortWWN; }
  std::string GetLinkState() override { return m_strLinkState; }
  int DoOperation(unsigned long operation, void* input, void* output) override;

  // Operations (the table's rows).
  virtual int FCoEPopulatePortInfoDTO(void* input, _FCoEPortInformationDTO_* output);
  virtual int FCoEGetAllTargetList(void* input, std::list<_fcoetargetinfo>* output);
  virtual int FCoEGetActiveTargetInfoList(void* input, std::list<_fcoeMappedTargetInfo>* output);
  // Operation 33: the list above; a port that reaches no target fails with that reason.
  int FCoEListActiveTargets(void* input, std::list<_fcoeMappedTargetInfo>* output);
  virtual int FCoEGetTargetLunList(char* target, std::list<FcoeTargetLunDTO>* output);
  virtual int FCoEGetMappingInfo();
  virtual int FCoEGetTargetInformation(char* target, _fcoeMappedTargetInfo* output);
  virtual int FCoEGetDCBXInformation(void* input, _DCBInfo* output) = 0;
  virtual int FCoEGetBootConfig(void* input, _FCoEBootConfigDTO* output) = 0;
  virtual int FCoESetBootConfig(_FCoEBootConfigDTO* input, void* output) = 0;
  virtual int FCoEGetStatistics(bool* relative, _fcoePortStatisticsDTO* output) = 0;
  virtual int FCoEResetStatistics(void* input, void* output) = 0;
  virtual int FCoESetDCBParameters(_DCBCfg* input, void* output) = 0;
  virtual int FCoEGetDCBCfgParams(void* input, _DCBCfg* output) = 0;
  int FCoEGetPersistentBindList(void* input, std::list<_fcoePersistentTargetInfo>* output);
  int DiagnosticsFCPingTest(_FCoEDiagFCPingTestRequestDTO_* input,
                            _FCoEDiagFCPingTestResultDTO_* output);

  // SCSI commands to one mapped LUN (its FcpId), sent from this port.
  bool IsthisSCSITarget(const HBA_wwn& portWWN);
  int GetDeviceCapacity(const HBA_FCPSCSIENTRY& entry, uint8_t* response, uint32_t size);
  int GetInquiryData(const HBA_FCPSCSIENTRY& entry, uint8_t* response, uint32_t size);
  int GetDeviceSerialNumber(const HBA_FCPSCSIENTRY& entry, std::string& serial);
  // Order of the LUN listing: larger FC address first, then smaller OS LUN.
  static bool sortLUNDetails(const HBA_FCPSCSIENTRY& first, const HBA_FCPSCSIENTRY& second);

  // FC ping: one INQUIRY on a worker, waited for until limit + 10 s. 0 answered, 1 no answer by
  // the deadline, 2 answered without vendor identification, 3 failed, 4 not supported.
  uint32_t DoSynchronousTimeLimitedInquiry(const HBA_wwn& target, HBA_UINT64 lun, uint64_t limitMs,
                                           uint8_t (&buffer)[kStandardInquiryBytes]);
  // 1 the worker finished (result set), 2 the deadline passed, 0 no worker or the wait failed.
  static int TimeoutAction(const std::shared_ptr<InquiryContext>& context, uint64_t limitMs,
                           uint32_t* result);
  static timespec PingDeadline(timespec now, uint64_t limitMs);
  static std::atomic<int>& PingWorkersRunning();
  static std::function<void(uint32_t)>& PingSleepForTesting();
  // Exactly eight ":"-separated fields of one or two hex digits; false leaves `wwn` untouched.
  static bool QVU_StringToWWN(const std::string& text, HBA_wwn& wwn);
  // The LUN number: byte 1 of the SCSI LUN's eight bytes in memory order.
  static bool Lun64ToInt(HBA_UINT64 lun, int* number);

  // HBA API binding.
  static int HbaAPILoadLibrary();
  int HbaAPIInitData(const std::string& portWWN);
  void HbaAPIFreeLibrary();
  int GetCommonParameterPCIToHBALib(std::string& portWWN);
  void RefreshAdapterConfig();
  static std::wstring getDetailedHBAError(HBA_STATUS status);
  // Whether FC-4 type `type` (below 32) is set in the bitmap's first word, read big-endian.
  static bool IsFC4MapSet(const HBA_fc4types& types, unsigned type);

  static void* ms_hHBALib;
  // Library name that the binding opens; tests name a missing library to see the failure.
  static std::string& LibraryNameForTesting();

  HBA_HANDLE GetHBAHandle() const { return m_hAdapter; }
  // How SCSI commands and the target mapping reach the library for this port.
  HbaPortRoute Route() const { return {m_hAdapter, m_PortWWN, m_bPerPortCalls}; }
  int GetPortIndex() const { return m_nPortIndex; }
  const std::string& GetNodeWWN() const { return m_strNodeWWN; }
  const std::string& GetModel() const { return m_strModel; }
  const std::string& GetSymbolicName() const { return m_strSymbolicName; }
  const std::string& GetActiveFC4Types() const { return m_strActiveFC4Types; }
  const HBA_FCPTARGETMAPPING* GetTargetMapping() const { return m_pTargetMapping; }

 protected:
  // The answer of an operation that this adapter does not offer: 0xA007 with `explanation`.
  [[noreturn]] void NotSupported(const std::wstring& explanation) const;
  // "<operation> method Not yet supported for this Port. Device:<name> WWPN:<port WWN>".
  [[noreturn]] void NotSupportedOnPort(const std::wstring& operation) const;

  std::string m_strModel, m_strModelDescription, m_strSerialNumber, m_strHardwareVersion,
      m_strOptionROMVersion;
  std::string m_strPortWWN, m_strNodeWWN, m_strFabricName;
  std::string m_strAdapterDriverVersion = "N/A";
  std::string m_strAdapterDriverName = "N/A";
  std::string m_strPortFCID, m_strDiscoveredPorts, m_strPortType, m_strOSDeviceName,
      m_strSymbolicName, m_strSupportedClasses, m_strSupportedFC4Types, m_strActiveFC4Types,
      m_strLinkState, m_strPortSpeed, m_strPortBandwidth;
  std::string m_strFCFPortWWN, m_strFCFNodeWWN, m_strFPMAMacAddress, m_strFCFMacAddress,
      m_strFabricVLAN, m_strFabricPriority, m_strMTU, m_strFCFSelectionMethod;
  uint32_t m_uDiscoveredPorts = 0;
  _FCoEBootConfigDTO m_BootConfig;
  StatisticsMgmnt* m_pStatisticsMgmnt = nullptr;
  HBA_FCPTARGETMAPPING* m_pTargetMapping = nullptr;
  HBA_HANDLE m_hAdapter = 0;
  int32_t m_nPortIndex = -1;
  bool m_bPerPortCalls = false;  // the library names the sending port (second version)
  HBA_wwn m_PortWWN{};
  uint32_t m_uPortFCID = 0;

 private:
  void CopyAttributes(const HBA_ADAPTERATTRIBUTES& adapter, const HBA_PORTATTRIBUTES& port);
  void CloseHeldAdapter();
  static int s_liveAdapters;  // FCoE adapter objects sharing the library binding
};
