#include "cli/settings_import.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <set>
#include <vector>

#include "cli/iscsi_name_case.h"
#include "core/include/qvu_operations.h"
#include "core/include/qvuapi.h"

namespace qvucli {

namespace {

constexpr unsigned long kMsgBadFirstElement = 0x6903, kMsgNoPortIds = 0x6904, kMsgNoAdapters = 0x6905,
                        kMsgAlreadyLoggedIn = 0x690B, kMsgNoSuchAdapter = 0x690D, kMsgNoSuchPort = 0x690E,
                        kMsgAppliedPorts = 0x690F, kMsgOnlyInitiatorApplied = 0x6910,
                        kMsgNoIscsiFunction = 0x6911, kMsgRefusedBlocks = 0x6912, kMsgInitiatorNameOnly = 0x6913;
// The login's answer when the port is already logged in to the target through that portal.
constexpr int32_t kLoginSessionExists = 0x900E;
constexpr std::size_t kMaxSettingsBytes = 16 << 20;
constexpr int32_t kIscsiPortType = 2;  // _PortWWNDTO_::Type of an iSCSI function

// Setting elements: name and field, per record type.
template <class Record>
struct Setting {
  const wchar_t* name;
  std::string Record::*field;
};

constexpr Setting<_iScsiLogin_> kLoginSettings[] = {
    {L"Multipath", &_iScsiLogin_::Multipath},
    {L"Header_Digest", &_iScsiLogin_::HeaderDigest},
    {L"Data_Digest", &_iScsiLogin_::DataDigest},
    {L"Auth_Method", &_iScsiLogin_::AuthMethod},
    {L"Target_CHAPName", &_iScsiLogin_::TargetCHAPName},
    {L"Target_Secret", &_iScsiLogin_::TargetSecret},
    {L"Initiator_CHAPName", &_iScsiLogin_::InitiatorCHAPName},
    {L"Initiator_Secret", &_iScsiLogin_::InitiatorSecret},
};
// The initiator block sets the host's initiator name and nothing else: the host keeps no alias
// and no login options of its own (each login carries its own), so the block's other settings
// are named as not applied rather than sent to be dropped.
constexpr Setting<_iScsiInitiatorLogin_> kInitiatorSettings[] = {
    {L"Initiator_Name", &_iScsiInitiatorLogin_::InitiatoriScsiName},
};
constexpr const wchar_t* kInitiatorAlias = L"Initiator_Alias";
using TcpIp = _iSCSITcpIPConfigDTO_;
constexpr Setting<TcpIp> kTcpIpSettings[] = {
    {L"Dhcp_Enabled", &TcpIp::DHCPEnabled},       {L"IP_Address", &TcpIp::IPAddress},
    {L"Subnet_Mask", &TcpIp::SubnetMask},         {L"Default_Gateway", &TcpIp::Gateway},
    {L"Vlan_Enabled", &TcpIp::VlanEnabled},       {L"Vlan_Id", &TcpIp::VlanID},
    {L"Vlan_Priority", &TcpIp::VlanPriority},     {L"Max_Frame_Size", &TcpIp::MaxFrameSize},
    {L"Dhcp_Enabled_IPv6", &TcpIp::DHCPEnabledIpv6}, {L"Static_IPv6", &TcpIp::StaticIpv6},
    {L"Static_Prefixlen", &TcpIp::StaticPrefixlen}, {L"Gateway_IPv6", &TcpIp::GatewayIpv6},
};
using Portal = _IscsiTargetPortalLogin_;
constexpr Setting<Portal> kPortalSettings[] = {
    {L"IP_Address", &Portal::IPAddress},
    {L"Port_Number", &Portal::PortNumber},
};
using Login = _IscsiTargetLogin_;
constexpr Setting<Login> kTargetSettings[] = {
    {L"Target_Name", &Login::TargetName},          {L"Target_Alias", &Login::TargetAlias},
    {L"Portal_IP", &Login::PortalIPAddress},       {L"Portal_PortNumber", &Login::PortalPortNumber},
    {L"Immediate_Data", &Login::ImmediateData},
};

bool SameName(const wchar_t* a, const wchar_t* b) { return a && b && std::wcscmp(a, b) == 0; }

std::vector<XMLNode> Children(const XMLNode& node) {
  std::vector<XMLNode> out;
  for (int i = 0, n = node.nChildNode(); i < n; ++i) out.push_back(node.getChildNode(i));
  return out;
}

// The narrow form of a wide value under the locale; nullopt when it has none.
std::optional<std::string> Narrow(const wchar_t* text) {
  const std::size_t n = std::wcstombs(nullptr, text, 0);
  if (n == static_cast<std::size_t>(-1)) return std::nullopt;
  std::string out(n, '\0');
  std::wcstombs(out.data(), text, n + 1);
  return out;
}

// The "value" attribute of a setting element; a missing or unconvertible one changes nothing.
template <class Record, std::size_t N>
bool Fill(const Setting<Record> (&table)[N], const XMLNode& element, Record& record) {
  for (const Setting<Record>& s : table) {
    if (!SameName(element.getName(), s.name)) continue;
    if (const wchar_t* value = element.getAttribute(L"value"))
      if (auto narrow = Narrow(value)) record.*s.field = *narrow;
    return true;
  }
  return false;
}

// Every setting element of a block, in document order, into a record with login options.
template <class Record, std::size_t N>
void FillBlock(const Setting<Record> (&table)[N], const XMLNode& block, Record& record, _iScsiLogin_& login) {
  for (const XMLNode& element : Children(block))
    if (!Fill(table, element, record)) Fill(kLoginSettings, element, login);
}

std::optional<std::string> FirstAttribute(const XMLNode& element) {
  if (element.nAttribute() == 0 || !element.getAttributeValue(0)) return std::nullopt;
  return Narrow(element.getAttributeValue(0));
}

// An element as the file writes it, for a message: its name and first attribute
// (`Adapter slot="9"`).
std::string Described(const XMLNode& element) {
  std::string out = element.getName() ? Narrow(element.getName()).value_or("?") : "?";
  if (element.nAttribute() > 0 && element.getAttributeName(0))
    out += " " + Narrow(element.getAttributeName(0)).value_or("?") + "=\"" + FirstAttribute(element).value_or("") +
           "\"";
  return out;
}

// The last "value" a block gives the setting `name`, as written; empty when it gives none.
std::string ValueOf(const XMLNode& block, const wchar_t* name) {
  std::string value;
  for (const XMLNode& element : Children(block))
    if (SameName(element.getName(), name))
      if (const wchar_t* v = element.getAttribute(L"value")) value = Narrow(v).value_or("?");
  return value;
}

// A block of a port element, for the summary: its kind and the settings that tell it apart from
// the port's other blocks of that kind (`Target_Login (T at 192.168.50.10:3260)`).
std::string BlockName(const XMLNode& block) {
  const auto named = [&](const std::string& key) {
    return key.empty() ? Described(block) : Described(block) + " (" + key + ")";
  };
  const auto portal = [&](const wchar_t* address, const wchar_t* port) {
    const std::string number = ValueOf(block, port);
    return ValueOf(block, address) + (number.empty() ? "" : ":" + number);
  };
  // Two logins through one portal differ by their authentication, when one has CHAP.
  const std::string auth = ValueOf(block, L"Auth_Method");
  const std::string chap = auth.empty() || auth == "None" ? "" : ", " + auth;
  if (SameName(block.getName(), L"Target_Login"))
    return named(ValueOf(block, L"Target_Name") + " at " + portal(L"Portal_IP", L"Portal_PortNumber") + chap);
  if (SameName(block.getName(), L"Portal_Login")) {
    const std::string where = portal(L"IP_Address", L"Port_Number");
    return named(where.empty() ? "" : where + chap);
  }
  if (SameName(block.getName(), L"TCP_IP_Setting")) {
    const std::string address = ValueOf(block, L"IP_Address"), dhcp = ValueOf(block, L"Dhcp_Enabled");
    return named(!address.empty() ? "IP_Address " + address : dhcp.empty() ? "" : "Dhcp_Enabled " + dhcp);
  }
  return Described(block);
}

// The initiator block's settings that are not applied (named, never their values).
std::string NotApplied(const XMLNode& initiator) {
  std::string names;
  for (const XMLNode& element : Children(initiator)) {
    const wchar_t* name = element.getName();
    bool login = SameName(name, kInitiatorAlias);
    for (const Setting<_iScsiLogin_>& s : kLoginSettings) login = login || SameName(name, s.name);
    if (!login || !element.getAttribute(L"value")) continue;
    const std::string narrow = Narrow(name).value_or("?");
    if (names.find(narrow) == std::string::npos) names += (names.empty() ? "" : ", ") + narrow;
  }
  return names;
}

// What became of one block of a port element.
enum class Block { kNothingAsked, kApplied, kRefused };

class Importer {
 public:
  explicit Importer(ImportTarget& target) : target_(target) {}

  // Calls the operation; a failure that `answered` does not take care of is shown and fails the
  // import. Whether the operation went (or `answered` took its answer): a change made whose later
  // request was turned away went, as did TCP/IP settings applied in part, and what was not done
  // is shown.
  bool Apply(unsigned long operation, const std::string& portId, void* record,
             const std::function<bool(int32_t)>& answered = nullptr) {
    const std::optional<int32_t> result = target_.Operation(operation, portId, record);
    if (!result) {
      outcome.failed = true;
      return false;
    }
    if (*result != 0 && !(answered && answered(*result))) {
      outcome.failed = true;
      target_.ErrorDetails(*result);
      return QVUAPI_ChangeMadeRestUndone(*result) || *result == QVUAPI_TCPIP_PARTLY_APPLIED;
    }
    return true;
  }

  Block ApplyBlock(const XMLNode& block, const std::string& portId) {
    const wchar_t* name = block.getName();
    const auto told = [](bool went) { return went ? Block::kApplied : Block::kRefused; };
    if (SameName(name, L"TCP_IP_Setting")) {
      TcpIp record;
      for (const XMLNode& element : Children(block)) Fill(kTcpIpSettings, element, record);
      const bool went = Apply(kOpSetTcpIp, portId, &record);
      target_.Pause();
      return told(went);
    }
    if (SameName(name, L"Portal_Login")) {
      Portal record;
      FillBlock(kPortalSettings, block, record, record.Login);
      return told(Apply(kOpAddPortal, portId, &record));
    }
    if (SameName(name, L"Target_Login")) {
      Login record;
      std::string loginStatus;
      for (const XMLNode& element : Children(block)) {
        if (SameName(element.getName(), L"Status")) {
          if (const wchar_t* value = element.getAttribute(L"value"))
            if (auto narrow = Narrow(value)) loginStatus = *narrow;
        } else if (!Fill(kTargetSettings, element, record)) {
          Fill(kLoginSettings, element, record.Login);
        }
      }
      if (loginStatus != "Connected") return Block::kNothingAsked;
      record.TargetName = target_.TargetName(portId, record.TargetName);
      const auto first = record.PortalPortNumber.find_first_not_of(' ');
      record.PortalPortNumber = first == std::string::npos
                                    ? ""
                                    : record.PortalPortNumber.substr(
                                          first, record.PortalPortNumber.find_last_not_of(' ') - first + 1);
      // The block asks for the target to be connected: one that already is needs nothing more,
      // and is told in the file's terms rather than as a failed command-line login.
      return told(Apply(kOpLogin, portId, &record, [&](int32_t code) {
        if (code != kLoginSessionExists) return false;
        target_.Message(kMsgAlreadyLoggedIn,
                        record.TargetName + " (" + record.PortalIPAddress + ":" + record.PortalPortNumber + ")");
        return true;
      }));
    }
    return Block::kNothingAsked;
  }

  void ApplyAdapter(const _QVUAdaptersDTO_& adapter, const XMLNode& element) {
    std::set<std::string> seen;
    const std::vector<XMLNode> portElements = Children(element);
    std::vector<bool> matched(portElements.size(), false);
    for (const std::string& portName : adapter.PortNames) {
      // A port named once per function is still one port.
      if (!seen.insert(portName).second) continue;
      for (std::size_t i = 0; i < portElements.size(); ++i) {
        const XMLNode& portElement = portElements[i];
        if (FirstAttribute(portElement) != portName) continue;
        matched[i] = true;
        // Each port element starts from its own list, so its blocks are applied once.
        std::list<_PortWWNDTO_> ports;
        const std::optional<int32_t> result = target_.PortIds(adapter.Name, portName, ports);
        if (!result) continue;
        if (*result != 0) {
          target_.Message(kMsgNoPortIds);
          outcome.failed = true;
          continue;
        }
        // A converged port is also listed with its FCoE function; the blocks are iSCSI settings
        // and go to the iSCSI function's MAC only.
        bool iscsi = false;
        std::vector<std::string> went, refused;
        for (const _PortWWNDTO_& port : ports) {
          if (port.Type != kIscsiPortType) continue;
          iscsi = true;
          for (const XMLNode& block : Children(portElement)) {
            const Block done = ApplyBlock(block, port.portWWN);
            if (done != Block::kNothingAsked) (done == Block::kApplied ? went : refused).push_back(BlockName(block));
          }
        }
        if (!iscsi) {
          Unmatched(kMsgNoIscsiFunction, Described(portElement) + " (" + Described(element) + ")");
          continue;
        }
        // A port element whose blocks all went is named whole; of one with a refused block, each
        // block is named in its list.
        const std::string where = Described(element) + " " + Described(portElement);
        if (refused.empty()) {
          applied_.push_back(where);
          continue;
        }
        for (const std::string& block : went) applied_.push_back(where + " " + block);
        for (const std::string& block : refused) refused_.push_back(where + " " + block);
      }
    }
    for (std::size_t i = 0; i < portElements.size(); ++i)
      if (!matched[i]) Unmatched(kMsgNoSuchPort, Described(portElements[i]) + " (" + Described(element) + ")");
  }

  // An element that names no adapter or port of the host: said, and the import fails, since
  // settings the file asks for were not applied.
  void Unmatched(unsigned long message, const std::string& element) {
    target_.Message(message, element);
    outcome.failed = true;
    unmatched_ = true;
  }

  // After elements that matched nothing, what the import did apply, and apart from it the
  // blocks that were refused.
  void SayWhatWasApplied() {
    if (!unmatched_) return;
    const auto joined = [](const std::vector<std::string>& items) {
      std::string list;
      for (const std::string& item : items) list += (list.empty() ? "" : ", ") + item;
      return list;
    };
    if (applied_.empty()) target_.Message(kMsgOnlyInitiatorApplied);
    else target_.Message(kMsgAppliedPorts, joined(applied_));
    if (!refused_.empty()) target_.Message(kMsgRefusedBlocks, joined(refused_));
  }

  ImportOutcome outcome;

 private:
  ImportTarget& target_;
  std::vector<std::string> applied_;  // the port elements (or their blocks) applied, as the file writes them
  std::vector<std::string> refused_;  // the blocks refused, after their port element
  bool unmatched_ = false;
};

// The adapter elements (every element after the initiator block) on the host's adapters.
void ApplyAdapters(const std::vector<XMLNode>& children, ImportTarget& target, Importer& importer) {
  std::list<_QVUAdaptersDTO_> adapters;
  const std::optional<int32_t> listed = target.Adapters(adapters);
  if (!listed) return;
  if (*listed != 0) {
    target.Message(kMsgNoAdapters);
    importer.outcome.failed = true;
    return;
  }
  std::vector<bool> matched(children.size(), false);
  for (const _QVUAdaptersDTO_& adapter : adapters) {
    const std::string slot = std::to_string(adapter.SlotNumber);
    for (std::size_t i = 1; i < children.size(); ++i)
      if (FirstAttribute(children[i]) == slot) {
        matched[i] = true;
        importer.ApplyAdapter(adapter, children[i]);
      }
  }
  for (std::size_t i = 1; i < children.size(); ++i)
    if (!matched[i]) importer.Unmatched(kMsgNoSuchAdapter, Described(children[i]));
  importer.SayWhatWasApplied();
}

}  // namespace

std::string ImportTarget::TargetName(const std::string&, const std::string& name) { return FoldedIscsiName(name); }

ImportOutcome ApplySettings(const XMLNode& cna, ImportTarget& target) {
  Importer importer(target);
  const std::vector<XMLNode> children = Children(cna);
  if (children.empty() || !SameName(children.front().getName(), L"Initiator_Login")) {
    target.Message(kMsgBadFirstElement);
    importer.outcome.failed = true;
    return importer.outcome;
  }
  importer.outcome.applied = true;
  _iScsiInitiatorLogin_ initiator;
  for (const XMLNode& element : Children(children.front())) Fill(kInitiatorSettings, element, initiator);
  // Written in the normal form of an iSCSI name, as -setinitiator writes it.
  initiator.InitiatoriScsiName = FoldedIscsiName(initiator.InitiatoriScsiName);
  importer.Apply(kOpSetInitiator, "", &initiator);
  ApplyAdapters(children, target, importer);
  // Last, with the summary: the initiator block's settings that were not applied.
  if (const std::string names = NotApplied(children.front()); !names.empty()) target.Message(kMsgInitiatorNameOnly, names);
  return importer.outcome;
}

bool HoldsSecret(const XMLNode& cna) {
  for (const XMLNode& child : Children(cna)) {
    const wchar_t* name = child.getName();
    if (SameName(name, L"Target_Secret") || SameName(name, L"Initiator_Secret")) {
      const wchar_t* value = child.getAttribute(L"value");
      if (value && *value) return true;
    }
    if (HoldsSecret(child)) return true;
  }
  return false;
}

SettingsFile ReadSettingsFile(const char* path) {
  SettingsFile file;
  // Non-blocking, so that a FIFO planted under the name cannot hold the run.
  const int fd = open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    file.state = errno == ENOENT ? SettingsFile::State::kMissing
                 : errno == ELOOP ? SettingsFile::State::kRefused
                                  : SettingsFile::State::kUnreadable;
    return file;
  }
  struct stat info {};
  if (fstat(fd, &info) != 0) {
    close(fd);
    return file;
  }
  const bool trustedOwner = info.st_uid == 0 || info.st_uid == getuid() || info.st_uid == geteuid();
  if (!S_ISREG(info.st_mode) || !trustedOwner || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    close(fd);
    file.state = SettingsFile::State::kRefused;
    return file;
  }
  file.readableByOthers = (info.st_mode & (S_IRGRP | S_IROTH)) != 0;
  char buffer[65536];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 || file.bytes.size() + static_cast<std::size_t>(got) > kMaxSettingsBytes) {
      close(fd);
      file.bytes.clear();
      return file;
    }
    if (got == 0) break;
    file.bytes.append(buffer, static_cast<std::size_t>(got));
  }
  close(fd);
  file.state = SettingsFile::State::kRead;
  return file;
}

}  // namespace qvucli
