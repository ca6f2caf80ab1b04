#pragma once
// The provider's one process-wide registry: the collection of every served CIM class, the root
// of the adapter object model, the model refresh decision, the named data-object locks and the
// job-thread table.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "provider/core/support/QarnSync.h"
#include "provider/core/support/QarnThread.h"
#include "provider/core/class_instances.h"
#include "provider/core/host_seam.h"

class VyxCIMDataContainer;

// Ends the model-gate hold of the worker of job jobId (QarnModelGate.h), if it still has one:
// called when the job reaches its end state.
void VyxEndJobWorkerHold(const char* jobId);

class VyxCIMDataContainerImp {
public:
    explicit VyxCIMDataContainerImp(VyxCIMDataContainer* api);
    virtual ~VyxCIMDataContainerImp();

    bool refresh();  // false: did not run, the request stays pending
    void refreshIfNeeded();
    void addInstanceProvider(const char* cimClass, VyxCIMClassInstances* collection);
    unsigned GetDataLockCount();
    unsigned GetJobThreadCount();
    // Data-object locks that put the rebuild off: all but those of holders that keep the build of
    // the model they use alive themselves (a long job's hold of its port).
    unsigned GetRebuildDeferringLockCount();
    // Threads of long jobs (IsLongJob) whose job has not reached its end and which put the
    // rebuild off (only one whose job cannot be found: every kind of long job holds the build of
    // the model it works on, see KeepsItsOwnModel). A worker ends its job once it is done with the model (its references and
    // locks given back, which the refresh checks on their own), so the change a completed job
    // made shows at the next call, while the worker is still leaving.
    unsigned GetUnfinishedJobCount();
    // Whether job id's worker is a long one (any but a ServiceAPI request's, or one whose job is
    // not found), which takes no model gate for it at its start (it takes its own, JobModelHold).
    bool IsLongJob(const QarnString& id);
    // Whether job id's worker puts the rebuild off now (as GetUnfinishedJobCount counts it),
    // without waiting for a write of a long job's file.
    bool DefersRebuild(const QarnString& id);

    VyxCIMClassInstances* GetInstanceProvider(const char* cimClass);
    void InvalidateInstanceProvider(const char* cimClass);
    // Every view not kept in files marked for enumeration, but those `keeps` (when given) answers
    // true for: it brought them up to date itself.
    void RefreshViews(const std::function<bool(const char* cimClass, VyxCIMClassInstances& view)>& keeps = nullptr);
    void setRefreshPending() { mbRefreshNeeded = true; }
    bool refreshPending() const { return mbRefreshNeeded; }
    VyxHostRef GetHost();
    bool CreateJobThread(const char* jobId, QarnThread::Routine routine, void* argument);
    bool DeleteJobThread(const char* jobId, bool detach);
    void DeleteAllJobThreads();
    // defersRebuild false: the holder keeps the build of the model it uses alive itself, so the
    // rebuild need not wait for the hold to end. `holder` names the hold while it lasts (a self
    // test's); a refused call gets in `refusedBy` the name of the hold that refused its last try,
    // read in the same look as the refusal ("" for a hold that gave none): a holder read after
    // the refusal's pause may be the next one, or none. pauseOffGate: each refused try's pause is
    // taken with this thread's model hold let go (when it is its own), taken again before the
    // next try; the caller holds nothing of the model across the call.
    std::uint64_t LockDataObj(const char* name, unsigned retries, bool defersRebuild = true,
                              const char* holder = nullptr, QarnString* refusedBy = nullptr,
                              bool pauseOffGate = false);
    // The name of the hold on `name` now ("" when it is free or its holder gave none).
    QarnString DataObjHolder(const char* name);
    bool ReleaseDataObj(const char* name, std::uint64_t token);
    void PrintMemory(const char* prefix);
    // The remover's expiry sweep over the collections whose instances expire on their own (the
    // dated ones first, then those that go with them); the earliest date to come.
    std::uint64_t SweepExpired();

private:
    // The job of an InstanceID, held for the caller; null when it is not found.
    InstanceRef FindJob(const QarnString& id);
    struct DataHold {
        std::uint64_t token;
        bool defersRebuild;
        QarnString holder;
    };
    std::atomic<bool> mbRefreshNeeded{true};
    CCriticalSection mRefreshCS;
    HxHost* mpHost = nullptr;
    std::map<QarnString, DataHold> mAccessMap;
    CCriticalSection mAccessMapCS;
    std::map<QarnString, VyxCIMClassInstances*> mInstances;
    std::map<QarnString, QarnThread*> mJobThreads;
    CCriticalSection mJobThreadsCS;
    VyxCIMDataContainer* mpApiObj;
};

class VyxCIMDataContainer {
public:
    VyxCIMDataContainer();
    virtual ~VyxCIMDataContainer();
    VyxCIMDataContainer(const VyxCIMDataContainer&) = delete;
    VyxCIMDataContainer& operator=(const VyxCIMDataContainer&) = delete;

    // The singleton, created on first use; with refresh, a due model refresh runs first. Null
    // when the host object cannot be had.
    static VyxCIMDataContainer* GetContainer(bool refresh);
    // Stops the job threads and deletes the singleton.
    static void DestroyContainer();
    // A check of an outside source that the model reads (open-iscsi's sessions, say), run before
    // each call's refresh decision: true when the source changed since its last run, which makes
    // that call refresh the model and rebuild every view. Registered at load.
    using ChangeProbe = bool (*)();
    static bool AddChangeProbe(ChangeProbe probe);
    // A task of the provider's start that must leave the host as the first answers read it (a
    // restore of what a process that ended left half done): run once per process, over the first
    // model built, under that rebuild's hold, so before any call is answered. True when it changed
    // what the model reads, which then reads the host again. Registered before the first rebuild.
    using StartTask = bool (*)();
    static bool AddStartTask(StartTask task);

    VyxCIMClassInstances* GetInstanceProvider(const char* cimClass);
    void InvalidateInstanceProvider(const char* cimClass);
    // Every view (each collection not kept in files) built again from the model at its next use,
    // the model kept as it is: for a change the caller brought into the model itself (a static
    // target's add), which so costs no rebuild, and no wait for one beside running jobs.
    void RefreshViews();
    // The same, but a view that `keeps` brought up to date itself (given its class) is left as it
    // is: a change of one object shown in the views that list it without enumerating them again.
    using ViewKeeper = std::function<bool(const char* cimClass, VyxCIMClassInstances& view)>;
    void RefreshViews(const ViewKeeper& keeps);
    void setRefreshPending();
    VyxHostRef GetHost();
    bool CreateJobThread(const char* jobId, QarnThread::Routine routine, void* argument);
    bool DeleteJobThread(const char* jobId, bool detach);
    void DeleteAllJobThreads();
    std::uint64_t LockDataObj(const char* name, unsigned retries, bool defersRebuild = true,
                              const char* holder = nullptr, QarnString* refusedBy = nullptr,
                              bool pauseOffGate = false);
    QarnString DataObjHolder(const char* name);
    bool ReleaseDataObj(const char* name, std::uint64_t token);
    void UnSubscribePnpEvents() {}
    void PrintMemory(const char* prefix);
    VyxCIMDataContainerImp* GetImp() { return mpImp; }

private:
    VyxCIMDataContainerImp* mpImp;
};
