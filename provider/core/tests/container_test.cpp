// Data container, class registry, named data-object locks, refresh deferral, job threads and the
// module's use count, driven through the generated factories where a CIM server would.
#include <atomic>
#include <chrono>
#include <future>
#include <functional>
#include <stdexcept>
#include <thread>

#include "provider/core/support/QarnModelGate.h"
#include "provider/core/class_table.h"
#include "provider/core/tests/cmpi_helpers.h"
#include "provider/core/cmpi_util.h"
#include "provider/core/concrete_job.h"
#include "provider/core/data_obj_lock.h"
#include "provider/core/provider_module.h"
#include "provider/core/tests/test_env.h"

extern "C" {
CMPIInstanceMI* CIM_ComputerSystemProvider_Create_InstanceMI(const CMPIBroker*, const CMPIContext*, CMPIStatus*);
CMPIInstanceMI* CIM_ConcreteJobProvider_Create_InstanceMI(const CMPIBroker*, const CMPIContext*, CMPIStatus*);
CMPIMethodMI* CIM_ConcreteJobProvider_Create_MethodMI(const CMPIBroker*, const CMPIContext*, CMPIStatus*);
CMPIAssociationMI* CIM_OwningJobElementProvider_Create_AssociationMI(const CMPIBroker*, const CMPIContext*,
                                                                    CMPIStatus*);
}

namespace {

using namespace cmpitest;

// A host object whose availability and references the tests control.
struct FakeHost {
    static inline std::atomic<bool> available{true};
    static inline std::atomic<bool> throwOnAcquire{false};
    static inline std::atomic<unsigned> refs{0};
    static inline std::atomic<unsigned> refreshes{0};
    static inline char object;
    static HxHost* Acquire() {
        if (throwOnAcquire) throw std::bad_alloc();
        if (!available) return nullptr;
        ++refs;
        return reinterpret_cast<HxHost*>(&object);
    }
    static void AddRef(HxHost*) { ++refs; }
    static void Release(HxHost*) { --refs; }
    static unsigned RefCount(HxHost*) { return refs; }
    static void Refresh(HxHost*, unsigned mask) {
        EXPECT_EQ(mask, 0xFFFFFFFFu);
        ++refreshes;
    }
    static void Destroy(HxHost*) {}
    static constexpr VyxHostOps kOps{Acquire, AddRef, Release, RefCount, Refresh, Destroy};
};

// A job worker that works until the test releases it.
void* WorkUntilReleased(void* flag) {
    while (!static_cast<std::atomic<bool>*>(flag)->load()) std::this_thread::yield();
    return nullptr;
}

class ContainerTest : public testenv::CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        FakeHost::available = true;
        FakeHost::throwOnAcquire = false;
        FakeHost::refs = 0;
        FakeHost::refreshes = 0;
        VyxSetHostOps(&FakeHost::kOps);
    }
    VyxCIMDataContainer* C() { return VyxCIMDataContainer::GetContainer(false); }
    cmpibroker::CallScope scope_;
};

TEST_F(ContainerTest, RegistryHoldsEveryClassOfTheTable) {
    VyxCIMDataContainer* c = VyxCIMDataContainer::GetContainer(true);
    ASSERT_NE(c, nullptr);
    unsigned classes = 0;
#define X(cimClass, collectionClass, kinds)                                                   \
    ++classes;                                                                                \
    if (auto* coll = c->GetInstanceProvider(#cimClass)) {                                     \
        EXPECT_STREQ(coll->GetMofClassName(), #cimClass);                                     \
    } else {                                                                                  \
        ADD_FAILURE() << #cimClass;                                                           \
    }
    QVU_PROVIDER_CLASSES
#undef X
    EXPECT_EQ(classes, 130u);
    EXPECT_EQ(c->GetInstanceProvider("cim_concretejob"), nullptr);  // names are case-sensitive
    EXPECT_EQ(c->GetInstanceProvider("CIM_Nothing"), nullptr);
    c->InvalidateInstanceProvider("CIM_Nothing");  // no effect, no failure
}

TEST_F(ContainerTest, ContainerExistsOnlyWhileItReachesTheHost) {
    EXPECT_EQ(VyxCIMDataContainer::GetContainer(false), nullptr);  // no refresh: no host yet
    EXPECT_EQ(VyxCIMDataContainer::GetContainer(false), nullptr);
    FakeHost::available = false;
    EXPECT_EQ(VyxCIMDataContainer::GetContainer(true), nullptr);
    FakeHost::available = true;
    EXPECT_NE(VyxCIMDataContainer::GetContainer(true), nullptr);
    EXPECT_EQ(FakeHost::refreshes, 1u);
    EXPECT_NE(C(), nullptr);
    EXPECT_EQ(FakeHost::refs, 0u);  // the container keeps no reference of its own
    {
        VyxHostRef host = C()->GetHost();
        EXPECT_TRUE(host);
        EXPECT_EQ(FakeHost::refs, 1u);
    }
    EXPECT_EQ(FakeHost::refs, 0u);
}

TEST_F(ContainerTest, RefreshWaitsForReferencesLocksAndJobThreads) {
    ASSERT_NE(VyxCIMDataContainer::GetContainer(true), nullptr);
    auto* jobs = C()->GetInstanceProvider("CIM_ConcreteJob");
    std::atomic<bool> release{false};
    struct Case {
        const char* what;
        std::function<void()> hold;
        std::function<void()> letGo;
    };
    std::uint64_t token = 0;
    Case cases[] = {
        {"host referenced", [] { FakeHost::refs = 1; }, [] { FakeHost::refs = 0; }},
        {"data-object lock held", [&] { token = C()->LockDataObj("port", 0); }, [&] { C()->ReleaseDataObj("port", token); }},
        {"job thread registered", [&] { release = false; C()->CreateJobThread("job", WorkUntilReleased, &release); },
         [&] { release = true; C()->DeleteJobThread("job", false); }},
    };
    for (Case& c : cases) {
        c.hold();
        const unsigned before = FakeHost::refreshes;
        C()->setRefreshPending();
        VyxCIMDataContainer::GetContainer(true);
        EXPECT_EQ(FakeHost::refreshes, before) << c.what;
        c.letGo();
        VyxCIMDataContainer::GetContainer(true);
        EXPECT_EQ(FakeHost::refreshes, before + 1) << c.what;
        VyxCIMDataContainer::GetContainer(true);  // the mark was cleared by the refresh that ran
        EXPECT_EQ(FakeHost::refreshes, before + 1) << c.what;
    }
    // A self test's hold of its port does not: the run keeps the build of the model it works on
    // alive itself, so a change another client makes meanwhile shows at the next call.
    {
        VyxAutoDataObjLock selfTest("port", 0, kSelfTestHolder, false);
        ASSERT_TRUE(selfTest.IsSuccessful());
        EXPECT_EQ(C()->GetImp()->GetDataLockCount(), 1u);
        const unsigned before = FakeHost::refreshes;
        C()->setRefreshPending();
        VyxCIMDataContainer::GetContainer(true);
        EXPECT_EQ(FakeHost::refreshes, before + 1) << "beside a self test's hold of its port";
    }
    // A refresh that ran marks every collection for a new enumeration.
    jobs->GetCount();
    C()->setRefreshPending();
    testenv::WriteFile(Store() / "CIM_ConcreteJob.bin", "not a key file");
    VyxCIMDataContainer::GetContainer(true);
    C()->GetInstanceProvider("CIM_ConcreteJob");
    EXPECT_FALSE(std::filesystem::exists(Store() / "CIM_ConcreteJob.bin"));  // re-enumerated, corrupt key file dropped
}

// A worker whose job is known holds no refresh back, at work (it keeps the build of the model it
// works on) or ended (it is leaving), so a client sees a change at its next call, the job's own
// once it saw the job end.
TEST_F(ContainerTest, EndedJobsWorkerLetsTheRefreshRun) {
    ASSERT_NE(VyxCIMDataContainer::GetContainer(true), nullptr);
    QarnString id;
    InstanceRef created(VyxCIMConcreteJob::CreateConcreteJob("APIService", "QARN_APIService", nullptr, nullptr,
                                                             JT_iSCSIConfig, id));
    auto* job = dynamic_cast<VyxCIMConcreteJob*>(created.get());
    ASSERT_NE(job, nullptr);
    std::atomic<bool> release{false};
    ASSERT_TRUE(C()->CreateJobThread(id.c_str(), WorkUntilReleased, &release));
    const unsigned before = FakeHost::refreshes;
    job->SetJobState(JS_Running, ES_NoError);
    C()->setRefreshPending();
    VyxCIMDataContainer::GetContainer(true);
    EXPECT_EQ(FakeHost::refreshes, before + 1);  // at work
    job->SetJobState(JS_Completed, ES_NoError);
    C()->setRefreshPending();
    VyxCIMDataContainer::GetContainer(true);
    EXPECT_EQ(FakeHost::refreshes, before + 2);  // ended, its thread still registered
    release = true;
    C()->DeleteJobThread(id.c_str(), false);
}

// A due rebuild waits for the calls in flight, and a call that arrives meanwhile waits behind it:
// under a steady stream of calls the rebuild still runs, before the next call reads the model.
TEST_F(ContainerTest, RebuildWaitsForCallsInFlightAndNewCallsWaitBehindIt) {
    ASSERT_NE(VyxCIMDataContainer::GetContainer(true), nullptr);
    QarnModelGate& gate = QarnModelGate::Get();
    const unsigned before = FakeHost::refreshes;
    auto inFlight = std::make_unique<QarnModelReadHold>();
    C()->setRefreshPending();
    auto rebuild = std::async(std::launch::async, [] { VyxCIMDataContainer::GetContainer(true); });
    while (!gate.ExclusiveWaiting()) std::this_thread::yield();
    auto next = std::async(std::launch::async, [] {
        QarnModelReadHold hold;
        return FakeHost::refreshes.load();
    });
    EXPECT_EQ(FakeHost::refreshes, before);  // not under the call in flight
    inFlight.reset();
    rebuild.get();
    EXPECT_EQ(next.get(), before + 1);  // the new call saw the rebuilt model
}

// A long job started by a call while a rebuild waits for that call holds nothing the rebuild
// waits for, and calls go on meanwhile. No kind of long job puts the rebuild off (each holds the
// build of the model it works on), so the rebuild runs at once and a change shows at the next call.
TEST_F(ContainerTest, LongJobKeepsNoCallWaitingForTheRebuild) {
    const struct {
        const char* what;
        JobType type;
    } cases[] = {{"a port configuration", JT_PhysicalPortConfig},
                 {"an iSCSI configuration", JT_iSCSIConfig},
                 {"a driver configuration", JT_DriverParameters},
                 {"a firmware installation", JT_SoftwareInstallation},
                 {"a self test", JT_Diagnostic}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NE(VyxCIMDataContainer::GetContainer(true), nullptr);
        QarnString id;
        InstanceRef created(VyxCIMConcreteJob::CreateConcreteJob("LongJob", "CIM_DiagnosticTest", nullptr, nullptr,
                                                                 c.type, id));
        auto* job = dynamic_cast<VyxCIMConcreteJob*>(created.get());
        ASSERT_NE(job, nullptr);
        job->SetJobState(JS_Running, ES_NoError);
        const unsigned before = FakeHost::refreshes;
        std::atomic<bool> release{false};
        auto call = std::make_unique<QarnModelReadHold>();
        C()->setRefreshPending();
        auto rebuild = std::async(std::launch::async, [] { VyxCIMDataContainer::GetContainer(true); });
        while (!QarnModelGate::Get().ExclusiveWaiting()) std::this_thread::yield();
        ASSERT_TRUE(C()->CreateJobThread(id.c_str(), WorkUntilReleased, &release));
        call.reset();
        const bool gaveWay = rebuild.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
        EXPECT_TRUE(gaveWay) << "the rebuild waits for the long job's worker";
        EXPECT_EQ(FakeHost::refreshes, before + 1);
        // The next call beside the running job rebuilds too.
        C()->setRefreshPending();
        VyxCIMDataContainer::GetContainer(true);
        EXPECT_EQ(FakeHost::refreshes, before + 2) << "a call beside the running job";
        release = true;
        rebuild.wait();
        job->SetJobState(JS_Completed, ES_NoError);
        C()->DeleteJobThread(id.c_str(), false);
        const unsigned ended = FakeHost::refreshes;
        VyxCIMDataContainer::GetContainer(true);
        EXPECT_EQ(FakeHost::refreshes, ended);  // nothing was left for the job's end
    }
}

// A request's job worker holds the model while it works. A due rebuild waits for it a short while,
// so that a worker's change shows at the next call, then gives way: a worker may take as long as
// its request (a login that times out), and every call would queue behind the waiting rebuild all
// that time. A deferred rebuild runs once the worker is done.
TEST_F(ContainerTest, RequestWorkerHoldsTheRebuildBackOnlyAShortWhile) {
    ASSERT_NE(VyxCIMDataContainer::GetContainer(true), nullptr);
    QarnString id;
    InstanceRef created(VyxCIMConcreteJob::CreateConcreteJob("APIService", "QARN_APIService", nullptr, nullptr,
                                                             JT_ServiceAPI, id));
    auto* job = dynamic_cast<VyxCIMConcreteJob*>(created.get());
    ASSERT_NE(job, nullptr);
    job->SetJobState(JS_Running, ES_NoError);
    std::atomic<bool> release{false};
    struct Case {
        const char* what;
        bool startedByTheCallInFlight;
        bool doneSoon;  // within the rebuild's patience
    };
    const Case cases[] = {{"a long worker at work before the call", false, false},
                          {"a long worker started by the call in flight", true, false},
                          {"a worker done soon", false, true}};
    for (const Case& c : cases) {
        const unsigned before = FakeHost::refreshes;
        release = false;
        auto call = std::make_unique<QarnModelReadHold>();
        if (!c.startedByTheCallInFlight) {
            ASSERT_TRUE(C()->CreateJobThread(id.c_str(), WorkUntilReleased, &release)) << c.what;
        }
        C()->setRefreshPending();
        auto rebuild = std::async(std::launch::async, [] { VyxCIMDataContainer::GetContainer(true); });
        while (!QarnModelGate::Get().ExclusiveWaiting()) std::this_thread::yield();
        if (c.startedByTheCallInFlight) {
            ASSERT_TRUE(C()->CreateJobThread(id.c_str(), WorkUntilReleased, &release)) << c.what;
        }
        call.reset();
        if (c.doneSoon) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            release = true;
            C()->DeleteJobThread(id.c_str(), false);
        }
        EXPECT_EQ(rebuild.wait_for(std::chrono::seconds(20)), std::future_status::ready) << c.what << ": the rebuild waits for the worker";
        auto next = std::async(std::launch::async, [] {
            QarnModelReadHold hold;
            return FakeHost::refreshes.load();
        });
        EXPECT_EQ(next.wait_for(std::chrono::seconds(20)), std::future_status::ready) << c.what << ": a call waits behind the rebuild";
        EXPECT_EQ(next.get(), before + (c.doneSoon ? 1 : 0)) << c.what;
        if (!c.doneSoon) {
            release = true;
            rebuild.wait();
            C()->DeleteJobThread(id.c_str(), false);
            VyxCIMDataContainer::GetContainer(true);
            EXPECT_EQ(FakeHost::refreshes, before + 1) << c.what << ": the deferred rebuild, once the worker was done";
        }
    }
}

TEST_F(ContainerTest, DataObjectLockGrantMatrix) {
    ASSERT_NE(VyxCIMDataContainer::GetContainer(true), nullptr);
    struct Case {
        const char* held;
        const char* asked;
        bool granted;
    } cases[] = {
        {"a", "b", true}, {"a", "a", false}, {"a", "", false},
        {"", "a", false}, {"", "", false},   {"", "ALL", false},
    };
    for (const Case& c : cases) {
        std::uint64_t held = C()->LockDataObj(c.held, 0);
        ASSERT_NE(held, 0u);
        std::uint64_t asked = C()->LockDataObj(c.asked, 0);
        EXPECT_EQ(asked != 0, c.granted) << "held '" << c.held << "' asked '" << c.asked << "'";
        if (asked) {
            EXPECT_TRUE(C()->ReleaseDataObj(c.asked, asked));
        }
        EXPECT_FALSE(C()->ReleaseDataObj(c.held, held + 1));  // wrong token: kept
        EXPECT_TRUE(C()->ReleaseDataObj(c.held, held));
        EXPECT_EQ(C()->GetImp()->GetDataLockCount(), 0u);
    }
    // After 'a' is released, the whole store can be locked.
    std::uint64_t a = C()->LockDataObj("a", 0);
    C()->ReleaseDataObj("a", a);
    EXPECT_NE(C()->LockDataObj("", 0), 0u);
}

TEST_F(ContainerTest, RefusedLocksRetryEveryHundredMilliseconds) {
    ASSERT_NE(VyxCIMDataContainer::GetContainer(true), nullptr);
    const std::uint64_t held = C()->LockDataObj("port", 0);
    struct Case {
        unsigned retries;
        unsigned sleeps;
    } cases[] = {{0, 1}, {2, 3}, {100, 101}};
    for (const Case& c : cases) {
        testenv::gSleeps = 0;
        const std::uint64_t start = testenv::gNow;
        EXPECT_EQ(C()->LockDataObj("port", c.retries), 0u);
        EXPECT_EQ(testenv::gSleeps, c.sleeps) << c.retries;
        EXPECT_EQ(testenv::gNow - start, c.sleeps * 100000ull) << c.retries;
    }
    // A holder that lets go during the wait lets the next try succeed.
    static std::uint64_t sHeld;
    sHeld = held;
    QarnSetSleepHook([](unsigned) { VyxCIMDataContainer::GetContainer(false)->ReleaseDataObj("port", sHeld); });
    {
        VyxAutoDataObjLock lock("port", 1);
        EXPECT_TRUE(lock.IsSuccessful());
        EXPECT_EQ(C()->GetImp()->GetDataLockCount(), 1u);
    }
    EXPECT_EQ(C()->GetImp()->GetDataLockCount(), 0u);  // released by its destructor
    VyxCIMDataContainer::DestroyContainer();
    VyxAutoDataObjLock none("port", 0);  // no container: no lock
    EXPECT_FALSE(none.IsSuccessful());
}

TEST_F(ContainerTest, JobThreadTable) {
    ASSERT_NE(VyxCIMDataContainer::GetContainer(true), nullptr);
    static std::atomic<int> runs;
    runs = 0;
    auto once = [](void*) -> void* {
        ++runs;
        return nullptr;
    };
    EXPECT_TRUE(C()->CreateJobThread("j", once, nullptr));
    EXPECT_FALSE(C()->CreateJobThread("j", once, nullptr));
    EXPECT_TRUE(C()->DeleteJobThread("j", false));
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(C()->DeleteJobThread("j", false));

    // A worker that ends at once still finds its own entry.
    static std::atomic<int> selfRemoved;
    selfRemoved = -1;
    auto self = [](void*) -> void* {
        selfRemoved = VyxCIMDataContainer::GetContainer(false)->DeleteJobThread("self", true) ? 1 : 0;
        return nullptr;
    };
    EXPECT_TRUE(C()->CreateJobThread("self", self, nullptr));
    while (selfRemoved < 0) std::this_thread::yield();
    EXPECT_EQ(selfRemoved, 1);

    // Destroying the container flags every unfinished job and waits for all workers.
    QarnString ids[2];
    VyxCIMConcreteJob* jobs[2];
    for (int i = 0; i < 2; ++i) {
        VyxCIMClassInstance* inst =
            VyxCIMConcreteJob::CreateConcreteJob("Diag", "CIM_DiagnosticTest", nullptr, nullptr, JT_Diagnostic, ids[i]);
        inst->Release();
        jobs[i] = dynamic_cast<VyxCIMConcreteJob*>(inst);
        jobs[i]->SetJobState(JS_Running, ES_NoError);
    }
    static std::atomic<int> stopped;
    stopped = 0;
    auto diag = [](void* job) -> void* {
        while (!static_cast<VyxCIMConcreteJob*>(job)->IsTerminateRequested()) std::this_thread::yield();
        ++stopped;
        return nullptr;
    };
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(C()->CreateJobThread(ids[i].c_str(), diag, jobs[i]));
    VyxCIMDataContainer::DestroyContainer();
    EXPECT_EQ(stopped, 2);
    VyxCIMDataContainer::DestroyContainer();  // without a container: nothing
}

TEST_F(ContainerTest, FactoriesAndCleanupsCountUsersOfTheModule) {
    CMPIInstanceMI* a = CIM_ConcreteJobProvider_Create_InstanceMI(B(), nullptr, nullptr);
    CMPIMethodMI* m = CIM_ConcreteJobProvider_Create_MethodMI(B(), nullptr, nullptr);
    CMPIAssociationMI* s = CIM_OwningJobElementProvider_Create_AssociationMI(B(), nullptr, nullptr);
    EXPECT_EQ(g_uCount, 3u);
    EXPECT_STREQ(a->ft->miName, "instanceCIM_ConcreteJobProvider");
    EXPECT_STREQ(m->ft->miName, "methodCIM_ConcreteJobProvider");
    EXPECT_STREQ(s->ft->miName, "associationCIM_OwningJobElementProvider");
    EXPECT_TRUE(VyxCmpiProviderUtil::mBrokerStack.empty());
    EXPECT_EQ(a->ft->cleanup(a, nullptr, 0).rc, CMPI_RC_OK);
    EXPECT_EQ(m->ft->cleanup(m, nullptr, 0).rc, CMPI_RC_OK);
    EXPECT_NE(C(), nullptr);
    EXPECT_NE(gpModuleObject, nullptr);
    EXPECT_EQ(s->ft->cleanup(s, nullptr, 1).rc, CMPI_RC_OK);
    EXPECT_EQ(gpModuleObject, nullptr);
    EXPECT_EQ(C(), nullptr);  // the third cleanup destroyed the container
    CMPIInstanceMI* again = CIM_ConcreteJobProvider_Create_InstanceMI(B(), nullptr, nullptr);
    EXPECT_NE(C(), nullptr);
    again->ft->cleanup(again, nullptr, 0);
}

TEST_F(ContainerTest, WithoutAHostEveryOperationAnswersAccessDenied) {
    FakeHost::available = false;
    CMPIInstanceMI* mi = CIM_ComputerSystemProvider_Create_InstanceMI(B(), nullptr, nullptr);
    EXPECT_EQ(g_uCount, 1u);  // the use counts although there is no container
    EXPECT_STREQ(mi->ft->miName, "instanceCIM_ComputerSystemProvider");
    cmpibroker::ResultSink sink;
    EXPECT_EQ(mi->ft->enumerateInstances(mi, Ctx(), sink.cmpi(), Path("CIM_ComputerSystem"), nullptr).rc,
              CMPI_RC_ERR_ACCESS_DENIED);
    EXPECT_FALSE(sink.done());
    FakeHost::available = true;  // the next operation builds the container
    cmpibroker::ResultSink names;
    EXPECT_EQ(mi->ft->enumerateInstanceNames(mi, Ctx(), names.cmpi(), Path("CIM_ComputerSystem")).rc, CMPI_RC_OK);
    EXPECT_TRUE(names.done());
    EXPECT_TRUE(names.items().empty());  // its subsystem is not built: an empty collection
    EXPECT_TRUE(VyxCmpiProviderUtil::mBrokerStack.empty());
    mi->ft->cleanup(mi, nullptr, 0);

    // An exception while the hook builds the container leaves the broker stack as it was.
    FakeHost::throwOnAcquire = true;
    CMPIInstanceMI* failing = CIM_ComputerSystemProvider_Create_InstanceMI(B(), nullptr, nullptr);
    EXPECT_NE(failing, nullptr);
    EXPECT_TRUE(VyxCmpiProviderUtil::mBrokerStack.empty());
    EXPECT_EQ(gpModuleObject, nullptr);
    FakeHost::throwOnAcquire = false;
}

}  // namespace
