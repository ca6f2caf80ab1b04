// CIM_DiagnosticServiceRecord: written when a run's test starts; carries the run's loop counts and
// failure texts as they stood.
#include "provider/core/collection_registry.h"
#include "provider/cim/diagnostics/diag_records.h"

namespace diagnostic_service_record {
namespace {
// Holds the record of a run's loops and failures, which the completion records build on.
// CreateRecord numbers a new record from the run's parameters, copies the counts as they stand and
// hands the record to diag::FileRecord. The failure texts and their numbers are two parallel
// lists: entry i of one belongs to entry i of the other, in memory as in the saved form.
class VyxCIMDiagServiceRecords : public diag::RecordCollection {
public:
    VyxCIMDiagServiceRecords()
        : RecordCollection("CIM_DiagnosticServiceRecord", "CIM_DiagnosticServiceRecord.bin",
                           []() -> VyxCIMClassInstance* { return new VyxCIMDiagServiceRecord; }) {}
};
VYX_REGISTER_COLLECTION(CIM_DiagnosticServiceRecord, VyxCIMDiagServiceRecords);
}  // namespace
}  // namespace diagnostic_service_record

VyxCIMDiagServiceRecord::VyxCIMDiagServiceRecord() : VyxCIMDiagRecord("", "", "", "", 1, "") {}

// The comparison is exact, so only a record that still holds the start text is changed. A second
// call does nothing, as the new text no longer matches. If the text given at a test's start
// changes, this literal has to change with it.
void VyxCIMDiagServiceRecord::TellCutOff() {
    // The text a run gives its service record as its test starts.
    if (mstrRecordData == "Diagnostic test started")
        mstrRecordData = "Diagnostic test stopped: the server ended while the test ran, before its end was recorded";
}

// Appends to the lists instead of replacing them, so it belongs on a fresh record: a second call
// would list each error twice.
void VyxCIMDiagServiceRecord::TakeCounts(const VyxCIMDiagTest::TestParams& params) {
    for (const auto& [text, count] : params.mErrorCounts) {
        mstrErrorCode.push_back(text);
        muErrorCount.push_back(count);
    }
    muLoopsFailed = params.muFailCount;
    muLoopsPassed = params.muPassCount;
}

// Takes params by reference, so the counter's increment outlasts the call: after J:3, the next
// record made from the same params is J:4.
bool VyxCIMDiagServiceRecord::CreateRecord(bool persist, unsigned, VyxCIMDiagTest::TestParams& params,
                                           const char* settingRecordId, const char* recordData,
                                           std::uint16_t recordType, const char* otherDescription) {
    QarnString id, element(params.mstrElementClassName);
    id.Format("%s:%d", params.mstrJobID.c_str(), static_cast<int>(params.muRecordCounter++));
    element += params.mstrDeviceID.c_str();
    auto* record = new VyxCIMDiagServiceRecord;
    record->mstrInstanceID = id;
    record->mstrServiceName = params.mstrTestName;
    record->mstrManagedElementName = element;
    record->mstrRecordData = recordData;
    record->muRecordType = recordType;
    record->mstrOtherRecordTypeDescription = otherDescription;
    record->AddKey("InstanceID", id);
    record->TakeCounts(params);
    return diag::FileRecord(record, persist, params.mstrTestName, params.mstrElementClassName, params.mstrDeviceID,
                            QarnString(settingRecordId));
}

void VyxCIMDiagServiceRecord::WriteOwnFields(QarnString& p) {
    WriteProperty(&p, muLoopsFailed);
    WriteProperty(&p, muLoopsPassed);
    // The number of pairs goes first because ReadOwnFields needs it to tell where the pairs end
    // and a derived record's fields, such as the completion state, begin.
    WriteProperty(&p, static_cast<std::uint16_t>(mstrErrorCode.size()));
    for (size_t i = 0; i < mstrErrorCode.size(); ++i) {
        WriteProperty(&p, mstrErrorCode[i]);
        WriteProperty(&p, static_cast<std::uint16_t>(muErrorCount[i]));
    }
}

bool VyxCIMDiagServiceRecord::ReadOwnFields(const QarnString& p, std::uint32_t& at) {
    std::uint16_t count = 0;
    if (!ReadProperty(&p, at, muLoopsFailed) || !ReadProperty(&p, at, muLoopsPassed) || !ReadProperty(&p, at, count))
        return false;
    // The loop below appends, so old entries have to go first. When a pair cannot be read, the
    // pairs before it stay in the lists and the caller gets false.
    mstrErrorCode.clear();
    muErrorCount.clear();
    for (std::uint16_t i = 0; i < count; ++i) {
        QarnString text;
        std::uint16_t n = 0;
        if (!ReadProperty(&p, at, text) || !ReadProperty(&p, at, n)) return false;
        mstrErrorCode.push_back(text);
        muErrorCount.push_back(n);
    }
    return true;
}

void VyxCIMDiagServiceRecord::FillOwnProperties(const char** props, CMPIInstance* inst) {
    diag::SetIfWanted(inst, props, "LoopsFailed", muLoopsFailed);
    diag::SetIfWanted(inst, props, "LoopsPassed", muLoopsPassed);
    diag::SetIfWanted(inst, props, "ErrorCode", mstrErrorCode);
    diag::SetIfWanted(inst, props, "ErrorCount", muErrorCount);
}
