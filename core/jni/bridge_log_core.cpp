/*
 * Forwards the bridge's log lines unchanged to the core's log.
 */
#include "core/jni/bridge_log.h"

#include "core/api/qvu_log.h"

namespace qvujni {
void LogLine(const std::wstring& text) { QVU_Log(text); }
}  // namespace qvujni
