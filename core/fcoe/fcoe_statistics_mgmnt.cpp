/*
 * Resets an FCoE port's counters in software: the values at the reset are remembered and later
 * reads are reported against them. CreateRestorePoint stores 27 counters and the current time in
 * the object, and GetDataAfterReset rewrites a freshly read record from that stored state and
 * fills in SecondsSinceReset. The index into kBaselined is the only link between a counter and its
 * baseline slot, so both loops must walk the same order. MarkUnreadCounters uses no stored state
 * and also covers the two counters without a baseline.
 */
#include "core/fcoe/fcoe_statistics_mgmnt.h"

#include <exception>

#include "core/api/qvu_convert.h"
#include "core/api/qvu_log.h"
#include "core/include/qvu_records.h"

namespace {

using Stats = _fcoePortStatisticsDTO;

// Counters with a baseline, in baseline order (NOSCount and LinkFailures have none).
constexpr std::string Stats::*kBaselined[FCoEStatisticsMgmnt::kCounters] = {
    &Stats::TxFrames,         &Stats::TxBytes,
    &Stats::RxFrames,         &Stats::RxBytes,
    &Stats::DropedFrames,     &Stats::SequencesDropped,
    &Stats::FCCRCErrorFrames, &Stats::WrongFCoEVersionFrames,
    &Stats::EOFAFrames,       &Stats::MissingFrames,
    &Stats::SequenceTimeouts, &Stats::ReadRequests,
    &Stats::WriteRequests,    &Stats::ControlRequests,
    &Stats::ReadMegabytes,    &Stats::WriteMegabytes,
    &Stats::FIPVlanNegotiations, &Stats::FIPFabricDiscoveries,
    &Stats::FLOGICount,       &Stats::FDISCCount,
    &Stats::ULPTOVExpirations, &Stats::RECExpirations,
    &Stats::ABTSCount,        &Stats::SRRCount,
    &Stats::ResetLUNCount,    &Stats::ResetTargetCount,
    &Stats::SessionLevelRecoveryCount,
};

// The counters without a baseline.
constexpr std::string Stats::*kUnbaselined[] = {&Stats::NOSCount, &Stats::LinkFailures};

const char kNotAvailable[] = "NOT AVAILABLE";

// The empty test comes first, so an unreported counter is never parsed. Otherwise the parsed
// number decides: 18446744073709551615, all 64 bits set, is replaced by the text.
void MarkUnread(std::string& counter) {
  uint64_t value = 0;
  if (counter.empty() || (StatisticsMgmnt::Set(counter, value), value == UINT64_MAX)) counter = kNotAvailable;
}

}  // namespace

void FCoEStatisticsMgmnt::MarkUnreadCounters(void* statistics) {
  if (!statistics) return;
  auto& record = *static_cast<Stats*>(statistics);
  for (std::string Stats::*counter : kBaselined) MarkUnread(record.*counter);
  for (std::string Stats::*counter : kUnbaselined) MarkUnread(record.*counter);
}

void FCoEStatisticsMgmnt::CreateRestorePoint(void* statistics) {
  try {
    if (!statistics) return;
    auto& record = *static_cast<Stats*>(statistics);
    time_now now;
    QVU_TimeNow(now);
    m_restoreSeconds = static_cast<uint32_t>(now.seconds);
    m_restoreMilliseconds = now.milliseconds;
    for (int i = 0; i < kCounters; ++i) Set(record.*kBaselined[i], m_baseline[i]);
    // Reached only once every baseline is stored, so an exception on the way skips the mark.
    MarkRestoreIssued();
  } catch (const std::exception& e) {
    QVU_Log(L"Exception reported from FCoEStatisticsMgmnt::CreateRestorePoint" +
            QVU_ConvertToWstring(e.what()));
  }
}

void FCoEStatisticsMgmnt::GetDataAfterReset(void* statistics) {
  try {
    if (!statistics) return;
    auto& record = *static_cast<Stats*>(statistics);
    time_now now;
    QVU_TimeNow(now);
    // NOSCount and LinkFailures are not in this table and keep the values the caller read.
    for (int i = 0; i < kCounters; ++i) Get(record.*kBaselined[i], m_baseline[i]);
    time_now restore;
    restore.seconds = static_cast<int32_t>(m_restoreSeconds);
    restore.milliseconds = m_restoreMilliseconds;
    record.SecondsSinceReset =
        QVU_PortStatisticsToString(static_cast<int64_t>(QVU_DiffTime(now, restore)));
  } catch (const std::exception& e) {
    QVU_Log(L"Exception reported from FCoEStatisticsMgmnt::GetDataAfterReset" +
            QVU_ConvertToWstring(e.what()));
  }
}
