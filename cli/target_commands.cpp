// -iscsi MAC -target -listall | -listactive | -getinfo T | -login T IP [PORT] [options] |
// -remove T | -logout T [SESSIONS] | -lunlist T.
#include <iostream>
#include <list>
#include <sstream>

#include "cli/command_handlers.h"
#include "cli/exit_status.h"
#include "cli/input_checks.h"
#include "cli/iscsi_name_case.h"
#include "cli/operation_call.h"
#include "cli/port_word.h"
#include "core/api/qvu_layer_codes.h"

namespace qvucli {

namespace target_commands {
namespace {

// The target has no session of that id on the port (shown with the id).
constexpr unsigned long kMsgNoSuchSession = 0x701F;
constexpr int kTargetWord = 5, kAddressWord = 6, kSessionWord = 6, kPortWord = 7;

void Notice(bool emptyLine = true) {
  AlignedDisplayForString(0x7013, "", ALIGN_MESSAGE, "");
  if (emptyLine) std::wcout << L"\n";
}

// The target word, trimmed, in the port's spelling; empty (after message 0x7019) when it is no
// iSCSI name: open-iscsi makes a path of it.
std::string TargetWord(const CommandContext& context) {
  std::string name = context.argv[kTargetWord];
  if (IsIscsiName(name)) return ListedTargetName(context.portId, name);
  AlignedDisplayForString(kMsgNotIscsiName, " ", ALIGN_MESSAGE, "");
  return {};
}

// The core's answers read here, from its list: iscsiadm refused to read a node record of the port
// (the targets it read come with it), and a program of the host it runs is not there to start.
constexpr int32_t kRecordRefused = QVU_ERR_RECORD_REFUSED;
constexpr int32_t kProgramMissing = QVU_ERR_PROGRAM_MISSING;

int ShowTargetList(const CommandContext& context, unsigned long operation, unsigned long heading,
                   unsigned long failure) {
  Notice();
  std::list<_IscsiTargetDTO_> targets;
  const bool listed = DoOperation(operation, context.portId, nullptr, &targets);
  // A list short of a refused record is shown as far as it goes, and the refusal after it: the
  // target left out may well be one the port is logged in to.
  const bool partial = !listed && status == kRecordRefused;
  if (!listed && !partial) {
    ShowFailure(failure);
    return kExitCommandFailed;
  }
  AlignedDisplayForString(heading, " : ", ALIGN_MESSAGE, "");
  ShowRule(96);
  AlignedDisplayForString(0x6002, " ", ALIGN_MESSAGE, "");
  ShowRule(96);
  if (targets.empty()) AlignedDisplayForString(0x6045, "", ALIGN_SECTION, "");
  for (const _IscsiTargetDTO_& t : targets)
    std::wcout << CLI_ConvertToWstring(t.Status) << L"   \t" << CLI_ConvertToWstring(t.Manual) << L"   \t"
               << CLI_ConvertToWstring(t.ISCSIName) << L"\n";
  ShowRule(96);
  std::wcout << std::flush;
  if (partial) {
    ShowFailure(failure);
    return kExitCommandFailed;
  }
  return kExitSuccess;
}

using Target = _IscsiTargetDTO_;
// SessionCount before Manual, although the record holds Manual first.
constexpr Row<Target> kTargetRows[] = {
    {0x6007, &Target::ISCSIName},       {0x6008, &Target::Alias},
    {0x6009, &Target::Status},          {0x600A, &Target::PortalIPAddress},
    {0x600B, &Target::PortalPortNumber}, {0x600C, &Target::SessionCount},
    {0x600D, &Target::Manual},
};

using Lun = IscsiTargetLunDTO;
constexpr Row<Lun> kLunRows[] = {
    {0x5223, &Lun::BlockSize}, {0x5222, &Lun::Capacity},  {0x521F, &Lun::Manufacture},
    {0x6043, &Lun::Model},     {0x6009, &Lun::Status},    {0x6044, &Lun::DeviceType},
};

using Session = IscsiTargetSessionInfoDTO;
// Fields 1-28 describe the session, 29-41 its connection; the labels skip 0x602F.
constexpr Row<Session> kSessionRows[] = {
    {0x6014, &Session::TargetName},
    {0x6015, &Session::SessionID},
    {0x6016, &Session::InitiatorName},
    {0x6017, &Session::SessionStatus},
    {0x6018, &Session::ISID},
    {0x6019, &Session::ISIDQualifier},
    {0x601A, &Session::TSIH},
    {0x601B, &Session::iSCSIBoot},
    {0x601C, &Session::InitialR2T},
    {0x601D, &Session::ImmediateData},
    {0x601E, &Session::MaxConnections},
    {0x601F, &Session::MaxOutstandingR2T},
    {0x6020, &Session::FirstBurstLength},
    {0x6021, &Session::MaxBurstLength},
    {0x6022, &Session::ErrorRecoveryLevel},
    {0x6023, &Session::DataPDUInOrder},
    {0x6024, &Session::DataSequenceInOrder},
    {0x6025, &Session::DefaultTimeToWait},
    {0x6026, &Session::DefaultTimeToRetain},
    {0x6027, &Session::SessionDirection},
    {0x6028, &Session::CommandPDUs},
    {0x6029, &Session::ResponsePDUs},
    {0x602A, &Session::XmtDataOctets},
    {0x602B, &Session::RecvDataOctets},
    {0x602C, &Session::DigestErrors},
    {0x602D, &Session::FormatErrors},
    {0x602E, &Session::ConnectionTimeOutErrors},
    {0x6030, &Session::SessionTargetAlias},
    {0x6031, &Session::iSCSIConnectionID},
    {0x6032, &Session::ConnectionStatus},
    {0x6033, &Session::SourceIP},
    {0x6034, &Session::SourcePort},
    {0x6035, &Session::DestinationIP},
    {0x6036, &Session::DestinationPort},
    {0x6037, &Session::RedirectDireDestIP},
    {0x6038, &Session::RedirectDireDestPort},
    {0x6039, &Session::AuthMethod},
    {0x603A, &Session::HeaderDigest},
    {0x603B, &Session::DataDigest},
    {0x603C, &Session::MaxRecvDataSegmentLength},
    {0x603D, &Session::TCPMSS},
};

// One session id: decimal, 0 to 99999.
bool IsDecimalId(const std::string& word) { return word.find(',') == std::string::npos && isValidSessionIDList(word); }

// Whether the port's target list holds the name (compared after trimming blanks).
bool KnownTarget(const CommandContext& context, const std::string& name) {
  std::list<_IscsiTargetDTO_> targets;
  if (!DoOperation(kOpAllTargets, context.portId, nullptr, &targets)) return false;
  for (const _IscsiTargetDTO_& t : targets) {
    std::string listed = t.ISCSIName;
    if (trim(listed) == name) return true;
  }
  return false;
}

// Whether every session id names one of the target's sessions on the port (ids count from 0
// within the target's sessions); else, after saying how many it has, nothing is logged out: the
// core would log out the others and report success. A target whose sessions cannot be counted
// is left to the core, which says why.
bool SessionsExist(const std::string& portId, const IscsiTargetLogoutDTO& logout) {
  std::string name = logout.TargetName;
  Target target;
  if (!DoOperation(kOpIscsiTargetInformation, portId, name.data(), &target)) return true;
  std::string count = target.SessionCount;
  trim(count);
  if (count.empty() || count.size() > 5 || !isValidDigit(count.c_str())) return true;
  const unsigned long sessions = std::stoul(count);
  for (const std::string& id : logout.SessionIDs)
    if (sessions > 0 && std::stoul(id) >= sessions) {
      ShowMessage(kMsgNoSuchSession, id);
      return false;
    }
  return true;
}

}  // namespace
}  // namespace target_commands

std::string ListedTargetName(const std::string& portId, const std::string& name) {
  if (!HasUpperCase(name)) return name;
  std::list<_IscsiTargetDTO_> targets;
  if (DoOperation(kOpAllTargets, portId, nullptr, &targets)) {
    const std::string folded = FoldedIscsiName(name);
    for (const _IscsiTargetDTO_& t : targets) {
      std::string listed = t.ISCSIName;
      if (FoldedIscsiName(trim(listed)) == folded) return listed;
    }
  }
  return FoldedIscsiName(name);
}

int ShowTargetListAll(const CommandContext& context) {
  using namespace target_commands;
  return ShowTargetList(context, kOpAllTargets, 0x6001, 0x6003);
}

int ShowTargetListActive(const CommandContext& context) {
  using namespace target_commands;
  return ShowTargetList(context, kOpIscsiActiveTargets, 0x6004, 0x6005);
}

int GetTargetInfo(const CommandContext& context) {
  using namespace target_commands;
  std::string name = TargetWord(context);
  if (name.empty()) return kExitRefusedWord;
  Notice();
  Target target;
  if (!DoOperation(kOpIscsiTargetInformation, context.portId, name.data(), &target)) {
    ShowFailure(0x600E);
    return kExitCommandFailed;
  }
  AlignedDisplayForString(0x6006, " ", ALIGN_TITLE, "");
  ShowRows(kTargetRows, target);
  ShowBlockEnd();
  return kExitSuccess;
}

int LoginTarget(const CommandContext& context) {
  using namespace target_commands;
  _IscsiTargetLogin_ login;
  login.TargetName = TargetWord(context);
  if (login.TargetName.empty()) return kExitRefusedWord;
  login.PortalIPAddress = CanonicalIP(context.argv[kAddressWord]);
  if (login.PortalIPAddress.empty()) {
    AlignedDisplayForString(0x7001, " ", ALIGN_MESSAGE, "");
    return kExitRefusedWord;
  }
  login.PortalPortNumber = kDefaultIscsiPort;
  if (context.argc > kPortWord && !TakePortWord(context.argv[kPortWord], login.PortalPortNumber))
    return kExitRefusedWord;
  // Only once every word passed its check: a refused word sends nothing (exit status 1).
  Notice(false);
  login.ImmediateData = "No";
  if (!KnownTarget(context, login.TargetName)) {
    // Targets that cannot be listed for want of iscsiadm are no unknown target: the login would
    // meet the same, so that is the answer, and nothing is asked.
    if (status == kProgramMissing) {
      displayErrInfo(status);
      return kExitCommandFailed;
    }
    AlignedDisplayForString(0x600F, "", ALIGN_PROMPT, "");
    std::string answer = ReadWord();
    if (answer != "Y" && answer != "y") {
      AlignedDisplayForString(0x6010, " ", ALIGN_MESSAGE, "");
      return kExitCommandFailed;
    }
    login.Manual = true;
  }
  setDefaultLoginOptions(login.Login);
  if (context.argc > kPortWord) setLoginOptions(login.Login, context.argc, context.argv);
  return Perform(kOpLogin, context.portId, &login, 0x6011);
}

int RemoveTarget(const CommandContext& context) {
  using namespace target_commands;
  std::string name = TargetWord(context);
  if (name.empty()) return kExitRefusedWord;
  return Perform(kOpRemoveTarget, context.portId, name.data(), 0x6012);
}

int LogoutTarget(const CommandContext& context) {
  using namespace target_commands;
  IscsiTargetLogoutDTO logout;
  logout.TargetName = TargetWord(context);
  if (logout.TargetName.empty()) return kExitRefusedWord;
  // The ids may be one comma list or words of their own ("0 1" as "0,1"): every one is taken,
  // so that the success message speaks of every session asked for.
  for (int i = kSessionWord; i < context.argc; ++i) {
    const std::string list = context.argv[i];
    if (!isValidSessionIDList(list)) {
      AlignedDisplayForString(0x7011, list, ALIGN_MESSAGE, "");
      return kExitRefusedWord;
    }
    std::istringstream in(list);
    for (std::string id; std::getline(in, id, ',');)
      if (!id.empty()) logout.SessionIDs.push_back(id);
  }
  if (logout.SessionIDs.empty()) logout.SessionIDs.push_back("0");
  Notice();
  if (!SessionsExist(context.portId, logout)) return kExitCommandFailed;
  return Perform(kOpLogout, context.portId, &logout, 0x603F);
}

int TargetSessionInfo(const CommandContext& context) {
  using namespace target_commands;
  Session session;
  session.TargetName = TargetWord(context);
  if (session.TargetName.empty()) return kExitRefusedWord;
  session.SessionID = context.argc > kSessionWord ? context.argv[kSessionWord] : "0";
  // A position in the port's session report: a word that is no number is not read as 0.
  if (!IsDecimalId(session.SessionID)) {
    AlignedDisplayForString(0x7011, session.SessionID, ALIGN_MESSAGE, "");
    return kExitRefusedWord;
  }
  if (!DoOperation(kOpSessionInformation, context.portId, &session, &session)) {
    // Through the wide stream like every other line, so that it keeps its place.
    std::wcout << L"status - " << static_cast<uint32_t>(status) << L"\n";
    ShowFailure(0x603E);
    return kExitCommandFailed;
  }
  AlignedDisplayForString(0x6013, " ", ALIGN_TITLE, "");
  ShowRows(kSessionRows, session);
  ShowBlockEnd();
  return kExitSuccess;
}

int GetLunList(const CommandContext& context) {
  using namespace target_commands;
  std::string name = TargetWord(context);
  if (name.empty()) return kExitRefusedWord;
  Notice();
  std::list<Lun> luns;
  if (!DoOperation(kOpIscsiLuns, context.portId, name.data(), &luns)) {
    ShowFailure(0x6042);
    return kExitCommandFailed;
  }
  AlignedDisplayForString(0x6040, " ", ALIGN_MESSAGE, "");
  if (luns.empty()) {
    ShowRule();
    AlignedDisplayForString(0x6046, "", ALIGN_SECTION, "");
  }
  for (const Lun& lun : luns) {
    AlignedDisplayForString(0x6041, lun.LunName, ALIGN_TITLE, "");
    ShowRows(kLunRows, lun);
    std::wcout << L"\n";
  }
  ShowRule();
  std::wcout << std::flush;
  return kExitSuccess;
}

}  // namespace qvucli
