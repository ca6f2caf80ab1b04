// qvucli: one command per run, performed through the core library loaded at run time.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <iostream>

#include "cli/command_handlers.h"
#include "cli/command_parser.h"
#include "cli/command_table.h"
#include "cli/console_output.h"
#include "cli/core_binding.h"
#include "cli/driver_library.h"
#include "cli/exit_status.h"
#include "src/common/text/help_option.h"
#include "cli/input_checks.h"
#include "cli/port_lookup.h"

namespace qvucli {

namespace {

constexpr const char* kLogFile = "qvucli.log";
constexpr const char* kHelpWord = "-help";

// The program log, held open for the whole run. Nothing is written to it; opening it creates it
// owner-only and refuses a symbolic link planted in the working directory.
class ProgramLog {
 public:
  void Open() {
    if (fd_ < 0) fd_ = open(kLogFile, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  }
  ~ProgramLog() {
    if (fd_ >= 0) close(fd_);
  }

 private:
  int fd_ = -1;
};

ProgramLog dfl;

}  // namespace

bool DriverLibrary::LoadLib() const { return hinstLib != nullptr; }

bool DriverLibrary::QVU_Initialize(bool debugMode) {
  dfl.Open();
  const auto initialize = QVU_CORE_ENTRY(QVUAPI_Initialize);
  if (!initialize) return false;
  status = initialize(debugMode ? 1 : 0, localeDetermine());
  return status == 0;
}

bool DriverLibrary::QVU_Uninitialize() {
  const auto uninitialize = QVU_CORE_ENTRY(QVUAPI_Uninitialize);
  if (!uninitialize) return false;
  status = uninitialize();
  return status == 0;
}

}  // namespace qvucli

int main(int argc, char** argv) {
  using namespace qvucli;
  const bool debugMode = TakeTraceSwitch(argc, argv);
  // "--help", the form every program answers, is the command's own "-help".
  if (qvu::AsksForHelp(argc, argv)) argv[1] = const_cast<char*>(kHelpWord);
  DriverLibrary driver;
  if (!driver.LoadLib()) {
    AlignedDisplayForString(0x7005, " ", ALIGN_MESSAGE, "");
    displayErrInfo(status);
    // No localized text can be had without the core, so say why in plain words.
    std::wcout << L"qvucli: cannot load " << kCoreLibrary << L"." << std::endl;
    return kExitCoreUnavailable;
  }
  if (!driver.QVU_Initialize(debugMode)) {
    AlignedDisplayForString(0x7004, " ", ALIGN_MESSAGE, "");
    displayErrInfo(status);
    return kExitCoreUnavailable;
  }

  CommandContext context{argc, argv, {}, nullptr};
  const int code = checkCommand(argc, argv);
  context.command = FindCommand(code);
  context.portId = code >= 30 ? portWWN : mac;
  int result = kExitSuccess;
  try {
    // A word the command does not take is refused before its handler reads or sends anything.
    const WordRefusal refusal = context.command ? RefusedWord(*context.command, argc, argv) : WordRefusal{};
    if (refusal.word) result = RefuseWord(context, refusal);
    else if (PortIdRefused(context)) result = kExitCommandFailed;
    else if (context.command && context.command->handler) result = context.command->handler(context);
  } catch (const InputEnded&) {
    // A dialogue lost its input: nothing was sent, the terminal echo is back on.
    AlignedDisplayForString(kMsgInputEnded, " ", ALIGN_MESSAGE, "");
    result = kExitCommandFailed;
  }

  driver.QVU_Uninitialize();
  return result;
}
