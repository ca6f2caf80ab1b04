// QARN_CableDiagnosticCompletionRecord: a completion record with the results per cable pair. No
// self test here is a cable test, so runs never write one; it is served and persisted like the rest.
#include <vector>

#include "provider/core/collection_registry.h"
#include "provider/cim/diagnostics/diag_records.h"

namespace cable_diagnostic_completion_record {
namespace {
// Keeps completion records that add a status and a length per cable pair to the plain completion
// record. CreateRecord builds one from a run's parameters and hands it to diag::FileRecord; the
// write and read methods carry it through its saved text, and FillOwnProperties presents it. Each
// of those three runs the base class's step first, so the inherited fields come before the pair
// fields.
class VyxCIMCableDiagCompletionRecords : public diag::RecordCollection {
public:
    VyxCIMCableDiagCompletionRecords()
        : RecordCollection("QARN_CableDiagnosticCompletionRecord", "QARN_CableDiagnosticCompletionRecord.bin",
                           []() -> VyxCIMClassInstance* { return new VyxCIMCableDiagCompletionRecord; }) {}
};
VYX_REGISTER_COLLECTION(QARN_CableDiagnosticCompletionRecord, VyxCIMCableDiagCompletionRecords);
}  // namespace
}  // namespace cable_diagnostic_completion_record

VyxCIMCableDiagCompletionRecord::VyxCIMCableDiagCompletionRecord() = default;

bool VyxCIMCableDiagCompletionRecord::CreateRecord(bool persist, unsigned, VyxCIMDiagTest::TestParams params,
                                                   const char* settingRecordId, unsigned status) {
    auto* record = new VyxCIMCableDiagCompletionRecord;
    record->mstrInstanceID.Format("%s:%d", params.mstrJobID.c_str(), static_cast<int>(params.muRecordCounter++));
    record->mstrServiceName = params.mstrTestName;
    record->mstrManagedElementName = diag::Prefixed("QARN_NetworkController_", params.mstrDeviceID);
    record->AddKey("InstanceID", record->mstrInstanceID);
    record->TakeOutcome(status);
    record->TakeCounts(params);
    // TakeOutcome has to run before this test, as it sets the state: 2 stands for ES_NoError
    // alone. After any other outcome the pair fields keep what the constructor gave them.
    if (record->muCompletionState == 2)
        for (int i = 0; i < 4; ++i) {
            record->muPairStatus[i] = params.muPairStatus[i];
            record->mfPairLength[i] = params.mfPairLength[i];
        }
    return diag::FileRecord(record, persist, params.mstrTestName, QarnString("QARN_NetworkController"),
                            params.mstrDeviceID, QarnString(settingRecordId));
}

void VyxCIMCableDiagCompletionRecord::WriteOwnFields(QarnString& p) {
    VyxCIMDiagCompletionRecord::WriteOwnFields(p);
    // All statuses go out first, then all lengths, not status and length by pair. ReadOwnFields
    // relies on this order.
    for (std::uint16_t s : muPairStatus) WriteProperty(&p, s);
    for (float l : mfPairLength) WriteProperty(&p, l);
}

bool VyxCIMCableDiagCompletionRecord::ReadOwnFields(const QarnString& p, std::uint32_t& at) {
    // The position is shared by reference, so the base leaves it at the first pair status. A false
    // ends the reading at once, with the fields read so far already overwritten.
    if (!VyxCIMDiagCompletionRecord::ReadOwnFields(p, at)) return false;
    for (std::uint16_t& s : muPairStatus)
        if (!ReadProperty(&p, at, s)) return false;
    for (float& l : mfPairLength)
        if (!ReadProperty(&p, at, l)) return false;
    return true;
}

void VyxCIMCableDiagCompletionRecord::FillOwnProperties(const char** props, CMPIInstance* inst) {
    VyxCIMDiagCompletionRecord::FillOwnProperties(props, inst);
    // CreateRecord fills the pair arrays only for state 2, so for any other state both properties
    // stay unset.
    if (muCompletionState != 2) return;
    diag::SetIfWanted(inst, props, "Status", std::vector<std::uint16_t>(muPairStatus, muPairStatus + 4));
    diag::SetIfWanted(inst, props, "CableLength", std::vector<float>(mfPairLength, mfPairLength + 4));
}
