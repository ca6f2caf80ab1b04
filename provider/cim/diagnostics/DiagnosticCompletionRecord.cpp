// CIM_DiagnosticCompletionRecord: the outcome of a run, written when it ends.
#include "provider/core/collection_registry.h"
#include "provider/cim/diagnostics/diag_records.h"

namespace diagnostic_completion_record {
namespace {
// Records how a run ended: the status handed to CreateRecord becomes a text and a completion
// state, next to the loop and error counts inherited from the service record. CreateRecord fills a
// new record and returns what diag::FileRecord answers for it. The saved form and the presented
// properties both extend those of the service record.
class VyxCIMDiagCompletionRecords : public diag::RecordCollection {
public:
    VyxCIMDiagCompletionRecords()
        : RecordCollection("CIM_DiagnosticCompletionRecord", "CIM_DiagnosticCompletionRecord.bin",
                           []() -> VyxCIMClassInstance* { return new VyxCIMDiagCompletionRecord; }) {}
};
VYX_REGISTER_COLLECTION(CIM_DiagnosticCompletionRecord, VyxCIMDiagCompletionRecords);
}  // namespace
}  // namespace diagnostic_completion_record

VyxCIMDiagCompletionRecord::VyxCIMDiagCompletionRecord() { muRecordType = 2; }

void VyxCIMDiagCompletionRecord::TakeOutcome(unsigned status) {
    mstrRecordData = status == ES_NoError        ? "DiagnosticTest completed successfully."
                     : status == ES_JobTerminated ? "DiagnosticTest was terminated."
                                                  : "DiagnosticTest failed.";
    // ES_NoError gives 2, ES_JobTerminated 6 and every other status 5, so a status not named here
    // counts as failed. The cable record tests for 2 before it takes or shows pair results.
    muCompletionState = status == ES_NoError ? 2 : status == ES_JobTerminated ? 6 : 5;
}

bool VyxCIMDiagCompletionRecord::CreateRecord(bool persist, unsigned, VyxCIMDiagTest::TestParams params,
                                              const char* settingRecordId, unsigned status) {
    auto* record = new VyxCIMDiagCompletionRecord;
    // Job id J with the counter at 3 gives the key J:3. params is passed by value here, so the
    // increment stays in this copy.
    record->mstrInstanceID.Format("%s:%d", params.mstrJobID.c_str(), static_cast<int>(params.muRecordCounter++));
    record->mstrServiceName = params.mstrTestName;
    record->mstrManagedElementName.Format("%s_%s", params.mstrElementClassName.c_str(), params.mstrDeviceID.c_str());
    record->AddKey("InstanceID", record->mstrInstanceID);
    record->TakeOutcome(status);
    record->TakeCounts(params);
    return diag::FileRecord(record, persist, params.mstrTestName, params.mstrElementClassName, params.mstrDeviceID,
                            QarnString(settingRecordId));
}

void VyxCIMDiagCompletionRecord::WriteOwnFields(QarnString& p) {
    VyxCIMDiagServiceRecord::WriteOwnFields(p);
    WriteProperty(&p, muCompletionState);
}

bool VyxCIMDiagCompletionRecord::ReadOwnFields(const QarnString& p, std::uint32_t& at) {
    // The inherited fields are read first, as they were written; when they fail, the state is not
    // read.
    return VyxCIMDiagServiceRecord::ReadOwnFields(p, at) && ReadProperty(&p, at, muCompletionState);
}

void VyxCIMDiagCompletionRecord::FillOwnProperties(const char** props, CMPIInstance* inst) {
    VyxCIMDiagServiceRecord::FillOwnProperties(props, inst);
    diag::SetIfWanted(inst, props, "OtherCompletionStateDescription", "");
    diag::SetIfWanted(inst, props, "CompletionState", muCompletionState);
}
