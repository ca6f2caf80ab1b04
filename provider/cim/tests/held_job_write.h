#pragma once
// A long job's worker held inside a write of its job's file, through the seams the provider has:
// the job-thread starter marks the worker's thread (the worker still runs as the container's job
// thread), and the provider's clock, which the write that shows the job running reads for its
// elapsed time under the job's lock, waits there until the test lets it go. Meanwhile the test may
// ask for a rebuild of the model, which must not wait for that write. Every time stamp the worker
// takes while its job shows it running is noted with whether it held the model gate then, and with
// the worker's priority: the last is the one its end is dated by, taken in the write of the end.
#include <sys/time.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "provider/cim/storage/service_calls.h"
#include "provider/cim/tests/writer_priority.h"
#include "provider/core/concrete_job.h"
#include "provider/core/data_container.h"
#include "provider/core/support/QarnModelGate.h"
#include "provider/core/support/QarnTimer.h"

namespace heldjobwrite {

class HeldWrite {
public:
    HeldWrite() {
        Held() = this;
        storage::SetJobThreadStarterForTest(Start);
        QarnTimer::SetTimeStampHook(Clock);
    }
    ~HeldWrite() {
        Release();
        storage::SetJobThreadStarterForTest(nullptr);
        QarnTimer::SetTimeStampHook(nullptr);
        std::unique_lock<std::mutex> lock(mMutex);
        mChanged.wait(lock, [&] { return mRunning == 0; });  // no worker still reads this
        Held() = nullptr;
    }
    HeldWrite(const HeldWrite&) = delete;
    HeldWrite& operator=(const HeldWrite&) = delete;

    // Whether the worker reached its write within `most` (it is held there until Release).
    bool WaitHeld(std::chrono::seconds most) {
        std::unique_lock<std::mutex> lock(mMutex);
        return mChanged.wait_for(lock, most, [&] { return mReached; });
    }
    void Release() {
        std::lock_guard<std::mutex> lock(mMutex);
        mReleased = true;
        mChanged.notify_all();
    }
    // Whether the worker held the model gate while held in its write.
    bool GateHeldInWrite() {
        std::lock_guard<std::mutex> lock(mMutex);
        return mGateInWrite;
    }
    // Whether it held the gate at each time stamp taken while its job showed it running.
    std::vector<bool> GateAtRunningStamps() {
        std::lock_guard<std::mutex> lock(mMutex);
        return mGateAtStamps;
    }
    // The worker's nice value at each of those stamps.
    std::vector<int> NiceAtRunningStamps() {
        std::lock_guard<std::mutex> lock(mMutex);
        return mNiceAtStamps;
    }

private:
    struct Worker {
        Worker(void* (*r)(void*), void* q, VyxCIMClassInstance* j) : routine(r), request(q), job(j) {}
        void* (*routine)(void*);
        void* request;
        InstanceRef job;
    };
    static HeldWrite*& Held() {
        static HeldWrite* held = nullptr;
        return held;
    }
    static thread_local VyxCIMConcreteJob* tJob;
    static thread_local bool tInClock;

    static bool Start(const char* jobId, void* (*routine)(void*), void* request) {
        VyxCIMDataContainer* container = VyxCIMDataContainer::GetContainer(false);
        VyxCIMClassInstances* jobs = container ? container->GetInstanceProvider("CIM_ConcreteJob") : nullptr;
        auto worker = std::make_unique<Worker>(routine, request, jobs ? jobs->GetInstance(jobId) : nullptr);
        {
            std::lock_guard<std::mutex> lock(Held()->mMutex);
            ++Held()->mRunning;
        }
        if (!container || !container->CreateJobThread(jobId, Run, worker.get())) {
            Held()->Left();
            return false;
        }
        worker.release();  // the thread owns it now
        return true;
    }
    static void* Run(void* argument) {
        std::unique_ptr<Worker> worker(static_cast<Worker*>(argument));
        tJob = dynamic_cast<VyxCIMConcreteJob*>(worker->job.get());
        void* result = worker->routine(worker->request);
        tJob = nullptr;
        worker.reset();
        Held()->Left();
        return result;
    }
    void Left() {
        std::lock_guard<std::mutex> lock(mMutex);
        --mRunning;
        mChanged.notify_all();
    }

    static std::uint64_t Clock() {
        timeval now{};
        gettimeofday(&now, nullptr);
        if (tJob && !tInClock) {
            tInClock = true;  // the job's state is read through its own lock, which may take a stamp
            if (tJob->GetJobState() == JS_Running)
                Held()->Noted(QarnModelGate::HeldByThisThread(),
                              cimtest::ThisThreadsNice());
            tInClock = false;
        }
        return static_cast<std::uint64_t>(now.tv_sec) * 1000000u + static_cast<std::uint64_t>(now.tv_usec);
    }
    // The first stamp while running is the write that shows it: held there.
    void Noted(bool gateHeld, int nice) {
        std::unique_lock<std::mutex> lock(mMutex);
        mGateAtStamps.push_back(gateHeld);
        mNiceAtStamps.push_back(nice);
        if (mReached) return;
        mReached = true;
        mGateInWrite = gateHeld;
        mChanged.notify_all();
        mChanged.wait(lock, [&] { return mReleased; });
    }

    std::mutex mMutex;
    std::condition_variable mChanged;
    bool mReached = false, mReleased = false, mGateInWrite = false;
    std::vector<bool> mGateAtStamps;
    std::vector<int> mNiceAtStamps;
    unsigned mRunning = 0;
};

inline thread_local VyxCIMConcreteJob* HeldWrite::tJob = nullptr;
inline thread_local bool HeldWrite::tInClock = false;

}  // namespace heldjobwrite
