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
// The ALIGN_MESSAGE line of a word as the user typed it (CLI_TypedToWstring), such as a refused one.
std::wstring FormatTypedWord(const std::wstring& label, const std::string& word);
// The error details of the core's last error; empty when the error holds no text.
std::wstring FormatErrInfo(const __ErrorMessageDTO__& error);

}  // namespace qvucli

void AlignedDisplayForString(unsigned long messageId, std::string value,
                             _console_alignment layout, std::string prefix);
// The message line of a word the user typed, with its characters as typed (FormatTypedWord).
void DisplayTypedWord(unsigned long messageId, const std::string& word);
void displayErrInfo(int32_t code);
void displayHelp();
void displayAbout();
void printFooter();
std::wstring localeDetermine();

std::wstring CLI_ConvertToWstring(std::string text);
std::string CLI_ConvertToString(std::wstring text);
// A word typed on the command line, read as UTF-8 (what terminals send), for the wide stream; a
// byte that begins no valid sequence stands for itself, as CLI_ConvertToWstring has it.
std::wstring CLI_TypedToWstring(const std::string& text);
std::string CLI_NumerictoString(uint32_t number);
std::string trim(std::string& text);
