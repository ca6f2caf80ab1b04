// -iscsi MAC -isns -listall | -add IP | -remove IP.
#include <algorithm>
#include <iostream>
#include <list>

#include "cli/command_handlers.h"
#include "cli/exit_status.h"
#include "cli/input_checks.h"
#include "cli/operation_call.h"

namespace qvucli {

namespace isns_commands {
namespace {

constexpr int kAddressWord = 5;
// The server address is an IPv4 address alone (the -isns words take no other form).
constexpr unsigned long kMsgNotIsnsAddress = 0x7029;
constexpr std::size_t kRuleWidth = 54;

// Whether the port's list of iSNS servers, when it can be read, lacks `address`: removing such an
// address would only fail in the provider with a code that names no cause.
bool Unlisted(const std::string& portId, const std::string& address) {
  std::list<_IscsiIsnsDTO_> servers;
  if (!DoOperation(kOpIsnsServers, portId, nullptr, &servers)) return false;
  return std::none_of(servers.begin(), servers.end(),
                      [&](const _IscsiIsnsDTO_& server) { return CanonicalIP(server.IPAddress) == address; });
}

// Adds or removes the server of the address word; `failure` 0: the error details alone.
int ChangeServer(const CommandContext& context, unsigned long operation, unsigned long done,
                 unsigned long failure) {
  std::string address = CanonicalIP(context.argv[kAddressWord]);
  if (address.empty()) {
    ShowMessage(kMsgNotIsnsAddress);
    return kExitRefusedWord;
  }
  if (operation == kOpRemoveIsnsServer && Unlisted(context.portId, address)) {
    ShowMessage(0x6607);
    return kExitCommandFailed;
  }
  if (!DoOperation(operation, context.portId, address.data(), nullptr)) {
    if (failure) ShowMessage(failure);
    displayErrInfo(status);
    return kExitCommandFailed;
  }
  ShowMessage(done);
  return kExitSuccess;
}

}  // namespace
}  // namespace isns_commands

int ShowIsnsList(const CommandContext& context) {
  using namespace isns_commands;
  std::list<_IscsiIsnsDTO_> servers;
  if (!DoOperation(kOpIsnsServers, context.portId, nullptr, &servers)) {
    ShowFailure(0x6602);
    return kExitCommandFailed;
  }
  ShowRule(kRuleWidth);
  ShowMessage(0x6601);
  ShowRule(kRuleWidth);
  if (servers.empty()) AlignedDisplayForString(0x6606, "", ALIGN_SECTION, "");
  for (const _IscsiIsnsDTO_& server : servers) std::wcout << CLI_ConvertToWstring(server.IPAddress) << L"\n";
  ShowRule(kRuleWidth);
  std::wcout << std::flush;
  return kExitSuccess;
}

int AddIsns(const CommandContext& context) {
  return isns_commands::ChangeServer(context, kOpAddIsnsServer, 0x6603, 0x6604);
}

int RemoveIsns(const CommandContext& context) {
  return isns_commands::ChangeServer(context, kOpRemoveIsnsServer, 0x6605, 0);
}

}  // namespace qvucli
