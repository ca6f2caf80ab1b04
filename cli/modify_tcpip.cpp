// -iscsi MAC -modifytcpip -dhcp VLAN | -static VLAN IP MASK GATEWAY. Only the DHCP state, the IPv4
// values and the VLAN come from the words; the frame size, the VLAN priority and the IPv6 values
// go back as the port reports them.
#include "cli/command_handlers.h"
#include "cli/exit_status.h"
#include "cli/input_checks.h"
#include "cli/operation_call.h"
#include "src/common/tcpip/tcpip_limits.h"
#include "src/common/text/subnet_mask.h"

namespace qvucli {

namespace modify_tcpip {
namespace {

constexpr int kVlanWord = 5, kAddressWord = 6, kMaskWord = 7, kGatewayWord = 8;
constexpr unsigned long kMsgNoStaticAddress = 0x701E, kMsgEmptyMask = 0x7020;

// The VLAN word as a VLAN id that tags a VLAN, in plain decimal; empty when refused. The command
// always puts the port on the VLAN.
std::string VlanId(const CommandContext& context) {
  const std::string word = context.argv[kVlanWord];
  constexpr tcpiplimits::Number kVlan = tcpiplimits::kTaggedVlanId;
  if (word.empty() || isValidValue(word, static_cast<int>(kVlan.lowest), static_cast<int>(kVlan.highest)) != 0)
    return {};
  return std::to_string(std::stol(word));
}

// Sends the configuration built on what the port reports now.
int Send(const CommandContext& context, _iSCSITcpIPConfigDTO_ config) {
  _iSCSIPortInformationDTO_ port;
  if (!DoOperation(kOpIscsiPortInfo, context.portId, nullptr, &port)) {
    ShowFailure(0x6502);
    return kExitCommandFailed;
  }
  config.VlanEnabled = "Yes";
  config.VlanPriority = port.VlanPriority;
  config.MaxFrameSize = port.MaxFrameSize;
  config.DHCPEnabledIpv6 = port.DHCPEnabledIpv6;
  config.StaticIpv6 = port.StaticIpv6;
  config.StaticPrefixlen = port.StaticPrefixlen;
  config.GatewayIpv6 = port.GatewayIpv6;
  if (!DoOperation(kOpSetTcpIp, context.portId, &config, nullptr)) {
    // Made, with a later request turned away: the settings were written, and the rest is told.
    // Applied in part: the error says which part.
    if (QVUAPI_ChangeMadeRestUndone(status)) {
      ShowMessage(0x6501);
      displayErrInfo(status);
    } else if (status == QVUAPI_TCPIP_PARTLY_APPLIED) {
      displayErrInfo(status);
    } else {
      ShowFailure(0x6502);
    }
    return kExitCommandFailed;
  }
  ShowMessage(0x6501);
  return kExitSuccess;
}

}  // namespace
}  // namespace modify_tcpip

int ModifyTcpIpDhcp(const CommandContext& context) {
  using namespace modify_tcpip;
  _iSCSITcpIPConfigDTO_ config;
  config.VlanID = VlanId(context);
  if (config.VlanID.empty()) {
    ShowMessage(0x700D);
    return kExitRefusedWord;
  }
  config.DHCPEnabled = "Yes";
  return Send(context, config);
}

int ModifyTcpIpStatic(const CommandContext& context) {
  using namespace modify_tcpip;
  _iSCSITcpIPConfigDTO_ config;
  config.DHCPEnabled = "No";
  const struct {
    int word;
    std::string* field;
    unsigned long refused;
  } checks[] = {{kAddressWord, &config.IPAddress, 0x7001}, {kVlanWord, &config.VlanID, 0x700D},
                {kMaskWord, &config.SubnetMask, 0x700E}, {kGatewayWord, &config.Gateway, 0x700F}};
  // The address first: with a bad address and a bad VLAN only the address is reported.
  for (const auto& check : checks) {
    *check.field = check.word == kVlanWord ? VlanId(context) : CanonicalIP(context.argv[check.word]);
    if (check.field->empty()) {
      ShowMessage(check.refused);
      return kExitRefusedWord;
    }
  }
  if (!qvu::IsIPv4SubnetMask(config.SubnetMask)) {
    ShowMessage(kMsgNotSubnetMask);
    return kExitRefusedWord;
  }
  // The port takes an address of 0.0.0.0 as "use DHCP", and keeps an address without a network
  // under a mask of 0.0.0.0: neither is the static configuration asked for (the TCP/IP domain).
  if (!tcpiplimits::StaticAddressFault(config.IPAddress).empty()) {
    ShowMessage(kMsgNoStaticAddress);
    return kExitRefusedWord;
  }
  if (!tcpiplimits::SubnetMaskFault(config.SubnetMask).empty()) {
    ShowMessage(kMsgEmptyMask);
    return kExitRefusedWord;
  }
  return Send(context, config);
}

}  // namespace qvucli
