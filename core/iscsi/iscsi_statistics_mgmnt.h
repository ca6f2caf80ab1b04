#pragma once
// Restore point of an iSCSI port's counters: a reset keeps a snapshot of each counter, and later
// reads report the counters relative to it.
#include <cstdint>

#include "core/api/statistics_mgmnt.h"

class iSCSIStatisticsMgmnt : public StatisticsMgmnt {
 public:
  static constexpr int kCounters = 14;

  iSCSIStatisticsMgmnt() = default;
  explicit iSCSIStatisticsMgmnt(CNA_FEATURE_TYPE type) : StatisticsMgmnt(type) {}

  // Both take an _iscsiStatistics.
  void CreateRestorePoint(void* statistics) override;
  void GetDataAfterReset(void* statistics) override;

  int64_t Snapshot(int counter) const { return m_snapshot[counter]; }

 private:
  int64_t m_snapshot[kCounters] = {};  // in the record's field order; "NOT AVAILABLE" is -1
};
