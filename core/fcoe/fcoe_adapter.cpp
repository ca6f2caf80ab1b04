/*
 * Gives an FCoE port object its lifetime, its operation dispatch and its copy-out of held port
 * attributes. DoOperation turns an operation number into a row of ms_FCoEConfigMethodMap, and that
 * row's call runs the matching member on this object. Failures reach the caller in two ways, as a
 * returned QVU code or as a thrown QVUException, so callers must handle both. The constructor and
 * destructor maintain s_liveAdapters, which HbaAPIFreeLibrary consults before it unloads the
 * library that the adapters share.
 */
#include "core/fcoe/fcoe_adapter.h"

#include <cstdlib>

#include "core/fcoe/fcoe_operation_table.h"
#include "core/api/qvu_convert.h"
#include "core/api/qvu_exception.h"
#include "core/api/statistics_mgmnt.h"
#include "core/api/qvu_layer_codes.h"

int FCoEAdapter::s_liveAdapters = 0;

FCoEAdapter::FCoEAdapter(const std::wstring& kind) : CNAAdapter(kind) {
  m_cnaType = 1;
  m_BootConfig.Vendor.clear();
  // Counted from construction, not from binding, so an adapter that has not yet called
  // HbaAPIInitData also keeps the library loaded for itself.
  ++s_liveAdapters;
}

FCoEAdapter::~FCoEAdapter() {
  // The mapping is released with free, so whatever is stored in m_pTargetMapping must come from
  // malloc or its relatives. Both pointers may still be null here, which free and delete accept.
  std::free(m_pTargetMapping);
  delete m_pStatisticsMgmnt;
  // The count must drop before HbaAPIFreeLibrary runs; with this object still counted, even the
  // last adapter would return early there and leave the library loaded.
  --s_liveAdapters;
  HbaAPIFreeLibrary();
}

int FCoEAdapter::DoOperation(unsigned long operation, void* input, void* output) {
  // This check also guards the table index below: the subtraction is unsigned, so a number under
  // the first FCoE operation would wrap to a huge index.
  if (QvuFamilyOf(operation) != QvuOperationFamily::kFcoe) return QVU_ERR_UNKNOWN_OPERATION;
  constexpr unsigned long first = QvuFirstOperation(QvuOperationFamily::kFcoe);
  // Operation 33, for example, gives 33 - 31 = 2, the third row, which calls
  // FCoEListActiveTargets.
  return ms_FCoEConfigMethodMap[operation - first].call(*this, input, output);
}

void FCoEAdapter::NotSupported(const std::wstring& explanation) const {
  throw QVUException(explanation, QVU_ERR_NOT_SUPPORTED_HERE);
}

void FCoEAdapter::NotSupportedOnPort(const std::wstring& operation) const {
  NotSupported(operation + L" method Not yet supported for this Port. Device:" +
               QVU_ConvertToWstring(m_adapterName) + L" WWPN:" + QVU_ConvertToWstring(m_strPortWWN));
}

// No return statement is needed because NotSupported is [[noreturn]]; the caller gets an exception
// and the output list stays untouched.
int FCoEAdapter::FCoEGetAllTargetList(void*, std::list<_fcoetargetinfo>*) {
  NotSupported(L"Identifying all the visible target details that the HBA can enumerate.");
}

int FCoEAdapter::FCoEGetPersistentBindList(void*, std::list<_fcoePersistentTargetInfo>*) {
  NotSupported(
      L"Retrieving the persistent bindings details that are associated with the logical units "
      L"that the HBA can enumerate.");
}

// Copies what the object already holds and makes no library call, so link state and speed are not
// read afresh here. A null output is refused before anything is written.
int FCoEAdapter::FCoEPopulatePortInfoDTO(void*, _FCoEPortInformationDTO_* output) {
  if (!output) return QVU_ERR_GENERIC;
  _FCoEPortInformationDTO_& o = *output;
  o.portWWN = m_strPortWWN;
  o.nodeWWN = m_strNodeWWN;
  o.fabricName = m_strFabricName;
  o.portFCID = m_strPortFCID;
  o.pciFunction = m_function;
  o.pciBus = m_bus;
  o.driverVersion = m_driverVersion;
  o.driverName = m_driverName;
  o.fcoeDriverVersion = m_strAdapterDriverVersion;
  o.fcoeDriverName = m_strAdapterDriverName;
  o.firmwareVersion = m_firmwareVersion;
  o.discoveredPorts = m_strDiscoveredPorts;
  o.portType = m_strPortType;
  o.osDeviceName = m_strOSDeviceName;
  o.symbolicNodeName = m_strSymbolicName;
  o.suppCOS = m_strSupportedClasses;
  o.suppFC4Types = m_strSupportedFC4Types;
  o.linkState = m_strLinkState;
  o.portSpeed = m_strPortSpeed;
  o.portBandwidth = m_strPortBandwidth;
  o.FCFPortWWN = m_strFCFPortWWN;
  o.FCFNodeWWN = m_strFCFNodeWWN;
  o.FPMAMacAddress = m_strFPMAMacAddress;
  o.FCFMacAddress = m_strFCFMacAddress;
  o.FabricVLAN = m_strFabricVLAN;
  o.FabricPriority = m_strFabricPriority;
  o.MTU = m_strMTU;
  o.FCFSelectionMethod = m_strFCFSelectionMethod;
  return 0;
}

bool FCoEAdapter::IsFC4MapSet(const HBA_fc4types& types, unsigned type) {
  // Shifting a 32-bit word by 32 or more is undefined, so higher types are answered as not set.
  if (type >= 32) return false;
  // Byte 0 lands in the top bits, so type 8 is tested in the lowest bit of bits[2] and type 5 in
  // bit 0x20 of bits[3].
  const uint32_t word = (static_cast<uint32_t>(types.bits[0]) << 24) |
                        (static_cast<uint32_t>(types.bits[1]) << 16) |
                        (static_cast<uint32_t>(types.bits[2]) << 8) | types.bits[3];
  return (word >> type) & 1u;
}

std::wstring FCoEAdapter::getDetailedHBAError(HBA_STATUS status) {
  static const wchar_t* const kTexts[] = {
      L"Okay",
      L"General Error return",
      L"Function not supported",
      L"Invalid handle",
      L"Bad argument",
      L"WWN not recognized",
      L"Index not recognized",
      L"Larger buffer required",
      L"Information is out of date",
      L"SCSI Check Condition",
      L"HBA busy or reserved, retry may be effective",
      L"Request timedout, retry may be effective",
      L"Referenced HBA has been removed or deactivated",
      L"The requested ELS was rejected by the local HBA",
      L"The specified LUN is not provided the specified HBA",
      L"Incompatible library and driver modules",
      L"Multiple adapters have a matching WWN",
      L"Request included a bad local SCSI bus number",
      L"Request included a bad local SCSI target number",
      L"Request included a bad local SCSI logical unit number",
      L"Request included a local SCSI ID that was already bound",
      L"Request included a bad or unlocatable FCP Target FCID",
      L"Request included a bad FCP Target Node WWN",
      L"Request included a bad FCP Target Port WWN",
      L"Request included an FCP Logical Unit Number not defined by the identified Target",
      L"Request included an undefined or otherwise inaccessible Logical Unit Unique Identifier",
      L"A persistent binding remove for non-existant binding",
      L"A SCSI command to an Nx_Port that is not a SCSI Target Port",
      L"A request was made concerning an unsupported FC-4 protocol",
      L"A request was made for unimplemented capabilities of a port",
      L"A SCSI target was busy",
      L"A call to HBA_FreeLibrary when no library was loaded",
      L"A call to HBA_LoadLibrary when library was already loaded",
      L"The Address Id specified to HBA_SendRNIDV2 is illegal",
      L"Not a SCSI Device",
      L"Invalid Protocol Type",
      L"Bad Event Type",
  };
  // The status value is itself the index, so the texts must keep the numeric order of the
  // HBA_STATUS codes: 7 gives "Larger buffer required", while 37 is past the last entry and gets
  // the fallback.
  if (status < std::size(kTexts)) return kTexts[status];
  return L"Unknown HBA error code.";
}
