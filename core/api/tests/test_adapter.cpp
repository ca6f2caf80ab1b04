/*
 * Stands in for a real iSCSI adapter in tests, with fixed version numbers and a port address built
 * from the PCI location. Hosts named in FailingHosts throw from InitHardwareDetails, which lets a
 * test drive a failing initialisation, and DoOperation chooses its answer by operation number.
 */
#include "core/api/tests/test_adapter.h"

#include <cstdio>

#include "core/serviceapi/ksx_cim_parser.h"
#include "core/api/qvu_exception.h"

TestISCSIAdapter::TestISCSIAdapter(const std::wstring& kind) : CNAAdapter(kind) {
  m_cnaType = 2;
  m_minDriverVersion = "2.7.8.1d";
  m_minFirmwareVersion = "7.10.1";
}

int TestISCSIAdapter::InitHardwareDetails() {
  if (FailingHosts().count(m_iscsiHostName)) throw QVUException(L"HBA library missing", 0xA001);
  return 0;
}

int TestISCSIAdapter::InitVendorDetails() {
  m_firmwareVersion = "7.10.1";
  m_flexMode = GetPCIFunction() == 0 ? CNA_FLEX_MODE_SINGLE_FUNCTION : CNA_FLEX_MODE_MULTI_FUNCTION;
  return 0;
}

bool TestISCSIAdapter::isSupportedAdapterSetAdapterName() {
  // Only the upper 16 bits count, so with kSupportedKey 0xF1A60001 a key of 0xF1A60002 is
  // supported too.
  if ((m_pciSubsystemKey >> 16) != (kSupportedKey >> 16)) return false;
  m_adapterName = "Slot " + std::to_string(m_slot) + " : Test CNA Adapter";
  return true;
}

std::string TestISCSIAdapter::GetPortWWN() {
  char mac[32];
  // Bus 3, device 0, function 1 give 02-A7-C3-03-00-01; the masks keep each part to two hex
  // digits.
  std::snprintf(mac, sizeof mac, "02-A7-C3-%02X-%02X-%02X", std::stoi(m_bus) & 0xFF,
                std::stoi(m_device) & 0xFF, std::stoi(m_function) & 0xFF);
  return mac;
}

int TestISCSIAdapter::DoOperation(unsigned long operation, void*, void* output) {
  if (operation == 10) throw std::runtime_error("unexpected");
  if (operation == kServiceRequestsOperation) {
    // All three requests run even when one fails; the first nonzero result is kept.
    int first = 0;
    for (int i = 0; i < 3; ++i) {
      KSXCIMParser request(API_AddISNSServer, L"<AddISNSServer_INPUT/>");
      if (const int result = request.ExecKSXServiceAPI(); result && !first) first = result;
    }
    return first;
  }
  if (operation < 2 || operation > 25) return 0x8001;
  if (output) *static_cast<std::string*>(output) = "op " + std::to_string(operation);
  return 0;
}

CNAAdapter* CreateTestISCSIAdapter(const std::wstring& kind) { return new TestISCSIAdapter(kind); }
