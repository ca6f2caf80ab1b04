#include "core/serviceapi/provider_answers.h"

#include <cwchar>

#include "core/api/qvu_exception.h"
#include "core/serviceapi/ksx_cim_parser.h"
#include "hxapi.h"
#include "src/common/bootblock/refused_setting.h"
#include "src/common/iscsiadm/left_behind.h"
#include "src/common/process/missing_program.h"

namespace {

constexpr uint32_t kMethodFailed = 2, kMethodAccessDenied = 4;
constexpr wchar_t kObjectMissingOrPortLocked[] = L"2006";

// A request that reads (its name's verb, after the library's prefix, is Get or Report) changes
// nothing, so its 2006 cannot be a lock another change holds.
bool Reads(const std::wstring& name) {
  const std::wstring verb = name.compare(0, 5, L"Hxapi") == 0 ? name.substr(5) : name;
  return verb.compare(0, 3, L"Get") == 0 || verb.compare(0, 6, L"Report") == 0;
}

// The text of the answer's document between `open` and the next `close`; empty without them.
std::wstring Between(const std::wstring& responseXML, const std::wstring& open, const std::wstring& close) {
  const size_t from = responseXML.find(open);
  if (from == std::wstring::npos) return L"";
  const size_t to = responseXML.find(close, from + open.size());
  return to == std::wstring::npos ? L"" : responseXML.substr(from + open.size(), to - from - open.size());
}

// What the refusal of a held port names as its holder: <HeldBy> of the answer's document.
std::wstring HeldBy(const std::wstring& responseXML) { return Between(responseXML, L"<HeldBy>", L"</HeldBy>"); }

// The program a refusal for a missing host program names: <Program> of the answer's document.
std::wstring MissingProgram(const std::wstring& responseXML) {
  const std::string open = missingprogram::kOpen, close = missingprogram::kClose;
  return Between(responseXML, std::wstring(open.begin(), open.end()), std::wstring(close.begin(), close.end()));
}

// The request's codes below the provider's own (2000 and above) are the management library's,
// passed through: what the library says each means.
constexpr struct {
  uint32_t code;
  const wchar_t* meaning;
} kLibraryCodes[] = {
    {HXAPI_NO_CONFIGURATION, L"no DCBX configuration is stored"},
    {HXAPI_BUFFER_TOO_SMALL, L"the buffer cannot hold the answer"},
    {HXAPI_INVALID_HANDLE, L"it does not know the function's handle"},
    {HXAPI_INVALID_PARAMETER, L"a parameter is not valid"},
    {HXAPI_VERSION_MISMATCH, L"the record's version is not one it knows"},
    {HXAPI_NOT_SUPPORTED, L"not available on this function or NIC family"},
    {HXAPI_NOT_INITIALIZED, L"it was not initialised"},
    {HXAPI_ACCESS_DENIED, L"the adapter refused its access key"},
    {HXAPI_IO_ERROR, L"the image could not be read or written"},
    {HXAPI_BUSY_EEPROM, L"busy: another user holds the NVRAM"},
    {HXAPI_BUSY_DRIVER, L"busy: the driver is resetting"},
    {HXAPI_NO_ASF_TABLE, L"the NIC carries no ASF table"},
    {HXAPI_BUSY_DIAG, L"busy: diagnostics are in progress"},
    {HXAPI_BUSY_LOCKED, L"busy: another caller has locked the device"},
    {HXAPI_REBOOT_REQUIRED, L"the change takes effect only after a reboot"},
    {HXAPI_FW_INFO_NOT_AVAILABLE, L"the firmware information is not available"},
    {HXAPI_COMMIT_FAILED, L"the commit failed"},
};
constexpr uint32_t kFirstProviderCode = 2000;

// ": the management library refused it (why)" for a library code; empty for any other text.
std::wstring LibraryRefusal(const std::wstring& retVal) {
  if (retVal.empty() || retVal.size() > 4 || retVal.find_first_not_of(L"0123456789") != std::wstring::npos) return L"";
  const uint32_t code = static_cast<uint32_t>(std::stoul(retVal));
  if (code == 0 || code >= kFirstProviderCode) return L"";
  for (const auto& row : kLibraryCodes)
    if (row.code == code) return L": the management library refused it (" + std::wstring(row.meaning) + L")";
  return L": the management library refused it";
}

}  // namespace

namespace {
ProviderAnswer ReadRefusal(APINumber number, uint32_t methodValue, const std::wstring& retVal,
                           const std::wstring& responseXML);
}  // namespace

// What a failed change left and could not take back is said beside whatever the refusal means.
ProviderAnswer ReadProviderAnswer(APINumber number, uint32_t methodValue, const std::wstring& retVal,
                                  const std::wstring& responseXML) {
  ProviderAnswer answer = ReadRefusal(number, methodValue, retVal, responseXML);
  if (const std::wstring left = LeftBehind(responseXML); !left.empty()) answer.detail += L" " + left;
  return answer;
}

std::wstring LeftBehind(const std::wstring& responseXML) {
  const auto wide = [](const char* text) { return std::wstring(text, text + std::char_traits<char>::length(text)); };
  const std::wstring left = Between(responseXML, wide(leftbehind::kOpen), wide(leftbehind::kClose));
  return left.empty() ? left : L"It could not take back all it did: " + left + L".";
}

namespace {
ProviderAnswer ReadRefusal(APINumber number, uint32_t methodValue, const std::wstring& retVal,
                           const std::wstring& responseXML) {
  const std::wstring name = KSXCIMParser::GetCommandName(number);
  const std::wstring request = L"ServiceAPI request " + name + L" (" + std::to_wstring(number) + L")";
  if (methodValue == kMethodAccessDenied)
    return {QVU_ERR_ADMINISTRATORS_ONLY, request + L" was refused: the caller is not an administrator."};
  if (methodValue == kMethodFailed && retVal == kObjectMissingOrPortLocked) {
    if (Reads(name))
      return {QVU_ERR_NOTHING_TO_REPORT,
              request + L" answered 2006: the provider has no object of the port to read it from."};
    if (HoldersRefusal(responseXML) == QVU_ERR_PORT_SELF_TEST)
      return {QVU_ERR_PORT_SELF_TEST, request + L" answered 2006: a self test holds the port's lock."};
    return {QVU_ERR_PORT_BUSY,
            request + L" answered 2006: another request holds the port's lock (or the port is gone)."};
  }
  // The provider could not start a program of the host: that is no refusal of the port's.
  if (methodValue == kMethodFailed && retVal == std::to_wstring(missingprogram::kRequestResult)) {
    const std::wstring program = MissingProgram(responseXML);
    return {QVU_ERR_PROGRAM_MISSING, request + L" answered " + retVal + L": " +
                                         (program.empty() ? std::wstring(L"a program it runs") : program) +
                                         L" is missing on the host."};
  }
  return {QVU_ERR_PROVIDER_REFUSED, request + L" answered " + std::to_wstring(methodValue) +
                                        (retVal.empty() ? std::wstring(L".")
                                                        : L" with code " + retVal + LibraryRefusal(retVal) + L".")};
}
}  // namespace

uint32_t HoldersRefusal(const std::wstring& responseXML) {
  return HeldBy(responseXML) == L"a self test" ? uint32_t{QVU_ERR_PORT_SELF_TEST} : 0;
}

std::wstring RefusedSettingWhy(const std::wstring& responseXML, const std::wstring& setting) {
  const auto wide = [](const char* text) { return std::wstring(text, text + std::char_traits<char>::length(text)); };
  if (Between(responseXML, wide(refusedsetting::kOpen), wide(refusedsetting::kMiddle)) != setting) return L"";
  return Between(responseXML, wide(refusedsetting::kMiddle), wide(refusedsetting::kClose));
}
