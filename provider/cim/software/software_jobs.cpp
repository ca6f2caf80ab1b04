/*
 * Connects installations to the job collection: a worker is started under a new job, that job is
 * later found again by its InstanceID, and an engine's numeric result becomes the text a job
 * reports.
 */
#include "provider/cim/software/software_jobs.h"

#include "provider/core/class_instance.h"
#include "provider/core/data_container.h"
#include "provider/firmware/kv1/Kv1Codes.h"
#include "provider/cim/storage/service_calls.h"

namespace software {
namespace {

constexpr unsigned kEngineRows = 126;

}  // namespace

QarnString EngineText(unsigned code) {
    QarnString text;
    // The table is indexed by the code itself, so the bound comes before the read; a row counts
    // only when it repeats its index and has text.
    if (code < kEngineRows && Err_ListKv2[code].code == code && Err_ListKv2[code].text)
        text = Err_ListKv2[code].text;
    else
        text.Format("Firmware update failed with code %u.", code);
    return text;
}

VyxCIMClassInstance* GetJob(const char* jobId) {
    VyxCIMDataContainer* container = VyxCIMDataContainer::GetContainer(false);
    VyxCIMClassInstances* jobs = container ? container->GetInstanceProvider("CIM_ConcreteJob") : nullptr;
    return jobs ? jobs->GetInstance(jobId) : nullptr;
}

bool StartJob(const char* nameSpace, JobStart start, QarnString& jobId, QarnCounter& calls, void* (*worker)(void*),
              void* request, CMPIArgs* out) {
    start.threadFailureError = ES_OperationFailed;
    return storage::StartConfigJob(nameSpace, start, jobId, calls, worker, request, out);
}

}  // namespace software
