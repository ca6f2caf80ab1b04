#pragma once
// Test views of the FCoE adapters: set what discovery and the base would, read the port data.
#include <gtest/gtest.h>

#include "core/fcoe/elx_cna_adapter.h"
#include "core/fcoe/zw_fcoe_adapter.h"

namespace adaptertest {

class ProbeZWFCoE : public ZWFCoEAdapter {
 public:
  explicit ProbeZWFCoE(const std::string& host = "") : ZWFCoEAdapter(L"zwfcoe") { SetFCHostName(host); }
  void Place(uint32_t key, uint32_t slot) { m_pciSubsystemKey = key, m_slot = slot; }
  void Locate(const std::string& bus, const std::string& device, const std::string& function) {
    m_bus = bus, m_device = device, m_function = function;
  }
  const std::string& PortFCID() const { return m_strPortFCID; }
  const std::string& DiscoveredPorts() const { return m_strDiscoveredPorts; }
  const std::string& PortSpeed() const { return m_strPortSpeed; }
  const std::string& PortType() const { return m_strPortType; }
  const std::string& OSDeviceName() const { return m_strOSDeviceName; }
  const std::string& SupportedClasses() const { return m_strSupportedClasses; }
  const std::string& FabricName() const { return m_strFabricName; }
  CNA_FLEX_MODE Mode() const { return m_flexMode; }
  // What the binding and the identity steps would have stored.
  void Bind(const std::wstring& pnpId, const std::string& wwpn, const std::string& symbolicName,
            const std::string& speed = "10 Gbps ") {
    m_strPhyPnpId = pnpId, m_strPortWWN = wwpn, m_strSymbolicName = symbolicName,
    m_strPortSpeed = m_strPortBandwidth = speed;
  }
  // The port's identity where the PCI binding came from the provider itself.
  void Name(const std::string& wwpn, const std::string& symbolicName, const std::string& speed) {
    m_strPortWWN = wwpn, m_strSymbolicName = symbolicName, m_strPortSpeed = m_strPortBandwidth = speed;
  }
  const std::string& Bandwidth() const { return m_strPortBandwidth; }
  void SetNicHandle(uint32_t handle) { m_uNicHandle = handle; }
  _FCoEPortInformationDTO_ PortInfo() {
    _FCoEPortInformationDTO_ info;
    EXPECT_EQ(DoOperation(31, nullptr, &info), 0);
    return info;
  }
};

class ProbeELX : public ELXCNAAdapter {
 public:
  ProbeELX() : ELXCNAAdapter(L"elxcna") {}
  void Name(const std::string& name, const std::string& wwn) { m_adapterName = name, m_strPortWWN = wwn; }
};

}  // namespace adaptertest
