#pragma once
// Base of the statistics restore points: counters cannot all be reset in hardware, so a reset
// keeps a snapshot and later reads report each counter relative to it.
#include <cstdint>
#include <string>

enum CNA_FEATURE_TYPE : int32_t {
  CNA_FEATURE_NONE = 0,
  CNA_FEATURE_FCOE = 1,
  CNA_FEATURE_ISCSI = 2,
};

class StatisticsMgmnt {
 public:
  StatisticsMgmnt() = default;
  explicit StatisticsMgmnt(CNA_FEATURE_TYPE type) : m_featureType(type) {}
  StatisticsMgmnt(const StatisticsMgmnt&) = default;
  StatisticsMgmnt& operator=(const StatisticsMgmnt&) = default;
  virtual ~StatisticsMgmnt() = default;

  virtual void CreateRestorePoint(void* statistics) = 0;
  virtual void GetDataAfterReset(void* statistics) = 0;

  bool iSRestoreIssued() const { return m_restoreIssued; }
  CNA_FEATURE_TYPE GetFeatureType() const { return m_featureType; }

  // Counter text -> value: "NOT AVAILABLE" is all ones; unparsable text leaves the value.
  static void Set(const std::string& text, uint64_t& value);
  static void Set(const std::string& text, int64_t& value);
  // Counter text -> its value minus the snapshot (wrapping), as text.
  static void Get(std::string& text, uint64_t snapshot);
  static void Get(std::string& text, int64_t snapshot);

 protected:
  void MarkRestoreIssued() { m_restoreIssued = true; }

 private:
  CNA_FEATURE_TYPE m_featureType = CNA_FEATURE_NONE;
  bool m_restoreIssued = false;
};
