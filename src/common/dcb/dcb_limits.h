#pragma once
// The bounds of a port's DCBX administration settings that every writer keeps to (the core's
// configuration write, the CIM port configuration job, the ServiceAPI DCBX request): eight
// priorities, eight priority groups, bandwidth shares in percent, one PFC bit per priority, and
// application ids that are an Ethertype or a TCP/UDP port number. A value beyond them is refused,
// never cut into another one by the adapter's byte-wide tables.
#include <cstdint>

namespace dcblimits {

inline constexpr std::uint32_t kHighestPriority = 7;
inline constexpr std::uint32_t kHighestGroup = 7;
inline constexpr std::uint32_t kHighestPercentage = 100;
inline constexpr std::uint32_t kPfcBits = 0xFF;
inline constexpr std::uint32_t kHighestAppId = 0xFFFF;

// The name of the first setting of `config` beyond its bound, or null when all are within. Any
// record with the administration fields' names will do: the management library's, the model's.
template <class Config>
const char* FirstBeyondLimits(const Config& config) {
    const auto beyond = [](const auto& values, std::uint32_t highest) {
        for (const auto v : values)
            if (static_cast<std::uint32_t>(v) > highest) return true;
        return false;
    };
    if (beyond(config.admin_configuration_bw_percentage, kHighestPercentage)) return "admin_configuration_bw_percentage";
    if (beyond(config.admin_configuration_ets_pg, kHighestGroup)) return "admin_configuration_ets_pg";
    if (beyond(config.admin_recommendation_bw_percentage, kHighestPercentage)) return "admin_recommendation_bw_percentage";
    if (beyond(config.admin_recommendation_ets_pg, kHighestGroup)) return "admin_recommendation_ets_pg";
    if (config.admin_pfc_bitmap & ~kPfcBits) return "admin_pfc_bitmap";
    if (config.admin_default_priority > kHighestPriority) return "admin_default_priority";
    for (const auto& app : config.admin_priority_app) {
        if (!app.valid) continue;  // an unused entry is not read
        if (app.priority > kHighestPriority) return "admin_priority_app priority";
        if (app.app_id > kHighestAppId) return "admin_priority_app app_id";
    }
    return nullptr;
}

}  // namespace dcblimits
