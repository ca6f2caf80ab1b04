#include "provider/cim/storage/service_calls.h"

#include <map>

#include "provider/core/below_calls.h"
#include "provider/core/class_instance.h"
#include "provider/core/data_container.h"
#include "provider/cim/storage/service_admission.h"
#include "provider/core/support/QarnDebug.h"
#include "provider/model/storage/storage_tool.h"

namespace storage {

namespace {
JobThreadStarter gStarter = nullptr;
}

void SetJobThreadStarterForTest(JobThreadStarter starter) { gStarter = starter; }

CMPIStatus AnswerServiceCall(const CMPIContext* ctx, QarnCounter& calls, const CMPIResult* result, const MethodRun& run) {
    if (!IsAdmin(ctx)) return {CMPI_RC_ERR_ACCESS_DENIED, nullptr};
    ServiceAdmission admission(calls);
    CMPIValue value;
    if (!admission.Admitted()) {
        value.uint32 = kServiceBusy;
    } else {
        hxmodel::TakeMissingProgram();  // what an earlier call of this thread left
        hxmodel::TakeLeftBehind();
        const std::optional<std::uint32_t> answer = run();
        // The method's answer is its code alone: what a failed change left is in the trace
        // (NoteLeftBehind) and is not carried on to a later call of the thread.
        hxmodel::TakeLeftBehind();
        if (!answer) return {CMPI_RC_ERR_METHOD_NOT_AVAILABLE, nullptr};
        value.uint32 = *answer;
        // A method that failed where a program of the host it runs was not there to start says
        // that, not what it made of the program's silence (a refusal, or no such target).
        const std::string missing = hxmodel::TakeMissingProgram();
        if (*answer != 0 && *answer != kJobStarted && !missing.empty()) {
            QarnDebug::Print(4, "The service's method failed: %s is missing on this host\n", missing.c_str());
            value.uint32 = kProgramMissing;
        }
    }
    result->ft->returnData(result, &value, CMPI_uint32);
    return {CMPI_RC_OK, nullptr};
}

void EndJob(VyxCIMConcreteJob& job, JobState state, unsigned error, const char* status) {
    if (status) job.SetJobStatus(status);
    job.SetJobState(state, static_cast<ErrorStatus>(error));
    job.Serialize();
}

void EndJobSaying(VyxCIMConcreteJob& job, JobState state, unsigned error, const char* text) {
    job.SetJobStatus(text);
    job.SetJobState(state, error, text);
    job.Serialize();
}

void ShowJobState(VyxCIMConcreteJob& job, JobState state) {
    job.SetJobState(state, ES_NoError);
    job.Serialize();
}

bool StartConfigJob(const char* nameSpace, const JobStart& start, QarnString& jobId, QarnCounter& calls,
                    void* (*worker)(void*), void* request, CMPIArgs* out) {
    // The job and its links' files, below the calls as its worker's writes are, with the model
    // gate let go (the collections taken under the gate as a worker takes them): the call answers
    // only after them, and no rebuild, nor any call behind one, waits for their flushes.
    VyxCIMClassInstance* made = nullptr;
    below_calls::BelowCalls([&] {
        QarnModelReadHold collections;
        made = VyxCIMConcreteJob::CreateConcreteJob(start.owner, start.ownerClass, start.affectedClass,
                                                    start.affectedId, start.type, jobId);
    }, below_calls::Pace::kAfterRemover);
    InstanceRef created(made);
    auto* job = dynamic_cast<VyxCIMConcreteJob*>(created.get());
    if (!job) return false;
    // The path is built before the worker starts, so a started job always comes with its path.
    std::map<QarnString, QarnString> keys{{QarnString("InstanceID"), QarnString(job->GetKeyString())}};
    CMPIObjectPath* jobPath = nullptr;
    const bool pathMade = VyxCmpiProviderUtil::MakeObjectPath(nameSpace, "CIM_ConcreteJob", keys, jobPath) && jobPath;
    VyxCIMDataContainer* container = VyxCIMDataContainer::GetContainer(false);
    const QarnString id = jobId;  // the worker may free the request, and the id with it
    calls.Increment();  // the worker's own admission, released when it ends
    const bool started = pathMade && container &&
                         (gStarter ? gStarter(id.c_str(), worker, request)
                                   : container->CreateJobThread(id.c_str(), worker, request));
    if (!started) {
        calls.Decrement();
        below_calls::BelowCalls([&] { EndJob(*job, JS_Exception, start.threadFailureError, start.threadFailure); });
        return false;
    }
    VyxCmpiProviderUtil::SetMethodParam(out, "Job", jobPath);
    return true;
}

}  // namespace storage
