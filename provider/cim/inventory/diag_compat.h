#pragma once
// Whether a diagnostic test of CIM_DiagnosticTest's collection can test a device. The diagnostics
// classes register the test; until they do, no test is paired with a device.
class VyxCIMClassInstance;

namespace inventory {

using DiagCompatibility = bool (*)(VyxCIMClassInstance& test, const char* deviceId);
void SetDiagCompatibility(DiagCompatibility test);
bool IsDiagCompatible(VyxCIMClassInstance& test, const char* deviceId);

}  // namespace inventory
