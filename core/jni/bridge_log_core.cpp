#include "bridge_log.h"

#include "qvu_log.h"

namespace qvujni {
void LogLine(const std::wstring& text) { QVU_Log(text); }
}  // namespace qvujni
