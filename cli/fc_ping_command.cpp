// -fcoe W -ping T [-pcount N | -timeout S]: SCSI INQUIRY attempts at a target through the FCoE
// port, and the report of how many were answered and how long they took.
#include <cstring>
#include <iostream>

#include "cli/command_handlers.h"
#include "cli/exit_status.h"
#include "cli/operation_call.h"

namespace qvucli {

namespace fc_ping_command {
namespace {

constexpr int32_t kTestRanWithoutAnswer = 0x8000;
constexpr int kTargetWord = 4, kOptionWord = 5, kValueWord = 6;
// An option given without its value.
constexpr const char* kOptionDefault = "3";

using Result = _FCoEDiagFCPingTestResultDTO_;
constexpr Row<Result> kCountRows[] = {
    {0x5402, &Result::totalPingsAttempted},
    {0x5403, &Result::successfulPings},
    {0x5404, &Result::unsuccessfulPings},
};
constexpr Row<Result> kTimeRows[] = {
    {0x5405, &Result::minPingWait_ms},
    {0x5406, &Result::maxPingWait_ms},
    {0x5407, &Result::totalOfPingWait_ms},
};

}  // namespace
}  // namespace fc_ping_command

// One option per run, compared exactly; any other word count takes none.
_FCoEDiagFCPingTestRequestDTO_ FcPingRequest(int argc, char** argv) {
  using namespace fc_ping_command;
  _FCoEDiagFCPingTestRequestDTO_ request;
  request.TargetWWPN = argv[kTargetWord];
  if (argc != kValueWord + 1 && argc != kValueWord) return request;
  const char* option = argv[kOptionWord];
  const std::string value = argc == kValueWord + 1 ? argv[kValueWord] : kOptionDefault;
  if (std::strcmp(option, "-pcount") == 0) request.IterationCount = value;
  else if (std::strcmp(option, "-timeout") == 0) request.Timeout = value;
  return request;
}

int FcPingTest(const CommandContext& context) {
  using namespace fc_ping_command;
  _FCoEDiagFCPingTestRequestDTO_ request = FcPingRequest(context.argc, context.argv);
  Result result;
  const auto call = QVU_CORE_ENTRY(QVUAPI_DoOperation);
  if (!call) {
    AlignedDisplayForString(0x5408, request.TargetWWPN, ALIGN_FIELD, "");
    displayErrInfo(status);
    return kExitCommandFailed;
  }
  status = call(kOpFcPing, context.portId, &request, &result);
  if (status != 0 && status != kTestRanWithoutAnswer) {
    displayErrInfo(status);
    return kExitCommandFailed;
  }
  // A run without any answer is reported like one with answers, but it is a failure.
  AlignedDisplayForString(0x5401, request.TargetWWPN, ALIGN_TITLE, "");
  ShowRows(kCountRows, result);
  for (const Row<Result>& row : kTimeRows)
    AlignedDisplayForString(row.messageId, result.*row.field + "ms", ALIGN_FIELD, "");
  ShowBlockEnd();
  if (status == kTestRanWithoutAnswer) displayErrInfo(status);
  return status == 0 ? kExitSuccess : kExitCommandFailed;
}

}  // namespace qvucli
