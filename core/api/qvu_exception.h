#pragma once
// The one exception class of the core: a complete, localized error record.
#include <exception>
#include <string>

#include "core/api/qvu_detail_format.h"
#include "core/api/qvu_layer_codes.h"
#include "core/api/qvu_localization.h"
#include "core/include/qvu_records.h"
#include "core/include/qvuapi.h"

// Core error codes (message ids of the localization table).
enum QVUErrorCode : unsigned long {
  QVU_SUCCESS = 0,
  QVU_ERR_NOT_INITIALIZED = 0x1,
  QVU_ERR_SERVICEAPI_FAILED = 0x1002,  // no answer in time, or the connection was lost
  // The CIM server or its provider answered, or could not be reached, and said why: the details
  // name the socket, the user or the request and its answer.
  QVU_ERR_CIM_SERVER_NOT_RUNNING = 0x1003,
  QVU_ERR_CIM_SOCKET_REFUSED = 0x1004,
  QVU_ERR_PORT_BUSY = 0x1005,
  QVU_ERR_NOTHING_TO_REPORT = 0x1006,
  QVU_ERR_ADMINISTRATORS_ONLY = 0x1007,
  QVU_ERR_PROVIDER_REFUSED = 0x1008,
  // The CIM server closed the connection after the request and before its answer: the change
  // may have been made.
  QVU_ERR_CIM_CONNECTION_LOST = 0x1009,
  // The CIM server turned the request away for load (all its places for the user were taken).
  QVU_ERR_CIM_SERVER_BUSY = 0x100A,
  // As 0x1005, the port being held by a self test.
  QVU_ERR_PORT_SELF_TEST = 0x100B,
  // The CIM server turned away for load a request that came after the entry call's change was
  // made: the change stands, and the details say what made it and which request was not done.
  QVU_ERR_CIM_BUSY_AFTER_CHANGE = QVUAPI_CHANGE_MADE_REST_TURNED_AWAY,
  // The CIM server took the change as a job, then turned away for load the reading of the job's
  // end: the change may have been made.
  QVU_ERR_CIM_BUSY_JOB_UNREAD = 0x100D,
  // As QVU_ERR_CIM_BUSY_AFTER_CHANGE, the server being gone or silent for the later request.
  QVU_ERR_CIM_GONE_AFTER_CHANGE = QVUAPI_CHANGE_MADE_REST_UNANSWERED,
  QVU_ERR_GENERIC = 0x8000,
  QVU_ERR_UNKNOWN_OPERATION = 0x8001,
  QVU_ERR_INVALID_METHOD = 0x8002,
  QVU_ERR_LIBRARY_LOAD = 0x8003,
  QVU_ERR_NO_NIC_HANDLE = 0x8004,
  QVU_ERR_PORT_NOT_FOUND = 0x8005,
  QVU_ERR_HBA_CALL = 0x8006,
  QVU_ERR_MIN_VERSION = 0x8012,
  QVU_ERR_FREE_TEXT = 0x8FFD,
  QVU_ERR_FOREIGN = 0x8FFE,
  QVU_ERR_DEPENDENCY = 0x9001,
  // (0x901C and 0x901D, a program of the host missing, are in qvu_layer_codes.h, where qvucli
  // reads them too.)
  // iscsiadm refused to add or to remove an iSNS server; its reason is the additional text.
  QVU_ERR_ISNS_DISCOVERY_FAILED = 0x9020,
  QVU_ERR_ISNS_REMOVAL_FAILED = 0x9021,
  // The iSNS server's address is neither an IPv4 nor an IPv6 address; nothing was sent.
  QVU_ERR_ISNS_ADDRESS = 0x9022,
  // Operation 3 wrote one of the port's TCP/IP entries and not the other (which, and why: the detail).
  QVU_ERR_TCPIP_PARTLY_APPLIED = QVUAPI_TCPIP_PARTLY_APPLIED,
  // An iSCSI boot setting the block cannot hold, named in the additional text and the detail.
  QVU_ERR_ISCSI_BOOT_SETTING = 0xA01A,
};

class QVUException : public std::exception {
 public:
  QVUException();                                // 0x8FFE
  explicit QVUException(const std::wstring& text);  // 0x8FFD, free text

  template <class... A>
  explicit QVUException(unsigned long code, A&&... detailArgs)
      : QVUException(Tag{}, std::wstring(), code,
                     qvu::MakeFormatArgs(std::forward<A>(detailArgs)...)) {}

  template <class... A>
  QVUException(const std::wstring& additional, unsigned long code, A&&... detailArgs)
      : QVUException(Tag{}, additional, code,
                     qvu::MakeFormatArgs(std::forward<A>(detailArgs)...)) {}

  // The record of a code that an operation returned without raising it: the code's message and
  // action. Its detail is written for the values a raiser supplies, and there are none here.
  static QVUException ForReturnedCode(unsigned long code);

  QVUException(const QVUException&) = default;
  QVUException& operator=(const QVUException&) = default;
  ~QVUException() override = default;

  void SetErrorNum(unsigned long code) { m_error.errorCode = static_cast<uint32_t>(code); }
  void SetAdditionalMsg(const std::wstring& text) { m_error.additional = text; }
  void SetDetailMsg(const std::wstring& text) { m_error.detail = text; }
  // The action of message ACTION_ID (its %ls and %d filled from the arguments) in place of the
  // code's own: for a cause whose remedy is not the code's usual one. The code stays, for the
  // callers that test it.
  template <class... A>
  QVUException& WithActionOf(unsigned long actionId, A&&... actionArgs) {
    ReplaceAction(actionId, qvu::MakeFormatArgs(std::forward<A>(actionArgs)...));
    return *this;
  }
  // The message of MESSAGE_ID in place of the code's own, where the code's general text ("The
  // operation failed.") would not say what was refused. The code stays, as with WithActionOf.
  QVUException& WithMessageOf(unsigned long messageId);
  unsigned long GetErrorCode() const { return m_error.errorCode; }
  __ErrorMessageDTO__ GetExceptionMessage() const { return m_error; }
  std::wstring GetExceptionLoggingMessage() const { return GetErrorMessageForLogging(m_error); }
  void ClearLastException();
  const char* what() const noexcept override;

 private:
  struct Tag {};
  void ReplaceAction(unsigned long actionId, const qvu::FormatArgs& args);
  QVUException(Tag, const std::wstring& additional, unsigned long code,
               const qvu::FormatArgs& args);

  __ErrorMessageDTO__ m_error;
  mutable std::string m_what;  // keeps what()'s text alive with the exception
};

// " Error - " + the system's text of the error number + " ".
std::wstring GetErrorMessage(long errorNumber);
