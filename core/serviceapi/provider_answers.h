#pragma once
// What the provider's refusal of a ServiceAPI request means for the user. The provider answers a
// refused request with the method's value (2 failed, 4 for administrators only) and the request's
// own code in "RetVal"; its 2006 is "an object it names is missing, or the port's lock is held by
// another request", which reads as a busy port for a request that changes the port, and as
// nothing to report for one that reads it.
#include <cstdint>
#include <string>

#include "core/serviceapi/api_number_table.h"

struct ProviderAnswer {
  unsigned long code;   // one of the core's codes (qvu_exception.h)
  std::wstring detail;  // names the request and what it answered
};

// methodValue is nonzero (a refusal); retVal the answer's "RetVal" text, empty when none came;
// responseXML the answer's "ResponseXML", which names what held the port when that refused it.
ProviderAnswer ReadProviderAnswer(APINumber number, uint32_t methodValue, const std::wstring& retVal,
                                  const std::wstring& responseXML = L"");

// The refusal a save of the port would meet from the holder a read's answer names beside what it
// read (<XML_PORT_HELD><HeldBy>): QVU_ERR_PORT_SELF_TEST for a self test; 0 when none is named.
// Advisory: a self test may start after the read, and the save's own refusal still stands.
uint32_t HoldersRefusal(const std::wstring& responseXML);

// What the refusal's document says the failed change left and could not take back, as a sentence
// ("It could not take back all it did: ..."; src/common/iscsiadm/left_behind.h); empty when none.
std::wstring LeftBehind(const std::wstring& responseXML);

// The reason the refusal's document gives for refusing `setting` of the request
// (<XML_SETTING_REFUSED>, src/common/bootblock/refused_setting.h); empty when it names another
// setting or none.
std::wstring RefusedSettingWhy(const std::wstring& responseXML, const std::wstring& setting);
