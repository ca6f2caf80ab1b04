#pragma once
// The registry of adapter objects, kept by physical PCI slot.
#include <list>
#include <map>
#include <string>

#include "core/include/qvu_records.h"

class CNAAdapter;

class CNADiscovery {
 public:
  CNADiscovery() = default;
  ~CNADiscovery() = default;  // the objects are deleted by Uninitialize
  CNADiscovery(const CNADiscovery&) = delete;
  CNADiscovery& operator=(const CNADiscovery&) = delete;

  int Initialize();
  void Uninitialize();
  CNAAdapter* CreateCNAAdapter(const std::wstring& keyword);
  void AddAdapterToPCISlotMapStore(uint32_t slot, CNAAdapter* adapter);
  int GetDiscoveredAdapters(std::list<_QVUAdaptersDTO_>& adapters);
  int GetPortWWNs(std::string adapterName, std::string portName, std::list<_PortWWNDTO_>& ports);
  int DoOperation(unsigned long operation, std::string portId, void* input, void* output);
  int AssignPortNumbers();
  int GetNicPartitionMode(std::string portId, CNA_FLEX_MODE& mode);
  int MinimumDriverFirmwareCheck();
  int DiscoverCNAAdapters();
  int DiscoverFCCNAAdapters();
  int isDependencyComponentInstalled();

  size_t AdapterCount() const;

 private:
  // Initializes a new object; registers it on success, deletes it otherwise.
  void InitAndRegister(CNAAdapter* adapter, unsigned int hostIndex);
  CNAAdapter* FindByPortId(const std::string& portId) const;

  std::map<uint32_t, std::list<CNAAdapter*>> m_slots;
};
