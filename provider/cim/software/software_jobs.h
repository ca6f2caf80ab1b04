#pragma once
// What the two job-starting software services share: the job start with its path built before
// the worker runs, the host restart and the engines' result texts.
#include <cstdint>

#include "QarnCounter.h"
#include "concrete_job.h"

namespace software {

struct JobStart {
    const char* owner;
    const char* ownerClass;
    const char* affectedClass;
    const char* affectedId;
    JobType type;
    const char* threadFailure;  // the job's status when its worker cannot start
};
// Creates the job (its InstanceID into `jobId`) and its path, then starts `worker` with `request`
// after raising `calls` once more for the worker, which lowers it when it ends. True when the
// worker runs and "Job" is set; false when there is no job or path, or the worker could not start
// (the job then ends in state 10 with error status 1).
bool StartJob(const char* nameSpace, const JobStart& start, QarnString& jobId, QarnCounter& calls,
              void* (*worker)(void*), void* request, CMPIArgs* out);
using ThreadStarter = bool (*)(const char* jobId, void* (*worker)(void*), void* request);
void SetThreadStarterForTest(ThreadStarter starter);

// Restarts the host; true only when the restart command ran and exited 0. Tests replace it.
using RebootFn = bool (*)();
void SetRebootForTest(RebootFn reboot);
bool RebootSystem();

// The engines' text for a result code; "Firmware update failed with code N." beyond the table.
QarnString EngineText(unsigned code);

// The job of an InstanceID with a reference for the caller; null when it is gone.
VyxCIMClassInstance* GetJob(const char* jobId);

}  // namespace software
