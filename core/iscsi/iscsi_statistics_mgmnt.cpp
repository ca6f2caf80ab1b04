/*
 * Walks the string counters of an iSCSI statistics record in step with m_snapshot, once to set a
 * restore point and once to read the record after a reset. Both directions go through one table of
 * member pointers, so a counter keeps the same slot in each. A null record is ignored, and a
 * std::exception ends in the log instead of reaching the caller.
 */
#include "core/iscsi/iscsi_statistics_mgmnt.h"

#include <exception>

#include "core/api/qvu_convert.h"
#include "core/api/qvu_log.h"
#include "core/include/qvu_records.h"

namespace {

using Stats = _iscsiStatistics;

// The position here is the m_snapshot index that Snapshot() takes: 0 is LoginAcceptResponses, 13
// is SessionFormatErrors. A list shorter than the count would still compile, with null member
// pointers at its end.
constexpr std::string Stats::*kCounters[iSCSIStatisticsMgmnt::kCounters] = {
    &Stats::LoginAcceptResponses,  &Stats::LoginAuthFailureResponses, &Stats::LoginAuthFailures,
    &Stats::LoginFailures,         &Stats::LoginOtherFailureResponses, &Stats::LoginRedirectResponses,
    &Stats::LoginNegotiateFails,   &Stats::LogoutNormals,              &Stats::LogoutOthers,
    &Stats::SessionCount,          &Stats::SessionFailureCount,        &Stats::SessionConnectionTimeout,
    &Stats::SessionDigestErrors,   &Stats::SessionFormatErrors,
};

}  // namespace

void iSCSIStatisticsMgmnt::CreateRestorePoint(void* statistics) {
  try {
    if (!statistics) return;
    auto& record = *static_cast<Stats*>(statistics);
    // Unqualified kCounters is the class's count, 14; ::kCounters is the table above.
    for (int i = 0; i < kCounters; ++i) Set(record.*::kCounters[i], m_snapshot[i]);
    // An exception from Set skips this call, so the mark follows only a full pass over the
    // counters.
    MarkRestoreIssued();
  } catch (const std::exception& e) {
    QVU_Log(L"Exception reported from iSCSIStatisticsMgmnt::CreateRestorePoint" +
            QVU_ConvertToWstring(e.what()));
  }
}

void iSCSIStatisticsMgmnt::GetDataAfterReset(void* statistics) {
  try {
    if (!statistics) return;
    auto& record = *static_cast<Stats*>(statistics);
    for (int i = 0; i < kCounters; ++i) Get(record.*::kCounters[i], m_snapshot[i]);
  } catch (const std::exception& e) {
    QVU_Log(L"Exception reported from iSCSIStatisticsMgmnt::GetDataAfterReset" +
            QVU_ConvertToWstring(e.what()));
  }
}
