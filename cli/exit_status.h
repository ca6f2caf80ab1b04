#pragma once
// Exit statuses of qvucli, so that scripts can tell success from failure.
namespace qvucli {

enum ExitStatus : int {
  kExitSuccess = 0,
  kExitUsage = 1,          // unknown command or wrong number of arguments
  kExitRefusedWord = 1,    // a word of the command line failed its check; nothing was sent
  kExitCoreUnavailable = 2,  // the core library could not be loaded or initialized
  kExitCommandFailed = 3,  // the core reported a failure, an entry point was missing, or nothing
                           // was done (refused, not confirmed, input ended)
};

}  // namespace qvucli
