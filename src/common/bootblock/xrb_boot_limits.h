#pragma once
// The domain of the boot agent's (XRB) settings of a port, which every writer of them keeps to
// (the ServiceAPI parameter request, the CIM boot source setting, the adapter model's write): the
// numbers the agent takes only within a range narrower than their 32-bit word. The retry count
// and the flags take any value of their word. A value beyond its range is refused with the
// setting named and its bound; a value the port holds and a change leaves as it is is never the
// reason a change is refused (an older release or another program may have stored it).
#include <cstdint>
#include <string>

namespace bootlayout {

struct XrbBootNumber {
    const char* field;     // in the parameter record (the ServiceAPI documents)
    const char* property;  // in the CIM boot source setting
    std::uint32_t highest; // the lowest is 0
};
inline constexpr XrbBootNumber kXrbBootProtocol{"boot_prot", "BootProtocol", 5};
inline constexpr XrbBootNumber kXrbBootstrapType{"bootstrap", "BootStrapType", 3};
inline constexpr XrbBootNumber kXrbBannerTimeout{"banner_timeout", "BannerTimeout", 15};
inline constexpr XrbBootNumber kXrbHotKey{"hot_key", "HotKey", 1};
inline constexpr XrbBootNumber kXrbLinkSpeed{"link_speed", "LinkSpeed", 6};
inline constexpr XrbBootNumber kXrbVlanId{"vlan_id", "VLANID", 1023};

// The agent's on/off settings (xrb_enable, banner_enable, wol_enable, vlan_enable, prevent_fcoe,
// prevent_iscsi): 0 or 1 on every road. The CIM boot source setting reads them as booleans and
// the adapter model writes them as 0 or 1, so a 2 or 255 stored by a request would be read as a
// setting nobody wrote.
inline constexpr std::uint32_t kXrbSwitchHighest = 1;

// Every ranged number, for the writers that walk them: with a record type's members beside
// each, in the same order.
inline constexpr const XrbBootNumber* kXrbBootNumbers[] = {&kXrbBootProtocol, &kXrbBootstrapType, &kXrbBannerTimeout,
                                                          &kXrbHotKey,       &kXrbLinkSpeed,      &kXrbVlanId};

// Whether `given` may be written where the port holds `held`.
inline bool XrbNumberFits(const XrbBootNumber& number, std::uint32_t given, std::uint32_t held) {
    return given == held || given <= number.highest;
}

// After "<setting>: ".
inline std::string XrbNumberRefusal(const XrbBootNumber& number, std::uint32_t given) {
    return "give a whole number from 0 to " + std::to_string(number.highest) + ", not " + std::to_string(given);
}

// The members of a record in the order of kXrbBootNumbers.
template <class Record, class Word>
struct XrbMembers {
    Word Record::*members[6];
};

// The first ranged number of `given` that may not be written over `held` (null when it fits).
template <class Record, class Word>
const XrbBootNumber* FindXrbUnfit(const Record& given, const Record& held, const XrbMembers<Record, Word>& m,
                                  std::uint32_t* value = nullptr) {
    for (int i = 0; i < 6; ++i) {
        const std::uint32_t v = given.*m.members[i];
        if (!XrbNumberFits(*kXrbBootNumbers[i], v, held.*m.members[i])) {
            if (value) *value = v;
            return kXrbBootNumbers[i];
        }
    }
    return nullptr;
}

}  // namespace bootlayout
