#pragma once
// Handlers of the command table; each answers the program's exit status.
#include <string>

#include "command_table.h"

namespace qvucli {

int ShowUnknownCommand(const CommandContext& context);
int ShowWrongArgumentCount(const CommandContext& context);
int ShowAbout(const CommandContext& context);
int ShowHelp(const CommandContext& context);
int ShowAdapters(const CommandContext& context);
// Commands whose handlers are not built yet: one line on the console and a failure status.
int NotAvailable(const CommandContext& context);

}  // namespace qvucli

namespace qvucli {
// The host name that -showadapter read.
extern std::string hostname;
}  // namespace qvucli
