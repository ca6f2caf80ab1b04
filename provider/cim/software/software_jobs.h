#pragma once
// What the two job-starting software services share: the job start with its path built before
// the worker runs and the engines' result texts.
#include <cstdint>

#include "provider/core/support/QarnCounter.h"
#include "provider/core/concrete_job.h"
#include "provider/cim/storage/service_calls.h"

namespace software {

// The job start the configuration services share: path before worker, the worker's own
// admission; a worker that cannot start leaves its job failed with error status 1.
using storage::JobStart;
bool StartJob(const char* nameSpace, JobStart start, QarnString& jobId, QarnCounter& calls, void* (*worker)(void*),
              void* request, CMPIArgs* out);

// The engines' text for a result code; "Firmware update failed with code N." beyond the table.
QarnString EngineText(unsigned code);

// The job of an InstanceID with a reference for the caller; null when it is gone.
VyxCIMClassInstance* GetJob(const char* jobId);

}  // namespace software
