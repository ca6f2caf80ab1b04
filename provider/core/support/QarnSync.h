// Lock objects over POSIX threads with the shapes of the classic timed-wait objects.
// Every lock request of the provider waits without limit (QARN_INFINITE).
#pragma once

#include <pthread.h>

#include <deque>

constexpr unsigned QARN_INFINITE = 0xFFFFFFFF;
// Results of the wait functions.
constexpr unsigned QARN_WAIT_OBJECT_0 = 0;
constexpr unsigned QARN_WAIT_NO_MEMORY = 8;
constexpr unsigned QARN_WAIT_EXCEPTION = 255;
constexpr unsigned QARN_WAIT_TIMEOUT = 258;

class CSyncObject {
public:
    CSyncObject() = default;
    CSyncObject(const CSyncObject&) = delete;
    CSyncObject& operator=(const CSyncObject&) = delete;

    virtual bool Lock(unsigned timeout = QARN_INFINITE) = 0;
    virtual bool Unlock() = 0;
    virtual void PrintMemory(const char* prefix);
    virtual ~CSyncObject() = default;
    // One immediate attempt: locked when it fails.
    virtual bool IsLocked();
};

// Recursive mutex. A finite time-out is a count of 1 ms polls (QarnSleepMillisec); timed
// waiters are served first in, first out among themselves; unlimited waiters block on the
// POSIX mutex.
class CMutex : public CSyncObject {
public:
    CMutex();
    bool Lock(unsigned timeout = QARN_INFINITE) override;
    bool Unlock() override;  // false (and no change) when the caller is not the owner
    void PrintMemory(const char* prefix) override;
    ~CMutex() override;
    bool IsLocked() override;

private:
    bool LockTimed(unsigned polls);
    bool CallerOwns();
    void TakeOwnership();           // m_accessMutex held
    bool AtQueueHead(pthread_t self);
    void LeaveQueue(pthread_t self);

    unsigned m_uLockCount = 0;
    pthread_t m_owner = 0;  // 0 when free; glibc never hands out thread id 0
    std::deque<pthread_t> m_trylockQueue;
    pthread_mutex_t m_accessMutex;
    pthread_mutex_t m_mutex;
};

// A CMutex that always waits without limit.
class CCriticalSection : public CMutex {
public:
    CCriticalSection() = default;
    bool Lock(unsigned timeout = QARN_INFINITE) override;  // the time-out is ignored
    bool Unlock() override;
    void PrintMemory(const char* prefix) override;
    ~CCriticalSection() override = default;
};

class CEvent : public CSyncObject {
public:
    explicit CEvent(bool initiallySignalled = false, bool manualReset = false);
    // Waits until signalled; an auto-reset event is then cleared and the caller owns it.
    bool Lock(unsigned timeout = QARN_INFINITE) override;
    // The owner of an auto-reset event hands the signal back and wakes one waiter.
    bool Unlock() override;
    void PrintMemory(const char* prefix) override;
    ~CEvent() override;
    bool IsLocked() override;  // not signalled

    bool SetEvent();
    bool ResetEvent();  // false for an auto-reset event
    bool PulseEvent();

private:
    void WakeWaiters();  // m_mutex held: all waiters of a manual-reset event, one otherwise

    bool m_bManualReset;
    pthread_mutex_t m_mutex;
    pthread_cond_t m_cond;
    pthread_t m_ownerThread = 0;
    bool m_bSignalled;
    unsigned m_uPulses = 0;  // lets a pulse release waiters that never see the signal set
};

// Scoped hold of a sync object; releases in its destructor when held.
class CSingleLock {
public:
    explicit CSingleLock(CSyncObject* object, bool lockNow = false);
    CSingleLock(const CSingleLock&) = delete;
    CSingleLock& operator=(const CSingleLock&) = delete;
    virtual ~CSingleLock();
    virtual void PrintMemory(const char* prefix);

    bool Lock(unsigned timeout = QARN_INFINITE);  // fails when already held
    bool Unlock();
    bool IsLocked() const { return m_bLockedObj; }

private:
    CSyncObject* m_pObject;
    bool m_bLockedObj = false;
};

// QARN_WAIT_OBJECT_0, QARN_WAIT_TIMEOUT or QARN_WAIT_EXCEPTION.
unsigned WaitForSingleObject(CSyncObject* object, unsigned timeout);
// Polls every object with a zero wait, passes 1 ms apart. Answers QARN_WAIT_OBJECT_0 when all
// were taken (waitAll) or the index of the first object taken, QARN_WAIT_TIMEOUT or
// QARN_WAIT_NO_MEMORY.
unsigned WaitForMultipleObjects(unsigned count, CSyncObject* const* objects, bool waitAll,
                                unsigned timeout);
bool ReleaseMutex(CMutex* mutex);
bool SetEvent(CEvent* event);
bool ResetEvent(CEvent* event);
