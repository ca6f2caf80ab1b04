// -iscsi MAC -getbootconfig and the -iscsi MAC -setbootconfig dialogue. The dialogue starts from
// the settings it displays, so what no prompt asks for keeps its value; it sends nothing unless
// every answer was given.
#include <strings.h>

#include <algorithm>
#include <iostream>
#include <list>
#include <vector>

#include "cli/command_handlers.h"
#include "cli/exit_status.h"
#include "cli/input_checks.h"
#include "cli/operation_call.h"
#include "cli/boot_configuration.h"
#include "src/common/bootblock/iscsi_boot_limits.h"
#include "src/common/text/subnet_mask.h"

namespace qvucli {

namespace boot_configuration {
namespace {

constexpr int32_t kTypeIscsi = 2;
// Asked again after a name longer than the block holds.
constexpr unsigned long kMsgBootNameTooLong = 0x6858;
const std::string kEnabled = "Enabled", kDisabled = "Disabled";

using Boot = _IscsiBootConfiguration_;

void Title(unsigned long id) { AlignedDisplayForString(id, "", ALIGN_TITLE, ""); }

// The display: rows between section titles; 0 stands for an empty line.
struct DisplayRow {
  unsigned long id;
  std::string Boot::*field;  // null: a section title
};
constexpr DisplayRow kDisplay[] = {
    {0x6821, nullptr},
    {0, nullptr},
    {0x6802, &Boot::TCP_DHCP},
    {0x6804, &Boot::CHAP},
    {0x6807, &Boot::LUNRetryCount},
    {0x6847, &Boot::LinkUpDelay},
    {0, nullptr},
    {0x6829, nullptr},
    {0, nullptr},
    {0x6809, &Boot::IPAddress},
    {0x680A, &Boot::SubnetMask},
    {0x680B, &Boot::DefaultGateway},
    {0x680C, &Boot::iSCSIName},
    {0, nullptr},
    {0x6830, nullptr},
    {0, nullptr},
    {0x680F, &Boot::Connect_Primary},
    {0x6810, &Boot::IPAddress_Primary},
    {0x6811, &Boot::Port_Primary},
    {0x6812, &Boot::BootLun_Primary},
    {0x6813, &Boot::iSCSIName_Primary},
    {0, nullptr},
    {0x6838, nullptr},
    {0, nullptr},
    {0x6816, &Boot::Connect_Secondary},
    {0x6817, &Boot::IPAddress_Secondary},
    {0x6818, &Boot::Port_Secondary},
    {0x6819, &Boot::BootLun_Secondary},
    {0x681A, &Boot::iSCSIName_Secondary},
    {0, nullptr},
    {0x684D, nullptr},
    {0, nullptr},
    {0x6849, &Boot::MPIO_Enabled},
    {0x684A, &Boot::Secondary_MAC},  // only with the secondary device enabled
    {0x684B, &Boot::MPIO_Target_Portal},
    {0x684C, &Boot::MPIO_Target_Name},
};

// Reads the port's settings; false (after the failure line) when the core refused.
bool ShowBootConfig(const std::string& portId, Boot& boot) {
  if (!DoOperation(kOpGetIscsiBoot, portId, nullptr, &boot)) {
    std::wcout << L"iSCSI Get Boot Config Failed\n" << std::flush;
    displayErrInfo(status);
    return false;
  }
  AlignedDisplayForString(0x6801, portId, ALIGN_TITLE, "");
  for (const DisplayRow& row : kDisplay) {
    if (row.id == 0) NewLine();
    else if (!row.field) Title(row.id);
    else if (row.field != &Boot::Secondary_MAC || boot.MPIO_Enabled == kEnabled)
      ShowField(row.id, boot.*row.field);
  }
  printFooter();
  return true;
}

// ---- the dialogue ------------------------------------------------------------------------------

enum class Read { kYesNo, kWord, kSecret, kSection };
enum class When { kAlways, kStaticAddress, kChap, kPrimary, kPrimaryChap, kSecondary, kSecondaryChap };

// Each check answers 0 for an answer it takes, else the message that asks again. The bounds are
// the block's domain (bootlayout's iSCSI boot limits), which the core holds every road to.
using bootlayout::IsUnspecifiedAddress;
constexpr unsigned long kMsgNoStaticBootAddress = 0x685D, kMsgConnectedTargetUnspecified = 0x685E;
constexpr unsigned long kMsgBootNotIscsiName = 0x685F, kMsgNoUnicastBootAddress = 0x6860;
constexpr unsigned long kMsgNotIPv4 = 0x7001, kMsgEmptyMask = 0x7020;
unsigned long Within(const std::string& s, const bootlayout::IscsiBootNumber& n, unsigned long reprompt) {
  return isValidValue(s, 0, static_cast<int>(n.highest)) == 0 && !s.empty() ? 0 : reprompt;
}
unsigned long LunRetry(const std::string& s) { return Within(s, bootlayout::kIscsiLunBusyRetryCount, 0x6841); }
unsigned long LinkUpDelay(const std::string& s) { return Within(s, bootlayout::kIscsiLinkUpDelay, 0x684F); }
unsigned long Address(const std::string& s) { return isValidIP(s) != 0 ? 0 : kMsgNotIPv4; }
// A static address of 0.0.0.0 the port takes as DHCP, as -modifytcpip refuses it; one that is no
// unicast address answers nobody (iscsi_boot_limits.h).
unsigned long InitiatorAddress(const std::string& s) {
  if (Address(s)) return Address(s);
  if (IsUnspecifiedAddress(CanonicalIP(s))) return kMsgNoStaticBootAddress;
  return bootlayout::IscsiOwnAddressRefusal(bootlayout::IscsiAddressRole::kInitiator, CanonicalIP(s)).empty()
             ? 0
             : kMsgNoUnicastBootAddress;
}
// A mask of 0.0.0.0 leaves the address without a network, as -modifytcpip refuses it.
unsigned long SubnetMask(const std::string& s) {
  const std::string mask = CanonicalIP(s);
  return !qvu::IsIPv4SubnetMask(mask) ? kMsgNotSubnetMask : IsUnspecifiedAddress(mask) ? kMsgEmptyMask : 0;
}
// A target asked for is connected: it cannot be at 0.0.0.0.
unsigned long TargetAddress(const std::string& s) {
  return Address(s) ? Address(s) : IsUnspecifiedAddress(CanonicalIP(s)) ? kMsgConnectedTargetUnspecified : 0;
}
// The dialogue asks for the port of a connected target only, which cannot be 0.
unsigned long TcpPort(const std::string& s) {
  const bootlayout::IscsiBootPort& port = bootlayout::kIscsiTcpPort;
  return isValidValue(s, static_cast<int>(port.Lowest(true)), static_cast<int>(port.highest)) == 0 && !s.empty() ? 0
                                                                                                                  : 0x6843;
}
unsigned long Lun(const std::string& s) { return Within(s, bootlayout::kIscsiBootLun, 0x6844); }
// A name is an iSCSI name, as the core holds every road to (a mistyped "y" is asked again).
unsigned long Name(const std::string& s) {
  if (s.size() > bootlayout::kIscsiInitiatorName.longest) return kMsgBootNameTooLong;
  return bootlayout::IscsiTextFault(bootlayout::kIscsiInitiatorName, s).empty() ? 0 : kMsgBootNotIscsiName;
}
unsigned long ChapName(const std::string& s) {
  return s.size() <= bootlayout::kIscsiChapId.longest ? 0 : kMsgBootNameTooLong;
}
// With CHAP on, a secret is asked for: none is no answer here.
bool SecretLength(const std::string& s) {
  return !s.empty() && bootlayout::kIscsiChapSecret.Fits(s.size());
}
unsigned long InitiatorSecret(const std::string& s) { return SecretLength(s) ? 0 : 0x6842; }
unsigned long TargetSecret(const std::string& s) { return SecretLength(s) ? 0 : 0x6845; }

struct Prompt {
  When when;
  unsigned long id;  // the prompt, or the section title
  Read read;
  std::string Boot::*field;
  unsigned long (*check)(const std::string&);  // null: any word
};

// The prompts of the block's address bytes, the subnet mask among them.
bool IsAddressPrompt(const Prompt& p) {
  return p.check == Address || p.check == InitiatorAddress || p.check == SubnetMask || p.check == TargetAddress;
}

const Prompt kPrompts[] = {
    {When::kAlways, 0x6822, Read::kYesNo, &Boot::TCP_DHCP, nullptr},
    {When::kAlways, 0x6824, Read::kYesNo, &Boot::CHAP, nullptr},
    {When::kAlways, 0x6827, Read::kWord, &Boot::LUNRetryCount, LunRetry},
    {When::kAlways, 0x684E, Read::kWord, &Boot::LinkUpDelay, LinkUpDelay},
    {When::kAlways, 0x6829, Read::kSection, nullptr, nullptr},
    {When::kStaticAddress, 0x682A, Read::kWord, &Boot::IPAddress, InitiatorAddress},
    {When::kStaticAddress, 0x682B, Read::kWord, &Boot::SubnetMask, SubnetMask},
    {When::kStaticAddress, 0x682C, Read::kWord, &Boot::DefaultGateway, Address},  // 0.0.0.0: no gateway
    {When::kAlways, 0x682D, Read::kWord, &Boot::iSCSIName, Name},
    {When::kChap, 0x682E, Read::kWord, &Boot::InitiatorCHAPName, ChapName},
    {When::kChap, 0x682F, Read::kSecret, &Boot::InitiatorSecret, InitiatorSecret},
    {When::kAlways, 0x6830, Read::kSection, nullptr, nullptr},
    {When::kAlways, 0x6831, Read::kYesNo, &Boot::Connect_Primary, nullptr},
    {When::kPrimary, 0x6832, Read::kWord, &Boot::IPAddress_Primary, TargetAddress},
    {When::kPrimary, 0x6833, Read::kWord, &Boot::Port_Primary, TcpPort},
    {When::kPrimary, 0x6834, Read::kWord, &Boot::BootLun_Primary, Lun},
    {When::kPrimary, 0x6835, Read::kWord, &Boot::iSCSIName_Primary, Name},
    {When::kPrimaryChap, 0x6836, Read::kWord, &Boot::TargetCHAPName_Primary, ChapName},
    {When::kPrimaryChap, 0x6837, Read::kSecret, &Boot::TargetSecret_Primary, TargetSecret},
    {When::kAlways, 0x6838, Read::kSection, nullptr, nullptr},
    {When::kAlways, 0x6839, Read::kYesNo, &Boot::Connect_Secondary, nullptr},
    {When::kSecondary, 0x683A, Read::kWord, &Boot::IPAddress_Secondary, TargetAddress},
    {When::kSecondary, 0x683B, Read::kWord, &Boot::Port_Secondary, TcpPort},
    {When::kSecondary, 0x683C, Read::kWord, &Boot::BootLun_Secondary, Lun},
    {When::kSecondary, 0x683D, Read::kWord, &Boot::iSCSIName_Secondary, Name},
    {When::kSecondaryChap, 0x683E, Read::kWord, &Boot::TargetCHAPName_Secondary, ChapName},
    {When::kSecondaryChap, 0x683F, Read::kSecret, &Boot::TargetSecret_Secondary, TargetSecret},
    {When::kAlways, 0x684D, Read::kSection, nullptr, nullptr},
    {When::kAlways, 0x6851, Read::kYesNo, &Boot::MPIO_Enabled, nullptr},
};

// The two flags asked after the secondary-device search.
const Prompt kDevicePrompts[] = {
    {When::kAlways, 0x6853, Read::kYesNo, &Boot::MPIO_Target_Portal, nullptr},
    {When::kAlways, 0x6854, Read::kYesNo, &Boot::MPIO_Target_Name, nullptr},
};

bool Applies(When when, const Boot& b) {
  const bool chap = b.CHAP == kEnabled, primary = b.Connect_Primary == kEnabled,
             secondary = b.Connect_Secondary == kEnabled;
  switch (when) {
    case When::kAlways: return true;
    case When::kStaticAddress: return b.TCP_DHCP == kDisabled;
    case When::kChap: return chap;
    case When::kPrimary: return primary;
    case When::kPrimaryChap: return primary && chap;
    case When::kSecondary: return secondary;
    case When::kSecondaryChap: return secondary && chap;
  }
  return false;
}

void Ask(const Prompt& p, Boot& boot) {
  if (p.read == Read::kSection) {
    NewLine();
    NewLine();
    Title(p.id);
    NewLine();
    return;
  }
  AlignedDisplayForString(p.id, "", ALIGN_PROMPT, "");
  if (p.read == Read::kYesNo) {
    std::string answer = ReadWord();
    boot.*p.field = checkInput(answer) == 0 ? kEnabled : kDisabled;
    return;
  }
  const auto read = [&] { return p.read == Read::kSecret ? validatePassword() : ReadWord(); };
  std::string answer = read();
  for (unsigned long reprompt; p.check && (reprompt = p.check(answer)) != 0;) {
    AlignedDisplayForString(reprompt, "", ALIGN_PROMPT, "");
    answer = read();
  }
  // An address is kept in its canonical form ("010.1.1.1" is 10.1.1.1), as -modifytcpip keeps it.
  boot.*p.field = IsAddressPrompt(p) ? CanonicalIP(answer) : answer;
}

// Without CHAP the block keeps no CHAP names or secrets.
void ClearChapWhenOff(Boot& boot) {
  if (boot.CHAP == kEnabled) return;
  for (std::string Boot::*field : {&Boot::InitiatorCHAPName, &Boot::InitiatorSecret, &Boot::TargetCHAPName_Primary,
                                   &Boot::TargetSecret_Primary, &Boot::TargetCHAPName_Secondary,
                                   &Boot::TargetSecret_Secondary})
    (boot.*field).clear();
}

bool SameText(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

// Another iSCSI port of the adapter that carries `portId`, the first in port order; empty when
// the adapter has none.
std::string SecondaryDevice(const std::string& portId) {
  const auto getHostName = QVU_CORE_ENTRY(QVUAPI_GetHostName);
  const auto getAdapters = QVU_CORE_ENTRY(QVUAPI_GetDiscoveredAdapters);
  const auto getPorts = QVU_CORE_ENTRY(QVUAPI_GetPortWWNs);
  if (!getHostName || !getAdapters || !getPorts) return {};
  if ((status = getHostName(hostname)) != 0) return {};
  std::list<_QVUAdaptersDTO_> adapters;
  // Only the iSCSI ports are looked at: a list without FCoE ports serves.
  if ((status = getAdapters(adapters)) != 0 && status != QVUAPI_NO_FCOE_PORTS) return {};
  for (const _QVUAdaptersDTO_& adapter : adapters) {
    std::vector<std::string> iscsiPorts;
    bool ours = false;
    for (const std::string& portName : adapter.PortNames) {
      std::list<_PortWWNDTO_> ports;
      if ((status = getPorts(adapter.Name, portName, ports)) != 0) continue;
      for (const _PortWWNDTO_& port : ports) {
        if (port.Type != kTypeIscsi) continue;
        if (SameText(port.portWWN, portId)) ours = true;
        else iscsiPorts.push_back(port.portWWN);
      }
    }
    if (!ours) continue;
    if (iscsiPorts.empty()) return {};
    // The boot record writes MAC addresses with dashes, as operation 20 reports them.
    std::string mac = iscsiPorts.front();
    std::replace(mac.begin(), mac.end(), ':', '-');
    return mac;
  }
  return {};
}

int GetPartitionState(const std::string& portId) {
  CNA_FLEX_MODE mode = CNA_FLEX_MODE_UNKNOWN;
  if (const auto getState = QVU_CORE_ENTRY(QVUAPI_GetPartitionState)) getState(portId, mode);
  return mode;
}

}  // namespace
}  // namespace boot_configuration

bool SingleFunctionMode(const std::string& portId) {
  using namespace boot_configuration;
  const int mode = GetPartitionState(portId);
  if (mode == CNA_FLEX_MODE_SINGLE_FUNCTION) return true;
  NewLine();
  AlignedDisplayForString(mode == CNA_FLEX_MODE_MULTI_FUNCTION ? 0x5713 : 0x5714, "", ALIGN_SECTION, "");
  return false;
}

bool RefusedBeforeAsking(uint32_t portHeld) {
  if (portHeld == 0) return false;
  NewLine();
  AlignedDisplayForString(portHeld, "", ALIGN_SECTION, "");
  return true;
}

int IscsiGetBootConfig(const CommandContext& context) {
  using namespace boot_configuration;
  Boot boot;
  return ShowBootConfig(context.portId, boot) ? kExitSuccess : kExitCommandFailed;
}

int IscsiSetBootConfig(const CommandContext& context) {
  using namespace boot_configuration;
  if (!SingleFunctionMode(context.portId)) return kExitCommandFailed;
  NewLine();
  ShowField(0x6820, "");
  NewLine();
  Boot boot;
  // The answers change the settings read here; without them there is nothing to start from.
  if (!ShowBootConfig(context.portId, boot)) return kExitCommandFailed;
  if (RefusedBeforeAsking(boot.PortHeld)) return kExitCommandFailed;
  // The dialogue takes IPv4 addresses; a block in IPv6 mode keeps its own, so they are not asked.
  const bool keepAddresses = boot.IPAddress == kIscsiBootAddressNotAvailable;
  if (keepAddresses) {
    NewLine();
    AlignedDisplayForString(0x6857, "", ALIGN_SECTION, "");
  }
  NewLine();
  Title(0x6821);
  NewLine();
  for (const Prompt& p : kPrompts)
    if (Applies(p.when, boot) && !(keepAddresses && IsAddressPrompt(p))) Ask(p, boot);
  if (boot.MPIO_Enabled == kEnabled) {
    boot.Secondary_MAC = SecondaryDevice(context.portId);
    if (!boot.Secondary_MAC.empty()) {
      NewLine();
      ShowField(0x6855, boot.Secondary_MAC);
    } else {
      ShowField(0x6856, "");
      boot.MPIO_Enabled = kDisabled;
    }
  }
  for (const Prompt& p : kDevicePrompts) Ask(p, boot);
  ClearChapWhenOff(boot);
  return Perform(kOpSetIscsiBoot, context.portId, &boot, 0x6840);
}

}  // namespace qvucli
