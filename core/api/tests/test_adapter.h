#pragma once
// A minimal adapter kind for tests: an iSCSI host read from sysfs by the base class, supported
// when its PCI subsystem vendor is that of kSupportedKey.
#include <set>
#include <stdexcept>
#include <string>

#include "core/api/cna_adapter.h"

class TestISCSIAdapter : public CNAAdapter {
 public:
  static constexpr uint32_t kSupportedKey = 0xF1A60001;
  static std::set<std::string>& FailingHosts() {  // hosts whose hardware details throw
    static std::set<std::string> hosts;
    return hosts;
  }

  explicit TestISCSIAdapter(const std::wstring& kind);
  int InitHardwareDetails() override;
  int InitVendorDetails() override;
  bool isSupportedAdapterSetAdapterName() override;
  std::string GetPortWWN() override;
  std::string GetLinkState() override { return "Up"; }
  // Operation 10 throws a foreign exception; 2..25 answer 0 and write "op N" to a std::string;
  // kServiceRequestsOperation sends three ServiceAPI requests and answers the first failure.
  static constexpr unsigned long kServiceRequestsOperation = 27;
  int DoOperation(unsigned long operation, void* input, void* output) override;

  void SetVersions(const std::string& driver, const std::string& firmware) {
    m_driverVersion = driver;
    m_firmwareVersion = firmware;
  }
  void SetFlexMode(CNA_FLEX_MODE mode) { m_flexMode = mode; }
};

CNAAdapter* CreateTestISCSIAdapter(const std::wstring& kind);
