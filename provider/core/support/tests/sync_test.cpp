/*
 * Exercises mutexes, events, critical sections, multi-object waits, counters and thread objects
 * with real threads. A sleep hook replaces the pauses of the timed locks, so tests can count polls
 * and use them as a sign that a thread has begun to wait. Helper threads play the stranger,
 * because ownership is tied to the calling thread. Atomics and joins carry the results back to the
 * test thread.
 */
#include <gtest/gtest.h>

#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "provider/core/support/QarnCounter.h"
#include "provider/core/support/QarnSleep.h"
#include "provider/core/support/QarnSync.h"
#include "provider/core/support/QarnThread.h"

namespace {

// Sleeps are counted, and each thread chooses how it sleeps: a real pause or a mere yield.
std::atomic<unsigned> gSleeps{0};
// Both start at false and null in a new thread, so a thread that sets nothing yields and adds to
// gSleeps alone.
thread_local bool tRealPause = false;
thread_local std::atomic<unsigned>* tMySleeps = nullptr;

// Ignores the requested time. A timeout therefore counts polls in these tests, not elapsed
// milliseconds.
void CountingSleep(unsigned) {
    ++gSleeps;
    if (tMySleeps) ++*tMySleeps;
    if (tRealPause)
        usleep(2000);
    else
        sched_yield();
}

class SyncTest : public ::testing::Test {
protected:
    void SetUp() override {
        gSleeps = 0;
        QarnSetSleepHook(&CountingSleep);
    }
    void TearDown() override { QarnSetSleepHook(nullptr); }
};

// Runs f to its end in a fresh thread. The join comes before result is read, so a plain variable
// is enough; the result type must be default-constructible, and an f that blocks for good hangs
// the test.
template <typename F>
auto InOtherThread(F f) {
    decltype(f()) result{};
    std::thread([&] { result = f(); }).join();
    return result;
}

// Another thread takes the mutex with a timed lock and gives it back.
bool OtherThreadTakes(CMutex& m, unsigned polls) {
    return InOtherThread([&] {
        const bool got = m.Lock(polls);
        return got && m.Unlock();
    });
}

void WaitUntil(const std::atomic<unsigned>& value, unsigned atLeast) {
    while (value.load() < atLeast) std::this_thread::yield();
}

}  // namespace

TEST_F(SyncTest, MutexIsRecursiveAndOnlyTheOwnerUnlocks) {
    CMutex m;
    ASSERT_TRUE(m.Lock());
    ASSERT_TRUE(m.Lock());
    ASSERT_TRUE(m.Lock(10));  // the owner's timed lock is one more level, at once
    EXPECT_EQ(gSleeps, 0u);

    std::atomic<bool> waiterGotIt{false};
    std::thread waiter([&] {
        m.Lock();
        waiterGotIt = true;
        m.Unlock();
    });
    // Three levels are held. The loop undoes two, at level 3 and 2, and the mutex must stay taken
    // after both; the Unlock after the loop lets the waiter in.
    for (int level = 3; level > 1; --level) {
        EXPECT_FALSE(InOtherThread([&] { return m.Unlock(); }));  // a stranger changes nothing
        EXPECT_FALSE(InOtherThread([&] { return m.Lock(0); }));
        EXPECT_TRUE(m.Unlock());
        EXPECT_TRUE(m.IsLocked());
    }
    EXPECT_FALSE(InOtherThread([&] { return m.Lock(0); }));
    EXPECT_FALSE(waiterGotIt);
    EXPECT_TRUE(m.Unlock());
    waiter.join();
    EXPECT_TRUE(waiterGotIt);
    EXPECT_FALSE(m.IsLocked());
    EXPECT_FALSE(m.Unlock());
}

TEST_F(SyncTest, TimedLockPollsOnceAMillisecond) {
    CMutex m;
    m.Lock();
    for (unsigned polls : {0u, 1u, 50u}) {
        gSleeps = 0;
        // The first try costs no sleep, so a limit of 0 is a plain attempt and a limit of 50
        // sleeps exactly 50 times before giving up.
        EXPECT_FALSE(InOtherThread([&] { return m.Lock(polls); }));
        EXPECT_EQ(gSleeps, polls);
    }
    m.Unlock();
    EXPECT_TRUE(OtherThreadTakes(m, 0));
}

TEST_F(SyncTest, TimedWaitersAreServedFirstInFirstOut) {
    CMutex m;
    m.Lock();
    std::mutex orderGuard;
    std::string order;
    std::atomic<unsigned> sleepsA{0}, sleepsB{0};
    auto waiter = [&](char name, bool slow, std::atomic<unsigned>* sleeps) {
        tRealPause = slow;
        tMySleeps = sleeps;
        ASSERT_TRUE(m.Lock(1000000));
        {
            std::lock_guard<std::mutex> g(orderGuard);
            order += name;
        }
        m.Unlock();
    };
    // A sleeps for real between polls, B only yields: were B allowed to try, it would win.
    std::thread a(waiter, 'A', true, &sleepsA);
    // A's first counted sleep shows that its first try failed and that it is waiting. Starting B
    // before this point would leave the order to chance.
    WaitUntil(sleepsA, 1);
    std::thread b(waiter, 'B', false, &sleepsB);
    WaitUntil(sleepsB, 1);
    m.Unlock();
    a.join();
    b.join();
    EXPECT_EQ(order, "AB");
}

TEST_F(SyncTest, AWaiterThatGivesUpLeavesTheQueue) {
    CMutex m;
    m.Lock();
    EXPECT_FALSE(InOtherThread([&] { return m.Lock(3); }));
    m.Unlock();
    EXPECT_TRUE(OtherThreadTakes(m, 5));  // a stale entry would keep it off the head
}

TEST_F(SyncTest, CriticalSectionIgnoresTheTimeout) {
    CCriticalSection cs;
    cs.Lock();
    std::atomic<bool> got{false};
    std::thread t([&] {
        got = cs.Lock(0);  // waits without limit despite the 0
        cs.Unlock();
    });
    EXPECT_FALSE(InOtherThread([&] { return cs.Unlock(); }));
    cs.Unlock();
    t.join();
    EXPECT_TRUE(got);
    EXPECT_EQ(gSleeps, 0u);
}

TEST_F(SyncTest, CountersAreExactUnderContention) {
    QarnCounter shared(0);
    std::vector<QarnCounter> own(4);
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&, i] {
            // The shared counter rises by two and falls by one per round, so 4 threads times 1000
            // rounds leave 4000.
            for (int n = 0; n < 1000; ++n) {
                own[i].Increment();
                shared.Increment();
                shared.Increment();
                shared.Decrement();
            }
        });
    }
    for (auto& t : threads) t.join();
    for (auto& c : own) EXPECT_EQ(c.GetCount(), 1000u);
    EXPECT_EQ(shared.GetCount(), 4000u);

    QarnCounter one(1);
    EXPECT_EQ(one.Decrement(), 0u);
    // The count is unsigned and wraps below zero; the next Increment brings it back to 0.
    EXPECT_EQ(one.Decrement(), 0xFFFFFFFFu);
    EXPECT_EQ(one.Increment(), 0u);
}

namespace {

std::atomic<void*> gSeen{nullptr};
std::atomic<bool> gRelease{false};

void* StoreArgument(void* arg) {
    gSeen = arg;
    return nullptr;
}

void* WaitForRelease(void*) {
    while (!gRelease) std::this_thread::yield();
    // Tells the test that the wait is over. The routine touches globals alone, because by now the
    // thread object that started it is gone.
    gSeen = &gRelease;
    return nullptr;
}

}  // namespace

TEST(QarnThreadTest, DestructorJoinsAndDetachWorksOnce) {
    int parameter = 0;
    {
        QarnThread t(&StoreArgument, &parameter);
        EXPECT_TRUE(t.HasThread());
    }
    EXPECT_EQ(gSeen.load(), &parameter);  // the destructor waited for the routine

    void* self = nullptr;
    {
        QarnThread t(&StoreArgument, nullptr);
        self = &t;
    }
    EXPECT_EQ(gSeen.load(), self);  // no parameter: the routine gets the thread object

    // Cleared so that the non-null value seen later can come from WaitForRelease alone.
    gSeen = nullptr;
    {
        QarnThread t(&WaitForRelease, &parameter);
        EXPECT_TRUE(t.Detach());
        EXPECT_FALSE(t.Detach());
        EXPECT_FALSE(t.HasThread());
    }  // returns without waiting: the routine is still blocked
    EXPECT_EQ(gSeen.load(), nullptr);
    gRelease = true;
    while (gSeen.load() == nullptr) std::this_thread::yield();

    QarnThread none(nullptr, &parameter);
    EXPECT_FALSE(none.HasThread());
    EXPECT_FALSE(none.Detach());
}

TEST_F(SyncTest, EventsAndSingleLock) {
    // The first argument is the initial signal and the second selects manual reset, as the checks
    // below show: this event starts clear, and a successful wait clears it again.
    CEvent autoReset(false, false);
    EXPECT_FALSE(autoReset.Lock(0));
    EXPECT_TRUE(autoReset.SetEvent());
    EXPECT_TRUE(autoReset.Lock(0));
    EXPECT_FALSE(autoReset.Lock(0));  // the wait cleared it
    EXPECT_TRUE(autoReset.Unlock());   // the owner hands the signal back
    EXPECT_TRUE(autoReset.Lock(0));
    EXPECT_FALSE(autoReset.ResetEvent());

    CEvent manual(true, true);
    EXPECT_TRUE(manual.Lock(0));
    EXPECT_TRUE(manual.Lock(0));
    EXPECT_TRUE(manual.ResetEvent());
    EXPECT_FALSE(manual.Lock(0));
    // For an event, locked means not signalled.
    EXPECT_TRUE(manual.IsLocked());

    CEvent wake(false, true);
    std::thread setter([&] { wake.SetEvent(); });
    EXPECT_TRUE(wake.Lock());
    setter.join();

    CMutex m;
    {
        CSingleLock hold(&m, true);
        EXPECT_TRUE(hold.IsLocked());
        // The mutex itself is recursive, but the single lock refuses a second Lock while it holds
        // it.
        EXPECT_FALSE(hold.Lock(0));  // already held
        EXPECT_TRUE(m.IsLocked());
    }
    EXPECT_FALSE(m.IsLocked());
}

TEST_F(SyncTest, WaitForObjects) {
    CMutex freeOne, heldOne;
    std::atomic<unsigned> held{0}, done{0};
    std::thread owner([&] {
        heldOne.Lock();
        ++held;
        WaitUntil(done, 1);
        heldOne.Unlock();
    });
    WaitUntil(held, 1);
    CSyncObject* both[] = {&heldOne, &freeOne};

    EXPECT_EQ(WaitForSingleObject(&heldOne, 0), QARN_WAIT_TIMEOUT);
    // Waiting for one of several returns its index, 1 for freeOne, and leaves the mutex held by
    // this thread, so it must be released.
    EXPECT_EQ(WaitForMultipleObjects(2, both, false, 5), 1u);
    EXPECT_TRUE(ReleaseMutex(&freeOne));

    gSleeps = 0;
    EXPECT_EQ(WaitForMultipleObjects(2, both, true, 5), QARN_WAIT_TIMEOUT);
    // Five tries have four sleeps between them, and one try has none. CMutex::Lock differs: it
    // sleeps as often as its limit says.
    EXPECT_EQ(gSleeps, 4u);
    EXPECT_FALSE(freeOne.IsLocked());  // the partly taken set was given back
    gSleeps = 0;
    EXPECT_EQ(WaitForMultipleObjects(2, both, true, 1), QARN_WAIT_TIMEOUT);
    EXPECT_EQ(gSleeps, 0u);
    // An empty set answers with a timeout, even when no limit is given.
    EXPECT_EQ(WaitForMultipleObjects(0, both, true, QARN_INFINITE), QARN_WAIT_TIMEOUT);

    ++done;
    owner.join();
    EXPECT_EQ(WaitForMultipleObjects(2, both, true, 5), QARN_WAIT_OBJECT_0);
    EXPECT_TRUE(ReleaseMutex(&heldOne));
    EXPECT_TRUE(ReleaseMutex(&freeOne));
    EXPECT_EQ(WaitForSingleObject(&heldOne, 0), QARN_WAIT_OBJECT_0);
    heldOne.Unlock();
}

namespace {
// Stays at zero unless the loop thread calls its routine, which makes it the proof that the stop
// came first.
std::atomic<unsigned> gLoopCalls{0};
int CountCall(void*) {
    ++gLoopCalls;
    return 0;
}
}  // namespace

TEST_F(SyncTest, LoopThreadStopsWhenDestroyed) {
    {
        QarnLoopThread loop(&CountCall, nullptr, 0);
        EXPECT_FALSE(loop.Detach());
        EXPECT_TRUE(loop.HasThread());
    }  // stop requested during its start-up wait: the routine never ran
    EXPECT_EQ(gLoopCalls, 0u);
}
