/*
 * Turns the outcome of an iscsiadm run that has already ended into wording and exceptions for the
 * user. IscsiadmFailure words an exit status, RefusedRecords gathers the complaints about
 * unreadable records, and NoRecordOfTarget uses both to decide which error a failed target lookup
 * becomes. No command is run here and no state is kept.
 */
#include "core/iscsi/open_iscsi_failures.h"

#include "core/api/qvu_convert.h"
#include "src/common/text/iscsiadm_complaints.h"
#include "core/api/qvu_layer_codes.h"

namespace openiscsi {

namespace {

// iscsiadm's exit statuses, in their order; entry N is status N.
constexpr const wchar_t* kMeanings[] = {
    L"the command succeeded",
    L"generic error",
    L"the session could not be found",
    L"no resources could be allocated for the operation",
    L"the connection to the portal failed",
    L"the iSCSI login failed",
    L"the iSCSI record database could not be read or changed",
    L"invalid argument",
    L"the connection timed out while connecting to the portal",
    L"internal failure of iscsid or the kernel",
    L"the iSCSI logout failed",
    L"an iSCSI PDU timed out",
    L"the iSCSI transport module is not loaded in the kernel or iscsid",
    L"no permission to reach iscsid or to run the command",
    L"the transport module does not support the operation",
    L"a session to the target is already logged in",
    L"invalid management request to iscsid",
    L"the iSNS service is not supported",
    L"reading from or writing to iscsid failed",
    L"fatal iSCSI login error",
    L"iscsid could not be reached",
    L"no records, targets, sessions or portals were found for the operation",
    L"the object could not be found in sysfs",
    L"the host could not be found",
    L"the login was refused: authorization failed (check the CHAP name and secret)",
    L"the iSNS query failed",
    L"iSNS registration or deregistration failed",
    L"the operation is not supported",
    L"the device or resource is in use",
    L"the operation failed; retrying later may succeed",
    L"unknown discovery type",
    L"a child process was terminated",
    L"the session is probably not connected",
};

}  // namespace

// The table covers statuses 0 to 32, so 33 gives "iscsiadm failed (exit status 33)", while 21
// gives its meaning and the number.
std::wstring IscsiadmFailure(int exitStatus) {
  const std::wstring status = L" (exit status " + std::to_wstring(exitStatus) + L")";
  // Tested before the cast below, which would turn -1 into a huge size_t and word it as an unknown
  // status.
  if (exitStatus < 0) return L"iscsiadm could not be run or did not end normally" + status;
  if (static_cast<std::size_t>(exitStatus) >= std::size(kMeanings)) return L"iscsiadm failed" + status;
  return L"iscsiadm: " + std::wstring(kMeanings[exitStatus]) + status;
}

// The line break goes before each complaint but the first, so the text has no trailing break and
// stays empty without complaints, which callers test for.
std::wstring RefusedRecords(const qvu::ProcessResult& listing) {
  std::wstring text;
  for (const std::string& line : qvu::IscsiadmComplaints(listing.output))
    text += (text.empty() ? L"" : L"\n") + QVU_ConvertToWstring(line);
  return text;
}

// The exception is returned, not thrown; the caller throws it.
QVUException NoRecordOfTarget(const std::string& target, const qvu::ProcessResult& lookup) {
  const std::wstring name = QVU_ConvertToWstring(target);
  // Success and status 21 both mean the query itself worked. Complaints are then looked at first,
  // because a record iscsiadm refused to read must not be reported as a target the port does not
  // have.
  if (lookup.ok() || lookup.exitStatus == kNoObjectsFound) {
    if (const std::wstring refused = RefusedRecords(lookup); !refused.empty()) return QVUException(QVU_ERR_RECORD_REFUSED, refused);
    return QVUException(QVU_ERR_TARGET_NOT_RECORDED, name);
  }
  // With another status, such as 6, the lookup itself failed: the code stays "not recorded", and
  // the status's meaning goes along as the reason.
  return QVUException(IscsiadmFailure(lookup.exitStatus), QVU_ERR_TARGET_NOT_RECORDED, name);
}

// Only AuthMethod is read, so CHAP names and secrets stay out of messages.
std::wstring AuthText(const _iScsiLogin_& login) {
  return QVU_ConvertToWstring(login.AuthMethod.empty() ? std::string("None") : login.AuthMethod);
}

}  // namespace openiscsi
