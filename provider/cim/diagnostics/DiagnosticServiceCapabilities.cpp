// QARN_DiagnosticServiceCapabilities: per test, what a client may ask of it (the value sets that
// QARN_DiagnosticSetting accepts, and the test's additional parameters).
#include "provider/core/support/QarnDebug.h"
#include "provider/cim/diagnostics/diag_common.h"

namespace diagnostic_service_capabilities {
namespace {

// Presents, for each test, fixed value sets a client may ask for, plus additional parameters that
// depend on the test's name. EnumerateCapabilities makes one instance per key from diag::TestKeys,
// and FillInstanceProperties works the parameters out from the stored name on each call. The value
// lists are written out apart from the checks in VyxCIMDiagSetting, so a change to what a setting
// accepts has to be made in both places.
const char* const kBlinkDescription =
    "uint32 BlinkDuration, [Description (LED blinking duration (in seconds). This setting is used by LED Test or "
    "Package Test which supports LED test only. The valid value is from 5 to 300 (seconds)) : Translatable]";
const char* const kTestsDescription =
    "string TestsToRun, [Description (Semicolon delimited string which indicates the name of the the subtests "
    "included in the package test. This setting is used by Package Test only.)]";

class VyxCIMDiagServiceCapability : public VyxCIMClassInstance {
public:
    VyxCIMDiagServiceCapability(const char* instanceId, const char* testName)
        : VyxCIMClassInstance(m_strInstanceID), m_strInstanceID(instanceId), m_strDiagTestName(testName) {
        AddKey("InstanceID", m_strInstanceID);
    }

    const char* GetMofClassName() override { return "QARN_DiagnosticServiceCapabilities"; }

    bool FillInstanceProperties(const char*, const char** props, CMPIInstance*& inst) override {
        using V16 = std::vector<std::uint16_t>;
        FillInstanceKeys(inst);
        diag::SetIfWanted(inst, props, "Caption", "DiagnosticServiceCapabilities");
        diag::SetIfWanted(inst, props, "Description", "Diagnostic Service Capabilities");
        diag::SetIfWanted(inst, props, "ElementName", m_strDiagTestName);
        // Braces make this a list with the single element 5. With parentheses it would be five
        // zeros, and the log storage list {2, 4} below would become two fours.
        diag::SetIfWanted(inst, props, "SupportedServiceModes", V16{5});
        diag::SetIfWanted(inst, props, "SupportedLoopControl", V16{3});
        // These are the values IsSupportedLogOptions takes: 2 and 4 to 9, without 3.
        diag::SetIfWanted(inst, props, "SupportedLogOptions", V16{2, 4, 5, 6, 7, 8, 9});
        diag::SetIfWanted(inst, props, "SupportedLogStorage", V16{2, 4});
        diag::SetIfWanted(inst, props, "SupportedExecutionControls", V16{5});
        diag::SetIfWanted(inst, props, "SupportedTestWarnings", std::uint16_t{5});
        // The three lists run in parallel: entry i of each describes the same parameter, so
        // whoever adds a parameter has to push to all three.
        std::vector<QarnString> names, descriptions;
        V16 types;
        const bool package = diag::IsPackageName(m_strDiagTestName);
        // The LED test gets BlinkDuration alone; a package gets BlinkDuration and TestsToRun, with
        // types 5 and 1; other tests get neither.
        if (package || m_strDiagTestName == "QARN:TestLEDs") {
            names.emplace_back("BlinkDuration");
            types.push_back(5);
            descriptions.emplace_back(kBlinkDescription);
        }
        if (package) {
            names.emplace_back("TestsToRun");
            types.push_back(1);
            descriptions.emplace_back(kTestsDescription);
        }
        if (names.empty()) return true;  // left unset, not empty arrays
        diag::SetIfWanted(inst, props, "SupportedAdditionalParameters", names);
        diag::SetIfWanted(inst, props, "SupportedAdditionalParameterTypes", types);
        diag::SetIfWanted(inst, props, "SupportedAdditionalParameterDescriptions", descriptions);
        return true;
    }

    void PrintMemory(const char* indent) override {
        QarnDebug::Print(1, "%sQARN_DiagnosticServiceCapabilities[%s] test[%s]\r\n", indent, m_strInstanceID.c_str(),
                         m_strDiagTestName.c_str());
        VyxCIMClassInstance::PrintMemory(indent);
    }

private:
    QarnString m_strInstanceID;
    // The test's key as diag::TestKeys gives it; the choice of additional parameters rests on it.
    QarnString m_strDiagTestName;
};

bool EnumerateCapabilities(std::vector<VyxCIMClassInstance*>& out) {
    for (const QarnString& test : diag::TestKeys())
        out.push_back(new VyxCIMDiagServiceCapability(
            diag::Prefixed("QARN:DiagnosticServiceCapabilities_", test).c_str(), test.c_str()));
    return true;
}

class VyxCIMDiagServiceCapabilities : public diag::DerivedCollection {
public:
    VyxCIMDiagServiceCapabilities() : DerivedCollection("QARN_DiagnosticServiceCapabilities", EnumerateCapabilities) {}
};
VYX_REGISTER_COLLECTION(QARN_DiagnosticServiceCapabilities, VyxCIMDiagServiceCapabilities);

}  // namespace
}  // namespace diagnostic_service_capabilities
