/*
 * Converts between a role's privilege mask and the embedded CIM_Privilege text that stands for it.
 * Text walks the fixed pair list from All and writes parallel arrays for the bits that are set;
 * Apply reads such arrays and sets or clears one bit per entry. Both go through the one activity
 * table, Text by way of Activity and Apply by way of MapPrivilege, so the two directions agree.
 * Apply works on the caller's mask in memory and stores nothing on the controller.
 */
#include "provider/cim/oob/privileges.h"

#include <cstring>

#include "provider/cim/accounts/account_access.h"
#include "provider/core/embedded_instance.h"

namespace privileges {

namespace {

// The position is the privilege kind less 1, so reordering the table would change what stored mask
// bits mean to clients. Activity and MapPrivilege both have its length, 5, written into them.
constexpr std::uint16_t kActivities[] = {5, 6, 7, 1, 16000};  // by privilege kind 1-5

// Over 23 profiles this admits 69 pairs of kinds 1-3, three of kind 4 and one of kind 5, 73 in
// all.
bool Exists(unsigned profile, unsigned privilege) {
    if (privilege <= 3) return true;
    if (privilege == 4) return profile == 8 || profile == 9 || profile == 18;
    return privilege == 5 && profile == 22;
}

}  // namespace

bool ReadRole(HxMgmtApi& api, unsigned role, hxcfg_role_rec_t& rec, int& index) {
    std::memset(&rec, 0, sizeof rec);
    // The number is tested before the cast to a byte, which would otherwise turn 257 into 1 and
    // read another role.
    return accounts::IsPrincipalNumber(role) && api.get_role_record(rec, static_cast<unsigned char>(role), index) == role;
}

const std::vector<Pair>& All() {
    // The list is built on the first call and kept for the life of the process, so callers may
    // hold the reference.
    static const std::vector<Pair> pairs = [] {
        std::vector<Pair> out;
        for (unsigned profile = 1; profile <= HxMgmtApi::kProfileCount; ++profile)
            for (unsigned privilege = 1; privilege <= HxMgmtApi::kPrivilegeCount; ++privilege)
                if (Exists(profile, privilege)) out.push_back({profile, privilege});
        return out;
    }();
    return pairs;
}

QarnStringT<char> InstanceId(const Pair& p) {
    QarnStringT<char> id;
    // The profile is written in hexadecimal without padding: profile 8 with privilege 4 gives
    // "QARN:14.804", profile 22 with privilege 5 gives "QARN:14.1605".
    id.Format("QARN:%u.%x0%u", 14u, p.profile, p.privilege);
    return id;
}

std::uint16_t Activity(unsigned privilege) {
    return privilege >= 1 && privilege <= 5 ? kActivities[privilege - 1] : 0;
}

unsigned MapPrivilege(std::uint16_t activity) {
    for (unsigned k = 0; k < 5; ++k)
        if (kActivities[k] == activity) return k + 1;
    return kNoPrivilege;
}

QarnStringT<char> Text(HxMgmtApi& api, const Mask mask) {
    std::vector<unsigned short> activities, formats;
    std::vector<QarnStringT<char>> profiles;
    // If byte 7 of the mask is 0x09, profile 8 holds kinds 1 and 4: the activities get 5 and 1,
    // and the profile's name and the format 16000 are each added twice.
    for (const Pair& p : All()) {
        if (!api.privilege_is_set(mask, static_cast<HxMgmtApi::cim_profile>(p.profile),
                                  static_cast<HxMgmtApi::privilege>(p.privilege)))
            continue;
        activities.push_back(Activity(p.privilege));
        profiles.emplace_back(HxMgmtApi::GetProfileName(p.profile));
        formats.push_back(16000);
    }
    VyxCIMEmbeddedInstance text("CIM_Privilege");
    text.setProperty("InstanceID", QarnStringT<char>("Embedded"));
    text.setProperty("PrivilegeGranted", true);
    text.setProperty("RepresentsAuthorizationRights", false);
    text.setProperty("Activities", activities);
    text.setProperty("ActivityQualifiers", profiles);
    text.setProperty("QualifierFormats", formats);
    return text.ToString();
}

bool Apply(HxMgmtApi& api, const QarnStringT<char>& text, Mask mask, std::string& why) {
    const VyxCIMEmbeddedInstance given(text);
    std::vector<unsigned short> activities;
    std::vector<QarnStringT<char>> profiles;
    bool granted = false;
    if (!given.IsValid()) {
        why = "give an instance of CIM_Privilege";
        return false;
    }
    // The chain stops at the first property that cannot be read, so `why` names one even if
    // several are missing. QualifierFormats is not read at all.
    const char* missing = !given.getProperty("Activities", activities)           ? "Activities"
                          : !given.getProperty("ActivityQualifiers", profiles)   ? "ActivityQualifiers"
                          : !given.getProperty("PrivilegeGranted", granted)      ? "PrivilegeGranted"
                                                                                 : nullptr;
    if (missing) {
        why = "the property " + std::string(missing) +
              " of the embedded CIM_Privilege: give it (Activities, ActivityQualifiers and PrivilegeGranted)";
        return false;
    }
    if (activities.size() != profiles.size()) {
        why = "the property ActivityQualifiers of the embedded CIM_Privilege: give one profile name for each of the Activities (" +
              std::to_string(activities.size()) + " activities, " + std::to_string(profiles.size()) + " names)";
        return false;
    }
    // Entries take effect one by one, so a refusal at the third leaves the first two in the mask,
    // and a caller must drop the mask on false. Bits that no entry names keep their value, and two
    // empty arrays change nothing.
    for (size_t j = 0; j < activities.size(); ++j) {
        const unsigned privilege = MapPrivilege(activities[j]);
        const unsigned profile = HxMgmtApi::MapProfile(profiles[j]);
        if (privilege == kNoPrivilege) {
            why = "the property Activities of the embedded CIM_Privilege: the controller keeps the activities";
            // The first value follows a space and the others a comma, which gives "5, 6, 7, 1,
            // 16000"; this works because the first value occurs only once in the table.
            for (std::uint16_t a : kActivities) why += (a == kActivities[0] ? " " : ", ") + std::to_string(a);
            why += " only, not " + std::to_string(activities[j]);
            return false;
        }
        // The range is checked before the cast to the enumeration, so set_privilege and
        // clear_privilege get only a profile number the controller has.
        if (profile < 1 || profile > HxMgmtApi::kProfileCount) {
            why = std::string("the property ActivityQualifiers of the embedded CIM_Privilege: \"") + profiles[j].c_str() +
                  "\" names no management profile of the controller";
            return false;
        }
        const auto cimProfile = static_cast<HxMgmtApi::cim_profile>(profile);
        const auto kind = static_cast<HxMgmtApi::privilege>(privilege);
        if (granted)
            api.set_privilege(mask, cimProfile, kind);
        else
            api.clear_privilege(mask, cimProfile, kind);
    }
    return true;
}

}  // namespace privileges
