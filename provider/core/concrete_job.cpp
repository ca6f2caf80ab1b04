#include "provider/core/concrete_job.h"

#include <strings.h>

#include <mutex>

#include "provider/core/support/QarnDebug.h"
#include "provider/core/data_container.h"
#include "provider/core/expiry.h"
#include "provider/core/job_associations.h"
#include "provider/model/storage/storage_tool.h"
#include "src/common/iscsiadm/left_behind.h"
#include "src/common/process/missing_program.h"

namespace {

const char* const kJobClass = "CIM_ConcreteJob";

// The job whose worker the running thread is; empty on every other thread (a request's, or the
// one that finds a job its provider left running).
thread_local QarnString tWorkerOf;

// Held from choosing an InstanceID until the job is in its collection, so that two jobs created
// in the same microsecond never share an InstanceID (and so a file).
std::mutex gIdMutex;

QarnString FormatId(std::uint64_t stamp) {
    QarnString id;
    id.Format("%08X-%08X", static_cast<unsigned>(stamp / 1000000), static_cast<unsigned>(stamp % 1000000));
    return id;
}

// InstanceID for an owner: the time part moves on until no job of the collection holds it.
// The caller holds gIdMutex.
QarnString UniqueInstanceId(const char* ownerId, VyxCIMClassInstances* jobs) {
    std::uint64_t stamp = VyxCmpiProviderUtil::GetTimeStamp();
    QarnString instanceId;
    while (true) {
        // Built by concatenation: the owner id is kept in full whatever its length.
        instanceId = "QARN:ConcreteJob_";
        instanceId += ownerId ? ownerId : "";
        instanceId += "_";
        instanceId += FormatId(stamp);
        if (!jobs->HasInstance(instanceId.c_str())) break;
        ++stamp;
    }
    return instanceId;
}

}  // namespace

VyxCIMConcreteJob::VyxCIMConcreteJob(const char* instanceId, const char* name, JobType type)
    : VyxCIMClassInstance(mstrInstanceID),
      mstrInstanceID(instanceId),
      mstrName(name),
      mstrErrorDescription(VyxCmpiProviderUtil::GetErrorDescription(ES_NoError)),
      mType(type) {
    AddKey("InstanceID", mstrInstanceID);
}

VyxCIMClassInstance* VyxCIMConcreteJob::CreateConcreteJob(const char* ownerId, const char* ownerClass,
                                                          const char* affectedClass, const char* affectedId,
                                                          JobType type, QarnString& jobId) {
    VyxCIMDataContainer* container = VyxCIMDataContainer::GetContainer(false);
    // Every collection is looked up (and so loaded) before a file of it is written: its first
    // load sweeps the files that no key file lists.
    VyxCIMClassInstances* jobs = container ? container->GetInstanceProvider(kJobClass) : nullptr;
    VyxCIMClassInstances* owners = container ? container->GetInstanceProvider("CIM_OwningJobElement") : nullptr;
    VyxCIMClassInstances* affects =
        container && affectedClass && affectedId ? container->GetInstanceProvider("CIM_AffectedJobElement") : nullptr;
    if (!jobs) return nullptr;
    std::unique_lock<std::mutex> idLock(gIdMutex);
    const QarnString instanceId = UniqueInstanceId(ownerId, jobs);
    QarnString name("ConcreteJob for ");
    name += ownerId ? ownerId : "";
    QarnDebug::Print(1, "Creating ConcreteJob: ID[%s]\r\n", instanceId.c_str());

    // A job whose files cannot be written is not made: it would vanish at the next start.
    auto* job = new VyxCIMConcreteJob(instanceId.c_str(), name.c_str(), type);
    if (job->Serialize() != 0) {
        delete job;
        return nullptr;
    }
    bool stored = jobs->AddInstance(job);
    idLock.unlock();
    jobId = instanceId;

    auto fileLink = [&stored](VyxCIMClassInstances* collection, VyxCIMClassInstance* link) {
        if (!collection || !stored || link->Serialize() != 0) {
            delete link;
            stored = stored && !collection;
            return;
        }
        stored = collection->AddInstance(link);
    };
    fileLink(owners, new VyxCIMOwningJobElement(instanceId.c_str(), ownerId, ownerClass));
    if (affectedClass && affectedId)
        fileLink(affects, new VyxCIMAffectedJobElement(instanceId.c_str(), affectedClass, affectedId));
    if (!stored) {
        // Removing the job also marks its associations, which then drop their entries for it.
        jobs->DeleteInstance(instanceId.c_str());
        jobId = QarnString();
        return nullptr;
    }
    job->AddRef();
    return job;
}

bool VyxCIMConcreteJob::IsEndState(std::uint16_t state) {
    return state == JS_Completed || state == JS_Terminated || state == JS_Exception;
}

void VyxCIMConcreteJob::ChangeState(JobState state, const ErrorStatus* status, std::uint64_t at) {
    mbFileHoldsEnd = false;
    mJobState = state;
    mTimeOfLastStateChange = at;
    if (state == JS_Starting) {
        mStartTime = VyxCmpiProviderUtil::GetTimeStamp();
        return;
    }
    if (!IsEndState(state)) return;
    if (state == JS_Completed) muPercentComplete = 100;
    if (status) {
        muErrorCode = static_cast<std::uint16_t>(*status);
        mstrErrorDescription = VyxCmpiProviderUtil::GetErrorDescription(*status);
    }
    if (mStartTime == 0) mStartTime = mTimeOfLastStateChange;
    mElapsedTime = mTimeOfLastStateChange - mStartTime;
    if (state == JS_Exception) TellMissingProgram(), TellLeftBehind();
}

void VyxCIMConcreteJob::PublishEnd() {
    // The file holds the end before mCS is let go: no reader sees an end that a crash could lose.
    if (WriteFile() != 0) {
        EndOnStoreFailure("the job's file");
        return;
    }
    // Its worker is done with the model: a rebuild need not wait for it to leave.
    VyxEndJobWorkerHold(GetKeyString());
    expiry::Due(ExpiresAt(), GetMofClassName(), GetKeyString());
}

void VyxCIMConcreteJob::TellMissingProgram() {
    if (tWorkerOf.IsEmpty() || tWorkerOf != mstrInstanceID) return;
    const std::string missing = hxmodel::TakeMissingProgram();
    if (missing.empty()) return;
    QarnDebug::Print(4, "Job %s ended where %s is missing on this host\n", mstrInstanceID.c_str(), missing.c_str());
    muErrorCode = static_cast<std::uint16_t>(missingprogram::kRequestResult);
    mstrErrorDescription = (missing + " is missing on this host: the job could not run it.").c_str();
    // A request's job carries the document its synchronous answer would have carried; any
    // other job says it in words.
    mstrJobStatus = mType == JT_ServiceAPI
                        ? QarnString((missingprogram::kOpen + missing + missingprogram::kClose).c_str())
                        : mstrErrorDescription;
}

// A failed job whose change could not be taken back says what stays, beside why it failed: in
// its error description, and for a request's job in the document its answer would have carried.
void VyxCIMConcreteJob::TellLeftBehind() {
    if (tWorkerOf.IsEmpty() || tWorkerOf != mstrInstanceID) return;
    const std::string left = hxmodel::TakeLeftBehind();
    if (left.empty()) return;
    std::string description = mstrErrorDescription.c_str();
    description += (description.empty() ? "" : "; ") + left;
    mstrErrorDescription = description.c_str();
    if (mType == JT_ServiceAPI && (mstrJobStatus.IsEmpty() || mstrJobStatus.str().rfind("<", 0) != 0))
        mstrJobStatus = QarnString((leftbehind::kOpen + left + leftbehind::kClose).c_str());
}

VyxCIMConcreteJob::WorkerScope::WorkerScope(const QarnString& jobId) : mOuter(tWorkerOf) {
    hxmodel::TakeMissingProgram();  // what the thread met before it worked for this job
    hxmodel::TakeLeftBehind();
    tWorkerOf = jobId;
}

VyxCIMConcreteJob::WorkerScope::~WorkerScope() { tWorkerOf = mOuter; }

namespace {

// A CIM text carries no line end, and clients print one of their own after it: the texts jobs
// are given (firmware results end in CR LF) lose theirs.
QarnStringT<char> JobText(const char* text) {
    std::string t = text ? text : "";
    while (!t.empty() && (t.back() == '\r' || t.back() == '\n')) t.pop_back();
    return QarnStringT<char>(std::move(t));
}

}  // namespace

void VyxCIMConcreteJob::SetJobState(JobState state, unsigned errorCode, const char* description) {
    CSingleLock lock(&mCS, true);
    if (mbStoreFailed) return;  // the job has ended on its failed write
    muErrorCode = static_cast<std::uint16_t>(errorCode);
    mstrErrorDescription = JobText(description);
    ChangeState(state, nullptr, VyxCmpiProviderUtil::GetTimeStamp());
    if (IsEndState(state)) PublishEnd();
}

void VyxCIMConcreteJob::SetJobState(JobState state, ErrorStatus status) {
    SetJobState(state, status, VyxCmpiProviderUtil::GetTimeStamp());
}

void VyxCIMConcreteJob::SetJobState(JobState state, ErrorStatus status, std::uint64_t at) {
    CSingleLock lock(&mCS, true);
    if (mbStoreFailed) return;  // the job has ended on its failed write
    ChangeState(state, &status, at);
    if (IsEndState(state)) PublishEnd();
}

void VyxCIMConcreteJob::SetJobStatus(const char* status) {
    CSingleLock lock(&mCS, true);
    if (mbStoreFailed) return;  // the job has ended on its failed write
    mstrJobStatus = JobText(status);
    mbFileHoldsEnd = false;
}

void VyxCIMConcreteJob::SetJobProgress(std::uint16_t percent) {
    CSingleLock lock(&mCS, true);
    if (mbStoreFailed) return;  // the job has ended on its failed write
    if (percent > 100 || percent == muPercentComplete) return;
    muPercentComplete = percent;
    mbFileHoldsEnd = false;
}

JobState VyxCIMConcreteJob::GetJobState() {
    CSingleLock lock(&mCS, true);
    return static_cast<JobState>(mJobState);
}

// Without the job's lock, which its worker holds through each write of the job's file: the type
// is set at the job's making, or its load, before anyone can find it, and never changes.
JobType VyxCIMConcreteJob::GetJobType() { return static_cast<JobType>(mType); }

QarnString VyxCIMConcreteJob::GetJobStatus() {
    CSingleLock lock(&mCS, true);
    return mstrJobStatus;
}

std::uint64_t VyxCIMConcreteJob::GetStartTime() {
    CSingleLock lock(&mCS, true);
    return mStartTime;
}

std::uint64_t VyxCIMConcreteJob::GetElapsedTime() {
    CSingleLock lock(&mCS, true);
    if (mJobState == JS_Running && mStartTime != 0) return VyxCmpiProviderUtil::GetTimeStamp() - mStartTime;
    return mElapsedTime;
}

void VyxCIMConcreteJob::SetTerminateRequest() {
    CSingleLock lock(&mCS, true);
    mbTerminate = true;
}

bool VyxCIMConcreteJob::IsTerminateRequested() {
    CSingleLock lock(&mCS, true);
    return mbTerminate;
}

bool VyxCIMConcreteJob::HasStoreFailed() {
    CSingleLock lock(&mCS, true);
    return mbStoreFailed;
}

void VyxCIMConcreteJob::EndOnStoreFailure(const char* what) {
    CSingleLock lock(&mCS, true);
    if (mbStoreFailed) return;
    LogLine("%s: %s could not be written; the job ends with an error", mstrInstanceID.c_str(), what);
    mstrJobStatus = "Job could not be stored: ";
    mstrJobStatus += what;
    mstrJobStatus += " could not be written.";
    const ErrorStatus failed = ES_OperationFailed;
    ChangeState(JS_Exception, &failed, VyxCmpiProviderUtil::GetTimeStamp());
    mbStoreFailed = true;
    // The end state is written once more: when the disk has room again, the file says so too.
    // Shown either way, its status saying why.
    WriteFile();
    VyxEndJobWorkerHold(GetKeyString());
    expiry::Due(ExpiresAt(), GetMofClassName(), GetKeyString());
}

bool VyxCIMConcreteJob::IsExpired() {
    CSingleLock lock(&mCS, true);
    if (!IsEndState(mJobState)) return false;
    return VyxCmpiProviderUtil::GetTimeStamp() > mStartTime + GetElapsedTime() + mTimeBeforeRemoval;
}

std::uint64_t VyxCIMConcreteJob::ExpiresAt() {
    CSingleLock lock(&mCS, true);
    if (!IsEndState(mJobState)) return 0;
    return mStartTime + GetElapsedTime() + mTimeBeforeRemoval + 1;
}

int VyxCIMConcreteJob::Serialize() {
    CSingleLock lock(&mCS, true);
    if (mbFileHoldsEnd) return 0;  // its end, written as it was shown; nothing changed since
    const int result = WriteFile();
    if (result != 0) EndOnStoreFailure("the job's file");
    return result;
}

int VyxCIMConcreteJob::WriteFile() {
    CSingleLock lock(&mCS, true);
    QarnString payload, path;
    WriteProperty(&payload, mstrInstanceID);
    WriteProperty(&payload, mstrName);
    WriteProperty(&payload, mJobState);
    WriteProperty(&payload, mTimeBeforeRemoval);
    WriteProperty(&payload, mStartTime);
    WriteProperty(&payload, GetElapsedTime());
    WriteProperty(&payload, muPercentComplete);
    WriteProperty(&payload, mbDeleteOnCompletion);
    WriteProperty(&payload, mTimeOfLastStateChange);
    WriteProperty(&payload, muErrorCode);
    WriteProperty(&payload, mstrErrorDescription);
    WriteProperty(&payload, mstrJobStatus);
    WriteProperty(&payload, mType);
    GetClassInstanceFilePath(path);
    const int result = VyxCIMClassInstance::Serialize(payload, path, kClassVersion);
    mbFileHoldsEnd = result == 0 && IsEndState(mJobState);
    return result;
}

int VyxCIMConcreteJob::Deserialize(QarnString* payload) {
    CSingleLock lock(&mCS, true);
    std::uint32_t at = 0;
    const bool read = ReadProperty(payload, at, mstrInstanceID) && ReadProperty(payload, at, mstrName) &&
                      ReadProperty(payload, at, mJobState) && ReadProperty(payload, at, mTimeBeforeRemoval) &&
                      ReadProperty(payload, at, mStartTime) && ReadProperty(payload, at, mElapsedTime) &&
                      ReadProperty(payload, at, muPercentComplete) &&
                      ReadProperty(payload, at, mbDeleteOnCompletion) &&
                      ReadProperty(payload, at, mTimeOfLastStateChange) && ReadProperty(payload, at, muErrorCode) &&
                      ReadProperty(payload, at, mstrErrorDescription) && ReadProperty(payload, at, mstrJobStatus) &&
                      ReadProperty(payload, at, mType);
    if (!read) return 1;  // a record shorter than the class's fields is refused
    if (IsExpired()) return 3;
    AddKey("InstanceID", mstrInstanceID);
    if (IsEndState(mJobState)) {
        expiry::Due(ExpiresAt(), GetMofClassName(), GetKeyString());
        return 0;
    }
    // The provider went away while the job ran: its end, status with it, is written as it is set.
    SetJobStatus("Job was terminated unexpectedly.");
    SetJobState(JS_Exception, ES_TerminatedUnexpectedly);
    return 0;
}

bool VyxCIMConcreteJob::FillInstanceProperties(const char*, const char** properties, CMPIInstance*& inst) {
    CSingleLock lock(&mCS, true);
    using U = VyxCmpiProviderUtil;
    FillInstanceKeys(inst);
    auto want = [&](const char* name) { return IsPropertyInFilter(name, properties); };
    if (want("Caption")) U::SetInstanceProperty(inst, "Caption", "Concrete Job");
    if (want("Description")) U::SetInstanceProperty(inst, "Description", "Concrete Job");
    if (want("ElementName")) U::SetInstanceProperty(inst, "ElementName", mstrName);
    if (want("Name")) U::SetInstanceProperty(inst, "Name", mstrName);
    if (want("JobState")) U::SetInstanceProperty(inst, "JobState", mJobState);
    if (want("JobStatus")) U::SetInstanceProperty(inst, "JobStatus", mstrJobStatus);
    if (want("ErrorCode")) U::SetInstanceProperty(inst, "ErrorCode", muErrorCode);
    if (want("ErrorDescription")) U::SetInstanceProperty(inst, "ErrorDescription", mstrErrorDescription);
    if (want("TimeOfLastStateChange")) U::SetInstanceProperty(inst, "TimeOfLastStateChange", mTimeOfLastStateChange, true);
    if (want("TimeBeforeRemoval")) U::SetInstanceProperty(inst, "TimeBeforeRemoval", mTimeBeforeRemoval, true);
    if (want("TimeSubmitted")) U::SetInstanceProperty(inst, "TimeSubmitted", mStartTime, true);
    if (want("StartTime")) U::SetInstanceProperty(inst, "StartTime", mStartTime, true);
    if (want("ElapsedTime")) U::SetInstanceProperty(inst, "ElapsedTime", GetElapsedTime(), true);
    if (want("PercentComplete")) U::SetInstanceProperty(inst, "PercentComplete", muPercentComplete);
    if (want("DeleteOnCompletion")) U::SetInstanceProperty(inst, "DeleteOnCompletion", mbDeleteOnCompletion);
    return true;
}

bool VyxCIMConcreteJob::DeleteInstance() {
    // Only marks: a job never takes a collection lock while it could hold its own.
    if (VyxCIMDataContainer* container = VyxCIMDataContainer::GetContainer(false)) {
        container->InvalidateInstanceProvider("CIM_AffectedJobElement");
        container->InvalidateInstanceProvider("CIM_OwningJobElement");
    }
    return true;
}

CMPIStatus VyxCIMConcreteJob::InvokeMethod(const CMPIContext* ctx, const char* method, const char*,
                                           const CMPIResult* result, const CMPIArgs* in, CMPIArgs*) {
    QarnDebug::Print(1, "CIM_ConcreteJob::InvokeMethod(%s, %s)\r\n", mstrInstanceID.c_str(), method);
    if (!method || strcasecmp(method, "RequestStateChange") != 0) return {CMPI_RC_ERR_METHOD_NOT_AVAILABLE, nullptr};
    // Stopping a job is a state change: only an administrator, who alone may start one, may ask.
    if (!IsAdmin(ctx)) return {CMPI_RC_ERR_ACCESS_DENIED, nullptr};
    auto answer = [&](std::uint32_t value) {
        CMPIValue v{};
        v.uint32 = value;
        result->ft->returnData(result, &v, CMPI_uint32);
        return CMPIStatus{CMPI_RC_OK, nullptr};
    };
    std::uint16_t requested = 0;
    if (!VyxCmpiProviderUtil::GetMethodParam(in, "RequestedState", requested)) return answer(5);
    if (in && in->ft) {
        CMPIStatus rc{CMPI_RC_OK, nullptr};
        CMPIData timeout = in->ft->getArg(in, "TimeoutPeriod", &rc);
        if (rc.rc == CMPI_RC_OK && timeout.type != CMPI_null && !(timeout.state & CMPI_nullValue)) return answer(4098);
    }
    if (requested != 4) return answer(4097);
    QarnString id;
    {
        // The job's lock is held only to test and raise the flag: the worker needs it to finish.
        CSingleLock lock(&mCS, true);
        if (mType != JT_Diagnostic) return answer(2);
        if (mJobState != JS_Starting && mJobState != JS_Running) {
            QarnDebug::Print(1, "CIM_ConcreteJob::InvokeMethod() cannot terminate job with state %u\r\n", mJobState);
            return answer(2);
        }
        mbTerminate = true;
        id = mstrInstanceID;
    }
    VyxCIMDataContainer* container = VyxCIMDataContainer::GetContainer(false);
    if (!container || !container->DeleteJobThread(id.c_str(), false)) return answer(2);
    QarnDebug::Print(1, "CIM_ConcreteJob::InvokeMethod() after deleting thread\r\n");
    return answer(0);
}

void VyxCIMConcreteJob::PrintMemory(const char* prefix) {
    CSingleLock lock(&mCS, true);
    QarnDebug::Print(1, "%s::%s at address[%p - 0x%zx]\r\n", prefix, GetMofClassName(), static_cast<void*>(this),
                     sizeof *this);
    VyxCIMClassInstance::PrintMemory(prefix);
    QarnDebug::Print(1, "%smstrInstanceID[%s] mstrName[%s] mJobState[%u] mStartTime[%llu] mElapsedTime[%llu]\r\n",
                     prefix, mstrInstanceID.c_str(), mstrName.c_str(), mJobState,
                     static_cast<unsigned long long>(mStartTime), static_cast<unsigned long long>(mElapsedTime));
    QarnDebug::Print(1, "%smuPercentComplete[%u] muErrorCode[%u] mstrErrorDescription[%s] mType[%u] mbTerminate[%d]\r\n",
                     prefix, muPercentComplete, muErrorCode, mstrErrorDescription.c_str(), mType, mbTerminate ? 1 : 0);
}
