// The iSCSI TCP/IP configuration document (requests 198/199): one interface entry of the port
// read into the TCP/IP record, or a record laid over one entry of the document read before.
// Entry 0 of "IFACES" is the port's IPv4 interface, entry 1 its IPv6 interface; the record's
// IsIPv4 ("1" or "0") selects one.
#include "core/serviceapi/ksx_cim_parser.h"
#include "core/api/qvu_exception.h"
#include "core/serviceapi/ksx_xml_nodes.h"

namespace ksx_tcpip_document {
namespace {

using namespace ksx;
using Config = _iSCSITcpIPConfigDTO_;

const Node FindConfig(const Node& output, const wchar_t* name) {
  const Node first = output.getChildNode(0);
  return Name(first) == name ? first : Node();
}

// Plain copies from an entry's element to a record field.
struct TextField {
  const wchar_t* element;
  std::string Config::*field;
};
const TextField kReadTexts[] = {
    {L"isDHCP", &Config::DHCPEnabled},          {L"IPv4Address", &Config::IPAddress},
    {L"isIPv4", &Config::IsIPv4},               {L"IPv4SubnetMask", &Config::SubnetMask},
    {L"VLAN_ID", &Config::VlanID},              {L"iFaceFileName", &Config::IfaceFileName},
    {L"MTU", &Config::MaxFrameSize},            {L"IPv6Address", &Config::StaticIpv6},
    {L"prefixlen", &Config::StaticPrefixlen},
};

}  // namespace
}  // namespace ksx_tcpip_document

int KSXCIMParser::ProcessGetTCPCmd(_iSCSITcpIPConfigDTO_& record) {
  using namespace ksx_tcpip_document;
  Node output;
  if (!LoadOutput(output)) return QVU_ERR_GENERIC;
  const Node config = FindConfig(output, L"ISCSICfgExInfo_OUTPUT");
  if (config.isEmpty()) return QVU_ERR_GENERIC;
  int result = QVU_ERR_GENERIC;
  ForEachChild(config, [&](const Node& ifaces) {
    if (Name(ifaces) != L"IFACES") return;
    Node entry;
    if (record.IsIPv4 == "1") entry = ifaces.getChildNode(0);
    else if (record.IsIPv4 == "0") entry = ifaces.getChildNode(1);
    if (entry.isEmpty() || Name(entry) != L"IFACE_INFO") return;
    ForEachChild(entry, [&](const Node& child) {
      if (!HasText(child)) return;
      // Compared where the tree holds it: the entry is read for every port and refresh.
      const std::wstring_view name = NameView(child);
      for (const TextField& row : kReadTexts)
        if (name == row.element) record.*row.field = NarrowText(child);
      if (name == L"DefaultGateway") {
        (record.IsIPv4 == "1" ? record.Gateway : record.GatewayIpv6) = NarrowText(child);
      } else if (name == L"IPCategory") {
        // 2 is a static entry; DHCP for anything else.
        record.DHCPEnabled = record.DHCPEnabledIpv6 = Number(child) == 2 ? "0" : "1";
      }
    });
    result = 0;
  });
  return result;
}

int KSXCIMParser::SetiSCSITCPIPXML(_iSCSITcpIPConfigDTO_ record, std::wstring& configText) {
  using namespace ksx_tcpip_document;
  Node output;
  if (!LoadXMLStream(output)) return 0;
  const bool ipv4Entry = record.IsIPv4 != "0";
  const bool hasIpv6 = !record.StaticIpv6.empty();
  ForEachChild(output, [&](const Node& config) {
    if (Name(config) != L"ISCSICfgExInfo_OUTPUT") return;
    ForEachChild(config, [&](const Node& ifaces) {
      if (Name(ifaces) != L"IFACES") return;
      Node entry = ifaces.getChildNode(ipv4Entry ? 0 : 1);
      bool prefixWritten = false;
      ForEachChild(entry, [&](const Node& child) {
        const std::wstring name = Name(child);
        if (name == L"isDHCP") {
          record.DHCPEnabled = record.DHCPEnabled == "Yes" ? "1" : "0";
          SetText(child, record.DHCPEnabled);
        } else if (name == L"VLAN_ID") {
          if (!record.VlanID.empty()) SetText(child, record.VlanID);  // empty: as read
        } else if (name == L"isIPv4") {
          SetText(child, ipv4Entry ? L"1" : L"0");  // the IPv6 entry stays an IPv6 one
        } else if (name == L"IPv4Address") {
          SetText(child, record.DHCPEnabled == "1" ? std::string("0.0.0.0") : record.IPAddress);
        } else if (name == L"IPv4SubnetMask") {
          SetText(child, record.SubnetMask);
        } else if (name == L"DefaultGateway") {
          SetText(child, ipv4Entry ? record.Gateway : record.GatewayIpv6);
        } else if (name == L"MTU") {
          if (!record.MaxFrameSize.empty()) SetText(child, record.MaxFrameSize);  // empty: as read
        } else if (name == L"ModifiedState") {
          SetText(child, L"1");
        } else if (name == L"IPCategory") {
          SetText(child, record.DHCPEnabled == "1" || record.DHCPEnabledIpv6 == "1" ? L"1" : L"2");
        } else if (name == L"IPv6Address") {
          if (hasIpv6) SetText(child, record.StaticIpv6);
        } else if (name == L"prefixlen") {
          if (hasIpv6 && !record.StaticPrefixlen.empty()) SetText(child, record.StaticPrefixlen);
          prefixWritten = true;
        }
      });
      // An entry read without a prefix (an autoconfigured "::" has none) still takes the one the
      // record gives its static address; left out, the address would be stored without it.
      if (!ipv4Entry && !prefixWritten && hasIpv6 && !record.StaticPrefixlen.empty() && !entry.isEmpty())
        SetText(entry.addChild(L"prefixlen"), record.StaticPrefixlen);
    });
    configText = Unindented(config);
  });
  return 0;
}
