#pragma once
// How the iSCSI layer reports what open-iscsi refused. iscsiadm answers its own exit codes
// (authorization failure, transport time-out, session exists, ...), which are no system error
// numbers: read through the system's error table they would name unrelated faults.
#include <string>

#include "core/api/qvu_exception.h"
#include "core/api/qvu_process.h"
#include "core/include/qvu_records.h"

namespace openiscsi {

// iscsiadm's exit status for "no records, targets, sessions or portals found".
inline constexpr int kNoObjectsFound = 21;

// "iscsiadm: <meaning> (exit status N)"; a status outside the table is named by its number.
std::wstring IscsiadmFailure(int exitStatus);

// What iscsiadm said of the records it refused to read in `listing` (qvu::IscsiadmComplaints),
// one line after another; empty when it read every record.
std::wstring RefusedRecords(const qvu::ProcessResult& listing);

// 0x9013: the port has no node record of `target`: `lookup` is the record query that found none; a
// failure other than "no records" is added as the reason. 0x901B when its record was there but
// iscsiadm refused to read it, with what iscsiadm said.
QVUException NoRecordOfTarget(const std::string& target, const qvu::ProcessResult& lookup);

// The authentication as a message names it: no method given is a login without CHAP.
std::wstring AuthText(const _iScsiLogin_& login);

}  // namespace openiscsi
