#pragma once
// One core operation from a command handler, and the row tables that print its output record.
#include <cstddef>
#include <iostream>
#include <string>

#include "cli/console_output.h"
#include "cli/core_binding.h"
#include "cli/exit_status.h"
#include "core/include/qvu_operations.h"

namespace qvucli {

// The display pieces the commands share.
inline std::wstring Wide(const std::string& text) { return CLI_ConvertToWstring(text); }
inline void NewLine() { std::wcout << L"\n"; }
// A label line (ALIGN_FIELD); `prefix` goes before the label.
inline void ShowField(unsigned long messageId, const std::string& value, const std::string& prefix = "") {
  AlignedDisplayForString(messageId, value, ALIGN_FIELD, prefix);
}
// A section heading (ALIGN_SECTION): the label alone.
inline void ShowSection(unsigned long messageId) {
  AlignedDisplayForString(messageId, "", ALIGN_SECTION, "");
}
// A message line (ALIGN_MESSAGE); a blank value shows the label alone.
inline void ShowMessage(unsigned long messageId, const std::string& value = " ") {
  AlignedDisplayForString(messageId, value, ALIGN_MESSAGE, "");
}
// A rule of `width` hyphens.
inline void ShowRule(std::size_t width = 78) {
  std::wcout << std::wstring(width, L'-') << L"\n" << std::flush;
}

namespace {

// Resolves QVUAPI_DoOperation through this source file's handle right before the call and keeps
// the result in `status`; false when the entry point is missing or the core answered non-zero.
inline bool DoOperation(unsigned long operation, const std::string& portId, void* input, void* output) {
  const auto call = QVU_CORE_ENTRY(QVUAPI_DoOperation);
  if (!call) return false;
  status = call(operation, portId, input, output);
  return status == 0;
}

// A request that changes something: its success message, or the core's last error alone; a
// change made whose later request was turned away shows both.
inline int Perform(unsigned long operation, const std::string& portId, void* input, unsigned long done) {
  if (!DoOperation(operation, portId, input, nullptr)) {
    if (QVUAPI_ChangeMadeRestUndone(status)) ShowMessage(done);
    displayErrInfo(status);
    return kExitCommandFailed;
  }
  ShowMessage(done);
  return kExitSuccess;
}

}  // namespace

// One printed row: a label and the record field it shows.
template <class Record>
struct Row {
  unsigned long messageId;
  std::string Record::*field;
};

// The rows as label lines (ALIGN_FIELD), in table order.
template <class Record, std::size_t N>
void ShowRows(const Row<Record> (&rows)[N], const Record& record) {
  for (const Row<Record>& row : rows) ShowField(row.messageId, record.*row.field);
}

// The closing lines of a block: the footer, then a rule of 78 hyphens.
inline void ShowBlockEnd() {
  printFooter();
  ShowRule();
}

// A failure line (ALIGN_MESSAGE) and the core's last error.
inline void ShowFailure(unsigned long messageId, const std::string& value = " ") {
  ShowMessage(messageId, value);
  displayErrInfo(status);
}

}  // namespace qvucli
