#pragma once
// Software restore point of an FCoE port's counters: the adapter cannot clear them, so a reset
// keeps a baseline of each counter and the time, and later reads subtract it.
#include <cstdint>

#include "core/api/statistics_mgmnt.h"

class FCoEStatisticsMgmnt : public StatisticsMgmnt {
 public:
  static constexpr int kCounters = 27;

  FCoEStatisticsMgmnt() = default;
  explicit FCoEStatisticsMgmnt(CNA_FEATURE_TYPE type) : StatisticsMgmnt(type) {}

  // Both take a _fcoePortStatisticsDTO.
  void CreateRestorePoint(void* statistics) override;
  void GetDataAfterReset(void* statistics) override;

  // Every counter of a _fcoePortStatisticsDTO that the adapter could not read (all 64 bits set,
  // or not reported) becomes "NOT AVAILABLE".
  static void MarkUnreadCounters(void* statistics);

 private:
  uint64_t m_baseline[kCounters + 1] = {};  // one spare slot
  uint32_t m_restoreSeconds = 0;
  int32_t m_restoreMilliseconds = 0;
};
