// Boot configuration of an offload-iSCSI port: the NVRAM boot block read with request 148 and
// written back, whole, with request 149 after the record was laid over a fresh read.
#include "core/iscsi/iscsi_input_checks.h"
#include "core/serviceapi/cim_session.h"
#include "core/serviceapi/ksx_cim_parser.h"
#include "core/serviceapi/provider_answers.h"
#include "core/identity/phy_pnp_request.h"
#include "core/api/qvu_convert.h"
#include "core/api/qvu_exception.h"
#include "core/api/qvu_log.h"
#include "core/iscsi/zw_ois_adapter.h"
#include "src/common/bootblock/iscsi_boot_limits.h"
#include "src/common/text/subnet_mask.h"

#include <cstdlib>
#include <string>

namespace {

using Boot = _IscsiBootConfiguration_;

// An address left empty or as read from a block in IPv6 mode ("N/A") keeps the block's bytes.
bool KeepsTheAddress(const std::string& address) {
  return address.empty() || address == kIscsiBootAddressNotAvailable;
}

// The value as the detail and the log show it: control characters as \xNN, never raw.
std::wstring Shown(const std::string& value) {
  std::string text;
  for (unsigned char c : value) {
    if (c >= 0x20 && c != 0x7F) {
      text += static_cast<char>(c);
      continue;
    }
    static const char kHex[] = "0123456789ABCDEF";
    text += std::string("\\x") + kHex[c >> 4] + kHex[c & 15];
  }
  return L"\"" + QVU_ConvertToWstring(text) + L"\"";
}

// Refuses the record, naming the setting and why, with nothing sent: a value the block cannot
// hold would be cut into another one by the provider. A secret is named by its length alone.
[[noreturn]] void Refuse(const wchar_t* setting, const std::string& value, const std::wstring& why,
                         bool secret = false) {
  const std::wstring shown = secret ? std::to_wstring(value.size()) + L" characters" : Shown(value);
  throw QVUException(std::wstring(setting) + L": " + why, QVU_ERR_ISCSI_BOOT_SETTING, setting, shown);
}

struct Setting {
  std::string Boot::*field;
  const wchar_t* name;
};

// The block's numbers: the ranges the boot code takes (bootlayout's iSCSI boot limits), and the
// whole two-byte fields of TCP ports and boot LUNs. `field` is the largest number the field
// itself holds.
struct NumberSetting {
  Setting setting;
  const bootlayout::IscsiBootNumber& limit;
  unsigned field;
};
constexpr NumberSetting kNumbers[] = {
    {{&Boot::LUNRetryCount, L"LUN busy retry count"}, bootlayout::kIscsiLunBusyRetryCount, 255},
    {{&Boot::LinkUpDelay, L"Link-up delay"}, bootlayout::kIscsiLinkUpDelay, 255},
    {{&Boot::BootLun_Primary, L"Primary target boot LUN"}, bootlayout::kIscsiBootLun, 65535},
    {{&Boot::BootLun_Secondary, L"Secondary target boot LUN"}, bootlayout::kIscsiBootLun, 65535},
};

// The targets' TCP ports, by the connect flag of their target.
struct PortSetting {
  Setting setting;
  std::string Boot::*connect;
};
constexpr PortSetting kPorts[] = {
    {{&Boot::Port_Primary, L"Primary target TCP port"}, &Boot::Connect_Primary},
    {{&Boot::Port_Secondary, L"Secondary target TCP port"}, &Boot::Connect_Secondary},
};

// Texts and what the block keeps of them.
struct TextSetting {
  Setting setting;
  const bootlayout::IscsiBootText& limit;
};
constexpr TextSetting kTexts[] = {
    {{&Boot::DHCPVendorID, L"DHCP vendor ID"}, bootlayout::kIscsiDhcpVendorId},
    {{&Boot::iSCSIName, L"Initiator iSCSI name"}, bootlayout::kIscsiInitiatorName},
    {{&Boot::InitiatorCHAPName, L"Initiator CHAP name"}, bootlayout::kIscsiChapId},
    {{&Boot::iSCSIName_Primary, L"Primary target iSCSI name"}, bootlayout::kIscsiTargetName},
    {{&Boot::TargetCHAPName_Primary, L"Primary target CHAP name"}, bootlayout::kIscsiChapId},
    {{&Boot::iSCSIName_Secondary, L"Secondary target iSCSI name"}, bootlayout::kIscsiTargetName},
    {{&Boot::TargetCHAPName_Secondary, L"Secondary target CHAP name"}, bootlayout::kIscsiChapId},
};
// The CHAP secrets: empty (none) or as long as CHAP takes.
constexpr Setting kSecrets[] = {
    {&Boot::InitiatorSecret, L"Initiator CHAP secret"},
    {&Boot::TargetSecret_Primary, L"Primary target CHAP secret"},
    {&Boot::TargetSecret_Secondary, L"Secondary target CHAP secret"},
};

// Every address of the record, the initiator's and the two targets'.
constexpr Setting kAddresses[] = {
    {&Boot::IPAddress, L"Initiator IP address"},           {&Boot::SubnetMask, L"Subnet mask"},
    {&Boot::DefaultGateway, L"Default gateway"},           {&Boot::IPAddress_Primary, L"Primary target IP address"},
    {&Boot::IPAddress_Secondary, L"Secondary target IP address"},
};

constexpr Setting kFlags[] = {
    {&Boot::TCP_DHCP, L"TCP/IP parameters via DHCP"},  {&Boot::ISCSI_DHCP, L"iSCSI parameters via DHCP"},
    {&Boot::CHAP, L"CHAP authentication"},             {&Boot::Connect_Primary, L"Connect to the primary target"},
    {&Boot::Connect_Secondary, L"Connect to the secondary target"}, {&Boot::MPIO_Enabled, L"Secondary device"},
    {&Boot::MPIO_Target_Portal, L"Target portal of the secondary device"},
    {&Boot::MPIO_Target_Name, L"Target name of the secondary device"},
};

std::wstring Wide(const std::string& text) { return QVU_ConvertToWstring(text); }

// What any block's fields can hold of the record: control characters nowhere, numbers within
// their fields, texts within the larger layout's fields, secrets within theirs, IPv4 addresses,
// and the secondary device's MAC. What the boot code takes within that (CheckWithinTheDomain)
// waits for the block as it is, since a value the record leaves as the block holds it is never
// refused for what an older release or another program stored.
void CheckFitsTheBlock(const Boot& b) {
  using namespace iscsicheck;
  for (const Setting& flag : kFlags)
    if (HasControlCharacters(b.*flag.field)) Refuse(flag.name, b.*flag.field, L"the value holds control characters");
  if (HasControlCharacters(b.Secondary_MAC))
    Refuse(L"Secondary device MAC address", b.Secondary_MAC, L"the value holds control characters");
  for (const NumberSetting& n : kNumbers) {
    const std::string& value = b.*n.setting.field;
    if (HasControlCharacters(value) || (!value.empty() && !IsDecimalInRange(value, 0, n.field)))
      Refuse(n.setting.name, value, Wide(bootlayout::IscsiNumberRefusal(n.limit, "")));  // the detail shows it
  }
  for (const PortSetting& p : kPorts) {
    const std::string& value = b.*p.setting.field;
    if (HasControlCharacters(value) || (!value.empty() && !IsDecimalInRange(value, 0, bootlayout::kIscsiTcpPort.highest)))
      Refuse(p.setting.name, value, Wide(bootlayout::IscsiPortRefusal(false, "")));
  }
  for (const TextSetting& t : kTexts) {
    const std::string& value = b.*t.setting.field;
    if (HasControlCharacters(value)) Refuse(t.setting.name, value, L"the value holds control characters");
    if (value.size() > t.limit.longest)
      Refuse(t.setting.name, value, Wide(bootlayout::IscsiTextRefusal(t.limit.longest, value.size())));
  }
  for (const Setting& s : kSecrets) {
    const std::string& value = b.*s.field;
    if (HasControlCharacters(value)) Refuse(s.name, value, L"the value holds control characters", true);
    if (value.size() > bootlayout::kIscsiChapSecret.longest)
      Refuse(s.name, value, Wide(bootlayout::IscsiSecretRefusal(bootlayout::kIscsiChapSecret, value.size())), true);
  }
  for (const Setting& a : kAddresses) {
    const std::string& value = b.*a.field;
    if (KeepsTheAddress(value)) continue;
    if (HasControlCharacters(value) || !IsDottedIPv4(value))
      Refuse(a.name, value, L"give four decimal numbers from 0 to 255 joined by dots, without leading zeros");
  }
  if (b.MPIO_Enabled == "Enabled" && !IsDashedMac(b.Secondary_MAC))
    Refuse(L"Secondary device MAC address", b.Secondary_MAC,
           L"give six two-digit hexadecimal bytes joined by dashes");
}

bool Enabled(const std::string& flag) { return flag == "Enabled"; }

// What the boot code takes of what the record gives anew (`current`: the block as it is now): the
// numbers' ranges, iSCSI names, secrets of a length CHAP takes, and a subnet mask whose one bits run from the
// left (also a kept one once DHCP no longer assigns it). A value the record leaves as the block
// holds it is written back as it is.
void CheckWithinTheDomain(const Boot& b, const Boot& current) {
  using iscsicheck::IsDecimalInRange;
  const auto number = [](const std::string& text) { return std::strtoul(text.c_str(), nullptr, 10); };
  for (const NumberSetting& n : kNumbers) {
    const std::string& value = b.*n.setting.field;
    if (value.empty() || number(value) == number(current.*n.setting.field)) continue;
    if (!IsDecimalInRange(value, 0, n.limit.highest))
      Refuse(n.setting.name, value, Wide(bootlayout::IscsiNumberRefusal(n.limit, "")));
  }
  // A name given anew is an iSCSI name, or none (iscsi_boot_limits.h).
  for (const TextSetting& t : kTexts) {
    const std::string& value = b.*t.setting.field;
    if (value == current.*t.setting.field) continue;
    if (const std::string why = bootlayout::IscsiTextFault(t.limit, value); !why.empty())
      Refuse(t.setting.name, value, Wide(why));
  }
  for (const Setting& s : kSecrets) {
    const std::string& value = b.*s.field;
    if (value != current.*s.field && !bootlayout::kIscsiChapSecret.Fits(value.size()))
      Refuse(s.name, value, Wide(bootlayout::IscsiSecretRefusal(bootlayout::kIscsiChapSecret, value.size())), true);
  }
  const bool dhcpOff = !Enabled(b.TCP_DHCP) && Enabled(current.TCP_DHCP);
  const std::string& mask = KeepsTheAddress(b.SubnetMask) ? current.SubnetMask : b.SubnetMask;
  if ((dhcpOff || mask != current.SubnetMask) && !KeepsTheAddress(mask) && !qvu::IsIPv4SubnetMask(mask))
    Refuse(L"Subnet mask", mask, L"the one bits of a subnet mask run contiguous from the left");
}

// What the record asks of the block as it is now: a CHAP name within the held layout's field, and
// no unspecified address where its role needs one (a static initiator's address and mask, a
// connected target's address), and a static initiator's address that is the port's own (unicast). An address the record leaves to the block is held to that only
// when the record gives it a new meaning (DHCP turned off, a target connected now).
void CheckFitsTheHeldBlock(const Boot& b, const Boot& current, bool smallLayout) {
  for (const TextSetting& t : kTexts) {
    const std::string& value = b.*t.setting.field;
    const std::size_t longest = t.limit.Longest(smallLayout);
    if (value.size() > longest) Refuse(t.setting.name, value, Wide(bootlayout::IscsiTextRefusal(longest, value.size())));
  }
  using bootlayout::IscsiAddressRole;
  const struct {
    const Setting& address;
    IscsiAddressRole role;
    bool applies, anew;  // the role holds now; it did not before
  } roles[] = {
      {kAddresses[0], IscsiAddressRole::kInitiator, !Enabled(b.TCP_DHCP), Enabled(current.TCP_DHCP)},
      {kAddresses[1], IscsiAddressRole::kSubnetMask, !Enabled(b.TCP_DHCP), Enabled(current.TCP_DHCP)},
      {kAddresses[3], IscsiAddressRole::kConnectedTarget, Enabled(b.Connect_Primary), !Enabled(current.Connect_Primary)},
      {kAddresses[4], IscsiAddressRole::kConnectedTarget, Enabled(b.Connect_Secondary), !Enabled(current.Connect_Secondary)},
  };
  for (const auto& r : roles) {
    if (!r.applies) continue;
    const std::string& given = b.*r.address.field;
    const bool kept = KeepsTheAddress(given);
    const std::string& value = kept ? current.*r.address.field : given;
    if (!kept || r.anew) {
      if (bootlayout::IsUnspecifiedAddress(value))
        Refuse(r.address.name, value, Wide(bootlayout::IscsiUnspecifiedRefusal(r.role, value)));
      if (const std::string why = bootlayout::IscsiOwnAddressRefusal(r.role, value); !why.empty())
        Refuse(r.address.name, value, Wide(why));
    }
  }
  // A connected target's port, when the record gives it anew (an empty one keeps the block's) or
  // connects the target now; a port the block holds and the record leaves alone is not refused.
  for (const PortSetting& p : kPorts) {
    if (!Enabled(b.*p.connect)) continue;
    const std::string& given = b.*p.setting.field;
    const std::string& value = given.empty() ? current.*p.setting.field : given;
    const auto number = [](const std::string& text) { return std::strtoul(text.c_str(), nullptr, 10); };
    const bool anew = (!given.empty() && number(given) != number(current.*p.setting.field)) ||
                      !Enabled(current.*p.connect);
    if (anew && !bootlayout::kIscsiTcpPort.Fits(true, number(value)))
      Refuse(p.setting.name, value, Wide(bootlayout::IscsiPortRefusal(true, "")));
  }
}

}  // namespace

int ZWOISAdapter::iSCSIGetBootConfig(void*, _IscsiBootConfiguration_* boot) {
  KSXCIMParser request;
  const int sent = SendPhyPnpIdRequest(request, API_HxapiGetIscsiCfg, m_pnpId);
  if (sent != 0 || !boot) return sent != 0 ? sent : static_cast<int>(QVU_ERR_GENERIC);
  const int read = request.ProcessXMLGetiSCSIBootCmd(*boot);
  boot->PortHeld = HoldersRefusal(request.GetResponseXML());
  return read;
}

int ZWOISAdapter::iSCSISetBootConfig(_IscsiBootConfiguration_* boot, void*) {
  if (!boot) throw QVUException(L"No boot configuration was given; nothing was changed.", QVU_ERR_GENERIC);
  CheckFitsTheBlock(*boot);
  KSXCIMParser request;
  const int read = SendPhyPnpIdRequest(request, API_HxapiGetIscsiCfg, m_pnpId);
  if (read != 0) {
    QVU_Log(L"Falied to get iSCSI boot configuration with HXAPI return value - " + request.GetAPIRetValue());
    return read;
  }
  // The record carries IPv4 addresses only: a block in IPv6 mode takes every other field and
  // keeps its own addresses, and an IPv4 address given for it is refused rather than written
  // over the head of an IPv6 one.
  Boot current;
  bool smallLayout = false;
  if (request.ProcessXMLGetiSCSIBootCmd(current, &smallLayout) != 0) return QVU_ERR_GENERIC;
  if (current.IPAddress == kIscsiBootAddressNotAvailable)
    for (const Setting& address : kAddresses)
      if (!KeepsTheAddress(boot->*address.field))
        throw QVUException(L"The iSCSI boot block of this port is in IPv6 mode and keeps its addresses; "
                           L"IPv4 addresses cannot be written to it. Nothing was changed.",
                           QVU_ERR_GENERIC);
  CheckWithinTheDomain(*boot, current);
  CheckFitsTheHeldBlock(*boot, current, smallLayout);
  std::wstring block;
  request.SetiSCSIBootXML(*boot, block);
  request.ClearAllProperties();
  request.SetNumber(API_HxapiSetIscsiCfg);
  request.SetRequestXML(request.BuildRequestDocument({{L"PhyPnpId", m_pnpId}}, block));
  const int written = request.ExecKSXServiceAPI();
  // The secondary device is a function of another port of the host, which only the provider's
  // model knows: its refusal names it, and it is told as every other boot setting is.
  if (const std::wstring why = written != 0 ? RefusedSettingWhy(CimProviderRefusal(), L"SecondaryDevice") : L"";
      !why.empty())
    Refuse(L"Secondary device MAC address", boot->Secondary_MAC, why);
  if (written != 0) {
    QVU_Log(L"Falied to set iSCSI boot configuration with HXAPI return value - " + request.GetAPIRetValue());
    return written;
  }
  return 0;
}
