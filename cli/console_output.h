#pragma once
// Console output of qvucli: every visible text goes to the wide console stream; labels are
// message ids whose texts come from the core's localization table.
#include <cstdint>
#include <string>

#include "core/include/qvu_records.h"

enum _console_alignment : int {
  ALIGN_TITLE = 1,
  ALIGN_FIELD = 2,
  ALIGN_MESSAGE = 3,
  ALIGN_PROMPT = 4,
  ALIGN_SECTION = 5,
};

namespace qvucli {

// Result of the most recent core call a handler recorded; handed to the error display.
extern int32_t status;

// The layout of one label line, without the label lookup (kept apart so it can be checked).
std::wstring FormatAligned(const std::wstring& label, const std::string& value, int layout,
                           const std::string& prefix);
// The error details of the core's last error; empty when the error holds no text.
std::wstring FormatErrInfo(const __ErrorMessageDTO__& error);

}  // namespace qvucli

void AlignedDisplayForString(unsigned long messageId, std::string value,
                             _console_alignment layout, std::string prefix);
void displayErrInfo(int32_t code);
void displayHelp();
void displayAbout();
void printFooter();
std::wstring localeDetermine();

std::wstring CLI_ConvertToWstring(std::string text);
std::string CLI_ConvertToString(std::wstring text);
std::string CLI_NumerictoString(uint32_t number);
std::string trim(std::string& text);
