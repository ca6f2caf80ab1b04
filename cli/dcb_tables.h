#pragma once
// The comma-separated DCB tables of the core's records, split for display.
#include <string>
#include <vector>

namespace qvucli {

// One item of a table: the text before its first colon and the text after it.
struct DcbItem {
  std::string key;    // group number or protocol; the last one named when the item has no colon
  std::string value;  // priorities, bandwidth or priority; the whole item when it has no colon
  bool hasColon = false;
};

// Items separated by commas, empty ones skipped; an item without a colon belongs to the key
// named last (empty before the first).
std::vector<DcbItem> SplitDcbTable(const std::string& table);
// The bandwidth percentages of a group bandwidth table, joined with ","; empty values dropped,
// at most 50 kept.
std::string BandwidthValues(const std::string& table);
// PFC priorities as typed ("3, 4"): the numbers joined by single blanks; false when a piece
// holds anything but digits.
bool PfcPriorities(const std::string& line, std::string& out);
// Priority groups as typed ("0:0,1,2,1:3,4"), in the core's form ("0:0 1 2,1:3 4").
std::string PriorityGroups(std::string typed);

}  // namespace qvucli
