#include "core/api/cna_discovery.h"


#include "core/api/cna_adapter.h"
#include "core/api/cna_adapter_factory.h"
#include "core/api/hba_conf_guard.h"
#include "core/api/qvu_convert.h"
#include "core/api/qvu_action_ids.h"
#include "core/api/qvu_exception.h"
#include "core/api/qvu_log.h"
#include "core/include/qvu_operations.h"
#include "core/include/qvuapi.h"

namespace {

// The split between the iSCSI and the FCoE numbers.
constexpr unsigned long kFcoeNumbersFrom = 30;
static_assert(QvuFirstOperation(QvuOperationFamily::kIscsiHost) + QvuOperationCount(QvuOperationFamily::kIscsiHost) <=
                  kFcoeNumbersFrom &&
              QvuFirstOperation(QvuOperationFamily::kFcoe) >= kFcoeNumbersFrom);

const wchar_t kBadPortId[] = L"Not a Valid MAC/WWPN Or Not in an expected MAC/WWPN format - ";

}  // namespace

int CNADiscovery::Initialize() {
  isDependencyComponentInstalled();
  StartDiscoveryRound();
  const int result = DiscoverCNAAdapters();
  AssignPortNumbers();
  return result;
}

void CNADiscovery::Uninitialize() {
  for (auto& [slot, adapters] : m_slots)
    for (CNAAdapter* adapter : adapters) delete adapter;
  m_slots.clear();
}

CNAAdapter* CNADiscovery::CreateCNAAdapter(const std::wstring& keyword) {
  return CreateRegisteredCNAAdapter(keyword);
}

void CNADiscovery::AddAdapterToPCISlotMapStore(uint32_t slot, CNAAdapter* adapter) {
  m_slots[slot].push_back(adapter);
}

size_t CNADiscovery::AdapterCount() const {
  size_t n = 0;
  for (const auto& [slot, adapters] : m_slots) n += adapters.size();
  return n;
}

void CNADiscovery::InitAndRegister(CNAAdapter* adapter, unsigned int hostIndex) {
  int result = 2;
  try {
    result = adapter->Init(hostIndex);
  } catch (const QVUException& e) {
    // One adapter whose details cannot be read must not cost the user all the others.
    QVU_Log(e.GetExceptionLoggingMessage());
  } catch (const std::exception& e) {
    QVU_Log(L"Adapter initialization failed - " + QVU_ConvertToWstring(e.what()));
  }
  if (result != 0) {
    delete adapter;
    return;
  }
  AddAdapterToPCISlotMapStore(adapter->GetSlot(), adapter);
}

int CNADiscovery::AssignPortNumbers() {
  for (auto& [slot, adapters] : m_slots)
    for (CNAAdapter* adapter : adapters)
      adapter->SetPortName("Port " + std::to_string((adapter->GetPCIFunction() & 1) + 1));
  return 0;
}

int CNADiscovery::GetDiscoveredAdapters(std::list<_QVUAdaptersDTO_>& out) {
  for (const auto& [slot, adapters] : m_slots) {
    if (adapters.empty()) continue;
    _QVUAdaptersDTO_ record;
    record.Name = adapters.front()->GetName();
    for (const CNAAdapter* adapter : adapters) record.PortNames.push_back(adapter->GetPortName());
    record.PortNames.sort();
    record.NumberOfPorts = static_cast<int32_t>(adapters.size());
    record.SlotNumber = static_cast<int32_t>(slot);
    out.push_back(std::move(record));
  }
  return 0;
}

// Every function of the port, in walking order: a port with an iSCSI and an FCoE function is
// listed twice by GetDiscoveredAdapters, and each of its lines needs its own function's id.
int CNADiscovery::GetPortWWNs(std::string adapterName, std::string portName,
                              std::list<_PortWWNDTO_>& ports) {
  for (auto& [slot, adapters] : m_slots) {
    for (CNAAdapter* adapter : adapters) {
      if (adapter->GetName() != adapterName || adapter->GetPortName() != portName) continue;
      adapter->InitDynamicDetails();
      _PortWWNDTO_ record;
      record.portWWN = adapter->GetPortWWN();
      record.Type = static_cast<int32_t>(adapter->GetCNAType());
      record.state = adapter->GetLinkState();
      ports.push_back(std::move(record));
    }
  }
  return 0;
}

CNAAdapter* CNADiscovery::FindByPortId(const std::string& portId) const {
  for (const auto& [slot, adapters] : m_slots)
    for (CNAAdapter* adapter : adapters)
      if (QVU_SameWWN(adapter->GetPortWWN(), portId)) return adapter;
  return nullptr;
}

int CNADiscovery::DoOperation(unsigned long operation, std::string portId, void* input,
                              void* output) {
  if (gConsole) QVU_Log(L"Request Type:" + std::to_wstring(operation) + L" Host:" +
                        QVU_ConvertToWstring(portId));
  if (QvuFamilyOf(operation) == QvuOperationFamily::kIscsiHost) {
    const HostOperationHandler handler = GetHostOperationHandler();
    return handler ? handler(operation, input, output) : static_cast<int>(QVU_ERR_UNKNOWN_OPERATION);
  }
  CNAAdapter* adapter = FindByPortId(portId);
  if (!adapter && operation >= kFcoeNumbersFrom) {
    // A simulated run that may not load the HBA API found no FCoE port: the reason is that, and
    // how to run it, rather than a port id that looks wrong.
    if (const std::string fault = qvu::SimulatedHbaFault(); !fault.empty())
      throw QVUException(QVU_ConvertToWstring(fault), QVUAPI_NO_FCOE_PORTS).WithActionOf(QVU_ACTION_SIMULATED_HBA);
  }
  if (!adapter) throw QVUException(kBadPortId + QVU_ConvertToWstring(portId), QVU_ERR_PORT_NOT_FOUND);
  const uint32_t type = adapter->GetCNAType();
  if (type != 1 && type != 2) return QVU_ERR_GENERIC;
  // A number of neither family is the adapter's to answer; its refusal names the number, not
  // the kind of port id.
  if (QvuFamilyOf(operation) == QvuOperationFamily::kNone) {
    const int result = adapter->DoOperation(operation, input, output);
    if (result == QVU_ERR_UNKNOWN_OPERATION)
      throw QVUException(L"Operation " + std::to_wstring(operation) + L" is unknown.", QVU_ERR_UNKNOWN_OPERATION);
    return result;
  }
  // iSCSI operations are numbered below kFcoeNumbersFrom, FCoE ones from there on: a port id of
  // the other kind is named as such rather than answered with a bare "not supported".
  if (type == 1 && operation < kFcoeNumbersFrom)
    throw QVUException(QVU_ConvertToWstring(portId) + L" is the port WWN of an FCoE function; iSCSI requests "
                       L"take the MAC address of an iSCSI function.", QVU_ERR_UNKNOWN_OPERATION);
  if (type == 2 && operation >= kFcoeNumbersFrom)
    throw QVUException(QVU_ConvertToWstring(portId) + L" is the MAC address of an iSCSI function; FCoE requests "
                       L"take the port WWN of an FCoE function.", QVU_ERR_UNKNOWN_OPERATION);
  return adapter->DoOperation(operation, input, output);
}

int CNADiscovery::GetNicPartitionMode(std::string portId, CNA_FLEX_MODE& mode) {
  CNAAdapter* adapter = FindByPortId(portId);
  if (!adapter) throw QVUException(kBadPortId + QVU_ConvertToWstring(portId), QVU_ERR_PORT_NOT_FOUND);
  adapter->GetNicPartitionMode(mode);
  return 0;
}

int CNADiscovery::MinimumDriverFirmwareCheck() {
  std::wstring list;
  for (auto& [slot, adapters] : m_slots) {
    for (CNAAdapter* adapter : adapters) {
      std::wstring reason;
      if (adapter->isMinimumVersionMeet(reason)) continue;
      list += L" (" + QVU_ConvertToWstring(adapter->GetPortName()) + L") " +
              QVU_ConvertToWstring(adapter->GetName()) + L" (" + reason + L")\n";
    }
  }
  if (!list.empty()) throw QVUException(QVU_ERR_MIN_VERSION, list);
  return 0;
}
