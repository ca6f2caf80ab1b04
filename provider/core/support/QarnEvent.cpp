/*
 * Implements a pthread-based event and the scoped lock that works on a CSyncObject. Waiters in
 * CEvent::Lock sleep on a condition until the flag is set or the pulse count moves; SetEvent and
 * PulseEvent change those under the mutex, so no wake-up falls between a waiter's test and its
 * sleep. An auto-reset event also serves as a lock: the thread that Lock let through is
 * remembered, and its Unlock sets the flag for the next one.
 */
#include <cerrno>
#include <ctime>

#include "provider/core/support/QarnDebug.h"
#include "provider/core/support/QarnSync.h"

CEvent::CEvent(bool initiallySignalled, bool manualReset)
    : m_bManualReset(manualReset), m_bSignalled(initiallySignalled) {
    pthread_mutex_init(&m_mutex, nullptr);
    pthread_condattr_t attr;
    pthread_condattr_init(&attr);
    pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);  // a clock set back must not stretch waits
    pthread_cond_init(&m_cond, &attr);
    pthread_condattr_destroy(&attr);
}

CEvent::~CEvent() {
    pthread_cond_destroy(&m_cond);
    pthread_mutex_destroy(&m_mutex);
}

bool CEvent::Lock(unsigned timeout) {
    timespec deadline{};
    if (timeout != QARN_INFINITE) {
        clock_gettime(CLOCK_MONOTONIC, &deadline);
        deadline.tv_sec += timeout / 1000;
        deadline.tv_nsec += static_cast<long>(timeout % 1000) * 1000000L;
        // At 10.7 s with timeout 1500 the sums give 11 s and 1200000000 ns; the carry makes that
        // 12.2 s. pthread_cond_timedwait refuses a nanosecond field of 1000000000 or more.
        if (deadline.tv_nsec >= 1000000000L) {
            deadline.tv_sec += 1;
            deadline.tv_nsec -= 1000000000L;
        }
    }
    pthread_mutex_lock(&m_mutex);
    // A pulse leaves the flag clear, so a waiter knows it by a count that differs from the one on
    // entry; earlier pulses are not seen. The loop also absorbs spurious wake-ups.
    const unsigned pulses = m_uPulses;
    int rc = 0;
    while (!m_bSignalled && pulses == m_uPulses && rc != ETIMEDOUT) {
        rc = timeout == QARN_INFINITE ? pthread_cond_wait(&m_cond, &m_mutex)
                                      : pthread_cond_timedwait(&m_cond, &m_mutex, &deadline);
    }
    const bool got = m_bSignalled || pulses != m_uPulses;
    if (got) {
        if (!m_bManualReset) m_bSignalled = false;
        m_ownerThread = pthread_self();
    }
    pthread_mutex_unlock(&m_mutex);
    return got;
}

bool CEvent::Unlock() {
    pthread_mutex_lock(&m_mutex);
    const bool owner = !m_bManualReset && m_ownerThread != 0 && pthread_equal(m_ownerThread, pthread_self());
    if (owner) {
        m_ownerThread = 0;
        m_bSignalled = true;
        pthread_cond_signal(&m_cond);
    }
    pthread_mutex_unlock(&m_mutex);
    return owner;
}

bool CEvent::IsLocked() {
    pthread_mutex_lock(&m_mutex);
    const bool locked = !m_bSignalled;
    pthread_mutex_unlock(&m_mutex);
    return locked;
}

bool CEvent::SetEvent() {
    pthread_mutex_lock(&m_mutex);
    m_bSignalled = true;
    WakeWaiters();
    pthread_mutex_unlock(&m_mutex);
    return true;
}

void CEvent::WakeWaiters() {
    if (m_bManualReset)
        pthread_cond_broadcast(&m_cond);
    else
        pthread_cond_signal(&m_cond);
}

bool CEvent::ResetEvent() {
    if (!m_bManualReset) return false;
    pthread_mutex_lock(&m_mutex);
    m_bSignalled = false;
    pthread_mutex_unlock(&m_mutex);
    return true;
}

bool CEvent::PulseEvent() {
    pthread_mutex_lock(&m_mutex);
    ++m_uPulses;
    m_bSignalled = false;
    WakeWaiters();
    pthread_mutex_unlock(&m_mutex);
    return true;
}

void CEvent::PrintMemory(const char* prefix) {
    QarnDebug::Print(1, "%sCEvent manual=%d signalled=%d\n", prefix, m_bManualReset, m_bSignalled);
}

CSingleLock::CSingleLock(CSyncObject* object, bool lockNow) : m_pObject(object) {
    // A CMutex or CEvent may refuse here, as 0 allows no real wait; CCriticalSection ignores the
    // number and blocks.
    if (lockNow) Lock(0);
}

CSingleLock::~CSingleLock() { Unlock(); }

bool CSingleLock::Lock(unsigned timeout) {
    if (m_bLockedObj || m_pObject == nullptr) return false;
    m_bLockedObj = m_pObject->Lock(timeout);
    return m_bLockedObj;
}

bool CSingleLock::Unlock() {
    if (!m_bLockedObj) return false;
    // A refused release keeps the flag set, so the destructor tries again.
    m_bLockedObj = !m_pObject->Unlock();
    return !m_bLockedObj;
}

void CSingleLock::PrintMemory(const char* prefix) {
    QarnDebug::Print(1, "%sCSingleLock locked=%d\n", prefix, m_bLockedObj);
}
