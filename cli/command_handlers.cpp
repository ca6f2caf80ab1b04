/*
 * Prints the replies that need no adapter, with each handler returning the program's exit status:
 * a usage error for refused words, success for the about and help texts.
 */
#include "cli/command_handlers.h"

#include <iostream>
#include <string>

#include "cli/command_parser.h"
#include "cli/console_output.h"
#include "cli/exit_status.h"
#include "cli/input_checks.h"

namespace qvucli {

int RefuseWord(const CommandContext& context, const WordRefusal& refusal) {
  // The index must come from a real refusal on this same argv; word 0 would show the program's
  // name.
  DisplayTypedWord(refusal.message, context.argv[refusal.word]);
  std::string usage = std::string("qvucli ") + context.command->usage;
  // A command without an option set has a null pointer here, so its usage stands alone.
  if (context.command->options) usage += std::string(" ") + context.command->options->usage;
  AlignedDisplayForString(kMsgUsage, usage, ALIGN_MESSAGE, "");
  return kExitUsage;
}

int ShowUnknownCommand(const CommandContext&) {
  AlignedDisplayForString(0x7002, " ", ALIGN_MESSAGE, "");
  return kExitUsage;
}

int ShowWrongArgumentCount(const CommandContext&) {
  AlignedDisplayForString(0x7003, " ", ALIGN_MESSAGE, "");
  return kExitUsage;
}

int ShowAbout(const CommandContext&) {
  displayAbout();
  return kExitSuccess;
}

int ShowHelp(const CommandContext&) {
  displayHelp();
  return kExitSuccess;
}

}  // namespace qvucli
