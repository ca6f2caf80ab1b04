#pragma once
// Handlers of the command table; each answers the program's exit status.
#include <string>

#include "cli/command_table.h"

struct _FCoEDiagFCPingTestRequestDTO_;

namespace qvucli {

struct WordRefusal;

// A word the command does not take (RefusedWord): the message with the word, then the command's
// usage; nothing is done.
int RefuseWord(const CommandContext& context, const WordRefusal& refusal);
int ShowUnknownCommand(const CommandContext& context);
int ShowWrongArgumentCount(const CommandContext& context);
int ShowAbout(const CommandContext& context);
int ShowHelp(const CommandContext& context);
int ShowAdapters(const CommandContext& context);
// init_commands.cpp
int GetInitiator(const CommandContext& context);
int SetInitiator(const CommandContext& context);
int PingCommand(const CommandContext& context);
// port_info_command.cpp, port_stat_command.cpp
int IscsiPortInfo(const CommandContext& context);
int IscsiDefaultParameters(const CommandContext& context);
int IscsiPortStatistics(const CommandContext& context);
// portal_commands.cpp
int ShowPortalList(const CommandContext& context);
int AddPortal(const CommandContext& context);
int RemovePortal(const CommandContext& context);
// target_commands.cpp
int ShowTargetListAll(const CommandContext& context);
int ShowTargetListActive(const CommandContext& context);
int GetTargetInfo(const CommandContext& context);
int LoginTarget(const CommandContext& context);
int RemoveTarget(const CommandContext& context);
int LogoutTarget(const CommandContext& context);
int GetLunList(const CommandContext& context);
int TargetSessionInfo(const CommandContext& context);
// modify_tcpip.cpp
int ModifyTcpIpDhcp(const CommandContext& context);
int ModifyTcpIpStatic(const CommandContext& context);
// boot_configuration.cpp
int IscsiGetBootConfig(const CommandContext& context);
int IscsiSetBootConfig(const CommandContext& context);
// isns_commands.cpp
int ShowIsnsList(const CommandContext& context);
int AddIsns(const CommandContext& context);
int RemoveIsns(const CommandContext& context);
// port_info_command.cpp, port_stat_command.cpp: FCoE rows
int FcoePortInfo(const CommandContext& context);
int FcoePortStatistics(const CommandContext& context);
int FcoeResetStatistics(const CommandContext& context);
// fcoe_target_commands.cpp
int FcoeTargetListActive(const CommandContext& context);
int FcoeTargetInfo(const CommandContext& context);
int FcoePersistentBindings(const CommandContext& context);
int FcoeTargetLunList(const CommandContext& context);
// dcb_commands.cpp
int FcoeDcbInfo(const CommandContext& context);
int FcoeGetDcbConfig(const CommandContext& context);
int FcoeSetDcb(const CommandContext& context);
// fc_ping_command.cpp
int FcPingTest(const CommandContext& context);
// The ping's request from the command's words: the target and the one option's value.
_FCoEDiagFCPingTestRequestDTO_ FcPingRequest(int argc, char** argv);
// fcoe_boot_configuration.cpp
int FcoeGetBootConfig(const CommandContext& context);
int FcoeSetBootConfig(const CommandContext& context);
// import_command.cpp
int ImportSettings(const CommandContext& context);

}  // namespace qvucli

namespace qvucli {
// The host name that -showadapter read.
extern std::string hostname;
}  // namespace qvucli
