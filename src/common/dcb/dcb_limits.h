#pragma once
// The bounds of a port's DCBX administration settings that every writer keeps to (the core's
// configuration write, the CIM port configuration job, the ServiceAPI DCBX request, the qvucli
// dialogue): eight priorities, eight priority groups, bandwidth shares in percent that share out
// the whole link, one PFC bit per priority, and application entries whose valid word is a flag
// and whose ids are an Ethertype or a TCP/UDP port number. Every entry of the application table
// is held to them, used or not: the adapter keeps what it is given, and an entry marked unused
// today is the one a later write marks used. A value beyond them is refused, never cut into
// another one by the adapter's byte-wide tables.
#include <cstdint>
#include <optional>
#include <string>

namespace dcblimits {

inline constexpr std::uint32_t kHighestPriority = 7;
inline constexpr std::uint32_t kHighestGroup = 7;
inline constexpr std::uint32_t kHighestPercentage = 100;
// The shares of a bandwidth table add up to the whole link. A recommendation table may instead
// be all zero: no recommendation is made (the configuration table is always made).
inline constexpr std::uint32_t kBandwidthSum = 100;
inline constexpr std::uint32_t kPfcBits = 0xFF;
inline constexpr std::uint32_t kHighestAppId = 0xFFFF;
inline constexpr std::uint32_t kHighestValidFlag = 1;

// The first setting beyond its bound: its name and the bound, as a refusal names them.
struct Beyond {
    const char* setting;
    std::string bound;
    std::string Text() const { return std::string(setting) + ": " + bound; }
};

// The first setting of `config` beyond its bound, or none when all are within. Any record with
// the administration fields' names will do: the management library's, the model's.
template <class Config>
std::optional<Beyond> FirstBeyondLimits(const Config& config) {
    const auto range = [](std::uint32_t highest) { return "give a whole number from 0 to " + std::to_string(highest); };
    const auto beyond = [](const auto& values, std::uint32_t highest) {
        for (const auto v : values)
            if (static_cast<std::uint32_t>(v) > highest) return true;
        return false;
    };
    const auto sum = [](const auto& values) {
        std::uint64_t total = 0;
        for (const auto v : values) total += static_cast<std::uint32_t>(v);
        return total;
    };
    const std::string shares = "the shares of the eight priority groups add up to " + std::to_string(kBandwidthSum);
    if (beyond(config.admin_configuration_bw_percentage, kHighestPercentage))
        return Beyond{"admin_configuration_bw_percentage", range(kHighestPercentage)};
    if (sum(config.admin_configuration_bw_percentage) != kBandwidthSum)
        return Beyond{"admin_configuration_bw_percentage", shares};
    if (beyond(config.admin_configuration_ets_pg, kHighestGroup))
        return Beyond{"admin_configuration_ets_pg", range(kHighestGroup)};
    if (beyond(config.admin_recommendation_bw_percentage, kHighestPercentage))
        return Beyond{"admin_recommendation_bw_percentage", range(kHighestPercentage)};
    const std::uint64_t recommended = sum(config.admin_recommendation_bw_percentage);
    if (recommended != 0 && recommended != kBandwidthSum)
        return Beyond{"admin_recommendation_bw_percentage", shares + ", or are all 0"};
    if (beyond(config.admin_recommendation_ets_pg, kHighestGroup))
        return Beyond{"admin_recommendation_ets_pg", range(kHighestGroup)};
    if (config.admin_pfc_bitmap & ~kPfcBits)
        return Beyond{"admin_pfc_bitmap", "one bit for each of the priorities 0 to " + std::to_string(kHighestPriority)};
    if (config.admin_default_priority > kHighestPriority)
        return Beyond{"admin_default_priority", range(kHighestPriority)};
    for (const auto& app : config.admin_priority_app) {
        if (app.valid > kHighestValidFlag) return Beyond{"admin_priority_app valid", "give 0 (unused) or 1 (used)"};
        if (app.priority > kHighestPriority) return Beyond{"admin_priority_app priority", range(kHighestPriority)};
        if (app.app_id > kHighestAppId) return Beyond{"admin_priority_app app_id", range(kHighestAppId)};
    }
    return std::nullopt;
}

}  // namespace dcblimits
