#pragma once
// What the configuration services share: the administrator check, one-call admission and method
// dispatch of every call, and the start of a configuration job whose worker owns its request.
#include <cstdint>
#include <functional>
#include <optional>
#include <strings.h>

#include "provider/core/support/QarnCounter.h"
#include "provider/core/concrete_job.h"
#include "src/common/process/missing_program.h"

namespace storage {

constexpr std::uint32_t kServiceBusy = 5;
constexpr std::uint32_t kJobStarted = 4096;
// A method that failed because a program of the host it runs (iscsiadm) is not there to start:
// the provider's one code for that, as its ServiceAPI requests answer it.
constexpr std::uint32_t kProgramMissing = missingprogram::kRequestResult;

// Administrators only (CMPI status 2 otherwise); a call finding another in progress answers 5;
// `run` answers the method's result, or nothing for a method name it does not know (CMPI 16);
// a failure where a host program was missing answers kProgramMissing.
using MethodRun = std::function<std::optional<std::uint32_t>()>;
CMPIStatus AnswerServiceCall(const CMPIContext* ctx, QarnCounter& calls, const CMPIResult* result, const MethodRun& run);

// The row of a method table whose name equals `method` ignoring case; null when none.
template <class Row, std::size_t N>
const Row* FindMethod(const Row (&rows)[N], const char* method) {
    for (const Row& r : rows)
        if (method && strcasecmp(method, r.name) == 0) return &r;
    return nullptr;
}

// Records the job's final (or failed) state and persists it.
void EndJob(VyxCIMConcreteJob& job, JobState state, unsigned error, const char* status = nullptr);
// The same, `text` both its status and its error's description (a refusal that names its reason).
void EndJobSaying(VyxCIMConcreteJob& job, JobState state, unsigned error, const char* text);
// Records a state on the way (starting, running) and persists it.
void ShowJobState(VyxCIMConcreteJob& job, JobState state);
// A long job's worker makes these with its model hold let go (OffModel in job_model_hold.h): they
// write the job alone, which it holds.

struct JobStart {
    const char* owner;
    const char* ownerClass;
    const char* affectedClass;
    const char* affectedId;
    JobType type;
    const char* threadFailure;  // job status when the worker cannot start
    unsigned threadFailureError = ES_NoError;  // the job's error status then
};
// Tests: starts the workers of StartConfigJob in place of the container (null: the container).
using JobThreadStarter = bool (*)(const char* jobId, void* (*worker)(void*), void* request);
void SetJobThreadStarterForTest(JobThreadStarter starter);
// Creates the job (its InstanceID into `jobId` first), builds its path, then starts `worker` with
// `request` under an admission of its own that the worker releases. True when the worker runs and
// "Job" is set; false when there is no job, or when its worker could not start (the job then ended).
bool StartConfigJob(const char* nameSpace, const JobStart& start, QarnString& jobId, QarnCounter& calls,
                    void* (*worker)(void*), void* request, CMPIArgs* out);

}  // namespace storage
