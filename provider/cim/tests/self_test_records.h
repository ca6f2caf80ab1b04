// The records one self test leaves, written without running it: what a long day of self tests
// leaves is made in a moment, by the records' own creators and writer, as a run files them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "provider/cim/diagnostics/diag_records.h"

extern "C" {
#define QVU_RECORD_MI(cls) CMPIInstanceMI* cls##Provider_Create_InstanceMI(const CMPIBroker*, const CMPIContext*, CMPIStatus*);
QVU_RECORD_MI(QARN_DiagnosticSettingRecord)
QVU_RECORD_MI(CIM_DiagnosticServiceRecord)
QVU_RECORD_MI(CIM_DiagnosticCompletionRecord)
QVU_RECORD_MI(CIM_LogManagesRecord)
QVU_RECORD_MI(CIM_RecordAppliesToElement)
QVU_RECORD_MI(CIM_CorrespondingSettingsRecord)
#undef QVU_RECORD_MI
}

namespace diagtest {

using InstanceMIFactory = CMPIInstanceMI* (*)(const CMPIBroker*, const CMPIContext*, CMPIStatus*);

// The classes of a self test's records and links, with their instance entry points.
struct RecordClass {
    const char* cls;
    InstanceMIFactory factory;
};
inline constexpr RecordClass kRecordClasses[] = {
    {"QARN_DiagnosticSettingRecord", QARN_DiagnosticSettingRecordProvider_Create_InstanceMI},
    {"CIM_DiagnosticServiceRecord", CIM_DiagnosticServiceRecordProvider_Create_InstanceMI},
    {"CIM_DiagnosticCompletionRecord", CIM_DiagnosticCompletionRecordProvider_Create_InstanceMI},
    {"CIM_LogManagesRecord", CIM_LogManagesRecordProvider_Create_InstanceMI},
    {"CIM_RecordAppliesToElement", CIM_RecordAppliesToElementProvider_Create_InstanceMI},
    {"CIM_CorrespondingSettingsRecord", CIM_CorrespondingSettingsRecordProvider_Create_InstanceMI},
};

// Files per self test: its setting, service and completion records (the default setting's log
// options), each with its links to the device, the test and the test's log, and the service and
// completion records' links to the setting record.
inline constexpr unsigned kFilesPerSelfTest = 14;

// A job id of the form a run's job has; `n` tells the self tests of one day apart.
inline std::string SelfTestJobId(unsigned n) {
    char id[80];
    std::snprintf(id, sizeof id, "QARN:ConcreteJob_QARN:TestEEPROM_%08u-00000000", n);
    return id;
}

// Files the records of a passed EEPROM test on the controller `deviceId`, dated to expire at
// `expires` (the provider's clock, microseconds), their files written; false when one was not.
// The caller holds a broker call scope.
inline bool FileSelfTestRecords(const std::string& jobId, const std::string& deviceId, std::uint64_t expires) {
    VyxCIMDiagTest::TestParams p;
    p.mstrTestName = "QARN:TestEEPROM";
    p.mstrElementClassName = "QARN_NetworkController";
    p.mstrDeviceID = deviceId.c_str();
    p.mstrJobID = jobId.c_str();
    p.muPassCount = 1;
    const VyxCIMDiagSetting::Values s;
    const QarnString settingId = VyxCIMDiagSettingRecord::CreateRecord(
        true, s, p.mstrTestName.c_str(), jobId.c_str(), p.mstrElementClassName.c_str(), deviceId.c_str());
    if (settingId.IsEmpty()) return false;
    const QarnString serviceId = diag::Prefixed(jobId.c_str(), QarnString(":0"));
    const QarnString completionId = diag::Prefixed(jobId.c_str(), QarnString(":1"));
    if (!VyxCIMDiagServiceRecord::CreateRecord(true, s.resultPersistence, p, settingId.c_str(), "Diagnostic test started",
                                               4, "") ||
        !VyxCIMDiagCompletionRecord::CreateRecord(true, s.resultPersistence, p, settingId.c_str(), ES_NoError))
        return false;
    bool written = true;
    const std::pair<const char*, QarnString> filed[] = {{"QARN_DiagnosticSettingRecord", settingId},
                                                        {"CIM_DiagnosticServiceRecord", serviceId},
                                                        {"CIM_DiagnosticCompletionRecord", completionId}};
    for (const auto& [cls, id] : filed) {
        VyxCIMClassInstances* records = diag::Collection(cls);
        InstanceRef inst(records ? records->GetInstance(id.c_str()) : nullptr);
        auto* record = dynamic_cast<VyxCIMDiagRecord*>(inst.get());
        if (!record) return false;
        record->SetExpirationDate(expires);
        written = record->Serialize() == 0 && written;
    }
    return written;
}

}  // namespace diagtest
