#pragma once
// The diagnostic records a run leaves (setting, service, completion and cable completion records),
// persisted one file each under the persistence root until they expire or are deleted, and the
// creators that write them together with their links.
#include <algorithm>
#include <atomic>

#include "provider/cim/diagnostics/diag_links.h"
#include "provider/cim/diagnostics/diag_setting.h"
#include "provider/cim/diagnostics/diag_test.h"

class VyxCIMDiagRecord : public VyxCIMClassInstance {
public:
    static constexpr std::uint32_t kClassVersion = 102;

    VyxCIMDiagRecord(const char* instanceId, const char* serviceName, const char* elementName,
                     const char* recordData, std::uint16_t recordType, const char* otherDescription);

    void SetExpirationDate(std::uint64_t microseconds) {
        mExpirationDate = microseconds;
        expiry::Due(ExpiresAt(), GetMofClassName(), GetKeyString());
    }
    // A microsecond after its date (expiry is strictly later); 0 for a record that never expires.
    std::uint64_t ExpiresAt() override {
        const std::uint64_t date = mExpirationDate;
        return date == 0 ? 0 : date + 1;
    }
    std::uint64_t GetExpirationDate() const { return mExpirationDate; }
    std::uint64_t GetCreationTimeStamp() const { return mCreationTimeStamp; }
    // The kind by which links name this record's class.
    virtual diag::RECORD_TYPE_T GetLinkKind() const = 0;

    bool IsExpired() override;
    bool DeleteInstance() override;
    bool FillInstanceProperties(const char* nameSpace, const char** properties, CMPIInstance*& inst) override;
    int Serialize() override;
    using VyxCIMClassInstance::Serialize;
    int Deserialize(QarnString* payload) override;
    std::uint32_t GetClassVersion() override { return kClassVersion; }
    void PrintMemory(const char* indent) override;

protected:
    virtual const char* Caption() const = 0;
    virtual void WriteOwnFields(QarnString& payload) = 0;
    // False when the payload ends before the class's fields do.
    virtual bool ReadOwnFields(const QarnString& payload, std::uint32_t& at) = 0;
    virtual void FillOwnProperties(const char** properties, CMPIInstance* inst) = 0;
    // A setting record stops reading once the common fields show it expired.
    virtual bool ChecksExpiryEarly() const { return false; }
    // A record loaded without a date whose run is not going on (a restart cut the run off before
    // its end dated the records): it takes the date the run's setting gives from the job's end as
    // read back (from its own creation when the job is gone), says so where it told the run as
    // started, and is written again. One whose setting keeps records for ever stays undated.
    void DateCutRun();
    // The run's result persistence in seconds: its setting record's, else a setting's default.
    virtual std::uint32_t RunPersistence(const QarnString& jobId);
    // Rewords what the record says of a run that a restart cut off.
    virtual void TellCutOff() {}

    QarnString mstrInstanceID;
    QarnString mstrServiceName;
    QarnString mstrManagedElementName;
    QarnString mstrRecordData;
    std::uint64_t mCreationTimeStamp;
    std::atomic<std::uint64_t> mExpirationDate{0};
    std::uint32_t muRecordType;
    QarnString mstrOtherRecordTypeDescription;
};

class VyxCIMDiagSettingRecord : public VyxCIMDiagRecord {
public:
    using SettingsParams = VyxCIMDiagSetting::Values;

    VyxCIMDiagSettingRecord();
    // The creators file the record in its collection, which holds it from then on (it may go at
    // any time, a client's delete, say): they hand back its id, or whether it was filed, never
    // the record. "" / false when it was not filed.
    static QarnString CreateRecord(bool persist, SettingsParams settings, const char* testName, const char* jobId,
                                   const char* elementClass, const char* deviceId);

    const char* GetMofClassName() override { return "QARN_DiagnosticSettingRecord"; }
    diag::RECORD_TYPE_T GetLinkKind() const override { return diag::RT_Setting; }
    std::uint32_t GetResultPersistence() const { return msettingParams.resultPersistence; }

protected:
    const char* Caption() const override { return "Diagnostic Setting Record"; }
    void WriteOwnFields(QarnString& payload) override;
    bool ReadOwnFields(const QarnString& payload, std::uint32_t& at) override;
    void FillOwnProperties(const char** properties, CMPIInstance* inst) override;
    bool ChecksExpiryEarly() const override { return true; }
    std::uint32_t RunPersistence(const QarnString&) override { return msettingParams.resultPersistence; }

private:
    SettingsParams msettingParams;
};

class VyxCIMDiagServiceRecord : public VyxCIMDiagRecord {
public:
    VyxCIMDiagServiceRecord();
    static bool CreateRecord(bool persist, unsigned resultPersistence, VyxCIMDiagTest::TestParams& params,
                             const char* settingRecordId, const char* recordData, std::uint16_t recordType,
                             const char* otherDescription);

    const char* GetMofClassName() override { return "CIM_DiagnosticServiceRecord"; }
    diag::RECORD_TYPE_T GetLinkKind() const override { return diag::RT_Service; }

protected:
    const char* Caption() const override { return "Diagnostic Service Record"; }
    void WriteOwnFields(QarnString& payload) override;
    bool ReadOwnFields(const QarnString& payload, std::uint32_t& at) override;
    void FillOwnProperties(const char** properties, CMPIInstance* inst) override;
    // Loop counts and failure texts of the run.
    void TakeCounts(const VyxCIMDiagTest::TestParams& params);
    // "Diagnostic test started" of a run that never ended says that the run stopped.
    void TellCutOff() override;

    std::uint32_t muLoopsFailed = 0;
    std::uint32_t muLoopsPassed = 0;
    std::vector<QarnString> mstrErrorCode;
    std::vector<std::uint32_t> muErrorCount;
};

class VyxCIMDiagCompletionRecord : public VyxCIMDiagServiceRecord {
public:
    VyxCIMDiagCompletionRecord();
    static bool CreateRecord(bool persist, unsigned resultPersistence, VyxCIMDiagTest::TestParams params,
                             const char* settingRecordId, unsigned status);

    const char* GetMofClassName() override { return "CIM_DiagnosticCompletionRecord"; }
    diag::RECORD_TYPE_T GetLinkKind() const override { return diag::RT_Completion; }
    std::uint16_t GetCompletionState() const { return muCompletionState; }

protected:
    const char* Caption() const override { return "Diagnostic Completion Record"; }
    void WriteOwnFields(QarnString& payload) override;
    bool ReadOwnFields(const QarnString& payload, std::uint32_t& at) override;
    void FillOwnProperties(const char** properties, CMPIInstance* inst) override;
    // Record data and completion state of a run's outcome (0 passed, 7 terminated, else failed).
    void TakeOutcome(unsigned status);

    std::uint16_t muCompletionState = 0;
};

class VyxCIMCableDiagCompletionRecord : public VyxCIMDiagCompletionRecord {
public:
    VyxCIMCableDiagCompletionRecord();
    static bool CreateRecord(bool persist, unsigned resultPersistence, VyxCIMDiagTest::TestParams params,
                             const char* settingRecordId, unsigned status);

    const char* GetMofClassName() override { return "QARN_CableDiagnosticCompletionRecord"; }
    diag::RECORD_TYPE_T GetLinkKind() const override { return diag::RT_CableCompletion; }

protected:
    const char* Caption() const override { return "Cable Diagnostic Completion Record"; }
    void WriteOwnFields(QarnString& payload) override;
    bool ReadOwnFields(const QarnString& payload, std::uint32_t& at) override;
    void FillOwnProperties(const char** properties, CMPIInstance* inst) override;

private:
    std::uint16_t muPairStatus[4] = {0, 0, 0, 0};
    float mfPairLength[4] = {0, 0, 0, 0};
};

namespace diag {

// The collection of one record class: persisted, modify answers 7, and every use first drops the
// records whose expiration date has passed (with their files).
class RecordCollection : public VyxCIMClassInstances {
public:
    using Factory = VyxCIMClassInstance* (*)();
    RecordCollection(const char* cls, const char* file, Factory blank) : mClass(cls), mFile(file), mBlank(blank) {}
    const char* GetMofClassName() override { return mClass; }
    const char* GetCollectionFile() override { return mFile; }
    VyxCIMClassInstance* CreateContainedInstance() override { return mBlank(); }
    // Caller holds mCS (the collection's use).
    bool DropsExpiredOnUse() override { return DueByDate(); }
    CMPIStatus ModifyInstance(const CMPIContext*, const CMPIResult*, const CMPIObjectPath*, const CMPIInstance*,
                              const char**) override {
        return {CMPI_RC_ERR_NOT_SUPPORTED, nullptr};
    }
    // A record leaves at its date, whether or not its class is read (the remover's sweep).
    Expiry Expires() override { return Expiry::kByDate; }

private:
    const char* mClass;
    const char* mFile;
    Factory mBlank;
};

// Files a new record in its collection and links it (to the tested element, the test, the run's
// setting record and the test's log); persist is cleared when the record's file was not written.
bool FileRecord(VyxCIMDiagRecord* record, bool persist, const QarnString& testName, const QarnString& elementClass,
                const QarnString& deviceId, const QarnString& settingRecordId);

}  // namespace diag
