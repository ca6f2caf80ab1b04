/*
 * Builds the error records that the core throws. Records made from a code take their texts from
 * the localization table, which the first such exception may have to load; the default and
 * free-text ones set code and message directly.
 */
#include "core/api/qvu_exception.h"

#include <cstring>

#include "core/api/qvu_convert.h"

QVUException::QVUException() {
  m_error.errorCode = QVU_ERR_FOREIGN;
  m_error.message = QVU_ConvertToWstring(std::exception().what());
}

QVUException::QVUException(const std::wstring& text) {
  m_error.errorCode = QVU_ERR_FREE_TEXT;
  m_error.message = text;
}

QVUException::QVUException(Tag, const std::wstring& additional, unsigned long code,
                           const qvu::FormatArgs& args)
    : m_error(GetLocalizeFormatMessage(additional, code, args)) {}

QVUException QVUException::ForReturnedCode(unsigned long code) {
  QVUException record(code);
  // With no values to fill it, the detail would still show its raw conversions.
  record.m_error.detail.clear();
  return record;
}

void QVUException::ReplaceAction(unsigned long actionId, const qvu::FormatArgs& args) {
  m_error.action = qvu::FormatDetail(Localization::Instance()->GetLocalizedMessage(actionId).action, args);
}

QVUException& QVUException::WithMessageOf(unsigned long messageId) {
  m_error.message = Localization::Instance()->GetLocalizedMessage(messageId).message;
  return *this;
}

void QVUException::ClearLastException() {
  m_error = __ErrorMessageDTO__{};
}

// The text is converted anew at each call, so an earlier pointer may not outlive the next one.
// Since the function is noexcept, a failed conversion gives an empty text.
const char* QVUException::what() const noexcept {
  try {
    m_what = QVU_ConvertToString(m_error.message);
  } catch (...) {
    m_what.clear();
  }
  return m_what.c_str();
}

std::wstring GetErrorMessage(long errorNumber) {
  char buffer[256] = {0};
  // The returned pointer is used, not the buffer, because the GNU strerror_r may answer a static
  // text and leave the buffer untouched.
  const char* text = strerror_r(static_cast<int>(errorNumber), buffer, sizeof buffer);
  std::wstring description = QVU_ConvertToWstring(text ? text : "");
  if (description.empty()) {
    // Without a system text, the number is looked up as a message id.
    const std::wstring hex = L"0x" + QVU_NumerictoWString(static_cast<uint32_t>(errorNumber), true);
    description = LocalizeMessage(QVU_GetULongValueW(hex.c_str(), 16), L"");
  }
  return L" Error - " + description + L" ";
}
