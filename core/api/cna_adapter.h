#pragma once
// Base of every adapter object: one PCI function (an offload-iSCSI host or an FCoE host).
#include <cstdint>
#include <map>
#include <string>

#include "core/include/qvu_records.h"

class CNAAdapter {
 public:
  explicit CNAAdapter(const std::wstring& kind);
  virtual ~CNAAdapter();

  // Reads the PCI identity of an iSCSI host; the FCoE classes use the index as host number.
  virtual int InitPCIDetails(unsigned int hostIndex);
  virtual int InitHardwareDetails() = 0;
  virtual int InitVendorDetails() = 0;
  // Whether the concrete class supports this adapter; sets the adapter name when it does.
  virtual bool isSupportedAdapterSetAdapterName() = 0;
  virtual std::string GetPortWWN() = 0;  // MAC address text (iSCSI) or port WWN text (FCoE)
  virtual std::string GetLinkState() = 0;
  virtual int DoOperation(unsigned long operation, void* input, void* output) = 0;
  virtual int InvalidMethod(void* input, void* output);

  // 0: usable; 2: not ours or not readable (the caller deletes it).
  int Init(unsigned int hostIndex);
  void InitDynamicDetails();
  int GetNicPartitionMode(CNA_FLEX_MODE& mode);
  bool isMinimumVersionMeet(std::wstring& reason);

  const std::wstring& GetKind() const { return m_kind; }
  uint32_t GetCNAType() const { return m_cnaType; }
  const std::string& GetName() const { return m_adapterName; }
  const std::string& GetPortName() const { return m_portName; }
  void SetPortName(const std::string& name) { m_portName = name; }
  uint32_t GetSlot() const { return m_slot; }
  uint32_t GetPCIFunction() const;
  uint32_t GetPCISubsystemKey() const { return m_pciSubsystemKey; }
  const std::string& GetPCIBus() const { return m_bus; }
  const std::string& GetPCIDevice() const { return m_device; }
  const std::string& GetPCIFunctionText() const { return m_function; }
  const std::string& GetDriverName() const { return m_driverName; }
  const std::string& GetDriverVersionText() const { return m_driverVersion; }
  const std::string& GetFirmwareVersion() const { return m_firmwareVersion; }
  const std::string& GetISCSIHostName() const { return m_iscsiHostName; }
  void SetISCSIHostName(const std::string& name) { m_iscsiHostName = name; }
  const std::string& GetFCHostName() const { return m_fcHostName; }
  void SetFCHostName(const std::string& name) { m_fcHostName = name; }

 protected:
  std::wstring m_kind;
  uint32_t m_cnaType = 0;  // 1 FCoE, 2 iSCSI
  CNA_FLEX_MODE m_flexMode = CNA_FLEX_MODE_UNKNOWN;
  std::string m_adapterName;
  uint16_t m_subsystemDeviceId = 0;
  uint16_t m_subsystemVendorId = 0;
  uint32_t m_slot = 0;
  std::string m_bus;
  std::string m_device;
  std::string m_function;
  std::string m_driverName;
  std::string m_driverVersion = "NOT AVAILABLE";
  std::string m_minDriverVersion = "NOT AVAILABLE";
  std::string m_firmwareVersion = "NOT AVAILABLE";
  std::string m_minFirmwareVersion = "NOT AVAILABLE";
  std::string m_portName;
  uint32_t m_pciSubsystemKey = 0;
  std::string m_iscsiHostName;
  std::string m_fcHostName;
};

// PCI address without function ("0000:05:00") -> physical slot number.
extern std::map<std::string, uint32_t> pcibusslot_map;

// Fills pcibusslot_map from the PCI slots, once per discovery round (every call outside one).
int GetPCIBusSlotMap();
// Within one discovery round, what host programs answer (driver versions, the iSCSI host listing)
// is read once and reused; each discovery starts a new round once the drivers are loaded. Outside
// any round (0) every call asks again.
void StartDiscoveryRound();
unsigned DiscoveryRound();

// Version text of a kernel driver module as modinfo reports it; empty when it reports none.
std::string GetDriverVersion(const std::string& driverName);

// Where an iSCSI host's PCI function lives: its directory below /sys/devices (without the
// system root prefix), or empty when the host cannot be found. Looked up once per host within a
// discovery round.
std::string FindISCSIHostPath(const std::string& hostName);
// The same for a host of any sysfs class ("iscsi_host", "fc_host"); the name is not checked.
std::string FindClassHostPath(const std::string& hostClass, const std::string& hostName);
