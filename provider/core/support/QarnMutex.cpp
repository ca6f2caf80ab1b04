// m_accessMutex guards owner, depth and queue and is held only for a few instructions;
// m_mutex is held for the whole ownership.
#include <algorithm>
#include <cerrno>

#include "provider/core/support/QarnDebug.h"
#include "provider/core/support/QarnSleep.h"
#include "provider/core/support/QarnSync.h"

namespace {

class AccessGuard {
public:
    explicit AccessGuard(pthread_mutex_t& m) : m_(m) { pthread_mutex_lock(&m_); }
    ~AccessGuard() { pthread_mutex_unlock(&m_); }
    AccessGuard(const AccessGuard&) = delete;
    AccessGuard& operator=(const AccessGuard&) = delete;

private:
    pthread_mutex_t& m_;
};

}  // namespace

void CSyncObject::PrintMemory(const char* prefix) { QarnDebug::Print(1, "%sCSyncObject\n", prefix); }

// Probes by locking and letting go, so it answers for the calling thread. CMutex reads its depth
// instead, because a try by its owner would succeed.
bool CSyncObject::IsLocked() {
    if (!Lock(0)) return true;
    Unlock();
    return false;
}

CMutex::CMutex() {
    pthread_mutex_init(&m_accessMutex, nullptr);
    pthread_mutex_init(&m_mutex, nullptr);
}

CMutex::~CMutex() {
    pthread_mutex_destroy(&m_mutex);
    pthread_mutex_destroy(&m_accessMutex);
}

// The answer cannot go stale for the caller: only the calling thread can make itself owner or stop
// being it.
bool CMutex::CallerOwns() {
    AccessGuard guard(m_accessMutex);
    return m_uLockCount != 0 && pthread_equal(m_owner, pthread_self());
}

// Call with m_accessMutex held and m_mutex owned; only the first level writes the owner.
void CMutex::TakeOwnership() {
    if (m_uLockCount == 0) m_owner = pthread_self();
    ++m_uLockCount;
}

bool CMutex::Lock(unsigned timeout) {
    if (timeout != QARN_INFINITE) return LockTimed(timeout);
    // Blocks without m_accessMutex, which the owner's Unlock needs; holding it here would deadlock
    // both. A nested call skips m_mutex, which is not recursive.
    if (!CallerOwns()) pthread_mutex_lock(&m_mutex);
    AccessGuard guard(m_accessMutex);
    TakeOwnership();
    return true;
}

bool CMutex::AtQueueHead(pthread_t self) {
    AccessGuard guard(m_accessMutex);
    return !m_trylockQueue.empty() && pthread_equal(m_trylockQueue.front(), self);
}

void CMutex::LeaveQueue(pthread_t self) {
    AccessGuard guard(m_accessMutex);
    std::erase_if(m_trylockQueue, [self](pthread_t t) { return pthread_equal(t, self); });
}

// Only the head of the queue tries; the others sleep, so timed waiters are served in order.
bool CMutex::LockTimed(unsigned polls) {
    // polls counts rounds, not elapsed time: 3 allows up to four rounds with three sleeps between
    // them, and rounds spent behind another waiter count too.
    const pthread_t self = pthread_self();
    {
        AccessGuard guard(m_accessMutex);
        if (m_uLockCount != 0 && pthread_equal(m_owner, self)) {
            ++m_uLockCount;
            return true;
        }
        m_trylockQueue.push_back(self);
    }
    for (;;) {
        if (AtQueueHead(self)) {
            const int rc = pthread_mutex_trylock(&m_mutex);
            if (rc == 0) {
                AccessGuard guard(m_accessMutex);
                TakeOwnership();
                // LeaveQueue would lock m_accessMutex a second time and hang, so the entry is
                // removed here under the guard already held.
                std::erase_if(m_trylockQueue, [self](pthread_t t) { return pthread_equal(t, self); });
                return true;
            }
            if (rc != EBUSY) break;
        }
        if (polls == 0) break;
        QarnSleepMillisec(1);
        --polls;
    }
    LeaveQueue(self);
    return false;
}

bool CMutex::Unlock() {
    AccessGuard guard(m_accessMutex);
    if (m_uLockCount == 0 || !pthread_equal(m_owner, pthread_self())) return false;
    // After three locks, the first two calls only lower the depth and the third frees m_mutex. The
    // owner is cleared under m_accessMutex, so the next owner cannot write its id until this is
    // done.
    if (--m_uLockCount == 0) {
        m_owner = 0;
        pthread_mutex_unlock(&m_mutex);
    }
    return true;
}

bool CMutex::IsLocked() {
    AccessGuard guard(m_accessMutex);
    return m_uLockCount != 0;
}

void CMutex::PrintMemory(const char* prefix) {
    QarnDebug::Print(1, "%sCMutex m_uLockCount=%u\n", prefix, m_uLockCount);
}

// Drops the timeout, so Lock(0) waits too and a CSingleLock built with lockNow holds it.
bool CCriticalSection::Lock(unsigned) { return CMutex::Lock(QARN_INFINITE); }

bool CCriticalSection::Unlock() { return CMutex::Unlock(); }

void CCriticalSection::PrintMemory(const char* prefix) {
    QarnDebug::Print(1, "%sCCriticalSection\n", prefix);
    CMutex::PrintMemory(prefix);
}
