#pragma once
// The bridge's one log line (boot configuration writes), into the core's log.
#include <string>

namespace qvujni {
void LogLine(const std::wstring& text);
}
