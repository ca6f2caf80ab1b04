// TCP/IP configuration of an offload-iSCSI port: the port values that operation 2 reports, and
// operation 3's read-modify-write of the IPv4 entry and then the IPv6 entry of the provider's
// iSCSI configuration (requests 198 and 199).
#include <arpa/inet.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

#include "core/iscsi/iscsi_input_checks.h"
#include "core/serviceapi/cim_session.h"
#include "core/serviceapi/ksx_cim_parser.h"
#include "core/serviceapi/ksx_xml_nodes.h"
#include "core/identity/phy_pnp_request.h"
#include "core/api/qvu_convert.h"
#include "core/api/qvu_exception.h"
#include "core/api/qvu_log.h"
#include "core/iscsi/zw_ois_adapter.h"
#include "src/common/tcpip/iface_results.h"
#include "src/common/tcpip/tcpip_limits.h"

namespace {

using Config = _iSCSITcpIPConfigDTO_;
constexpr unsigned long kTcpIpConfigFailed = 0x9018;
constexpr uint32_t kNoVlan = 0xFFFFFFFF;

bool Nonzero(const std::string& text) { return QVU_GetLongValue(text.c_str(), 10) != 0; }

// Refuses the record with the refusal text of the TCP/IP domain, with nothing sent.
[[noreturn]] void Refuse(const Config& config, const std::string& refusal) {
  throw QVUException(W(refusal) + L" Nothing was changed.", kTcpIpConfigFailed, W(config.IPAddress),
                     W(config.VlanEnabled), W(config.DHCPEnabled));
}
void RefuseIf(const Config& config, const char* setting, const std::string& value, const std::string& why) {
  if (!why.empty()) Refuse(config, tcpiplimits::Refusal(setting, value, why));
}

bool YesOrOne(const std::string& text) { return text == "Yes" || text == "1"; }

struct TcpIpText {
  std::string Config::*field;
  const char* name;
};
constexpr TcpIpText kIpv6Settings[] = {{&Config::StaticIpv6, "Static IPv6 address"},
                                         {&Config::GatewayIpv6, "IPv6 gateway"}};
constexpr TcpIpText kAllSettings[] = {
    {&Config::DHCPEnabled, "DHCP enabled"},        {&Config::IPAddress, tcpiplimits::kAddress},
    {&Config::SubnetMask, tcpiplimits::kSubnetMask}, {&Config::Gateway, tcpiplimits::kGateway},
    {&Config::VlanEnabled, "VLAN enabled"},        {&Config::VlanID, tcpiplimits::kVlanId.setting},
    {&Config::VlanPriority, tcpiplimits::kVlanPriority.setting}, {&Config::MaxFrameSize, tcpiplimits::kMtu.setting},
    {&Config::DHCPEnabledIpv6, "DHCP enabled (IPv6)"}, {&Config::StaticIpv6, "Static IPv6 address"},
    {&Config::StaticPrefixlen, tcpiplimits::kPrefixLength.setting}, {&Config::GatewayIpv6, "IPv6 gateway"}};

// A whole number of the setting's field, or the text that refuses it ("" when given none).
std::string TextNumberFault(const std::string& value, const std::function<std::string(std::uint64_t)>& fault) {
  if (value.empty()) return {};
  if (!iscsicheck::IsDecimalInRange(value, 0, 0xFFFFFFFFull)) return fault(0xFFFFFFFFFFull);
  return fault(std::stoull(value));
}

// Values that the provider would apply as given, or store as something else, or not at all:
// refused before anything is sent against the TCP/IP domain, naming the setting and its bound.
void CheckConfig(const Config& c) {
  using namespace tcpiplimits;
  for (const TcpIpText& t : kAllSettings)
    RefuseIf(c, t.name, c.*t.field, iscsicheck::HasControlCharacters(c.*t.field) ? "it holds control characters" : "");
  // With DHCP on, the IPv4 values are not the port's: 0.0.0.0 is what they then read.
  const bool dhcp = YesOrOne(c.DHCPEnabled);
  const auto unlessDhcpNone = [&](const std::string& value, std::string why) {
    return dhcp && value == tcpiplimits::kNoAddress ? std::string() : why;
  };
  RefuseIf(c, kAddress, c.IPAddress, unlessDhcpNone(c.IPAddress, StaticAddressFault(c.IPAddress)));
  RefuseIf(c, kSubnetMask, c.SubnetMask, unlessDhcpNone(c.SubnetMask, SubnetMaskFault(c.SubnetMask)));
  RefuseIf(c, kGateway, c.Gateway, GatewayFault(c.Gateway));
  for (const TcpIpText& t : kIpv6Settings)
    RefuseIf(c, t.name, c.*t.field,
             (c.*t.field).empty() || iscsicheck::IsIPv6Literal(c.*t.field) ? "" : "give an IPv6 address");
  // A static IPv6 address is the port's own, a unicast one; with DHCP on it is not the port's.
  if (!YesOrOne(c.DHCPEnabledIpv6))
    RefuseIf(c, kIpv6Settings[0].name, c.StaticIpv6, StaticIPv6AddressFault(c.StaticIpv6));
  // A VLAN that is enabled needs an id that tags one; one that is not enabled takes none.
  const Number& vlan = YesOrOne(c.VlanEnabled) ? kTaggedVlanId : kVlanId;
  RefuseIf(c, vlan.setting, c.VlanID, TextNumberFault(c.VlanID, [&](std::uint64_t v) { return tcpiplimits::NumberFault(vlan, v); }));
  if ((c.VlanEnabled == "No" || c.VlanEnabled == "0") && !c.VlanID.empty() && std::stoull(c.VlanID) != tcpiplimits::kNoVlan)
    RefuseIf(c, vlan.setting, c.VlanID, "the VLAN is not enabled; give 0, or enable the VLAN");
  RefuseIf(c, kVlanPriority.setting, c.VlanPriority, TextNumberFault(c.VlanPriority, VlanPriorityFault));
  RefuseIf(c, kMtu.setting, c.MaxFrameSize, TextNumberFault(c.MaxFrameSize, MtuFault));
  RefuseIf(c, kPrefixLength.setting, c.StaticPrefixlen,
           TextNumberFault(c.StaticPrefixlen, [](std::uint64_t v) { return tcpiplimits::NumberFault(kPrefixLength, v); }));
}

bool CarriesIpv6(const Config& c) {
  return !c.StaticIpv6.empty() || !c.GatewayIpv6.empty() || c.DHCPEnabledIpv6 == "Yes" ||
         c.DHCPEnabledIpv6 == "1";
}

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

struct Refusals {
  std::wstring text;            // each refused iface with why; empty when every iface was changed
  std::string missingProgram;   // the program, not on the host, for want of which one was refused
};

// The ifaces whose change the provider refused, each with why, from the answer of request 199.
// A refused iface fails the command rather than pass as set.
Refusals RefusedIfaces(KSXCIMParser& request, const std::string& mtu) {
  Refusals refusals;
  std::wstring& refused = refusals.text;
  ksx::Node output;
  if (!request.LoadXMLStream(output)) return refusals;
  ksx::ForEachChild(output, [&](const ksx::Node& entry) {
    if (ksx::Name(entry) != L"IFACE_RETURN_CODE") return;
    const ksx::Node code = entry.getChildNode(L"iFaceReturnCode");
    const uint32_t value = code.isEmpty() ? 0 : ksx::UNumber(code);
    if (value == 0) return;
    const ksx::Node name = entry.getChildNode(L"iFaceFileName");
    const std::wstring iface = name.isEmpty() ? L"" : QVU_ConvertToWstring(ksx::NarrowText(name));
    if (refusals.missingProgram.empty() && value == ifaceresult::kMtuProgramMissing)
      refusals.missingProgram = ifaceresult::kMtuProgram;
    if (refusals.missingProgram.empty() && value == ifaceresult::kIfaceProgramMissing)
      refusals.missingProgram = ifaceresult::kIfaceProgram;
    refused += (refused.empty() ? L"" : L" ") + (L"The iface " + iface + L" was not updated: ") +
               (value == ifaceresult::kInUse || value == ifaceresult::kSessionsMustLogOut
                    ? L"a session is using it; log the session out first."
                : value == ifaceresult::kMtuRefused
                    ? L"the network interface refused the maximum frame size " + W(mtu) + L"; nothing was changed."
                : value == ifaceresult::kMtuProgramMissing
                    ? W(ifaceresult::kMtuProgram) +
                          L", the program that sets the network interface's maximum frame size, is missing on this "
                          L"host; the interface was not asked, and nothing was changed."
                : value == ifaceresult::kIfaceProgramMissing
                    ? W(ifaceresult::kIfaceProgram) + L", the program that writes open-iscsi's ifaces, is missing on this "
                                                      L"host; nothing was changed."
                    : L"iscsiadm refused the change (code " + std::to_wstring(value) + L").");
  });
  return refusals;
}

// Fails the command when the provider refused an iface of request 199's answer: a missing host
// program as that, naming it, any other refusal as the settings' refusal.
void ThrowIfRefused(KSXCIMParser& request, const Config& config, const std::string& address,
                    const std::string& dhcp) {
  const Refusals refusals = RefusedIfaces(request, config.MaxFrameSize);
  if (refusals.text.empty()) return;
  if (refusals.missingProgram == ifaceresult::kMtuProgram)
    throw QVUException(refusals.text, QVU_ERR_TCPIP_PROGRAM_MISSING, W(ifaceresult::kMtuProgram), W(config.MaxFrameSize));
  if (!refusals.missingProgram.empty())
    throw QVUException(refusals.text, QVU_ERR_PROGRAM_MISSING, W(refusals.missingProgram));
  throw QVUException(refusals.text, kTcpIpConfigFailed, W(address), W(config.VlanEnabled), W(dhcp));
}

// The text of a request's failure code, with what the provider or the server said of it.
std::wstring FailureText(int code) {
  std::wstring text = Localization::Instance()->GetLocalizedMessage(static_cast<unsigned long>(code)).message;
  const std::wstring said = CimServerDidNotAnswer() ? CimServerUnansweredReason() : CimProviderAnswerDetail();
  if (!said.empty()) text += L" " + said;
  return text;
}

// One entry was written and the other was not: the operation fails, and says which is which.
QVUException PartlyApplied(const wchar_t* applied, const wchar_t* notApplied, const std::wstring& why) {
  QVU_Log(L"iSCSISetTcpIpConfiguration: the " + std::wstring(applied) + L" settings were applied, the " +
          notApplied + L" settings were not: " + why);
  return QVUException(QVU_ERR_TCPIP_PARTLY_APPLIED, applied, notApplied, why);
}

}  // namespace

int ZWOISAdapter::iSCSISetTcpIpConfiguration(_iSCSITcpIPConfigDTO_* config, void*) {
  if (!config)
    throw QVUException(L"No TCP/IP configuration was given; nothing was changed.", kTcpIpConfigFailed, L"", L"", L"");
  CheckConfig(*config);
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
      ThrowIfRefused(request, *config, config->IPAddress, config->DHCPEnabled);
      QVU_Log(L"Set TCPIP success with DHCP " + W(config->DHCPEnabled) + L"IP: " + W(config->IPAddress) +
              L", Subnetmask is " + W(config->SubnetMask) + L",Gateway is " + W(config->Gateway) +
              L" ,VLAN is " + W(config->VlanID));
    }
  }
  // pass 2: the IPv6 entry, only for a record that carries IPv6 values other than the entry's.
  // It runs whatever pass 1's read answered; once either pass wrote its entry, a failure of the
  // other is told with what was applied, never as a call that changed nothing nor as a success.
  if (!CarriesIpv6(*config)) return result;
  const bool ipv4Written = result == 0;  // a failed write of pass 1 raised
  bool ipv6Written = false;
  int read = 0;
  try {
    read = SetIpv6Entry(*config, ipv6Written);
  } catch (const QVUException& e) {
    if (!ipv4Written) throw;
    const __ErrorMessageDTO__ why = e.GetExceptionMessage();
    throw PartlyApplied(L"IPv4", L"IPv6",
                        L"writing the IPv6 entry failed: " + (why.additional.empty() ? why.message : why.additional));
  }
  // A server that did not do the read after the IPv4 write (busy, gone or silent) is told by the
  // call's session as a change made, naming both requests.
  if (read != 0 && ipv4Written && !QVUAPI_ChangeMadeRestUndone(read))
    throw PartlyApplied(L"IPv4", L"IPv6", L"reading the IPv6 entry failed: " + FailureText(read));
  if (read != 0) return ipv4Written ? read : result;
  if (!ipv4Written && ipv6Written)
    throw PartlyApplied(L"IPv6", L"IPv4", L"reading the IPv4 entry failed: " + FailureText(result));
  return result;
}

int ZWOISAdapter::SetIpv6Entry(_iSCSITcpIPConfigDTO_& config, bool& written) {
  KSXCIMParser request;
  const int read = SendPhyPnpIdRequest(request, API_HxapiGetISCSIConfigExInfo, m_pnpId);
  if (read != 0) {
    QVU_Log(L"Falied to Get iSCSI TCP v6 Configuration with Return value" + request.GetAPIRetValue());
    return read;
  }
  QVU_Log(L"iSCSISetTcpIpConfiguration, get XMLHxapiGetISCSIConfigExInfo success.");
  Config current;
  current.IsIPv4 = "0";
  if (request.ProcessGetTCPCmd(current) == 0 && AsksForCurrentIpv6(config, current)) {
    QVU_Log(L"iSCSISetTcpIpConfiguration, the IPv6 settings are unchanged; the IPv6 entry is kept.");
    return 0;
  }
  config.IsIPv4 = "0";
  const int sent = SendConfigEntry(request, config);
  if (sent != 0)
    throw QVUException(LocalizeMessage(static_cast<unsigned long>(sent), L""), kTcpIpConfigFailed, W(config.StaticIpv6),
                       W(config.VlanEnabled), W(config.DHCPEnabledIpv6));
  ThrowIfRefused(request, config, config.StaticIpv6, config.DHCPEnabledIpv6);
  written = true;
  QVU_Log(L"iSCSISetTcpIpV6Configuration, set TCPIP success with IPv6: " + W(config.StaticIpv6) +
          L" ,VLAN is " + W(config.VlanID));
  return 0;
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
