/*
 * Turns message ids and values into lines on the wide console stream, and converts between the
 * narrow strings of the program and the wide ones of the stream. A display function resolves the
 * core's lookup, fetches the label, has a Format function build the whole line, then writes and
 * flushes it. If the lookup cannot be resolved, it returns without printing. The help and about
 * texts are literals, so they appear even without the core, apart from three looked-up lines in
 * the help.
 */
#include "cli/console_output.h"

#include <clocale>
#include <iostream>
#include <sstream>

#include "cli/core_binding.h"

namespace qvucli {

int32_t status = 0;

// The language text keeps at most this many characters of the locale name.
constexpr std::size_t kLanguageMaxChars = 30;

namespace {

constexpr int kTitleWidth = 33;
constexpr int kTitleMinIndent = 8;
constexpr int kFieldWidth = 40;
constexpr int kFieldTabSpace = 4;

// A value shown as nothing: empty, one blank, or a lone colon with blanks around it.
bool IsEmptyValue(std::string value) {
  // Works on the by-value copy, so the caller's string keeps its blanks. Only blanks are removed:
  // a value holding a tab does not count as empty.
  trim(value);
  return value.empty() || value == ":";
}

// The ALIGN_MESSAGE line: the label, and the value after it unless it shows as nothing.
std::wstring MessageLine(const std::wstring& label, const std::wstring& value, bool empty) {
  return empty ? L" \n" + label + L"\n" : L" " + label + L" : " + value + L"\n";
}

}  // namespace

std::wstring FormatTypedWord(const std::wstring& label, const std::string& word) {
  return MessageLine(label, CLI_TypedToWstring(word), IsEmptyValue(word));
}

// The prefix goes into full, which only the field, prompt and section layouts print; the others
// use the bare label. Prompt and section in turn leave out the value.
std::wstring FormatAligned(const std::wstring& label, const std::string& value, int layout,
                           const std::string& prefix) {
  const std::wstring full = CLI_ConvertToWstring(prefix) + label;
  const std::wstring wideValue = CLI_ConvertToWstring(value);
  std::wostringstream out;
  switch (layout) {
    case ALIGN_TITLE: {
      const int half = static_cast<int>(label.size() + value.size()) / 2;
      // Centres the title by its half length: a label of 10 and a value of 16 characters give half
      // 13 and an indent of 28. At half 33 the indent is down to 8 and stays there for longer
      // titles, so the count handed to the wstring constructor cannot become negative.
      const int indent = half > kTitleWidth ? kTitleMinIndent : kTitleWidth + 8 - half;
      const std::wstring rule = L"\t" + std::wstring(67, L'-') + L"\n";
      out << rule << std::wstring(indent, L' ') << label;
      if (!IsEmptyValue(value)) out << L" : " << wideValue;
      out << L"\n" << rule;
      break;
    }
    case ALIGN_FIELD: {
      // Puts the colon 34 characters after the tab: a label of 10 gives pad 26, of which 24 blanks
      // are written. From 34 characters on there are no blanks and the colon moves right. The cast
      // to int matters, since a long label has to make pad negative instead of wrapping round to a
      // huge unsigned count.
      const int pad = kFieldWidth - static_cast<int>(full.size()) - kFieldTabSpace;
      out << L"\t" << full << std::wstring(pad > 2 ? pad - 2 : 0, L' ') << L": " << wideValue
          << L"\n";
      break;
    }
    case ALIGN_MESSAGE:
      out << MessageLine(label, wideValue, IsEmptyValue(value));
      break;
    case ALIGN_PROMPT:
      // Ends without a line break, so that the answer is typed right after the colon.
      out << L"\n\t" << full << L" : ";
      break;
    case ALIGN_SECTION:
      out << L"\n\t\t" << full << L"\n";
      break;
    // The layout is a plain int here, so a value outside the enumeration ends up in this case:
    // label and value with nothing between them.
    default:
      out << label << wideValue << L"\n";
      break;
  }
  return out.str();
}

// Each part is added on its own when it holds text. The "Error Details" heading belongs to the
// message, so an error with only a detail or an action prints without it.
std::wstring FormatErrInfo(const __ErrorMessageDTO__& error) {
  std::wstring out;
  if (!error.message.empty()) out += L"\nError Details\n\nMessage: " + error.message + L"\n";
  if (!error.detail.empty()) out += L"Details: [" + error.detail + L"]\n";
  if (!error.action.empty()) out += L"Action: " + error.action + L"\n";
  if (!error.additional.empty()) out += L"Additional: " + error.additional + L"\n";
  return out;
}

}  // namespace qvucli

void AlignedDisplayForString(unsigned long messageId, std::string value,
                             _console_alignment layout, std::string prefix) {
  const auto getLocalizeMessage = QVU_CORE_ENTRY(QVUAPI_GetLocalizeMessage);
  if (!getLocalizeMessage) return;
  std::wstring label;
  getLocalizeMessage(messageId, label);
  // The flush brings a prompt, which has no line break, onto the screen before the program waits
  // for input.
  std::wcout << qvucli::FormatAligned(label, value, layout, prefix) << std::flush;
}

void DisplayTypedWord(unsigned long messageId, const std::string& word) {
  const auto getLocalizeMessage = QVU_CORE_ENTRY(QVUAPI_GetLocalizeMessage);
  if (!getLocalizeMessage) return;
  std::wstring label;
  getLocalizeMessage(messageId, label);
  std::wcout << qvucli::FormatTypedWord(label, word) << std::flush;
}

// The code is ignored: what is printed depends only on what the core's last-error call fills in.
void displayErrInfo(int32_t /*code*/) {
  __ErrorMessageDTO__ error;
  const auto getLastError = QVU_CORE_ENTRY(QVUAPI_GetLastErrorMessage);
  if (!getLastError) return;
  getLastError(error);
  std::wcout << qvucli::FormatErrInfo(error) << std::flush;
}

namespace {

constexpr const wchar_t* kProductLine = L"Kestrun Vantrel CLI(1.0.2.1)";
constexpr const wchar_t* kNoticeLine = L"Copyright (C) Kestrun. All rights reserved.";

struct UsageLine {
  int indent;
  const wchar_t* text;
};

// Lines that continue a command leave out its shared start and are indented to stand below the
// first differing word: 9 plus the 13 characters of "-iscsi <MAC> " gives 22, and 8 more for
// "-portal " gives 30. The list is separate from the usage texts in kCommands, and nothing
// compares the two.
constexpr UsageLine kUsage[] = {
    {0, L"qvucli -about"},
    {0, L"qvucli -showadapter"},
    {0, L"qvucli -import"},
    {9, L"-iscsi -getinitiator"},
    {9, L"-iscsi -setinitiator <Initiator Name> [*login options]"},
    {9, L"-iscsi <MAC> -portinfo"},
    {22, L"-defparam"},
    {22, L"-getbootconfig"},
    {22, L"-setbootconfig"},
    {22, L"-portal -listall"},
    {30, L"-add <Portal IP> <Port Number**> [*login option]"},
    {30, L"-remove <Portal IP> <Port Number**>"},
    {22, L"-target -listall"},
    {30, L"-listactive"},
    {30, L"-login <Target Name> <IP> <Port Number**> [*login option]"},
    {30, L"-getinfo <Target Name>"},
    {30, L"-sessioninfo <Target Name> <Session ID>"},
    {30, L"-logout <Target Name> <Session ID>"},
    {30, L"-remove <Target Name>"},
    {30, L"-lunlist <Target Name>"},
    {22, L"-modifytcpip -dhcp <VLAN ID>"},
    {35, L"-static <VLAN ID> <IP Address> <Subnet Mask> <Gateway>"},
    {9, L"-fcoe <portWWN>  -portinfo"},
    {9, L"-fcoe <portWWN>  -portstat"},
    {9, L"-fcoe <portWWN>  -resetstat"},
    {9, L"-fcoe <portWWN>  -getdcbinfo"},
    {9, L"-fcoe <portWWN>  -getdcbconfig"},
    {9, L"-fcoe <portWWN>  -setdcb"},
    {9, L"-fcoe <portWWN>  -target -listactive"},
    {34, L"-pbindinfo"},
    {34, L"-getinfo <Target Name>"},
    {34, L"-lunlist <Target Name>"},
    {26, L"-getbootconfig"},
    {26, L"-setbootconfig"},
    {26, L"-ping <Target Name>"},
    {26, L"-ping <Target Name> -pcount <Count>"},
    {26, L"-ping <Target Name> -timeout <time in secs>"},
};

}  // namespace

void displayHelp() {
  std::wcout << L"\n" << kProductLine << L"\n" << kNoticeLine << L"\n\n";
  for (unsigned long id : {0x7006UL, 0x7007UL, 0x7008UL}) {
    // The single blank counts as an empty value, so the label is printed alone on its line,
    // without a colon.
    AlignedDisplayForString(id, " ", ALIGN_MESSAGE, "");
  }
  std::wcout << L"\n";
  for (const UsageLine& line : kUsage) {
    std::wcout << std::wstring(line.indent, L' ') << line.text << L"\n";
  }
  std::wcout << L"\n"
             << L"* <-mp> <-hd> <-dd> <-Option (-mutualCHAP | -oneWayCHAP)> "
             << L"  <TargetCHAP> <TargetSecret> <InitiatorCHAP> <InitiatorSecret>\n"
             << L"** Default Port Number : 3260 \n"
             << std::flush;
}

void displayAbout() {
  const std::wstring stars(74, L'*');
  std::wcout << L"\n\t\t" << stars << L"\n\t\t\t\t" << kProductLine << L"\n\t\t\t" << kNoticeLine
             << L"\n\n\t\t" << stars << L"\n"
             << std::flush;
}

void printFooter() { std::wcout << L"\t" << std::wstring(65, L'-') << L"\n" << std::flush; }

std::wstring localeDetermine() {
  // The empty name selects the locale of the environment for the whole process, which also governs
  // how wide characters are turned into bytes on output.
  const char* name = std::setlocale(LC_ALL, "");
  // An environment naming a locale that is not installed: the core falls back to its default.
  if (!name) return std::wstring();
  // Copied at once, because a later setlocale call may overwrite the text behind the pointer.
  return CLI_ConvertToWstring(std::string(name).substr(0, qvucli::kLanguageMaxChars));
}

std::wstring CLI_ConvertToWstring(std::string text) {
  std::wstring out;
  out.reserve(text.size());
  // Each byte becomes one character from 0 to 255. Without the cast to unsigned char, a byte such
  // as 0xE9 would be negative where char is signed and widen to a wrong character.
  for (char c : text) out.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
  return out;
}

std::wstring CLI_TypedToWstring(const std::string& text) {
  // Per lead byte: the continuation bytes that follow it and the smallest code point the
  // sequence may carry (a longer form than needed is no UTF-8).
  struct Form {
    unsigned char low, high;
    std::size_t extra;
    unsigned long smallest;
  };
  static constexpr Form kForms[] = {{0xC2, 0xDF, 1, 0x80}, {0xE0, 0xEF, 2, 0x800}, {0xF0, 0xF4, 3, 0x10000}};
  std::wstring out;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const Form* form = nullptr;
    for (const Form& f : kForms)
      if (lead >= f.low && lead <= f.high) form = &f;
    // The last continuation byte sits at i + extra, so a sequence cut off by the end of the text
    // is refused before the loop could read past it.
    bool valid = form && i + form->extra < text.size();
    // The shift leaves the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for one, two or three
    // continuation bytes. For C3 A9 this gives 3, and the loop makes it 3 << 6 | 0x29 = 0xE9.
    unsigned long code = form ? lead & (0x3FU >> form->extra) : lead;
    for (std::size_t k = 1; valid && k <= form->extra; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      valid = (next & 0xC0) == 0x80;
      code = code << 6 | (next & 0x3FU);
    }
    // Refuses overlong forms (E0 80 80 would give 0, below 0x800), surrogates and values past the
    // end of Unicode. Testing valid first also keeps a null form from being dereferenced.
    valid = valid && code >= form->smallest && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
    // ASCII, and a byte that begins no valid sequence, stand for themselves.
    out.push_back(static_cast<wchar_t>(valid ? code : lead));
    // After an invalid lead only that one byte is consumed, so the next is examined afresh: C3
    // followed by A yields U+00C3 and then A.
    i += valid ? form->extra + 1 : 1;
  }
  return out;
}

// Reverses CLI_ConvertToWstring for characters up to 0xFF; of a larger one only the low byte is
// kept.
std::string CLI_ConvertToString(std::wstring text) {
  std::string out;
  out.reserve(text.size());
  for (wchar_t c : text) out.push_back(static_cast<char>(c));
  return out;
}

std::string CLI_NumerictoString(uint32_t number) { return std::to_string(number); }

// Changes the caller's string and also returns a copy of it. Only blanks are cut, not tabs or line
// breaks.
std::string trim(std::string& text) {
  const auto first = text.find_first_not_of(' ');
  // Text that is empty or all blanks has no first character to keep; substr would throw on npos,
  // so it is cleared instead.
  if (first == std::string::npos) {
    text.clear();
  } else {
    text = text.substr(first, text.find_last_not_of(' ') - first + 1);
  }
  return text;
}
