#include "privileges.h"

namespace privileges {

namespace {

constexpr std::uint16_t kActivities[] = {5, 6, 7, 1, 16000};  // by privilege kind 1-5

bool Exists(unsigned profile, unsigned privilege) {
    if (privilege <= 3) return true;
    if (privilege == 4) return profile == 8 || profile == 9 || profile == 18;
    return privilege == 5 && profile == 22;
}

}  // namespace

const std::vector<Pair>& All() {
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
    id.Format("QARN:%u.%x0%u", 14u, p.profile, p.privilege);
    return id;
}

std::uint16_t Activity(unsigned privilege) {
    return privilege >= 1 && privilege <= 5 ? kActivities[privilege - 1] : 0;
}

unsigned PrivilegeOf(std::uint16_t activity) {
    for (unsigned k = 0; k < 5; ++k)
        if (kActivities[k] == activity) return k + 1;
    return 0;
}

}  // namespace privileges
