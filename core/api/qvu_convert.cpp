/*
 * Turns the values an adapter reports (addresses, bitmaps, codes, counters, versions) into text
 * and parses text back into bytes and numbers. The functions keep no state between calls, so no
 * order of calls is needed. Conversions between narrow and wide text go through the qvu text
 * helpers, and the hex formatters share one byte printer. The integer parsers run through two
 * templates that serve narrow and wide input alike; a value out of range is logged and comes back
 * as 0, so a caller can't tell it from a real zero. The version comparison is built on those same
 * parsers.
 */
#include "core/api/qvu_convert.h"

#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cctype>
#include <cstring>
#include <cwctype>
#include <sstream>

#include "core/api/qvu_log.h"
#include "core/api/qvu_text.h"

namespace {

std::string Hex2(uint8_t b) {
  char buf[3];
  std::snprintf(buf, sizeof buf, "%02X", b);
  return buf;
}

// The separator goes before each byte except the first, so one byte has none and a count of 0
// gives an empty string.
std::string JoinHex(const uint8_t* bytes, size_t n, const char* sep) {
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    if (i) out += sep;
    out += Hex2(bytes[i]);
  }
  return out;
}

// Lets the parser templates log either kind of text: if constexpr drops the branch that would not
// compile for the other character type.
template <class Ch>
std::wstring AsWide(const Ch* text) {
  if constexpr (sizeof(Ch) == 1) return qvu::Utf8ToWide(text);
  else return text;
}

void LogParseFailure(const wchar_t* function, const std::wstring& text, const wchar_t* kind) {
  QVU_Log(std::wstring(function) + L" Failed for " + text + L" - " + kind + L" Error.");
}

}  // namespace

std::string QVU_ConvertToString(const std::wstring& text) { return qvu::WideToUtf8(text); }

std::wstring QVU_ConvertToWstring(const std::string& text) { return qvu::Utf8ToWide(text); }

// The result comes from malloc, so the caller releases it with free. Null means null input, text
// the strict conversion refuses, or no memory. The extra element holds the terminator.
wchar_t* QVU_MultiByteToWideChar(const char* text) {
  if (!text) return nullptr;
  auto wide = qvu::Utf8ToWideStrict(text);
  if (!wide) return nullptr;
  auto* out = static_cast<wchar_t*>(std::malloc((wide->size() + 1) * sizeof(wchar_t)));
  if (!out) return nullptr;
  std::wmemcpy(out, wide->c_str(), wide->size() + 1);
  return out;
}

// Counterpart of QVU_MultiByteToWideChar, with the same ownership and the same null results.
// Surrogates and values above 0x10FFFF are refused before the conversion; the cast to unsigned
// makes a negative wchar_t a huge value, so the same test catches it.
char* QVU_WideCharToMultiByte(const wchar_t* text) {
  if (!text) return nullptr;
  for (const wchar_t* p = text; *p; ++p) {
    const auto c = static_cast<uint32_t>(*p);
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return nullptr;
  }
  const std::string narrow = qvu::WideToUtf8(text);
  auto* out = static_cast<char*>(std::malloc(narrow.size() + 1));
  if (!out) return nullptr;
  std::memcpy(out, narrow.c_str(), narrow.size() + 1);
  return out;
}

std::string QVU_GetString(const char* text) { return text ? text : ""; }
std::wstring QVU_GetStringW(const wchar_t* text) { return text ? text : L""; }

std::wstring ToUpperCaseWStr(const std::wstring& text) {
  std::wstring out = text;
  for (auto& c : out) c = static_cast<wchar_t>(std::towupper(c));
  return out;
}

// Strips spaces only; tabs and line ends stay. Text of spaces alone is cleared first, because
// substr would throw on a start of npos.
void trim(std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) {
    text.clear();
    return;
  }
  text = text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::string QVU_MACtoString(const uint8_t* mac6) { return JoinHex(mac6, 6, "-"); }

// Each group is read up to its first non-hex character, then the next separator is looked for from
// the group's start. Groups the text does not reach stay 0 from the memset: "1:2" with ':' gives
// 01 02 00 00 00 00. Anything after the sixth group is ignored.
void QVU_StringtoMAC(const std::string& text, uint8_t* mac6, char separator) {
  std::memset(mac6, 0, 6);
  size_t start = 0;
  for (int group = 0; group < 6; ++group) {
    unsigned long value = 0;
    for (size_t i = start; i < text.size() && std::isxdigit(static_cast<unsigned char>(text[i]));
         ++i) {
      const char c = text[i];
      const unsigned digit = std::isdigit(static_cast<unsigned char>(c))
                                 ? c - '0'
                                 : (std::tolower(static_cast<unsigned char>(c)) - 'a' + 10);
      // A group of more than two digits keeps its last two: "1234" ends as 0x34.
      value = ((value << 4) | digit) & 0xFFFF;  // only the low byte is kept
    }
    mac6[group] = static_cast<uint8_t>(value & 0xFF);
    if (group == 5) break;
    const size_t sep = text.find(separator, start);
    if (sep == std::string::npos) break;
    start = sep + 1;
  }
}

std::string QVU_IPtoStringW(const wchar_t* four) {
  std::string out;
  for (int i = 0; i < 4; ++i) {
    if (i) out += '.';
    out += std::to_string(static_cast<uint32_t>(four[i]));
  }
  return out;
}

// Writes all eight groups in full, with leading zeros and no "::" shortening, so equal addresses
// give equal text.
std::string QVU_IPv6ArrayToString(const uint8_t* bytes16) {
  std::string out;
  for (int g = 0; g < 8; ++g) {
    if (g) out += ':';
    out += Hex2(bytes16[2 * g]) + Hex2(bytes16[2 * g + 1]);
  }
  return out;
}

std::string QVU_WWNtoString(const uint8_t* wwn8) { return JoinHex(wwn8, 8, ":"); }

// Only letter case is ignored; separators must match too, so "21:00" differs from "21-00". The
// size test comes first because this form of std::equal would otherwise read past a shorter b.
bool QVU_SameWWN(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::string QVU_SFC4TypesString(const uint8_t* bitmap32) {
  std::string out;
  for (int i = 0; i < 32; ++i) out += " " + Hex2(bitmap32[i]);
  return out;
}

std::string QVU_NumerictoString(uint32_t value, bool hex) {
  char buf[16];
  std::snprintf(buf, sizeof buf, hex ? "%x" : "%u", value);
  return buf;
}

std::wstring QVU_NumerictoWString(uint32_t value, bool hex) {
  return qvu::Utf8ToWide(QVU_NumerictoString(value, hex));
}

// Hex shows a negative value as its 64-bit two's complement: -1 becomes sixteen f digits.
std::wstring QVU_Numeric64toWString(int64_t value, bool hex) {
  char buf[32];
  if (hex) std::snprintf(buf, sizeof buf, "%llx", static_cast<unsigned long long>(value));
  else std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(value));
  return qvu::Utf8ToWide(buf);
}

// A counter of -1 marks a statistic that is not available; other values, 0 included, are printed
// as numbers.
std::string QVU_PortStatisticsToString(int64_t counter) {
  return counter == -1 ? "NOT AVAILABLE" : std::to_string(counter);
}

// The remainder keeps the index within the ten entries.
std::string QVU_PortStateString(uint32_t state) {
  static const std::array<const char*, 10> kStates = {
      "Unknown", "Unknown", "Up",   "User Offline", "Bypassed", "In diagnostics mode",
      "Down",    "Port Error", "Loopback", "Degraded, but Operational mode"};
  return kStates[state % 10];
}

std::string QVU_PortTypeString(uint32_t type) {
  static const struct {
    uint32_t type;
    const char* text;
  } kTypes[] = {{1, "Unknown"}, {2, "Other"},  {3, "Not Present"}, {5, "N_Port"},
                {6, "NL_Port"}, {7, "FL_Port"}, {8, "F_Port"},     {20, "L_Port"},
                {21, "Point-to-Point"}};
  for (const auto& row : kTypes)
    if (row.type == type) return row.text;
  return "Unrecognized Type";
}

// Names are joined, each with a trailing blank: 0xC gives "Class 2 Class 3 ". When no known bit is
// set the bitmap itself is shown in decimal, so 0x2 gives "2".
std::string QVU_SCOSString(uint32_t bitmap) {
  std::string out;
  if (bitmap & 0x1) out += "Class F ";
  if (bitmap & 0x4) out += "Class 2 ";
  if (bitmap & 0x8) out += "Class 3 ";
  return out.empty() ? std::to_string(bitmap) : out;
}

// Row order decides, not bit value: 0x4 stands after 0x10, so 0x14 gives "10 Gbps ". A bitmap with
// no listed bit keeps the initial text.
std::string QVU_PortSpeedString(uint32_t bitmap) {
  // Tested in this order; the last set bit wins.
  static const struct {
    uint32_t bit;
    const char* text;
  } kSpeeds[] = {{0x1, "1 Gbps "},   {0x2, "2 Gbps "},   {0x8, "4 Gbps "},
                 {0x10, "8 Gbps "},  {0x4, "10 Gbps "},  {0x20, "16 Gbps "},
                 {0x40, "32 Gbps "}, {0x80, "20 Gbps "}, {0x100, "40 Gbps "},
                 {0x8000, "Not Established "}};
  std::string out = "Not Established ";
  for (const auto& row : kSpeeds)
    if (bitmap & row.bit) out = row.text;
  return out;
}

// Division stops at GB, so larger sizes just grow in number: 1536 gives "1.5 KB", and 1024 GB
// stays "1024 GB".
std::string ConvertUnitBytesString(double bytes) {
  static const char* kUnits[] = {" Bytes", " KB", " MB", " GB"};
  int unit = 0;
  while (unit < 3 && bytes >= 1024) {
    bytes /= 1024;
    ++unit;
  }
  std::ostringstream out;
  out << bytes << kUnits[unit];
  return out.str();
}

// Zero needs its own answer since the loop would add no digit. Each lowest bit goes in at the
// front: 6 builds "0", "10", "110".
std::string DecToBinaryString(uint32_t value) {
  if (value == 0) return "0";
  std::string out;
  for (; value; value >>= 1) out.insert(out.begin(), static_cast<char>('0' + (value & 1)));
  return out;
}

std::string getDeviceType(int peripheralType) {
  static const struct {
    int code;
    const char* text;
  } kTypes[] = {{0, "Disk Device"},
                {1, "Tape Device"},
                {2, "Printer Device"},
                {3, "Processor Device"},
                {4, "WORM Device"},
                {5, "CD/DVD Device"},
                {6, "Scanner Device"},
                {7, "Optical Memory Device"},
                {8, "Medium Changer Device"},
                {12, "Storage Array Controller(RAID) Device"},
                {13, "SCSI Enclosure Services (SES) Device"},
                {14, "Simplified Direct-access Device"},
                {15, "Optical Card Reader/Writer Device"},
                {16, "Bridge Controller Commands"},
                {17, "Object-based Storage Device"},
                {18, "Automation/Drive interface"},
                {31, "Unknown Device"}};
  for (const auto& row : kTypes)
    if (row.code == peripheralType) return row.text;
  return "Undefined";
}

// The parsers work as 32-bit code did: a signed result at its limit counts as an overflow.
namespace {

// Parsing in 64 bits leaves room to see a value beyond 32 bits, and strtoll's own saturated
// results fall under the same tests. So "2147483647" is logged and gives 0. Text without digits
// gives 0 unlogged, and whatever follows the number is ignored.
template <class Ch>
int32_t ParseLong(const Ch* text, int base, const wchar_t* name) {
  if (!text) return 0;
  long long v;
  if constexpr (sizeof(Ch) == 1) v = std::strtoll(text, nullptr, base);
  else v = std::wcstoll(text, nullptr, base);
  if (v >= INT32_MAX) {
    LogParseFailure(name, AsWide(text), L"OverFlow");
    return 0;
  }
  if (v <= INT32_MIN) {
    LogParseFailure(name, AsWide(text), L"UnderFlow");
    return 0;
  }
  return static_cast<int32_t>(v);
}

template <class Ch>
uint32_t ParseULong(const Ch* text, int base, const wchar_t* name) {
  if (!text) return 0;
  unsigned long long v;
  if constexpr (sizeof(Ch) == 1) v = std::strtoull(text, nullptr, base);
  else v = std::wcstoull(text, nullptr, base);
  // Read as a 32-bit string-to-unsigned-long would: a negated small value wraps within 32 bits,
  // anything else beyond the range saturates; the all-ones result is the overflow mark.
  uint32_t result;
  // "-2" arrives as 2^64-2, whose negation is 2, and is cut to 4294967294. "4294967296" fits
  // neither test and saturates. "-1" wraps to all ones, so it too is reported as an overflow.
  if (v <= UINT32_MAX) result = static_cast<uint32_t>(v);
  else if (0ULL - v <= UINT32_MAX) result = static_cast<uint32_t>(v);
  else result = UINT32_MAX;
  if (result == UINT32_MAX) {
    LogParseFailure(name, AsWide(text), L"OverFlow");
    return 0;
  }
  return result;
}

}  // namespace

int32_t QVU_GetLongValue(const char* text, int base) {
  return ParseLong(text, base, L"QVU_GetLongValue");
}
int32_t QVU_GetLongValueW(const wchar_t* text, int base) {
  return ParseLong(text, base, L"QVU_GetLongValueW");
}
uint32_t QVU_GetULongValue(const char* text, int base) {
  return ParseULong(text, base, L"QVU_GetULongValue");
}
uint32_t QVU_GetULongValueW(const wchar_t* text, int base) {
  return ParseULong(text, base, L"QVU_GetULongValueW");
}

// ULLONG_MAX is what wcstoull returns on overflow, but "-1" and the largest value itself yield it
// as well; all of them are logged and give 0.
uint64_t QVU_GetULongLongValueW(const wchar_t* text, int base) {
  if (!text) return 0;
  const unsigned long long v = std::wcstoull(text, nullptr, base);
  if (v == ULLONG_MAX) {
    LogParseFailure(L"QVU_GetULongLongValueW", text, L"OverFlow");
    return 0;
  }
  return v;
}

std::wstring StartTag(const std::wstring& name, const std::wstring& suffix) {
  return L"<" + name + suffix + L">";
}

std::wstring EndTag(const std::wstring& name, const std::wstring& suffix) {
  return L"</" + name + suffix + L">";
}

// Taking the first three characters of a shorter command just yields a shorter view, so no length
// check is needed. One "XML" prefix is removed at most.
std::wstring GetTagNameFromCmd(std::wstring_view command, std::wstring_view suffix) {
  if (command.substr(0, 3) == L"XML") command.remove_prefix(3);
  std::wstring name;
  name.reserve(command.size() + suffix.size());
  name += command;
  name += suffix;
  return name;
}

// Length alone decides: text that already has its colons is 23 characters long and comes back
// unchanged, and the 16 characters are not checked to be hex.
std::wstring StrToWWNFormat(const std::wstring& text) {
  if (text.size() != 16) return text;
  std::wstring out;
  for (size_t i = 0; i < 16; i += 2) {
    if (i) out += L':';
    out += text.substr(i, 2);
  }
  return out;
}

std::wstring XMLEscapeText(const std::wstring& text) {
  std::wstring out;
  out.reserve(text.size());
  AppendXMLEscaped(out, text);
  return out;
}

// Adds to what out already holds, so a caller can build a document in one buffer. Quotes pass
// unchanged, which suits element text but not attribute values. Text that is already escaped gets
// its ampersands escaped again.
void AppendXMLEscaped(std::wstring& out, std::wstring_view text) {
  for (wchar_t c : text) {
    switch (c) {
      case L'&': out += L"&amp;"; break;
      case L'<': out += L"&lt;"; break;
      case L'>': out += L"&gt;"; break;
      default: out += c;
    }
  }
}

// Reverses the buffer in place, so a second call restores it; with an odd length the middle byte
// stays put.
void QVU_BigEndianToLittleEndian(uint8_t* buffer, size_t length) {
  for (size_t k = 0; k < length / 2; ++k) std::swap(buffer[k], buffer[length - 1 - k]);
}

void QVU_Sleep(uint32_t milliseconds) { usleep(static_cast<useconds_t>(milliseconds) * 1000); }

// This is wall-clock time, so setting the system clock between two readings shifts their
// difference.
void QVU_TimeNow(time_now& now) {
  struct timeval tv {};
  gettimeofday(&tv, nullptr);
  now.seconds = static_cast<int32_t>(tv.tv_sec);
  now.milliseconds = static_cast<int32_t>(tv.tv_usec / 1000);
}

// The result is in seconds. A negative milliseconds part corrects the whole seconds: 5 s 100 ms
// minus 3 s 900 ms is 2 - 0.8 = 1.2.
double QVU_DiffTime(const time_now& later, const time_now& earlier) {
  return (later.seconds - earlier.seconds) + (later.milliseconds - earlier.milliseconds) / 1000.0;
}

// True for directories as well, and links are followed, so a dangling link counts as missing, as
// does a path stat may not reach.
bool IsFileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// Returns 1 when first is older than second, 0 when it is equal or newer, and 2 when either has a
// character other than hex digits and dots. Parts are compared as hex numbers from the left:
// "1.10" against "1.9" is 16 against 9, so 0.
int QVU_VersionCompare(const std::string& first, const std::string& second) {
  const auto valid = [](const std::string& s) {
    return s.find_first_not_of("0123456789abcdefABCDEF.") == std::string::npos;
  };
  if (!valid(first) || !valid(second)) {
    QVU_Log(L"Input version field has invalid characters, cannot do version comparison "
            L"[Decimal number and dots allowed]");
    return 2;
  }
  std::string a = first, b = second;
  const auto leading = [](const std::string& s) { return s.substr(0, s.find('.')); };
  const auto rest = [](const std::string& s) {
    const size_t dot = s.find('.');
    return dot == std::string::npos ? std::string() : s.substr(dot + 1);
  };
  for (;;) {
    const int32_t x = QVU_GetLongValue(leading(a).c_str(), 16);
    const int32_t y = QVU_GetLongValue(leading(b).c_str(), 16);
    if (x < y) return 1;
    if (x > y) return 0;
    // Second sets how many parts count: "1.2.3" against "1.2" ends here with 0. A first that runs
    // out earlier supplies empty parts, which parse as 0, so "1.2" equals "1.2.0" but is older
    // than "1.2.1". Each round takes a part off b, so the loop ends.
    if (b.find('.') == std::string::npos) return 0;
    a = rest(a);
    b = rest(b);
  }
}
