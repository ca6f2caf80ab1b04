// The job facility through the CMPI entry points and the in-process broker, with a test clock:
// creation, state and time rules, expiry, reading back after a restart, RequestStateChange, and a
// call's writes of the job it starts below the calls.
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "provider/core/tests/cmpi_helpers.h"
#include "provider/core/below_calls.h"
#include "provider/core/concrete_job.h"
#include "provider/core/dropped_files.h"
#include "provider/core/job_associations.h"
#include "provider/core/provider_module.h"
#include "provider/core/tests/test_env.h"
#include "provider/model/storage/storage_tool.h"

extern "C" {
CMPIInstanceMI* CIM_ConcreteJobProvider_Create_InstanceMI(const CMPIBroker*, const CMPIContext*, CMPIStatus*);
CMPIMethodMI* CIM_ConcreteJobProvider_Create_MethodMI(const CMPIBroker*, const CMPIContext*, CMPIStatus*);
}

namespace {

using namespace cmpitest;
using testenv::gNow;

// The job MIs as a CIM server holds them: obtained at the start, cleaned up at the end.
struct JobMIs {
    CMPIInstanceMI* inst = CIM_ConcreteJobProvider_Create_InstanceMI(B(), nullptr, nullptr);
    CMPIMethodMI* method = CIM_ConcreteJobProvider_Create_MethodMI(B(), nullptr, nullptr);
    ~JobMIs() {
        method->ft->cleanup(method, nullptr, 0);
        inst->ft->cleanup(inst, nullptr, 0);
    }
};

class JobTest : public testenv::CoreTest {
protected:
    // Creates a job and returns it with the caller's reference given back.
    VyxCIMConcreteJob* NewJob(JobType type, const char* owner = "APIService", const char* ownerClass = "QARN_APIService",
                              const char* affectedClass = nullptr, const char* affectedId = nullptr) {
        QarnString id;
        VyxCIMClassInstance* inst =
            VyxCIMConcreteJob::CreateConcreteJob(owner, ownerClass, affectedClass, affectedId, type, id);
        inst->Release();
        return dynamic_cast<VyxCIMConcreteJob*>(inst);
    }
    VyxCIMClassInstances* Jobs() { return VyxCIMDataContainer::GetContainer(true)->GetInstanceProvider("CIM_ConcreteJob"); }
    // The provider's remover takes the files a sweep dropped, no call needed (dropped_files.h).
    static void RemoverTakesDroppedFiles() {
        EXPECT_TRUE(dropped_files::WaitUntilNonePending(std::chrono::seconds(120)));
    }

    // The job as a client reads it through EnumInstances.
    CMPIInstance* ReadJob(JobMIs& mis) {
        sinks_.push_back(std::make_unique<cmpibroker::ResultSink>());
        cmpibroker::ResultSink& sink = *sinks_.back();
        CMPIStatus st = mis.inst->ft->enumerateInstances(mis.inst, Ctx(), sink.cmpi(), Path("CIM_ConcreteJob"), nullptr);
        EXPECT_EQ(st.rc, CMPI_RC_OK);
        EXPECT_TRUE(sink.done());
        if (sink.items().size() != 1) {
            ADD_FAILURE() << "jobs: " << sink.items().size();
            return nullptr;
        }
        return sink.items()[0].data().value.inst;
    }

    // Invokes RequestStateChange on the job; answers the CMPI status and the return value.
    std::pair<CMPIrc, std::uint32_t> Request(JobMIs& mis, const char* jobId, const char* method,
                                             const std::vector<std::pair<const char*, CMPIData>>& args,
                                             const char* principal = "root") {
        CMPIArgs* in = B()->eft->newArgs(B(), nullptr);
        for (auto& [name, d] : args) in->ft->addArg(in, name, &d.value, d.type);
        CMPIArgs* out = B()->eft->newArgs(B(), nullptr);
        cmpibroker::ResultSink sink;
        CMPIStatus st = mis.method->ft->invokeMethod(mis.method, Ctx(principal), sink.cmpi(),
                                                     Path("CIM_ConcreteJob", {{"InstanceID", jobId}}), method, in, out);
        std::uint32_t ret = ~0u;
        for (auto& item : sink.items())
            if (item.data().type == CMPI_uint32) ret = item.data().value.uint32;
        return {st.rc, ret};
    }

    cmpibroker::CallScope scope_;
    std::vector<std::unique_ptr<cmpibroker::ResultSink>> sinks_;  // what a client read stays readable
};

CMPIData U16(std::uint16_t v) {
    CMPIData d{};
    d.type = CMPI_uint16;
    d.value.uint16 = v;
    return d;
}

TEST_F(JobTest, NewJobAsAClientSeesIt) {
    gNow = 1000000000005ull;  // 1,000,000 s and 5 us
    JobMIs mis;
    VyxCIMConcreteJob* job = NewJob(JT_ServiceAPI);
    EXPECT_STREQ(job->GetKeyString(), "QARN:ConcreteJob_APIService_000F4240-00000005");
    CMPIInstance* ci = ReadJob(mis);
    ASSERT_NE(ci, nullptr);
    EXPECT_EQ(Text(Get(ci, "InstanceID")), "QARN:ConcreteJob_APIService_000F4240-00000005");
    EXPECT_EQ(Text(Get(ci, "Name")), "ConcreteJob for APIService");
    EXPECT_EQ(Text(Get(ci, "ElementName")), "ConcreteJob for APIService");
    EXPECT_EQ(Text(Get(ci, "Caption")), "Concrete Job");
    EXPECT_EQ(Get(ci, "JobState").value.uint16, 2);
    EXPECT_EQ(Get(ci, "PercentComplete").value.uint16, 0);
    EXPECT_EQ(Get(ci, "ErrorCode").value.uint16, 0);
    EXPECT_EQ(Text(Get(ci, "ErrorDescription")), "No error.");
    EXPECT_EQ(Text(Get(ci, "JobStatus")), "");
    EXPECT_EQ(Get(ci, "DeleteOnCompletion").value.boolean, 0);
    EXPECT_EQ(Time(Get(ci, "TimeBeforeRemoval")), std::make_pair(300000000ull, true));
    for (const char* zero : {"StartTime", "TimeSubmitted", "ElapsedTime"})
        EXPECT_EQ(Time(Get(ci, zero)), std::make_pair(0ull, true)) << zero;
}

TEST_F(JobTest, StateChangesSetTimesProgressAndErrors) {
    struct Step {
        JobState state;
        std::uint64_t advance;  // microseconds before the step
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
        std::uint64_t startOffset;    // StartTime minus creation time
        std::uint64_t elapsed;
    } cases[] = {
        {"2-3-4-7: elapsed from Starting", {{JS_Starting, 10}, {JS_Running, 20}, {JS_Completed, 30}}, 10, 50},
        {"2-4-7: start becomes the end", {{JS_Running, 10}, {JS_Completed, 30}}, 40, 0},
        {"3 twice: second start counts", {{JS_Starting, 10}, {JS_Starting, 10}, {JS_Exception, 5}}, 20, 5},
    };
    JobMIs mis;
    for (const Case& c : cases) {
        const std::uint64_t created = gNow;
        VyxCIMConcreteJob* job = NewJob(JT_Diagnostic);
        for (const Step& s : c.steps) {
            gNow += s.advance;
            job->SetJobState(s.state, ES_NoError);
        }
        EXPECT_EQ(job->GetStartTime(), created + c.startOffset) << c.what;
        EXPECT_EQ(job->GetElapsedTime(), c.elapsed) << c.what;
        Jobs()->DeleteInstance(job->GetKeyString());
    }

    VyxCIMConcreteJob* job = NewJob(JT_Diagnostic);
    job->SetJobProgress(40);
    job->SetJobProgress(101);
    gNow += 7;
    job->SetJobState(JS_Starting, ES_NoError);
    gNow += 5;
    job->SetJobState(JS_Running, ES_DeviceBusy);  // not an end state: code and text stay
    EXPECT_EQ(job->GetElapsedTime(), 5u);          // a running job counts from its start
    CMPIInstance* ci = ReadJob(mis);
    EXPECT_EQ(Get(ci, "PercentComplete").value.uint16, 40);
    EXPECT_EQ(Get(ci, "ErrorCode").value.uint16, 0);
    job->SetJobState(JS_Completed, ES_RebootRequired);
    ci = ReadJob(mis);
    EXPECT_EQ(Get(ci, "PercentComplete").value.uint16, 100);
    EXPECT_EQ(Get(ci, "ErrorCode").value.uint16, 16);
    EXPECT_EQ(Text(Get(ci, "ErrorDescription")), "Reboot Required.");
    EXPECT_EQ(Get(ci, "JobState").value.uint16, 7);
}

TEST_F(JobTest, FinishedJobsExpireFiveMinutesAfterTheirEnd) {
    JobMIs mis;
    VyxCIMConcreteJob* running = NewJob(JT_Diagnostic, "DiagA", "CIM_DiagnosticTest");
    running->SetJobState(JS_Running, ES_NoError);
    VyxCIMConcreteJob* job = NewJob(JT_ServiceAPI);
    QarnString path;
    job->GetClassInstanceFilePath(path);
    job->SetJobState(JS_Running, ES_NoError);
    gNow += 1000;
    job->SetJobState(JS_Completed, ES_NoError);
    job->Serialize();
    const std::uint64_t end = gNow;

    gNow = end + 300000000;
    EXPECT_FALSE(job->IsExpired());
    gNow = end + 300000001;
    EXPECT_TRUE(job->IsExpired());
    EXPECT_FALSE(running->IsExpired());

    // The next enumeration drops the job, its file and (at theirs) its association.
    Jobs()->SetPendingEnum();
    EXPECT_EQ(Jobs()->GetCount(), 1);
    RemoverTakesDroppedFiles();
    EXPECT_FALSE(std::filesystem::exists(Store() / path.c_str()));
    auto* owning = VyxCIMDataContainer::GetContainer(false)->GetInstanceProvider("CIM_OwningJobElement");
    owning->SetPendingEnum();
    EXPECT_EQ(VyxCIMDataContainer::GetContainer(false)->GetInstanceProvider("CIM_OwningJobElement")->GetCount(), 1);
}

// Self tests that ended, then nothing: no call, no write. Each finished job, its associations and
// their files leave at its time before removal by the provider's own sweep, and a listing after a
// job's time and before the sweep shows neither the job nor its associations.
TEST_F(JobTest, FinishedJobsAndTheirAssociationsGoAtTheirTimeWithNoCall) {
    JobMIs mis;
    auto finished = [&] {
        VyxCIMConcreteJob* job =
            NewJob(JT_Diagnostic, "QARN:TestEEPROM", "CIM_DiagnosticTest", "QARN_NetworkController", "3:0:0:vyx2nd");
        job->SetJobState(JS_Starting, ES_NoError);
        job->SetJobState(JS_Running, ES_NoError);
        gNow += 1000;
        job->SetJobState(JS_Completed, ES_NoError);
        job->Serialize();
    };
    auto files = [&](const char* cls) {
        std::size_t n = 0;
        if (std::filesystem::exists(Store() / cls))
            for (const auto& e : std::filesystem::recursive_directory_iterator(Store() / cls)) n += e.is_regular_file();
        return n;
    };
    const char* const kClasses[] = {"CIM_ConcreteJob", "CIM_OwningJobElement", "CIM_AffectedJobElement"};
    constexpr std::size_t kEarly = 4, kLate = 3;
    for (std::size_t i = 0; i < kEarly; ++i) finished();
    const std::uint64_t earlyEnd = gNow;
    gNow += 60000000;
    for (std::size_t i = 0; i < kLate; ++i) finished();
    const std::uint64_t lateEnd = gNow;
    VyxCIMConcreteJob* running = NewJob(JT_Diagnostic, "QARN:TestEEPROM", "CIM_DiagnosticTest", "QARN_NetworkController", "3:0:0:vyx2nd");
    running->SetJobState(JS_Running, ES_NoError);
    running->Serialize();
    for (const char* cls : kClasses) ASSERT_EQ(files(cls), kEarly + kLate + 1) << cls;

    // The early jobs' time comes and no call follows: their files go all the same.
    gNow = earlyEnd + VyxCIMConcreteJob::kTimeBeforeRemoval + 1;
    dropped_files::ClockMoved();
    ASSERT_TRUE(dropped_files::WaitUntilSweptAndRemoved(gNow, std::chrono::seconds(120)));
    for (const char* cls : kClasses) EXPECT_EQ(files(cls), kLate + 1) << cls;

    // The late jobs' time comes: the next listing, before any sweep, shows only the running job.
    gNow = lateEnd + VyxCIMConcreteJob::kTimeBeforeRemoval + 1;
    cmpibroker::ResultSink names;
    ASSERT_EQ(mis.inst->ft->enumerateInstanceNames(mis.inst, Ctx(), names.cmpi(), Path("CIM_ConcreteJob")).rc, CMPI_RC_OK);
    EXPECT_EQ(names.items().size(), 1u);
    auto* c = VyxCIMDataContainer::GetContainer(false);
    for (const char* assoc : {"CIM_OwningJobElement", "CIM_AffectedJobElement"})
        EXPECT_EQ(c->GetInstanceProvider(assoc)->GetCount(), 1) << assoc;
    RemoverTakesDroppedFiles();
    for (const char* cls : kClasses) EXPECT_EQ(files(cls), 1u) << cls;
}

// A job that leaves takes exactly its own associations, found by its key: the use of an
// association collection after one of many finished jobs expired looks at no other job (each
// look at a job's end reads the clock), and leaves every other association in place.
std::atomic<unsigned> gClockReads{0};
std::uint64_t CountedClock() {
    ++gClockReads;
    return gNow.load();
}

TEST_F(JobTest, AnExpiredJobTakesItsOwnAssociationsFoundByItsKey) {
    JobMIs mis;
    constexpr int kJobs = 40;
    std::vector<std::string> ids;
    for (int i = 0; i < kJobs; ++i) {
        VyxCIMConcreteJob* job =
            NewJob(JT_Diagnostic, "QARN:TestEEPROM", "CIM_DiagnosticTest", "QARN_NetworkController", "3:0:0:vyx2nd");
        ids.push_back(job->GetKeyString());
        job->SetJobState(JS_Running, ES_NoError);
        job->SetJobState(JS_Completed, ES_NoError);
        job->Serialize();
        if (i == 0) gNow += 60000000;  // the first ends a minute before the others
    }
    const char* const kAssociations[] = {"CIM_OwningJobElement", "CIM_AffectedJobElement"};
    // The jobs of an association collection's instances, after a use of it.
    auto jobsOf = [&](const char* cls) {
        std::multiset<std::string> jobs;
        for (VyxCIMClassInstance* inst : VyxCIMDataContainer::GetContainer(true)->GetInstanceProvider(cls)->HeldInstances()) {
            jobs.insert(static_cast<VyxCIMJobAssociation*>(inst)->JobId().c_str());
            inst->Release();
        }
        return jobs;
    };
    for (const char* cls : kAssociations) ASSERT_EQ(jobsOf(cls).size(), static_cast<std::size_t>(kJobs)) << cls;
    // Past the first job's time only: the job collection's use drops it.
    gNow += VyxCIMConcreteJob::kTimeBeforeRemoval - 30000000;
    ASSERT_EQ(Jobs()->GetCount(), kJobs - 1);
    const std::multiset<std::string> kept(ids.begin() + 1, ids.end());
    QarnTimer::SetTimeStampHook(CountedClock);
    for (const char* cls : kAssociations) {
        gClockReads = 0;
        EXPECT_EQ(jobsOf(cls), kept) << cls;
        EXPECT_LT(gClockReads.load(), static_cast<unsigned>(kJobs / 4)) << cls << ": the other jobs were looked at";
    }
    QarnTimer::SetTimeStampHook(testenv::Clock);
}

// A worker still holds a finished job when it expires: the next enumeration drops the job and its
// file without waiting for the worker (which may need the collection first), and what the worker
// writes of it afterwards brings no file back; the job ends at the worker's release.
TEST_F(JobTest, AHeldJobThatExpiresLeavesAtOnceAndItsHolderWritesNothing) {
    JobMIs mis;
    VyxCIMConcreteJob* job = NewJob(JT_ServiceAPI);
    job->SetJobState(JS_Running, ES_NoError);
    job->SetJobState(JS_Completed, ES_NoError);
    static VyxCIMClassInstance* holder;
    holder = Jobs()->GetInstance(job->GetKeyString());
    QarnString path;
    job->GetClassInstanceFilePath(path);
    ASSERT_EQ(job->Serialize(), 0);
    ASSERT_TRUE(std::filesystem::exists(Store() / path.c_str()));
    static std::atomic<bool> waited;
    waited = false;
    // A collection that waits for the holder gets its reference back, so that the test ends.
    QarnSetSleepHook([](unsigned ms) {
        testenv::Sleep(ms);
        if (!waited.exchange(true)) holder->Release();
    });
    gNow += 300000001;
    Jobs()->SetPendingEnum();
    EXPECT_EQ(Jobs()->GetCount(), 0);
    EXPECT_FALSE(waited) << "the enumeration waited for the job's holder";
    RemoverTakesDroppedFiles();
    EXPECT_FALSE(std::filesystem::exists(Store() / path.c_str()));
    if (!waited) {
        job->SetJobStatus("written after it left");
        EXPECT_EQ(job->Serialize(), 0);
        EXPECT_FALSE(std::filesystem::exists(Store() / path.c_str())) << "a left job's file came back";
        EXPECT_FALSE(std::filesystem::exists(Store() / "CIM_ConcreteJob.bin"));
        holder->Release();
    }
}

TEST_F(JobTest, UnfinishedJobReadsBackAsTerminatedAfterARestart) {
    std::string id;
    {
        JobMIs mis;
        VyxCIMConcreteJob* job = NewJob(JT_Diagnostic, "DiagA", "CIM_DiagnosticTest");
        id = job->GetKeyString();
        job->SetJobState(JS_Starting, ES_NoError);
        job->SetJobState(JS_Running, ES_NoError);
        job->Serialize();
    }  // the last cleanup destroys the container: the provider went away
    ASSERT_EQ(gpModuleObject, nullptr);
    gNow += 2000;
    JobMIs mis;
    CMPIInstance* ci = ReadJob(mis);
    ASSERT_NE(ci, nullptr);
    EXPECT_EQ(Text(Get(ci, "InstanceID")), id);
    EXPECT_EQ(Get(ci, "JobState").value.uint16, 10);
    EXPECT_EQ(Get(ci, "ErrorCode").value.uint16, 57);
    EXPECT_EQ(Text(Get(ci, "ErrorDescription")), "");
    EXPECT_EQ(Text(Get(ci, "JobStatus")), "Job was terminated unexpectedly.");
    EXPECT_EQ(Time(Get(ci, "ElapsedTime")).first, 2000u);

    // The file was rewritten with the new state: a second restart reads state 10 as it is.
    VyxCIMDataContainer::DestroyContainer();
    gNow += 5;
    auto* job = dynamic_cast<VyxCIMConcreteJob*>(InstanceRef(Jobs()->GetInstance(id.c_str())).get());
    ASSERT_NE(job, nullptr);
    EXPECT_EQ(job->GetJobState(), JS_Exception);
    EXPECT_EQ(job->GetElapsedTime(), 2000u);
}

TEST_F(JobTest, GoldenFilesLoadUnderTheirOldNamesAndMoveToNewOnes) {
    // Old releases named files by dropping letters from the key; the key file lists those names.
    testenv::WriteFile(Store() / "CIM_ConcreteJob/Dig000F4240-00000000", testenv::Golden("job_running.bin"));
    testenv::WriteFile(Store() / "CIM_ConcreteJob/PISevice000F4240-00000000", testenv::Golden("job_completed.bin"));
    QarnString keys;
    VyxCIMPersistenceObj::WriteProperty(&keys, QarnString("CIM_ConcreteJob/Dig000F4240-00000000"));
    VyxCIMPersistenceObj::WriteProperty(&keys, QarnString("CIM_ConcreteJob/PISevice000F4240-00000000"));
    VyxCIMPersistenceObj::WriteToKeyFile(keys, "CIM_ConcreteJob.bin");
    gNow = 1000010000000ull + 300000000 + 1;  // the completed job ended just over 5 minutes ago

    JobMIs mis;
    ASSERT_EQ(Jobs()->GetCount(), 1);
    InstanceRef inst(Jobs()->GetInstance(std::uint16_t{0}));
    auto* job = dynamic_cast<VyxCIMConcreteJob*>(inst.get());
    EXPECT_STREQ(job->GetKeyString(), "QARN:ConcreteJob_Diag_000F4240-00000000");
    EXPECT_EQ(job->GetJobState(), JS_Exception);
    // The expired job's file goes by the provider's remover, after the load that dropped it.
    RemoverTakesDroppedFiles();
    EXPECT_FALSE(std::filesystem::exists(Store() / "CIM_ConcreteJob/PISevice000F4240-00000000"));
    EXPECT_FALSE(std::filesystem::exists(Store() / "CIM_ConcreteJob/Dig000F4240-00000000"));
    QarnString path;
    job->GetClassInstanceFilePath(path);
    EXPECT_TRUE(std::filesystem::exists(Store() / path.c_str()));
    QarnString listed;
    ASSERT_TRUE(VyxCIMPersistenceObj::GetFileBuffer(QarnString("CIM_ConcreteJob.bin"), listed));
    std::uint32_t at = 0;
    QarnString item;
    ASSERT_TRUE(VyxCIMPersistenceObj::GetBufferNextItem(&listed, at, item));
    EXPECT_EQ(item, path);
}

TEST_F(JobTest, JobsCreatedInTheSameMicrosecondStayApart) {
    JobMIs mis;
    VyxCIMConcreteJob* a = NewJob(JT_Diagnostic, "Diag", "CIM_DiagnosticTest");
    VyxCIMConcreteJob* b = NewJob(JT_Diagnostic, "Diag", "CIM_DiagnosticTest");  // clock did not move
    EXPECT_STRNE(a->GetKeyString(), b->GetKeyString());
    EXPECT_EQ(Jobs()->GetCount(), 2);
    auto* c = VyxCIMDataContainer::GetContainer(false);
    auto idle = [](void*) -> void* { return nullptr; };
    EXPECT_TRUE(c->CreateJobThread(a->GetKeyString(), idle, nullptr));
    EXPECT_TRUE(c->CreateJobThread(b->GetKeyString(), idle, nullptr));
    c->DeleteAllJobThreads();
    // Both survive a restart.
    VyxCIMDataContainer::DestroyContainer();
    EXPECT_EQ(Jobs()->GetCount(), 2);
}

// A diagnostic worker: runs until asked to stop, then records Terminated, which needs the
// job's own lock.
struct DiagRun {
    std::string id;
    std::atomic<bool> started{false};
    std::atomic<bool> ended{false};
};

void* DiagWorker(void* arg) {
    auto* run = static_cast<DiagRun*>(arg);
    VyxCIMClassInstances* jobs = VyxCIMDataContainer::GetContainer(false)->GetInstanceProvider("CIM_ConcreteJob");
    InstanceRef inst(jobs->GetInstance(run->id.c_str()));
    auto* job = dynamic_cast<VyxCIMConcreteJob*>(inst.get());
    job->SetJobState(JS_Starting, ES_NoError);
    job->SetJobState(JS_Running, ES_NoError);
    job->Serialize();
    run->started = true;
    while (!job->IsTerminateRequested()) std::this_thread::yield();
    job->SetJobState(JS_Terminated, ES_NoError);
    job->Serialize();
    run->ended = true;
    return nullptr;
}

TEST_F(JobTest, RequestStateChangeAnswers) {
    JobMIs mis;
    VyxCIMConcreteJob* api = NewJob(JT_ServiceAPI);
    VyxCIMConcreteJob* finished = NewJob(JT_Diagnostic, "DiagF", "CIM_DiagnosticTest");
    finished->SetJobState(JS_Completed, ES_NoError);
    VyxCIMConcreteJob* idle = NewJob(JT_Diagnostic, "DiagI", "CIM_DiagnosticTest");
    idle->SetJobState(JS_Running, ES_NoError);  // running, but no worker registered

    CMPIData interval{};
    interval.type = CMPI_dateTime;
    interval.value.dateTime = B()->eft->newDateTimeFromBinary(B(), 1000000, 1, nullptr);
    CMPIData nullTimeout{};
    nullTimeout.type = CMPI_dateTime;
    nullTimeout.state = CMPI_nullValue;
    CMPIData wrongType{};
    wrongType.type = CMPI_uint32;
    wrongType.value.uint32 = 4;
    struct Case {
        const char* what;
        VyxCIMConcreteJob* job;
        const char* method;
        std::vector<std::pair<const char*, CMPIData>> args;
        CMPIrc rc;
        std::uint32_t ret;
    } cases[] = {
        {"no RequestedState", api, "RequestStateChange", {}, CMPI_RC_OK, 5},
        // Read as its declared uint16: a Terminate of a ServiceAPI job, which cannot be ended.
        {"RequestedState of another type", api, "RequestStateChange", {{"RequestedState", wrongType}}, CMPI_RC_OK, 2},
        {"TimeoutPeriod given", api, "RequestStateChange", {{"RequestedState", U16(4)}, {"TimeoutPeriod", interval}}, CMPI_RC_OK, 4098},
        {"not Terminate", api, "RequestStateChange", {{"RequestedState", U16(2)}}, CMPI_RC_OK, 4097},
        {"ServiceAPI job", api, "RequestStateChange", {{"RequestedState", U16(4)}, {"TimeoutPeriod", nullTimeout}}, CMPI_RC_OK, 2},
        {"finished diagnostic job", finished, "requeststatechange", {{"RequestedState", U16(4)}}, CMPI_RC_OK, 2},
        {"no worker registered", idle, "RequestStateChange", {{"RequestedState", U16(4)}}, CMPI_RC_OK, 2},
        {"other method", api, "KillJob", {{"RequestedState", U16(4)}}, CMPI_RC_ERR_METHOD_NOT_AVAILABLE, ~0u},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Request(mis, c.job->GetKeyString(), c.method, c.args), std::make_pair(c.rc, c.ret)) << c.what;
    }
    EXPECT_EQ(Request(mis, "QARN:ConcreteJob_none", "RequestStateChange", {{"RequestedState", U16(4)}}).first,
              CMPI_RC_ERR_NOT_FOUND);
}

TEST_F(JobTest, TerminatingARunningDiagnosticWaitsForItsWorker) {
    JobMIs mis;
    VyxCIMConcreteJob* job = NewJob(JT_Diagnostic, "DiagA", "CIM_DiagnosticTest", "QARN_PhysicalPort", "port0");
    DiagRun run;
    run.id = job->GetKeyString();
    auto* c = VyxCIMDataContainer::GetContainer(false);
    ASSERT_TRUE(c->CreateJobThread(run.id.c_str(), DiagWorker, &run));
    while (!run.started) std::this_thread::yield();
    // Only an administrator may stop a run: anyone else is refused before the flag is raised.
    EXPECT_EQ(Request(mis, run.id.c_str(), "RequestStateChange", {{"RequestedState", U16(4)}}, "nobody"),
              std::make_pair(CMPI_RC_ERR_ACCESS_DENIED, ~0u));
    EXPECT_FALSE(job->IsTerminateRequested());
    EXPECT_EQ(c->GetImp()->GetJobThreadCount(), 1u);
    // The worker needs the job's lock to record its end while the requester waits for it.
    EXPECT_EQ(Request(mis, run.id.c_str(), "RequestStateChange", {{"RequestedState", U16(4)}}),
              std::make_pair(CMPI_RC_OK, 0u));
    EXPECT_TRUE(run.ended);
    EXPECT_EQ(job->GetJobState(), JS_Terminated);
    EXPECT_EQ(c->GetImp()->GetJobThreadCount(), 0u);
    EXPECT_FALSE(c->DeleteJobThread(run.id.c_str(), true));
}

// A worker that has unregistered itself still holds its job until it returns, and may need the
// container meanwhile (its data-object lock's release, a lookup). A teardown at that moment does
// not wait for the reference: it ends, and the job ends at the worker's release.
struct LateWorker {
    std::string id;
    std::atomic<bool> unregistered{false};
    std::atomic<bool> tornDown{false};
    std::atomic<bool> reachedContainer{false};
    std::atomic<bool> returned{false};
};
std::atomic<unsigned> gTeardownPolls{0};

void* LateWorkerRun(void* arg) {
    auto* w = static_cast<LateWorker*>(arg);
    {
        VyxCIMClassInstances* jobs = VyxCIMDataContainer::GetContainer(false)->GetInstanceProvider("CIM_ConcreteJob");
        InstanceRef job(jobs->GetInstance(w->id.c_str()));
        VyxCIMDataContainer::GetContainer(false)->DeleteJobThread(w->id.c_str(), true);
        w->unregistered = true;
        while (!w->tornDown) std::this_thread::yield();
        VyxCIMDataContainer::GetContainer(false);
        w->reachedContainer = true;
    }
    w->returned = true;
    return nullptr;
}

TEST_F(JobTest, TeardownDoesNotWaitForAWorkerThatStillHoldsItsJob) {
    ASSERT_NE(Jobs(), nullptr);
    VyxCIMConcreteJob* job = NewJob(JT_ServiceAPI);
    LateWorker w;
    w.id = job->GetKeyString();
    gTeardownPolls = 0;
    // A teardown that polls for the reference is stuck: the worker goes on only after it.
    QarnSetSleepHook([](unsigned ms) {
        testenv::Sleep(ms);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (++gTeardownPolls > 30000) {
            std::fprintf(stderr, "teardown deadlocked with a worker that holds its job\n");
            std::_Exit(1);
        }
    });
    ASSERT_TRUE(VyxCIMDataContainer::GetContainer(false)->CreateJobThread(w.id.c_str(), LateWorkerRun, &w));
    while (!w.unregistered) std::this_thread::yield();
    VyxCIMDataContainer::DestroyContainer();
    w.tornDown = true;
    while (!w.returned) std::this_thread::yield();
    EXPECT_TRUE(w.reachedContainer);
    EXPECT_EQ(gTeardownPolls, 0u);
    EXPECT_EQ(VyxCIMDataContainer::GetContainer(false), nullptr);
}

// A worker that may run a program the host lacks, then ends its job failed with a refusal of its
// own: on its thread (a job's worker) or, for the control, on the test's.
struct FailingWorker {
    std::string id;
    bool runsMissingProgram = false;
    std::atomic<bool> ended{false};
};

void EndRefused(const std::string& id) {
    VyxCIMClassInstances* jobs = VyxCIMDataContainer::GetContainer(false)->GetInstanceProvider("CIM_ConcreteJob");
    InstanceRef inst(jobs->GetInstance(id.c_str()));
    auto* job = dynamic_cast<VyxCIMConcreteJob*>(inst.get());
    job->SetJobStatus("The device refused the change.");
    job->SetJobState(JS_Exception, 1u, "The device refused the change.");
    job->Serialize();
}

void* FailingWorkerRun(void* arg) {
    auto* w = static_cast<FailingWorker*>(arg);
    if (w->runsMissingProgram) hxmodel::RunTool({"qvu-program-this-host-lacks", "--version"});
    EndRefused(w->id);
    w->ended = true;
    return nullptr;
}

// A job whose worker met a program it could not start ends as that program missing (code 2056,
// the program named; a request's job with the document its synchronous answer carries), never as
// the refusal the worker made of it; a worker that started what it ran, or an end set outside the
// job's worker, keeps its own words.
TEST_F(JobTest, AFailedEndTellsTheProgramItsWorkerCouldNotStart) {
    JobMIs mis;
    const std::string missing = "qvu-program-this-host-lacks is missing on this host: the job could not run it.";
    const std::string refused = "The device refused the change.";
    const struct {
        const char* what;
        JobType type;
        bool onWorker, runsMissingProgram;
        std::uint16_t code;
        std::string description, status;
    } cases[] = {
        {"configuration job, program missing", JT_iSCSIConfig, true, true, 2056, missing, missing},
        {"request's job, program missing", JT_ServiceAPI, true, true, 2056, missing,
         "<XML_PROGRAM_MISSING><Program>qvu-program-this-host-lacks</Program></XML_PROGRAM_MISSING>"},
        {"configuration job, nothing missing", JT_iSCSIConfig, true, false, 1, refused, refused},
        {"ended outside its worker", JT_ServiceAPI, false, true, 1, refused, refused},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        VyxCIMConcreteJob* job = NewJob(c.type);
        FailingWorker w;
        w.id = job->GetKeyString();
        w.runsMissingProgram = c.runsMissingProgram;
        if (c.onWorker) {
            ASSERT_TRUE(VyxCIMDataContainer::GetContainer(false)->CreateJobThread(w.id.c_str(), FailingWorkerRun, &w));
            while (!w.ended) std::this_thread::yield();
            VyxCIMDataContainer::GetContainer(false)->DeleteAllJobThreads();
        } else {
            // The test's thread met the missing program before: no worker of the job did.
            hxmodel::RunTool({"qvu-program-this-host-lacks"});
            EndRefused(w.id);
            hxmodel::TakeMissingProgram();
        }
        CMPIInstance* ci = ReadJob(mis);
        EXPECT_EQ(Get(ci, "JobState").value.uint16, JS_Exception);
        EXPECT_EQ(Get(ci, "ErrorCode").value.uint16, c.code);
        EXPECT_EQ(Text(Get(ci, "ErrorDescription")), c.description);
        EXPECT_EQ(Text(Get(ci, "JobStatus")), c.status);
        Jobs()->DeleteInstance(w.id.c_str());
    }
}

TEST_F(JobTest, ClientsCanNeitherChangeNorDeleteJobs) {
    JobMIs mis;
    VyxCIMConcreteJob* job = NewJob(JT_ServiceAPI);
    CMPIObjectPath* op = Path("CIM_ConcreteJob", {{"InstanceID", job->GetKeyString()}});
    cmpibroker::ResultSink sink;
    EXPECT_EQ(mis.inst->ft->modifyInstance(mis.inst, Ctx(), sink.cmpi(), op, nullptr, nullptr).rc,
              CMPI_RC_ERR_NOT_SUPPORTED);
    EXPECT_EQ(mis.inst->ft->deleteInstance(mis.inst, Ctx(), sink.cmpi(), op).rc, CMPI_RC_ERR_NOT_SUPPORTED);
    CMPIInstance* ci = B()->eft->newInstance(B(), op, nullptr);
    EXPECT_EQ(mis.inst->ft->createInstance(mis.inst, Ctx(), sink.cmpi(), op, ci).rc, CMPI_RC_ERR_FAILED);
    EXPECT_EQ(mis.inst->ft->createInstance(mis.inst, Ctx("nobody"), sink.cmpi(), op, ci).rc,
              CMPI_RC_ERR_ACCESS_DENIED);
}

// A call's own writes for the job it starts run below the calls' priority on a thread of their own
// while the call's hold is let go, and on the call's own thread (at its priority, its hold kept)
// when that hold is nested in another's; either way what they throw reaches the call, whose hold
// is its own again after them.
TEST(BelowCalls, ACallsJobWritesRunBelowItOnAThreadOfTheirOwnAndThrowOnInIt) {
    const auto niceOf = [] { return getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid))); };
    const int callNice = niceOf();
    ASSERT_LT(callNice, below_calls::kNice);  // else the two cannot be told apart
    const struct {
        const char* what;
        int holds;  // the call's holds of the model gate: 1 its own, 2 nested
        bool throws;
    } cases[] = {
        {"the call's own hold", 1, false},
        {"a nested hold", 2, false},
        {"the call's own hold, the writes throwing", 1, true},
        {"a nested hold, the writes throwing", 2, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::unique_ptr<QarnModelReadHold>> holds;
        for (int i = 0; i < c.holds; ++i) holds.push_back(std::make_unique<QarnModelReadHold>());
        std::thread::id writer;
        int writerNice = 0;
        bool gateInWrites = true;
        const auto writes = [&] {
            writer = std::this_thread::get_id();
            writerNice = niceOf();
            gateInWrites = QarnModelGate::HeldByThisThread();
            if (c.throws) throw std::runtime_error("no room");
        };
        if (c.throws)
            EXPECT_THROW(below_calls::BelowCalls(writes), std::runtime_error);
        else
            below_calls::BelowCalls(writes);
        const bool own = c.holds == 1;
        EXPECT_EQ(writer != std::this_thread::get_id(), own);
        EXPECT_EQ(writerNice >= below_calls::kNice, own);
        EXPECT_EQ(gateInWrites, !own) << "the writes ran under the call's hold";
        EXPECT_EQ(niceOf(), callNice);
        EXPECT_TRUE(QarnModelGate::HeldByThisThread());
    }
    EXPECT_FALSE(QarnModelGate::HeldByThisThread());
}

}  // namespace
