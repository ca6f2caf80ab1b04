// QARN_DiagnosticSetting: one fixed default per test, and settings that administrators create,
// change and delete. Values a run could not carry out are refused rather than stored.
#include <cstdlib>
#include <cstring>
#include <optional>

#include "provider/core/as_declared.h"
#include "provider/core/declared_value.h"
#include "provider/core/support/QarnDebug.h"
#include "provider/cim/diagnostics/diag_setting.h"
#include "provider/cim/diagnostics/diag_test.h"

namespace diagnostic_setting {
namespace {

// Serves the settings from which a run takes its loops, logging and test parameters. The
// collection builds a default for each test and adds those that clients create; creation and
// change both go through VyxCIMDiagSetting::ModifyInstance, which checks a copy of the values and
// stores it only when all of it passed. mMutex guards the stored values, and readers work on
// copies from GetValues. VyxCIMDiagTest::GetDiagnosticSettings finds the setting for a run and
// falls back on the test's default.
const char* const kDefaultPrefix = "QARN:DefaultDiagnosticSetting_";

// No property list, or an empty one, means that every property is wanted.
bool Wanted(const char* name, const char** props) {
    return !props || !props[0] || VyxCIMClassInstance::IsPropertyInFilter(name, props);
}

// False both for a property the list leaves out and for one that cannot be got from the instance.
// Callers take either as not given.
template <typename T>
bool Read(const CMPIInstance* inst, const char** props, const char* name, T& out) {
    return Wanted(name, props) && VyxCmpiProviderUtil::GetInstanceProperty(inst, name, out);
}

// A decimal whole number as the setting's texts carry it, when the whole text is one.
std::optional<std::uint64_t> Decimal(const QarnString& text) {
    const char* c = text.c_str();
    // The digits span the whole length only when there is nothing else, so "-5", " 5" and "5s"
    // give no value. The limit of 19 digits keeps strtoull from overflowing: the largest such
    // number, just under 10^19, is below 2^64, about 1.8 * 10^19. Leading zeros pass, so "007"
    // gives 7.
    if (!*c || std::strspn(c, "0123456789") != std::strlen(c) || std::strlen(c) > 19) return std::nullopt;
    return std::strtoull(c, nullptr, 10);
}

// Every value of `given` is one the runs carry out; `supported` names them for the refusal.
template <typename IsSupported>
CMPIStatus Supported(const char* property, const std::vector<std::uint16_t>& given, IsSupported isSupported,
                     const char* supported) {
    // The first value that is not supported ends the check and is the one the refusal names. An
    // empty list passes.
    for (std::uint16_t v : given)
        if (!isSupported(v))
            return RefusedSetting(std::string(property) + ": the runs carry out " + supported + ", not " +
                                  std::to_string(v));
    return {CMPI_RC_OK, nullptr};
}

// Every value of `given` once: a list that repeats one would be stored, and presented, as the
// client never meant it (a run does each once).
CMPIStatus Once(const char* property, const std::vector<std::uint16_t>& given) {
    // Each entry is compared with those before it, so 2, 4, 2 is refused at the third.
    // ModifyInstance runs Supported first, which leaves seven possible log options, so a repeat
    // turns up by the eighth entry at the latest, however long the list is.
    for (size_t i = 0; i < given.size(); ++i)
        for (size_t j = 0; j < i; ++j)
            if (given[j] == given[i])
                return RefusedSetting(std::string(property) + ": " + std::to_string(given[i]) +
                                      " is given more than once; give each value once");
    return {CMPI_RC_OK, nullptr};
}

// A property the setting presents but does not write: given as presented it changes nothing and
// is taken (a client that sends back what it read); given otherwise it is refused saying so,
// never answered as done.
template <typename T>
CMPIStatus NotWritten(const CMPIInstance* ci, const char** props, const char* name, const T& presented,
                      const char* why) {
    // The comparison counts only when Read delivered a value, so a property left out passes and
    // the initial value is never mistaken for a given one.
    T given{};
    if (Read(ci, props, name, given) && !(given == presented))
        return RefusedSetting(std::string(name) + ": " + why + "; it is not written, give it as the setting presents it or leave it out");
    return {CMPI_RC_OK, nullptr};
}

// The blink of a port's lights lasts 5 to 300 seconds.
constexpr std::uint64_t kShortestBlink = 5, kLongestBlink = 300;

class VyxCIMDiagSettings : public VyxCIMClassInstances {
public:
    const char* GetMofClassName() override { return "QARN_DiagnosticSetting"; }

    bool EnumNonSerializableInstances(std::vector<VyxCIMClassInstance*>& out) override {
        // The true marks the setting as a default, which makes its ModifyInstance refuse every
        // change.
        for (const QarnString& test : diag::TestKeys())
            out.push_back(new VyxCIMDiagSetting(diag::Prefixed(kDefaultPrefix, test).c_str(), true));
        return true;
    }

    CMPIStatus CreateInstance(const CMPIContext* ctx, const CMPIResult* result, const CMPIObjectPath* path,
                              const CMPIInstance* ci) override {
        if (!IsAdmin(ctx)) return {CMPI_RC_ERR_ACCESS_DENIED, nullptr};
        QarnString id;
        if (!ci || !VyxCmpiProviderUtil::GetInstanceProperty(ci, "SettingID", id) || id.IsEmpty())
            return {CMPI_RC_ERR_FAILED, nullptr};
        // Each value as the class declares it, as a modify reads it.
        const CMPIInstance* typed = nullptr;
        const CMPIStatus refused = InstanceAsDeclared(VyxCIMClassInstance::GetBroker(), GetMofClassName(), ci, typed);
        if (refused.rc != CMPI_RC_OK) return refused;
        // Held from the duplicate check until after AddInstance, so that two clients creating the
        // same id at once cannot both pass the check.
        CSingleLock lock(&mCS, true);
        if (mInstance.count(id)) return {CMPI_RC_ERR_FAILED, nullptr};
        auto* setting = new VyxCIMDiagSetting(id.c_str(), false);
        // Without a property list every value given counts, and what the client leaves out keeps
        // its initial value. The setting is not in the collection yet, so after a refusal it can
        // simply be deleted and no reader has seen it.
        const CMPIStatus taken = setting->ModifyInstance(typed, nullptr);
        if (taken.rc != CMPI_RC_OK) {
            delete setting;
            return taken;
        }
        AddInstance(setting, false);
        CMPIObjectPath* op = nullptr;
        const QarnString ns = PathNameSpace(path);
        if (setting->GetObjectPath(ns.c_str(), op).rc != CMPI_RC_OK || !op) return {CMPI_RC_ERR_FAILED, nullptr};
        if (result) {
            result->ft->returnObjectPath(result, op);
            result->ft->returnDone(result);
        }
        return {CMPI_RC_OK, nullptr};
    }
};

VYX_REGISTER_COLLECTION(QARN_DiagnosticSetting, VyxCIMDiagSettings);

}  // namespace
}  // namespace diagnostic_setting

VyxCIMDiagSetting::VyxCIMDiagSetting(const char* settingId, bool isDefault)
    : VyxCIMClassInstance(m_strInstanceID), m_strInstanceID(settingId), m_bIsDefault(isDefault) {
    mbVolatile = !isDefault;  // a client's setting survives re-enumeration, a default is rebuilt
    AddKey("SettingID", m_strInstanceID);
}

bool VyxCIMDiagSetting::IsSupportedLogOptions(std::uint16_t v) { return v == 2 || (v >= 4 && v <= 9); }

bool VyxCIMDiagSetting::IsSupportedLogStorage(std::uint16_t v) { return v == 2 || v == 4; }

// Copies under the lock, so a caller sees one whole set of values even when a modify replaces them
// meanwhile.
VyxCIMDiagSetting::Values VyxCIMDiagSetting::GetValues() {
    std::lock_guard<std::mutex> lock(mMutex);
    return mValues;
}

// ModifyInstance takes only 5 to 300 for this value, so a stored 0 means that no client set one;
// the caller then gets 5, the shortest blink accepted.
std::uint32_t VyxCIMDiagSetting::GetBlinkDuration() {
    const std::uint32_t stored = GetValues().blinkDuration;
    return stored == 0 ? 5 : stored;
}

CMPIStatus VyxCIMDiagSetting::ModifyInstance(const CMPIInstance* ci, const char** props) {
    using diagnostic_setting::Decimal;
    if (m_bIsDefault) return diag::DefaultSettingRefused("QARN_DiagnosticSetting", "SettingID", m_strInstanceID, "DiagSetting");
    // All changes below go into this copy, and each refusal returns before the copy is stored. A
    // modify with one good and one bad value therefore changes nothing.
    Values v = GetValues();

    std::uint32_t persistence = 0;
    if (diagnostic_setting::Read(ci, props, "ResultPersistence", persistence)) v.resultPersistence = persistence;

    using diagnostic_setting::NotWritten;
    // All four checks run while the list is built; the loop then answers with the first refusal in
    // this order.
    for (const CMPIStatus st :
         {NotWritten(ci, props, "HaltOnError", v.haltOnError, "a run stops at the first test that fails"),
          NotWritten(ci, props, "QuickMode", v.quickMode, "a run carries out every test in full"),
          NotWritten(ci, props, "VerbosityLevel", std::vector<std::uint16_t>{kVerbosityLevel},
                     "the runs report at one verbosity, 3 (Standard)"),
          NotWritten(ci, props, "Locales", std::vector<QarnString>{QarnString(kLocale)},
                     "the records are written in one locale, en_US")})
        if (st.rc != CMPI_RC_OK) return st;

    // The runs loop a count of times only: a loop control of another kind, or a parameter that is
    // no count, would be passed over.
    std::vector<std::uint16_t> loopControl;
    std::vector<QarnString> loopParams;
    const bool controlGiven = diagnostic_setting::Read(ci, props, "LoopControl", loopControl);
    const bool paramsGiven = diagnostic_setting::Read(ci, props, "LoopControlParameter", loopParams);
    constexpr std::uint16_t kCount = 3;
    for (std::uint16_t control : loopControl)
        if (control != kCount)
            return RefusedSetting("LoopControl: the runs loop a count of times only; give 3 (Count), not " +
                                  std::to_string(control));
    // A single parameter given alone is taken as a count: "10" without LoopControl works as if 3
    // had come with it. LoopControl alone is refused by the next test, 1 entry against 0
    // parameters. Both given empty pass, and the stored count stays.
    if (loopControl.empty() && loopParams.size() == 1) loopControl = {kCount};
    if ((controlGiven || paramsGiven) && loopControl.size() != loopParams.size())
        return RefusedSetting("LoopControlParameter: give one count for each LoopControl entry (" +
                              std::to_string(loopControl.size()) + " given, with " + std::to_string(loopParams.size()) +
                              " parameters)");
    // Each count is checked and replaces the one before it, so of "5" and "8" the setting keeps 8.
    for (const QarnString& param : loopParams) {
        const std::optional<std::uint64_t> count = Decimal(param);
        // A count of 0 would run no loop: it is refused saying so, never answered as taken while
        // the count stays what it was.
        if (!count || *count == 0 || *count > kMaxLoopCount)
            return RefusedSetting("LoopControlParameter: give a count of 1 to " + std::to_string(kMaxLoopCount) +
                                  " as a decimal number" + (count && *count == 0 ? "; a count of 0 runs no loop and is not taken" : ""));
        v.loopCount = static_cast<std::uint32_t>(*count);
    }

    std::vector<QarnString> names, values;
    const bool namesGiven = diagnostic_setting::Read(ci, props, "AdditionalParameters", names);
    const bool valuesGiven = diagnostic_setting::Read(ci, props, "AdditionalParameterValues", values);
    // Names and values belong together by position. The loop below runs over the names and indexes
    // the values, so a shorter value list would be read past its end.
    if ((namesGiven || valuesGiven) && names.size() != values.size())
        return RefusedSetting("AdditionalParameterValues: give one value for each of the AdditionalParameters (" +
                              std::to_string(names.size()) + " names, " + std::to_string(values.size()) + " values)");
    // Only parameters named here are touched: giving BlinkDuration alone keeps the stored address
    // and list of tests.
    for (size_t i = 0; i < names.size(); ++i) {
        if (names[i] == "BlinkDuration") {
            // Both limits are included: "5" and "300" are taken, "4", "301" and "5.5" are refused.
            const std::optional<std::uint64_t> seconds = Decimal(values[i]);
            if (!seconds || *seconds < diagnostic_setting::kShortestBlink || *seconds > diagnostic_setting::kLongestBlink)
                return RefusedSetting("AdditionalParameterValues: BlinkDuration gives the seconds a port blinks, a "
                                      "decimal number from " + std::to_string(diagnostic_setting::kShortestBlink) +
                                      " to " + std::to_string(diagnostic_setting::kLongestBlink));
            v.blinkDuration = static_cast<std::uint32_t>(*seconds);
        } else if (names[i] == "NetworkTestAddr") {
            // Kept for the setting record, where a reader takes it as the address a network test
            // reaches; an empty text leaves none.
            if (!values[i].IsEmpty() && !declared::TextHasForm("IPAddress", values[i].c_str()))
                return RefusedSetting("AdditionalParameterValues: NetworkTestAddr gives the address a network test "
                                      "reaches, an IPv4 or IPv6 address");
            v.networkTestAddr = values[i];
        } else if (names[i] == "TestsToRun") {
            // The given list replaces the stored one instead of adding to it, so an empty text
            // leaves no tests. The clearing happens in the copy, so a wrong name further on still
            // leaves the stored list as it was.
            v.testsToRun.clear();
            int at = 0;
            for (QarnString t = values[i].Tokenize(";", at); !t.IsEmpty(); t = values[i].Tokenize(";", at)) {
                // A flag of 0 marks a name that belongs to no test. The names are kept as text,
                // not as flags, so they can be presented again as given.
                if (diag::FlagOfTestName(t.c_str()) == 0)
                    return RefusedSetting(std::string("AdditionalParameterValues: TestsToRun names no test \"") +
                                          t.c_str() + "\"");
                v.testsToRun.push_back(t);
            }
        } else {
            return RefusedSetting(std::string("AdditionalParameters: the runs take BlinkDuration, NetworkTestAddr and "
                                              "TestsToRun, not \"") + names[i].c_str() + "\"");
        }
    }

    // A list given is the list stored, an empty one too (a run then writes no records, or keeps
    // them nowhere); a list left out keeps what is stored.
    const struct {
        const char* property;
        bool (*supported)(std::uint16_t);
        const char* told;
        // A reference into the copy v: assigning to it in the loop below is what brings the list
        // into the values stored at the end.
        std::vector<std::uint16_t>& stored;
    } lists[] = {{"LogOptions", IsSupportedLogOptions, "2 (Results) and 4 to 9", v.logOptions},
                 {"LogStorage", IsSupportedLogStorage, "2 (DiagnosticRecordLog) and 4 (File)", v.logStorage}};
    for (const auto& list : lists) {
        std::vector<std::uint16_t> given;
        if (!diagnostic_setting::Read(ci, props, list.property, given)) continue;
        CMPIStatus st = diagnostic_setting::Supported(list.property, given, list.supported, list.told);
        if (st.rc == CMPI_RC_OK) st = diagnostic_setting::Once(list.property, given);
        if (st.rc != CMPI_RC_OK) return st;
        list.stored = given;
    }

    // Taken only for the replacement; the checks above run without it. GetValues locks the same
    // mutex, which is not recursive, so calling it from here on would hang.
    std::lock_guard<std::mutex> lock(mMutex);
    mValues = std::move(v);
    return {CMPI_RC_OK, nullptr};
}

bool VyxCIMDiagSetting::FillInstanceProperties(const char*, const char** props, CMPIInstance*& inst) {
    // One copy serves the whole method, so the properties shown together belong to the same state.
    const Values v = GetValues();
    FillInstanceKeys(inst);
    QarnString loops;
    loops.Format("%u", v.loopCount);
    diag::SetIfWanted(inst, props, "Caption", "Diagnostic Setting");
    diag::SetIfWanted(inst, props, "Description", "Diagnostic Setting");
    diag::SetIfWanted(inst, props, "ElementName", m_strInstanceID);
    diag::SetIfWanted(inst, props, "HaltOnError", v.haltOnError);
    diag::SetIfWanted(inst, props, "QuickMode", v.quickMode);
    diag::SetIfWanted(inst, props, "ResultPersistence", v.resultPersistence);
    // One control with one parameter, as ModifyInstance demands. The count goes out as decimal
    // text, so a client can send back what it read and pass the Decimal check.
    diag::SetIfWanted(inst, props, "LoopControl", std::vector<std::uint16_t>{3});
    diag::SetIfWanted(inst, props, "LoopControlParameter", std::vector<QarnString>{loops});
    diag::SetIfWanted(inst, props, "LogOptions", v.logOptions);
    diag::SetIfWanted(inst, props, "LogStorage", v.logStorage);
    diag::SetIfWanted(inst, props, "VerbosityLevel", std::vector<std::uint16_t>{kVerbosityLevel});
    diag::SetIfWanted(inst, props, "Locales", std::vector<QarnString>{QarnString(kLocale)});
    std::vector<QarnString> names, values;
    // The stored duration is handed on as it is, 0 included, not the 5 that GetBlinkDuration puts
    // in its place. When no names come back, both properties stay unset.
    diag::AdditionalPairs(v.blinkDuration, v.networkTestAddr, v.testsToRun, names, values);
    if (!names.empty()) {
        diag::SetIfWanted(inst, props, "AdditionalParameters", names);
        diag::SetIfWanted(inst, props, "AdditionalParameterValues", values);
    }
    return true;
}

void VyxCIMDiagSetting::PrintMemory(const char* indent) {
    const Values v = GetValues();
    QarnDebug::Print(1, "%sQARN_DiagnosticSetting[%s] default[%d] loops[%u] blink[%u] persistence[%u]\r\n", indent,
                     m_strInstanceID.c_str(), m_bIsDefault ? 1 : 0, v.loopCount, v.blinkDuration,
                     v.resultPersistence);
    VyxCIMClassInstance::PrintMemory(indent);
}

// Returns the setting with a reference added, which the caller has to release, or null when there
// is no settings collection or neither the named setting nor the default is found.
VyxCIMDiagSetting* VyxCIMDiagTest::GetDiagnosticSettings(const QarnString& settingId, const QarnString& testName) {
    VyxCIMClassInstances* settings = diag::Collection("QARN_DiagnosticSetting");
    if (!settings) return nullptr;
    if (!settingId.IsEmpty()) {
        // An id that finds no setting is no error: control goes on to the test's default, just as
        // for an empty id.
        InstanceRef named(settings->GetInstance(settingId.c_str()));
        if (auto* setting = dynamic_cast<VyxCIMDiagSetting*>(named.get())) {
            // The local InstanceRef gives up its own reference on return; this one keeps the
            // setting alive for the caller.
            setting->AddRef();
            return setting;
        }
    }
    // The key is built with the same prefix as in EnumNonSerializableInstances, so it matches the
    // default made there for this test.
    InstanceRef fallback(settings->GetInstance(diag::Prefixed(diagnostic_setting::kDefaultPrefix, testName).c_str()));
    auto* setting = dynamic_cast<VyxCIMDiagSetting*>(fallback.get());
    if (setting) setting->AddRef();
    return setting;
}
