#include "provider/core/data_container.h"

#include "provider/core/support/QarnDebug.h"
#include "provider/core/support/QarnModelGate.h"
#include "provider/core/support/QarnSleep.h"
#include "provider/core/support/QarnTimer.h"
#include "provider/core/below_calls.h"
#include "provider/core/class_table.h"
#include "provider/core/collection_registry.h"
#include "provider/core/concrete_job.h"
#include "provider/core/dropped_files.h"

#include <memory>
#include <mutex>
#include <optional>

namespace {

VyxCIMDataContainer* gContainer = nullptr;
CCriticalSection& ContainerCS() {
    static CCriticalSection cs;
    return cs;
}

const char* const kAllLocks = "ALL";

std::vector<VyxCIMDataContainer::ChangeProbe>& ChangeProbes() {
    static std::vector<VyxCIMDataContainer::ChangeProbe> probes;
    return probes;
}

std::vector<VyxCIMDataContainer::StartTask>& StartTasks() {
    static std::vector<VyxCIMDataContainer::StartTask> tasks;
    return tasks;
}
std::atomic<bool> gStartTasksRun{false};

}  // namespace

// ---- implementation ----

VyxCIMDataContainerImp::VyxCIMDataContainerImp(VyxCIMDataContainer* api) : mpApiObj(api) {
#define X(cimClass, collectionClass, kinds) addInstanceProvider(#cimClass, VyxMakeCollection(#cimClass));
    QVU_PROVIDER_CLASSES
#undef X
}

VyxCIMDataContainerImp::~VyxCIMDataContainerImp() {
    DeleteAllJobThreads();
    if (mpHost) VyxGetHostOps().destroy(mpHost);
    QarnDebug::Print(1, "VyxCIMDataContainerImp::~VyxCIMDataContainerImp(): deleting all instance providers\r\n");
    for (auto& [name, collection] : mInstances) delete collection;
    mInstances.clear();
}

// Runs under the gate's exclusive side: no request or job works on the model meanwhile, apart
// from the long jobs, which hold the build of the model they found their objects in while they
// wait on the hardware: the rebuild publishes a new build beside them.
bool VyxCIMDataContainerImp::refresh() {
    const VyxHostOps& ops = VyxGetHostOps();
    if (!mpHost) {
        if (HxHost* host = ops.acquire()) {
            mpHost = host;
            ops.release(host);
        }
    }
    if (!mpHost) {
        QarnDebug::Print(4, "VyxCIMDataContainerImp::refresh(): failed to get HxHost!!!\r\n");
        return false;
    }
    if (ops.refCount(mpHost) != 0) return false;
    if (GetRebuildDeferringLockCount() != 0) return false;
    if (GetUnfinishedJobCount() != 0) return false;
    ops.refresh(mpHost, 0xFFFFFFFF);
    for (auto& [name, collection] : mInstances) collection->SetPendingEnum();
    // The provider's start, over its first model: a task that changes the host has the model read
    // again before the rebuild's hold ends, so no call sees the host as it was before the task.
    if (!gStartTasksRun.exchange(true)) {
        bool changed = false;
        for (VyxCIMDataContainer::StartTask task : StartTasks()) changed = task() || changed;
        if (changed && ops.refCount(mpHost) == 0) {
            ops.refresh(mpHost, 0xFFFFFFFF);
            for (auto& [name, collection] : mInstances) collection->SetPendingEnum();
        } else if (changed) {
            mbRefreshNeeded = true;
        }
    }
    return true;
}

void VyxCIMDataContainerImp::refreshIfNeeded() {
    {
        CSingleLock lock(&mRefreshCS, true);
        // Every probe runs, so that each keeps its own last state current.
        for (VyxCIMDataContainer::ChangeProbe probe : ChangeProbes())
            if (probe()) mbRefreshNeeded = true;
    }
    // A thread inside the model (a nested call, a request asking again) leaves the rebuild to
    // the next call's entry; a long job worker whose job cannot be found (it may still be at work
    // on the model) defers it without making every request wait for its end.
    // A request's job worker at work defers it likewise: waiting for the worker would hold every
    // call that arrives meanwhile behind the rebuild for as long as the worker's request takes.
    if (!mbRefreshNeeded || QarnModelGate::HeldByThisThread() || GetUnfinishedJobCount() != 0) return;
    QarnModelRebuildHold rebuild(QarnModelRebuildHold::Mode::UnlessWorkers);
    if (!rebuild.IsHeld()) return;
    CSingleLock lock(&mRefreshCS, true);
    // Cleared before the rebuild reads the host: a mark set by a long job meanwhile stays.
    if (mbRefreshNeeded.exchange(false) && !refresh()) mbRefreshNeeded = true;
}

void VyxCIMDataContainerImp::addInstanceProvider(const char* cimClass, VyxCIMClassInstances* collection) {
    if (!collection) return;
    mInstances[QarnString(cimClass)] = collection;
}

unsigned VyxCIMDataContainerImp::GetDataLockCount() {
    CSingleLock lock(&mAccessMapCS, true);
    return static_cast<unsigned>(mAccessMap.size());
}

unsigned VyxCIMDataContainerImp::GetRebuildDeferringLockCount() {
    CSingleLock lock(&mAccessMapCS, true);
    unsigned count = 0;
    for (const auto& [name, hold] : mAccessMap) count += hold.defersRebuild ? 1 : 0;
    return count;
}

unsigned VyxCIMDataContainerImp::GetJobThreadCount() {
    CSingleLock lock(&mJobThreadsCS, true);
    return static_cast<unsigned>(mJobThreads.size());
}

InstanceRef VyxCIMDataContainerImp::FindJob(const QarnString& id) {
    auto jobs = mInstances.find(QarnString("CIM_ConcreteJob"));
    return InstanceRef(jobs == mInstances.end() ? nullptr : jobs->second->GetInstance(id.c_str()));
}

bool VyxCIMDataContainerImp::IsLongJob(const QarnString& id) {
    InstanceRef inst = FindJob(id);
    auto* job = dynamic_cast<VyxCIMConcreteJob*>(inst.get());
    return !job || job->GetJobType() != JT_ServiceAPI;
}

bool VyxCIMDataContainerImp::DefersRebuild(const QarnString& id) {
    InstanceRef inst = FindJob(id);
    auto* job = dynamic_cast<VyxCIMConcreteJob*>(inst.get());
    // A worker whose job cannot be found is counted: it may still be at work on the model.
    if (!job) return true;
    // By its type first, which needs no lock of the job: a long job's worker holds the job's lock
    // through each write of its file, made with its model hold let go, and the rebuild (which
    // asks under the exclusive side, every call queued behind it) must not wait for that flush.
    const JobType type = job->GetJobType();
    return type != JT_ServiceAPI && !KeepsItsOwnModel(type) && job->GetJobState() < JS_Completed;
}

unsigned VyxCIMDataContainerImp::GetUnfinishedJobCount() {
    std::vector<QarnString> ids;
    {
        CSingleLock lock(&mJobThreadsCS, true);
        for (auto& [id, thread] : mJobThreads) ids.push_back(id);
    }
    unsigned count = 0;
    for (const QarnString& id : ids) count += DefersRebuild(id) ? 1 : 0;
    return count;
}

VyxCIMClassInstances* VyxCIMDataContainerImp::GetInstanceProvider(const char* cimClass) {
    if (!cimClass) return nullptr;
    auto it = mInstances.find(QarnString(cimClass));
    if (it == mInstances.end()) return nullptr;
    it->second->EnumIfNeeded();
    return it->second;
}

void VyxCIMDataContainerImp::InvalidateInstanceProvider(const char* cimClass) {
    if (!cimClass) return;
    auto it = mInstances.find(QarnString(cimClass));
    if (it != mInstances.end()) it->second->SetPendingEnum();
}

void VyxCIMDataContainerImp::RefreshViews(
    const std::function<bool(const char* cimClass, VyxCIMClassInstances& view)>& keeps) {
    // The collections kept in files (jobs, records) are not built from the model: taking them up
    // again would only rewrite their key files.
    for (auto& [name, collection] : mInstances)
        if (!collection->IsPersistent() && !(keeps && keeps(name.c_str(), *collection))) collection->SetPendingEnum();
}

VyxHostRef VyxCIMDataContainerImp::GetHost() {
    if (!mpHost) return VyxHostRef();
    VyxGetHostOps().addRef(mpHost);
    return VyxHostRef(mpHost);
}

namespace {

// A ServiceAPI worker's hold on the gate, taken for it by its creator. It ends at the first of: the
// worker's job reaching its end, the worker unregistering itself, the worker's return; a worker is
// done with the model by then, so the rebuild its change asked for need not wait for it to leave.
struct WorkerHold {
    std::atomic<bool> held{true};
    void End() {
        if (held.exchange(false)) QarnModelGate::Get().DropHeldForThread();
    }
};

struct GatedWorker {
    QarnThread::Routine routine;
    void* argument;
    QarnString id;
    std::shared_ptr<WorkerHold> hold;
};

// The holds of the workers by job id; a leaf lock, taken under a job's own lock.
std::mutex gWorkerHoldsLock;
std::map<QarnString, std::shared_ptr<WorkerHold>>& WorkerHolds() {
    static auto* holds = new std::map<QarnString, std::shared_ptr<WorkerHold>>;
    return *holds;
}

void ForgetWorkerHold(const QarnString& id, const std::shared_ptr<WorkerHold>& hold) {
    std::lock_guard<std::mutex> lock(gWorkerHoldsLock);
    auto it = WorkerHolds().find(id);
    if (it != WorkerHolds().end() && it->second == hold) WorkerHolds().erase(it);
}

void* RunGatedWorker(void* parameter) {
    std::unique_ptr<GatedWorker> worker(static_cast<GatedWorker*>(parameter));
    const VyxCIMConcreteJob::WorkerScope working(worker->id);
    // A long job's worker (no hold taken for it: it keeps the build of the model it works on and
    // lets the gate go around its long calls) works below the calls' priority, and so does what it
    // starts (a firmware engine's or a driver reload's programs, iscsiadm): they are the job's
    // work, and on a busy host the calls go first. A ServiceAPI request's worker holds the gate
    // for its whole run, so it keeps the calls' priority: a rebuild, and every call queued behind
    // it, would wait for it. A slower worker is only slower: nothing a long job holds is timed
    // (its port's lock, an installation's hold of the dump's folder and the build of the model it
    // keeps have no lease; the firmware engine's writes no watchdog), and of what it starts only
    // a program has a deadline (RunProgram's kill after 30 s), none of which runs while an
    // installation writes the NVRAM.
    if (!worker->hold) {
        below_calls::LowerThisThread();
        return worker->routine(worker->argument);
    }
    QarnModelGate::Get().AdoptShared();
    void* result = worker->routine(worker->argument);
    ForgetWorkerHold(worker->id, worker->hold);
    worker->hold->End();
    QarnModelGate::Get().ForgetAdopted();
    return result;
}

}  // namespace

void VyxEndJobWorkerHold(const char* jobId) {
    std::shared_ptr<WorkerHold> hold;
    {
        std::lock_guard<std::mutex> lock(gWorkerHoldsLock);
        auto it = WorkerHolds().find(QarnString(jobId ? jobId : ""));
        if (it == WorkerHolds().end()) return;
        hold = it->second;
        WorkerHolds().erase(it);
    }
    hold->End();
}

bool VyxCIMDataContainerImp::CreateJobThread(const char* jobId, QarnThread::Routine routine, void* argument) {
    QarnString id(jobId);
    // A ServiceAPI request's worker holds the gate, taken before the table lock, which a rebuild
    // reads under the exclusive side. A long job's worker takes its own hold and lets it go around
    // its long calls, keeping the build of the model it works on instead, so a rebuild never
    // waits for it with every request behind.
    std::shared_ptr<WorkerHold> hold;
    if (!IsLongJob(id)) {
        QarnModelGate::Get().HoldForNewThread();
        hold = std::make_shared<WorkerHold>();
    }
    auto* worker = new GatedWorker{routine, argument, id, hold};
    // Start and registration under the table lock: a worker that ends at once still finds its
    // entry when it unregisters itself.
    CSingleLock lock(&mJobThreadsCS, true);
    QarnThread* thread = nullptr;
    if (!mJobThreads.count(id)) {
        if (hold) {
            std::lock_guard<std::mutex> holds(gWorkerHoldsLock);
            WorkerHolds()[id] = hold;
        }
        thread = new QarnThread(&RunGatedWorker, worker);
        if (!thread->HasThread()) {
            delete thread;
            thread = nullptr;
        }
    }
    if (!thread) {
        delete worker;
        if (hold) {
            ForgetWorkerHold(id, hold);
            hold->End();
        }
        return false;
    }
    mJobThreads[id] = thread;
    return true;
}

bool VyxCIMDataContainerImp::DeleteJobThread(const char* jobId, bool detach) {
    QarnThread* thread = nullptr;
    {
        CSingleLock lock(&mJobThreadsCS, true);
        auto it = mJobThreads.find(QarnString(jobId));
        if (it == mJobThreads.end()) return false;
        thread = it->second;
        mJobThreads.erase(it);
        if (detach) thread->Detach();
    }
    // A worker that unregisters itself is done with the model.
    VyxEndJobWorkerHold(jobId);
    // Without detach this waits for the worker, outside the table lock, which the worker may
    // need to unregister itself.
    delete thread;
    return true;
}

void VyxCIMDataContainerImp::DeleteAllJobThreads() {
    std::vector<QarnThread*> threads;
    {
        CSingleLock lock(&mJobThreadsCS, true);
        if (mJobThreads.empty()) return;
        QarnDebug::Print(1, "VyxCIMDataContainerImp::~VyxCIMDataContainerImp(): deleting all job threads\r\n");
        auto jobs = mInstances.find(QarnString("CIM_ConcreteJob"));
        for (auto& [id, thread] : mJobThreads) {
            if (jobs == mInstances.end()) break;
            InstanceRef inst(jobs->second->GetInstance(id.c_str()));
            auto* job = dynamic_cast<VyxCIMConcreteJob*>(inst.get());
            if (job && job->GetJobState() < JS_Completed) job->SetTerminateRequest();
        }
        for (auto& [id, thread] : mJobThreads) threads.push_back(thread);
        mJobThreads.clear();
    }
    for (QarnThread* thread : threads) delete thread;
}

std::uint64_t VyxCIMDataContainerImp::LockDataObj(const char* name, unsigned retries, bool defersRebuild,
                                                 const char* holder, QarnString* refusedBy, bool pauseOffGate) {
    const QarnString key(name && *name ? name : kAllLocks);
    const bool whole = !name || !*name;
    while (true) {
        {
            CSingleLock lock(&mAccessMapCS, true);
            const auto all = mAccessMap.find(QarnString(kAllLocks));
            const auto own = mAccessMap.find(key);
            const bool grantable = whole ? mAccessMap.empty() : all == mAccessMap.end() && own == mAccessMap.end();
            if (grantable) {
                std::uint64_t token = QarnTimer::GetTimeStamp();
                if (token == 0) token = 1;  // 0 means "not granted"
                mAccessMap[key] = DataHold{token, defersRebuild, QarnString(holder ? holder : "")};
                return token;
            }
            // What refused this try, named as it is now: the whole store's hold first, as it
            // refuses every name; a refused whole-store lock names the one hold there is.
            if (refusedBy) {
                const auto by = all != mAccessMap.end() ? all : own != mAccessMap.end() ? own : mAccessMap.begin();
                *refusedBy = whole && mAccessMap.size() > 1 ? QarnString() : by->second.holder;
            }
        }
        {
            // A rebuild that waits meanwhile runs in the pause, not after it; the gate is taken
            // again (behind that rebuild) before the next try or the refusal's answer.
            std::optional<QarnModelGateGap> gap;
            if (pauseOffGate) gap.emplace();
            QarnSleepMillisec(100);
        }
        if (retries == 0) return 0;
        --retries;
    }
}

QarnString VyxCIMDataContainerImp::DataObjHolder(const char* name) {
    const QarnString key(name && *name ? name : kAllLocks);
    CSingleLock lock(&mAccessMapCS, true);
    const auto it = mAccessMap.find(key);
    return it == mAccessMap.end() ? QarnString() : it->second.holder;
}

bool VyxCIMDataContainerImp::ReleaseDataObj(const char* name, std::uint64_t token) {
    const QarnString key(name && *name ? name : kAllLocks);
    CSingleLock lock(&mAccessMapCS, true);
    auto it = mAccessMap.find(key);
    if (it == mAccessMap.end() || it->second.token != token) return false;
    mAccessMap.erase(it);
    return true;
}

std::uint64_t VyxCIMDataContainerImp::SweepExpired() {
    std::uint64_t next = UINT64_MAX;
    using Expiry = VyxCIMClassInstances::Expiry;
    for (Expiry kind : {Expiry::kByDate, Expiry::kWithOthers})
        for (auto& [name, collection] : mInstances)
            if (collection->Expires() == kind) collection->SweepExpired(next);
    return next;
}

void VyxCIMDataContainerImp::PrintMemory(const char* prefix) {
    QarnDebug::Print(1, "%smbRefreshNeeded[%d] mpHost[%p] mAccessMap[%zu] mInstances[%zu] mJobThreads[%zu] mpApiObj[%p]\r\n",
                     prefix, mbRefreshNeeded ? 1 : 0, static_cast<void*>(mpHost), mAccessMap.size(),
                     mInstances.size(), mJobThreads.size(), static_cast<void*>(mpApiObj));
    mAccessMapCS.PrintMemory(prefix);
    mJobThreadsCS.PrintMemory(prefix);
    for (auto& [name, collection] : mInstances) collection->PrintMemory(prefix);
    for (auto& [id, thread] : mJobThreads) thread->PrintMemory(prefix);
}

// ---- facade ----

VyxCIMDataContainer::VyxCIMDataContainer() : mpImp(new VyxCIMDataContainerImp(this)) {}

VyxCIMDataContainer::~VyxCIMDataContainer() { delete mpImp; }

VyxCIMDataContainer* VyxCIMDataContainer::GetContainer(bool refresh) {
    VyxCIMDataContainer* container;
    bool created = false;
    {
        CSingleLock lock(&ContainerCS(), true);
        if (!gContainer) {
            gContainer = new VyxCIMDataContainer;
            created = true;
        }
        container = gContainer;
    }
    // The files housekeeping drops go by the provider's own remover, never by a call (outside
    // the container lock, a leaf).
    // Its instances that expire go at their dates on the remover's sweep, calls or not.
    if (created) {
        dropped_files::StartRemover();
        VyxCIMDataContainerImp* imp = container->mpImp;
        dropped_files::SetSweep([imp] { return imp->SweepExpired(); });
    }
    // Outside the container lock: the rebuild waits for the requests in flight, which take it.
    if (refresh) container->mpImp->refreshIfNeeded();
    bool hostless = false;
    {
        CSingleLock lock(&ContainerCS(), true);
        hostless = gContainer && !gContainer->GetHost();
    }
    // The sweep is stopped outside the container lock, which a sweep in progress may need.
    if (hostless) dropped_files::SetSweep(nullptr);
    CSingleLock lock(&ContainerCS(), true);
    // A container exists only while it reaches the host object.
    if (gContainer && !gContainer->GetHost()) {
        delete gContainer;
        gContainer = nullptr;
    }
    return gContainer;
}

bool VyxCIMDataContainer::AddChangeProbe(ChangeProbe probe) {
    if (!probe) return false;
    ChangeProbes().push_back(probe);
    return true;
}

bool VyxCIMDataContainer::AddStartTask(StartTask task) {
    if (!task) return false;
    StartTasks().push_back(task);
    return true;
}

void VyxCIMDataContainer::DestroyContainer() {
    // No sweep reaches the container from here on (one in progress ends first).
    dropped_files::SetSweep(nullptr);
    VyxCIMDataContainer* container;
    {
        CSingleLock lock(&ContainerCS(), true);
        container = gContainer;
    }
    if (container) {
        container->UnSubscribePnpEvents();
        container->DeleteAllJobThreads();
    }
    {
        CSingleLock lock(&ContainerCS(), true);
        container = gContainer;
        gContainer = nullptr;
    }
    // Deleted outside the container lock: deleting waits for every instance reference, and a
    // worker that unregistered itself may still need GetContainer before it gives its job back.
    // The model goes with it, so as any rebuild under the gate's exclusive side: after every call
    // still in flight.
    {
        QarnModelRebuildHold rebuild;
        delete container;
    }
    // The remover last, once no job or call is left to drop files: unloading the provider
    // joins it (what it has not taken yet stays queued for the next start).
    dropped_files::StopRemover();
}

VyxCIMClassInstances* VyxCIMDataContainer::GetInstanceProvider(const char* cimClass) {
    return mpImp ? mpImp->GetInstanceProvider(cimClass) : nullptr;
}

void VyxCIMDataContainer::InvalidateInstanceProvider(const char* cimClass) {
    if (mpImp) mpImp->InvalidateInstanceProvider(cimClass);
}

void VyxCIMDataContainer::RefreshViews() {
    if (mpImp) mpImp->RefreshViews();
}

void VyxCIMDataContainer::RefreshViews(const ViewKeeper& keeps) {
    if (mpImp) mpImp->RefreshViews(keeps);
}

void VyxCIMDataContainer::setRefreshPending() {
    if (mpImp) mpImp->setRefreshPending();
}

VyxHostRef VyxCIMDataContainer::GetHost() { return mpImp ? mpImp->GetHost() : VyxHostRef(); }

bool VyxCIMDataContainer::CreateJobThread(const char* jobId, QarnThread::Routine routine, void* argument) {
    return mpImp && mpImp->CreateJobThread(jobId, routine, argument);
}

bool VyxCIMDataContainer::DeleteJobThread(const char* jobId, bool detach) {
    return mpImp && mpImp->DeleteJobThread(jobId, detach);
}

void VyxCIMDataContainer::DeleteAllJobThreads() {
    if (mpImp) mpImp->DeleteAllJobThreads();
}

std::uint64_t VyxCIMDataContainer::LockDataObj(const char* name, unsigned retries, bool defersRebuild,
                                              const char* holder, QarnString* refusedBy, bool pauseOffGate) {
    return mpImp ? mpImp->LockDataObj(name, retries, defersRebuild, holder, refusedBy, pauseOffGate) : 0;
}

QarnString VyxCIMDataContainer::DataObjHolder(const char* name) {
    return mpImp ? mpImp->DataObjHolder(name) : QarnString();
}

bool VyxCIMDataContainer::ReleaseDataObj(const char* name, std::uint64_t token) {
    return mpImp && mpImp->ReleaseDataObj(name, token);
}

void VyxCIMDataContainer::PrintMemory(const char* prefix) {
    if (mpImp) mpImp->PrintMemory(prefix);
}
