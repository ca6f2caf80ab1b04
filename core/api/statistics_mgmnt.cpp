/*
 * Turns counter texts into numbers and back, so that a counter can be shown relative to an earlier
 * snapshot. Get parses through Set from a start of 0, so an unparsable text counts as 0 and the
 * result is minus the snapshot.
 */
#include "core/api/statistics_mgmnt.h"

#include <cstdio>

#include "core/api/qvu_convert.h"

namespace {
const char kNotAvailable[] = "NOT AVAILABLE";
}

void StatisticsMgmnt::Set(const std::string& text, uint64_t& value) {
  if (text == kNotAvailable) {
    value = UINT64_MAX;
    return;
  }
  unsigned long long parsed;
  if (std::sscanf(text.c_str(), "%llu", &parsed) == 1) value = parsed;
}

void StatisticsMgmnt::Set(const std::string& text, int64_t& value) {
  if (text == kNotAvailable) {
    value = -1;
    return;
  }
  long long parsed;
  if (std::sscanf(text.c_str(), "%lld", &parsed) == 1) value = parsed;
}

void StatisticsMgmnt::Get(std::string& text, uint64_t snapshot) {
  uint64_t current = 0;
  Set(text, current);
  text = QVU_PortStatisticsToString(static_cast<int64_t>(current - snapshot));
}

void StatisticsMgmnt::Get(std::string& text, int64_t snapshot) {
  int64_t current = 0;
  Set(text, current);
  // Unsigned subtraction wraps, while the same signed subtraction could overflow, which is
  // undefined.
  const uint64_t diff = static_cast<uint64_t>(current) - static_cast<uint64_t>(snapshot);
  text = QVU_PortStatisticsToString(static_cast<int64_t>(diff));
}
