// TCP/IP configuration of an offload-iSCSI port: the port values that operation 2 reports, and
// operation 3's read-modify-write of the IPv4 entry and then the IPv6 entry of the provider's
// iSCSI configuration (requests 198 and 199).
#include <arpa/inet.h>

#include <cstring>

#include "core/iscsi/iscsi_input_checks.h"
#include "core/serviceapi/ksx_cim_parser.h"
#include "core/serviceapi/ksx_xml_nodes.h"
#include "core/identity/phy_pnp_request.h"
#include "core/api/qvu_convert.h"
#include "core/api/qvu_exception.h"
#include "core/api/qvu_log.h"
#include "core/iscsi/zw_ois_adapter.h"
#include "src/common/text/subnet_mask.h"

namespace {

using Config = _iSCSITcpIPConfigDTO_;
constexpr unsigned long kTcpIpConfigFailed = 0x9018;
constexpr uint32_t kNoVlan = 0xFFFFFFFF;

bool Nonzero(const std::string& text) { return QVU_GetLongValue(text.c_str(), 10) != 0; }

// Refuses the record, naming the setting, its value and why, with nothing sent.
[[noreturn]] void Refuse(const Config& config, const wchar_t* setting, const std::string& value, const wchar_t* why) {
  throw QVUException(std::wstring(setting) + L" \"" + W(value) + L"\" is not valid: " + why + L". Nothing was changed.",
                     kTcpIpConfigFailed, W(config.IPAddress), W(config.VlanEnabled), W(config.DHCPEnabled));
}

struct TcpIpText {
  std::string Config::*field;
  const wchar_t* name;
};
constexpr TcpIpText kIpv4Settings[] = {
    {&Config::IPAddress, L"IP address"}, {&Config::SubnetMask, L"Subnet mask"}, {&Config::Gateway, L"Gateway"}};
constexpr TcpIpText kIpv6Settings[] = {{&Config::StaticIpv6, L"Static IPv6 address"},
                                         {&Config::GatewayIpv6, L"IPv6 gateway"}};
struct TcpIpNumber {
  TcpIpText setting;
  unsigned long long highest;
};
constexpr TcpIpNumber kNumberSettings[] = {{{&Config::StaticPrefixlen, L"Static prefix length"}, 128},
                                             {{&Config::VlanID, L"VLAN ID"}, 4094},
                                             {{&Config::MaxFrameSize, L"Maximum frame size"}, 65535}};
constexpr TcpIpText kAllSettings[] = {
    {&Config::DHCPEnabled, L"DHCP enabled"},        {&Config::IPAddress, L"IP address"},
    {&Config::SubnetMask, L"Subnet mask"},          {&Config::Gateway, L"Gateway"},
    {&Config::VlanEnabled, L"VLAN enabled"},        {&Config::VlanID, L"VLAN ID"},
    {&Config::VlanPriority, L"VLAN priority"},      {&Config::MaxFrameSize, L"Maximum frame size"},
    {&Config::DHCPEnabledIpv6, L"DHCP enabled (IPv6)"}, {&Config::StaticIpv6, L"Static IPv6 address"},
    {&Config::StaticPrefixlen, L"Static prefix length"}, {&Config::GatewayIpv6, L"IPv6 gateway"}};

// Values that the provider would apply as given: refused before anything is sent, naming the
// setting and why, as the boot settings are.
void CheckConfig(const Config& c) {
  using namespace iscsicheck;
  for (const TcpIpText& t : kAllSettings)
    if (HasControlCharacters(c.*t.field)) Refuse(c, t.name, c.*t.field, L"it holds control characters");
  for (const TcpIpText& t : kIpv4Settings)
    if (!(c.*t.field).empty() && !IsDottedIPv4(c.*t.field))
      Refuse(c, t.name, c.*t.field, L"give four decimal numbers from 0 to 255 joined by dots, without leading zeros");
  for (const TcpIpText& t : kIpv6Settings)
    if (!(c.*t.field).empty() && !IsIPv6Literal(c.*t.field)) Refuse(c, t.name, c.*t.field, L"give an IPv6 address");
  for (const TcpIpNumber& n : kNumberSettings) {
    const std::string& value = c.*n.setting.field;
    if (!value.empty() && !IsDecimalInRange(value, 0, n.highest))
      Refuse(c, n.setting.name, value, (L"give a whole number from 0 to " + std::to_wstring(n.highest)).c_str());
  }
}

bool CarriesIpv6(const Config& c) {
  return !c.StaticIpv6.empty() || !c.GatewayIpv6.empty() || c.DHCPEnabledIpv6 == "Yes" ||
         c.DHCPEnabledIpv6 == "1";
}

bool YesOrOne(const std::string& text) { return text == "Yes" || text == "1"; }

// Two IPv6 texts naming the same address; an empty text is the unspecified address "::".
bool SameIpv6Address(const std::string& a, const std::string& b) {
  in6_addr x{}, y{};
  if (inet_pton(AF_INET6, a.empty() ? "::" : a.c_str(), &x) != 1) return false;
  if (inet_pton(AF_INET6, b.empty() ? "::" : b.c_str(), &y) != 1) return false;
  return std::memcmp(&x, &y, sizeof x) == 0;
}

// The record asks for the IPv6 settings that the port's IPv6 entry already holds: the IPv4
// commands send the port's IPv6 values back as they were read. Writing that entry again would
// turn an autoconfigured "::" into a static all-zero address and move the entry to the record's
// VLAN, under the sessions that run over it.
bool AsksForCurrentIpv6(const Config& asked, const Config& current) {
  const bool dhcp = YesOrOne(asked.DHCPEnabledIpv6);
  if (dhcp != Nonzero(current.DHCPEnabledIpv6)) return false;
  if (dhcp) return true;  // an autoconfigured entry uses no static values
  const bool samePrefix = asked.StaticPrefixlen.empty() ||
                          QVU_GetLongValue(asked.StaticPrefixlen.c_str(), 10) ==
                              QVU_GetLongValue(current.StaticPrefixlen.c_str(), 10);
  return (asked.StaticIpv6.empty() || SameIpv6Address(asked.StaticIpv6, current.StaticIpv6)) && samePrefix &&
         SameIpv6Address(asked.GatewayIpv6, current.GatewayIpv6);
}

// The provider's per-iface results of request 199 that say a session holds the iface.
constexpr uint32_t kIfaceInUse = 2051, kIfaceSessionsMustLogOut = 2052;

// The ifaces whose change the provider refused, each with why, from the answer of request 199;
// empty when every iface was changed. A refused iface fails the command rather than pass as set.
std::wstring RefusedIfaces(KSXCIMParser& request) {
  std::wstring refused;
  ksx::Node output;
  if (!request.LoadXMLStream(output)) return refused;
  ksx::ForEachChild(output, [&](const ksx::Node& entry) {
    if (ksx::Name(entry) != L"IFACE_RETURN_CODE") return;
    const ksx::Node code = entry.getChildNode(L"iFaceReturnCode");
    const uint32_t value = code.isEmpty() ? 0 : ksx::UNumber(code);
    if (value == 0) return;
    const ksx::Node name = entry.getChildNode(L"iFaceFileName");
    const std::wstring iface = name.isEmpty() ? L"" : QVU_ConvertToWstring(ksx::NarrowText(name));
    refused += (refused.empty() ? L"" : L" ") + (L"The iface " + iface + L" was not updated: ") +
               (value == kIfaceInUse || value == kIfaceSessionsMustLogOut
                    ? L"a session is using it; log the session out first."
                    : L"iscsiadm refused the change (code " + std::to_wstring(value) + L").");
  });
  return refused;
}

}  // namespace

int ZWOISAdapter::iSCSISetTcpIpConfiguration(_iSCSITcpIPConfigDTO_* config, void*) {
  if (!config)
    throw QVUException(L"No TCP/IP configuration was given; nothing was changed.", kTcpIpConfigFailed, L"", L"", L"");
  CheckConfig(*config);
  // The port would take the mask as given and reach no neighbour through it.
  if (!config->SubnetMask.empty() && !qvu::IsIPv4SubnetMask(config->SubnetMask))
    Refuse(*config, L"Subnet mask", config->SubnetMask, L"its one bits must be contiguous from the left");
  // A port takes the address 0.0.0.0 as a request for DHCP, and a static address under the mask
  // 0.0.0.0 has no network: either would be told as a static setting that the port did not get.
  if (!YesOrOne(config->DHCPEnabled)) {
    if (config->IPAddress == "0.0.0.0")
      Refuse(*config, L"IP address", config->IPAddress, L"a port takes it as DHCP; to use DHCP, enable DHCP");
    if (config->SubnetMask == "0.0.0.0")
      Refuse(*config, L"Subnet mask", config->SubnetMask, L"a static address needs a mask with at least one bit set");
  }
  int result = 0;
  {  // pass 1: the IPv4 entry
    KSXCIMParser request;
    result = SendPhyPnpIdRequest(request, API_HxapiGetISCSIConfigExInfo, m_pnpId);
    if (result != 0) {
      QVU_Log(L"Falied to Get iSCSI TCP Configuration with Return value" + request.GetAPIRetValue());
    } else {
      QVU_Log(L"Get XMLHxapiGetISCSIConfigExInfo success.");
      QVU_Log(L"VLAN ID is " + W(config->VlanID));
      config->IsIPv4 = "1";
      const int written = SendConfigEntry(request, *config);
      if (written != 0) {
        QVU_Log(L"Falied to ExecKSXServiceAPI with Return code" + std::to_wstring(written));
        throw QVUException(LocalizeMessage(static_cast<unsigned long>(written), L""), kTcpIpConfigFailed, W(config->IPAddress),
                           W(config->VlanEnabled), W(config->DHCPEnabled));
      }
      if (const std::wstring refused = RefusedIfaces(request); !refused.empty())
        throw QVUException(refused, kTcpIpConfigFailed, W(config->IPAddress), W(config->VlanEnabled),
                           W(config->DHCPEnabled));
      QVU_Log(L"Set TCPIP success with DHCP " + W(config->DHCPEnabled) + L"IP: " + W(config->IPAddress) +
              L", Subnetmask is " + W(config->SubnetMask) + L",Gateway is " + W(config->Gateway) +
              L" ,VLAN is " + W(config->VlanID));
    }
  }
  // pass 2: the IPv6 entry, only for a record that carries IPv6 values other than the entry's
  if (!CarriesIpv6(*config)) return result;
  KSXCIMParser request;
  const int read = SendPhyPnpIdRequest(request, API_HxapiGetISCSIConfigExInfo, m_pnpId);
  if (read != 0) {
    QVU_Log(L"Falied to Get iSCSI TCP v6 Configuration with Return value" + request.GetAPIRetValue());
    return result;
  }
  QVU_Log(L"iSCSISetTcpIpConfiguration, get XMLHxapiGetISCSIConfigExInfo success.");
  Config current;
  current.IsIPv4 = "0";
  if (request.ProcessGetTCPCmd(current) == 0 && AsksForCurrentIpv6(*config, current)) {
    QVU_Log(L"iSCSISetTcpIpConfiguration, the IPv6 settings are unchanged; the IPv6 entry is kept.");
    return result;
  }
  config->IsIPv4 = "0";
  const int written = SendConfigEntry(request, *config);
  if (written != 0)
    throw QVUException(LocalizeMessage(static_cast<unsigned long>(written), L""), kTcpIpConfigFailed, W(config->StaticIpv6),
                       W(config->VlanEnabled), W(config->DHCPEnabledIpv6));
  if (const std::wstring refused = RefusedIfaces(request); !refused.empty())
    throw QVUException(refused, kTcpIpConfigFailed, W(config->StaticIpv6), W(config->VlanEnabled),
                       W(config->DHCPEnabledIpv6));
  QVU_Log(L"iSCSISetTcpIpV6Configuration, set TCPIP success with IPv6: " + W(config->StaticIpv6) +
          L" ,VLAN is " + W(config->VlanID));
  return result;
}

int ZWOISAdapter::SendConfigEntry(KSXCIMParser& request, const _iSCSITcpIPConfigDTO_& config) {
  std::wstring body;
  request.SetiSCSITCPIPXML(config, body);
  request.ClearAllProperties();
  request.SetNumber(API_HxapiSetISCSIConfigExInfo);
  request.SetRequestXML(request.BuildRequestDocument({{L"PhyPnpId", m_pnpId}}, body));
  return request.ExecKSXServiceAPI();
}

int ZWOISAdapter::InitTCPIPConfig() {
  m_mtu = "0", m_vlanEnabled = "No", m_vlanPriority = "0", m_staticPrefixLen = "0";
  KSXCIMParser request;
  const int sent = SendPhyPnpIdRequest(request, API_HxapiGetISCSIConfigExInfo, m_pnpId);
  if (sent != 0) return sent;
  _iSCSITcpIPConfigDTO_ entry;
  entry.IsIPv4 = "1";
  const int first = request.ProcessGetTCPCmd(entry);
  if (first != 0) return first;
  m_ifaceFileName = entry.IfaceFileName;
  m_vlanId = entry.VlanID;
  m_mtu = entry.MaxFrameSize;
  // DHCP of the IPv4 side is the IPv4 entry's own; the IPv6 entry's category must not replace it.
  const std::string ipv4Dhcp = entry.DHCPEnabled;
  if (entry.DHCPEnabled == "0" && entry.IsIPv4 == "1") {
    m_ipAddress = entry.IPAddress, m_subnetMask = entry.SubnetMask, m_gateway = entry.Gateway;
  }
  entry.IsIPv4 = "0";
  const int second = request.ProcessGetTCPCmd(entry);
  if (second == 0 && entry.DHCPEnabled == "0" && entry.IsIPv4 == "0") {
    m_staticIpv6 = entry.StaticIpv6, m_gatewayIpv6 = entry.GatewayIpv6, m_staticPrefixLen = entry.StaticPrefixlen;
  }
  // From the VLAN id shown beside it (the IPv4 entry's): the IPv6 entry may still hold a VLAN
  // that a write of the IPv4 entry alone left behind, and "Yes" beside VLAN id 0 says nothing true.
  const uint32_t vlan = QVU_GetULongValue(m_vlanId.c_str(), 10);
  m_vlanEnabled = vlan != 0 && vlan != kNoVlan ? "Yes" : "No";
  m_dhcpEnabled = Nonzero(ipv4Dhcp) ? "Yes" : "No";
  m_dhcpEnabledIpv6 = Nonzero(entry.DHCPEnabledIpv6) ? "Yes" : "No";
  return second;
}

int ZWOISAdapter::ModifyTCpIpRegistry(_iSCSITcpIPConfigDTO_*) { return 0; }
