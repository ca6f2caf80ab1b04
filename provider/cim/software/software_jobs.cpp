#include "software_jobs.h"

#include <map>

#include "class_instance.h"
#include "data_container.h"
#include "general_configuration.h"
#include "kv1/Kv1Codes.h"
#include "service_calls.h"

namespace software {
namespace {

ThreadStarter gStarter = nullptr;
RebootFn gReboot = nullptr;
constexpr unsigned kEngineRows = 126;

}  // namespace

void SetThreadStarterForTest(ThreadStarter starter) { gStarter = starter; }
void SetRebootForTest(RebootFn reboot) { gReboot = reboot; }

bool RebootSystem() { return gReboot ? gReboot() : storage::RebootSystem(); }

QarnString EngineText(unsigned code) {
    QarnString text;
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

bool StartJob(const char* nameSpace, const JobStart& start, QarnString& jobId, QarnCounter& calls,
              void* (*worker)(void*), void* request, CMPIArgs* out) {
    InstanceRef created(VyxCIMConcreteJob::CreateConcreteJob(start.owner, start.ownerClass, start.affectedClass,
                                                             start.affectedId, start.type, jobId));
    auto* job = dynamic_cast<VyxCIMConcreteJob*>(created.get());
    if (!job) return false;
    std::map<QarnString, QarnString> keys{{QarnString("InstanceID"), QarnString(job->GetKeyString())}};
    CMPIObjectPath* jobPath = nullptr;
    const bool pathMade = VyxCmpiProviderUtil::MakeObjectPath(nameSpace, "CIM_ConcreteJob", keys, jobPath) && jobPath;
    VyxCIMDataContainer* container = VyxCIMDataContainer::GetContainer(false);
    const QarnString id = jobId;  // the worker may free the request, and the id with it
    calls.Increment();
    const bool started = pathMade && container &&
                         (gStarter ? gStarter(id.c_str(), worker, request)
                                   : container->CreateJobThread(id.c_str(), worker, request));
    if (!started) {
        calls.Decrement();
        storage::EndJob(*job, JS_Exception, ES_OperationFailed, start.threadFailure);
        return false;
    }
    VyxCmpiProviderUtil::SetMethodParam(out, "Job", jobPath);
    return true;
}

}  // namespace software
