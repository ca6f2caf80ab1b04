// -iscsi MAC -portstat, -fcoe W -portstat and -fcoe W -resetstat: the port's counters as label rows.
#include "cli/command_handlers.h"
#include "cli/exit_status.h"
#include "cli/operation_call.h"

#include <iterator>

namespace qvucli {

namespace port_stat_command {
namespace {

using Stats = _iscsiStatistics;
// The labels run without a gap from 0x620F to 0x621C, one for each of the 14 rows, and the rows
// print in this order.
constexpr Row<Stats> kStatisticsRows[] = {
    {0x620F, &Stats::LoginAcceptResponses},     {0x6210, &Stats::LoginAuthFailureResponses},
    {0x6211, &Stats::LoginAuthFailures},        {0x6212, &Stats::LoginFailures},
    {0x6213, &Stats::LoginOtherFailureResponses}, {0x6214, &Stats::LoginRedirectResponses},
    {0x6215, &Stats::LoginNegotiateFails},      {0x6216, &Stats::LogoutNormals},
    {0x6217, &Stats::LogoutOthers},             {0x6218, &Stats::SessionCount},
    {0x6219, &Stats::SessionFailureCount},      {0x621A, &Stats::SessionConnectionTimeout},
    {0x621B, &Stats::SessionDigestErrors},      {0x621C, &Stats::SessionFormatErrors},
};

using FcoeStats = _fcoePortStatisticsDTO;
// Message ids 0x5302 to 0x531F in sequence, which makes 30 rows. Each counter is a std::string
// member, printed as it stands in the record with no conversion here.
constexpr Row<FcoeStats> kFcoeStatisticsRows[] = {
    {0x5302, &FcoeStats::TxFrames},          {0x5303, &FcoeStats::RxFrames},
    {0x5304, &FcoeStats::TxBytes},           {0x5305, &FcoeStats::RxBytes},
    {0x5306, &FcoeStats::DropedFrames},      {0x5307, &FcoeStats::NOSCount},
    {0x5308, &FcoeStats::SequencesDropped},  {0x5309, &FcoeStats::FCCRCErrorFrames},
    {0x530A, &FcoeStats::WrongFCoEVersionFrames}, {0x530B, &FcoeStats::EOFAFrames},
    {0x530C, &FcoeStats::MissingFrames},     {0x530D, &FcoeStats::SequenceTimeouts},
    {0x530E, &FcoeStats::ReadRequests},      {0x530F, &FcoeStats::WriteRequests},
    {0x5310, &FcoeStats::ControlRequests},   {0x5311, &FcoeStats::ReadMegabytes},
    {0x5312, &FcoeStats::WriteMegabytes},    {0x5313, &FcoeStats::FIPVlanNegotiations},
    {0x5314, &FcoeStats::FIPFabricDiscoveries}, {0x5315, &FcoeStats::FLOGICount},
    {0x5316, &FcoeStats::FDISCCount},        {0x5317, &FcoeStats::ULPTOVExpirations},
    {0x5318, &FcoeStats::RECExpirations},    {0x5319, &FcoeStats::ABTSCount},
    {0x531A, &FcoeStats::SRRCount},          {0x531B, &FcoeStats::ResetLUNCount},
    {0x531C, &FcoeStats::ResetTargetCount},  {0x531D, &FcoeStats::SessionLevelRecoveryCount},
    {0x531E, &FcoeStats::LinkFailures},      {0x531F, &FcoeStats::SecondsSinceReset},
};
// Stops the build when a row is added or lost without this number being changed too. It counts
// rows only: a counter listed twice in place of another would still pass.
static_assert(std::size(kFcoeStatisticsRows) == 30, "one row per counter");

}  // namespace
}  // namespace port_stat_command

// A missing entry point is reported like a refusal, as by every other command.
int FcoePortStatistics(const CommandContext& context) {
  using namespace port_stat_command;
  FcoeStats stats;
  // The operation takes its input through a void pointer, so the flag needs a variable of its own
  // that lives until the call returns.
  bool sinceReset = true;
  if (!DoOperation(kOpFcoeStatistics, context.portId, &sinceReset, &stats)) {
    ShowFailure(0x5320);
    return kExitCommandFailed;
  }
  AlignedDisplayForString(0x5301, context.portId, ALIGN_TITLE, "");
  ShowRows(kFcoeStatisticsRows, stats);
  ShowBlockEnd();
  return kExitSuccess;
}

// Resets the counters, then hands over to FcoePortStatistics to print them. The exit status after
// a successful reset is that of the second read: if that read fails, the command returns
// kExitCommandFailed although the reset message has been shown.
int FcoeResetStatistics(const CommandContext& context) {
  using namespace port_stat_command;
  // Passed as the output record of the reset but never read: the figures shown come from the fresh
  // read at the end.
  FcoeStats unused;
  bool sinceReset = true;
  if (!DoOperation(kOpResetFcoeStatistics, context.portId, &sinceReset, &unused)) {
    ShowFailure(0x621F);
    return kExitCommandFailed;
  }
  AlignedDisplayForString(0x621E, " ", ALIGN_MESSAGE, "");
  std::wcout << L"\n";
  return FcoePortStatistics(context);
}

// Unlike the FCoE read, this operation gets no input flag, only the port id.
int IscsiPortStatistics(const CommandContext& context) {
  using namespace port_stat_command;
  Stats stats;
  if (!DoOperation(kOpIscsiStatistics, context.portId, nullptr, &stats)) {
    ShowFailure(0x621D);
    return kExitCommandFailed;
  }
  AlignedDisplayForString(0x6201, context.portId, ALIGN_TITLE, "");
  ShowRows(kStatisticsRows, stats);
  // ShowBlockEnd does not fit here because it draws the rule straight after the footer, and
  // message 0x6220 has to stand between the two. The rule is written out below with the same width
  // of 78.
  printFooter();
  AlignedDisplayForString(0x6220, "", ALIGN_MESSAGE, "");
  std::wcout << std::wstring(78, L'-') << L"\n" << std::flush;
  return kExitSuccess;
}

}  // namespace qvucli
