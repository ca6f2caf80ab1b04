// -iscsi MAC -portstat: the port's iSCSI counters as label rows.
#include "command_handlers.h"
#include "exit_status.h"
#include "operation_call.h"

namespace qvucli {

namespace {

constexpr unsigned long kOpStatistics = 15;

using Stats = _iscsiStatistics;
constexpr Row<Stats> kStatisticsRows[] = {
    {0x620F, &Stats::LoginAcceptResponses},     {0x6210, &Stats::LoginAuthFailureResponses},
    {0x6211, &Stats::LoginAuthFailures},        {0x6212, &Stats::LoginFailures},
    {0x6213, &Stats::LoginOtherFailureResponses}, {0x6214, &Stats::LoginRedirectResponses},
    {0x6215, &Stats::LoginNegotiateFails},      {0x6216, &Stats::LogoutNormals},
    {0x6217, &Stats::LogoutOthers},             {0x6218, &Stats::SessionCount},
    {0x6219, &Stats::SessionFailureCount},      {0x621A, &Stats::SessionConnectionTimeout},
    {0x621B, &Stats::SessionDigestErrors},      {0x621C, &Stats::SessionFormatErrors},
};

}  // namespace

int IscsiPortStatistics(const CommandContext& context) {
  Stats stats;
  if (!DoOperation(kOpStatistics, context.portId, nullptr, &stats)) {
    ShowFailure(0x621D);
    return kExitCommandFailed;
  }
  AlignedDisplayForString(0x6201, context.portId, ALIGN_TITLE, "");
  ShowRows(kStatisticsRows, stats);
  printFooter();
  AlignedDisplayForString(0x6220, "", ALIGN_MESSAGE, "");
  std::wcout << std::wstring(78, L'-') << L"\n" << std::flush;
  return kExitSuccess;
}

}  // namespace qvucli
