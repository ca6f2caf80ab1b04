#include "provider/core/dropped_files.h"

#include "provider/core/below_calls.h"
#include "provider/core/support/QarnTimer.h"

#include <malloc.h>
#include <pthread.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace dropped_files {
namespace {

struct Dropped {
    QarnString path;
    VyxCIMPersistenceObj::FileIdentity file;  // the file that was dropped
    std::chrono::steady_clock::time_point at;  // when
};

struct State {
    // A leaf lock: held only to queue, take and count entries, never while a file is touched.
    std::mutex lock;
    std::condition_variable changed;  // a file dropped, a turn ended, or the remover asked to stop
    std::deque<Dropped> queue;
    std::size_t inTurn = 0;  // taken by a turn, not yet removed
    bool stop = false;
    bool running = false;  // a remover runs (new work waits for it only then)
    RemoverTurns turns;
    // Memory freed by what the remover's work let go (dropped instances, the queue's entries) is
    // handed back to the system once the remover is idle, at most every kTrimGap.
    bool trimOwed = false;
    std::chrono::steady_clock::time_point lastTrim{};
    // The expiry sweep: set while a container exists; due at the provider's clock `due`.
    Sweep sweep;
    std::uint64_t due = UINT64_MAX;
    bool sweeping = false;
    std::thread::id removerId;  // the remover's own thread: a sweep there never waits for itself
    std::uint64_t lastSweepBegan = 0;  // the provider's clock when the last sweep began
    std::chrono::steady_clock::time_point lastSweepEnded{};
    // The remover's start and stop, one at a time; taken before `lock`.
    std::mutex life;
    std::thread remover;
};

// Never destroyed: the state outlives every thread that may still reach it at the process's end.
State& S() {
    static auto* state = new State;
    return *state;
}

// The remover pauses this many times as long as its last turn took: it works a quarter of the
// time at most, and the disk and a core are the calls' the rest of it.
constexpr int kPauseToWork = 3;

// How long the oldest queued file has waited for its removal (0 with none queued). Caller holds s.lock.
std::chrono::steady_clock::duration Waited(const State& s) {
    if (s.queue.empty()) return {};
    return std::chrono::steady_clock::now() - s.queue.front().at;
}

// Caller holds s.lock.
bool SweepDue(const State& s) {
    return s.sweep && !s.sweeping && s.due != UINT64_MAX && QarnTimer::GetTimeStamp() >= s.due &&
           std::chrono::steady_clock::now() >= s.lastSweepEnded + kSweepGap;
}

// How long the remover may wait for work before it looks at the sweep's date again. Caller holds s.lock.
std::chrono::steady_clock::duration TimerWait(const State& s) {
    std::chrono::steady_clock::duration wait = kLongestTimerWait;
    if (!s.sweep || s.due == UINT64_MAX) return wait;
    const std::uint64_t now = QarnTimer::GetTimeStamp();
    const std::chrono::steady_clock::duration toDue = std::chrono::microseconds(s.due > now ? s.due - now : 0);
    const std::chrono::steady_clock::duration toGap = s.lastSweepEnded + kSweepGap - std::chrono::steady_clock::now();
    wait = std::min(wait, std::max(toDue, toGap));
    return std::max<std::chrono::steady_clock::duration>(wait, std::chrono::milliseconds(1));
}

// A trim of the heap is owed and its gap has passed. Caller holds s.lock.
bool TrimDue(const State& s) {
    return s.trimOwed && std::chrono::steady_clock::now() >= s.lastTrim + kTrimGap;
}

// How long the idle remover may wait before a trim owed is due. Caller holds s.lock.
std::chrono::steady_clock::duration TrimWait(const State& s) {
    if (!s.trimOwed) return kLongestTimerWait;
    return std::max<std::chrono::steady_clock::duration>(s.lastTrim + kTrimGap - std::chrono::steady_clock::now(),
                                                         std::chrono::milliseconds(1));
}

// Hands the heap's free pages back to the system, with s.lock released: a server's memory after a
// day's expiry comes back (glibc keeps what a thread's arena freed, in the middle of its heap too,
// until asked), not its high-water mark.
void Trim(State& s, std::unique_lock<std::mutex>& lock) {
    s.trimOwed = false;
    s.lastTrim = std::chrono::steady_clock::now();
    lock.unlock();
    malloc_trim(0);
    lock.lock();
}

// Runs the sweep with s.lock released; the dates told meanwhile stay due.
void RunSweep(State& s, std::unique_lock<std::mutex>& lock) {
    Sweep sweep = s.sweep;
    s.sweeping = true;
    s.due = UINT64_MAX;
    const std::uint64_t began = QarnTimer::GetTimeStamp();
    lock.unlock();
    std::uint64_t next = UINT64_MAX;
    try {
        next = sweep();
    } catch (...) {
        next = began + kFirstSweepAfter;  // tried again later
    }
    lock.lock();
    s.due = std::min(s.due, next);
    s.sweeping = false;
    s.trimOwed = true;
    s.lastSweepBegan = began;
    s.lastSweepEnded = std::chrono::steady_clock::now();
    s.changed.notify_all();
}

// Each turn takes a bounded few, then pauses for three times as long as the turn took (at least
// kPauseBetweenTurns) while it keeps up, and not at all once the oldest queued file has waited
// kPacedWithin: files made faster than a paced remover takes them would wait ever longer (six
// self-test loops made 1,100 to 1,600 files a second, the paced remover took 750 to 1,200). It
// goes until it is asked to stop; it waits for drops while none is queued and sweeps when the
// earliest expiry date comes. It runs below the calls' priority: on a busy host the calls go
// first, and what they leave is the remover's.
void RemoverLoop() {
    pthread_setname_np(pthread_self(), "qvu-dropped");
    below_calls::LowerThisThread();
    State& s = S();
    std::unique_lock<std::mutex> lock(s.lock);
    s.removerId = std::this_thread::get_id();
    while (true) {
        while (!s.stop && s.queue.empty() && !SweepDue(s)) {
            if (TrimDue(s)) {
                Trim(s, lock);
                continue;
            }
            s.changed.wait_for(lock, std::min(TimerWait(s), TrimWait(s)));
        }
        if (s.stop) return;
        if (SweepDue(s)) {
            RunSweep(s, lock);
            continue;
        }
        lock.unlock();
        const auto start = std::chrono::steady_clock::now();
        const bool removed = RemoveSome(kRemovalsPerTurn) > 0;
        const auto pause = std::max<std::chrono::steady_clock::duration>(
            kPauseBetweenTurns, kPauseToWork * (std::chrono::steady_clock::now() - start));
        lock.lock();
        s.trimOwed = s.trimOwed || removed;
        ++s.turns.taken;
        if (Waited(s) >= kPacedWithin) continue;  // behind: the next turn at once
        ++s.turns.paused;
        if (s.changed.wait_for(lock, pause, [&] { return s.stop; })) return;
    }
}

}  // namespace

void Drop(const QarnString& relativePath) {
    Dropped d{relativePath, {}, std::chrono::steady_clock::now()};
    if (!VyxCIMPersistenceObj::GetFileIdentity(relativePath, d.file)) return;  // no file to remove
    State& s = S();
    {
        std::lock_guard<std::mutex> lock(s.lock);
        s.queue.push_back(std::move(d));
    }
    s.changed.notify_all();
}

std::size_t RemoveSome(std::size_t most) {
    State& s = S();
    std::vector<Dropped> turn;
    {
        std::lock_guard<std::mutex> lock(s.lock);
        while (turn.size() < most && !s.queue.empty()) {
            turn.push_back(std::move(s.queue.front()));
            s.queue.pop_front();
        }
        s.inTurn += turn.size();
    }
    // A file written anew at the path since (a new instance of the same key) stays.
    for (const Dropped& d : turn) {
        VyxCIMPersistenceObj::FileIdentity now;
        if (VyxCIMPersistenceObj::GetFileIdentity(d.path, now) && now == d.file) {
            VyxCIMPersistenceObj::RemoveRelativeFilePath(d.path);
        }
    }
    {
        std::lock_guard<std::mutex> lock(s.lock);
        s.inTurn -= turn.size();
    }
    s.changed.notify_all();
    return turn.size();
}

std::size_t Pending() {
    State& s = S();
    std::lock_guard<std::mutex> lock(s.lock);
    return s.queue.size() + s.inTurn;
}

bool WaitUntilNonePending(std::chrono::milliseconds most) {
    State& s = S();
    std::unique_lock<std::mutex> lock(s.lock);
    return s.changed.wait_for(lock, most, [&] { return s.queue.empty() && s.inTurn == 0; });
}

void AgeQueued(std::chrono::milliseconds by) {
    State& s = S();
    {
        std::lock_guard<std::mutex> lock(s.lock);
        for (Dropped& d : s.queue) d.at -= by;
    }
    s.changed.notify_all();
}

RemoverTurns Turns() {
    State& s = S();
    std::lock_guard<std::mutex> lock(s.lock);
    return s.turns;
}

bool WaitWhileBehind(std::chrono::milliseconds most) {
    State& s = S();
    std::unique_lock<std::mutex> lock(s.lock);
    return s.changed.wait_for(lock, most, [&] { return !s.running || s.stop || Waited(s) < kNewWorkWaitsPast; });
}

void SetSweep(Sweep sweep) {
    State& s = S();
    {
        std::unique_lock<std::mutex> lock(s.lock);
        if (std::this_thread::get_id() != s.removerId) s.changed.wait(lock, [&] { return !s.sweeping; });
        s.sweep = std::move(sweep);
        s.due = s.sweep ? QarnTimer::GetTimeStamp() + kFirstSweepAfter : UINT64_MAX;
        s.lastSweepBegan = 0;  // the sweeps of a container that went count for none after it
    }
    s.changed.notify_all();
}

void SweepBy(std::uint64_t at) {
    State& s = S();
    {
        std::lock_guard<std::mutex> lock(s.lock);
        if (at >= s.due) return;
        s.due = at;
    }
    s.changed.notify_all();
}

void ClockMoved() { S().changed.notify_all(); }

bool WaitUntilSweptAndRemoved(std::uint64_t at, std::chrono::milliseconds most) {
    State& s = S();
    std::unique_lock<std::mutex> lock(s.lock);
    return s.changed.wait_for(lock, most, [&] {
        return !s.sweeping && s.lastSweepBegan >= at && s.queue.empty() && s.inTurn == 0;
    });
}

void StartRemover() {
    State& s = S();
    std::lock_guard<std::mutex> life(s.life);
    if (s.remover.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(s.lock);
        s.stop = false;
    }
    try {
        s.remover = std::thread(RemoverLoop);
        std::lock_guard<std::mutex> lock(s.lock);
        s.running = true;
    } catch (const std::system_error& e) {
        // The files stay queued (and unlisted): the next start, or the next load's sweep, takes them.
        VyxCIMPersistenceObj::LogLine("the remover of dropped instance files could not start: %s", e.what());
    }
}

void StopRemover() {
    State& s = S();
    std::lock_guard<std::mutex> life(s.life);
    if (!s.remover.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(s.lock);
        s.stop = true;
    }
    s.changed.notify_all();
    s.remover.join();
    std::lock_guard<std::mutex> lock(s.lock);
    s.running = false;
}

}  // namespace dropped_files
