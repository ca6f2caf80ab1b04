/*
 * Splits the comma-separated tables into items for display and turns typed priority lists into
 * blank-separated form. BandwidthValues reads its table through SplitDcbTable, which carries the
 * last key forward, while PfcPriorities and PriorityGroups work directly on the typed text. No
 * state is kept between calls.
 */
#include "cli/dcb_tables.h"

#include <sstream>

namespace qvucli {

namespace {

constexpr std::size_t kMaxBandwidthValues = 50;

std::vector<std::string> Items(const std::string& table) {
  std::vector<std::string> out;
  std::istringstream in(table);
  for (std::string item; std::getline(in, item, ',');)
    if (!item.empty()) out.push_back(item);
  return out;
}

std::string TrimBlanks(const std::string& text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace

std::vector<DcbItem> SplitDcbTable(const std::string& table) {
  std::vector<DcbItem> out;
  // Carries the key over items without a colon: "0:1,2,1:3" gives (0, 1), (0, 2) and (1, 3).
  std::string lastKey;
  for (const std::string& item : Items(table)) {
    const auto colon = item.find(':');
    if (colon == std::string::npos) {
      out.push_back({lastKey, item, false});
    } else {
      lastKey = item.substr(0, colon);
      out.push_back({lastKey, item.substr(colon + 1), true});
    }
  }
  return out;
}

std::string BandwidthValues(const std::string& table) {
  std::string out;
  std::size_t kept = 0;
  for (const DcbItem& item : SplitDcbTable(table)) {
    if (item.value.empty() || kept == kMaxBandwidthValues) continue;
    out += (kept++ ? "," : "") + item.value;
  }
  return out;
}

bool PfcPriorities(const std::string& line, std::string& out) {
  out.clear();
  std::istringstream in(line);
  for (std::string piece; std::getline(in, piece, ',');) {
    piece = TrimBlanks(piece);
    if (piece.empty()) continue;
    // Pieces accepted before the bad one stay in out: "3,x" returns false with out holding "3".
    if (piece.find_first_not_of("0123456789") != std::string::npos) return false;
    out += (out.empty() ? "" : " ") + piece;
  }
  return true;
}

// "0:0,1,2,1:3,4" first becomes "0:0 1 2 1:3 4"; the colon at index 9 then turns the blank at
// index 7 into a comma. Group numbers must be one character long.
std::string PriorityGroups(std::string typed) {
  for (char& c : typed)
    if (c == ',') c = ' ';
  // Each group after the first starts two places before its colon: the blank there separates it.
  for (std::size_t i = 3; i < typed.size(); ++i)
    if (typed[i] == ':') typed[i - 2] = ',';
  return typed;
}

}  // namespace qvucli
