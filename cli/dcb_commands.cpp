// -fcoe W -getdcbinfo, -getdcbconfig and the -setdcb dialogue. The dialogue starts from the
// port's current configuration and sends nothing before its last answer.
#include <iostream>
#include <limits>

#include "cli/command_handlers.h"
#include "cli/dcb_tables.h"
#include "cli/exit_status.h"
#include "cli/input_checks.h"
#include "cli/operation_call.h"
#include "src/common/dcb/dcb_limits.h"

namespace qvucli {

namespace dcb_commands {
namespace {

constexpr int kTrafficClasses = 8;
constexpr unsigned long kMsgReadFailed = 0x5119;

void Line(const wchar_t* text = L"") { std::wcout << text << L"\n"; }
void Prompt(unsigned long id) { AlignedDisplayForString(id, " ", ALIGN_PROMPT, ""); }

// The read failed (or the core has no such entry point): the heading and the error details.
int ReadFailed() {
  ShowSection(kMsgReadFailed);
  displayErrInfo(status);
  return kExitCommandFailed;
}

// ---- -getdcbinfo -------------------------------------------------------------------------------

void ShowGroups(const _ETS& ets) {
  ShowSection(0x510c);
  Line();
  for (const DcbItem& item : SplitDcbTable(ets.PriorityAssignmentStringTable))
    std::wcout << L"\tPriorities in Priority Group " << Wide(item.key) << L"\t  : " << Wide(item.value) << L"\n";
  Line();
}

void ShowBandwidths(const _ETS& ets) {
  ShowSection(0x510e);
  Line();
  ShowField(0x510f, "0,1,2,3,4,5,6,7", "  ");
  ShowField(0x5110, BandwidthValues(ets.PriGroupBandwidthTable), "  ");
  Line();
  Line();
}

// `gap` follows the protocol in the row prefix; the peer's list closes with a rule even empty.
void ShowApplications(const _ETS& ets, const std::string& gap, bool ruleWhenEmpty) {
  const std::vector<DcbItem> items = SplitDcbTable(ets.AppPriorityAssignments);
  for (const DcbItem& item : items) {
    if (!item.hasColon) ShowField(0x5112, item.value);
    ShowField(0x5113, item.value, "  " + item.key + gap);
  }
  if (!items.empty() || ruleWhenEmpty) ShowRule();
}

// ---- -getdcbconfig -----------------------------------------------------------------------------

bool GetDcbConfig(const std::string& portId, _DCBCfg& config) {
  if (!DoOperation(kOpGetDcb, portId, nullptr, &config)) {
    ReadFailed();
    return false;
  }
  AlignedDisplayForString(0x5601, portId, ALIGN_TITLE, "");
  ShowField(0x5104, config.PFCEnable);
  ShowField(0x510b, config.ETSEnable);
  ShowField(0x5107, config.PFCCfg.PFCEnabledOnPriorities);
  ShowField(0x5108, config.PFCCfg.PFCDisabledOnPriorities);
  ShowField(0x510c, " ");
  // An item without a colon belongs to the group named last: it is shown under that group, with
  // the colon, rather than run into the group number.
  for (const DcbItem& item : SplitDcbTable(config.ETSCfg.PriorityAssignmentStringTable))
    std::wcout << std::wstring(42, L' ') << Wide(item.key) << L":" << Wide(item.value) << L"\n";
  Line();
  Line(L"       Priority Group Bandwidth              ");
  Line((L"       Bandwidth %                         :" + Wide(config.ETSCfg.PriGroupBandwidthTable)).c_str());
  for (const DcbItem& item : SplitDcbTable(config.ETSCfg.AppPriorityAssignments)) {
    if (!item.hasColon) Line((L" No Matching : symbol! - " + Wide(item.value)).c_str());
    std::wcout << L"         " << Wide(item.key) << L" Priority          :" << Wide(item.value) << L"\n";
  }
  ShowRule();
  std::wcout << std::flush;
  return true;
}

// ---- -setdcb -----------------------------------------------------------------------------------

bool IsYes(const std::string& w) { return w == "y" || w == "Y"; }
bool IsNo(const std::string& w) { return w == "n" || w == "N"; }

// Asks until the answer is y or n; true for yes.
bool AskYesNo(unsigned long prompt, unsigned long complaint) {
  for (;;) {
    Prompt(prompt);
    const std::string answer = ReadWord();
    if (IsYes(answer)) return true;
    if (IsNo(answer)) return false;
    Line();
    ShowSection(complaint);
  }
}

std::string ReadLine() {
  std::string line;
  if (!std::getline(std::cin, line)) throw InputEnded();
  return line;
}

std::string AskBandwidths() {
  for (;;) {
    std::string table;
    int sum = 0;
    bool restart = false;
    for (int tc = 0; tc < kTrafficClasses && !restart; ++tc) {
      std::wcout << L"\t\t Bandwidth % for Traffic Class " << tc << L": " << std::flush;
      const std::string word = ReadWord();
      unsigned long complaint = 0;
      // The bounds every writer of the table keeps to (dcb_limits.h): each share a percentage,
      // all of them the whole link.
      if (isValidValue(word, 0, static_cast<int>(dcblimits::kHighestPercentage)) != 0) {
        complaint = 0x5615;
      } else {
        sum += std::stoi(word);
        if (sum > static_cast<int>(dcblimits::kBandwidthSum)) complaint = 0x560e;
        else if (tc == kTrafficClasses - 1 && sum < static_cast<int>(dcblimits::kBandwidthSum)) complaint = 0x5614;
        else table += std::to_string(tc) + ":" + std::to_string(std::stoi(word)) + (tc < kTrafficClasses - 1 ? "," : "");
      }
      if (complaint) {
        ShowSection(complaint);
        Line();
        restart = true;
      }
    }
    if (!restart) return table;
  }
}

// Whatever the answers, the write puts the port in CEE-DCBX mode and makes it willing to take the
// peer's PFC, ETS and application priority settings: said before the questions, while an ended
// input still changes nothing, with the mode the port is in now when it can be read.
void SayWhatTheWriteSets(const std::string& portId) {
  Line();
  ShowSection(0x5616);
  _DCBInfo info;
  if (DoOperation(kOpDcbInfo, portId, nullptr, &info) && !info.DCBMode.empty()) ShowField(0x5617, info.DCBMode);
}

// Steps through the questions, changing `config`; nothing is sent here.
void AskDcbChanges(_DCBCfg& config) {
  config.PFCEnable = AskYesNo(0x5603, kMsgYesOrNo) ? "Enable" : "Disable";
  config.ETSEnable = AskYesNo(0x5604, kMsgYesOrNo) ? "Enable" : "Disable";
  if (AskYesNo(0x5605, kMsgYesOrNo)) {
    // The priorities are a whole line: the rest of the line of the last answer is dropped first.
    std::cin.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    for (;;) {
      Prompt(0x5606);
      std::string priorities;
      if (PfcPriorities(ReadLine(), priorities)) {
        config.PFCCfg.PFCEnabledOnPriorities = priorities;
        break;
      }
      Line();
      Line(L"\t\t Please enter in a specified format");
      Line();
    }
  } else {
    Line();
    Line(L"\t\tDefault Values intact");
  }
  if (AskYesNo(0x5608, kMsgYesOrNo)) {
    Prompt(0x5609);
    config.ETSCfg.AppPriorityAssignments = ReadWord();
  } else {
    Line();
    ShowSection(0x560a);
    Line();
  }
  Line();
  ShowField(0x560b, " ");
  config.ETSCfg.PriGroupBandwidthTable = AskBandwidths();
  if (AskYesNo(0x5610, kMsgYesOrNo)) {
    Prompt(0x5611);
    config.ETSCfg.PriorityAssignmentStringTable = PriorityGroups(ReadWord());
  } else {
    ShowSection(0x5612);
    Line();
  }
}

}  // namespace
}  // namespace dcb_commands

int FcoeDcbInfo(const CommandContext& context) {
  using namespace dcb_commands;
  _DCBInfo info;
  if (!DoOperation(kOpDcbInfo, context.portId, nullptr, &info)) return ReadFailed();
  Line();
  AlignedDisplayForString(0x5101, context.portId, ALIGN_TITLE, "");
  ShowField(0x5102, info.DCBStatus);
  ShowField(0x5103, info.DCBMode);
  ShowField(0x5104, info.PFCStatus);
  ShowField(0x510b, info.ETSStatus);
  ShowRule();

  const _LocalDCB& local = info.Local;
  AlignedDisplayForString(0x5106, " ", ALIGN_TITLE, "");
  ShowField(0x5104, local.PFCStatus);
  ShowField(0x5107, local.PFC.PFCEnabledOnPriorities);
  ShowField(0x5108, local.PFC.PFCDisabledOnPriorities);
  ShowField(0x5109, local.ConfigurationMismatch);
  ShowField(0x510a, local.PriorityAppMismatch);
  ShowField(0x510b, local.ETSStatus);
  Line();
  ShowGroups(local.ETS);
  ShowBandwidths(local.ETS);
  ShowField(0x5111, local.PriorityTaggingStatus);
  Line();
  ShowApplications(local.ETS, " ", false);

  const _RemoteDCB& peer = info.Remote;
  AlignedDisplayForString(0x5114, " ", ALIGN_TITLE, "");
  ShowField(0x5115, peer.RemotePFCWilling);
  ShowField(0x5107, peer.PFC.PFCEnabledOnPriorities);
  ShowField(0x5108, peer.PFC.PFCDisabledOnPriorities);
  ShowField(0x5116, peer.RemoteAppPriorityWilling);
  ShowField(0x5117, peer.RemoteETSRecommendationValid);
  ShowField(0x5118, peer.RemoteETSWilling);
  Line();
  ShowGroups(peer.ETS);
  ShowBandwidths(peer.ETS);
  ShowApplications(peer.ETS, "  ", true);
  std::wcout << std::flush;
  return kExitSuccess;
}

int FcoeGetDcbConfig(const CommandContext& context) {
  using namespace dcb_commands;
  _DCBCfg config;
  return GetDcbConfig(context.portId, config) ? kExitSuccess : kExitCommandFailed;
}

int FcoeSetDcb(const CommandContext& context) {
  using namespace dcb_commands;
  _FCoEPortInformationDTO_ port;
  if (!DoOperation(kOpFcoePortInfo, context.portId, nullptr, &port)) {
    displayErrInfo(status);
    return kExitCommandFailed;
  }
  // Without the current configuration, "keep" answers would write empty tables.
  _DCBCfg config;
  if (!GetDcbConfig(context.portId, config)) return kExitCommandFailed;
  for (;;) {
    Line();
    Prompt(0x5602);
    const std::string answer = ReadWord();
    if (IsNo(answer)) {
      // Not confirmed: nothing was done, whatever the configuration shown now.
      Line(L"\t\tNo Changes made ");
      GetDcbConfig(context.portId, config);
      return kExitCommandFailed;
    }
    if (!IsYes(answer)) {
      Line();
      ShowSection(0x5613);
      continue;
    }
    SayWhatTheWriteSets(context.portId);
    AskDcbChanges(config);
    const bool applied = DoOperation(kOpSetDcb, context.portId, &config, nullptr);
    Line(L"\t\tApplying Configuration ...");
    // Applied, also when a request after the write was turned away: that is told after it.
    if (applied || QVUAPI_ChangeMadeRestUndone(status)) {
      Line();
      Line(L"\t\tDCB Configuration Applied!! ");
      if (!applied) displayErrInfo(status);
      std::wcout << std::flush;
      return applied ? kExitSuccess : kExitCommandFailed;
    }
    Line(L" Set DCB Configuration Failed!!");
    displayErrInfo(status);
  }
}

}  // namespace qvucli
