#pragma once
// The text forms of DCB tables that the FCoE layer writes (DCB information and configuration
// read) and parses (configuration write): PFC priority lists, priority-group tables,
// application-priority lists and bandwidth lists.
#include <cstdint>
#include <map>
#include <string>

#include "hxapi.h"
#include "core/include/qvu_records.h"

namespace dcbtext {

using GroupRows = std::map<uint32_t, _PriorityAssignmentTable>;
using AppRows = std::map<uint32_t, _AppPriorityAssignmentTable>;

constexpr uint32_t kFCoEAppId = 0x8906;
constexpr uint32_t kISCSIAppId = 3260;

// "n " for each priority n whose bit is set (enabled) or clear (disabled), ascending.
void PfcLists(uint32_t bitmap, std::string& enabled, std::string& disabled);
// Lowest set bit among 0-7, or 0.
uint32_t LowestPriority(uint32_t bitmap);

void FillGroupRows(const uint32_t (&groupOfPriority)[8], GroupRows& rows);
// "g:p p ,g:p " for groups 0-8 present.
std::string GroupTableText(const GroupRows& rows);

// Valid entries by index; `priorityBitmaps`: local and peer entries hold a priority bitmap,
// configured entries a priority number.
void FillAppRows(const HX_DCBX_ADMIN_PRIORITY_APP_TABLE* entries, size_t count, bool priorityBitmaps,
                 AppRows& rows);
// "protocol:priority" items joined by commas; adjacent equal items once.
std::string AppListText(const AppRows& rows);

std::string BandwidthListText(const uint32_t (&percentOfGroup)[8]);

inline const char* YesNo(uint32_t value) { return value ? "Yes" : "No"; }
inline const char* EnabledDisabled(uint32_t value) { return value ? "Enabled" : "Disabled"; }
inline const char* Operational(uint32_t bits, uint32_t bit) {
  return bits & bit ? "Operational" : "Not Operational";
}

// The configuration write's grammar: each throws QVUException 0xA016 with the text of the first
// fault, in the order the fields are checked.
void ParsePfcPriorities(const std::string& text, HX_DCBX_CFG_PARAMS& config);
void ParseGroupTable(const std::string& text, HX_DCBX_CFG_PARAMS& config);
void ParseAppList(const std::string& text, HX_DCBX_CFG_PARAMS& config);
void ParseBandwidthList(const std::string& text, HX_DCBX_CFG_PARAMS& config);
// "Enable" 1, "Disable" 0, else the field's message.
uint32_t ParseEnableWord(const std::string& text, const char* field);
// Throws 0xA016 naming the first setting of the whole record beyond the bounds every writer of
// the tables keeps to (dcb_limits.h), such as bandwidth shares that do not add up to the link.
void RefuseBeyondLimits(const HX_DCBX_CFG_PARAMS& config);
// The whole input record into `config` (checks in order); nothing else of `config` changes.
void ParseDcbConfig(const _DCBCfg& input, HX_DCBX_CFG_PARAMS& config);

}  // namespace dcbtext
