// -fcoe W -target -listactive | -getinfo T | -pbindinfo | -lunlist T: what an FCoE port reaches.
// The target word goes to the core as typed; the FCoE layer takes WWNs in either case, and what
// is shown is the WWN of its answer.
#include <iostream>
#include <list>

#include "cli/command_handlers.h"
#include "cli/exit_status.h"
#include "cli/operation_call.h"

namespace qvucli {

namespace fcoe_target_commands {
namespace {

constexpr int kTargetWord = 5;

using Target = _fcoeMappedTargetInfo;
constexpr Row<Target> kActiveTargetTail[] = {
    {0x520B, &Target::portMaxFrameSize}, {0x520C, &Target::fabricName}, {0x520D, &Target::portType},
    {0x520E, &Target::classOfService},   {0x520F, &Target::ScsiBusNumber}, {0x5210, &Target::ScsiTargetNumber},
};
constexpr Row<Target> kTargetInfoRows[] = {
    {0x5203, &Target::portName}, {0x5204, &Target::nodeName},         {0x520D, &Target::portType},
    {0x5214, &Target::portFCId}, {0x520B, &Target::portMaxFrameSize}, {0x520E, &Target::classOfService},
};

using Binding = _fcoePersistentTargetInfo;
constexpr Row<Binding> kBindingRows[] = {
    {0x5217, &Binding::NodeWWN},       {0x5218, &Binding::PortWWN},          {0x5202, &Binding::deviceId},
    {0x5213, &Binding::OSDeviceName},  {0x5219, &Binding::bindingType},      {0x520F, &Binding::ScsiBusNumber},
    {0x5210, &Binding::ScsiTargetNumber}, {0x521A, &Binding::ScsiOSLun},
};

using Lun = FcoeTargetLunDTO;
constexpr Row<Lun> kLunRows[] = {
    {0x521E, &Lun::LunName},  {0x521F, &Lun::Manufacture},  {0x5220, &Lun::ProductId},
    {0x5221, &Lun::Revision}, {0x5222, &Lun::Capacity},     {0x5223, &Lun::BlockSize},
    {0x6009, &Lun::Status},   {0x5224, &Lun::DeviceType},   {0x5213, &Lun::OSDeviceName},
    {0x5225, &Lun::FcpLun},   {0x5226, &Lun::SerialNumber},
};

// Whether the port has no discovered ports, as its port information says: a listing of its
// targets that failed then failed for that plain reason (the core's message 0xA00E).
bool ReachesNoTarget(const std::string& portId) {
  _FCoEPortInformationDTO_ port;
  return DoOperation(kOpFcoePortInfo, portId, nullptr, &port) && port.discoveredPorts == "0";
}

}  // namespace
}  // namespace fcoe_target_commands

int FcoeTargetListActive(const CommandContext& context) {
  using namespace fcoe_target_commands;
  std::list<Target> targets;
  if (!DoOperation(kOpFcoeActiveTargets, context.portId, nullptr, &targets)) {
    // The listing's own error, kept: the port information asked for next replaces the core's.
    __ErrorMessageDTO__ error;
    if (const auto lastError = QVU_CORE_ENTRY(QVUAPI_GetLastErrorMessage)) lastError(error);
    if (!ReachesNoTarget(context.portId)) {
      ShowMessage(0x5211);
      std::wcout << FormatErrInfo(error) << std::flush;
      return kExitCommandFailed;
    }
    // Still a failure of the listing (its exit status), but told as what the port is.
    NewLine();
    AlignedDisplayForString(0x5207, context.portId, ALIGN_TITLE, "");
    ShowMessage(0x5228);
    ShowRule();
    return kExitCommandFailed;
  }
  NewLine();
  AlignedDisplayForString(0x5207, context.portId, ALIGN_TITLE, "");
  for (const Target& t : targets) {
    AlignedDisplayForString(0x5204, t.nodeName, ALIGN_FIELD, "");
    AlignedDisplayForString(0x5203, t.portName, ALIGN_FIELD, "");
    AlignedDisplayForString(0x5202, t.portFCId, ALIGN_FIELD, "");
    AlignedDisplayForString(0x520A, t.ScsiBusNumber + "," + t.ScsiTargetNumber, ALIGN_FIELD, "");
    ShowRows(kActiveTargetTail, t);
    printFooter();
  }
  ShowRule();
  return kExitSuccess;
}

int FcoeTargetInfo(const CommandContext& context) {
  using namespace fcoe_target_commands;
  std::string target = context.argv[kTargetWord];
  Target info;
  if (!DoOperation(kOpFcoeTargetInformation, context.portId, target.data(), &info)) {
    ShowFailure(0x5215);
    return kExitCommandFailed;
  }
  NewLine();
  // The answer's WWN, not the word typed.
  AlignedDisplayForString(0x5212, info.portName, ALIGN_TITLE, "");
  ShowRows(kTargetInfoRows, info);
  ShowBlockEnd();
  return kExitSuccess;
}

int FcoePersistentBindings(const CommandContext& context) {
  using namespace fcoe_target_commands;
  std::list<Binding> bindings;
  if (!DoOperation(kOpBindings, context.portId, nullptr, &bindings)) {
    ShowFailure(0x521C);
    return kExitCommandFailed;
  }
  NewLine();
  if (bindings.empty()) {
    ShowFailure(0x521B);
    return kExitCommandFailed;
  }
  for (const Binding& b : bindings) {
    AlignedDisplayForString(0x5216, " ", ALIGN_MESSAGE, "");
    ShowRows(kBindingRows, b);
    ShowBlockEnd();
  }
  return kExitSuccess;
}

int FcoeTargetLunList(const CommandContext& context) {
  using namespace fcoe_target_commands;
  std::string target = context.argv[kTargetWord];
  std::list<Lun> luns;
  if (!DoOperation(kOpFcoeLuns, context.portId, target.data(), &luns)) {
    ShowFailure(0x5227);
    return kExitCommandFailed;
  }
  NewLine();
  AlignedDisplayForString(0x521D, luns.empty() || luns.front().TargetPWWN.empty() ? target : luns.front().TargetPWWN,
                          ALIGN_TITLE, "");
  for (const Lun& lun : luns) {
    ShowRows(kLunRows, lun);
    printFooter();
  }
  ShowRule();
  return kExitSuccess;
}

}  // namespace qvucli
