/*
 * Prints DCB settings as comma- and blank-separated text and parses such text into an
 * HX_DCBX_CFG_PARAMS. On the way out, the Fill functions collect arrays into ordered maps, which
 * the matching Text functions print. On the way in, ParseDcbConfig runs the field parsers in a
 * fixed order, and the list parsers eat their text from the front until nothing is left. Faults
 * leave through Refuse, which throws at once. RefuseBeyondLimits is a separate check over a whole
 * record.
 */
#include "core/fcoe/dcb_text_forms.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "core/api/qvu_convert.h"
#include "core/api/qvu_exception.h"
#include "core/api/qvu_layer_codes.h"
#include "src/common/dcb/dcb_limits.h"

namespace dcbtext {
namespace {

constexpr uint32_t kNoPriority = 0xFFFFFFFF;
constexpr size_t kAppEntries = 4;
constexpr size_t kNumberChars = 255;  // the conversion buffer holds 255 characters
// The bounds every writer of the DCBX settings keeps to.
constexpr long kPriority = dcblimits::kHighestPriority;
constexpr long kGroup = dcblimits::kHighestGroup;
constexpr long kPercentage = dcblimits::kHighestPercentage;

const wchar_t kPfcNumeric[] =
    L"The PFCEnabledonPriorities or PFCDisabledonPriorities cannot have value other than numeric characters.";
const wchar_t kPfcRange[] =
    L"The priority values in PFCEnabledonPriorities or PFCDisabledonPriorities can have value in the range 0-7.";
const wchar_t kEtsGroup[] =
    L"The ETS priority group cannot have value other than numeric characters and range is within 0-7.";
const wchar_t kEtsPriority[] =
    L"The priorities in ETS priority group cannot have value other than numeric characters and range is within 0-7.";
const wchar_t kAppPriority[] =
    L"The App priority cannot have value other than numeric characters and range is within 0-7.";
const wchar_t kAppName[] = L"The application names can only be iSCSI or FCoE.";
const wchar_t kAppCount[] = L"The application priority list can hold at most 4 entries.";
const wchar_t kBandwidthGroup[] =
    L"The bandwidth priority group cannot have value other than numeric characters and range is within 0-7.";
const wchar_t kBandwidthPercent[] =
    L"The bandwidth percent cannot have value other than numeric characters and range is within 0-100.";

[[noreturn]] void Refuse(const std::wstring& text) { throw QVUException(text, QVU_ERR_DCB_SETTING); }

std::string Join(const std::string& list, const std::string& item) {
  return list.empty() ? item : list + "," + item;
}

// strtol over the whole text (leading blanks and a sign allowed); the empty text is 0.
bool Number(const std::string& text, long& value) {
  if (text.size() > kNumberChars) return false;
  if (text.empty()) {
    value = 0;
    return true;
  }
  char* end = nullptr;
  // strtol sets errno on overflow but does not clear it on success, so an older error must be
  // wiped first.
  errno = 0;
  value = std::strtol(text.c_str(), &end, 10);
  // The whole text must be consumed: "12x" stops at the x and fails, and a lone blank fails
  // because no digit was read.
  return errno == 0 && end && *end == '\0' && !(end == text.c_str());
}

bool InRange(const std::string& text, long low, long high, long& value) {
  // The value is assigned before the range check, so callers may use it only after a true result.
  return Number(text, value) && value >= low && value <= high;
}

// Takes the text up to the first `separator` (all of it when there is none) and leaves the rest.
std::string TakeUpTo(std::string& rest, char separator) {
  const size_t at = rest.find(separator);
  std::string head = rest.substr(0, at);
  rest = at == std::string::npos ? std::string() : rest.substr(at + 1);
  return head;
}

// An application or bandwidth item: the name part up to the first colon of the remaining text,
// the value part from after that colon up to the first comma (or to the end).
void SplitItem(std::string& rest, std::string& first, std::string& second) {
  // From "0:40,1:60" this yields "0" and "40" and leaves "1:60" for the next call.
  const size_t comma = rest.find(','), colon = rest.find(':');
  first = rest.substr(0, colon);
  const size_t from = colon == std::string::npos ? 0 : colon + 1;
  const size_t to = comma == std::string::npos || comma < colon ? rest.size() : comma;
  second = to > from ? rest.substr(from, to - from) : std::string();
  rest = comma == std::string::npos ? std::string() : rest.substr(comma + 1);
}

}  // namespace

void PfcLists(uint32_t bitmap, std::string& enabled, std::string& disabled) {
  enabled.clear(), disabled.clear();
  // Bitmap 0x09 gives "0 3 " as enabled and "1 2 4 5 6 7 " as disabled. ParsePfcPriorities accepts
  // the trailing blank, since its loop ends once the rest is empty.
  for (uint32_t n = 0; n < 8; ++n) (bitmap >> n & 1 ? enabled : disabled) += std::to_string(n) + " ";
}

// 0x18 gives 3. An empty bitmap gives 0 as well, so the result alone does not tell it from
// priority 0.
uint32_t LowestPriority(uint32_t bitmap) {
  for (uint32_t n = 0; n < 8; ++n)
    if (bitmap >> n & 1) return n;
  return 0;
}

// Inverts the priority-to-group array: {0,0,1,1,1,1,1,1} puts 0 and 1 under group 0 and 2 to 7
// under group 1. Indexing creates a row on first use, so a group without priorities gets none
// here. Rows already present are added to, not cleared.
void FillGroupRows(const uint32_t (&groupOfPriority)[8], GroupRows& rows) {
  for (uint32_t p = 0; p < 8; ++p) rows[groupOfPriority[p]].Priorities.push_back(p);
}

std::string GroupTableText(const GroupRows& rows) {
  std::string text;
  for (const auto& [group, row] : rows) {
    if (group > 8) continue;
    std::string item = std::to_string(group) + ":";
    for (uint32_t p : row.Priorities) item += std::to_string(p) + " ";
    text = Join(text, item);
  }
  return text;
}

void FillAppRows(const HX_DCBX_ADMIN_PRIORITY_APP_TABLE* entries, size_t count, bool priorityBitmaps,
                 AppRows& rows) {
  for (size_t j = 0; j < count; ++j) {
    const HX_DCBX_ADMIN_PRIORITY_APP_TABLE& entry = entries[j];
    if (!entry.valid) continue;
    _AppPriorityAssignmentTable row;
    row.Protocol = entry.app_id == kFCoEAppId ? "FCoE" : entry.app_id == kISCSIAppId ? "iSCSI" : "";
    // The marker is tested before the bitmap reading, since all 32 bits set would otherwise come
    // out as priority 0.
    row.Priority = entry.priority == kNoPriority ? "NOT AVAILABLE"
                   : priorityBitmaps             ? std::to_string(LowestPriority(entry.priority))
                                                 : std::to_string(entry.priority);
    // The key is the entry's position, so skipping an invalid entry 1 leaves keys 0 and 2 rather
    // than closing the gap.
    rows[static_cast<uint32_t>(j)] = row;
  }
}

std::string AppListText(const AppRows& rows) {
  std::string text, previous;
  bool first = true;
  for (const auto& [index, row] : rows) {
    const std::string item = row.Protocol + ":" + row.Priority;
    // Compares with the last item only, so A, B, A keeps all three while A, A, B loses one.
    if (!first && item == previous) continue;
    text = Join(text, item);
    previous = item, first = false;
  }
  return text;
}

std::string BandwidthListText(const uint32_t (&percentOfGroup)[8]) {
  std::string text;
  for (uint32_t g = 0; g < 8; ++g) text = Join(text, std::to_string(g) + ":" + std::to_string(percentOfGroup[g]));
  return text;
}

void ParsePfcPriorities(const std::string& text, HX_DCBX_CFG_PARAMS& config) {
  // The bitmap is rebuilt from nothing, so empty text clears all priority bits; "0 3" gives 0x09.
  config.admin_pfc_bitmap = 0;
  for (std::string rest = text; !rest.empty();) {
    long priority = 0;
    if (!Number(TakeUpTo(rest, ' '), priority)) Refuse(kPfcNumeric);
    if (priority < 0 || priority > kPriority) Refuse(kPfcRange);
    config.admin_pfc_bitmap |= 1u << priority;
  }
}

// Assigns only the priorities named: "2:3 4" sets entries 3 and 4 to group 2. The others keep the
// group already in config, and a priority named twice takes the later group.
void ParseGroupTable(const std::string& text, HX_DCBX_CFG_PARAMS& config) {
  for (std::string rest = text; !rest.empty();) {
    const std::string entry = TakeUpTo(rest, ',');
    const size_t colon = entry.find(':');
    long group = 0;
    if (!InRange(entry.substr(0, colon), 0, kGroup, group)) Refuse(kEtsGroup);
    for (std::string priorities = colon == std::string::npos ? entry : entry.substr(colon + 1);
         !priorities.empty();) {
      long priority = 0;
      if (!InRange(TakeUpTo(priorities, ' '), 0, kPriority, priority)) Refuse(kEtsPriority);
      config.admin_configuration_ets_pg[priority] = static_cast<uint32_t>(group);
    }
  }
}

// Entries are filled from index 0 in text order; those beyond the last item keep what config held.
void ParseAppList(const std::string& text, HX_DCBX_CFG_PARAMS& config) {
  size_t index = 0;
  for (std::string rest = text; !rest.empty();) {
    std::string name, priorityText;
    SplitItem(rest, name, priorityText);
    long priority = 0;
    // The value is checked before the name, so an item wrong in both reports the priority message.
    if (!InRange(priorityText, 0, kPriority, priority)) Refuse(kAppPriority);
    if (name != "FCoE" && name != "iSCSI") Refuse(kAppName);
    // Tested before the index is used, so a fifth item is refused rather than stored past the
    // fourth entry.
    if (index == kAppEntries) Refuse(kAppCount);
    HX_DCBX_ADMIN_PRIORITY_APP_TABLE& entry = config.admin_priority_app[index++];
    entry.valid = 1;
    entry.priority = static_cast<uint32_t>(priority);
    entry.traffic_type = name == "FCoE" ? 0 : 1;
    entry.app_id = name == "FCoE" ? kFCoEAppId : kISCSIAppId;
  }
}

// Shares of groups not listed stay as they were. Each share is checked alone here; the sum is a
// matter for RefuseBeyondLimits.
void ParseBandwidthList(const std::string& text, HX_DCBX_CFG_PARAMS& config) {
  for (std::string rest = text; !rest.empty();) {
    std::string groupText, percentText;
    SplitItem(rest, groupText, percentText);
    long group = 0, percent = 0;
    if (!InRange(groupText, 0, kGroup, group)) Refuse(kBandwidthGroup);
    if (!InRange(percentText, 0, kPercentage, percent)) Refuse(kBandwidthPercent);
    config.admin_configuration_bw_percentage[group] = static_cast<uint32_t>(percent);
  }
}

// The match is exact and case-sensitive, so "enable" is refused, as is empty text.
uint32_t ParseEnableWord(const std::string& text, const char* field) {
  if (text == "Enable") return 1;
  if (text == "Disable") return 0;
  Refuse(L"The " + QVU_ConvertToWstring(field) + L" can have value \"Enable\" or \"Disable\" ");
}

void RefuseBeyondLimits(const HX_DCBX_CFG_PARAMS& config) {
  const auto beyond = dcblimits::FirstBeyondLimits(config);
  if (!beyond) return;
  // The record's fields by the names this layer's callers give them.
  const std::string setting = beyond->setting;
  const std::string named = setting == "admin_configuration_bw_percentage" ? "PriGroupBandwidthTable"
                            : setting == "admin_configuration_ets_pg"      ? "PriorityAssignmentStringTable"
                            : setting == "admin_pfc_bitmap"                ? "PFCEnabledOnPriorities"
                            : setting.rfind("admin_priority_app", 0) == 0  ? "AppPriorityAssignments"
                                                                           : setting;
  Refuse(QVU_ConvertToWstring((named + ": " + beyond->bound).c_str()));
}

// The call order decides which fault is reported when several fields are wrong. The parsers write
// as they go, so after a throw config may already hold some of the new values.
void ParseDcbConfig(const _DCBCfg& input, HX_DCBX_CFG_PARAMS& config) {
  ParsePfcPriorities(input.PFCCfg.PFCEnabledOnPriorities, config);
  ParseGroupTable(input.ETSCfg.PriorityAssignmentStringTable, config);
  ParseAppList(input.ETSCfg.AppPriorityAssignments, config);
  ParseBandwidthList(input.ETSCfg.PriGroupBandwidthTable, config);
  config.admin_pfc_enable = ParseEnableWord(input.PFCEnable, "PFCEnable");
  config.admin_ets_enable = ParseEnableWord(input.ETSEnable, "ETSEnable");
}

}  // namespace dcbtext
