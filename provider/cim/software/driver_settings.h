#pragma once
// The driver parameters as CIM sees them: one embedded QARN_DriverSetting* instance per
// parameter (shown under "CurrenValue"), and the settings text a client hands back (read under
// "CurrentValue").
#include <vector>

#include "provider/model/adapter/HxModelRecords.h"
#include "provider/cim/software/software_model.h"

namespace software {

constexpr unsigned kMaxSettings = 255;

// The embedded instance of one parameter in the namespace, its properties filtered by `props`;
// null when the broker cannot make it.
CMPIInstance* SettingInstance(const char* nameSpace, const ADVANCED_PARAM_INFO& param, const char** props);

// The settings of a "QARN_DriverParameterSettings" instance text; false when the text is no such
// instance, holds more than kMaxSettings settings, or a setting is of another class or lacks a
// name or a well-formed current value.
bool ReadDriverSettings(const QarnString& text, std::vector<ADVANCED_PARAM_INFO>& out);

}  // namespace software
