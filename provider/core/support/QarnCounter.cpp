#include "provider/core/support/QarnCounter.h"

#include "provider/core/support/QarnSync.h"

CMutex& QarnCounter::Access() {
    // Never destroyed: counters of other libraries may still change during process exit.
    static CMutex* const access = new CMutex;
    return *access;
}

unsigned QarnCounter::Increment() {
    CMutex& access = Access();
    access.Lock(QARN_INFINITE);
    const unsigned value = ++m_uValue;
    access.Unlock();
    return value;
}

unsigned QarnCounter::Decrement() {
    CMutex& access = Access();
    access.Lock(QARN_INFINITE);
    const unsigned value = --m_uValue;
    access.Unlock();
    return value;
}

unsigned QarnCounter::GetCount() const {
    CMutex& access = Access();
    access.Lock(QARN_INFINITE);
    const unsigned value = m_uValue;
    access.Unlock();
    return value;
}
