#include "cli/command_table.h"

#include <iterator>

#include "cli/command_handlers.h"

namespace qvucli {

namespace {

// words, matchCount, argCount, code, handler, usage
constexpr CommandSpec kCommands[] = {
    {nullptr, 0, 0, 0, ShowUnknownCommand, "(unknown command)"},
    {nullptr, 0, 0, 1, ShowWrongArgumentCount, "(wrong number of arguments)"},
    {"-about", 0, 0, 2, ShowAbout, "-about"},
    {"-help", 0, 0, 3, ShowHelp, "-help"},
    {"-import", 0, 0, 4, ImportSettings, "-import"},
    {"-showadapter", 0, 0, 5, ShowAdapters, "-showadapter"},
    {"-iscsi -getinitiator", 0, 0, 9, GetInitiator, "-iscsi -getinitiator"},
    {"-iscsi -setinitiator", 0, 4, 10, SetInitiator, "-iscsi -setinitiator <Initiator Name>"},
    {"-iscsi * -portinfo", 0, 0, 6, IscsiPortInfo, "-iscsi <MAC> -portinfo"},
    {"-iscsi * -portstat", 0, 0, 7, IscsiPortStatistics, "-iscsi <MAC> -portstat"},
    {"-iscsi * -defparam", 0, 0, 8, IscsiDefaultParameters, "-iscsi <MAC> -defparam"},
    {"-iscsi * -ping", 0, 0, 27, PingCommand, "-iscsi <MAC> -ping <IP>"},
    {"-iscsi * -getbootconfig", 0, 0, 28, IscsiGetBootConfig, "-iscsi <MAC> -getbootconfig"},
    {"-iscsi * -setbootconfig", 0, 0, 29, IscsiSetBootConfig, "-iscsi <MAC> -setbootconfig"},
    {"-iscsi * -portal -listall", 0, 0, 11, ShowPortalList, "-iscsi <MAC> -portal -listall"},
    {"-iscsi * -portal -add", 0, 6, 12, AddPortal, "-iscsi <MAC> -portal -add <IP> <Port>"},
    {"-iscsi * -portal -remove", 0, 6, 13, RemovePortal,
     "-iscsi <MAC> -portal -remove <IP> <Port>"},
    {"-iscsi * -target -listall", 0, 0, 14, ShowTargetListAll, "-iscsi <MAC> -target -listall"},
    {"-iscsi * -target -listactive", 0, 0, 15, ShowTargetListActive, "-iscsi <MAC> -target -listactive"},
    {"-iscsi * -target -getinfo", 0, 6, 16, GetTargetInfo,
     "-iscsi <MAC> -target -getinfo <Target>"},
    {"-iscsi * -target -login", 0, 7, 17, LoginTarget,
     "-iscsi <MAC> -target -login <Target> <IP> [<Port>]"},
    {"-iscsi * -target -sessioninfo", 0, 6, 18, TargetSessionInfo,
     "-iscsi <MAC> -target -sessioninfo <Target> <Session>"},
    {"-iscsi * -target -remove", 0, 6, 19, RemoveTarget, "-iscsi <MAC> -target -remove <Target>"},
    {"-iscsi * -target -logout", 0, 6, 20, LogoutTarget,
     "-iscsi <MAC> -target -logout <Target> <Sessions>"},
    {"-iscsi * -target -lunlist", 0, 6, 21, GetLunList,
     "-iscsi <MAC> -target -lunlist <Target>"},
    // "-dhcp" is examined only once its VLAN word is there, so without it the command is unknown.
    {"-iscsi * -modifytcpip -dhcp", 6, 0, 22, ModifyTcpIpDhcp,
     "-iscsi <MAC> -modifytcpip -dhcp <VLAN>"},
    {"-iscsi * -modifytcpip -static", 6, 9, 23, ModifyTcpIpStatic,
     "-iscsi <MAC> -modifytcpip -static <VLAN> <IP> <Mask> <Gateway>"},
    {"-iscsi * -isns -listall", 0, 0, 24, ShowIsnsList, "-iscsi <MAC> -isns -listall"},
    {"-iscsi * -isns -add", 0, 6, 25, AddIsns, "-iscsi <MAC> -isns -add <IP>"},
    {"-iscsi * -isns -remove", 0, 6, 26, RemoveIsns, "-iscsi <MAC> -isns -remove <IP>"},
    {"-fcoe * -portinfo", 0, 0, 30, FcoePortInfo, "-fcoe <portWWN> -portinfo"},
    {nullptr, 0, 0, 31, nullptr, "(none)"},
    {"-fcoe * -target -listactive", 0, 0, 32, FcoeTargetListActive, "-fcoe <portWWN> -target -listactive"},
    {"-fcoe * -target -getinfo", 0, 6, 33, FcoeTargetInfo,
     "-fcoe <portWWN> -target -getinfo <Target>"},
    {"-fcoe * -target -pbindinfo", 0, 0, 34, FcoePersistentBindings, "-fcoe <portWWN> -target -pbindinfo"},
    {"-fcoe * -portstat", 0, 0, 35, FcoePortStatistics, "-fcoe <portWWN> -portstat"},
    {"-fcoe * -resetstat", 0, 0, 36, FcoeResetStatistics, "-fcoe <portWWN> -resetstat"},
    {"-fcoe * -target -lunlist", 0, 6, 37, FcoeTargetLunList,
     "-fcoe <portWWN> -target -lunlist <Target>"},
    {"-fcoe * -getdcbinfo", 0, 0, 38, FcoeDcbInfo, "-fcoe <portWWN> -getdcbinfo"},
    {"-fcoe * -getdcbconfig", 0, 0, 39, FcoeGetDcbConfig, "-fcoe <portWWN> -getdcbconfig"},
    {"-fcoe * -setdcb", 0, 0, 40, FcoeSetDcb, "-fcoe <portWWN> -setdcb"},
    // Without its target word the FCoE ping is an unknown command, not a short one.
    {"-fcoe * -ping", 5, 0, 41, FcPingTest, "-fcoe <portWWN> -ping <Target>"},
    {"-fcoe * -getbootconfig", 0, 0, 42, FcoeGetBootConfig, "-fcoe <portWWN> -getbootconfig"},
    {"-fcoe * -setbootconfig", 0, 0, 43, FcoeSetBootConfig, "-fcoe <portWWN> -setbootconfig"},
};

static_assert(std::size(kCommands) == kCommandCodes, "one row per command code");

}  // namespace

const CommandSpec* CommandTable(std::size_t& count) {
  count = std::size(kCommands);
  return kCommands;
}

const CommandSpec* FindCommand(int code) {
  for (const CommandSpec& row : kCommands) {
    if (row.code == code) return &row;
  }
  return nullptr;
}

}  // namespace qvucli
