// Binding of the SNIA HBA API library: loading it once per process, finding this port among the
// library's adapters, and releasing the library with the last FCoE adapter.
#include <dlfcn.h>

#include <cstring>

#include "core/fcoe/fcoe_adapter.h"
#include "core/api/hba_conf_guard.h"
#include "core/fcoe/hba_entry_points.h"
#include "core/api/qvu_convert.h"
#include "core/api/qvu_action_ids.h"
#include "core/api/qvu_exception.h"
#include "core/api/qvu_log.h"
#include "core/include/qvuapi.h"

void* FCoEAdapter::ms_hHBALib = nullptr;

std::string& FCoEAdapter::LibraryNameForTesting() {
  static std::string name = "libHBAAPI.so";
  return name;
}

// Returns 0 or throws, which is why HbaAPIInitData ignores the result. A handle already held ends
// the call at once, so repeated calls are cheap.
int FCoEAdapter::HbaAPILoadLibrary() {
  if (ms_hHBALib) return 0;
  // The wrapper loads whatever /etc/hba.conf names: a simulated run checks that first.
  if (const std::string fault = qvu::SimulatedHbaFault(); !fault.empty())
    throw QVUException(QVU_ConvertToWstring(fault), QVUAPI_NO_FCOE_PORTS).WithActionOf(QVU_ACTION_SIMULATED_HBA);
  ms_hHBALib = dlopen(LibraryNameForTesting().c_str(), RTLD_LAZY | RTLD_GLOBAL);
  if (!ms_hHBALib) throw QVUException(QVUAPI_NO_FCOE_PORTS);
  const auto load = ResolveHBAEntryPoint<HBA_LoadLibraryFn>("HBA_LoadLibrary");
  if (!load) return 0;
  const HBA_STATUS status = load();
  // A library that reports itself already loaded is as usable as one loaded just now, so both
  // count as success.
  if (status == HBA_STATUS_OK || status == HBA_STATUS_ERROR_ALREADY_LOADED) return 0;
  // The handle is closed and reset before the throw; left set, it would make the next call return
  // 0 for a library that failed to load.
  dlclose(ms_hHBALib);
  ms_hHBALib = nullptr;
  throw QVUException(QVUAPI_NO_FCOE_PORTS);
}

// Zero means that no adapter is open. Resetting the handle makes a second call do nothing, so
// rebinding and destruction can both call this.
void FCoEAdapter::CloseHeldAdapter() {
  if (m_hAdapter == 0) return;
  if (const auto close = ResolveHBAEntryPoint<HBA_CloseAdapterFn>("HBA_CloseAdapter")) close(m_hAdapter);
  m_hAdapter = 0;
}

// Walks the library's adapters and their ports until a port WWN equals the wanted text, then keeps
// that adapter's handle open and copies its attributes. If nothing matches, it returns
// QVU_ERR_GENERIC with m_hAdapter at 0, because the earlier handle has already been closed.
int FCoEAdapter::HbaAPIInitData(const std::string& portWWN) {
  HbaAPILoadLibrary();
  // A new binding replaces the handle of an earlier one rather than leaking it.
  CloseHeldAdapter();
  const auto count = ResolveHBAEntryPoint<HBA_GetNumberOfAdaptersFn>("HBA_GetNumberOfAdapters");
  const auto getName = ResolveHBAEntryPoint<HBA_GetAdapterNameFn>("HBA_GetAdapterName");
  const auto open = ResolveHBAEntryPoint<HBA_OpenAdapterFn>("HBA_OpenAdapter");
  const auto close = ResolveHBAEntryPoint<HBA_CloseAdapterFn>("HBA_CloseAdapter");
  const auto getAttributes = ResolveHBAEntryPoint<HBA_GetAdapterAttributesFn>("HBA_GetAdapterAttributes");
  const auto getPort = ResolveHBAEntryPoint<HBA_GetAdapterPortAttributesFn>("HBA_GetAdapterPortAttributes");
  // A missing close function is tolerated, unlike the others, because the search can work without
  // it.
  if (!count || !getName || !open || !getAttributes || !getPort) return QVU_ERR_GENERIC;

  const HBA_UINT32 adapters = count();
  for (HBA_UINT32 index = 0; index < adapters; ++index) {
    char name[256];
    std::memset(name, 0, sizeof name);
    if (getName(index, name) != HBA_STATUS_OK) continue;
    name[sizeof name - 1] = '\0';
    const HBA_HANDLE handle = open(name);
    if (handle == 0) continue;
    // Starts zeroed, so if the attribute call leaves it unfilled, NumberOfPorts is 0, the port
    // loop is skipped and the handle is closed below.
    HBA_ADAPTERATTRIBUTES adapter{};
    getAttributes(handle, &adapter);
    for (HBA_UINT32 port = 0; port < adapter.NumberOfPorts; ++port) {
      HBA_PORTATTRIBUTES attributes{};
      if (getPort(handle, port, &attributes) != HBA_STATUS_OK) continue;
      // Both sides were formatted by QVU_WWNtoString, so comparing the texts compares the eight
      // bytes.
      if (QVU_WWNtoString(attributes.PortWWN.wwn) != portWWN) continue;
      m_hAdapter = handle;
      m_nPortIndex = static_cast<int32_t>(port);
      // This takes the adapter's index in the library, not the port number; the answer travels in
      // Route() with later SCSI commands.
      m_bPerPortCalls = HbaLibraryServesPortCalls(index);
      CopyAttributes(adapter, attributes);
      return 0;
    }
    // Only the adapter that holds the port keeps its handle.
    if (close) close(handle);
  }
  return QVU_ERR_GENERIC;
}

namespace {
// Bounds the scan by the array size, since a field filled to its last byte has no terminating
// zero.
template <size_t N>
std::string FixedText(const char (&field)[N]) {
  return std::string(field, strnlen(field, N));
}
}  // namespace

void FCoEAdapter::CopyAttributes(const HBA_ADAPTERATTRIBUTES& adapter, const HBA_PORTATTRIBUTES& port) {
  m_strModel = FixedText(adapter.Model);
  m_strModelDescription = FixedText(adapter.ModelDescription);
  m_strSerialNumber = FixedText(adapter.SerialNumber);
  m_strHardwareVersion = FixedText(adapter.HardwareVersion);
  m_strOptionROMVersion = FixedText(adapter.OptionROMVersion);
  m_strOSDeviceName = FixedText(port.OSDeviceName);
  m_uDiscoveredPorts = port.NumberofDiscoveredPorts;
  m_strDiscoveredPorts = QVU_NumerictoString(m_uDiscoveredPorts, false);
  m_uPortFCID = port.PortFcId;
  m_strPortFCID = QVU_NumerictoString(m_uPortFCID, true);
  m_strFabricName = QVU_WWNtoString(port.FabricName.wwn);
  m_strNodeWWN = QVU_WWNtoString(port.NodeWWN.wwn);
  m_PortWWN = port.PortWWN;
  m_strPortWWN = QVU_WWNtoString(port.PortWWN.wwn);
  m_strLinkState = QVU_PortStateString(port.PortState);
  m_strPortSpeed = QVU_PortSpeedString(port.PortSpeed);
  m_strPortBandwidth = m_strPortSpeed;
  m_strPortType = QVU_PortTypeString(port.PortType);
  m_strSupportedFC4Types = QVU_SFC4TypesString(port.PortSupportedFc4Types.bits);
  // Cleared because the names are appended below, and a rebind would otherwise keep old ones. A
  // port with types 8 and 5 both active ends up with "SCSI,IP".
  m_strActiveFC4Types.clear();
  if (IsFC4MapSet(port.PortActiveFc4Types, 8)) m_strActiveFC4Types = "SCSI";
  if (IsFC4MapSet(port.PortActiveFc4Types, 5)) {
    if (!m_strActiveFC4Types.empty()) m_strActiveFC4Types += ",";
    m_strActiveFC4Types += "IP";
  }
}

// Refreshes the library's view only; the strings copied into this object stay as they are until
// HbaAPIInitData runs again. Each entry point is skipped if the library lacks it.
void FCoEAdapter::RefreshAdapterConfig() {
  if (const auto refresh = ResolveHBAEntryPoint<HBA_RefreshInformationFn>("HBA_RefreshInformation"))
    refresh(m_hAdapter);
  if (const auto refreshAll =
          ResolveHBAEntryPoint<HBA_RefreshAdapterConfigurationFn>("HBA_RefreshAdapterConfiguration"))
    refreshAll();
}

void FCoEAdapter::HbaAPIFreeLibrary() {
  if (!ms_hHBALib) return;
  // This adapter's own handle is closed even when the library stays loaded for others, and it has
  // to happen before dlclose, while the close function can still be called.
  CloseHeldAdapter();
  if (s_liveAdapters > 0) return;  // other FCoE adapters still use the binding
  // A ping worker left behind at its deadline may still be inside the library.
  if (PingWorkersRunning() > 0) return;
  if (const auto freeLibrary = ResolveHBAEntryPoint<HBA_FreeLibraryFn>("HBA_FreeLibrary")) {
    const HBA_STATUS status = freeLibrary();
    if (status != HBA_STATUS_OK)
      QVU_Log(L"Unsuccessful HBA_FreeLibrary  - " + std::to_wstring(status));
  }
  // Runs even if HBA_FreeLibrary reported an error, which is only logged. The null handle lets a
  // later HbaAPILoadLibrary open the library again.
  dlclose(ms_hHBALib);
  ms_hHBALib = nullptr;
}
