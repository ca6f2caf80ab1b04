/*
 * Holds the constant table that ties the words typed after the program name to a handler, and
 * gives it out whole through CommandTable or one row at a time through FindCommand. Rows with
 * keywords are tried from top to bottom, while rows whose words are null are reached by their
 * code. Word counts include the program name: the FC ping's 5 is that name, three keyword places
 * and the target, so with four words its row is passed over. Nothing here changes at run time, so
 * all callers share the same rows.
 */
#include "cli/command_table.h"

#include <iterator>

#include "cli/command_handlers.h"
#include "cli/input_checks.h"
#include "cli/login_words.h"

namespace qvucli {

namespace {

// The FC ping's options, each with its value (one per run).
constexpr OptionSpec kPingOptionList[] = {{"-pcount", 1}, {"-timeout", 1}};
// The pointer and the count come from the same array, so an option added to kPingOptionList is
// picked up here without further change; the usage text is written by hand and has to be extended
// with it. Each option owns one word: in "-ping T -pcount 5", T is the value word and the rest is
// one option of two words. As oneOnly is set, a -timeout after that would be one option too many.
constexpr OptionSet kPingOptions = {kPingOptionList, std::size(kPingOptionList), true, kMsgNotAnOption,
                                    "[-pcount <Count> | -timeout <Seconds>]"};

// words, matchCount, argCount, code, handler, usage, valueWords, options, changes
constexpr CommandSpec kCommands[] = {
    {nullptr, 0, 0, 0, ShowUnknownCommand, "(unknown command)", 0, nullptr, false},
    {nullptr, 0, 0, 1, ShowWrongArgumentCount, "(wrong number of arguments)", 0, nullptr, false},
    {"-about", 0, 0, 2, ShowAbout, "-about", 0, nullptr, false},
    {"-help", 0, 0, 3, ShowHelp, "-help", 0, nullptr, false},
    {"-import", 0, 0, 4, ImportSettings, "-import", 0, nullptr, true},
    {"-showadapter", 0, 0, 5, ShowAdapters, "-showadapter", 0, nullptr, false},
    {"-iscsi -getinitiator", 0, 0, 9, GetInitiator, "-iscsi -getinitiator", 0, nullptr, false},
    {"-iscsi -setinitiator", 0, 4, 10, SetInitiator, "-iscsi -setinitiator <Initiator Name>", 1, &kLoginOptions,
     true},
    {"-iscsi * -portinfo", 0, 0, 6, IscsiPortInfo, "-iscsi <MAC> -portinfo", 0, nullptr, false},
    {"-iscsi * -portstat", 0, 0, 7, IscsiPortStatistics, "-iscsi <MAC> -portstat", 0, nullptr, false},
    {"-iscsi * -defparam", 0, 0, 8, IscsiDefaultParameters, "-iscsi <MAC> -defparam", 0, nullptr, false},
    {"-iscsi * -ping", 0, 0, 27, PingCommand, "-iscsi <MAC> -ping <IP>", 1, nullptr, false},
    {"-iscsi * -getbootconfig", 0, 0, 28, IscsiGetBootConfig, "-iscsi <MAC> -getbootconfig", 0, nullptr, false},
    {"-iscsi * -setbootconfig", 0, 0, 29, IscsiSetBootConfig, "-iscsi <MAC> -setbootconfig", 0, nullptr, true},
    {"-iscsi * -portal -listall", 0, 0, 11, ShowPortalList, "-iscsi <MAC> -portal -listall", 0, nullptr, false},
    {"-iscsi * -portal -add", 0, 6, 12, AddPortal, "-iscsi <MAC> -portal -add <IP> [<Port>]", 2, &kLoginOptions,
     true},
    {"-iscsi * -portal -remove", 0, 6, 13, RemovePortal, "-iscsi <MAC> -portal -remove <IP> [<Port>]", 2, nullptr,
     true},
    {"-iscsi * -target -listall", 0, 0, 14, ShowTargetListAll, "-iscsi <MAC> -target -listall", 0, nullptr, false},
    {"-iscsi * -target -listactive", 0, 0, 15, ShowTargetListActive, "-iscsi <MAC> -target -listactive", 0, nullptr,
     false},
    {"-iscsi * -target -getinfo", 0, 6, 16, GetTargetInfo, "-iscsi <MAC> -target -getinfo <Target>", 1, nullptr,
     false},
    {"-iscsi * -target -login", 0, 7, 17, LoginTarget, "-iscsi <MAC> -target -login <Target> <IP> [<Port>]", 3,
     &kLoginOptions, true},
    {"-iscsi * -target -sessioninfo", 0, 6, 18, TargetSessionInfo,
     "-iscsi <MAC> -target -sessioninfo <Target> [<Session>]", 2, nullptr, false},
    {"-iscsi * -target -remove", 0, 6, 19, RemoveTarget, "-iscsi <MAC> -target -remove <Target>", 1, nullptr, true},
    // The session ids may be one comma list or words of their own.
    {"-iscsi * -target -logout", 0, 6, 20, LogoutTarget, "-iscsi <MAC> -target -logout <Target> [<Sessions>]",
     kAnyNumberOfWords, nullptr, true},
    {"-iscsi * -target -lunlist", 0, 6, 21, GetLunList, "-iscsi <MAC> -target -lunlist <Target>", 1, nullptr, false},
    // "-dhcp" is examined only once its VLAN word is there, so without it the command is unknown.
    {"-iscsi * -modifytcpip -dhcp", 6, 0, 22, ModifyTcpIpDhcp, "-iscsi <MAC> -modifytcpip -dhcp <VLAN>", 1, nullptr,
     true},
    {"-iscsi * -modifytcpip -static", 6, 9, 23, ModifyTcpIpStatic,
     "-iscsi <MAC> -modifytcpip -static <VLAN> <IP> <Mask> <Gateway>", 4, nullptr, true},
    {"-iscsi * -isns -listall", 0, 0, 24, ShowIsnsList, "-iscsi <MAC> -isns -listall", 0, nullptr, false},
    {"-iscsi * -isns -add", 0, 6, 25, AddIsns, "-iscsi <MAC> -isns -add <IP>", 1, nullptr, true},
    {"-iscsi * -isns -remove", 0, 6, 26, RemoveIsns, "-iscsi <MAC> -isns -remove <IP>", 1, nullptr, true},
    {"-fcoe * -portinfo", 0, 0, 30, FcoePortInfo, "-fcoe <portWWN> -portinfo", 0, nullptr, false},
    {nullptr, 0, 0, 31, nullptr, "(none)", 0, nullptr, false},
    {"-fcoe * -target -listactive", 0, 0, 32, FcoeTargetListActive, "-fcoe <portWWN> -target -listactive", 0,
     nullptr, false},
    {"-fcoe * -target -getinfo", 0, 6, 33, FcoeTargetInfo, "-fcoe <portWWN> -target -getinfo <Target>", 1, nullptr,
     false},
    {"-fcoe * -target -pbindinfo", 0, 0, 34, FcoePersistentBindings, "-fcoe <portWWN> -target -pbindinfo", 0,
     nullptr, false},
    {"-fcoe * -portstat", 0, 0, 35, FcoePortStatistics, "-fcoe <portWWN> -portstat", 0, nullptr, false},
    {"-fcoe * -resetstat", 0, 0, 36, FcoeResetStatistics, "-fcoe <portWWN> -resetstat", 0, nullptr, true},
    {"-fcoe * -target -lunlist", 0, 6, 37, FcoeTargetLunList, "-fcoe <portWWN> -target -lunlist <Target>", 1,
     nullptr, false},
    {"-fcoe * -getdcbinfo", 0, 0, 38, FcoeDcbInfo, "-fcoe <portWWN> -getdcbinfo", 0, nullptr, false},
    {"-fcoe * -getdcbconfig", 0, 0, 39, FcoeGetDcbConfig, "-fcoe <portWWN> -getdcbconfig", 0, nullptr, false},
    {"-fcoe * -setdcb", 0, 0, 40, FcoeSetDcb, "-fcoe <portWWN> -setdcb", 0, nullptr, true},
    // Without its target word the FCoE ping is an unknown command, not a short one. It changes
    // nothing, but the handler takes its option only as the last two words: a further word would
    // drop the count or time-out asked for.
    {"-fcoe * -ping", 5, 0, 41, FcPingTest, "-fcoe <portWWN> -ping <Target>", 1, &kPingOptions, true},
    {"-fcoe * -getbootconfig", 0, 0, 42, FcoeGetBootConfig, "-fcoe <portWWN> -getbootconfig", 0, nullptr, false},
    {"-fcoe * -setbootconfig", 0, 0, 43, FcoeSetBootConfig, "-fcoe <portWWN> -setbootconfig", 0, nullptr, true},
};

// Compares only the number of rows, 44 for the codes 0 to 43, so the row of the unused code 31
// counts too. It does not look at the codes themselves: one code given twice while another is left
// out would still compile, and FindCommand would then return the upper of the two rows.
static_assert(std::size(kCommands) == kCommandCodes, "one row per command code");

}  // namespace

// Sets count to the number of rows, whatever it held before, and returns the first row. The array
// is static, so the pointer stays valid for the whole run and the caller frees nothing. A caller
// matching words has to pass over rows whose words are null, which stand at the top and also in
// the middle of the table.
const CommandSpec* CommandTable(std::size_t& count) {
  count = std::size(kCommands);
  return kCommands;
}

// Searches by the code field because a row's position is not its code: index 6 holds code 9, while
// code 6 sits at index 8. Using a code as an index would run the wrong handler.
const CommandSpec* FindCommand(int code) {
  for (const CommandSpec& row : kCommands) {
    // The loop variable is a reference, so this is the address of the table's own row and outlives
    // the loop. The row of code 31 is found like the others but has a null handler, to be tested
    // before a call.
    if (row.code == code) return &row;
  }
  // Reached only for a code outside 0 to 43, as each code in that range has its row.
  return nullptr;
}

}  // namespace qvucli
