#pragma once
// The job facility: one CIM_ConcreteJob instance per long-running method call, reported into by
// its worker thread, persisted so that a finished job stays readable for five minutes and a job
// interrupted by a restart shows up as failed.
#include <cstdint>

#include "provider/core/support/QarnSync.h"
#include "provider/core/class_instances.h"
#include "provider/core/cmpi_util.h"

enum JobState : std::uint16_t {
    JS_New = 2,
    JS_Starting = 3,
    JS_Running = 4,
    JS_Completed = 7,
    JS_Terminated = 8,
    JS_Exception = 10,
};

enum JobType : std::uint16_t {
    JT_Diagnostic = 1,
    JT_SoftwareInstallation = 2,
    JT_DriverParameters = 3,
    JT_PhysicalPortConfig = 4,
    JT_iSCSIConfig = 6,
    JT_ServiceAPI = 8,
};

// Whether a long job of this type keeps the build of the model it works on alive itself, so that
// the rebuild goes on beside it: a self test, a firmware installation, a port, driver or iSCSI
// configuration each take their build under the model gate and wait on the hardware outside it
// (HxHost::HoldAdapters), so a change a client makes beside them shows at the next read. Only a
// worker whose job cannot be found puts the rebuild off (it may still be at work on the model).
constexpr bool KeepsItsOwnModel(JobType type) {
    return type == JT_Diagnostic || type == JT_SoftwareInstallation || type == JT_DriverParameters ||
           type == JT_PhysicalPortConfig || type == JT_iSCSIConfig;
}

class VyxCIMConcreteJob : public VyxCIMClassInstance {
public:
    static constexpr std::uint32_t kClassVersion = 103;
    static constexpr std::uint64_t kTimeBeforeRemoval = 300000000;  // five minutes

    VyxCIMConcreteJob(const char* instanceId, const char* name, JobType type);
    ~VyxCIMConcreteJob() override = default;

    // Creates a job, its associations and their files; the result carries one reference for the
    // caller. Null when there is no data container to hold the job.
    static VyxCIMClassInstance* CreateConcreteJob(const char* ownerId, const char* ownerClass,
                                                  const char* affectedClass, const char* affectedId,
                                                  JobType type, QarnString& jobId);

    using VyxCIMClassInstance::Serialize;
    int Deserialize(QarnString* payload) override;
    bool IsExpired() override;
    // Its end plus its time before removal, and a microsecond (expiry is strictly later); 0
    // while it has not ended.
    std::uint64_t ExpiresAt() override;
    const char* GetMofClassName() override { return "CIM_ConcreteJob"; }
    bool FillInstanceProperties(const char* nameSpace, const char** properties, CMPIInstance*& inst) override;
    bool DeleteInstance() override;
    CMPIStatus InvokeMethod(const CMPIContext* ctx, const char* method, const char* nameSpace,
                            const CMPIResult* result, const CMPIArgs* in, CMPIArgs* out) override;
    int Serialize() override;
    std::uint32_t GetClassVersion() override { return kClassVersion; }
    void PrintMemory(const char* prefix) override;

    void SetJobState(JobState state, unsigned errorCode, const char* description);
    void SetJobState(JobState state, ErrorStatus status);
    // The same, the change dated `at` (the provider's clock, microseconds): a worker that dates
    // what it writes by its end first, and shows the end once that is written.
    void SetJobState(JobState state, ErrorStatus status, std::uint64_t at);
    void SetJobStatus(const char* status);
    void SetJobProgress(std::uint16_t percent);
    JobState GetJobState();
    JobType GetJobType();  // never waits for a write of the job's file
    QarnString GetJobStatus();
    std::uint64_t GetStartTime();
    std::uint64_t GetElapsedTime();
    void SetTerminateRequest();
    bool IsTerminateRequested();
    // True once a write of the job's file failed: the job has then ended in state 10 and keeps
    // that end whatever its worker reports later. Workers stop as on a terminate request.
    bool HasStoreFailed();
    // Ends the job because a file of its work (its own or a record's) could not be written.
    void EndOnStoreFailure(const char* what);

    // The running thread is the worker of the job `jobId` while the scope lives (the data
    // container's job threads). A failed end its worker reports is told as a missing program
    // when the worker met one it could not start, whatever the worker made of its silence.
    class WorkerScope {
    public:
        explicit WorkerScope(const QarnString& jobId);
        ~WorkerScope();
        WorkerScope(const WorkerScope&) = delete;
        WorkerScope& operator=(const WorkerScope&) = delete;

    private:
        QarnString mOuter;
    };

private:
    // Shared by the SetJobState forms, the change dated `at`; the caller holds mCS.
    void ChangeState(JobState state, const ErrorStatus* status, std::uint64_t at);
    // After ChangeState to an end, with mCS still held: writes the job's file, then tells the
    // end (its expiry date, its worker's hold). A failed write ends it in error, saying so.
    void PublishEnd();
    // Writes the job's file as it stands; the writer's result. The caller holds mCS.
    int WriteFile();
    static bool IsEndState(std::uint16_t state);
    // On a failed end reported by the job's own worker: the program the worker could not start,
    // if any, becomes the job's reason. The caller holds mCS.
    void TellMissingProgram();
    // Likewise what the worker's failed change left and could not take back is added to it.
    void TellLeftBehind();

    CCriticalSection mCS;
    QarnString mstrInstanceID;
    QarnString mstrName;
    std::uint16_t mJobState = JS_New;
    std::uint64_t mTimeOfLastStateChange = 0;
    std::uint64_t mTimeBeforeRemoval = kTimeBeforeRemoval;
    std::uint64_t mStartTime = 0;
    std::uint64_t mElapsedTime = 0;
    std::uint16_t muPercentComplete = 0;
    bool mbDeleteOnCompletion = false;
    std::uint16_t muErrorCode = 0;
    QarnString mstrErrorDescription;
    QarnString mstrJobStatus;
    bool mbTerminate = false;
    std::uint16_t mType;
    bool mbStoreFailed = false;  // not persisted
    bool mbFileHoldsEnd = false;  // the file holds the job's end as shown; not persisted
};

class VyxCIMConcreteJobs : public VyxCIMProviderOwnedInstances {
public:
    const char* GetMofClassName() override { return "CIM_ConcreteJob"; }
    const char* GetCollectionFile() override { return "CIM_ConcreteJob.bin"; }
    VyxCIMClassInstance* CreateContainedInstance() override {
        return new VyxCIMConcreteJob("", "", static_cast<JobType>(0));
    }
    // A finished job leaves at its time before removal, whether or not anything is written or
    // read meanwhile: no answer shows it later, and the remover's sweep takes it then.
    Expiry Expires() override { return Expiry::kByDate; }
    bool DropsExpiredOnUse() override { return DueByDate(); }
};
