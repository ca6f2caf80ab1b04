#pragma once
// The login options of -portal -add, -target -login and -setinitiator, as the command table hands
// them to the parser: a word in their place that looks like an option and is none of them is
// refused before anything is sent, since dropping it would send something else than the user
// asked for (a CHAP login without authentication). What each option sets: setLoginOptions.
#include <iterator>

#include "cli/command_table.h"
#include "cli/input_checks.h"

namespace qvucli {

inline constexpr OptionSpec kLoginOptionList[] = {
    {"-mp", 0},
    {"-hd", 0},
    {"-dd", 0},
    {"-option", 0},
    // The help shows the CHAP names and secrets after them (target, then initiator); they are
    // asked for on standard input all the same, so these words are left as they are.
    {"-onewaychap", 2},
    {"-mutualchap", 4},
};

inline constexpr OptionSet kLoginOptions = {kLoginOptionList, std::size(kLoginOptionList), false,
                                            kMsgNotLoginOption,
                                            "[-mp] [-hd] [-dd] [-Option] [-oneWayCHAP | -mutualCHAP]"};

}  // namespace qvucli
