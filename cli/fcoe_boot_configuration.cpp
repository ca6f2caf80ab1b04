// -fcoe W -getbootconfig and the -fcoe W -setbootconfig dialogue. The dialogue starts from the
// settings operation 41 reports, so entries it does not walk through are sent back unchanged,
// and it sends nothing unless every answer was given.
#include <algorithm>
#include <iostream>
#include <list>
#include <vector>

#include "cli/boot_configuration.h"
#include "cli/command_handlers.h"
#include "cli/exit_status.h"
#include "cli/input_checks.h"
#include "cli/operation_call.h"
#include "src/common/bootblock/fcoe_boot_limits.h"

namespace qvucli {

namespace fcoe_boot_configuration {
namespace {

constexpr unsigned long kMsgNoLunListed = 0x5715;

using Boot = _FCoEBootConfigDTO;


bool ShowFcoeBootConfig(const std::string& portId) {
  Boot boot;
  if (!DoOperation(kOpGetFcoeBoot, portId, nullptr, &boot)) {
    NewLine();
    displayErrInfo(status);
    return false;
  }
  AlignedDisplayForString(0x5501, portId, ALIGN_TITLE, "");
  ShowField(0x5502, boot.Vendor);
  ShowField(0x5503, boot.BootToFCoETarget);
  ShowField(0x5504, boot.TargetAsFirstHDD);
  ShowField(0x5505, CLI_NumerictoString(boot.FabricDiscoveryRetry));
  ShowField(0x5506, CLI_NumerictoString(boot.LinkUpDelytime));
  ShowField(0x5507, CLI_NumerictoString(boot.LUNBusyRetryCount));
  AlignedDisplayForString(0x5508, " ", ALIGN_TITLE, "");
  ShowField(0x5509, " ");
  std::wcout << L"\t" << std::wstring(67, L'-') << L"\n";
  for (const TargetPortDetails& t : boot.TargetDetails)
    std::wcout << L"\t" << Wide(t.PortWWN) << L"\t\t" << Wide(t.BootLun) << L"\t\t" << Wide(t.Status) << L"\n";
  ShowRule();
  return true;
}

// One answer out of a table of words; the complaint and the prompt again for any other.
struct Choice {
  const char* words;  // the accepted letters, e.g. "Yy"
  const char* stored;
};

std::string Ask(unsigned long prompt, std::initializer_list<Choice> choices, unsigned long complaint) {
  for (;;) {
    AlignedDisplayForString(prompt, "", ALIGN_PROMPT, "");
    const std::string answer = ReadWord();
    for (const Choice& c : choices)
      if (answer.size() == 1 && std::string(c.words).find(answer[0]) != std::string::npos) return c.stored;
    NewLine();
    ShowSection(complaint);
  }
}

std::string AskEnabled(unsigned long prompt) {
  return Ask(prompt, {{"Yy", "Enabled"}, {"Nn", "Disabled"}}, kMsgYesOrNo);
}

int32_t AskNumber(unsigned long prompt, int highest, unsigned long complaint) {
  for (;;) {
    AlignedDisplayForString(prompt, "", ALIGN_PROMPT, "");
    const std::string answer = ReadWord();
    if (isValidValue(answer, 0, highest) == 0) return std::stoi(answer);
    NewLine();
    ShowSection(complaint);
  }
}

// The targets the port sees, then the typed target's LUNs by number; a target without a listed
// LUN is asked for again, since no boot LUN answer could pass for it.
std::vector<std::string> AskTarget(const std::string& portId, TargetPortDetails& entry) {
  std::list<_fcoeMappedTargetInfo> targets;
  DoOperation(kOpFcoeActiveTargets, portId, nullptr, &targets);
  AlignedDisplayForString(0x5207, portId, ALIGN_TITLE, "");
  for (const _fcoeMappedTargetInfo& t : targets) ShowField(0x5203, t.portName);
  printFooter();
  for (;;) {
    AlignedDisplayForString(0x5707, "", ALIGN_PROMPT, "");
    std::string target = ReadWord();
    std::list<FcoeTargetLunDTO> luns;
    DoOperation(kOpFcoeLuns, portId, target.data(), &luns);
    NewLine();
    AlignedDisplayForString(0x521d, target, ALIGN_TITLE, "");
    std::vector<std::string> numbers;
    for (const FcoeTargetLunDTO& lun : luns) {
      const auto blank = lun.LunName.find(' ');
      numbers.push_back(blank == std::string::npos ? lun.LunName : lun.LunName.substr(blank + 1));
      ShowField(0x521e, numbers.back());
    }
    printFooter();
    if (!numbers.empty()) {
      // The WWN as the port reports it (whatever the case it was typed in), else as typed.
      const std::string& reported = luns.front().TargetPWWN;
      entry.PortWWN = reported.empty() ? target : reported;
      return numbers;
    }
    NewLine();
    ShowSection(kMsgNoLunListed);
  }
}

void AskEntry(const std::string& portId, TargetPortDetails& entry) {
  ShowSection(0x5706);
  const std::vector<std::string> numbers = AskTarget(portId, entry);
  for (;;) {
    AlignedDisplayForString(0x5708, "", ALIGN_PROMPT, "");
    const std::string lun = ReadWord();
    if (std::find(numbers.begin(), numbers.end(), lun) != numbers.end()) {
      entry.BootLun = lun;
      break;
    }
    NewLine();
    ShowSection(0x570e);
  }
  entry.Status = AskEnabled(0x5709);
}

}  // namespace
}  // namespace fcoe_boot_configuration

int FcoeGetBootConfig(const CommandContext& context) {
  using namespace fcoe_boot_configuration;
  return ShowFcoeBootConfig(context.portId) ? kExitSuccess : kExitCommandFailed;
}

int FcoeSetBootConfig(const CommandContext& context) {
  using namespace fcoe_boot_configuration;
  Boot boot;
  if (!DoOperation(kOpGetFcoeBoot, context.portId, nullptr, &boot)) {
    NewLine();
    displayErrInfo(status);
    return kExitCommandFailed;
  }
  if (RefusedBeforeAsking(boot.PortHeld)) return kExitCommandFailed;
  if (!SingleFunctionMode(context.portId)) return kExitCommandFailed;
  if (!ShowFcoeBootConfig(context.portId)) return kExitCommandFailed;
  boot.BootToFCoETarget =
      Ask(0x5701, {{"Yy", "Enabled"}, {"Nn", "Disabled"}, {"Oo", "One Time Disabled"}}, 0x5711);
  boot.TargetAsFirstHDD = AskEnabled(0x5702);
  boot.FabricDiscoveryRetry = AskNumber(0x5703, bootlayout::kFcoeFabricDiscoveryTimeout.highest, 0x570b);
  boot.LinkUpDelytime = AskNumber(0x5704, bootlayout::kFcoeLinkUpDelay.highest, 0x570d);
  boot.LUNBusyRetryCount = AskNumber(0x5705, bootlayout::kFcoeLunBusyRetryCount.highest, 0x570c);
  NewLine();
  for (int i = 0; i < Boot::kTargetCount; ++i) {
    AskEntry(context.portId, boot.TargetDetails[i]);
    AlignedDisplayForString(0x570a, "", ALIGN_PROMPT, "");
    const std::string more = ReadWord();
    if (more != "y" && more != "Y") break;
    NewLine();
  }
  ShowSection(0x570f);
  if (!DoOperation(kOpSetFcoeBoot, context.portId, &boot, nullptr)) {
    NewLine();
    displayErrInfo(status);
    return kExitCommandFailed;
  }
  NewLine();
  ShowSection(0x5712);
  std::wcout << std::flush;
  return kExitSuccess;
}

}  // namespace qvucli
