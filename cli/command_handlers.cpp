#include "cli/command_handlers.h"

#include <iostream>

#include "cli/console_output.h"
#include "cli/exit_status.h"

namespace qvucli {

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
