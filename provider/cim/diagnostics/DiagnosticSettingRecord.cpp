// QARN_DiagnosticSettingRecord: the settings a run used, written once its device checks are done.
#include "provider/core/collection_registry.h"
#include "provider/cim/diagnostics/diag_records.h"

namespace diagnostic_setting_record {
namespace {

// Keeps the settings of a diagnostic run as a record that can be written out, read back and shown
// as CIM properties. CreateRecord builds the record from the job id and the settings and hands it
// to diag::FileRecord. WriteOwnFields and ReadOwnFields are two halves of one layout: values go in
// without names, so both must list them in the same order, the test list being a count followed by
// its strings. The collection's factory supplies blank records of the same type.
bool ReadStrings(const QarnString& payload, std::uint32_t& at, std::vector<QarnString>& out) {
    std::uint32_t count = 0;
    if (!VyxCIMPersistenceObj::ReadProperty(&payload, at, count)) return false;
    out.clear();
    // Nothing is reserved from count, so a count larger than the payload holds ends in a failed
    // read and not in a huge allocation. With a count of 3 and two strings present, the result is
    // false and out keeps those two.
    for (std::uint32_t i = 0; i < count; ++i) {
        QarnString name;
        if (!VyxCIMPersistenceObj::ReadProperty(&payload, at, name)) return false;  // never past the end
        out.push_back(name);
    }
    return true;
}

class VyxCIMDiagSettingRecords : public diag::RecordCollection {
public:
    VyxCIMDiagSettingRecords()
        : RecordCollection("QARN_DiagnosticSettingRecord", "QARN_DiagnosticSettingRecord.bin",
                           []() -> VyxCIMClassInstance* { return new VyxCIMDiagSettingRecord; }) {}
};
VYX_REGISTER_COLLECTION(QARN_DiagnosticSettingRecord, VyxCIMDiagSettingRecords);

}  // namespace
}  // namespace diagnostic_setting_record

VyxCIMDiagSettingRecord::VyxCIMDiagSettingRecord() : VyxCIMDiagRecord("", "", "", "", 1, "") {
    msettingParams.logOptions.clear();
    msettingParams.logStorage.clear();
}

QarnString VyxCIMDiagSettingRecord::CreateRecord(bool persist, SettingsParams settings, const char* testName,
                                                const char* jobId, const char* elementClass, const char* deviceId) {
    QarnString id(jobId), element("QARN_NetworkController_"), data("DiagnosticSetting for ");
    // Job id "J7" gives the key "J7:0"; a second call for the same job yields the same key.
    id += ":0";
    element += deviceId;
    data += testName;
    auto* record = new VyxCIMDiagSettingRecord;
    record->mstrInstanceID = id;
    record->mstrServiceName = testName;
    record->mstrManagedElementName = element;
    record->mstrRecordData = data;
    record->muRecordType = 9;
    record->AddKey("InstanceID", id);
    // The settings came in by value, so they can be moved from, but must not be read after this
    // line.
    record->msettingParams = std::move(settings);
    if (!diag::FileRecord(record, persist, QarnString(testName), QarnString(elementClass), QarnString(deviceId),
                          QarnString()))
        return QarnString();
    return id;
}

void VyxCIMDiagSettingRecord::WriteOwnFields(QarnString& p) {
    const SettingsParams& s = msettingParams;
    WriteProperty(&p, s.haltOnError);
    WriteProperty(&p, s.quickMode);
    WriteProperty(&p, s.resultPersistence);
    WriteProperty(&p, s.logOptions);
    WriteProperty(&p, s.logStorage);
    WriteProperty(&p, s.blinkDuration);
    WriteProperty(&p, s.loopCount);
    // The count goes first, as 32 bits, because ReadStrings takes a std::uint32_t before the
    // strings: two tests are written as 2, then both names.
    WriteProperty(&p, static_cast<std::uint32_t>(s.testsToRun.size()));
    for (const QarnString& t : s.testsToRun) WriteProperty(&p, t);
    WriteProperty(&p, s.networkTestAddr);
}

bool VyxCIMDiagSettingRecord::ReadOwnFields(const QarnString& p, std::uint32_t& at) {
    SettingsParams& s = msettingParams;
    // The && chain fixes the read order and stops at the first failure, with the earlier fields
    // already overwritten.
    return ReadProperty(&p, at, s.haltOnError) && ReadProperty(&p, at, s.quickMode) &&
           ReadProperty(&p, at, s.resultPersistence) && ReadProperty(&p, at, s.logOptions) &&
           ReadProperty(&p, at, s.logStorage) && ReadProperty(&p, at, s.blinkDuration) &&
           ReadProperty(&p, at, s.loopCount) && diagnostic_setting_record::ReadStrings(p, at, s.testsToRun) &&
           ReadProperty(&p, at, s.networkTestAddr);
}

void VyxCIMDiagSettingRecord::FillOwnProperties(const char** props, CMPIInstance* inst) {
    const SettingsParams& s = msettingParams;
    QarnString loops;
    loops.Format("%u", s.loopCount);
    diag::SetIfWanted(inst, props, "HaltOnError", s.haltOnError);
    diag::SetIfWanted(inst, props, "QuickMode", s.quickMode);
    diag::SetIfWanted(inst, props, "ResultPersistence", s.resultPersistence);
    diag::SetIfWanted(inst, props, "LogOptions", s.logOptions);
    diag::SetIfWanted(inst, props, "LogStorage", s.logStorage);
    diag::SetIfWanted(inst, props, "VerbosityLevel", std::vector<std::uint16_t>{3});
    diag::SetIfWanted(inst, props, "LoopControl", std::vector<std::uint16_t>{3});
    // The loop count is shown as text: 5 becomes a one-element array holding "5".
    diag::SetIfWanted(inst, props, "LoopControlParameter", std::vector<QarnString>{loops});
    std::vector<QarnString> names, values;
    diag::AdditionalPairs(s.blinkDuration, s.networkTestAddr, s.testsToRun, names, values);
    // Without any pairs, both arrays stay unset instead of being set empty.
    if (names.empty()) return;
    diag::SetIfWanted(inst, props, "AdditionalParameters", names);
    diag::SetIfWanted(inst, props, "AdditionalParameterValues", values);
}
