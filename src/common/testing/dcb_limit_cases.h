#pragma once
// One table of DCBX administration values that the tests of every road storing the tables run
// (the ServiceAPI DCBX request, the CIM port configuration job, the core's configuration write):
// each bound, one past it, 0 and the empty table, each either stored as given or refused with the
// setting named and nothing written. A road runs the rows it can express: the CIM job names no
// unused application entry, the core writes only the configuration shares and the applications
// it knows by name.
#include <array>
#include <cstdint>
#include <vector>

namespace dcbcases {

struct App {
    std::uint32_t valid, priority, traffic_type, app_id;
    bool operator==(const App&) const = default;
};
inline constexpr App kFcoeApp{1, 3, 0, 0x8906};  // what the dialogue and the core write for "FCoE:3"
inline constexpr App kUnused{0, 0, 0, 0};

struct Case {
    const char* what;
    std::array<std::uint32_t, 8> shares;          // the configuration's bandwidth table
    std::array<std::uint32_t, 8> recommendation;  // the recommendation's bandwidth table
    App app;                                      // the second application entry (the first is kFcoeApp)
    const char* refusedFor;                       // the setting the refusal names; null: stored as given

    bool ExpressedByCim() const { return app.valid == 1 || app == kUnused; }
    bool ExpressedByCore() const {
        return (app == kUnused || app == kFcoeApp) && recommendation == std::array<std::uint32_t, 8>{};
    }
};

inline const std::vector<Case>& Cases() {
    static const std::vector<Case> cases = {
        {"shares of 60 and 40", {60, 40}, {}, kUnused, nullptr},
        {"one share of the whole link", {100}, {}, kUnused, nullptr},
        {"shares of 70 and 50", {70, 50}, {}, kUnused, "admin_configuration_bw_percentage"},
        {"shares of 60 and 39", {60, 39}, {}, kUnused, "admin_configuration_bw_percentage"},
        {"one share of 101", {101}, {}, kUnused, "admin_configuration_bw_percentage"},
        {"no shares", {}, {}, kUnused, "admin_configuration_bw_percentage"},
        {"eight shares", {12, 12, 12, 12, 13, 13, 13, 13}, {}, kUnused, nullptr},
        {"a recommendation of 50 and 50", {60, 40}, {50, 50}, kUnused, nullptr},
        {"a recommendation of 60 and 60", {60, 40}, {60, 60}, kUnused, "admin_recommendation_bw_percentage"},
        {"a recommendation share of 101", {60, 40}, {101}, kUnused, "admin_recommendation_bw_percentage"},
        {"the application of the first", {60, 40}, {}, kFcoeApp, nullptr},
        {"an application of priority 7 and id 65535", {60, 40}, {}, {1, 7, 1, 65535}, nullptr},
        {"an application of priority 8", {60, 40}, {}, {1, 8, 0, 0x8906}, "admin_priority_app priority"},
        {"an application of id 65536", {60, 40}, {}, {1, 3, 1, 65536}, "admin_priority_app app_id"},
        {"an unused entry of priority 9", {60, 40}, {}, {0, 9, 0, 0}, "admin_priority_app priority"},
        {"an unused entry of id 70000", {60, 40}, {}, {0, 0, 0, 70000}, "admin_priority_app app_id"},
        {"an entry marked 2", {60, 40}, {}, {2, 3, 0, 0x8906}, "admin_priority_app valid"},
    };
    return cases;
}

}  // namespace dcbcases
