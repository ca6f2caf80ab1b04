#pragma once
// Conversions between the binary values of adapters and libraries and the texts that the core
// API records carry; number parsing with logged overflow; XML tags; time and version helpers.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// ---- narrow / wide texts (UTF-8 on the narrow side) ----
std::string QVU_ConvertToString(const std::wstring& text);
std::wstring QVU_ConvertToWstring(const std::string& text);
// The same, short, for the texts of logs and error details.
inline std::wstring W(const std::string& text) { return QVU_ConvertToWstring(text); }
// Newly allocated (release with free); null for an invalid sequence or a null argument.
wchar_t* QVU_MultiByteToWideChar(const char* text);
char* QVU_WideCharToMultiByte(const wchar_t* text);
std::string QVU_GetString(const char* text);
std::wstring QVU_GetStringW(const wchar_t* text);
std::wstring ToUpperCaseWStr(const std::wstring& text);
void trim(std::string& text);  // blanks (0x20) only

// ---- binary values to texts ----
std::string QVU_MACtoString(const uint8_t* mac6);
void QVU_StringtoMAC(const std::string& text, uint8_t* mac6, char separator);
std::string QVU_IPtoStringW(const wchar_t* four);
std::string QVU_IPv6ArrayToString(const uint8_t* bytes16);
std::string QVU_WWNtoString(const uint8_t* wwn8);
// Whether two WWN texts (port ids, target WWNs) name the same port: they may differ in the case of
// their hex digits, as users type them.
bool QVU_SameWWN(const std::string& a, const std::string& b);
std::string QVU_SFC4TypesString(const uint8_t* bitmap32);
std::string QVU_NumerictoString(uint32_t value, bool hex);
std::wstring QVU_NumerictoWString(uint32_t value, bool hex);
std::wstring QVU_Numeric64toWString(int64_t value, bool hex);
std::string QVU_PortStatisticsToString(int64_t counter);
std::string QVU_PortStateString(uint32_t state);
std::string QVU_PortTypeString(uint32_t type);
std::string QVU_SCOSString(uint32_t bitmap);
std::string QVU_PortSpeedString(uint32_t bitmap);
std::string ConvertUnitBytesString(double bytes);
std::string DecToBinaryString(uint32_t value);
std::string getDeviceType(int peripheralType);

// ---- numbers out of texts: 0 for null, no digits, and (logged) overflow ----
int32_t QVU_GetLongValue(const char* text, int base);
int32_t QVU_GetLongValueW(const wchar_t* text, int base);
uint32_t QVU_GetULongValue(const char* text, int base);
uint32_t QVU_GetULongValueW(const wchar_t* text, int base);
uint64_t QVU_GetULongLongValueW(const wchar_t* text, int base);

// ---- XML tags ----
std::wstring StartTag(const std::wstring& name, const std::wstring& suffix);
std::wstring EndTag(const std::wstring& name, const std::wstring& suffix);
std::wstring GetTagNameFromCmd(std::wstring_view command, std::wstring_view suffix);
std::wstring StrToWWNFormat(const std::wstring& text);
std::wstring XMLEscapeText(const std::wstring& text);  // & < > as entities
void AppendXMLEscaped(std::wstring& out, std::wstring_view text);  // the same, appended

// ---- bytes, time, files, versions ----
struct time_now {
  int32_t seconds = 0;
  int32_t milliseconds = 0;
};
void QVU_BigEndianToLittleEndian(uint8_t* buffer, size_t length);
void QVU_Sleep(uint32_t milliseconds);
void QVU_TimeNow(time_now& now);
double QVU_DiffTime(const time_now& later, const time_now& earlier);
bool IsFileExists(const std::string& path);
// 0: first >= second; 1: first < second; 2: a text holds characters other than hex digits and '.'.
int QVU_VersionCompare(const std::string& first, const std::string& second);
