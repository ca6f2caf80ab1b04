// -iscsi MAC -portal -listall | -add IP [PORT] [login options] | -remove IP [PORT].
#include <iostream>
#include <list>

#include "cli/command_handlers.h"
#include "cli/exit_status.h"
#include "cli/input_checks.h"
#include "cli/operation_call.h"
#include "cli/port_word.h"

namespace qvucli {

namespace portal_commands {
namespace {

// Lists, adds and removes the iSCSI target portals of one port, named by context.portId. Adding
// and removing follow one path: the address word is put in canonical form, the port word is
// checked or defaulted, the core entry point is resolved, and only then is the notice printed and
// the request sent through Perform. A refused word therefore ends the command with
// kExitRefusedWord before any request goes out. Removal also asks the core first whether an active
// target still uses the address.
constexpr int kAddressWord = 5, kPortWord = 6;
constexpr std::size_t kRuleWidth = 54;

void NoteBeforeRequest() {
  AlignedDisplayForString(0x7013, "", ALIGN_MESSAGE, "");
  std::wcout << L"\n";
}

// The address word in its canonical dotted form; empty (after message 0x7001) when refused.
std::string PortalAddress(const CommandContext& context) {
  const std::string address = CanonicalIP(context.argv[kAddressWord]);
  if (address.empty()) AlignedDisplayForString(0x7001, " ", ALIGN_MESSAGE, "");
  return address;
}

// Whether an active target of the port is reached through `address` (on any port).
bool InUse(const std::string& portId, const std::string& address) {
  std::list<_IscsiTargetDTO_> active;
  // A failed listing counts as not in use, so RemovePortal goes on to send its request.
  if (!DoOperation(kOpIscsiActiveTargets, portId, nullptr, &active)) return false;
  for (const _IscsiTargetDTO_& target : active) {
    std::string name = target.ISCSIName;
    _IscsiTargetDTO_ info;
    // A target whose details cannot be fetched is skipped. The addresses are compared as text,
    // which is why the caller passes the canonical form.
    if (DoOperation(kOpIscsiTargetInformation, portId, name.data(), &info) && info.PortalIPAddress == address)
      return true;
  }
  return false;
}

}  // namespace
}  // namespace portal_commands

int ShowPortalList(const CommandContext& context) {
  using namespace portal_commands;
  NoteBeforeRequest();
  std::list<_IscsiTargetPortalDTO_> portals;
  // The core's error says why (iscsiadm missing on the host, say), as on every other command.
  if (!DoOperation(kOpPortals, context.portId, nullptr, &portals)) {
    ShowFailure(0x6403);
    return kExitCommandFailed;
  }
  AlignedDisplayForString(0x6401, "  ", ALIGN_MESSAGE, "");
  ShowRule(kRuleWidth);
  AlignedDisplayForString(0x6402, " ", ALIGN_MESSAGE, "");
  ShowRule(kRuleWidth);
  // An empty list is still a success: the note stands between the rules in place of rows.
  if (portals.empty()) AlignedDisplayForString(0x6406, "", ALIGN_SECTION, "");
  for (const _IscsiTargetPortalDTO_& portal : portals)
    std::wcout << CLI_ConvertToWstring(portal.IPAddress) << L" : \t" << CLI_ConvertToWstring(portal.PortNumber)
               << L"\n";
  ShowRule(kRuleWidth);
  std::wcout << std::flush;
  return kExitSuccess;
}

int AddPortal(const CommandContext& context) {
  using namespace portal_commands;
  _IscsiTargetPortalLogin_ portal;
  portal.IPAddress = PortalAddress(context);
  if (portal.IPAddress.empty()) return kExitRefusedWord;
  portal.PortNumber = kDefaultIscsiPort;
  if (context.argc > kPortWord && !TakePortWord(context.argv[kPortWord], portal.PortNumber)) return kExitRefusedWord;
  // Defaults go in first, so that options read from the command line afterwards can replace them.
  setDefaultLoginOptions(portal.Login);
  if (context.argc > kPortWord) setLoginOptions(portal.Login, context.argc, context.argv);
  if (!QVU_CORE_ENTRY(QVUAPI_DoOperation)) {
    displayErrInfo(status);
    return kExitCommandFailed;
  }
  NoteBeforeRequest();
  return Perform(kOpAddPortal, context.portId, &portal, 0x6404);
}

int RemovePortal(const CommandContext& context) {
  using namespace portal_commands;
  _IscsiTargetPortalDTO_ portal;
  portal.IPAddress = PortalAddress(context);
  if (portal.IPAddress.empty()) return kExitRefusedWord;
  portal.PortNumber = context.argc > kPortWord ? context.argv[kPortWord] : kDefaultIscsiPort;
  if (!IsTcpPort(portal.PortNumber)) {
    AlignedDisplayForString(0x700C, " ", ALIGN_MESSAGE, "");
    return kExitRefusedWord;
  }
  if (!QVU_CORE_ENTRY(QVUAPI_DoOperation)) {
    displayErrInfo(status);
    return kExitCommandFailed;
  }
  if (InUse(context.portId, portal.IPAddress)) {
    AlignedDisplayForString(0x6407, " ", ALIGN_MESSAGE, "");
    return kExitCommandFailed;
  }
  NoteBeforeRequest();
  return Perform(kOpRemovePortal, context.portId, &portal, 0x6405);
}

}  // namespace qvucli
