// -iscsi -getinitiator, -iscsi -setinitiator NAME [login options], -iscsi MAC -ping IP.
#include <iostream>

#include "cli/command_handlers.h"
#include "cli/command_parser.h"
#include "cli/exit_status.h"
#include "cli/input_checks.h"
#include "cli/iscsi_name_case.h"
#include "cli/login_words.h"
#include "cli/operation_call.h"

namespace qvucli {

namespace init_commands {
namespace {

// The host operations name no port.
const std::string kNoPort;

constexpr unsigned long kMsgNoEffectOnName = 0x7025;

// The login option words of the command line as typed (never the words after them, which may be
// a CHAP name or secret typed there).
std::string OptionWords(const CommandContext& context) {
  std::string words;
  for (int i = 4; i < context.argc; ++i)
    for (const OptionSpec& option : kLoginOptionList)
      if (toLowerCaseArgv(context.argv[i]) == option.name) words += (words.empty() ? "" : " ") + std::string(context.argv[i]);
  return words;
}

// Digits only, else 0, as the report counts a reply it cannot read.
long Count(const std::string& text) {
  return !text.empty() && text.size() < 10 && isValidDigit(text.c_str()) ? std::stol(text) : 0;
}

}  // namespace
}  // namespace init_commands

int GetInitiator(const CommandContext&) {
  using namespace init_commands;
  _iScsiInitiatorLogin_ initiator;
  if (!DoOperation(kOpGetInitiator, kNoPort, nullptr, &initiator)) {
    displayErrInfo(status);
    return kExitCommandFailed;
  }
  std::wcout << L"\n";
  AlignedDisplayForString(0x6701, initiator.InitiatoriScsiName, ALIGN_MESSAGE, "");
  return kExitSuccess;
}

int SetInitiator(const CommandContext& context) {
  using namespace init_commands;
  _iScsiInitiatorLogin_ initiator;
  initiator.InitiatoriScsiName = context.argv[3];
  // The name becomes a line of the initiator-name file: one iSCSI name, nothing more.
  if (!IsIscsiName(initiator.InitiatoriScsiName)) {
    AlignedDisplayForString(kMsgNotIscsiName, " ", ALIGN_MESSAGE, "");
    return kExitRefusedWord;
  }
  // Written in the normal form, which targets compare against.
  initiator.InitiatoriScsiName = FoldedIscsiName(initiator.InitiatoriScsiName);
  setDefaultLoginOptions(initiator.Login);
  // The host keeps an initiator name and no login options of its own (each login carries its
  // own): the options are told to have no effect, and no secret is asked for that would be
  // thrown away. A script that gives them still sets the name.
  if (const std::string words = OptionWords(context); !words.empty()) ShowMessage(kMsgNoEffectOnName, words);
  return Perform(kOpSetInitiator, kNoPort, &initiator, 0x6702);
}

int PingCommand(const CommandContext& context) {
  using namespace init_commands;
  if (context.argc > 4) {
    _IscsiDiagPingTestDTO_ request{"5", "32", "500", context.argv[4]};
    _IscsiDiagPingResultDTO_ result;
    AlignedDisplayForString(0x6703, " ", ALIGN_MESSAGE, "");
    std::wcout << L"\n";
    const bool answered = DoOperation(kOpIscsiPing, context.portId, &request, &result);
    // 0x9017: some requests went unanswered; the counts are reported all the same.
    if (answered || status == 0x9017) {
      const long sent = Count(request.RequestCount), received = Count(result.ResponsesReceived);
      const long loss = sent > 0 ? (sent - received) * 100 / sent : 0;
      AlignedDisplayForString(0x6707, request.IPv4Address, ALIGN_MESSAGE, "");
      AlignedDisplayForString(0x6704, request.RequestCount, ALIGN_MESSAGE, "");
      AlignedDisplayForString(0x6705, result.ResponsesReceived, ALIGN_MESSAGE, "");
      AlignedDisplayForString(0x6708, std::to_string(loss) + "%", ALIGN_MESSAGE, "");
      return answered ? kExitSuccess : kExitCommandFailed;
    }
  }
  ShowFailure(0x6706);
  return kExitCommandFailed;
}

}  // namespace qvucli
