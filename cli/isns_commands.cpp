// -iscsi MAC -isns -listall | -add IP | -remove IP.
#include <iostream>
#include <list>

#include "command_handlers.h"
#include "exit_status.h"
#include "input_checks.h"
#include "operation_call.h"

namespace qvucli {

namespace {

constexpr unsigned long kOpAddServer = kOpAddIsnsServer, kOpRemoveServer = kOpRemoveIsnsServer,
                        kOpServers = kOpIsnsServers;
constexpr int kAddressWord = 5;

void Rule() { std::wcout << std::wstring(54, L'-') << L"\n"; }

void Message(unsigned long id) { AlignedDisplayForString(id, " ", ALIGN_MESSAGE, ""); }

// Adds or removes the server of the address word; `failure` 0: the error details alone.
int ChangeServer(const CommandContext& context, unsigned long operation, unsigned long done,
                 unsigned long failure) {
  std::string address = CanonicalIP(context.argv[kAddressWord]);
  if (address.empty()) {
    Message(0x7001);
    return kExitRefusedWord;
  }
  if (!DoOperation(operation, context.portId, address.data(), nullptr)) {
    if (failure) Message(failure);
    displayErrInfo(status);
    return kExitCommandFailed;
  }
  Message(done);
  return kExitSuccess;
}

}  // namespace

int ShowIsnsList(const CommandContext& context) {
  std::list<_IscsiIsnsDTO_> servers;
  if (!DoOperation(kOpServers, context.portId, nullptr, &servers)) {
    ShowFailure(0x6602);
    return kExitCommandFailed;
  }
  Rule();
  Message(0x6601);
  Rule();
  if (servers.empty()) AlignedDisplayForString(0x6606, "", ALIGN_SECTION, "");
  for (const _IscsiIsnsDTO_& server : servers) std::wcout << CLI_ConvertToWstring(server.IPAddress) << L"\n";
  Rule();
  std::wcout << std::flush;
  return kExitSuccess;
}

int AddIsns(const CommandContext& context) { return ChangeServer(context, kOpAddServer, 0x6603, 0x6604); }

int RemoveIsns(const CommandContext& context) { return ChangeServer(context, kOpRemoveServer, 0x6605, 0); }

}  // namespace qvucli
